#pragma once
// UTF-8 text as a QString, every character kept.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace kongju {

// QString::fromUtf8 takes a U+FEFF at the very start for a byte-order mark
// and drops it. Text cut out of a file keeps it there, as the character it
// is: a field must read the same whether or not it was cut out first.
inline QString Utf8String(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

}  // namespace kongju

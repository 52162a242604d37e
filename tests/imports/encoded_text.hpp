#pragma once
// A CSV file's bytes as the import tests write them: UTF-8 as the source
// spells it, or the same text in another encoding.

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

namespace kongju {

inline QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

inline QByteArray Encoded(const char* name, const char* text)
{
    QStringEncoder encoder(name);
    return encoder.encode(QString::fromUtf8(text));
}

}  // namespace kongju

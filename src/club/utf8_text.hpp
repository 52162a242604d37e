#pragma once
// UTF-8 text as a QString, every character kept, and a QString as UTF-8
// written where it is wanted.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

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

// A stateless UTF-8 encoder for AppendUtf8.
inline QStringEncoder Utf8Encoder()
{
    return QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
}

// `text` as QString::toUtf8 writes it, into `out`
// (encoder.requiredSpace(text.size()) bytes at least), with no QByteArray
// made for it; `encoder` is Utf8Encoder(). Returns the end.
inline char* AppendUtf8(QStringEncoder& encoder, char* out, QStringView text)
{
    char* const end = encoder.appendToBuffer(out, text);
    if (!encoder.hasError())
        return end;
    // Half of a surrogate pair: the encoder writes U+FFFD for it, toUtf8 a '?'.
    encoder.resetState();
    const QByteArray bytes = text.toUtf8();
    return std::copy(bytes.begin(), bytes.end(), out);
}

}  // namespace kongju

#include "book/name_text.hpp"

#include "book/book_error.hpp"

#include <QList>

namespace kongju {

namespace {

bool IsControl(uint c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString ControlFault(uint c)
{
    return QStringLiteral("有控制字符 U+%1（换行、制表符之类不能用）")
        .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
}

QString LengthFault(qsizetype characters)
{
    return QStringLiteral("有 %1 个字，最多 %2 个").arg(characters).arg(kMostNameCharacters);
}

QString EmptyFault()
{
    return QStringLiteral("是空的");
}

}  // namespace

QString NameFault(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return EmptyFault();
    // Bytes, not characters: a field of a hundred thousand birds' file is
    // looked at once each, and every control character but C1 is one byte
    // of its own in UTF-8; C1 is U+0080-U+009F, C2 80-C2 9F.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F)
            return ControlFault(byte);
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return ControlFault(next);
        }
        if ((byte & 0xC0) != 0x80)
            ++characters;
    }
    return characters > kMostNameCharacters ? LengthFault(characters) : QString();
}

QString NameFault(QStringView text)
{
    if (text.isEmpty())
        return EmptyFault();
    qsizetype characters = 0;
    for (const uint c : text.toUcs4()) {
        if (IsControl(c))
            return ControlFault(c);
        ++characters;
    }
    return characters > kMostNameCharacters ? LengthFault(characters) : QString();
}

QString BookName(QStringView text, const QString& what)
{
    const QStringView trimmed = text.trimmed();
    if (const QString fault = NameFault(trimmed); !fault.isEmpty())
        throw BookError(what + fault);
    return trimmed.toString();
}

}  // namespace kongju

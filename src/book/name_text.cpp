#include "book/name_text.hpp"

#include "book/book_error.hpp"

#include <QList>

namespace kongju {

namespace {

// C0, DEL and C1, and the Unicode line and paragraph separators, which
// break a line as a newline does.
bool IsControl(uint c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Characters that show nothing, or turn the text around: "甲" and "甲" with
// a zero-width space would be two lofts no one can tell apart, and a
// right-to-left override makes a ring read as another.
bool IsInvisible(uint c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069)
           || c == 0xFEFF;
}

QString InvisibleFault(uint c)
{
    return QStringLiteral("有看不见的字符 U+%1（零宽空格、文字方向符之类不能用）")
        .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
}

QString ControlFault(uint c)
{
    return QStringLiteral("有控制字符 U+%1（换行、制表符之类不能用）")
        .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
}

QString LengthFault(qsizetype characters, int most = kMostNameCharacters)
{
    return QStringLiteral("有 %1 个字，最多 %2 个").arg(characters).arg(most);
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
        // The invisible ones and the line separators are all three bytes, led
        // by E2 or EF.
        if ((byte == 0xE2 || byte == 0xEF) && i + 2 < utf8.size()) {
            const uint c = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6)
                           | (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            if (IsControl(c))
                return ControlFault(c);
            if (IsInvisible(c))
                return InvisibleFault(c);
        }
        if ((byte & 0xC0) != 0x80)
            ++characters;
    }
    return characters > kMostNameCharacters ? LengthFault(characters) : QString();
}

namespace {

QString TextFault(QStringView text, int most)
{
    if (text.isEmpty())
        return EmptyFault();
    qsizetype characters = 0;
    for (const uint c : text.toUcs4()) {
        if (IsControl(c))
            return ControlFault(c);
        if (IsInvisible(c))
            return InvisibleFault(c);
        ++characters;
    }
    return characters > most ? LengthFault(characters, most) : QString();
}

}  // namespace

QString NameFault(QStringView text)
{
    return TextFault(text, kMostNameCharacters);
}

QString BookName(QStringView text, const QString& what)
{
    const QStringView trimmed = text.trimmed();
    if (const QString fault = NameFault(trimmed); !fault.isEmpty())
        throw BookError(what + fault);
    return trimmed.toString();
}

QString ChangeReason(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw BookError(QStringLiteral("须写明更正原因"));
    if (const QString fault = TextFault(trimmed, kMostReasonCharacters); !fault.isEmpty())
        throw BookError(QStringLiteral("更正原因") + fault);
    return trimmed.toString();
}

}  // namespace kongju

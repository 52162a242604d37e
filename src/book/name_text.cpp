#include "book/name_text.hpp"

#include "book/book_error.hpp"
#include "book/utf8_text.hpp"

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
// a zero-width space or a soft hyphen would be two lofts no one can tell
// apart, and a right-to-left override makes a ring read as another. Every
// format character (category Cf, as the Unicode data Qt carries has it, so
// that one added to Unicode later is known with it), and the Hangul fillers,
// which are letters that show as blank space.
bool IsInvisible(uint c)
{
    return QChar::category(char32_t(c)) == QChar::Other_Format || c == 0x115F || c == 0x1160 || c == 0x3164
           || c == 0xFFA0;
}

QString CodePoint(uint c)
{
    return QStringLiteral("U+%1").arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
}

// `at`: the character's place in the text, counted from 1, so that one
// among many can be found and taken out.
QString InvisibleFault(uint c, qsizetype at)
{
    return QStringLiteral("第 %1 个字是看不见的字符 %2（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）")
        .arg(at)
        .arg(CodePoint(c));
}

QString ControlFault(uint c)
{
    return QStringLiteral("有控制字符 %1（换行、制表符之类不能用）").arg(CodePoint(c));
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
    // looked at once each, and most of its bytes are ASCII, one character of
    // their own; only a character beyond ASCII is decoded, to be looked up.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < utf8.size(); ++characters) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                return ControlFault(byte);
            ++i;
            continue;
        }
        // The table's text is valid UTF-8; a stray byte is taken as one
        // character, as a decoder would replace it.
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (i + length > utf8.size())
            break;
        uint c = length == 1 ? 0xFFFDu : byte & (0x7Fu >> length);
        for (qsizetype next = 1; next < length; ++next)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + next]) & 0x3Fu);
        if (IsControl(c))
            return ControlFault(c);
        if (IsInvisible(c))
            return InvisibleFault(c, characters + 1);
        i += length;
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
            return InvisibleFault(c, characters + 1);
        ++characters;
    }
    return characters > most ? LengthFault(characters, most) : QString();
}

}  // namespace

QString NameFault(QStringView text)
{
    return TextFault(text, kMostNameCharacters);
}

QString NameKey(QStringView text)
{
    return text.trimmed().toString();
}

QString BookName(QStringView text, const QString& what)
{
    QString kept = NameKey(text);
    if (const QString fault = NameFault(kept); !fault.isEmpty())
        throw BookError(what + fault);
    return kept;
}

namespace {

// U+FF01-U+FF5E are ASCII's U+0021-U+007E at full width; U+3000 is the
// ideographic space.
constexpr char16_t kFirstFullWidth = 0xFF01;
constexpr char16_t kLastFullWidth = 0xFF5E;
constexpr char16_t kFullWidthShift = 0xFF01 - 0x21;
constexpr char16_t kIdeographicSpace = 0x3000;

}  // namespace

QString RingKey(QStringView text)
{
    QString ring = NameKey(text);
    for (QChar& c : ring) {
        if (c.unicode() >= kFirstFullWidth && c.unicode() <= kLastFullWidth)
            c = QChar(char16_t(c.unicode() - kFullWidthShift));
        else if (c.unicode() == kIdeographicSpace)
            c = u' ';
    }
    // An ideographic space at an end is a blank, already taken off; the
    // fold makes none there.
    return ring;
}

bool HasFullWidth(QByteArrayView utf8)
{
    // U+FF01-U+FF5E are EF BC 81-EF BD 9E in UTF-8, U+3000 is E3 80 80; a
    // byte 0xEF or 0xE3 starts only a character of three bytes.
    for (qsizetype i = 0; i + 2 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto second = static_cast<unsigned char>(utf8[i + 1]);
        const auto third = static_cast<unsigned char>(utf8[i + 2]);
        if ((lead == 0xEF && ((second == 0xBC && third >= 0x81) || (second == 0xBD && third <= 0x9E)))
            || (lead == 0xE3 && second == 0x80 && third == 0x80))
            return true;
    }
    return false;
}

QByteArray RingUtf8(QByteArrayView utf8)
{
    return RingKey(Utf8String(utf8)).toUtf8();
}

QString BookRing(QStringView text, const QString& what)
{
    QString kept = RingKey(text);
    if (const QString fault = NameFault(kept); !fault.isEmpty())
        throw BookError(what + fault);
    return kept;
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

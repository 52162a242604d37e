#include "club/name_text.hpp"

#include "club/book_error.hpp"
#include "club/utf8_text.hpp"
#include "text/character_words.hpp"

#include <QList>

#include <algorithm>

#include <unicode/uchar.h>

namespace kongju {

namespace {

// C0, DEL and C1, and the Unicode line and paragraph separators, which
// break a line as a newline does.
bool IsControl(uint c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Characters that show nothing, or turn the text around: "甲" and "甲" with
// a zero-width space, a soft hyphen or a variation selector would be two
// lofts no one can tell apart, and a right-to-left override makes a ring
// read as another. Unicode's Default_Ignorable_Code_Point (what a font
// draws as nothing: joiners, variation selectors, the Hangul fillers, tag
// characters, and the code points kept for more of them) and every format
// character (category Cf), as ICU's data has them, so that one added to
// Unicode later is known with it; besides, the blanks that are letters or
// signs and so are neither: the braille blank and the Khitan filler. The
// few format characters that are visible signs, the Arabic and Syriac
// number and year marks (Prepended_Concatenation_Mark), are kept: a loft
// with one shows it.
bool IsInvisible(uint c)
{
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    if (u_charType(code) == U_FORMAT_CHAR)
        return !u_hasBinaryProperty(code, UCHAR_PREPENDED_CONCATENATION_MARK);
    return c == 0x2800 || c == 0x16FE4;
}

// The spaces other than the plain one and the ideographic one (a no-break
// space, the em and thin spaces, …): "A 1" and "A" no-break space "1"
// print alike, yet would be two names. A ring folds them to a space
// (RingKey); a name refuses them, as it is found as it was typed.
bool IsOtherSpace(uint c)
{
    return c != u' ' && c != 0x3000 && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

QString CodePoint(uint c)
{
    return CodePointWords(c);
}

// `at`: the character's place in the text, counted from 1, so that one
// among many can be found and taken out.
QString InvisibleFault(uint c, qsizetype at)
{
    return QStringLiteral("第 %1 个字是看不见的字符 %2（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）")
        .arg(at)
        .arg(CodePoint(c));
}

QString SpaceFault(uint c, qsizetype at)
{
    return QStringLiteral("第 %1 个字是特殊空格 %2（不间断空格之类，请换成普通空格）").arg(at).arg(CodePoint(c));
}

QString ControlFault(uint c)
{
    return ControlCharacterWords(c);
}

// What is wrong with the character c, the at-th of its text (from 1), or
// nothing: one check for the UTF-8 bytes of a file and for typed text.
QString CharacterFault(uint c, qsizetype at)
{
    if (IsControl(c))
        return ControlFault(c);
    if (IsInvisible(c))
        return InvisibleFault(c, at);
    if (IsOtherSpace(c))
        return SpaceFault(c, at);
    return {};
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
        if (const QString fault = CharacterFault(c, characters + 1); !fault.isEmpty())
            return fault;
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
        if (const QString fault = CharacterFault(c, characters + 1); !fault.isEmpty())
            return fault;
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

// U+FF01-U+FF5E are ASCII's U+0021-U+007E at full width.
constexpr char16_t kFirstFullWidth = 0xFF01;
constexpr char16_t kLastFullWidth = 0xFF5E;
constexpr char16_t kFullWidthShift = 0xFF01 - 0x21;

// The ideographic space U+3000 and the spaces IsOtherSpace names: every
// one of them is in the Basic Multilingual Plane, one QChar.
bool FoldsToSpace(QChar c)
{
    return c.unicode() == 0x3000 || IsOtherSpace(c.unicode());
}

bool FoldsInRing(QChar c)
{
    return (c.unicode() >= kFirstFullWidth && c.unicode() <= kLastFullWidth) || FoldsToSpace(c);
}

void FoldSpaces(QString& text)
{
    for (QChar& c : text) {
        if (FoldsToSpace(c))
            c = u' ';
    }
}

}  // namespace

QString RingKey(QStringView text)
{
    QString ring = NameKey(text);
    for (QChar& c : ring) {
        if (c.unicode() >= kFirstFullWidth && c.unicode() <= kLastFullWidth)
            c = QChar(char16_t(c.unicode() - kFullWidthShift));
    }
    // A space at an end is a blank, already taken off; the fold makes none
    // there.
    FoldSpaces(ring);
    return ring;
}

bool RingFolds(QByteArrayView utf8)
{
    // Every character RingKey folds is beyond ASCII: a ring of ASCII, most
    // of a file's, is looked at byte by byte and not decoded.
    for (const char byte : utf8) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            const QString text = Utf8String(utf8);
            return std::any_of(text.cbegin(), text.cend(), FoldsInRing);
        }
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
    // A reason is read, never looked up: a no-break space copied in with it
    // is kept as the space it shows.
    QString reason = text.trimmed().toString();
    if (reason.isEmpty())
        throw BookError(QStringLiteral("须写明更正原因"));
    FoldSpaces(reason);
    if (const QString fault = TextFault(reason, kMostReasonCharacters); !fault.isEmpty())
        throw BookError(QStringLiteral("更正原因") + fault);
    return reason;
}

}  // namespace kongju

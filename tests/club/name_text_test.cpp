#include "club/book_error.hpp"
#include "club/name_text.hpp"

#include <gtest/gtest.h>

namespace kongju {
namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A name a character short of its look-alike: refused where it is read,
// told by its place and code point. `fault` is how the refusal starts, or
// nullptr for a name that is kept. A file's field (UTF-8) and a typed name
// (QString) are read by the same rule.
struct NameCase {
    const char* name;
    const char* text;
    const char* fault;
};

void ExpectFaults(const NameCase& c)
{
    SCOPED_TRACE(c.name);
    const QString typed = NameFault(QStringView(Text(c.text)));
    const QString field = NameFault(QByteArrayView(c.text));
    EXPECT_EQ(typed, field);
    if (c.fault == nullptr)
        EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();
    else
        EXPECT_TRUE(typed.startsWith(Text(c.fault))) << typed.toStdString();
}

TEST(NameFault, CharactersThatShowNothingAreRefused)
{
    const NameCase cases[] = {
        {"combining_grapheme_joiner_made_a_second_loft", "甲\u034F舍", "第 2 个字是看不见的字符 U+034F"},
        {"variation_selector_made_a_second_loft", "甲\uFE00舍", "第 2 个字是看不见的字符 U+FE00"},
        {"emoji_variation_selector_in_a_ring", "A1\uFE0F", "第 3 个字是看不见的字符 U+FE0F"},
        // Four bytes in UTF-8, beyond the first plane.
        {"variation_selector_supplement_made_a_second_loft", "甲\U000E0100舍", "第 2 个字是看不见的字符 U+E0100"},
        {"last_variation_selector_supplement", "A\U000E01EF", "第 2 个字是看不见的字符 U+E01EF"},
        {"mongolian_free_variation_selector_one", "A\u180B1", "第 2 个字是看不见的字符 U+180B"},
        {"mongolian_free_variation_selector_four", "A\u180F1", "第 2 个字是看不见的字符 U+180F"},
        {"khmer_inherent_vowel_aq", "A\u17B41", "第 2 个字是看不见的字符 U+17B4"},
        {"khmer_inherent_vowel_aa", "A\u17B51", "第 2 个字是看不见的字符 U+17B5"},
        {"braille_blank_as_the_whole_name", "\u2800", "第 1 个字是看不见的字符 U+2800"},
        {"khitan_filler_in_a_ring", "A\U00016FE41", "第 2 个字是看不见的字符 U+16FE4"},
        {"hangul_jungseong_filler", "A\u11601", "第 2 个字是看不见的字符 U+1160"},
        {"halfwidth_hangul_filler", "A\uFFA01", "第 2 个字是看不见的字符 U+FFA0"},
        // Code points Unicode keeps for more characters that show nothing:
        // a font draws them as nothing already.
        {"unassigned_default_ignorable_after_the_word_joiner", "A\u20651", "第 2 个字是看不见的字符 U+2065"},
        {"unassigned_default_ignorable_before_the_specials", "A\uFFF01", "第 2 个字是看不见的字符 U+FFF0"},
        {"unassigned_default_ignorable_at_the_end_of_the_tags", "A\U000E0FFF", "第 2 个字是看不见的字符 U+E0FFF"},
        {"shorthand_format_letter_overlap", "A\U0001BCA01", "第 2 个字是看不见的字符 U+1BCA0"},
        {"musical_symbol_begin_beam", "A\U0001D1731", "第 2 个字是看不见的字符 U+1D173"},
        {"egyptian_hieroglyph_joiner", "A\U000134301", "第 2 个字是看不见的字符 U+13430"},
        {"zero_width_joiner", "A\u200D1", "第 2 个字是看不见的字符 U+200D"},
        {"inhibit_symmetric_swapping", "A\u206A1", "第 2 个字是看不见的字符 U+206A"},
    };
    for (const NameCase& c : cases)
        ExpectFaults(c);
}

TEST(NameFault, VisibleCharactersAreKept)
{
    // Format characters by their category, yet signs a font draws: a loft
    // with one shows it, and it was refused as a character that shows
    // nothing.
    const NameCase cases[] = {
        {"arabic_number_sign_was_called_invisible", "\u0600١٢", nullptr},
        {"arabic_footnote_marker_was_called_invisible", "\u0604١", nullptr},
        {"arabic_end_of_ayah_was_called_invisible", "\u06DD١", nullptr},
        {"syriac_abbreviation_mark_was_called_invisible", "\u070Fܐ", nullptr},
        {"arabic_disputed_end_of_ayah_was_called_invisible", "\u08E2١", nullptr},
        {"kaithi_number_sign_was_called_invisible", "\U000110BD१", nullptr},
        {"kaithi_number_sign_above_was_called_invisible", "\U000110CD१", nullptr},
        // A mark on a letter is not a selector: "é" typed as e and an accent.
        {"combining_accent_on_a_letter", "Jose\u0301", nullptr},
        {"ideographic_space_inside_a_name", "王\u3000家", nullptr},
        {"plain_space_inside_a_name", "王 家", nullptr},
    };
    for (const NameCase& c : cases)
        ExpectFaults(c);
}

TEST(NameFault, SpacesOtherThanThePlainOneAreRefusedInNames)
{
    // "A 1" with a no-break space prints as "A 1", yet was another name.
    const NameCase cases[] = {
        {"no_break_space_made_a_second_loft", "王\u00A0家", "第 2 个字是特殊空格 U+00A0（不间断空格之类，请换成普通空格）"},
        {"ogham_space_mark", "王\u1680家", "第 2 个字是特殊空格 U+1680"},
        {"en_quad", "王\u2000家", "第 2 个字是特殊空格 U+2000"},
        {"em_space", "王\u2003家", "第 2 个字是特殊空格 U+2003"},
        {"hair_space", "王\u200A家", "第 2 个字是特殊空格 U+200A"},
        {"narrow_no_break_space", "A\u202F1", "第 2 个字是特殊空格 U+202F"},
        {"medium_mathematical_space", "A\u205F1", "第 2 个字是特殊空格 U+205F"},
    };
    for (const NameCase& c : cases)
        ExpectFaults(c);
}

TEST(RingKey, EverySpaceIsASpaceInARing)
{
    struct Case {
        const char* name;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"no_break_space_ring_was_another_bird", "A\u00A01", "A 1"},
        {"ogham_space_mark_ring", "A\u16801", "A 1"},
        {"en_quad_ring", "A\u20001", "A 1"},
        {"hair_space_ring", "A\u200A1", "A 1"},
        {"narrow_no_break_space_ring", "CHN2024\u202F01", "CHN2024 01"},
        {"medium_mathematical_space_ring", "A\u205F1", "A 1"},
        {"ideographic_space_ring", "A\u30001", "A 1"},
        {"no_break_space_beside_full_width", "\uFF21\u00A0\uFF11", "A 1"},
        {"no_break_space_at_the_ends_is_a_blank", "\u00A0A1\u202F", "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RingKey(Text(c.typed)), Text(c.kept));
        EXPECT_EQ(BookRing(Text(c.typed), QStringLiteral("环号")), Text(c.kept));
        // A file's ring is folded only when it holds what folds.
        EXPECT_TRUE(RingFolds(QByteArrayView(c.typed)));
        EXPECT_EQ(RingUtf8(QByteArrayView(c.typed)), QByteArray(c.kept));
    }
    for (const char* kept : {"A 1", "CHN2024-01-0001234", "京2024-001", "A\uFF661", ""})
        EXPECT_FALSE(RingFolds(QByteArrayView(kept))) << kept;
}

TEST(ChangeReason, ANoBreakSpaceIsKeptAsTheSpaceItShows)
{
    EXPECT_EQ(ChangeReason(Text("漏记\u00A0(补)")), Text("漏记 (补)")) << "no_break_space_in_a_reason_was_kept";
    EXPECT_EQ(ChangeReason(Text("漏记\u2003补")), Text("漏记 补")) << "em_space_in_a_reason_was_kept";
    try {
        ChangeReason(Text("漏记\uFE0F"));
        ADD_FAILURE() << "variation_selector_in_a_reason_was_kept";
    } catch (const BookError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  Text("更正原因第 3 个字是看不见的字符 U+FE0F（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"));
    }
    EXPECT_THROW(ChangeReason(Text("\u00A0\u2003")), BookError) << "spaces_alone_are_no_reason";
}

}  // namespace
}  // namespace kongju

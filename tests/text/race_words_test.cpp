#include "text/race_words.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kongju {
namespace {

struct WordsRow {
    std::string name;
    Unranked reason;
    QString words;
    friend void PrintTo(const WordsRow& row, std::ostream* os) { *os << row.name; }
};

class ReasonWords : public ::testing::TestWithParam<WordsRow> {};

// The words the CSV's 备注, the terminal's table, the PDF and the window's
// 成绩 tab all show for a reason.
TEST_P(ReasonWords, AreTheSheetsChineseWords)
{
    const WordsRow& row = GetParam();
    EXPECT_EQ(UnrankedWords(row.reason).toStdString(), row.words.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReasonWords,
    ::testing::Values(
        WordsRow{"ranked_row_has_no_words", Unranked::None, ""},
        WordsRow{"before_release", Unranked::BeforeRelease, "归巢早于司放时间"},
        WordsRow{"after_closing", Unranked::AfterClosing, "超过比赛截止时间"},
        WordsRow{"no_coordinates", Unranked::NoCoordinates, "鸽舍没有坐标"},
        WordsRow{"unknown_loft", Unranked::UnknownLoft, "鸽舍不在地点库"},
        WordsRow{"zero_time", Unranked::ZeroTime, "有效飞行时间为零"},
        WordsRow{"float_overflow_reason_was_english", Unranked::FloatFault, "空距或分速超出计算范围（请检查坐标）"},
        WordsRow{"arrival_at_a_release_point_was_ranked_with_0_m", Unranked::NotALoft, "归巢地点是司放地，不是鸽舍"},
        WordsRow{"loft_on_the_release_point_was_ranked_with_0_m", Unranked::ZeroDistance, "空距为零（鸽舍就在司放地）"},
        WordsRow{"too_long_names_the_longest_race", Unranked::TooLong, "归巢晚于司放后 31 天（比赛没有截止时间）"},
        WordsRow{"impossible_speed_was_ranked_first", Unranked::TooFast,
                 "分速超过 4000 米/分，不可能（请检查归巢时间和坐标）"}),
    [](const auto& info) { return info.param.name; });

// Said from the rule itself, so the window, the command line's help and the
// sheet cannot disagree with the arithmetic.
TEST(WindowMarginWords, FollowTheRule)
{
    EXPECT_EQ(kWindowMarginMs, 30 * 60 * 1000);
    EXPECT_EQ(WindowMarginWords().toStdString(), "30 分钟");
}

}  // namespace
}  // namespace kongju

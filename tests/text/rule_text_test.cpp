#include "text/race_words.hpp"
#include "text/rule_text.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace kongju {
namespace {

// What a reader gave, or its refusal's words.
template <typename Read>
std::string Outcome(Read read, const char* text)
{
    try {
        return "ok " + read(QString::fromUtf8(text));
    } catch (const RuleTextError& error) {
        return error.what();
    }
}

std::string PrizeText(const QString& text)
{
    const PrizeRule rule = ReadPrizeRule(text);
    return (rule.kind == PrizeRule::Kind::Share ? "share " : "count ") + std::to_string(rule.value);
}

struct ReadRow {
    std::string name;
    const char* typed;
    std::string outcome;  // "ok ..." or the refusal's words
    friend void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }
};

const auto kRowName = [](const auto& info) { return info.param.name; };

class PrizeRuleText : public ::testing::TestWithParam<ReadRow> {};

// Shares are hundredths of a percent, read from the digits, never through a
// double: 12.34 % stays 1234.
TEST_P(PrizeRuleText, ReadsExactlyOrSaysWhy)
{
    EXPECT_EQ(Outcome(PrizeText, GetParam().typed), GetParam().outcome);
}

const std::string kPrizeForm = "写百分比如 20%、12.5%，或名次数如 300";

INSTANTIATE_TEST_SUITE_P(
    Rows, PrizeRuleText,
    ::testing::Values(ReadRow{"share", "20%", "ok share 2000"}, ReadRow{"share_with_blank", "20 %", "ok share 2000"},
                      ReadRow{"half_percent", "12.5%", "ok share 1250"},
                      ReadRow{"hundredths_exact", "12.34%", "ok share 1234"},
                      ReadRow{"full_width_input_method", "１２．５％", "ok share 1250"},
                      ReadRow{"whole_field", "100%", "ok share 10000"},
                      ReadRow{"count", " 300 ", "ok count 300"},
                      ReadRow{"count_as_the_table_shows_it", "300 名", "ok count 300"},
                      ReadRow{"largest_count", "4294967295", "ok count 4294967295"},
                      ReadRow{"zero_share_marks_nobody", "0%", "入赏须大于零"},
                      ReadRow{"zero_count_marks_nobody", "0", "入赏须大于零"},
                      ReadRow{"over_the_whole_field", "100.01%", "入赏比例超过 100 %"},
                      ReadRow{"huge_share", "99999999999999999999%", "入赏比例超过 100 %"},
                      ReadRow{"thousandths_would_be_rounded", "12.345%", "百分比最多两位小数，如 12.34%"},
                      ReadRow{"count_beyond_32_bits", "4294967296", "入赏名次数最多 4294967295"},
                      ReadRow{"huge_count", "99999999999999999999999", "入赏名次数最多 4294967295"},
                      ReadRow{"empty", "", kPrizeForm}, ReadRow{"words", "abc", kPrizeForm},
                      ReadRow{"negative", "-5", kPrizeForm}, ReadRow{"negative_share", "-5%", kPrizeForm},
                      ReadRow{"exponent", "1e3", kPrizeForm}, ReadRow{"fractional_count", "12.5", kPrizeForm},
                      ReadRow{"two_percent_signs", "20%%", kPrizeForm}, ReadRow{"point_alone", ".%", kPrizeForm},
                      ReadRow{"nan", "nan%", kPrizeForm}, ReadRow{"control_character", "2\t0%", kPrizeForm},
                      ReadRow{"arabic_indic_digits", "\xd9\xa2\xd9\xa0%", kPrizeForm}),
    kRowName);

class SlowestSpeedText : public ::testing::TestWithParam<ReadRow> {};

TEST_P(SlowestSpeedText, ReadsWholeMetresPerMinute)
{
    EXPECT_EQ(Outcome([](const QString& text) { return std::to_string(ReadSlowestSpeed(text)); }, GetParam().typed),
              GetParam().outcome);
}

const std::string kSpeedRange = "最低分速须在 1 到 4000 米/分之间";

INSTANTIATE_TEST_SUITE_P(
    Rows, SlowestSpeedText,
    ::testing::Values(ReadRow{"lowest", "1", "ok 1"}, ReadRow{"typical", "800", "ok 800"},
                      ReadRow{"with_its_unit", "800 米/分", "ok 800"},
                      ReadRow{"unit_alone", "米/分", "最低分速写整数米/分，如 800"},
                      ReadRow{"fastest", "4000", "ok 4000"}, ReadRow{"zero", "0", kSpeedRange},
                      ReadRow{"above_fastest", "4001", kSpeedRange},
                      ReadRow{"beyond_int", "2147483648", kSpeedRange},
                      ReadRow{"huge", "99999999999999999999", kSpeedRange},
                      ReadRow{"decimal", "800.5", "最低分速写整数米/分，如 800"},
                      ReadRow{"negative", "-800", "最低分速写整数米/分，如 800"},
                      ReadRow{"empty", "", "最低分速写整数米/分，如 800"}),
    kRowName);

class ClosingAfterText : public ::testing::TestWithParam<ReadRow> {};

// An hour is 3,600,000 ms, so five decimals of an hour are whole ms.
TEST_P(ClosingAfterText, ReadsDecimalHoursToTheMillisecond)
{
    EXPECT_EQ(Outcome([](const QString& text) { return std::to_string(ReadClosingAfterMs(text)); }, GetParam().typed),
              GetParam().outcome);
}

const std::string kClosingRange = "首羽归巢后截止的时长须大于零、不超过 31 天";

INSTANTIATE_TEST_SUITE_P(
    Rows, ClosingAfterText,
    ::testing::Values(ReadRow{"two_hours", "2", "ok 7200000"}, ReadRow{"hour_and_half", "1.5", "ok 5400000"},
                      ReadRow{"as_race_show_says_it", "1.5 小时", "ok 5400000"},
                      ReadRow{"five_decimals_are_whole_ms", "0.00001", "ok 36"},
                      ReadRow{"thirty_one_days", "744", "ok 2678400000"},
                      ReadRow{"zero", "0", kClosingRange}, ReadRow{"zero_point_zero", "0.0", kClosingRange},
                      ReadRow{"over_thirty_one_days", "744.00001", kClosingRange},
                      ReadRow{"thirty_two_days", "768", kClosingRange},
                      ReadRow{"huge", "99999999999999999999", kClosingRange},
                      ReadRow{"six_decimals_not_whole_ms", "1.000001", "小时数最多 5 位小数"},
                      ReadRow{"negative", "-2", "首羽后截止写小时数，如 2 或 1.5"},
                      ReadRow{"minutes_form", "1:30", "首羽后截止写小时数，如 2 或 1.5"},
                      ReadRow{"inf", "inf", "首羽后截止写小时数，如 2 或 1.5"}),
    kRowName);

class ClockErrorText : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ClockErrorText, ReadsSecondsToTheMillisecond)
{
    EXPECT_EQ(Outcome([](const QString& text) { return std::to_string(ReadClockErrorMs(text)); }, GetParam().typed),
              GetParam().outcome);
}

const std::string kErrorForm = "时钟误差写秒数，如 1.4（快）或 -1.4（慢）";

INSTANTIATE_TEST_SUITE_P(
    Rows, ClockErrorText,
    ::testing::Values(ReadRow{"fast", "1.4", "ok 1400"}, ReadRow{"fast_with_plus", "+0.25", "ok 250"},
                      ReadRow{"slow", "-1.4", "ok -1400"}, ReadRow{"slow_true_minus", "\xe2\x88\x92" "2", "ok -2000"},
                      ReadRow{"milliseconds", "0.001", "ok 1"}, ReadRow{"zero", "0", "ok 0"},
                      ReadRow{"as_the_clock_table_shows_it", "\xe2\x88\x92" "1.400 秒", "ok -1400"},
                      ReadRow{"four_decimals", "1.4000", "时钟误差最多 3 位小数（毫秒）"},
                      ReadRow{"huge", "9999999999999", "时钟误差太大，请检查秒数"},
                      ReadRow{"nan", "nan", kErrorForm}, ReadRow{"inf", "-inf", kErrorForm},
                      ReadRow{"exponent", "1e3", kErrorForm}, ReadRow{"double_sign", "--1", kErrorForm},
                      ReadRow{"empty", "", kErrorForm}, ReadRow{"sign_alone", "-", kErrorForm}),
    kRowName);

TEST(TieBreakText, ReadsTheTwoWordsOnly)
{
    EXPECT_EQ(ReadTieBreak(u"arrival"), TieBreak::EarlierArrival);
    EXPECT_EQ(ReadTieBreak(u" Distance "), TieBreak::LongerDistance);
    // The 比赛 table's choices read back.
    for (const TieBreak tieBreak : {TieBreak::EarlierArrival, TieBreak::LongerDistance})
        EXPECT_EQ(ReadTieBreak(TieBreakWords(tieBreak)), tieBreak);
    EXPECT_THROW(ReadTieBreak(u"speed"), RuleTextError);
    EXPECT_THROW(ReadTieBreak(u""), RuleTextError);
}

struct WordsRow {
    std::string name;
    QString words;
    std::string expected;
    friend void PrintTo(const WordsRow& row, std::ostream* os) { *os << row.name; }
};

class RuleWords : public ::testing::TestWithParam<WordsRow> {};

// The words race show, the sheets and the window say a rule in.
TEST_P(RuleWords, AreTheSummarysWords)
{
    EXPECT_EQ(GetParam().words.toStdString(), GetParam().expected);
}

RaceSummary PrizeRows(std::size_t rows)
{
    RaceSummary summary;
    summary.prizeRows = rows;
    return summary;
}

constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Rows, RuleWords,
    ::testing::Values(
        WordsRow{"share_whole", PrizeRuleWords(PrizeRule::Share(2000)), "20 %"},
        WordsRow{"share_half", PrizeRuleWords(PrizeRule::Share(1250)), "12.5 %"},
        WordsRow{"share_hundredths", PrizeRuleWords(PrizeRule::Share(1234)), "12.34 %"},
        WordsRow{"share_under_one_percent", PrizeRuleWords(PrizeRule::Share(5)), "0.05 %"},
        WordsRow{"count", PrizeRuleWords(PrizeRule::Count(300)), "300 名"},
        WordsRow{"no_prizes_no_words", PrizeRuleWords({}), ""},
        WordsRow{"prize_line", PrizeWords(PrizeRows(262), PrizeRule::Share(2000)), "入赏 262 羽（20 %）"},
        WordsRow{"no_prize_line_without_rule", PrizeWords(PrizeRows(3), {}), ""},
        WordsRow{"correction_slow_clock_is_minus_sign", ClockCorrectionWords(-1400), "时钟修正 \u2212" "1.400 秒"},
        WordsRow{"correction_fast", ClockCorrectionWords(250), "时钟修正 +0.250 秒"},
        WordsRow{"correction_lowest_int64_did_not_overflow", ClockCorrectionWords(kLowest),
                 "时钟修正 \u2212" "9223372036854775.808 秒"},
        WordsRow{"clock_fast", ClockErrorWords(1400), "快 1.400 秒"},
        WordsRow{"clock_slow", ClockErrorWords(-250), "慢 0.250 秒"},
        WordsRow{"clock_right", ClockErrorWords(0), "不快不慢"},
        WordsRow{"clock_lowest_int64_did_not_overflow", ClockErrorWords(kLowest), "慢 9223372036854775.808 秒"},
        WordsRow{"speed", SlowestSpeedWords(800), "800 米/分"},
        WordsRow{"ties_arrival", TieBreakWords(TieBreak::EarlierArrival), "先到先排"},
        WordsRow{"ties_distance", TieBreakWords(TieBreak::LongerDistance), "空距长者先"},
        WordsRow{"closing_after_hours", ClosingAfterWords(7200000), "2 小时"},
        WordsRow{"closing_after_half_hour", ClosingAfterWords(5400000), "1.5 小时"},
        WordsRow{"closing_hours_field", ClosingHoursText(5400000), "1.5"},
        WordsRow{"clock_field_slow", ClockSecondsText(-1400), "\u2212" "1.400"},
        WordsRow{"clock_field_fast", ClockSecondsText(250), "0.250"},
        WordsRow{"clock_field_lowest_int64_did_not_overflow", ClockSecondsText(kLowest), "\u2212" "9223372036854775.808"},
        WordsRow{"closing_after_five_decimals", ClosingAfterWords(36), "0.00001 小时"},
        WordsRow{"closing_after_odd_ms_in_seconds", ClosingAfterWords(7200001), "7200.001 秒"},
        WordsRow{"fault_prize_share", RuleFaultWords(RaceRuleError(RuleFault::PrizeShareOver100, {})),
                 "入赏比例超过 100 %"},
        WordsRow{"fault_speed", RuleFaultWords(RaceRuleError(RuleFault::SlowestSpeedImpossible, {})),
                 "最低分速须在 1 到 4000 米/分之间"},
        WordsRow{"fault_closing_after", RuleFaultWords(RaceRuleError(RuleFault::ClosingAfterFirstImpossible, {})),
                 "首羽归巢后截止的时长须大于零、不超过 31 天"},
        WordsRow{"fault_checked_before_set", RuleFaultWords(RaceRuleError(RuleFault::ClockCheckedBeforeSet, "王家鸽舍")),
                 "鸽舍“王家鸽舍”的时钟：核对时间不晚于校准时间"},
        WordsRow{"fault_error_too_large", RuleFaultWords(RaceRuleError(RuleFault::ClockErrorTooLarge, "王家鸽舍")),
                 "鸽舍“王家鸽舍”的时钟误差不小于从校准到核对的时长，这样的钟不会走；请检查误差的秒数"},
        WordsRow{"fault_outside_names_the_ring",
                 RuleFaultWords(RaceRuleError(RuleFault::ClockedOutsideCheck, "王家鸽舍", "CHN2024-01-000123")),
                 "鸽舍“王家鸽舍”的 CHN2024-01-000123 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"}),
    kRowName);

}  // namespace
}  // namespace kongju

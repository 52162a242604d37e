// The race rules and clock checks as typed: every form a secretary writes
// them in, what the tables write back reading as the same value, and text
// that is no rule refused with a line that quotes it.

#include "book/book_error.hpp"
#include "book/rule_text.hpp"
#include "text/race_words.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kongju {
namespace {

bool operator==(const PrizeRule& a, const PrizeRule& b) { return a.kind == b.kind && a.value == b.value; }

struct PrizeCase {
    const char* name;
    const char16_t* text;
    PrizeRule rule;
};

class ReadsPrizeRule : public testing::TestWithParam<PrizeCase> {};

TEST_P(ReadsPrizeRule, AsTypedAndAsShown)
{
    const PrizeRule read = ReadPrizeRule(GetParam().text);
    EXPECT_TRUE(read == GetParam().rule) << int(read.kind) << " " << read.value;
    // What the table shows of it reads back as the same rule.
    EXPECT_TRUE(ReadPrizeRule(PrizeRuleWords(read)) == read) << PrizeRuleWords(read).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadsPrizeRule,
    testing::Values(PrizeCase{"empty_is_none", u"", {}}, PrizeCase{"blanks_are_none", u"  ", {}},
                    PrizeCase{"share", u"20%", PrizeRule::Share(2000)},
                    PrizeCase{"share_spaced_full_width", u" 20 ％ ", PrizeRule::Share(2000)},
                    PrizeCase{"share_two_decimals", u"12.25%", PrizeRule::Share(1225)},
                    PrizeCase{"share_one_decimal", u"12.5 %", PrizeRule::Share(1250)},
                    PrizeCase{"share_over_100_left_to_the_book", u"150%", PrizeRule::Share(15000)},
                    PrizeCase{"count", u"300", PrizeRule::Count(300)},
                    PrizeCase{"count_with_its_word", u"300 名", PrizeRule::Count(300)},
                    PrizeCase{"largest_count", u"4294967295", PrizeRule::Count(4294967295u)}),
    [](const testing::TestParamInfo<PrizeCase>& info) { return std::string(info.param.name); });

// Each refusal quotes what was typed; `read` throws BookError for it.
template <typename Read>
void ExpectRefusedQuoting(Read read, const char16_t* text)
{
    const QString typed = QString::fromUtf16(text).trimmed();
    try {
        read(text);
        ADD_FAILURE() << typed.toStdString() << " was read";
    } catch (const BookError& error) {
        EXPECT_NE(std::string(error.what()).find(("“" + typed + "”").toStdString()), std::string::npos)
            << error.what();
    }
}

TEST(ReadPrizeRule, RefusesWhatIsNoRule)
{
    for (const char16_t* text : {u"0", u"0%", u"-20%", u"20 percent", u"12.345%", u"%", u"1.5", u"4294967296",
                                 u"99999999999999999999999", u"２０%", u"20%%", u"二十", u".5%", u"5.%"})
        ExpectRefusedQuoting(ReadPrizeRule, text);
}

TEST(ReadSlowestSpeed, WholeMetresPerMinuteOrNone)
{
    EXPECT_EQ(ReadSlowestSpeed(u""), std::nullopt);
    EXPECT_EQ(ReadSlowestSpeed(u" 800 "), 800);
    EXPECT_EQ(ReadSlowestSpeed(u"800 米/分"), 800);
    // The book, not the reader, says a speed no bird flies.
    EXPECT_EQ(ReadSlowestSpeed(u"0"), 0);
    for (const char16_t* text : {u"800.5", u"-800", u"八百", u"99999999999", u"800 km/h"})
        ExpectRefusedQuoting(ReadSlowestSpeed, text);
}

TEST(ReadClosingHours, HoursToTheMillisecondAndBack)
{
    EXPECT_EQ(ReadClosingHours(u""), std::nullopt);
    EXPECT_EQ(ReadClosingHours(u"2"), 7'200'000);
    EXPECT_EQ(ReadClosingHours(u"1.5 小时"), 5'400'000);
    EXPECT_EQ(ReadClosingHours(u"0.001h"), 3'600);
    EXPECT_EQ(ClosingHoursText(5'400'000), QStringLiteral("1.5"));
    EXPECT_EQ(ClosingHoursText(7'200'000), QStringLiteral("2"));
    // Set to the millisecond elsewhere: shown as near as three decimals go.
    EXPECT_EQ(ClosingHoursText(3'601'000), QStringLiteral("1"));
    for (const char16_t* text : {u"1.0005", u"-2", u"两小时", u"2:30", u"9999999999"})
        ExpectRefusedQuoting(ReadClosingHours, text);
}

TEST(ReadTieBreak, TheChoicesWordsOnly)
{
    EXPECT_EQ(ReadTieBreak(TieBreakWords(TieBreak::EarlierArrival)), TieBreak::EarlierArrival);
    EXPECT_EQ(ReadTieBreak(u" 空距长者先 "), TieBreak::LongerDistance);
    for (const char16_t* text : {u"", u"distance", u"空距"})
        ExpectRefusedQuoting(ReadTieBreak, text);
}

TEST(ReadClockSeconds, FastSlowAndAsShown)
{
    EXPECT_EQ(ReadClockSeconds(u"1.4"), 1400);
    EXPECT_EQ(ReadClockSeconds(u"+0.25"), 250);
    EXPECT_EQ(ReadClockSeconds(u"-1.4"), -1400);
    EXPECT_EQ(ReadClockSeconds(u"\u2212 1.4 秒"), -1400);
    EXPECT_EQ(ReadClockSeconds(u"0"), 0);
    EXPECT_EQ(ClockSecondsText(-1400), QStringLiteral("\u22121.400"));
    EXPECT_EQ(ClockSecondsText(250), QStringLiteral("0.250"));
    for (const qint64 ms : {-1400, 0, 250, 86'400'000})
        EXPECT_EQ(ReadClockSeconds(ClockSecondsText(ms)), ms);
    for (const char16_t* text : {u"", u"1.4567", u"--1", u"一秒", u"86400.001", u"1e3"})
        ExpectRefusedQuoting(ReadClockSeconds, text);
}

}  // namespace
}  // namespace kongju

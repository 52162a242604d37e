#include "text/time_text.hpp"

#include "calc/flight_time.hpp"

#include <gtest/gtest.h>

#include <QTime>

#include <string>

namespace kongju {
namespace {

// Locales pinned by name: Qt carries its own locale data, so these do not
// depend on the machine.
LocaleFormats Chinese() { return LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN"))); }
LocaleFormats English() { return LocaleFormats::FromLocale(QLocale(QStringLiteral("en_US"))); }

double At(int h, int m, int s = 0, int ms = 0) { return TimeOfDay(h, m, s, ms); }

using Status = TimeReading::Status;

struct ReadRow {
    std::string name;
    QString text;
    Status status;
    double value;
    bool normalised;
    friend void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }
};

class TimeReadTable : public ::testing::TestWithParam<ReadRow> {};

TEST_P(TimeReadTable, ReadsTypedTime)
{
    const ReadRow& row = GetParam();
    const TimeReading reading = ReadTimeText(row.text, Chinese());
    ASSERT_EQ(reading.status, row.status);
    if (row.status != Status::Read)
        return;
    EXPECT_EQ(reading.value, row.value);
    EXPECT_EQ(reading.normalised, row.normalised);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimeReadTable,
    ::testing::Values(
        ReadRow{"hour_only", "8", Status::Read, At(8, 0), false},
        ReadRow{"one_digit_minute", "8:3", Status::Read, At(8, 3), false},
        ReadRow{"three_digits_split_one_two", "830", Status::Read, At(8, 30), false},
        ReadRow{"four_digits_split_two_two", "0830", Status::Read, At(8, 30), false},
        ReadRow{"point_separates", "8.30", Status::Read, At(8, 30), false},
        ReadRow{"seconds_kept", "8:30:15", Status::Read, At(8, 30, 15), false},
        ReadRow{"three_digits_after_hour_split_two_one", "8:305", Status::Read, At(8, 30, 5), false},
        ReadRow{"fourth_run_is_milliseconds", "1:2:3:4", Status::Read, At(1, 2, 3, 4), false},
        ReadRow{"fifth_run_ignored", "1:2:3:4:5", Status::Read, At(1, 2, 3, 4), false},
        ReadRow{"p_is_afternoon", "8:30 p", Status::Read, At(20, 30), false},
        ReadRow{"pm_is_afternoon", "8:30PM", Status::Read, At(20, 30), false},
        ReadRow{"am_turns_twelve_to_zero", "12:15 am", Status::Read, At(0, 15), false},
        ReadRow{"pm_keeps_twelve", "12:15 pm", Status::Read, At(12, 15), false},
        ReadRow{"locale_afternoon_marker", QStringLiteral("下午8:30"), Status::Read, At(20, 30), false},
        ReadRow{"locale_morning_marker", QStringLiteral("上午 12:05"), Status::Read, At(0, 5), false},
        ReadRow{"other_letters_ignored", "8:30 x", Status::Read, At(8, 30), false},
        ReadRow{"midnight_typed", "0:00", Status::Read, 0.0, false},
        ReadRow{"twenty_four_folds_to_zero", "24:00", Status::Read, 0.0, true},
        ReadRow{"hours_modulo_24", "25:00", Status::Read, At(1, 0), true},
        ReadRow{"minutes_over_59_to_zero", "8:75", Status::Read, At(8, 0), true},
        ReadRow{"seconds_over_59_to_zero", "8:30:60", Status::Read, At(8, 30), true},
        ReadRow{"field_limit_still_reads", "65535", Status::Read, At(65535 % 24, 0), true},
        ReadRow{"empty", "", Status::Blank, 0.0, false},
        ReadRow{"blank", "   ", Status::Blank, 0.0, false},
        ReadRow{"hour_beyond_field", "65536", Status::TooLarge, 0.0, false},
        ReadRow{"minute_beyond_field", "8:65536", Status::TooLarge, 0.0, false},
        ReadRow{"endless_digits", "99999999999999999999999", Status::TooLarge, 0.0, false}),
    [](const auto& info) { return info.param.name; });

TEST(ReadTimeText, TwelveHourLocaleMarkers)
{
    EXPECT_EQ(ReadTimeText(u"8:30 PM", English()).value, At(20, 30));
    EXPECT_EQ(ReadTimeText(u"12:00 AM", English()).value, 0.0);
}

struct ShowRow {
    std::string name;
    double days;
    QString chinese;
    QString english;
    friend void PrintTo(const ShowRow& row, std::ostream* os) { *os << row.name; }
};

class TimeShowTable : public ::testing::TestWithParam<ShowRow> {};

TEST_P(TimeShowTable, ShowsShortTimeOfDay)
{
    EXPECT_EQ(FormatShortTime(GetParam().days, Chinese()), GetParam().chinese);
    EXPECT_EQ(FormatShortTime(GetParam().days, English()).simplified(), GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimeShowTable,
    ::testing::Values(ShowRow{"noon", 0.5, "12:00", "12:00 PM"},
                      ShowRow{"midnight", 0.0, "00:00", "12:00 AM"},
                      ShowRow{"seconds_not_shown", At(8, 30, 15), "08:30", "8:30 AM"},
                      ShowRow{"minutes_truncated", At(8, 30, 59, 999), "08:30", "8:30 AM"},
                      ShowRow{"day_part_dropped", 1.0 + At(0, 30), "00:30", "12:30 AM"},
                      ShowRow{"last_ms_rounds_to_midnight", At(23, 59, 59, 999) + 0.4 / 86400000, "23:59", "11:59 PM"},
                      ShowRow{"past_last_ms_wraps", 1.0 - 0.2 / 86400000, "00:00", "12:00 AM"},
                      ShowRow{"negative_shows_its_fraction", -At(6, 0), "06:00", "6:00 AM"},
                      ShowRow{"huge_value_does_not_crash", 1e300, "00:00", "12:00 AM"}),
    [](const auto& info) { return info.param.name; });

TEST(FormatClock, LongDateAndLongTimeWithoutZone)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(8, 5, 3));
    EXPECT_EQ(FormatClock(now, Chinese()), QStringLiteral("2026年12月15日星期二 08:05:03"));
    EXPECT_EQ(FormatClock(now, English()).simplified(), QStringLiteral("Tuesday, December 15, 2026 8:05:03 AM"));
}

}  // namespace
}  // namespace kongju

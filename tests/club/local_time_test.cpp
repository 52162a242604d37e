#include "club/book_error.hpp"
#include "club/local_time.hpp"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>

namespace kongju {
namespace {

const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

struct Accepted {
    const char* name;
    const char* text;
    QDate date;
    QTime time;
};

class ReadsLocalDateTime : public testing::TestWithParam<Accepted> {};

TEST_P(ReadsLocalDateTime, InTheRaceZone)
{
    const QDateTime read = ReadLocalDateTime(QString::fromUtf8(GetParam().text), kShanghai);
    EXPECT_EQ(read.date(), GetParam().date);
    EXPECT_EQ(read.time(), GetParam().time);
    EXPECT_EQ(read.timeZone(), kShanghai);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadsLocalDateTime,
    testing::Values(Accepted{"dashes_and_zeros", "2024-05-01 06:30:05", {2024, 5, 1}, {6, 30, 5}},
                    Accepted{"slashes_without_zeros", "2024/5/1 6:30:05", {2024, 5, 1}, {6, 30, 5}},
                    Accepted{"seconds_left_out", "2024-05-01 06:30", {2024, 5, 1}, {6, 30}},
                    Accepted{"iso_t_and_blanks", " 2024-05-01T06:30:05 ", {2024, 5, 1}, {6, 30, 5}},
                    Accepted{"fraction", "2024/5/1 6:30:05.25", {2024, 5, 1}, {6, 30, 5, 250}},
                    Accepted{"fraction_one_digit_is_tenths", "2024-05-01 14:59:36.5", {2024, 5, 1},
                             {14, 59, 36, 500}},
                    Accepted{"fraction_milliseconds", "2024-05-01 14:59:36.312", {2024, 5, 1},
                             {14, 59, 36, 312}},
                    Accepted{"fraction_last_millisecond_of_the_day", "2024-05-01 23:59:59.999", {2024, 5, 1},
                             {23, 59, 59, 999}}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

TEST(ReadLocalDateTime, RefusesWhatIsNoTimeAndQuotesIt)
{
    const char* refused[] = {
        "2024-05-01",            // no time
        "2024-13-01 06:00:00",   // no such month
        "2024-02-30 06:00:00",   // no such day
        "2024-05-01 24:00:00",   // no such hour
        "2024-05-01 06:60:00",   // no such minute
        "2024-05/01 06:00:00",   // mixed separators
        "２０２４-05-01 06:00",  // full-width digits
        "2024-05-01 06:00:5",    // one-digit seconds
        "2024-05-01 06:00:05.",  // point without digits
        "",
    };
    for (const char* text : refused) {
        try {
            ReadLocalDateTime(QString::fromUtf8(text), kShanghai);
            ADD_FAILURE() << text << " was read";
        } catch (const BookError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("“") + text + "”"), std::string::npos)
                << error.what();
        }
    }
}

TEST(ReadLocalDateTime, SaysWhichPartDoesNotExist)
{
    const auto reason = [](const char16_t* text) {
        try {
            ReadLocalDateTime(text, kShanghai);
        } catch (const BookError& error) {
            return std::string(error.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(reason(u"2024-02-30 06:00"), "日期“2024-02-30 06:00”不存在");
    EXPECT_EQ(reason(u"2024-02-28 24:00"), "时间“2024-02-28 24:00”不存在（时 0–23，分和秒 0–59）");
    // Both wrong: the time is named, as before.
    EXPECT_EQ(reason(u"2024-02-30 25:00"), "时间“2024-02-30 25:00”不存在（时 0–23，分和秒 0–59）");
    // A leap second is no time a clock gives, milliseconds or not.
    EXPECT_EQ(reason(u"2024-05-01 14:59:60.000"), "时间“2024-05-01 14:59:60.000”不存在（时 0–23，分和秒 0–59）");
    // Clocks give milliseconds at most: a fourth digit was once cut off
    // unseen, ranking on a time the sheet did not show.
    EXPECT_EQ(reason(u"2024-05-01 14:59:36.1234"), "“2024-05-01 14:59:36.1234”的秒写到了毫秒以下；小数点后最多 3 位（毫秒）");
    EXPECT_EQ(reason(u"2024-05-01 14:59:36.9996"), "“2024-05-01 14:59:36.9996”的秒写到了毫秒以下；小数点后最多 3 位（毫秒）");
}

TEST(ReadLocalDateTime, RefusesATimeTheClocksSkip)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    EXPECT_THROW(ReadLocalDateTime(u"2024-03-31 02:30:00", berlin), BookError);
    // The hour that comes twice is still a time that exists.
    EXPECT_EQ(ReadLocalDateTime(u"2024-10-27 02:30:00", berlin).time(), QTime(2, 30));
}

TEST(LocalDateTimeText, ReadsBackToTheSameInstant)
{
    for (const QTime time : {QTime(6, 0), QTime(23, 59, 59, 1)}) {
        const QDateTime local(QDate(2024, 5, 1), time, kShanghai);
        const QString text = LocalDateTimeText(local);
        EXPECT_EQ(ReadLocalDateTime(text, kShanghai), local) << text.toStdString();
    }
    EXPECT_EQ(LocalDateTimeText(QDateTime(QDate(2024, 5, 1), QTime(6, 0, 7), kShanghai)),
              QStringLiteral("2024-05-01 06:00:07"));
    EXPECT_EQ(LocalDateTimeText(QDateTime(QDate(2024, 5, 1), QTime(6, 0, 7, 40), kShanghai)),
              QStringLiteral("2024-05-01 06:00:07.040"));
}

TEST(StampText, IsLocalDateTimeTextOfWhatWasRead)
{
    for (const char* text : {"2024/5/1 6:30:05.25", "2024-05-01T06:30", "0024-12-31 23:59:59.999", "2024-05-01 14:59:36.5"}) {
        const LocalStamp stamp = ReadLocalStamp(text);
        EXPECT_EQ(QString::fromUtf8(stamp.text.utf8()),
                  LocalDateTimeText(ReadLocalDateTime(QString::fromUtf8(text), kShanghai)))
            << text;
    }
}

// Local times around the clock changes of zones with summer time: a time
// that comes twice is its first coming (UTC given), one the clocks skip is
// refused naming it.
struct ClockChange {
    const char* name;
    const char* zone;
    const char* text;
    const char* utc;  // nullptr: refused
};

void PrintTo(const ClockChange& change, std::ostream* out)
{
    *out << change.name;
}

class AroundClockChanges : public testing::TestWithParam<ClockChange> {};

TEST_P(AroundClockChanges, FirstOfTwiceAndNoneOfSkipped)
{
    const ClockChange& c = GetParam();
    const QTimeZone zone{QByteArray(c.zone)};
    const QString text = QString::fromUtf8(c.text);
    const LocalStamp stamp = ReadLocalStamp(c.text);
    if (!c.utc) {
        const QString refusal = QStringLiteral("%1 在时区 %2 里不存在（夏令时开始时时钟拨快，跳过了这个时刻）：请检查这个时间")
                                    .arg(text, QString::fromUtf8(c.zone));
        for (const auto& read : std::initializer_list<std::function<void()>>{
                 [&] { ReadLocalDateTime(text, zone); }, [&] { ZoneClock(zone).Instant(stamp); }}) {
            try {
                read();
                ADD_FAILURE() << "read";
            } catch (const BookError& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), refusal);
            }
        }
        return;
    }
    const QDateTime expected = QDateTime::fromString(QString::fromUtf8(c.utc), Qt::ISODate);
    const QDateTime read = ReadLocalDateTime(text, zone);
    EXPECT_EQ(read.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << read.toUTC().toString(Qt::ISODate).toStdString();
    EXPECT_EQ(LocalDateTimeText(read), text);
    EXPECT_EQ(ZoneClock(zone).Instant(stamp), expected.toMSecsSinceEpoch());
    EXPECT_EQ(LocalDateTime(stamp.date, stamp.time, zone), read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AroundClockChanges,
    testing::Values(
        ClockChange{"hour_that_comes_twice_was_taken_as_its_second_coming", "Europe/Berlin", "2026-10-25 02:30:00",
                    "2026-10-25T00:30:00Z"},
        ClockChange{"first_moment_of_the_hour_that_comes_twice", "Europe/Berlin", "2026-10-25 02:00:00",
                    "2026-10-25T00:00:00Z"},
        ClockChange{"last_millisecond_of_the_hour_that_comes_twice", "Europe/Berlin", "2026-10-25 02:59:59.999",
                    "2026-10-25T00:59:59.999Z"},
        ClockChange{"hour_after_it_comes_once", "Europe/Berlin", "2026-10-25 03:00:00", "2026-10-25T02:00:00Z"},
        ClockChange{"new_york_hour_that_comes_twice", "America/New_York", "2026-11-01 01:30:00",
                    "2026-11-01T05:30:00Z"},
        ClockChange{"half_hour_that_comes_twice", "Australia/Lord_Howe", "2026-04-05 01:45:00",
                    "2026-04-04T14:45:00Z"},
        ClockChange{"skipped_hour_was_moved", "Europe/Berlin", "2026-03-29 02:30:00", nullptr},
        ClockChange{"new_york_skipped_hour", "America/New_York", "2026-03-08 02:00:00", nullptr},
        ClockChange{"hour_before_the_skip_is_there", "Europe/Berlin", "2026-03-29 01:59:59", "2026-03-29T00:59:59Z"}),
    [](const testing::TestParamInfo<ClockChange>& info) { return std::string(info.param.name); });

// ZoneClock takes short cuts between the clock changes of a zone;
// LocalDateTime (QDateTime in the zone, the first of a time that comes
// twice) is the reference all round them.
TEST(ZoneClock, AgreesWithTheZoneAroundClockChanges)
{
    struct Case {
        const char* zone;
        QDate from;  // a few days over a change, or none
    };
    const Case cases[] = {
        {"Europe/Berlin", {2024, 3, 29}},       // forward at 02:00
        {"Europe/Berlin", {2024, 10, 25}},      // back at 03:00
        {"America/New_York", {2024, 11, 2}},    // back at 02:00
        {"Australia/Lord_Howe", {2024, 4, 5}},  // back half an hour
        {"Asia/Shanghai", {1991, 9, 13}},       // the last change back
        {"Asia/Shanghai", {2024, 5, 17}},
        {"Europe/Berlin", {2040, 3, 23}},       // past the zone file's table
    };
    for (const Case& c : cases) {
        const QTimeZone zone{QByteArray(c.zone)};
        ZoneClock clock(zone);
        for (QDate date = c.from; date < c.from.addDays(4); date = date.addDays(1)) {
            for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
                const QTime time = QTime(0, 0).addSecs(minutes * 60 + 7);
                const std::string where = std::string(c.zone) + ' ' + date.toString(Qt::ISODate).toStdString() + ' '
                                          + time.toString().toStdString();
                const LocalStamp stamp{date, time, {}};
                const QDateTime qt(date, time, zone);
                if (!qt.isValid() || qt.date() != date || qt.time() != time) {
                    EXPECT_THROW(clock.Instant(stamp), BookError) << where;
                    continue;
                }
                const QDateTime local = LocalDateTime(date, time, zone);
                ASSERT_EQ(clock.Instant(stamp), local.toMSecsSinceEpoch()) << where;
                const QDateTime back = clock.Local(local.toMSecsSinceEpoch());
                EXPECT_EQ(back, local) << where;
                EXPECT_EQ(back.date(), date) << where;
                EXPECT_EQ(back.time(), time) << where;
                // The hour that comes twice: its second pass reads back too.
                const qint64 later = local.toMSecsSinceEpoch() + 3'600'000;
                EXPECT_EQ(clock.Local(later).time(), QDateTime::fromMSecsSinceEpoch(later, zone).time())
                    << where;
            }
        }
    }
}

// A race's times come in ring order, its dates mixed: each still reads as
// the zone has it, whichever date came before.
TEST(ZoneClock, AgreesWithTheZoneWithDatesInAnyOrder)
{
    const char* const zones[] = {"Europe/Berlin", "America/New_York", "Asia/Shanghai"};
    for (const char* name : zones) {
        const QTimeZone zone{QByteArray(name)};
        ZoneClock clock(zone);
        const QDate dates[] = {{2024, 10, 27}, {2024, 3, 31}, {2024, 11, 3}, {2024, 3, 10}, {2024, 10, 27}};
        for (int minutes = 0; minutes < 24 * 60; minutes += 20)
            for (const QDate date : dates) {
                const QTime time = QTime(0, 0).addSecs(minutes * 60 + 11);
                const std::string where =
                    std::string(name) + ' ' + date.toString(Qt::ISODate).toStdString() + ' ' + time.toString().toStdString();
                const QDateTime qt(date, time, zone);
                if (!qt.isValid() || qt.date() != date || qt.time() != time) {
                    EXPECT_THROW(clock.Instant({date, time, {}}), BookError) << where;
                    continue;
                }
                const qint64 instant = LocalDateTime(date, time, zone).toMSecsSinceEpoch();
                ASSERT_EQ(clock.Instant({date, time, {}}), instant) << where;
                EXPECT_EQ(clock.OffsetAt(instant), zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instant, zone)))
                    << where;
            }
    }
}

TEST(ReadDateAndTime, TakeTheCommandLineForms)
{
    EXPECT_EQ(ReadDate(u"2024-05-02"), QDate(2024, 5, 2));
    EXPECT_EQ(ReadDate(u"2024/5/2"), QDate(2024, 5, 2));
    EXPECT_THROW(ReadDate(u"2024-05-32"), BookError);
    EXPECT_THROW(ReadDate(u"05-02"), BookError);
    EXPECT_EQ(ReadTimeOfDay(u"5:07"), QTime(5, 7));
    EXPECT_EQ(ReadTimeOfDay(u"19:03:30"), QTime(19, 3, 30));
    EXPECT_THROW(ReadTimeOfDay(u"19:03:30.5"), BookError);
    EXPECT_THROW(ReadTimeOfDay(u"25:00"), BookError);
    EXPECT_EQ(ReadTimeZone(u"Asia/Shanghai"), kShanghai);
    EXPECT_THROW(ReadTimeZone(u"Asia/Nowhere"), BookError);
}

// ReadDate and ReadTimeOfDay read the date and the clock of
// ReadLocalDateTime's grammar: what each gives, or the words it refuses with.
struct PartRow {
    const char* name;
    bool date;  // ReadDate, or else ReadTimeOfDay
    QString text;
    std::string outcome;  // the value read (ISO date, HH:mm:ss.zzz) or the message
};

class ReadsDateOrTime : public testing::TestWithParam<PartRow> {};

TEST_P(ReadsDateOrTime, OrSaysWhy)
{
    const PartRow& row = GetParam();
    std::string outcome;
    try {
        outcome = row.date ? ReadDate(row.text).toString(Qt::ISODate).toStdString()
                           : ReadTimeOfDay(row.text).toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    } catch (const BookError& error) {
        outcome = error.what();
    }
    EXPECT_EQ(outcome, row.outcome);
}

const QString kHugeDate = QStringLiteral("2024-05-") + QString(1000, u'1');

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadsDateOrTime,
    testing::Values(
        PartRow{"date_dashes", true, "2024-05-02", "2024-05-02"},
        PartRow{"date_slashes_without_zeros", true, "2024/5/2", "2024-05-02"},
        PartRow{"date_blanks_around", true, " 2024/5/2\n", "2024-05-02"},
        PartRow{"date_empty", true, "", "“”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_without_year", true, "05-02", "“05-02”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_mixed_separators", true, "2024-05/02", "“2024-05/02”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_three_digit_day", true, "2024-05-002", "“2024-05-002”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_with_a_time", true, "2024-05-02 06:00", "“2024-05-02 06:00”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_full_width_digits", true, "２０２４-05-02", "“２０２４-05-02”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_control_character", true, QStringLiteral("2024-05-02\u0001"),
                "“2024-05-02\u0001”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_huge", true, kHugeDate, "“" + kHugeDate.toStdString() + "”不是日期（写作 yyyy-MM-dd）"},
        PartRow{"date_no_such_day", true, "2024-02-30", "日期“2024-02-30”不存在"},
        PartRow{"date_year_zero", true, "0000-01-01", "日期“0000-01-01”不存在"},
        PartRow{"time_hour_and_minute", false, "5:07", "05:07:00.000"},
        PartRow{"time_with_seconds", false, "19:03:30", "19:03:30.000"},
        PartRow{"time_blanks_around", false, " 5:07\t", "05:07:00.000"},
        PartRow{"time_empty", false, "", "“”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_fraction", false, "19:03:30.5", "“19:03:30.5”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_one_digit_minute", false, "5:7", "“5:7”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_colon_without_seconds", false, "19:03:", "“19:03:”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_three_digit_hour", false, "123:00", "“123:00”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_full_width_digits", false, "１９:03", "“１９:03”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_with_a_date", false, "2024-05-02 06:00", "“2024-05-02 06:00”不是时间（写作 HH:mm 或 HH:mm:ss）"},
        PartRow{"time_no_such_hour", false, "25:00", "时间“25:00”不存在（时 0–23，分和秒 0–59）"},
        PartRow{"time_no_such_second", false, "5:07:60", "时间“5:07:60”不存在（时 0–23，分和秒 0–59）"}),
    [](const testing::TestParamInfo<PartRow>& info) { return std::string(info.param.name); });

// The forms a race's day is shown in: the window and the command line with
// seconds, the printed sheet's narrow column without zero seconds.
TEST(ClockOnDay, DateOnlyWhenTheTimeFallsOnAnotherDay)
{
    const QDate day(2024, 5, 1);
    const QDateTime sunrise(day, QTime(5, 18), kShanghai);
    const QDateTime close(day.addDays(1), QTime(0, 12, 30), kShanghai);
    EXPECT_EQ(ClockOnDay(day, sunrise).toStdString(), "05:18:00");
    EXPECT_EQ(ClockOnDay(day, close).toStdString(), "2024-05-02 00:12:30");
    EXPECT_EQ(ClockOnDay(day, sunrise, DayClock::Sheet).toStdString(), "05:18");
    EXPECT_EQ(ClockOnDay(day, close, DayClock::Sheet).toStdString(), "05-02 00:12:30");
    EXPECT_EQ(ClockText(QTime(19, 6, 0, 400)).toStdString(), "19:06:00");
    EXPECT_EQ(WholeSecondsText(QDateTime(day, QTime(7, 30, 0, 250), kShanghai)).toStdString(), "2024-05-01 07:30:00");
}

// A sheet with milliseconds shows them on every time, ".000" too, so that
// its column lines up; the book's stored form only when there are any.
TEST(LocalDateTimeText, FractionShownAsAsked)
{
    const QDate day(2024, 5, 1);
    const QDateTime whole(day, QTime(14, 59, 36), kShanghai);
    const QDateTime fraction(day, QTime(14, 59, 36, 312), kShanghai);
    const auto stamp = [](const QDateTime& time, Fraction form) {
        return QString::fromLatin1(StampText(time.date(), time.time(), form).utf8()).toStdString();
    };
    for (const auto& [time, form, expected] :
         {std::tuple{whole, Fraction::WhenAny, "2024-05-01 14:59:36"},
          std::tuple{fraction, Fraction::WhenAny, "2024-05-01 14:59:36.312"},
          std::tuple{whole, Fraction::Always, "2024-05-01 14:59:36.000"},
          std::tuple{fraction, Fraction::Always, "2024-05-01 14:59:36.312"},
          std::tuple{fraction, Fraction::Never, "2024-05-01 14:59:36"}}) {
        EXPECT_EQ(LocalDateTimeText(time, form).toStdString(), expected);
        EXPECT_EQ(stamp(time, form), expected);
    }
}

// A zone name as a secretary types it: a zone of the list in its own
// spelling, or a refusal that says what to write. Qt took every name of
// these refusals but the empty one as a zone, most of them as UTC.
struct ZoneRow {
    const char* name;
    QString text;
    std::string outcome;  // the zone's id, or what the refusal says
};

class ReadsTimeZone : public testing::TestWithParam<ZoneRow> {};

TEST_P(ReadsTimeZone, OrSaysWhatToWrite)
{
    const ZoneRow& row = GetParam();
    std::string outcome;
    bool refused = false;
    try {
        outcome = ReadTimeZone(row.text).id().toStdString();
    } catch (const BookError& error) {
        outcome = error.what();
        refused = true;
    }
    EXPECT_NE(outcome.find(row.outcome), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find('\n'), std::string::npos) << outcome;
    // The one rule, asked without a throw.
    EXPECT_EQ(TimeZoneFault(row.text).toStdString(), refused ? outcome : std::string());
}

const std::string kNoSuchZone = "不是时区库里的名称：";
const std::string kLikeShanghai = "请写 Asia/Shanghai 这样的";

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadsTimeZone,
    testing::Values(
        ZoneRow{"listed_zone", "Asia/Shanghai", "Asia/Shanghai"},
        ZoneRow{"listed_zone_blanks_around", " Europe/Berlin\t", "Europe/Berlin"},
        // A clock system that records UTC, or a race timed across borders
        // in it, means it as written: UTC is a zone of the list.
        ZoneRow{"utc_itself", "UTC", "UTC"},
        ZoneRow{"cst_flown_as_utc", "CST", "时区“CST”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"bjt_flown_as_utc", "BJT", "时区“BJT”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"beijing_flown_as_utc", "Beijing", "时区“Beijing”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"city_in_capitals_flown_as_utc", "SHANGHAI", "时区“SHANGHAI”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"beijing_time_in_chinese", "北京时间", "时区“北京时间”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"offset_of_beijing_time", "UTC+8", "时区“UTC+8”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"offset_of_beijing_time_gmt", "GMT +08:00", "时区“GMT +08:00”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"offset_alone", "+8", "时区“+8”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"offset_of_another_country", "UTC+9", "时区“UTC+9”" + kNoSuchZone + kLikeShanghai},
        ZoneRow{"qt_offset_id_is_no_place", "UTC+08:00", "时区“UTC+08:00”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"other_qt_offset_id", "UTC-05:00", "时区“UTC-05:00”" + kNoSuchZone + kLikeShanghai},
        ZoneRow{"lower_case_id", "asia/shanghai", "时区“asia/shanghai”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"lower_case_other_id", "europe/berlin", "时区“europe/berlin”" + kNoSuchZone + "请用 Europe/Berlin"},
        ZoneRow{"city_alone", "new york", "时区“new york”" + kNoSuchZone + "请用 America/New_York"},
        ZoneRow{"another_name_of_utc", "Etc/Universal", "时区“Etc/Universal”" + kNoSuchZone + "请用 UTC"},
        // The database's own zone of UTC, which "UTC" is a link to: Qt does
        // not list it, the system does.
        ZoneRow{"etc_utc_the_database_zone_refused", "Etc/UTC", "Etc/UTC"},
        ZoneRow{"lower_case_etc_utc", "etc/utc", "时区“etc/utc”" + kNoSuchZone + "请用 Etc/UTC"},
        // POSIX's sign: Etc/GMT-8 is eight hours east, Beijing's offset.
        ZoneRow{"etc_gmt_minus_8_is_beijing_offset_without_hint", "Etc/GMT-8",
                "时区“Etc/GMT-8”" + kNoSuchZone + "请用 Asia/Shanghai"},
        ZoneRow{"etc_gmt_offset_names_no_place", "Etc/GMT+5", "时区“Etc/GMT+5”" + kNoSuchZone + kLikeShanghai},
        ZoneRow{"factory_zone_names_no_place", "Factory", "时区“Factory”" + kNoSuchZone + kLikeShanghai},
        ZoneRow{"unknown_letters_flown_as_utc", "XYZ", "时区“XYZ”" + kNoSuchZone + kLikeShanghai},
        ZoneRow{"path_to_the_systems_zone_file", "../../../../etc/localtime",
                "时区“../../../../etc/localtime”" + kNoSuchZone + kLikeShanghai},
        ZoneRow{"absolute_path_to_a_zone_file", "/usr/share/zoneinfo/Asia/Tokyo",
                "时区“/usr/share/zoneinfo/Asia/Tokyo”" + kNoSuchZone + "请用 Asia/Tokyo"},
        ZoneRow{"replacement_character_of_a_wrong_encoding", QStringLiteral("Asia/Shanghai\uFFFD"),
                "时区“Asia/Shanghai\uFFFD”" + kNoSuchZone},
        ZoneRow{"empty", "", "时区是空的：" + kLikeShanghai},
        ZoneRow{"blank", "   ", "时区是空的：" + kLikeShanghai},
        ZoneRow{"control_character_not_shown", QStringLiteral("Asia/Shanghai\u0007"), "U+0007"},
        ZoneRow{"line_break_inside", QStringLiteral("Asia/\nShanghai"), "U+000A"},
        ZoneRow{"escape_sequence_not_shown", QStringLiteral("\u001b]0;x\u0007"), "U+001B"},
        ZoneRow{"zero_width_space", QStringLiteral("\u200bAsia/Shanghai"), "U+200B"},
        ZoneRow{"huge", QString(100'000, u'A'), "最多 64 个"}),
    [](const testing::TestParamInfo<ZoneRow>& info) { return std::string(info.param.name); });

// The list is the system's zones as it spells them, every one of them a
// zone Qt reads with that id; Qt's own offsets are left out.
TEST(TimeZoneNames, AreTheListedZonesEachReadAsItself)
{
    const QStringList& names = TimeZoneNames();
    EXPECT_TRUE(names.contains(QStringLiteral("Asia/Shanghai")));
    EXPECT_TRUE(names.contains(QStringLiteral("UTC")));
    EXPECT_TRUE(names.contains(QStringLiteral("Etc/UTC")));
    EXPECT_FALSE(names.contains(QStringLiteral("Etc/GMT-8")));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const QString& name : names) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("UTC+")) || name.startsWith(QStringLiteral("UTC-")))
            << name.toStdString();
        const QTimeZone zone = ReadTimeZone(name);
        EXPECT_TRUE(zone.isValid()) << name.toStdString();
        EXPECT_EQ(zone.id(), name.toUtf8());
    }
    // What a hint names can be written.
    for (const char* typed : {"CST", "XYZ", "asia/tokyo", "", "Etc/UTC"})
        EXPECT_TRUE(names.contains(ZoneMeant(QString::fromUtf8(typed)))) << typed;
}

// A name is taken exactly when the list holds it, though one name is
// checked without making the list: every file name of the system's zone
// folder (zones, links such as PRC and EST5EDT, the posix/ and right/
// copies, Etc/GMT-8), Qt's own ids and names in other letter case.
TEST(TimeZoneFault, TakesExactlyTheListedNames)
{
    const QStringList& names = TimeZoneNames();
    QStringList candidates = names;
    QString folder = qEnvironmentVariable("TZDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/usr/share/zoneinfo");
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        candidates.append(QDir(folder).relativeFilePath(files.next()));
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
        candidates.append(QString::fromUtf8(id));
    for (const char* typed : {"UTC", "UTC+08:00", "UTC+8", "UTC-05:00", "GMT", "Z", "Factory", "asia/shanghai",
                              "ASIA/SHANGHAI", "Asia/Beijing", "Asia", "Asia/", "/Asia/Shanghai", "zone.tab",
                              "tzdata.zi", "Asia/Shanghai\n", "Z Asia/Shanghai"})
        candidates.append(QString::fromUtf8(typed));
    ASSERT_GT(candidates.size(), names.size());
    for (const QString& name : std::as_const(candidates)) {
        const bool listed = std::binary_search(names.begin(), names.end(), name.trimmed());
        EXPECT_EQ(TimeZoneFault(name).isEmpty(), listed) << name.toStdString();
    }
}

// A book written before zones were checked keeps its name: shown as it
// was stored, never read as a zone file, and known for what it is.
TEST(StoredTimeZone, KeepsABadNameWithoutReadingIt)
{
    EXPECT_EQ(StoredTimeZone(u"Asia/Shanghai"), kShanghai);
    for (const char* stored : {"CST", "XYZ", "../../../../usr/share/zoneinfo/Asia/Tokyo", "UTC+08:00", ""}) {
        const QTimeZone zone = StoredTimeZone(QString::fromUtf8(stored));
        EXPECT_TRUE(zone.isValid()) << stored;
        EXPECT_FALSE(TimeZoneFault(QString::fromUtf8(zone.id())).isEmpty()) << stored;
        if (*stored) {
            EXPECT_EQ(zone.id().toStdString(), stored);
        }
    }
    // A line break stored by hand would break every line the zone is in.
    EXPECT_EQ(StoredTimeZone(u"CST\n\u2028").id().toStdString(), "CST\uFFFD\uFFFD");
    EXPECT_FALSE(TimeZoneFault(QString::fromUtf8(StoredTimeZone(u"CST\n").id())).isEmpty());
    // Qt would have read Tokyo's rules from the file the path names.
    const QDateTime day(QDate(2024, 5, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(StoredTimeZone(u"../../../../usr/share/zoneinfo/Asia/Tokyo").offsetFromUtc(day), 0);
}

}  // namespace
}  // namespace kongju

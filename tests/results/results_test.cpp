// Results assembled from the book: the flying windows of multi-day races
// come from the club's official sun times where entered and from a sun
// source otherwise, one per local date in the race's zone. Effective times
// and speeds below are worked out by hand; the distances are the calc
// layer's: 1 degree of longitude on the equator is 111.3200144 km, as a
// single 111.32001495361328 km, so 111320 m.

#include "book/book.hpp"
#include "club/book_error.hpp"
#include "results/book_results.hpp"
#include "results/result_sheet.hpp"
#include "results/results_csv.hpp"
#include "results/results_xlsx.hpp"
#include "text/number_text.hpp"
#include "text/race_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kongju {
namespace {

const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));
const QTimeZone kNewYork(QByteArrayLiteral("America/New_York"));

Place At(const char* name, PlaceKind kind, const char* longitude, const char* latitude)
{
    return {QString::fromUtf8(name), kind,
            PlaceCoordinates{SplitCoordinate(QString::fromUtf8(longitude), CoordinateAxis::Longitude),
                             SplitCoordinate(QString::fromUtf8(latitude), CoordinateAxis::Latitude)}};
}

// A sun source that rises and sets at fixed local times every day, and
// notes which dates it was asked for.
struct FixedSun {
    QTimeZone zone;
    QTime sunrise{5, 0};
    QTime sunset{19, 0};
    std::set<QDate> dark;  // dates without sunrise or sunset
    std::set<QDate>* asked = nullptr;

    std::optional<SunTimes> operator()(QDate date) const
    {
        asked->insert(date);
        if (dark.count(date) > 0)
            return std::nullopt;
        return SunTimes{QDateTime(date, sunrise, zone).toMSecsSinceEpoch(),
                        QDateTime(date, sunset, zone).toMSecsSinceEpoch()};
    }
};

// Seconds east of UTC Shanghai is at all year.
constexpr int kShanghaiOffset = 8 * 60 * 60;

QDateTime Shanghai(int day, int hour, int minute)
{
    return {QDate(2024, 5, day), QTime(hour, minute), kShanghai};
}

void AddPlaces(Book& book)
{
    book.AddPlace(At("司放地", PlaceKind::Release, "100", "0"));
    book.AddPlace(At("甲舍", PlaceKind::Loft, "101", "0"));
}

// Race "赛" from 司放地.
RaceSetup Race(const QTimeZone& zone, QDateTime release, bool multiDay, std::optional<QDateTime> closing = {})
{
    RaceSetup race;
    race.name = QStringLiteral("赛");
    race.releasePlace = QStringLiteral("司放地");
    race.zone = zone;
    race.release = release;
    race.multiDay = multiDay;
    race.closing = closing;
    return race;
}

class Results : public testing::Test {
protected:
    Results() { AddPlaces(book_); }

    void NewRace(const QTimeZone& zone, QDateTime release, bool multiDay, std::optional<QDateTime> closing = {})
    {
        book_.NewRace(Race(zone, release, multiDay, closing));
    }

    void Arrivals(const char* rows)
    {
        book_.ImportArrivals(QStringLiteral("赛"), QByteArray("ring,loft,arrival\n") + rows, false);
    }

    ResultSheet Sheet(const QTimeZone& zone, QTime sunrise = {5, 0}, QTime sunset = {19, 0},
                      std::set<QDate> dark = {})
    {
        return ResultsOf(book_, QStringLiteral("赛"), SunSource(FixedSun{zone, sunrise, sunset, dark, &asked_}));
    }

    // 97 birds of one unknown loft clocked at once, their rings' key order
    // far from the file's (every 37th of 97): the rings in the file's order.
    QStringList ClockRingsOutOfKeyOrder()
    {
        QByteArray file;
        QStringList rings;
        for (int i = 0; i < 97; ++i) {
            const QString ring = QStringLiteral("R%1").arg((i * 37) % 97, 2, 10, QLatin1Char('0'));
            rings.append(ring);
            file += ring.toUtf8() + ",外来舍,2024-05-01 07:00:00\n";
        }
        Arrivals(file.constData());
        return rings;
    }

    static QStringList UnrankedRings(const ResultSheet& sheet)
    {
        QStringList rings;
        for (const SheetRow& row : sheet.unranked)
            rings.append(row.ring);
        return rings;
    }

    Book book_{QStringLiteral(":memory:")};
    std::set<QDate> asked_;
};

TEST_F(Results, OfficialTimesWinOverComputedOnes)
{
    NewRace(kShanghai, Shanghai(1, 6, 0), true, Shanghai(2, 20, 0));
    book_.SetSunTimes(QStringLiteral("赛"), QDate(2024, 5, 2), QTime(5, 30), QTime(18, 30));
    // 07:00 in Shanghai on 2 May is still 1 May in UTC.
    Arrivals("A1,甲舍,2024-05-02 07:00:00\n");
    const ResultSheet sheet = Sheet(kShanghai);

    EXPECT_EQ(asked_, (std::set<QDate>{QDate(2024, 5, 1)}));
    ASSERT_EQ(sheet.days.size(), 2);
    EXPECT_FALSE(sheet.days[0].official);
    EXPECT_EQ(sheet.days[0].open, Shanghai(1, 4, 30).toMSecsSinceEpoch());
    EXPECT_EQ(sheet.days[0].close, Shanghai(1, 19, 30).toMSecsSinceEpoch());
    EXPECT_TRUE(sheet.days[1].official);
    EXPECT_EQ(sheet.days[1].sunrise, Shanghai(2, 5, 30).toMSecsSinceEpoch());
    EXPECT_EQ(sheet.days[1].open, Shanghai(2, 5, 0).toMSecsSinceEpoch());
    EXPECT_EQ(sheet.days[1].close, Shanghai(2, 19, 0).toMSecsSinceEpoch());

    // 1 May 06:00-19:30 is 48600 s; 2 May 05:00-07:00 is 7200 s: 55800 s.
    // 111320 m / (55800 s / 60) = 111320 / 930 = 119.69892... m/min.
    ASSERT_EQ(sheet.ranked.size(), 1);
    EXPECT_EQ(sheet.ranked[0].effectiveSeconds, 55800);
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Speed), QStringLiteral("119.6989"));
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Metres), QStringLiteral("111320"));
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Arrival), QStringLiteral("2024-05-02 07:00:00"));
}

TEST_F(Results, DaysAreTheRaceZonesLocalDates)
{
    // 20:30 on 1 May in New York (EDT, UTC-4) is 00:30 on 2 May in UTC: one
    // local date, so one window.
    NewRace(kNewYork, QDateTime(QDate(2024, 5, 1), QTime(18, 0), kNewYork), true);
    Arrivals("A1,甲舍,2024-05-01 20:30:00\n");
    const ResultSheet sheet = Sheet(kNewYork, QTime(6, 0), QTime(20, 0));

    EXPECT_EQ(asked_, (std::set<QDate>{QDate(2024, 5, 1)}));
    ASSERT_EQ(sheet.days.size(), 1);
    EXPECT_EQ(sheet.days[0].close, QDateTime(QDate(2024, 5, 1), QTime(20, 30), kNewYork).toMSecsSinceEpoch());
    // 18:00 to the window's close at 20:30: 9000 s.
    ASSERT_EQ(sheet.ranked.size(), 1);
    EXPECT_EQ(sheet.ranked[0].effectiveSeconds, 9000);
    EXPECT_EQ(sheet.ranked[0].arrival, QDateTime(QDate(2024, 5, 1), QTime(20, 30), kNewYork).toMSecsSinceEpoch());
}

TEST_F(Results, WindowsSpanEveryDateTheRaceNeeds)
{
    struct Case {
        const char* name;
        std::optional<QDateTime> closing;
        const char* arrivals;
        int days;
    };
    const Case cases[] = {
        {"to_the_last_arrival", std::nullopt, "A1,甲舍,2024-05-03 08:00:00\nA2,甲舍,2024-05-01 18:00:00\n", 3},
        {"to_the_closing_date", Shanghai(4, 12, 0), "A1,甲舍,2024-05-02 08:00:00\n", 4},
        {"release_day_alone", std::nullopt, "", 1},
    };
    for (const Case& c : cases) {
        Book book(QStringLiteral(":memory:"));
        AddPlaces(book);
        const RaceSetup race = Race(kShanghai, Shanghai(1, 6, 0), true, c.closing);
        book.NewRace(race);
        book.ImportArrivals(race.name, QByteArray("ring,loft,arrival\n") + c.arrivals, false);
        std::set<QDate> asked;
        const ResultSheet sheet = ResultsOf(book, race.name, SunSource(FixedSun{kShanghai, {5, 0}, {19, 0}, {}, &asked}));
        ASSERT_EQ(sheet.days.size(), c.days) << c.name;
        EXPECT_EQ(asked.size(), static_cast<std::size_t>(c.days)) << c.name;
        for (int i = 0; i < c.days; ++i)
            EXPECT_EQ(sheet.days[i].date, QDate(2024, 5, 1 + i)) << c.name;
    }
}

TEST_F(Results, DayWithoutSunriseCountsNoTime)
{
    NewRace(kShanghai, Shanghai(1, 6, 0), true);
    Arrivals("A1,甲舍,2024-05-03 08:00:00\n");
    const ResultSheet sheet = Sheet(kShanghai, {5, 0}, {19, 0}, {QDate(2024, 5, 2)});
    ASSERT_EQ(sheet.days.size(), 3);
    EXPECT_FALSE(sheet.days[1].open);
    // 1 May 06:00-19:30 is 48600 s, 3 May 04:30-08:00 is 12600 s: 61200 s.
    // 111320 * 60 / 61200 = 109.137254... m/min.
    ASSERT_EQ(sheet.ranked.size(), 1);
    EXPECT_EQ(sheet.ranked[0].effectiveSeconds, 61200);
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Speed), QStringLiteral("109.1373"));
}

TEST_F(Results, SameDayRaceCountsFromReleaseAndNeedsNoSun)
{
    NewRace(kShanghai, Shanghai(1, 6, 0), false);
    // 06:00:00 to 07:32:46.900 is 5566.9 s, so 5566 whole seconds; the
    // speed is of the milliseconds: 111320 * 60000 / 5566900 = 1199.80599...
    Arrivals("A1,甲舍,2024-05-01 07:32:46.900\nA2,外来舍,2024-05-01 07:00:00\n");
    const ResultSheet sheet = Sheet(kShanghai);
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(sheet.days.isEmpty());
    ASSERT_EQ(sheet.ranked.size(), 1);
    EXPECT_EQ(sheet.ranked[0].rank, 1);
    EXPECT_EQ(sheet.ranked[0].effectiveSeconds, 5566);
    EXPECT_EQ(sheet.ranked[0].effectiveMs, 5566900);
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Seconds), QStringLiteral("5566.900"));
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Speed), QStringLiteral("1199.8060"));
    ASSERT_EQ(sheet.unranked.size(), 1);
    EXPECT_EQ(sheet.unranked[0].rank, 0);
    EXPECT_EQ(sheet.unranked[0].reason, UnrankedWords(Unranked::UnknownLoft));
    EXPECT_TRUE(ResultCellText(sheet, sheet.unranked[0], ResultColumn::Speed).isEmpty());
}

// Clocks that give milliseconds: the sheet ranks on them and shows them on
// every time; a race of whole seconds prints as it always did. From 06:00,
// 111320 m: 07:32:46 is 5566 s and 1200 m/min exactly.
struct MillisecondRow {
    const char* name;
    QTime release;
    const char* arrivals;  // ring,loft,arrival lines
    const char* csv;       // the sheet's CSV lines after the header
    bool milliseconds;
};

class MillisecondSheets : public Results, public testing::WithParamInterface<MillisecondRow> {};

TEST_P(MillisecondSheets, RankAndShowTheClocksMilliseconds)
{
    NewRace(kShanghai, QDateTime(QDate(2024, 5, 1), GetParam().release, kShanghai), false);
    Arrivals(GetParam().arrivals);
    const ResultSheet sheet = Sheet(kShanghai);
    EXPECT_EQ(sheet.milliseconds, GetParam().milliseconds);
    const QByteArray csv = ResultsCsv(sheet);
    const QByteArray lines = csv.mid(csv.indexOf("\r\n") + 2);
    EXPECT_EQ(lines.toStdString(), GetParam().csv);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MillisecondSheets,
    testing::Values(
        // 5566.312 s: 1199.9327; 5566.800 s: 1199.8275. The later ring came
        // home earlier in the second.
        MillisecondRow{"same_second_tied_and_ranked_by_ring", {6, 0},
                       "A1,甲舍,2024-05-01 07:32:46.800\nA9,甲舍,2024-05-01 07:32:46.312\n",
                       "1,A9,,甲舍,111320,2024-05-01 07:32:46.312,5566.312,1199.9327,,\r\n"
                       "2,A1,,甲舍,111320,2024-05-01 07:32:46.800,5566.800,1199.8275,,\r\n",
                       true},
        MillisecondRow{"whole_seconds_print_as_before", {6, 0},
                       "A9,甲舍,2024-05-01 07:32:46\nA1,甲舍,2024-05-01 07:32:46\nX,外来舍,2024-05-01 07:00:00\n",
                       "1,A1,,甲舍,111320,2024-05-01 07:32:46,5566,1200.0000,,\r\n"
                       "2,A9,,甲舍,111320,2024-05-01 07:32:46,5566,1200.0000,,\r\n"
                       ",X,,外来舍,,2024-05-01 07:00:00,,,,鸽舍不在地点库\r\n",
                       false},
        // One clocked fraction, and every time shows three digits, so that
        // the column lines up: the whole-second bird and the unranked one.
        MillisecondRow{"one_fraction_shows_every_time_to_the_millisecond", {6, 0},
                       "A1,甲舍,2024-05-01 07:32:46\nA2,甲舍,2024-05-01 07:32:46.25\nX,外来舍,2024-05-01 07:00:00\n",
                       "1,A1,,甲舍,111320,2024-05-01 07:32:46.000,5566.000,1200.0000,,\r\n"
                       "2,A2,,甲舍,111320,2024-05-01 07:32:46.250,5566.250,1199.9461,,\r\n"
                       ",X,,外来舍,,2024-05-01 07:00:00.000,,,,鸽舍不在地点库\r\n",
                       true},
        // A release at half a second: 5565.5 s, 1200.1078.
        MillisecondRow{"release_with_a_fraction", {6, 0, 0, 500}, "A1,甲舍,2024-05-01 07:32:46\n",
                       "1,A1,,甲舍,111320,2024-05-01 07:32:46.000,5565.500,1200.1078,,\r\n", true}),
    [](const testing::TestParamInfo<MillisecondRow>& info) { return std::string(info.param.name); });

TEST_F(Results, BirdsClockedTogetherKeepTheOrderTheyCameIn)
{
    // The book keeps arrivals in ring order; the unranked rows of birds
    // clocked the same second stay in file order, one import after another.
    NewRace(kShanghai, Shanghai(1, 6, 0), false);
    Arrivals("C,外来舍,2024-05-01 07:00:00\nA,外来舍,2024-05-01 07:00:00\n");
    Arrivals("B,外来舍,2024-05-01 07:00:00\n");
    const ResultSheet sheet = Sheet(kShanghai);
    ASSERT_EQ(sheet.unranked.size(), 3);
    EXPECT_EQ(sheet.unranked[0].ring, QStringLiteral("C"));
    EXPECT_EQ(sheet.unranked[1].ring, QStringLiteral("A"));
    EXPECT_EQ(sheet.unranked[2].ring, QStringLiteral("B"));
}

// Many birds, their rings' order far from the file's: the rows are put back
// in file order whatever cycles the two orders make.
TEST_F(Results, ManyBirdsClockedTogetherKeepTheFileOrder)
{
    NewRace(kShanghai, Shanghai(1, 6, 0), false);
    QStringList rings = ClockRingsOutOfKeyOrder();
    EXPECT_EQ(UnrankedRings(Sheet(kShanghai)), rings);
}

// The same after hand changes, which leave the numbers of the file's order
// with a gap (a bird taken out) and one past the end (a bird added): each
// row still in its place, the added bird last.
TEST_F(Results, HandChangesKeepTheFileOrderAroundTheirGaps)
{
    NewRace(kShanghai, Shanghai(1, 6, 0), false);
    QStringList rings = ClockRingsOutOfKeyOrder();
    book_.RemoveArrival(QStringLiteral("赛"), rings[40], QStringLiteral("误拍"));
    rings.removeAt(40);
    book_.AddArrival(QStringLiteral("赛"), QStringLiteral("A00"), QStringLiteral("外来舍"), Shanghai(1, 7, 0),
                     QStringLiteral("漏拍"));
    rings.append(QStringLiteral("A00"));
    EXPECT_EQ(UnrankedRings(Sheet(kShanghai)), rings);
}

// The rows' rings share one block: each reads as its own text, outlives the
// sheet, and changing one leaves the others as they were.
TEST_F(Results, RingsAreTheirOwnTextsAfterTheSheetIsGone)
{
    NewRace(kShanghai, Shanghai(1, 6, 0), false);
    Arrivals("CHN-甲1,外来舍,2024-05-01 07:00:00\nB2,外来舍,2024-05-01 07:00:01\nC3,外来舍,2024-05-01 07:00:02\n");
    QStringList rings;
    {
        const ResultSheet sheet = Sheet(kShanghai);
        for (const SheetRow& row : sheet.unranked)
            rings.append(row.ring);
    }
    ASSERT_EQ(rings.size(), 3);
    EXPECT_EQ(rings[0], QStringLiteral("CHN-甲1"));
    EXPECT_EQ(rings[1], QStringLiteral("B2"));
    EXPECT_EQ(rings[2], QStringLiteral("C3"));
    rings[0] += QStringLiteral("-changed");
    rings[1].prepend(u'x');
    EXPECT_EQ(rings[0], QStringLiteral("CHN-甲1-changed"));
    EXPECT_EQ(rings[1], QStringLiteral("xB2"));
    EXPECT_EQ(rings[2], QStringLiteral("C3"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(rings[2].utf16())), QStringLiteral("C3")) << "each ring ends where it ends";
}

TEST_F(Results, ComputedSunTimesNeedTheReferencePlaceUnlessEnteredForEveryDay)
{
    book_.AddPlace({QStringLiteral("无坐标参照"), PlaceKind::Release, std::nullopt});
    RaceSetup race = Race(kShanghai, Shanghai(1, 6, 0), true, Shanghai(2, 12, 0));
    race.referencePlace = QStringLiteral("无坐标参照");
    book_.NewRace(race);
    EXPECT_THROW(ResultsOf(book_, race.name), BookError);
    book_.SetSunTimes(race.name, QDate(2024, 5, 1), QTime(5, 10), QTime(19, 0));
    book_.SetSunTimes(race.name, QDate(2024, 5, 2), QTime(5, 9), QTime(19, 1));
    const ResultSheet sheet = ResultsOf(book_, race.name);
    ASSERT_EQ(sheet.days.size(), 2);
    EXPECT_TRUE(sheet.days[0].official && sheet.days[1].official);
}

TEST_F(Results, DefaultSunTimesAreComputedInTheRaceZone)
{
    // Jinan, early May: the sun rises a little after 05:00 Beijing time (a
    // mix-up with UTC would put it near 21:00 the day before).
    book_.AddPlace(At("济南", PlaceKind::Release, "117", "36.67"));
    RaceSetup race = Race(kShanghai, Shanghai(1, 6, 0), true);
    race.releasePlace = QStringLiteral("济南");
    book_.NewRace(race);
    const ResultSheet sheet = ResultsOf(book_, race.name);
    ASSERT_EQ(sheet.days.size(), 1);
    ASSERT_TRUE(sheet.days[0].sunrise);
    EXPECT_EQ(SheetLocal(sheet, *sheet.days[0].sunrise).date(), QDate(2024, 5, 1));
    EXPECT_GE(SheetLocal(sheet, *sheet.days[0].sunrise).time(), QTime(5, 0));
    EXPECT_LE(SheetLocal(sheet, *sheet.days[0].sunrise).time(), QTime(5, 30));
    EXPECT_GE(SheetLocal(sheet, *sheet.days[0].sunset).time(), QTime(19, 0));
    EXPECT_LE(SheetLocal(sheet, *sheet.days[0].sunset).time(), QTime(19, 30));
}

// A club's rules and a loft's clock check through the book: what each row
// of the sheet says in its rank, ring, 入赏 and 备注 cells.
struct RuleRow {
    std::string name;
    std::function<void(RaceSetup&)> rules;
    const char* arrivals;  // released 2024-05-01 00:00 in Shanghai
    std::vector<LoftClockCheck> clocks;
    std::vector<std::string> lines;  // "rank ring 入赏 remark", ranked rows then unranked, "—" for no rank
    std::size_t prizeRows = 0;
    friend void PrintTo(const RuleRow& row, std::ostream* os) { *os << row.name; }
};

class RuleSheets : public Results, public testing::WithParamInterface<RuleRow> {
protected:
    RuleSheets() { book_.AddPlace(At("乙舍", PlaceKind::Loft, "102", "0")); }
};

std::vector<std::string> Lines(const ResultSheet& sheet)
{
    std::vector<std::string> lines;
    for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked})
        for (const SheetRow& row : *rows) {
            QStringList cells{row.rank > 0 ? QString::number(row.rank) : QStringLiteral("—"), row.ring,
                              ResultCellText(sheet, row, ResultColumn::Prize), RemarkText(row)};
            cells.removeAll(QString());
            lines.push_back(cells.join(u' ').toStdString());
        }
    return lines;
}

TEST_P(RuleSheets, MarkPrizesAndCorrectClocks)
{
    const RuleRow& row = GetParam();
    RaceSetup race = Race(kShanghai, Shanghai(1, 0, 0), false);
    if (row.rules)
        row.rules(race);
    book_.NewRace(race);
    Arrivals(row.arrivals);
    for (const LoftClockCheck& clock : row.clocks)
        book_.SetClockCheck(race.name, clock);
    const ResultSheet sheet = Sheet(kShanghai);
    EXPECT_EQ(Lines(sheet), row.lines);
    EXPECT_EQ(sheet.summary.prizeRows, row.prizeRows);
    EXPECT_EQ(sheet.prizes.kind, race.prizes.kind);
    EXPECT_EQ(sheet.prizes.value, race.prizes.value);
}

// 甲舍 is 111320 m from the release point, 乙舍 twice that: 甲舍 at 02:46:40
// and 乙舍 at 05:33:20 both fly 667.92 m/min exactly.
const auto kShare20 = [](RaceSetup& race) { race.prizes = PrizeRule::Share(2000); };
const QDateTime kSet(QDate(2024, 4, 30), QTime(23, 0), kShanghai);
const QDateTime kChecked(QDate(2024, 5, 1), QTime(5, 0), kShanghai);

INSTANTIATE_TEST_SUITE_P(
    Rows, RuleSheets,
    testing::Values(
        RuleRow{"share_of_arrivals_without_entries", kShare20,
                "A1,甲舍,2024-05-01 02:46:40\nA2,甲舍,2024-05-01 02:46:41\nA3,甲舍,2024-05-01 02:46:42\n"
                "A4,甲舍,2024-05-01 02:46:43\nA5,甲舍,2024-05-01 02:46:44\n",
                {}, {"1 A1 入赏", "2 A2", "3 A3", "4 A4", "5 A5"}, 1},
        RuleRow{"share_rounds_down_to_none", kShare20,
                "A1,甲舍,2024-05-01 02:46:40\nA2,甲舍,2024-05-01 02:46:41\nA3,甲舍,2024-05-01 02:46:42\n"
                "A4,甲舍,2024-05-01 02:46:43\n",
                {}, {"1 A1", "2 A2", "3 A3", "4 A4"}, 0},
        RuleRow{"count_300_marks_only_the_ranked",
                [](RaceSetup& race) { race.prizes = PrizeRule::Count(300); },
                "A1,甲舍,2024-05-01 02:46:40\nB1,乙舍,2024-05-01 06:00:00\nX1,丙舍,2024-05-01 02:00:00\n", {},
                {"1 A1 入赏", "2 B1 入赏", "— X1 鸽舍不在地点库"}, 2},
        RuleRow{"speed_shown_at_the_limit_is_ranked",
                [](RaceSetup& race) { race.slowestSpeed = 100; },
                // 111320 m in 66792.030 s is 99.99996 m/min, shown 100.0000;
                // 10 ms later it is 99.99994, shown 99.9999.
                "A1,甲舍,2024-05-01 18:33:12.030\nA2,甲舍,2024-05-01 18:33:12.040\n", {},
                {"1 A1", "— A2 分速低于 100 米/分"}},
        RuleRow{"equal_speeds_earlier_arrival_first", {},
                "B1,乙舍,2024-05-01 05:33:20\nA1,甲舍,2024-05-01 02:46:40\n", {}, {"1 A1", "2 B1"}},
        RuleRow{"equal_speeds_longer_distance_first",
                [](RaceSetup& race) { race.tieBreak = TieBreak::LongerDistance; },
                "A1,甲舍,2024-05-01 02:46:40\nB1,乙舍,2024-05-01 05:33:20\n", {}, {"1 B1", "2 A1"}},
        RuleRow{"closing_an_hour_after_the_first_bird",
                [](RaceSetup& race) { race.closesAfterFirstMs = 3600000; },
                "A1,甲舍,2024-05-01 02:46:40\nA2,甲舍,2024-05-01 03:46:40\nA3,甲舍,2024-05-01 03:46:40.001\n", {},
                {"1 A1", "2 A2", "— A3 超过比赛截止时间"}},
        RuleRow{"fast_clock_at_set_midway_and_check", {},
                "A1,甲舍,2024-04-30 23:00:00\nA2,甲舍,2024-05-01 02:00:00\nA3,甲舍,2024-05-01 05:00:00\n",
                {{QStringLiteral("甲舍"), kSet, kChecked, 1400}},
                {"1 A2 时钟修正 \u2212" "0.700 秒", "2 A3 时钟修正 \u2212" "1.400 秒", "— A1 归巢早于司放时间"}},
        RuleRow{"slow_clock_adds", {}, "A2,甲舍,2024-05-01 02:00:00\n",
                {{QStringLiteral("甲舍"), kSet, kChecked, -1400}}, {"1 A2 时钟修正 +0.700 秒"}},
        // Half an hour into the six the clock ran: 1400 * 0.5 / 6 = 116.7 ms.
        RuleRow{"unranked_remark_is_reason_then_correction", {}, "X1,甲舍,2024-04-30 23:30:00\n",
                {{QStringLiteral("甲舍"), kSet, kChecked, 1400}}, {"— X1 归巢早于司放时间；时钟修正 \u2212" "0.117 秒"}},
        RuleRow{"other_lofts_clocks_are_right", {}, "B1,乙舍,2024-05-01 05:33:20\n",
                {{QStringLiteral("甲舍"), kSet, kChecked, 1400}}, {"1 B1"}}),
    [](const auto& info) { return info.param.name; });

// The correction moves the arrival, the flight time and the speed, and the
// CSV's 备注 says it with a true minus sign.
TEST_F(Results, CorrectedClockInTheCsvLine)
{
    NewRace(kShanghai, Shanghai(1, 0, 0), false);
    Arrivals("A2,甲舍,2024-05-01 02:00:00\nA3,甲舍,2024-05-01 05:00:00\n");
    book_.SetClockCheck(QStringLiteral("赛"), {QStringLiteral("甲舍"), kSet, kChecked, 1400});
    const QList<QByteArray> lines = ResultsCsv(Sheet(kShanghai)).split('\n');
    ASSERT_EQ(lines.size(), 4);
    // 111320 m in 7199.300 s: 927.75686... m/min; in 17998.600 s: 371.09552...
    EXPECT_EQ(lines[1], QStringLiteral("1,A2,,甲舍,111320,2024-05-01 01:59:59.300,7199.300,927.7569,,"
                                       "时钟修正 \u2212" "0.700 秒\r").toUtf8());
    EXPECT_EQ(lines[2], QStringLiteral("2,A3,,甲舍,111320,2024-05-01 04:59:58.600,17998.600,371.0955,,"
                                       "时钟修正 \u2212" "1.400 秒\r").toUtf8());
}

// An arrival imported after its loft's check, outside it, stops the results
// with the check's words rather than guess a correction.
// arrival_outside_a_clock_check_stopped_the_results: such a bird could not
// be corrected, and it once stopped the whole race's sheet; its import is
// refused instead, and the sheet stays as it was.
TEST_F(Results, ArrivalOutsideTheClockCheckIsRefusedAtItsImport)
{
    NewRace(kShanghai, Shanghai(1, 0, 0), false);
    book_.SetClockCheck(QStringLiteral("赛"), {QStringLiteral("甲舍"), kSet, kChecked, 1400});
    Arrivals("A1,甲舍,2024-05-01 04:00:00\n");
    try {
        Arrivals("A9,甲舍,2024-05-01 05:00:01\n");
        FAIL() << "imported";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.line(), 2);
        EXPECT_EQ(error.reason(),
                  QStringLiteral("鸽舍“甲舍”的 A9 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"));
    }
    const ResultSheet sheet = Sheet(kShanghai);
    EXPECT_EQ(sheet.ranked.size(), 1);
    EXPECT_TRUE(sheet.unranked.isEmpty());
}

// A bird ranked first: 55660 m in 2783 s, home at 06:46:23 on 1 May.
SheetRow FirstBird(const QString& ring, const QString& loft)
{
    SheetRow row;
    row.rank = 1;
    row.ring = ring;
    row.loft = loft;
    row.metres = 55660;
    row.arrival = Shanghai(1, 6, 46).addSecs(23).toMSecsSinceEpoch();
    row.arrivalOffset = kShanghaiOffset;
    row.effectiveSeconds = 2783;
    row.effectiveMs = 2783000;
    row.speed = 1200;
    return row;
}

TEST(ResultsCsv, QuotesOnlyWhatNeedsItAndPutsUnrankedRowsLast)
{
    ResultSheet sheet;
    SheetRow first = FirstBird(QStringLiteral("CHN-1"), QStringLiteral("张,李合舍"));
    first.owner = QStringLiteral("王,五");
    first.prize = true;
    first.correctionMs = -1400;
    SheetRow late;
    late.ring = QStringLiteral("CHN-\"2\"");
    late.loft = QStringLiteral("甲舍");
    late.arrival = Shanghai(3, 8, 0).toMSecsSinceEpoch();
    late.arrivalOffset = kShanghaiOffset;
    late.reason = QStringLiteral("超过比赛截止时间");
    sheet.ranked.append(first);
    sheet.unranked.append(late);
    EXPECT_EQ(ResultsCsv(sheet), QByteArray("\xEF\xBB\xBF"
                                            "名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
                                            "1,CHN-1,\"王,五\",\"张,李合舍\",55660,2024-05-01 06:46:23,2783,1200.0000,入赏,时钟修正 −1.400 秒\r\n"
                                            ",\"CHN-\"\"2\"\"\",,甲舍,,2024-05-03 08:00:00,,,,超过比赛截止时间\r\n"));
}

TEST(ResultsCsv, CellsASpreadsheetWouldRunAreWrittenAsText)
{
    struct Case {
        const char* name;
        const char* ring;
        const char* loft;
        const char* cells;  // ring, owner (none) and loft as written
    };
    const Case cases[] = {
        {"hyperlink_formula_was_written_as_is", "=HYPERLINK(\"http://x\")", "甲舍",
         "\"'=HYPERLINK(\"\"http://x\"\")\",,甲舍"},
        {"dde_command_was_written_as_is", "+cmd|' /C calc'!A0", "甲舍", "'+cmd|' /C calc'!A0,,甲舍"},
        {"at_function_was_written_as_is", "R1", "@SUM(1+1)", "R1,,'@SUM(1+1)"},
        {"minus_formula_was_written_as_is", "-2+3", "甲舍", "'-2+3,,甲舍"},
        {"tab_before_a_formula_was_written_as_is", "\t=1+1", "甲舍", "'\t=1+1,,甲舍"},
        {"carriage_return_before_a_formula_was_written_as_is", "\r=1+1", "甲舍", "\"'\r=1+1\",,甲舍"},
        {"formula_sign_inside_stays", "CHN=1", "甲+乙", "CHN=1,,甲+乙"},
        {"quote_first_stays", "'R1", "甲舍", "'R1,,甲舍"},
        {"full_width_signs_typed_by_an_input_method", "＝1+1", "＋甲", "'＝1+1,,'＋甲"},
    };
    for (const Case& c : cases) {
        ResultSheet sheet;
        sheet.ranked.append(FirstBird(QString::fromUtf8(c.ring), QString::fromUtf8(c.loft)));
        const QByteArray csv = ResultsCsv(sheet);
        // The figures stay figures.
        EXPECT_TRUE(csv.endsWith(QByteArray("\r\n1,") + c.cells + ",55660,2024-05-01 06:46:23,2783,1200.0000,,\r\n"))
            << c.name << ": " << csv.toStdString();
    }
}

TEST(MetresText, WholeMetresOrOneDecimal)
{
    EXPECT_EQ(MetresText(111320, DistancePrecision::Metre), QStringLiteral("111320"));
    EXPECT_EQ(MetresText(111320, DistancePrecision::Decimetre), QStringLiteral("111320.0"));
    EXPECT_EQ(MetresText(110948.1L, DistancePrecision::Decimetre), QStringLiteral("110948.1"));
    EXPECT_EQ(MetresText(0, DistancePrecision::Metre), QStringLiteral("0"));
}

// MetresText writes the race layer's rounded distances from their count of
// metres or decimetres; the text is the field text's shortest form, as the
// sheet has always shown it, over the range a race's distances take and
// beyond it, where the field text writes it.
TEST(MetresText, CountedDistancesReadAsTheFieldTextShowsThem)
{
    const auto shortest = [](long double metres, DistancePrecision precision) {
        QString text = FormatDisplay(metres, DisplayFormat::Coordinate, u'.');
        if (precision == DistancePrecision::Decimetre && !text.contains(u'.') && !text.contains(u'E'))
            text += QStringLiteral(".0");
        return text;
    };
    std::uint64_t state = 88172645463325252u;  // xorshift: the same values on every run
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        // Up to 10^(3..18) tenths: the largest run past the counted range.
        const std::uint64_t scale = 1000ull << (i % 50);
        const auto tenths = static_cast<long double>(next() % scale);
        const long double decimetres = tenths / 10.0L;
        const long double metres = std::round(tenths);
        ASSERT_EQ(MetresText(decimetres, DistancePrecision::Decimetre).toStdString(),
                  shortest(decimetres, DistancePrecision::Decimetre).toStdString());
        ASSERT_EQ(MetresText(metres, DistancePrecision::Metre).toStdString(),
                  shortest(metres, DistancePrecision::Metre).toStdString());
        // A distance the race layer never gives still reads as it did.
        const long double odd = metres / 3.0L;
        ASSERT_EQ(MetresText(odd, DistancePrecision::Metre).toStdString(),
                  shortest(odd, DistancePrecision::Metre).toStdString());
    }
}

// Each text cell is its UTF-8, as QString::toUtf8 makes it, whatever it
// holds: a character outside the basic plane, and halves of one cut apart.
TEST(ResultsCsv, TextCellsAreTheirUtf8)
{
    const QString rings[] = {QStringLiteral("CHN-🕊"), QStringLiteral("A") + QChar(0xD83D),
                             QChar(0xDC4D) + QStringLiteral("B"), QString(QChar(0xD83D))};
    for (const QString& ring : rings) {
        ResultSheet sheet;
        sheet.ranked.append(FirstBird(ring, QStringLiteral("甲舍")));
        EXPECT_TRUE(ResultsCsv(sheet).contains("\r\n1," + ring.toUtf8() + ",,甲舍,")) << ring.toUtf8().toHex().toStdString();
    }
}

// A bird's arrival in the race's zone, at the offset the zone had then:
// summer time in New York, and a time before 1970.
TEST(ResultsCsv, ArrivalIsTheLocalTimeAtItsOffset)
{
    struct Case {
        const char* name;
        QDateTime arrival;
        const char* text;
    };
    const Case cases[] = {
        {"summer_time", QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59, 999), kNewYork), "2024-07-01 23:59:59.999"},
        {"winter_time", QDateTime(QDate(2024, 1, 1), QTime(0, 0), kNewYork), "2024-01-01 00:00:00.000"},
        {"before_1970", QDateTime(QDate(1969, 12, 31), QTime(23, 0, 0, 5), kShanghai), "1969-12-31 23:00:00.005"},
    };
    for (const Case& c : cases) {
        ResultSheet sheet;
        sheet.milliseconds = true;
        SheetRow row = FirstBird(QStringLiteral("R"), QStringLiteral("甲舍"));
        row.arrival = c.arrival.toMSecsSinceEpoch();
        row.arrivalOffset = c.arrival.offsetFromUtc();
        EXPECT_EQ(ResultCellText(sheet, row, ResultColumn::Arrival).toStdString(), c.text) << c.name;
    }
}

TEST(ResultsXlsx, SheetNameKeepsToExcelsRules)
{
    const struct {
        const char* name;
        const char* race;
        const char* sheet;
    } rows[] = {
        {"plain", "春季赛", "春季赛"},
        {"forbidden_characters_dropped", "2024[春]:500*?/\\公里", "2024春500公里"},
        {"longer_than_31_characters_cut", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"},
        // Excel counts UTF-16 units: 31 such characters are 62, and Excel
        // would not open the workbook.
        {"character_outside_the_basic_plane_counted_as_one_unit", "𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀", "𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀𠀀"},
        {"twenty_emoji_gave_40_utf16_units", "🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦", "🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦🐦"},
        {"emoji_at_the_limit_split_in_half", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa🐦🐦", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"emoji_that_fits_the_last_two_units_kept", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa🐦x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa🐦"},
        {"apostrophes_at_the_ends_dropped", "'春赛'", "春赛"},
        {"nothing_left", "[]?", "成绩"},
        {"race_history_named_the_sheet_excel_reserves", "History", "History 成绩"},
        {"reserved_name_in_another_case", "hiSTORY", "hiSTORY 成绩"},
        {"history_with_more_is_a_name_of_its_own", "History2", "History2"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SheetName(QString::fromUtf8(row.race)).toStdString(), row.sheet) << row.name;
}

}  // namespace
}  // namespace kongju

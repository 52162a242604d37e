#include "race/race.hpp"

#include "calc/float_checks.hpp"
#include "calc/flight_time.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <cmath>
#include <string>
#include <vector>

namespace kongju {
namespace {

// Instants of a race that starts on "day 1"; the origin is arbitrary.
constexpr EpochMs kDay1 = 1714521600000;  // 2024-05-01T00:00:00Z
constexpr EpochMs kHourMs = 3600000;

EpochMs At(int day, int hour, int minute = 0, int second = 0, int ms = 0)
{
    return kDay1 + (day - 1) * 24 * kHourMs + hour * kHourMs + minute * 60000 + second * 1000 + ms;
}

TGeoPoint Place(long double lonDeg, long double latDeg)
{
    return {{lonDeg, 0, 0}, {latDeg, 0, 0}};
}

const TGeoPoint kOrigin = Place(0, 0);

// A place due north of kOrigin whose AirDistanceKm is exactly `km`, found by
// walking the latitude one single-precision step at a time.
TGeoPoint NorthAtKm(float km)
{
    float lat = static_cast<float>(km / KmPerDegreeLatitude);
    for (int step = 0; step < 64; ++step) {
        const float d = AirDistanceKm(kOrigin, Place(0, lat));
        if (d == km)
            return Place(0, lat);
        lat = std::nextafter(lat, d < km ? 90.0f : 0.0f);
    }
    ADD_FAILURE() << "no latitude gives " << km << " km";
    return kOrigin;
}

// ---- distances -------------------------------------------------------------

struct DistanceRow {
    std::string name;
    friend void PrintTo(const DistanceRow& row, std::ostream* os) { *os << row.name; }
    TGeoPoint release, loft;
    DistancePrecision precision;
    long double metres;
};

class DistanceTable : public ::testing::TestWithParam<DistanceRow> {};

TEST_P(DistanceTable, RoundsTheWindowsKilometres)
{
    const DistanceRow& row = GetParam();
    const long double metres = RaceDistanceMetres(row.release, row.loft, row.precision);
    EXPECT_EQ(metres, row.metres);
    const long double step = row.precision == DistancePrecision::Metre ? 1000.0L : 10000.0L;
    EXPECT_EQ(metres, std::round(AirDistanceKm(row.release, row.loft) * step) / (step / 1000.0L));
}

const TGeoPoint kXuzhou{{117, 11, 0}, {34, 16, 0}};
const TGeoPoint kJinanLoft{{117, 0, 0}, {36, 40, 0}};  // 266.7937927 km from kXuzhou

INSTANTIATE_TEST_SUITE_P(
    Rows, DistanceTable,
    ::testing::Values(
        DistanceRow{"whole_metres", kXuzhou, kJinanLoft, DistancePrecision::Metre, 266794},
        DistanceRow{"decimetres_are_the_windows_four_decimals", kXuzhou, kJinanLoft,
                    DistancePrecision::Decimetre, 266793.8L},
        DistanceRow{"rounds_down_below_the_half", kXuzhou, Place(117.5L, 36.0L + 40.0L / 60),
                    DistancePrecision::Metre, 267818},
        // Regression guards against ties to even: 1562.5 m must not become 1562.
        DistanceRow{"half_metre_rounds_away_from_zero", kOrigin, NorthAtKm(1.5625f), DistancePrecision::Metre,
                    1563},
        DistanceRow{"half_decimetre_rounds_away_from_zero", kOrigin, NorthAtKm(1.03125f),
                    DistancePrecision::Decimetre, 1031.3L},
        DistanceRow{"same_place_is_zero", kXuzhou, kXuzhou, DistancePrecision::Metre, 0}),
    [](const auto& info) { return info.param.name; });

TEST(RaceDistance, FloatFaultKeepsTheCalculatorsMessage)
{
    try {
        RaceDistanceMetres(kXuzhou, Place(1e38L, 36), DistancePrecision::Metre);
        FAIL() << "no error";
    } catch (const FloatOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
}

// ---- flying windows and effective time ---------------------------------------

TEST(FlyingWindow, HalfAnHourEachSideOfTheSun)
{
    const FlyingWindow w = WindowOf({At(1, 5, 0), At(1, 19, 0)});
    EXPECT_EQ(w.open, At(1, 4, 30));
    EXPECT_EQ(w.close, At(1, 19, 30));
}

const std::vector<FlyingWindow> kTwoDays{{At(1, 4, 30), At(1, 19, 30)}, {At(2, 4, 31), At(2, 19, 29)}};

struct TimeRow {
    std::string name;
    friend void PrintTo(const TimeRow& row, std::ostream* os) { *os << row.name; }
    EpochMs release, arrival;
    bool multiDay;
    std::vector<FlyingWindow> windows;
    std::int64_t seconds;
};

class EffectiveTimeTable : public ::testing::TestWithParam<TimeRow> {};

TEST_P(EffectiveTimeTable, CountsWholeSeconds)
{
    const TimeRow& row = GetParam();
    EXPECT_EQ(EffectiveSeconds(row.release, row.arrival, row.multiDay, row.windows), row.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EffectiveTimeTable,
    ::testing::Values(
        TimeRow{"same_day_fraction_dropped", At(1, 6), At(1, 9, 30, 15, 999), false, {}, 3 * 3600 + 30 * 60 + 15},
        TimeRow{"same_day_ignores_windows", At(1, 6), At(2, 8), false, kTwoDays, 26 * 3600},
        TimeRow{"arrival_before_release_is_zero", At(1, 6), At(1, 5), false, {}, 0},
        TimeRow{"multi_day_arrival_before_release_is_zero", At(1, 6), At(1, 5), true, kTwoDays, 0},
        // 6:00 to 19:30 on day 1, then 4:31 to 8:00 on day 2.
        TimeRow{"two_days_night_cut", At(1, 6), At(2, 8), true, kTwoDays, 13 * 3600 + 1800 + 3 * 3600 + 29 * 60},
        TimeRow{"clocked_at_night_counts_to_the_evening_close", At(1, 6), At(1, 23, 10), true, kTwoDays,
                13 * 3600 + 1800},
        TimeRow{"clocked_before_the_next_opening", At(1, 6), At(2, 4, 0), true, kTwoDays, 13 * 3600 + 1800},
        TimeRow{"release_before_the_window_counts_from_its_opening", At(1, 3), At(1, 6), true, kTwoDays,
                3600 + 1800},
        TimeRow{"windows_out_of_order", At(1, 6), At(2, 8), true, {kTwoDays[1], kTwoDays[0]},
                13 * 3600 + 1800 + 3 * 3600 + 29 * 60},
        // A duplicate and an overlapping evening must not be counted twice.
        TimeRow{"overlapping_windows_counted_once", At(1, 6), At(2, 8), true,
                {kTwoDays[1], kTwoDays[0], kTwoDays[0], {At(1, 19), At(1, 20)}},
                14 * 3600 + 3 * 3600 + 29 * 60},
        TimeRow{"empty_and_inverted_windows_count_nothing", At(1, 6), At(1, 8), true,
                {{At(1, 7), At(1, 7)}, {At(1, 7, 30), At(1, 6, 30)}}, 0},
        TimeRow{"no_windows_no_time", At(1, 6), At(2, 8), true, {}, 0},
        // Regression: each window's share truncated on its own gives 0 here.
        TimeRow{"fraction_dropped_once_after_summing", At(1, 6), At(1, 9), true,
                {{At(1, 7), At(1, 7, 0, 0, 600)}, {At(1, 8), At(1, 8, 0, 0, 600)}}, 1}),
    [](const auto& info) { return info.param.name; });

// ---- results sheet -----------------------------------------------------------

class ResultsSheet : public ::testing::Test {
protected:
    RaceFacts race = [] {
        RaceFacts r;
        r.releasePoint = kOrigin;
        r.release = At(1, 6);
        r.closing = At(2, 18);
        return r;
    }();
    std::vector<RaceLoft> lofts{{"sixty", NorthAtKm(60.0f)},
                                {"thirty", NorthAtKm(30.0f)},
                                {"forty-five", NorthAtKm(45.0f)},
                                {"bare", std::nullopt},
                                {"far-off", Place(1e38L, 0)},
                                {"release-point", kOrigin, true},
                                {"on-the-release-point", kOrigin}};

    std::vector<ResultRow> Sheet(const std::vector<RaceArrival>& arrivals) const
    {
        return ComputeResults(race, lofts, arrivals);
    }
};

TEST_F(ResultsSheet, RanksBySpeedThenArrivalThenRing)
{
    // 1125 m/min, then three at exactly 1000 m/min: the earlier arrival first,
    // then the lower ring for the two clocked together.
    const auto sheet = Sheet({{"CHN-0002", "sixty", At(1, 7)},
                              {"CHN-0009", "thirty", At(1, 6, 30)},
                              {"CHN-0001", "sixty", At(1, 7)},
                              {"CHN-0005", "forty-five", At(1, 6, 40)}});
    ASSERT_EQ(sheet.size(), 4u);
    const char* rings[] = {"CHN-0005", "CHN-0009", "CHN-0001", "CHN-0002"};
    const long double speeds[] = {1125, 1000, 1000, 1000};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sheet[i].rank, i + 1);
        EXPECT_EQ(sheet[i].ring, rings[i]);
        EXPECT_EQ(sheet[i].speed, speeds[i]);
        EXPECT_EQ(sheet[i].reason, Unranked::None);
    }
    EXPECT_EQ(sheet[0].loft, "forty-five");
    EXPECT_EQ(sheet[0].metres, 45000.0L);
    EXPECT_EQ(sheet[0].effectiveSeconds, 2400);
    EXPECT_EQ(sheet[0].arrival, At(1, 6, 40));
}

TEST_F(ResultsSheet, UnroundedSpeedRanksEvenWhereDoublesTie)
{
    // 1000 m in 8 s and 3000 m in 24 s are the same speed on paper; in
    // extended the second comes out one bit higher (and equal in double), so
    // it ranks first although its bird arrived later.
    lofts = {{"one", NorthAtKm(1.0f)}, {"three", NorthAtKm(3.0f)}};
    race.fastestSpeed = std::numeric_limits<long double>::infinity();  // the arithmetic, not the bird
    const auto sheet = Sheet({{"early", "one", At(1, 6, 0, 8)}, {"late", "three", At(1, 6, 0, 24)}});
    ASSERT_EQ(sheet.size(), 2u);
    ASSERT_EQ(static_cast<double>(sheet[0].speed), static_cast<double>(sheet[1].speed));
    EXPECT_EQ(sheet[0].ring, "late");
    EXPECT_GT(sheet[0].speed, sheet[1].speed);
}

TEST_F(ResultsSheet, SpeedIsUnroundedMetresPerMinute)
{
    race.fastestSpeed = std::numeric_limits<long double>::infinity();  // the arithmetic, not the bird
    const auto sheet = Sheet({{"R", "thirty", At(1, 6, 0, 7, 999)}});
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].effectiveSeconds, 7);
    EXPECT_EQ(sheet[0].speed, Divide(30000.0L, Divide(7.0L, 60.0L)));
    EXPECT_NEAR(sheet[0].speed, 257142.857142857142857L, 1e-9L);
}

TEST_F(ResultsSheet, EveryUnrankedReasonInArrivalOrder)
{
    // Each ring is named after the fault its row guards.
    const auto sheet = Sheet({{"zero", "sixty", At(1, 6)},
                              {"late", "sixty", At(2, 18, 0, 1)},
                              {"early", "sixty", At(1, 5, 59, 59)},
                              {"nobody", "no-such-loft", At(1, 9)},
                              {"float_overflow_reason_was_english", "far-off", At(1, 8)},
                              {"nowhere", "bare", At(1, 7)},
                              {"arrival_at_a_release_point_was_ranked_with_0_m", "release-point", At(1, 8, 30)},
                              {"loft_on_the_release_point_was_ranked_with_0_m", "on-the-release-point", At(1, 8, 40)},
                              {"impossible_speed_was_ranked_first", "sixty", At(1, 6, 0, 1)},
                              {"ok", "thirty", At(1, 7)}});
    ASSERT_EQ(sheet.size(), 10u);
    EXPECT_EQ(sheet[0].ring, "ok");
    EXPECT_EQ(sheet[0].rank, 1);

    struct Expected {
        const char* ring;
        Unranked reason;
    };
    const Expected expected[] = {
        {"early", Unranked::BeforeRelease},
        {"zero", Unranked::ZeroTime},
        {"impossible_speed_was_ranked_first", Unranked::TooFast},
        {"nowhere", Unranked::NoCoordinates},
        {"float_overflow_reason_was_english", Unranked::FloatFault},
        {"arrival_at_a_release_point_was_ranked_with_0_m", Unranked::NotALoft},
        {"loft_on_the_release_point_was_ranked_with_0_m", Unranked::ZeroDistance},
        {"nobody", Unranked::UnknownLoft},
        {"late", Unranked::AfterClosing},
    };
    for (int i = 0; i < 9; ++i) {
        const ResultRow& row = sheet[i + 1];
        SCOPED_TRACE(expected[i].ring);
        EXPECT_EQ(row.ring, expected[i].ring);
        EXPECT_EQ(row.rank, 0);
        EXPECT_EQ(row.reason, expected[i].reason);
        EXPECT_EQ(row.speed, 0);
    }
    // A known distance is still shown on an unranked row; none where there is none.
    EXPECT_EQ(sheet[1].metres, 60000.0L);
    EXPECT_EQ(sheet[3].metres, 60000.0L);
    EXPECT_FALSE(sheet[4].metres.has_value());
    EXPECT_FALSE(sheet[5].metres.has_value());
    EXPECT_FALSE(sheet[6].metres.has_value());
    EXPECT_EQ(sheet[7].metres, 0.0L);
}

TEST_F(ResultsSheet, WithoutAClosingTheLongestRaceCloses)
{
    race.closing.reset();
    const EpochMs longest = At(1, 6) + kLongestRaceDays * kMsPerDay;
    const auto sheet = Sheet({{"arrival_a_year_later_was_ranked", "sixty", At(1, 6) + 366 * kMsPerDay},
                              {"last_moment", "sixty", longest},
                              {"a_moment_past", "sixty", longest + 1}});
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[0].ring, "last_moment");
    EXPECT_EQ(sheet[0].rank, 1);
    for (int i : {1, 2}) {
        SCOPED_TRACE(sheet[i].ring);
        EXPECT_EQ(sheet[i].rank, 0);
        EXPECT_EQ(sheet[i].reason, Unranked::TooLong);
    }
}

TEST_F(ResultsSheet, TimeReasonsComeBeforeLoftReasons)
{
    const auto sheet = Sheet({{"a", "no-such-loft", At(1, 5)}, {"b", "far-off", At(3, 5)}});
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[0].reason, Unranked::BeforeRelease);
    EXPECT_EQ(sheet[1].reason, Unranked::AfterClosing);
}

TEST_F(ResultsSheet, UnrankedTiesKeepTheirInputOrder)
{
    const auto sheet = Sheet({{"z", "bare", At(1, 7)}, {"a", "bare", At(1, 7)}, {"m", "bare", At(1, 7)}});
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet[0].ring, "z");
    EXPECT_EQ(sheet[1].ring, "a");
    EXPECT_EQ(sheet[2].ring, "m");
}

TEST_F(ResultsSheet, MultiDayRaceUsesTheWindowedTime)
{
    race.multiDay = true;
    race.windows = kTwoDays;
    // 60 km flown 6:00-19:30 and 4:31-5:00 next morning: 13 h 59 min counted.
    const auto sheet = Sheet({{"over-night", "sixty", At(2, 5)}, {"before-dawn", "thirty", At(1, 4)}});
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[0].ring, "over-night");
    EXPECT_EQ(sheet[0].effectiveSeconds, 13 * 3600 + 59 * 60);
    EXPECT_EQ(sheet[0].speed, Divide(60000.0L, Divide(13 * 3600 + 59 * 60, 60.0L)));
    // Released and clocked before the first window opened: nothing counted.
    race.release = At(1, 3);
    const auto dawn = Sheet({{"before-dawn", "thirty", At(1, 4)}});
    ASSERT_EQ(dawn.size(), 1u);
    EXPECT_EQ(dawn[0].reason, Unranked::ZeroTime);
}

TEST_F(ResultsSheet, DecimetrePrecisionCarriesToTheSheet)
{
    race.releasePoint = kXuzhou;
    race.precision = DistancePrecision::Decimetre;
    lofts = {{"jinan", kJinanLoft}};
    const auto sheet = Sheet({{"R", "jinan", At(1, 10)}});
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].metres, 266793.8L);
}

TEST_F(ResultsSheet, FirstLoftOfADuplicatedNameCounts)
{
    lofts = {{"twin", NorthAtKm(30.0f)}, {"twin", std::nullopt}, {"twin", NorthAtKm(60.0f)}};
    const auto sheet = Sheet({{"R", "twin", At(1, 7)}});
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].metres, 30000.0L);
    EXPECT_EQ(sheet[0].rank, 1);
}

TEST_F(ResultsSheet, EmptyInputsGiveAnEmptySheet)
{
    EXPECT_TRUE(ComputeResults(race, {}, {}).empty());
}

// ---- a club's race day --------------------------------------------------------

// Rings of the sheet in its order.
std::vector<std::string> RingsOf(const std::vector<ResultRow>& sheet)
{
    std::vector<std::string> rings;
    for (const ResultRow& row : sheet)
        rings.push_back(row.ring);
    return rings;
}

const ResultRow& RowOf(const std::vector<ResultRow>& sheet, const std::string& ring)
{
    for (const ResultRow& row : sheet)
        if (row.ring == ring)
            return row;
    ADD_FAILURE() << "no row " << ring;
    static const ResultRow none;
    return none;
}

// Same-day race released at 6:00 on day 1, closing at 18:00 on day 2, with
// the club's rules as each row sets them.
class RaceDay : public ResultsSheet {
protected:
    RaceDay() { lofts.push_back({"six-hundred", NorthAtKm(600.0f)}); }
};

// -- milliseconds --

struct FlightTimeRow {
    std::string name;
    friend void PrintTo(const FlightTimeRow& row, std::ostream* os) { *os << row.name; }
    FlightTimeUnit unit;
    std::vector<RaceArrival> arrivals;
    std::vector<std::string> rings;        // expected order
    std::vector<long double> speeds;       // expected, in that order
    std::vector<std::int64_t> effectiveMs; // expected, in that order
};

class FlightTimeTable : public RaceDay, public ::testing::WithParamInterface<FlightTimeRow> {};

TEST_P(FlightTimeTable, RanksOnTheCountedTime)
{
    const FlightTimeRow& row = GetParam();
    race.rules.flightTime = row.unit;
    const auto sheet = Sheet(row.arrivals);
    EXPECT_EQ(RingsOf(sheet), row.rings);
    ASSERT_EQ(sheet.size(), row.speeds.size());
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        SCOPED_TRACE(sheet[i].ring);
        EXPECT_EQ(sheet[i].rank, static_cast<int>(i + 1));
        EXPECT_EQ(sheet[i].speed, row.speeds[i]);
        EXPECT_EQ(sheet[i].effectiveMs, row.effectiveMs[i]);
        EXPECT_EQ(sheet[i].effectiveSeconds, row.effectiveMs[i] / 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlightTimeTable,
    ::testing::Values(
        // One loft, one second: the fraction used to be dropped, so both flew
        // 1000 m/min on the sheet.
        FlightTimeRow{"same_second_same_speed_in_whole_seconds", FlightTimeUnit::WholeSeconds,
                      {{"B", "thirty", At(1, 6, 30, 0, 800)}, {"A", "thirty", At(1, 6, 30, 0, 312)}},
                      {"A", "B"}, {1000, 1000}, {1800000, 1800000}},
        FlightTimeRow{"same_second_ordered_by_milliseconds", FlightTimeUnit::Milliseconds,
                      {{"B", "thirty", At(1, 6, 30, 0, 800)}, {"A", "thirty", At(1, 6, 30, 0, 312)}},
                      {"A", "B"},
                      {Divide(30000.0L, Divide(1800312.0L, 60000.0L)), Divide(30000.0L, Divide(1800800.0L, 60000.0L))},
                      {1800312, 1800800}},
        // Two lofts: 1000 m/min each in whole seconds, so the earlier bird
        // was first; the later one flew faster by its milliseconds.
        FlightTimeRow{"dropped_fraction_ranked_the_slower_bird_first", FlightTimeUnit::Milliseconds,
                      {{"near", "thirty", At(1, 6, 30, 0, 400)}, {"far", "sixty", At(1, 7, 0, 0, 100)}},
                      {"far", "near"},
                      {Divide(60000.0L, Divide(3600100.0L, 60000.0L)), Divide(30000.0L, Divide(1800400.0L, 60000.0L))},
                      {3600100, 1800400}},
        FlightTimeRow{"whole_seconds_tie_goes_to_the_earlier_arrival", FlightTimeUnit::WholeSeconds,
                      {{"near", "thirty", At(1, 6, 30, 0, 400)}, {"far", "sixty", At(1, 7, 0, 0, 100)}},
                      {"near", "far"}, {1000, 1000}, {1800000, 3600000}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RaceDay, PartOfASecondIsTooFastNotZeroTime)
{
    race.rules.flightTime = FlightTimeUnit::Milliseconds;
    const auto sheet = Sheet({{"R", "thirty", At(1, 6, 0, 0, 500)}, {"Z", "thirty", At(1, 6)}});
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(RowOf(sheet, "R").reason, Unranked::TooFast);
    EXPECT_EQ(RowOf(sheet, "R").effectiveMs, 500);
    EXPECT_EQ(RowOf(sheet, "Z").reason, Unranked::ZeroTime);
}

TEST_F(RaceDay, WholeSecondRaceIsTheSameInMilliseconds)
{
    // Every arrival of the older tests, same day and over two days: the
    // sheet in milliseconds must be the one it always was, bit for bit.
    lofts.push_back({"one", NorthAtKm(1.0f)});
    lofts.push_back({"three", NorthAtKm(3.0f)});
    race.fastestSpeed = std::numeric_limits<long double>::infinity();
    const std::vector<RaceArrival> arrivals{{"CHN-0002", "sixty", At(1, 7)},
                                            {"CHN-0009", "thirty", At(1, 6, 30)},
                                            {"CHN-0001", "sixty", At(1, 7)},
                                            {"CHN-0005", "forty-five", At(1, 6, 40)},
                                            {"early", "one", At(1, 6, 0, 8)},
                                            {"late", "three", At(1, 6, 0, 24)},
                                            {"odd", "six-hundred", At(1, 13, 17, 43)},
                                            {"over-night", "sixty", At(2, 5)},
                                            {"zero", "sixty", At(1, 6)},
                                            {"nobody", "no-such-loft", At(1, 9)}};
    for (const bool multiDay : {false, true}) {
        SCOPED_TRACE(multiDay);
        race.multiDay = multiDay;
        race.windows = multiDay ? kTwoDays : std::vector<FlyingWindow>{};
        race.rules.flightTime = FlightTimeUnit::WholeSeconds;
        const auto before = Sheet(arrivals);
        race.rules.flightTime = FlightTimeUnit::Milliseconds;
        const auto after = Sheet(arrivals);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(before[i].ring);
            EXPECT_EQ(after[i].ring, before[i].ring);
            EXPECT_EQ(after[i].rank, before[i].rank);
            EXPECT_EQ(after[i].speed, before[i].speed);
            EXPECT_EQ(after[i].effectiveSeconds, before[i].effectiveSeconds);
            EXPECT_EQ(after[i].effectiveMs, before[i].effectiveMs);
            EXPECT_EQ(after[i].reason, before[i].reason);
        }
        EXPECT_FALSE(HasFractionalTimes(race, after));
    }
}

TEST(EffectiveMs, KeepsTheFractionEffectiveSecondsDrops)
{
    EXPECT_EQ(EffectiveMs(At(1, 6), At(1, 9, 30, 15, 999), false, {}), (3 * 3600 + 30 * 60 + 15) * 1000 + 999);
    EXPECT_EQ(EffectiveMs(At(1, 6), At(1, 5), false, {}), 0);
    // The two short windows that make one whole second between them.
    const std::vector<FlyingWindow> slivers{{At(1, 7), At(1, 7, 0, 0, 600)}, {At(1, 8), At(1, 8, 0, 0, 600)}};
    EXPECT_EQ(EffectiveMs(At(1, 6), At(1, 9), true, slivers), 1200);
    EXPECT_EQ(EffectiveSeconds(At(1, 6), At(1, 9), true, slivers), 1);
    EXPECT_EQ(EffectiveMs(At(1, 6), At(2, 8), true, kTwoDays), (13 * 3600 + 1800 + 3 * 3600 + 29 * 60) * 1000LL);
}

struct FractionRow {
    std::string name;
    friend void PrintTo(const FractionRow& row, std::ostream* os) { *os << row.name; }
    EpochMs release;
    std::vector<RaceArrival> arrivals;
    std::vector<ClockCheck> clocks;
    bool fraction;
};

class FractionTable : public RaceDay, public ::testing::WithParamInterface<FractionRow> {};

TEST_P(FractionTable, SaysWhetherTimesNeedMilliseconds)
{
    const FractionRow& row = GetParam();
    race.release = row.release;
    race.clocks = row.clocks;
    EXPECT_EQ(HasFractionalTimes(race, Sheet(row.arrivals)), row.fraction);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FractionTable,
    ::testing::Values(
        FractionRow{"whole_seconds", At(1, 6), {{"A", "thirty", At(1, 7)}, {"B", "bare", At(1, 8, 0, 1)}}, {}, false},
        FractionRow{"no_arrivals", At(1, 6), {}, {}, false},
        FractionRow{"one_arrival_with_a_fraction", At(1, 6), {{"A", "thirty", At(1, 7)}, {"B", "thirty", At(1, 8, 0, 1, 1)}},
                    {}, true},
        FractionRow{"unranked_arrival_with_a_fraction", At(1, 6), {{"A", "no-such-loft", At(1, 7, 0, 0, 5)}}, {}, true},
        FractionRow{"release_with_a_fraction", At(1, 6, 0, 0, 250), {{"A", "thirty", At(1, 7)}}, {}, true},
        // Clocked on the second, corrected off it.
        FractionRow{"clock_correction_makes_a_fraction", At(1, 6), {{"A", "thirty", At(1, 7)}},
                    {{"thirty", At(1, 5), At(1, 9), 1000}}, true}),
    [](const auto& info) { return info.param.name; });

// -- entries --

struct EntryRow {
    std::string name;
    friend void PrintTo(const EntryRow& row, std::ostream* os) { *os << row.name; }
    std::vector<RaceEntry> entries;
    RaceArrival arrival;
    Unranked reason;
};

class EntryTable : public RaceDay, public ::testing::WithParamInterface<EntryRow> {};

TEST_P(EntryTable, OnlyEnteredBirdsOfTheirOwnLoftRank)
{
    const EntryRow& row = GetParam();
    // The entered bird flies beside it, so every sheet has a ranked row too.
    std::vector<RaceEntry> entries = row.entries;
    if (!entries.empty())
        entries.push_back({"OK", "sixty", "王", "灰", "雄", "砂眼"});
    const std::vector<RaceArrival> arrivals{row.arrival, {"OK", "sixty", At(1, 7)}};
    const auto sheet = ComputeResults(race, lofts, arrivals, entries);
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(RowOf(sheet, "OK").reason, Unranked::None);
    const ResultRow& tested = RowOf(sheet, row.arrival.ring);
    EXPECT_EQ(tested.reason, row.reason);
    EXPECT_EQ(tested.rank > 0, row.reason == Unranked::None);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EntryTable,
    ::testing::Values(
        EntryRow{"no_entries_ranks_as_before", {}, {"R", "thirty", At(1, 7)}, Unranked::None},
        EntryRow{"entered_for_its_loft", {{"R", "thirty"}}, {"R", "thirty", At(1, 7)}, Unranked::None},
        EntryRow{"ring_not_entered", {{"S", "thirty"}}, {"R", "thirty", At(1, 7)}, Unranked::NotEntered},
        EntryRow{"entered_ring_clocked_for_another_loft", {{"R", "thirty"}}, {"R", "forty-five", At(1, 7)},
                 Unranked::WrongLoft},
        // Names are compared as stored: the book trims them before.
        EntryRow{"ring_differs_in_case", {{"r", "thirty"}}, {"R", "thirty", At(1, 7)}, Unranked::NotEntered},
        EntryRow{"first_entry_of_a_ring_entered_twice_counts", {{"R", "thirty"}, {"R", "sixty"}},
                 {"R", "sixty", At(1, 7)}, Unranked::WrongLoft},
        EntryRow{"entered_loft_unknown_is_still_the_loft_reason", {{"R", "no-such-loft"}},
                 {"R", "no-such-loft", At(1, 7)}, Unranked::UnknownLoft},
        EntryRow{"not_entered_comes_before_the_loft_reason", {{"S", "thirty"}}, {"R", "no-such-loft", At(1, 7)},
                 Unranked::NotEntered},
        EntryRow{"late_comes_before_not_entered", {{"S", "thirty"}}, {"R", "thirty", At(3, 7)},
                 Unranked::AfterClosing}),
    [](const auto& info) { return info.param.name; });

struct HomedRow {
    std::string name;
    friend void PrintTo(const HomedRow& row, std::ostream* os) { *os << row.name; }
    int entered, homed;
    std::int64_t permille;
};

class HomedTable : public ::testing::TestWithParam<HomedRow> {};

TEST_P(HomedTable, RateInTenthsOfAPercentHalvesAway)
{
    const HomedRow& row = GetParam();
    std::vector<RaceEntry> entries;
    std::vector<ResultRow> sheet;
    for (int i = 0; i < row.entered; ++i) {
        entries.push_back({"R" + std::to_string(i), "loft"});
        if (i < row.homed) {
            sheet.emplace_back().ring = "R" + std::to_string(i);
            sheet.back().rank = i + 1;
        }
    }
    // An unranked bird is not homed.
    sheet.emplace_back().ring = "late";
    const RaceSummary summary = SummarizeResults(RaceFacts{}, entries, sheet);
    EXPECT_EQ(summary.entered, static_cast<std::size_t>(row.entered));
    EXPECT_EQ(summary.homed, static_cast<std::size_t>(row.homed));
    EXPECT_EQ(summary.ranked, static_cast<std::size_t>(row.homed));
    EXPECT_EQ(summary.arrivals, static_cast<std::size_t>(row.homed + 1));
    EXPECT_EQ(summary.homedPermille, row.permille);
}

INSTANTIATE_TEST_SUITE_P(Rows, HomedTable,
                         ::testing::Values(HomedRow{"all_home", 4, 4, 1000}, HomedRow{"none_home", 5, 0, 0},
                                           HomedRow{"two_of_three_rounds_up", 3, 2, 667},
                                           HomedRow{"one_of_three_rounds_down", 3, 1, 333},
                                           HomedRow{"one_of_sixteen_half_rounds_away", 16, 1, 63},
                                           HomedRow{"one_of_eight_exact", 8, 1, 125}),
                         [](const auto& info) { return info.param.name; });

TEST_F(RaceDay, SummaryCountsEntriesOnceAndNoRateWithoutThem)
{
    const std::vector<RaceEntry> entries{{"A", "thirty"}, {"A", "thirty"}, {"B", "sixty"}, {"C", "sixty"}};
    // A clocked twice: one bird home, counted once.
    const std::vector<RaceArrival> arrivals{{"A", "thirty", At(1, 7)}, {"A", "thirty", At(1, 7, 1)},
                                            {"X", "thirty", At(1, 7)}};
    const auto sheet = ComputeResults(race, lofts, arrivals, entries);
    const RaceSummary summary = SummarizeResults(race, entries, sheet);
    EXPECT_EQ(summary.entered, 3u);
    EXPECT_EQ(summary.ranked, 2u);
    EXPECT_EQ(summary.homed, 1u);
    EXPECT_EQ(summary.homedPermille, 333);

    const RaceSummary without = SummarizeResults(race, {}, Sheet(arrivals));
    EXPECT_EQ(without.entered, 0u);
    EXPECT_EQ(without.ranked, 3u);
    EXPECT_FALSE(without.homedPermille.has_value());
}

// -- prize places --

struct PrizeRow {
    std::string name;
    friend void PrintTo(const PrizeRow& row, std::ostream* os) { *os << row.name; }
    PrizeRule rule;
    std::size_t base, places;
};

class PrizePlaceTable : public ::testing::TestWithParam<PrizeRow> {};

TEST_P(PrizePlaceTable, ShareRoundsDown)
{
    EXPECT_EQ(PrizePlaces(GetParam().rule, GetParam().base), GetParam().places);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrizePlaceTable,
    ::testing::Values(PrizeRow{"twenty_percent_of_1313_is_262", PrizeRule::Share(2000), 1313, 262},
                      PrizeRow{"no_entries_no_places", PrizeRule::Share(2000), 0, 0},
                      PrizeRow{"hundred_percent_is_all", PrizeRule::Share(10000), 1313, 1313},
                      PrizeRow{"zero_percent_is_none", PrizeRule::Share(0), 1313, 0},
                      PrizeRow{"below_one_place_is_none", PrizeRule::Share(2000), 4, 0},
                      PrizeRow{"a_fraction_of_a_percent", PrizeRule::Share(1250), 8, 1},
                      PrizeRow{"huge_base_does_not_overflow", PrizeRule::Share(10000), 4000000000u, 4000000000u},
                      PrizeRow{"fixed_count_ignores_the_base", PrizeRule::Count(10), 3, 10},
                      PrizeRow{"no_rule_no_places", PrizeRule{}, 1313, 0}),
    [](const auto& info) { return info.param.name; });

TEST(PrizePlaces, ShareOverAHundredPercentIsRefused)
{
    try {
        PrizePlaces(PrizeRule::Share(10001), 10);
        FAIL() << "no error";
    } catch (const RaceRuleError& e) {
        EXPECT_EQ(e.fault(), RuleFault::PrizeShareOver100);
    }
}

struct PrizeSheetRow {
    std::string name;
    friend void PrintTo(const PrizeSheetRow& row, std::ostream* os) { *os << row.name; }
    PrizeRule rule;
    bool withEntries;
    std::size_t places, prizeRows;
};

class PrizeSheetTable : public RaceDay, public ::testing::WithParamInterface<PrizeSheetRow> {};

TEST_P(PrizeSheetTable, MarksTheFirstRankedRows)
{
    const PrizeSheetRow& row = GetParam();
    race.rules.prizes = row.rule;
    // Ten entered birds, five clocked: three ranked, two unranked.
    std::vector<RaceEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({"R" + std::to_string(i), "sixty"});
    if (!row.withEntries)
        entries.clear();
    const std::vector<RaceArrival> arrivals{{"R3", "sixty", At(1, 7, 3)}, {"R1", "sixty", At(1, 7, 1)},
                                            {"R9", "sixty", At(3, 7)},    {"R2", "sixty", At(1, 7, 2)},
                                            {"R8", "sixty", At(1, 5)}};
    const auto sheet = ComputeResults(race, lofts, arrivals, entries);
    ASSERT_EQ(sheet.size(), 5u);
    for (const ResultRow& r : sheet) {
        SCOPED_TRACE(r.ring);
        EXPECT_EQ(r.prize, r.rank > 0 && static_cast<std::size_t>(r.rank) <= row.places);
    }
    const RaceSummary summary = SummarizeResults(race, entries, sheet);
    EXPECT_EQ(summary.prizePlaces, row.places);
    EXPECT_EQ(summary.prizeRows, row.prizeRows);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrizeSheetTable,
    ::testing::Values(PrizeSheetRow{"share_of_the_entries", PrizeRule::Share(2000), true, 2, 2},
                      PrizeSheetRow{"share_of_the_arrivals_without_entries", PrizeRule::Share(4000), false, 2, 2},
                      PrizeSheetRow{"hundred_percent_marks_only_ranked_rows", PrizeRule::Share(10000), true, 10, 3},
                      PrizeSheetRow{"fixed_count_larger_than_ranked", PrizeRule::Count(7), true, 7, 3},
                      PrizeSheetRow{"fixed_count_of_one", PrizeRule::Count(1), false, 1, 1},
                      PrizeSheetRow{"no_rule_no_prizes", PrizeRule{}, true, 0, 0}),
    [](const auto& info) { return info.param.name; });

// -- slowest speed --

struct SlowRow {
    std::string name;
    friend void PrintTo(const SlowRow& row, std::ostream* os) { *os << row.name; }
    FlightTimeUnit unit;
    RaceArrival arrival;
    bool ranked;
};

class SlowestSpeedTable : public RaceDay, public ::testing::WithParamInterface<SlowRow> {};

TEST_P(SlowestSpeedTable, ComparesTheSpeedTheSheetShows)
{
    const SlowRow& row = GetParam();
    race.rules.flightTime = row.unit;
    race.rules.slowestSpeed = 1000;
    const auto sheet = Sheet({row.arrival});
    ASSERT_EQ(sheet.size(), 1u);
    if (row.ranked) {
        EXPECT_EQ(sheet[0].reason, Unranked::None);
        EXPECT_EQ(sheet[0].rank, 1);
    } else {
        EXPECT_EQ(sheet[0].reason, Unranked::TooSlow);
        EXPECT_EQ(sheet[0].rank, 0);
        EXPECT_EQ(sheet[0].speed, 0);
    }
}

// 600 km at 1000 m/min is ten hours: 16:00. A millisecond later is
// 999.99997 m/min, shown 1000.0000; two later 999.99994, shown 999.9999.
INSTANTIATE_TEST_SUITE_P(
    Rows, SlowestSpeedTable,
    ::testing::Values(
        SlowRow{"faster_ranked", FlightTimeUnit::Milliseconds, {"R", "six-hundred", At(1, 15, 59, 59, 999)}, true},
        SlowRow{"exactly_at_the_limit_ranked", FlightTimeUnit::Milliseconds, {"R", "six-hundred", At(1, 16)}, true},
        SlowRow{"shown_at_the_limit_ranked", FlightTimeUnit::Milliseconds,
                {"R", "six-hundred", At(1, 16, 0, 0, 1)}, true},
        SlowRow{"shown_below_the_limit_too_slow", FlightTimeUnit::Milliseconds,
                {"R", "six-hundred", At(1, 16, 0, 0, 2)}, false},
        SlowRow{"whole_seconds_at_the_limit_ranked", FlightTimeUnit::WholeSeconds, {"R", "sixty", At(1, 7, 0, 0, 999)},
                true},
        SlowRow{"whole_seconds_a_second_slower", FlightTimeUnit::WholeSeconds, {"R", "sixty", At(1, 7, 0, 1)}, false},
        SlowRow{"far_too_slow", FlightTimeUnit::WholeSeconds, {"R", "thirty", At(2, 6)}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(RaceDay, TooSlowComesAfterTheOtherReasonsAndNamesTheLimit)
{
    race.rules.slowestSpeed = 800;
    const auto sheet = Sheet({{"late-and-slow", "thirty", At(3, 6)},
                              {"slow-loft-unknown", "no-such-loft", At(1, 18)},
                              {"slow", "thirty", At(1, 18)}});
    EXPECT_EQ(RowOf(sheet, "late-and-slow").reason, Unranked::AfterClosing);
    EXPECT_EQ(RowOf(sheet, "slow-loft-unknown").reason, Unranked::UnknownLoft);
    EXPECT_EQ(RowOf(sheet, "slow").reason, Unranked::TooSlow);
}

// -- ties --

struct TieRow {
    std::string name;
    friend void PrintTo(const TieRow& row, std::ostream* os) { *os << row.name; }
    TieBreak tieBreak;
    std::vector<RaceArrival> arrivals;
    std::vector<std::string> rings;
};

class TieTable : public RaceDay, public ::testing::WithParamInterface<TieRow> {};

TEST_P(TieTable, EqualSpeedsGoByTheClubsOrder)
{
    race.rules.tieBreak = GetParam().tieBreak;
    race.release = At(1, 18, 30);
    race.multiDay = true;
    race.windows = kTwoDays;
    const auto sheet = Sheet(GetParam().arrivals);
    EXPECT_EQ(RingsOf(sheet), GetParam().rings);
    for (const ResultRow& row : sheet)
        EXPECT_EQ(row.speed, 1000);
}

// Released at 18:30 in a two-day race, all at exactly 1000 m/min: 30 km at
// 19:00, 60 km at 19:30, and 60 km clocked in the night or before the next
// opening, counted to the evening's close just the same.
INSTANTIATE_TEST_SUITE_P(
    Rows, TieTable,
    ::testing::Values(
        TieRow{"earlier_arrival_first_by_default", TieBreak::EarlierArrival,
               {{"far", "sixty", At(1, 19, 30)}, {"near", "thirty", At(1, 19)}}, {"near", "far"}},
        TieRow{"longer_distance_first", TieBreak::LongerDistance,
               {{"near", "thirty", At(1, 19)}, {"far", "sixty", At(1, 19, 30)}}, {"far", "near"}},
        TieRow{"same_distance_then_the_earlier_arrival", TieBreak::LongerDistance,
               {{"a-morning", "sixty", At(2, 4)}, {"z-night", "sixty", At(1, 22)}, {"near", "thirty", At(1, 19)}},
               {"z-night", "a-morning", "near"}},
        TieRow{"same_distance_same_arrival_then_the_ring", TieBreak::LongerDistance,
               {{"z", "sixty", At(1, 19, 30)}, {"a", "sixty", At(1, 19, 30)}, {"near", "thirty", At(1, 19)}},
               {"a", "z", "near"}}),
    [](const auto& info) { return info.param.name; });

// -- closing after the first ranked bird --

struct ClosingRow {
    std::string name;
    friend void PrintTo(const ClosingRow& row, std::ostream* os) { *os << row.name; }
    std::optional<EpochMs> closing;
    std::vector<RaceArrival> arrivals;
    std::vector<std::pair<std::string, Unranked>> reasons;
};

class ClosingAfterFirstTable : public RaceDay, public ::testing::WithParamInterface<ClosingRow> {};

TEST_P(ClosingAfterFirstTable, ClosesAnHourAfterTheFirstRankedBird)
{
    const ClosingRow& row = GetParam();
    race.closing = row.closing;
    race.rules.closesAfterFirstMs = kHourMs;
    const auto sheet = Sheet(row.arrivals);
    ASSERT_EQ(sheet.size(), row.reasons.size());
    for (const auto& [ring, reason] : row.reasons) {
        SCOPED_TRACE(ring);
        EXPECT_EQ(RowOf(sheet, ring).reason, reason);
        EXPECT_EQ(RowOf(sheet, ring).rank > 0, reason == Unranked::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClosingAfterFirstTable,
    ::testing::Values(
        ClosingRow{"at_the_hour_ranked_a_moment_later_not",
                   At(2, 18),
                   {{"first", "thirty", At(1, 7)},
                    {"at-the-hour", "sixty", At(1, 8)},
                    {"a-moment-later", "sixty", At(1, 8, 0, 0, 1)}},
                   {{"first", Unranked::None}, {"at-the-hour", Unranked::None}, {"a-moment-later", Unranked::AfterClosing}}},
        ClosingRow{"without_a_fixed_closing",
                   std::nullopt,
                   {{"first", "thirty", At(1, 7)}, {"next-day", "sixty", At(2, 7)}},
                   {{"first", Unranked::None}, {"next-day", Unranked::AfterClosing}}},
        ClosingRow{"earlier_fixed_closing_wins",
                   At(1, 7, 30),
                   {{"first", "thirty", At(1, 7)}, {"after-fixed", "sixty", At(1, 7, 45)}},
                   {{"first", Unranked::None}, {"after-fixed", Unranked::AfterClosing}}},
        // The impossible bird and the unknown loft do not start the hour.
        ClosingRow{"unranked_first_arrival_does_not_start_it",
                   At(2, 18),
                   {{"too-fast", "sixty", At(1, 6, 0, 1)},
                    {"unknown", "no-such-loft", At(1, 6, 30)},
                    {"first", "thirty", At(1, 8)},
                    {"in-time", "sixty", At(1, 9)}},
                   {{"too-fast", Unranked::TooFast},
                    {"unknown", Unranked::UnknownLoft},
                    {"first", Unranked::None},
                    {"in-time", Unranked::None}}},
        // Late is late before anything else is wrong with the row.
        ClosingRow{"late_row_says_late_not_its_loft",
                   At(2, 18),
                   {{"first", "thirty", At(1, 7)}, {"late-unknown", "no-such-loft", At(1, 9)}},
                   {{"first", Unranked::None}, {"late-unknown", Unranked::AfterClosing}}},
        ClosingRow{"nobody_ranked_nothing_closes", At(2, 18), {{"unknown", "no-such-loft", At(1, 9)}},
                   {{"unknown", Unranked::UnknownLoft}}}),
    [](const auto& info) { return info.param.name; });

// -- clock correction --

struct ClockRow {
    std::string name;
    friend void PrintTo(const ClockRow& row, std::ostream* os) { *os << row.name; }
    std::int64_t errorMs;
    EpochMs clocked;
    std::int64_t correctionMs;
};

// Set at 5:00, checked at 15:00: ten hours.
const ClockCheck kClock{"sixty", At(1, 5), At(1, 15), 0};

class ClockCorrectionTable : public ::testing::TestWithParam<ClockRow> {};

TEST_P(ClockCorrectionTable, GrowsEvenlyFromTheSetTime)
{
    ClockCheck clock = kClock;
    clock.errorMs = GetParam().errorMs;
    EXPECT_EQ(ClockCorrectionMs(clock, GetParam().clocked), GetParam().correctionMs);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClockCorrectionTable,
    ::testing::Values(ClockRow{"fast_at_set_time", 1400, At(1, 5), 0},
                      ClockRow{"fast_midway", 1400, At(1, 10), -700},
                      ClockRow{"fast_at_check_time", 1400, At(1, 15), -1400},
                      ClockRow{"slow_at_set_time", -1400, At(1, 5), 0},
                      ClockRow{"slow_midway", -1400, At(1, 10), 700},
                      ClockRow{"slow_at_check_time", -1400, At(1, 15), 1400},
                      ClockRow{"fast_a_third_rounds_to_the_ms", 1400, At(1, 8, 20), -467},
                      ClockRow{"fast_half_ms_rounds_away_from_zero", 1, At(1, 10), -1},
                      ClockRow{"slow_half_ms_rounds_away_from_zero", -1, At(1, 10), 1},
                      ClockRow{"just_below_half_ms_rounds_to_zero", 1, At(1, 10) - 1, 0},
                      ClockRow{"right_clock_no_correction", 0, At(1, 10), 0},
                      // Exact where doubles are not: 10 h less 1 ms of error.
                      ClockRow{"largest_error_at_check_time", 10 * kHourMs - 1, At(1, 15), -(10 * kHourMs - 1)}),
    [](const auto& info) { return info.param.name; });

TEST(ClockCorrection, ExtremeInstantsDoNotOverflow)
{
    constexpr EpochMs kMin = std::numeric_limits<EpochMs>::min();
    constexpr EpochMs kMax = std::numeric_limits<EpochMs>::max();
    const ClockCheck widest{"x", kMin, kMax, kMin + 1};
    EXPECT_EQ(ClockCorrectionMs(widest, kMin), 0);
    EXPECT_EQ(ClockCorrectionMs(widest, kMax), kMax);
    EXPECT_EQ(ClockCorrectionMs({"x", kMin, kMax, kMax}, kMax), -kMax);
    // A slow clock checked at the last instant: the true time lies past it.
    RaceFacts race;
    race.release = kMax - 10;
    race.clocks = {{"x", kMax - 10, kMax, -5}};
    const std::vector<RaceLoft> lofts{{"x", NorthAtKm(30.0f)}};
    const std::vector<RaceArrival> arrivals{{"R", "x", kMax}};
    const auto sheet = ComputeResults(race, lofts, arrivals);
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].arrival, kMax);
    EXPECT_EQ(sheet[0].clocked, kMax);
    EXPECT_EQ(sheet[0].correctionMs, 5);
}

struct ClockFaultRow {
    std::string name;
    friend void PrintTo(const ClockFaultRow& row, std::ostream* os) { *os << row.name; }
    ClockCheck clock;
    EpochMs clocked;
    RuleFault fault;
};

class ClockFaultTable : public ::testing::TestWithParam<ClockFaultRow> {};

TEST_P(ClockFaultTable, ImpossibleCheckIsRefused)
{
    const ClockFaultRow& row = GetParam();
    try {
        ClockCorrectionMs(row.clock, row.clocked);
        FAIL() << "no error";
    } catch (const RaceRuleError& e) {
        EXPECT_EQ(e.fault(), row.fault);
        EXPECT_EQ(e.loft(), row.clock.loft);
        EXPECT_STRNE(e.what(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClockFaultTable,
    ::testing::Values(
        ClockFaultRow{"checked_before_set", {"sixty", At(1, 15), At(1, 5), 1400}, At(1, 10),
                      RuleFault::ClockCheckedBeforeSet},
        ClockFaultRow{"checked_when_set", {"sixty", At(1, 5), At(1, 5), 0}, At(1, 5), RuleFault::ClockCheckedBeforeSet},
        ClockFaultRow{"error_as_long_as_the_check", {"sixty", At(1, 5), At(1, 15), 10 * kHourMs}, At(1, 10),
                      RuleFault::ClockErrorTooLarge},
        ClockFaultRow{"slow_error_as_long_as_the_check", {"sixty", At(1, 5), At(1, 15), -10 * kHourMs}, At(1, 10),
                      RuleFault::ClockErrorTooLarge},
        ClockFaultRow{"extreme_error_did_not_overflow", {"sixty", At(1, 5), At(1, 15), std::numeric_limits<std::int64_t>::min()},
                      At(1, 10), RuleFault::ClockErrorTooLarge},
        // Its correction would be one more than an int64 holds.
        ClockFaultRow{"lowest_error_over_the_widest_check",
                      {"x", std::numeric_limits<EpochMs>::min(), std::numeric_limits<EpochMs>::max(),
                       std::numeric_limits<std::int64_t>::min()},
                      0, RuleFault::ClockErrorTooLarge},
        ClockFaultRow{"clocked_before_set", kClock, At(1, 5) - 1, RuleFault::ClockedOutsideCheck},
        ClockFaultRow{"clocked_after_check", kClock, At(1, 15) + 1, RuleFault::ClockedOutsideCheck}),
    [](const auto& info) { return info.param.name; });

TEST_F(RaceDay, CorrectedTimeCountsForItsLoftOnly)
{
    // The sixty loft's clock ran 1.4 s fast over ten hours: at 7:00 it was
    // 0.28 s ahead, so its bird flew 59:59.720 and beats the thirty's.
    race.rules.flightTime = FlightTimeUnit::Milliseconds;
    race.clocks = {{"sixty", At(1, 5), At(1, 15), 1400}};
    const auto sheet = Sheet({{"thirty-bird", "thirty", At(1, 6, 30)}, {"sixty-bird", "sixty", At(1, 7)}});
    ASSERT_EQ(RingsOf(sheet), (std::vector<std::string>{"sixty-bird", "thirty-bird"}));
    EXPECT_EQ(sheet[0].clocked, At(1, 7));
    EXPECT_EQ(sheet[0].correctionMs, -280);
    EXPECT_EQ(sheet[0].arrival, At(1, 7) - 280);
    EXPECT_EQ(sheet[0].effectiveMs, 3600000 - 280);
    EXPECT_EQ(sheet[1].clocked, At(1, 6, 30));
    EXPECT_EQ(sheet[1].arrival, At(1, 6, 30));
    EXPECT_EQ(sheet[1].correctionMs, 0);
    EXPECT_EQ(sheet[1].speed, 1000);
}

TEST_F(RaceDay, CorrectionDecidesTheClosing)
{
    // Clocked a second after the closing on a clock two seconds fast there.
    race.clocks = {{"sixty", At(1, 5), *race.closing, 2000}};
    const auto sheet = Sheet({{"R", "sixty", *race.closing}});
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].reason, Unranked::None);
    EXPECT_EQ(sheet[0].arrival, *race.closing - 2000);
}

struct RuleFaultRow {
    std::string name;
    friend void PrintTo(const RuleFaultRow& row, std::ostream* os) { *os << row.name; }
    std::function<void(RaceFacts&)> change;
    RuleFault fault;
    std::string ring;
};

class RuleFaultTable : public RaceDay, public ::testing::WithParamInterface<RuleFaultRow> {};

TEST_P(RuleFaultTable, RefusedBeforeAnyRow)
{
    const RuleFaultRow& row = GetParam();
    row.change(race);
    // A fault of the rules themselves is found without any arrival.
    if (row.ring.empty()) {
        EXPECT_THROW(CheckRaceRules(race), RaceRuleError);
    }
    try {
        Sheet({{"R", "sixty", At(1, 7)}, {"S", "thirty", At(1, 16)}});
        FAIL() << "no error";
    } catch (const RaceRuleError& e) {
        EXPECT_EQ(e.fault(), row.fault);
        EXPECT_EQ(e.ring(), row.ring);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RuleFaultTable,
    ::testing::Values(
        RuleFaultRow{"one_loft_checked_twice",
                     [](RaceFacts& r) { r.clocks = {{"sixty", At(1, 5), At(1, 15), 0}, {"sixty", At(1, 5), At(1, 16), 0}}; },
                     RuleFault::ClockCheckedTwice, ""},
        RuleFaultRow{"check_before_set", [](RaceFacts& r) { r.clocks = {{"sixty", At(1, 15), At(1, 5), 0}}; },
                     RuleFault::ClockCheckedBeforeSet, ""},
        RuleFaultRow{"arrival_after_its_clock_was_checked",
                     [](RaceFacts& r) { r.clocks = {{"thirty", At(1, 5), At(1, 15), 0}}; },
                     RuleFault::ClockedOutsideCheck, "S"},
        RuleFaultRow{"prize_share_over_100", [](RaceFacts& r) { r.rules.prizes = PrizeRule::Share(10001); },
                     RuleFault::PrizeShareOver100, ""},
        RuleFaultRow{"slowest_speed_zero", [](RaceFacts& r) { r.rules.slowestSpeed = 0; },
                     RuleFault::SlowestSpeedImpossible, ""},
        RuleFaultRow{"slowest_speed_negative", [](RaceFacts& r) { r.rules.slowestSpeed = -800; },
                     RuleFault::SlowestSpeedImpossible, ""},
        RuleFaultRow{"slowest_above_the_fastest", [](RaceFacts& r) { r.rules.slowestSpeed = 4001; },
                     RuleFault::SlowestSpeedImpossible, ""},
        RuleFaultRow{"closing_zero_after_the_first", [](RaceFacts& r) { r.rules.closesAfterFirstMs = 0; },
                     RuleFault::ClosingAfterFirstImpossible, ""},
        RuleFaultRow{"closing_negative_after_the_first",
                     [](RaceFacts& r) { r.rules.closesAfterFirstMs = -kHourMs; },
                     RuleFault::ClosingAfterFirstImpossible, ""},
        RuleFaultRow{"closing_beyond_the_longest_race",
                     [](RaceFacts& r) { r.rules.closesAfterFirstMs = kLongestRaceDays * kMsPerDay + 1; },
                     RuleFault::ClosingAfterFirstImpossible, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(RaceDay, PossibleRulesPass)
{
    race.clocks = {{"sixty", At(1, 5), At(1, 15), -1400}, {"thirty", At(1, 5), At(1, 15), 1400}};
    race.rules = {FlightTimeUnit::Milliseconds, 4000, TieBreak::LongerDistance,
                  kLongestRaceDays * kMsPerDay, PrizeRule::Share(10000)};
    EXPECT_NO_THROW(CheckRaceRules(race));
    race.rules.slowestSpeed = 1;
    race.rules.closesAfterFirstMs = 1;
    EXPECT_NO_THROW(CheckRaceRules(race));
}

}  // namespace
}  // namespace kongju

/*
 * Checks the race scoring functions against hand-worked figures: rounding of release-to-loft
 * distances, counting of flying time, and the finished results sheet. At and Place build the
 * instants and points, and NorthAtKm supplies places at exact distances, so expected metres and
 * speeds can be compared for equality. Distances and times are tested alone through parameterised
 * tables. The ResultsSheet fixture then feeds both into ComputeResults, and its tests change the
 * race or loft list before calling Sheet, which reads them at the moment of the call.
 */
#include "race/race.hpp"

#include "calc/float_checks.hpp"
#include "calc/flight_time.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <string>
#include <vector>

namespace kongju {
namespace {

// Instants of a race that starts on "day 1"; the origin is arbitrary.
constexpr EpochMs kDay1 = 1714521600000;  // 2024-05-01T00:00:00Z
constexpr EpochMs kHourMs = 3600000;

// Days count from 1 and kDay1 is midnight UTC, so At(2, 4, 31) is 04:31 UTC on the second day. The
// hour factor is 64-bit, but the minute and second products are plain int, which is ample for
// clock values.
EpochMs At(int day, int hour, int minute = 0, int second = 0, int ms = 0)
{
    return kDay1 + (day - 1) * 24 * kHourMs + hour * kHourMs + minute * 60000 + second * 1000 + ms;
}

// Longitude comes first. The whole angle goes into the degrees part as a decimal, leaving the two
// smaller parts zero, so 36 + 40/60 here is the same latitude as {36, 40, 0}.
TGeoPoint Place(long double lonDeg, long double latDeg)
{
    return {{lonDeg, 0, 0}, {latDeg, 0, 0}};
}

const TGeoPoint kOrigin = Place(0, 0);

// A place due north of kOrigin whose AirDistanceKm is exactly `km`, found by
// walking the latitude one single-precision step at a time.
TGeoPoint NorthAtKm(float km)
{
    // The division lands close to the wanted latitude but rounding can leave it a few steps off,
    // hence the walk that follows.
    float lat = static_cast<float>(km / KmPerDegreeLatitude);
    for (int step = 0; step < 64; ++step) {
        const float d = AirDistanceKm(kOrigin, Place(0, lat));
        if (d == km)
            return Place(0, lat);
        // Steps towards the pole when the distance is short and towards the equator when it is
        // long. Exact equality ends the walk; the cap of 64 steps stops it if two neighbouring
        // latitudes straddle km without hitting it.
        lat = std::nextafter(lat, d < km ? 90.0f : 0.0f);
    }
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs; FAIL would not compile here.
    ADD_FAILURE() << "no latitude gives " << km << " km";
    return kOrigin;
}

// ---- distances -------------------------------------------------------------

struct DistanceRow {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const DistanceRow& row, std::ostream* os) { *os << row.name; }
    TGeoPoint release, loft;
    DistancePrecision precision;
    // Expected result in metres for both precisions, so a decimetre row carries one decimal.
    long double metres;
};

class DistanceTable : public ::testing::TestWithParam<DistanceRow> {};

TEST_P(DistanceTable, RoundsTheWindowsKilometres)
{
    const DistanceRow& row = GetParam();
    const long double metres = RaceDistanceMetres(row.release, row.loft, row.precision);
    EXPECT_EQ(metres, row.metres);
    // Units per kilometre: 1000 metres or 10000 decimetres. Dividing by step / 1000 (1 or 10)
    // turns the rounded count back into metres: 266.7937927 km gives 2667938 decimetres, then
    // 266793.8 m. The comparison is exact, so the result has to come from one long double
    // division, as the literal's nearest value does.
    const long double step = row.precision == DistancePrecision::Metre ? 1000.0L : 10000.0L;
    EXPECT_EQ(metres, std::round(AirDistanceKm(row.release, row.loft) * step) / (step / 1000.0L));
}

const TGeoPoint kXuzhou{{117, 11, 0}, {34, 16, 0}};
const TGeoPoint kJinanLoft{{117, 0, 0}, {36, 40, 0}};  // 266.7937927 km from kXuzhou

// The two half-way rows use kilometre values that binary floating point holds exactly, so they are
// true ties. 1.03125 km is 10312.5 decimetres, which rounds to 10313 and gives 1031.3 m; ties to
// even would give 1031.2.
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

// The overflow has to leave RaceDistanceMetres as an exception with its text unchanged. On the
// results sheet the same kind of far-off place becomes Unranked::FloatFault instead.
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

// The second day opens a minute later and closes a minute earlier than the first, so applying one
// day's window to the other changes the total.
const std::vector<FlyingWindow> kTwoDays{{At(1, 4, 30), At(1, 19, 30)}, {At(2, 4, 31), At(2, 19, 29)}};

struct TimeRow {
    std::string name;
    friend void PrintTo(const TimeRow& row, std::ostream* os) { *os << row.name; }
    EpochMs release, arrival;
    // When false, the count is plain elapsed time and the windows are not consulted.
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

// Multi-day time is the overlap of release-to-arrival with the union of the windows, summed in
// milliseconds and cut to whole seconds once. Two shares of 600 ms make 1200 ms, so 1 second. In
// the overlapping row the evening runs on to 20:00, giving 14 h on day 1 plus 3 h 29 min on day 2,
// or 62940 s.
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
    // GoogleTest builds a new fixture for each test, so changes a test makes to race or lofts do
    // not reach the next one.
    RaceFacts race = [] {
        RaceFacts r;
        r.releasePoint = kOrigin;
        r.release = At(1, 6);
        r.closing = At(2, 18);
        return r;
    }();
    // Apart from three plain distances, these entries each provoke one reason: no coordinates, an
    // overflowing distance, a point flagged as a release point, and an ordinary loft that shares
    // the release point's position.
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

// Speeds work out as 45000 m / 40 min = 1125, and 30000 / 30 and 60000 / 60 both 1000. Equal
// speeds still get separate ranks 2, 3 and 4. CHN-0002 is entered before CHN-0001, so input order
// cannot produce the expected result.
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
    // Confirms the premise first: the speeds, both about 7500 m/min, tie as doubles. The order
    // below therefore depends on long double being wider than double and on the sort comparing the
    // unrounded value.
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
    // Repeats the two divisions in the same order to match to the last bit; 30000 * 60 / 7 could
    // round differently. The 7.999 s flight counts as 7 s, and the next line checks the result
    // against an independent figure.
    EXPECT_EQ(sheet[0].speed, Divide(30000.0L, Divide(7.0L, 60.0L)));
    EXPECT_NEAR(sheet[0].speed, 257142.857142857142857L, 1e-9L);
}

// The input is shuffled so that the sheet's order must come from sorting: the ranked bird first,
// then the unranked by arrival. The early and late rows miss the release and the closing by one
// second each, and 60 km in one second is 3600000 m/min, beyond the fastest speed allowed.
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
        // Row 0 is the ranked bird, so the unranked rows start at index 1.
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
    // A release point entry shows no distance although its coordinates are known, whereas the
    // ordinary loft at the same spot, in the next check, shows 0 m.
    EXPECT_FALSE(sheet[6].metres.has_value());
    EXPECT_EQ(sheet[7].metres, 0.0L);
}

TEST_F(ResultsSheet, WithoutAClosingTheLongestRaceCloses)
{
    race.closing.reset();
    // The limit is inclusive: an arrival exactly this long after release is ranked, however slow,
    // and one millisecond more is TooLong.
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

// Both arrivals have two faults. The first is before release and names an unknown loft; the second
// is after the day 2 closing and its distance would overflow. The time fault is the one reported.
TEST_F(ResultsSheet, TimeReasonsComeBeforeLoftReasons)
{
    const auto sheet = Sheet({{"a", "no-such-loft", At(1, 5)}, {"b", "far-off", At(3, 5)}});
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[0].reason, Unranked::BeforeRelease);
    EXPECT_EQ(sheet[1].reason, Unranked::AfterClosing);
}

// The rings are deliberately out of alphabetical order. Unlike ranked birds, unranked ones with
// equal arrivals are not ordered by ring, so the sort has to be stable for them.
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

// Neither the later entry without coordinates nor the one at 60 km may replace the first; taking
// the last would give 60000 m.
TEST_F(ResultsSheet, FirstLoftOfADuplicatedNameCounts)
{
    lofts = {{"twin", NorthAtKm(30.0f)}, {"twin", std::nullopt}, {"twin", NorthAtKm(60.0f)}};
    const auto sheet = Sheet({{"R", "twin", At(1, 7)}});
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].metres, 30000.0L);
    EXPECT_EQ(sheet[0].rank, 1);
}

// Rows come from arrivals, so none means an empty sheet and not an error.
TEST_F(ResultsSheet, EmptyInputsGiveAnEmptySheet)
{
    EXPECT_TRUE(ComputeResults(race, {}, {}).empty());
}

}  // namespace
}  // namespace kongju

/*
 * Checks the conversion of degrees, minutes and seconds to single-precision degrees, and the
 * distance in kilometres computed between two such points. Tables of named rows feed the
 * parameterised tests, most of which compare floats exactly, while separate tests cover a real
 * race, rounding, underflow and random places. Values too large for single precision must raise
 * FloatOverflow instead of giving infinity.
 */
#include "calc/air_distance.hpp"
#include "calc/float_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace kongju {
namespace {

TGeoPoint Place(long double lonDeg, long double latDeg)
{
    return {{lonDeg, 0, 0}, {latDeg, 0, 0}};
}

struct DistanceRow {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
    // instead of its raw bytes.
    friend void PrintTo(const DistanceRow& row, std::ostream* os) { *os << row.name; }
    TGeoPoint origin;
    TGeoPoint destination;
    float km;
};

class AirDistanceTable : public ::testing::TestWithParam<DistanceRow> {};

TEST_P(AirDistanceTable, GivesKilometresBothWays)
{
    const DistanceRow& row = GetParam();
    // Equality is exact, so a change in the order or width of the arithmetic that moves the last
    // bit fails here.
    EXPECT_EQ(AirDistanceKm(row.origin, row.destination), row.km);
    EXPECT_EQ(AirDistanceKm(row.destination, row.origin), row.km) << "not symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AirDistanceTable,
    ::testing::Values(
        DistanceRow{"identical_places", Place(117.5, 36.25), Place(117.5, 36.25), 0.0f},
        DistanceRow{"equator_one_degree_longitude", Place(0, 0), Place(1, 0),
                    static_cast<float>(KmPerDegreeLongitude)},
        DistanceRow{"one_degree_latitude", Place(117, 0), Place(117, 1),
                    static_cast<float>(KmPerDegreeLatitude)},
        // No wrap at the date line: the far way round, 358 degrees.
        DistanceRow{"date_line_is_not_wrapped", Place(179, 0), Place(-179, 0),
                    static_cast<float>(KmPerDegreeLongitude * 358)}),
    [](const auto& info) { return info.param.name; });

TEST(AirDistance, RealRaceMatchesKnownFigure)
{
    // A loft in Jinan and a release point near Xuzhou; the figure is the
    // formula worked independently in double precision, to 4 decimals.
    const TGeoPoint loft{{117, 0, 0}, {36, 40, 0}};
    const TGeoPoint release{{117, 11, 0}, {34, 16, 0}};
    // Singles near 266.8 lie about 0.00003 apart, so the tolerance allows a few steps of rounding.
    EXPECT_NEAR(AirDistanceKm(loft, release), 266.7938, 0.0001);
}

struct AngleRow {
    std::string name;
    friend void PrintTo(const AngleRow& row, std::ostream* os) { *os << row.name; }
    TDmsAngle angle;
    float degrees;
};

class DmsTable : public ::testing::TestWithParam<AngleRow> {};

TEST_P(DmsTable, AddsTheThreeFieldsWithTheirWeights)
{
    EXPECT_EQ(DmsToDegrees(GetParam().angle), GetParam().degrees);
}

// The fields carry their own signs and are summed: 1 + 29/60 + 60/3600 is 1.5, and 1 - 30/60 is
// 0.5. A western angle therefore needs the minus on its minutes too, as in -117 - 30/60 = -117.5.
INSTANTIATE_TEST_SUITE_P(
    Rows, DmsTable,
    ::testing::Values(AngleRow{"decimal_degrees", {1.5L, 0, 0}, 1.5f},
                      AngleRow{"degrees_and_minutes", {1, 30, 0}, 1.5f},
                      AngleRow{"sixty_seconds_carry", {1, 29, 60}, 1.5f},
                      AngleRow{"ninety_minutes", {0, 90, 0}, 1.5f},
                      AngleRow{"negative_minutes_reduce", {1, -30, 0}, 0.5f},
                      AngleRow{"seconds_only", {0, 0, 5400}, 1.5f},
                      AngleRow{"west_as_negative", {-117, -30, 0}, -117.5f}),
    [](const auto& info) { return info.param.name; });

TEST(DmsToDegrees, TypedDigitsEnterAsNearestSingle)
{
    const float degrees = DmsToDegrees({117.56774832L, 0, 0});
    EXPECT_EQ(degrees, static_cast<float>(117.56774832L));
    EXPECT_NE(static_cast<long double>(degrees), 117.56774832L);
    // Singles near 117 lie about 7.6e-6 apart, so rounding can miss by up to 3.8e-6. This number
    // misses by about 7e-7; another one might need a wider bound.
    EXPECT_LT(std::fabs(static_cast<long double>(degrees) - 117.56774832L), 1e-6L);
}

struct OverflowRow {
    std::string name;
    friend void PrintTo(const OverflowRow& row, std::ostream* os) { *os << row.name; }
    TGeoPoint origin;
    TGeoPoint destination;
};

class DistanceOverflow : public ::testing::TestWithParam<OverflowRow> {};

TEST_P(DistanceOverflow, RaisesFloatingPointOverflow)
{
    try {
        AirDistanceKm(GetParam().origin, GetParam().destination);
        FAIL() << "no error raised";
    } catch (const FloatOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
}

// The largest single is about 3.4e38. Minutes of 1e41 are 1.7e39 degrees, which is too large; 3e38
// fits, but the difference 6e38 does not. In distance_beyond_single the degrees still fit and the
// kilometres do not.
INSTANTIATE_TEST_SUITE_P(
    Rows, DistanceOverflow,
    ::testing::Values(OverflowRow{"degree_sum_beyond_single", Place(0, 0), Place(0, 1e39L)},
                      OverflowRow{"minutes_beyond_single", {{0, 1e41L, 0}, {0, 0, 0}}, Place(0, 0)},
                      OverflowRow{"difference_beyond_single", Place(3e38L, 0), Place(-3e38L, 0)},
                      OverflowRow{"distance_beyond_single", Place(3e38L, 0), Place(0, 0)},
                      OverflowRow{"extended_sum_overflows", {{1e4932L, 1e4932L, 0}, {0, 0, 0}},
                                  Place(0, 0)}),
    [](const auto& info) { return info.param.name; });

TEST(AirDistance, TinyValuesUnderflowSilently)
{
    // 1e-4000 needs a long double wider than double; it becomes zero as a single, and no error may
    // be raised.
    EXPECT_EQ(AirDistanceKm(Place(1e-4000L, 0), Place(0, 0)), 0.0f);
}

TEST(AirDistance, SymmetricOverRandomPlaces)
{
    // The fixed seed repeats the same places on each run with the same standard library, so a
    // failing case number can be found again.
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<long double> degrees(-180, 180), minutes(-90, 90);
    for (int i = 0; i < 5000; ++i) {
        // Latitudes are halved to stay within 90 degrees, though minutes and seconds can add up to
        // 1.525 more.
        const TGeoPoint a{{degrees(random), minutes(random), minutes(random)},
                          {degrees(random) / 2, minutes(random), minutes(random)}};
        const TGeoPoint b{{degrees(random), minutes(random), minutes(random)},
                          {degrees(random) / 2, minutes(random), minutes(random)}};
        ASSERT_EQ(AirDistanceKm(a, b), AirDistanceKm(b, a)) << "case " << i;
    }
}

}  // namespace
}  // namespace kongju

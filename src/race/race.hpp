#pragma once
// The association's race rules: distances from the release point, flight
// time inside the daily flying windows, speeds and the ranked results sheet.
// Pure functions over plain structs; no clock, no time zone, no text layer.

#include "calc/air_distance.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kongju {

// Milliseconds since 1970-01-01T00:00:00Z. Local dates and time zones are the
// callers' business.
using EpochMs = std::int64_t;

// Book-wide setting: whole metres, or the window's 4 decimals of a kilometre.
enum class DistancePrecision { Metre, Decimetre };

// Metres from the release point to a loft: AirDistanceKm (single precision)
// times 1000 in extended, rounded half away from zero to whole metres, or to
// 0.1 m for Decimetre. Throws FloatError as AirDistanceKm does.
long double RaceDistanceMetres(const TGeoPoint& release, const TGeoPoint& loft, DistancePrecision precision);

// One local day at the race's reference place.
struct SunTimes {
    EpochMs sunrise;
    EpochMs sunset;
};

struct FlyingWindow {
    EpochMs open;
    EpochMs close;
};

// A race closes at most this many days after its release. No race is flown
// for longer; a closing time beyond it is a mistyped year or month, caught
// when the race is set up rather than when its results span a year.
inline constexpr int kLongestRaceDays = 31;

// Association rule: birds fly from 30 minutes before sunrise to 30 minutes
// after sunset.
inline constexpr EpochMs kWindowMarginMs = 30 * 60 * 1000;

FlyingWindow WindowOf(const SunTimes& sun);

// Whole seconds (fraction dropped) counted for a bird released at `release`
// and clocked at `arrival`. Same-day race: arrival - release. Multi-day: the
// length of [release, arrival] inside the union of `windows` (any order, may
// overlap; an empty or inverted window counts nothing). Never negative: an
// arrival before the release gives 0.
std::int64_t EffectiveSeconds(EpochMs release, EpochMs arrival, bool multiDay,
                              std::span<const FlyingWindow> windows);

// `point` empty: the loft has no coordinates. `releasePoint`: the name is a
// release point's, not a loft's.
struct RaceLoft {
    std::string name;
    std::optional<TGeoPoint> point;
    bool releasePoint = false;
};

struct RaceArrival {
    std::string ring;
    std::string loft;
    EpochMs arrival;
};

// The fastest average a bird is ranked on, in metres per minute (240 km/h):
// beyond any racing pigeon's average over a race, so a faster figure is a
// mistyped clocking or coordinate, never a winner.
inline constexpr long double kFastestSpeed = 4000.0L;

struct RaceFacts {
    TGeoPoint releasePoint;
    EpochMs release = 0;
    std::optional<EpochMs> closing;     // arrivals after it are unranked
    bool multiDay = false;
    std::vector<FlyingWindow> windows;  // multi-day only: every day's window the race needs
    DistancePrecision precision = DistancePrecision::Metre;
    long double fastestSpeed = kFastestSpeed;  // m/min; a faster bird is unranked
};

enum class Unranked {
    None,
    BeforeRelease,
    AfterClosing,
    NoCoordinates,
    UnknownLoft,
    ZeroTime,
    FloatFault,
    NotALoft,      // clocked at a release point
    ZeroDistance,  // a loft on the release point: no distance, no speed
    TooLong,       // no closing time, and clocked past the longest race
    TooFast,       // faster than RaceFacts::fastestSpeed
};

struct ResultRow {
    int rank = 0;  // 1..n for ranked rows, 0 for unranked
    std::string ring, loft;
    std::optional<long double> metres;  // empty when there is no distance
    EpochMs arrival = 0;
    std::int64_t effectiveSeconds = 0;
    long double speed = 0;  // metres per minute, unrounded (ranked rows)
    Unranked reason = Unranked::None;
};

// The results sheet, one row per arrival. Speed = metres / (effective seconds
// / 60) in extended precision. Ranked rows first: speed descending, then the
// earlier arrival, then the ring (byte order). Unranked rows follow in arrival
// order (ties keep the input order), each with its reason; when several apply
// the first of: before the release, after the closing (or, without one,
// more than kLongestRaceDays after the release), loft not known, a
// release point named as the loft, loft without coordinates, a floating-point
// fault in its distance, a distance of zero, zero effective time, a
// floating-point fault in its speed, a speed beyond race.fastestSpeed. Nothing throws for a bad row: a
// FloatError makes the row unranked. Each loft's distance is computed once;
// when two lofts share a name the first one counts.
std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals);

}  // namespace kongju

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

// `point` empty: the loft has no coordinates.
struct RaceLoft {
    std::string name;
    std::optional<TGeoPoint> point;
};

struct RaceArrival {
    std::string ring;
    std::string loft;
    EpochMs arrival;
};

struct RaceFacts {
    TGeoPoint releasePoint;
    EpochMs release = 0;
    std::optional<EpochMs> closing;     // arrivals after it are unranked
    bool multiDay = false;
    std::vector<FlyingWindow> windows;  // multi-day only: every day's window the race needs
    DistancePrecision precision = DistancePrecision::Metre;
};

enum class Unranked { None, BeforeRelease, AfterClosing, NoCoordinates, UnknownLoft, ZeroTime, FloatFault };

struct ResultRow {
    int rank = 0;  // 1..n for ranked rows, 0 for unranked
    std::string ring, loft;
    std::optional<long double> metres;  // empty when there is no distance
    EpochMs arrival = 0;
    std::int64_t effectiveSeconds = 0;
    long double speed = 0;  // metres per minute, unrounded (ranked rows)
    Unranked reason = Unranked::None;
    std::string reasonText;  // UTF-8 words, or the FloatError's exact message
};

// The results sheet, one row per arrival. Speed = metres / (effective seconds
// / 60) in extended precision. Ranked rows first: speed descending, then the
// earlier arrival, then the ring (byte order). Unranked rows follow in arrival
// order (ties keep the input order), each with its reason; when several apply
// the first of: before the release, after the closing, loft not known, loft
// without coordinates, a floating-point fault in its distance, zero effective
// time. Nothing throws for a bad row: a FloatError makes the row unranked with
// the error's message. Each loft's distance is computed once; when two lofts
// share a name the first one counts.
std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals);

// The words for a reason (UTF-8). None and FloatFault have no fixed words
// (a fault row carries the error's message).
std::string UnrankedText(Unranked reason);

}  // namespace kongju

#pragma once
// Turns what the book holds about one race into the race layer's facts, asks
// it for the results and writes them out in local time. The race rules
// themselves live in src/race.

#include "book/book.hpp"
#include "book/result_sheet.hpp"

#include <vector>

namespace kongju {

struct RaceRecord {
    RaceSetup setup;
    Place release;
    Place reference;  // the release point unless another was named
    std::vector<OfficialSunTimes> sunTimes;
    std::vector<Place> lofts;          // the places the arrivals name that are in the book
    std::vector<RaceArrival> arrivals;  // in the order they came
    std::vector<RaceEntry> entries;     // in the order they came; empty: the race has none
    std::vector<ClockCheck> clocks;     // the lofts whose clocks were checked
    QDate lastArrivalDate;              // the latest local date of an arrival; invalid without any
    DistancePrecision precision = DistancePrecision::Metre;
};

// A multi-day race may span at most this many local dates, so that a
// mistyped year in a closing or arrival time is reported, not computed over.
inline constexpr int kMostRaceDays = 366;

// `computed` is asked only for the dates without official times. The
// race's arrivals are let go once the race layer has its rows.
ResultSheet AssembleResults(RaceRecord race, const SunSource& computed);

// Sun times from libnova at the place, in `zone`. Throws BookError, when
// asked, if the place has no coordinates.
SunSource ComputedSunTimes(const Place& place, const QTimeZone& zone);

}  // namespace kongju

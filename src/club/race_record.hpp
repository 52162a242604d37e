#pragma once
// Everything the book holds about one race that its results are worked out
// from, in the race layer's terms.

#include "club/arrival_change.hpp"
#include "club/place.hpp"
#include "club/race_setup.hpp"
#include "race/race.hpp"

#include <QDate>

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

}  // namespace kongju

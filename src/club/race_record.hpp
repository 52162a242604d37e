#pragma once
// Everything the book holds about one race that its results are worked out
// from, in the race layer's terms.

#include "club/arrival_change.hpp"
#include "club/place.hpp"
#include "club/race_setup.hpp"
#include "race/race.hpp"

#include <QDate>

#include <functional>
#include <optional>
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
    std::vector<ArrivalChange> changes = {};  // the race's hand changes, in the order made
};

// The record of the race were it set up as `setup`, as the book holds it
// now. Throws BookError when it cannot be had (the setup's zone is none the
// book can use, a place it names is gone).
using RecordUnder = std::function<RaceRecord(const RaceSetup& setup)>;

// How many arrivals' results differ between the race set up as `before`
// and as `after`, their records given by `record`; nullopt when the results
// under `after` cannot be worked out, as nothing then says which stay. The
// results layer's rules, handed to the book, which must not know them, for
// a change of setup it makes in one transaction.
using ResultsReach =
    std::function<std::optional<int>(const RecordUnder& record, const RaceSetup& before, const RaceSetup& after)>;

}  // namespace kongju

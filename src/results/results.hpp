#pragma once
// Turns what the book holds about one race into the race layer's facts, asks
// it for the results and writes them out in local time. The race rules
// themselves live in src/race.

#include "club/race_record.hpp"
#include "results/result_sheet.hpp"
#include "sun/sun_times.hpp"

#include <QTimeZone>

#include <vector>

namespace kongju {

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

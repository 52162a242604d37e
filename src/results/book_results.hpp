#pragma once
// A book's race as its results sheet: the book's record of it, through the
// pure rules of AssembleResults.

#include "book/book.hpp"
#include "club/race_record.hpp"
#include "results/result_sheet.hpp"
#include "sun/sun_times.hpp"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace kongju {

// The results as they stand. `computed` gives the sun times of dates the
// club entered none for; by default they are computed at the reference
// place in the race's zone.
ResultSheet ResultsOf(Book& book, const QString& race, const std::optional<SunSource>& computed = std::nullopt);

// How many arrivals' results (rank, flight time, speed, prize or the reason
// a bird is unranked) differ between the race set up as `before` and as
// `after`, their sheets compared bird by bird. A race whose results could
// not be worked out before has every result of `after` new; nullopt when
// `after`'s cannot be worked out either. What Book::UpdateRace and
// Book::ChangeRace are given to count a change of zone with.
std::optional<int> ChangedResults(const RecordUnder& record, const RaceSetup& before, const RaceSetup& after);

// Book::ZoneReach, counted by ChangedResults: how many of the race's
// arrivals would have another result were it flown in `zone`.
int ZoneReach(Book& book, const QString& race, const QTimeZone& zone);

}  // namespace kongju

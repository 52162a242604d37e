#pragma once
// The book's own settings, kept in its settings table: today the distance
// precision the results are worked out to.

#include "book/sql_connection.hpp"
#include "club/distance_precision.hpp"
#include "race/race.hpp"

#include <QString>
#include <QStringView>

#include <optional>

namespace kongju {

// Within the caller's transaction. A book that never had one set works to
// the metre; a value this program cannot read is refused, not guessed.
DistancePrecision StoredPrecision(SqlConnection& db);
void StorePrecision(SqlConnection& db, DistancePrecision precision);

}  // namespace kongju

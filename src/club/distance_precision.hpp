#pragma once
// The precision a book works its distances out to, in the words it keeps
// it by.

#include "race/race.hpp"

#include <QString>
#include <QStringView>

#include <optional>

namespace kongju {

// "metre" / "decimetre", as the book stores and the command line takes it.
QString PrecisionKey(DistancePrecision precision);
std::optional<DistancePrecision> ReadPrecision(QStringView text);

}  // namespace kongju

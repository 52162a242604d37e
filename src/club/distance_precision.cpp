#include "club/distance_precision.hpp"

namespace kongju {

QString PrecisionKey(DistancePrecision precision)
{
    return precision == DistancePrecision::Metre ? QStringLiteral("metre") : QStringLiteral("decimetre");
}

std::optional<DistancePrecision> ReadPrecision(QStringView text)
{
    for (const DistancePrecision precision : {DistancePrecision::Metre, DistancePrecision::Decimetre})
        if (text.trimmed() == PrecisionKey(precision))
            return precision;
    return std::nullopt;
}

}  // namespace kongju

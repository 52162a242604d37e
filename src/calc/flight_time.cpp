#include "calc/flight_time.hpp"

#include "calc/float_checks.hpp"

#include <cmath>

namespace kongju {
namespace {

std::int64_t ToWholeMilliseconds(double days)
{
    const long double ms = static_cast<long double>(days) * static_cast<long double>(kMsPerDay);
    // llrint rounds to nearest-even. Beyond 2^62 ms (146 million years) the
    // count is refused as an invalid operation, which also keeps the
    // difference and the next-day shift below from overflowing.
    constexpr long double kLimit = 4611686018427387904.0L;
    if (!(std::fabs(ms) < kLimit))
        throw FloatInvalidOperation();
    return std::llrint(ms);
}

}  // namespace

std::int64_t FlightSeconds(double release, double homing)
{
    const std::int64_t from = ToWholeMilliseconds(release);
    std::int64_t to = ToWholeMilliseconds(homing);
    if (to < from)
        to += kMsPerDay;  // homed after midnight
    return (to - from) / 1000;
}

long double FlightSpeed(double release, double homing, long double km)
{
    const long double minutes = static_cast<long double>(FlightSeconds(release, homing)) / 60.0L;
    return Divide(Checked(km * kMetresPerKm), minutes);
}

double HomingTime(double release, long double km, long double speed)
{
    const long double minutes = Divide(Checked(km * kMetresPerKm), speed);
    const long double days = minutes / 60.0L / 24.0L;
    return ToDouble(Checked(release + days));
}

long double LiveSpeed(double release, double now, long double km)
{
    const long double minutes =
        (static_cast<long double>(now) - static_cast<long double>(release)) * 24.0L * 60.0L;
    return Divide(Checked(km * kMetresPerKm), minutes);
}

double TimeOfDay(int hour, int minute, int second, int millisecond)
{
    const std::int64_t ms = std::int64_t{hour} * 3600000 + std::int64_t{minute} * 60000
                            + std::int64_t{second} * 1000 + millisecond;
    return static_cast<double>(static_cast<long double>(ms) / static_cast<long double>(kMsPerDay));
}

}  // namespace kongju

#include "sun/sun_times.hpp"

#include "calc/flight_time.hpp"

#include <QDateTime>

#include <libnova/precession.h>
#include <libnova/rise_set.h>
#include <libnova/solar.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kongju {
namespace {

constexpr double kUnixEpochJd = 2440587.5;
constexpr EpochMs kMsPerMinute = 60000;
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

double JulianDayOf(EpochMs ms)
{
    return kUnixEpochJd + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

EpochMs EpochMsOf(double jd)
{
    return std::llround((jd - kUnixEpochJd) * static_cast<double>(kMsPerDay));
}

// libnova 0.16's solar coordinates are referred to the J2000 equinox; the
// rise/set search needs them for the equinox of date, or every time comes out
// early by the precession since 2000 (about 1.6 minutes in 2026 at Beijing,
// growing some 4 seconds a year).
void SunOfDate(double jd, ln_equ_posn* position)
{
    ln_equ_posn j2000{};
    ln_get_solar_equ_coords(jd, &j2000);
    ln_get_equ_prec(&j2000, jd, position);
}

struct Events {
    std::vector<EpochMs> rises, sets;
};

// libnova answers the rise and the set within the day that follows the given
// instant; asking from the day before the local date to the day after it
// finds every event of that date, whatever the zone's offset from UT.
Events EventsAround(EpochMs dayStart, double longitudeDeg, double latitudeDeg)
{
    ln_lnlat_posn observer{longitudeDeg, latitudeDeg};  // east positive, as libnova takes it
    Events events;
    for (int day = -1; day <= 1; ++day) {
        ln_rst_time rst{};
        const int circumpolar = ln_get_body_rst_horizon(JulianDayOf(dayStart + day * kMsPerDay), &observer,
                                                        SunOfDate, LN_SOLAR_STANDART_HORIZON, &rst);
        if (circumpolar != 0 || !std::isfinite(rst.rise) || !std::isfinite(rst.set))
            continue;
        events.rises.push_back(EpochMsOf(rst.rise));
        events.sets.push_back(EpochMsOf(rst.set));
    }
    std::sort(events.rises.begin(), events.rises.end());
    std::sort(events.sets.begin(), events.sets.end());
    return events;
}

std::optional<EpochMs> FirstIn(const std::vector<EpochMs>& sorted, EpochMs from, EpochMs to)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    if (it == sorted.end() || *it >= to)
        return std::nullopt;
    return *it;
}

// To the nearest minute of the local clock (halves up), so that zones with
// odd seconds in their offset still show whole minutes.
EpochMs RoundToLocalMinute(EpochMs ms, const QTimeZone& zone)
{
    const EpochMs offset = static_cast<EpochMs>(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, zone))) * 1000;
    const EpochMs local = ms + offset + kMsPerMinute / 2;
    const EpochMs floored = local - ((local % kMsPerMinute) + kMsPerMinute) % kMsPerMinute;
    return floored - offset;
}

}  // namespace

std::optional<SunTimes> ComputeSunTimes(QDate date, double longitudeDeg, double latitudeDeg, const QTimeZone& zone)
{
    // Outside the years of the calendar in use the sun theory means nothing,
    // and instants near the ends of QDateTime's range would overflow.
    if (!date.isValid() || date.year() < kFirstYear || date.year() > kLastYear || !zone.isValid())
        return std::nullopt;
    const QDateTime start = date.startOfDay(zone);
    const QDateTime end = date.addDays(1).startOfDay(zone);
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    const EpochMs dayStart = start.toMSecsSinceEpoch();
    const EpochMs dayEnd = end.toMSecsSinceEpoch();

    const Events events = EventsAround(dayStart, longitudeDeg, latitudeDeg);
    const std::optional<EpochMs> rise = FirstIn(events.rises, dayStart, dayEnd);
    if (!rise)
        return std::nullopt;
    const std::optional<EpochMs> set = FirstIn(events.sets, *rise, *rise + kMsPerDay);
    if (!set)
        return std::nullopt;
    return SunTimes{RoundToLocalMinute(*rise, zone), RoundToLocalMinute(*set, zone)};
}

}  // namespace kongju

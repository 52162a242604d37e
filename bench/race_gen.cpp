#include "bench/race_gen.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace kongju::bench {
namespace {

constexpr Instant kSecond = 1000;
constexpr Instant kMinute = 60 * kSecond;
constexpr Instant kHour = 60 * kMinute;
constexpr Instant kDay = 24 * kHour;
// China has kept UTC+8 without daylight saving since 1991, so the race's
// local times map onto instants by one fixed offset.
constexpr Instant kZoneOffset = 8 * kHour;
constexpr std::chrono::year_month_day kFirstDay{std::chrono::year{2024}, std::chrono::May, std::chrono::day{18}};

// The standard distributions are implementation-defined; these are not, so
// every library and compiler draws the same race.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}
    // Uniform in [low, high].
    std::int64_t Between(std::int64_t low, std::int64_t high)
    {
        return low + static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Uniform in [0, 1).
    double Fraction() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_;
};

// Local midnight of race day `day` (0 = the release day) as an instant.
Instant DayStart(int day)
{
    const auto days = std::chrono::sys_days{kFirstDay}.time_since_epoch().count() + day;
    return static_cast<Instant>(days) * kDay - kZoneOffset;
}

Instant At(int day, int hour, int minute, int second = 0)
{
    return DayStart(day) + hour * kHour + minute * kMinute + second * kSecond;
}

std::string LocalText(Instant instant, bool withTime)
{
    const Instant local = instant + kZoneOffset;
    const Instant days = (local >= 0 ? local : local - kDay + 1) / kDay;
    const Instant inDay = local - days * kDay;
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    char text[64];
    if (withTime) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<long long>(inDay / kHour), static_cast<long long>(inDay % kHour / kMinute),
                      static_cast<long long>(inDay % kMinute / kSecond));
    } else {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    }
    return text;
}

// One coordinate surveyed to the hundredth of a second: the text a club
// keeps and the angle that text stands for. The seconds are an exact
// quotient, so the extended value is the correctly rounded decimal.
struct Surveyed {
    std::string text;
    TDmsAngle angle;
};

Surveyed Survey(std::int64_t hundredthsOfSecond)
{
    const std::int64_t degrees = hundredthsOfSecond / 360000;
    const std::int64_t minutes = hundredthsOfSecond / 6000 % 60;
    const std::int64_t hundredths = hundredthsOfSecond % 6000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld°%02lld′%02lld.%02lld″", static_cast<long long>(degrees),
                  static_cast<long long>(minutes), static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return {text, {static_cast<long double>(degrees), static_cast<long double>(minutes),
                   static_cast<long double>(hundredths) / 100.0L}};
}

GenPlace Place(std::string name, std::int64_t lonHundredths, std::int64_t latHundredths)
{
    const Surveyed lon = Survey(lonHundredths), lat = Survey(latHundredths);
    return {std::move(name), TGeoPoint{lon.angle, lat.angle}, lon.text, lat.text};
}

constexpr std::int64_t Hundredths(int degrees, int minutes) { return (degrees * 60LL + minutes) * 6000; }

struct Span {
    Instant from, to;
};

}  // namespace

std::optional<int> ArrivalCountOf(const char* text)
{
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (*end != '\0' || count < 1 || count > 10000000)
        return std::nullopt;
    return static_cast<int>(count);
}

GeneratedRace GenerateRace(int loftCount, int arrivalCount, std::uint64_t seed)
{
    Draw draw(seed);
    GeneratedRace race;
    race.name = "包头三日赛";
    race.zone = "Asia/Shanghai";
    race.releasePoint = Place("包头司放地", Hundredths(109, 50) + 2400, Hundredths(40, 39) + 3600);
    race.release = At(0, 6, 0);
    race.closing = At(2, 18, 0);
    race.releaseLocal = LocalText(race.release, true);
    race.closingLocal = LocalText(race.closing, true);

    // Official times at the release point; the window runs from half an hour
    // before sunrise to half an hour after sunset.
    constexpr std::array<std::array<int, 4>, 3> kSun{{{5, 21, 19, 46}, {5, 20, 19, 47}, {5, 19, 19, 48}}};
    for (int day = 0; day < 3; ++day) {
        const auto& [riseH, riseM, setH, setM] = kSun[static_cast<std::size_t>(day)];
        char rise[8], set[8];
        std::snprintf(rise, sizeof rise, "%d:%02d", riseH, riseM);
        std::snprintf(set, sizeof set, "%d:%02d", setH, setM);
        race.days.push_back({LocalText(DayStart(day), false), rise, set, At(day, riseH, riseM) - 30 * kMinute,
                             At(day, setH, setM) + 30 * kMinute});
    }

    race.lofts.reserve(static_cast<std::size_t>(loftCount));
    for (int i = 0; i < loftCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "鸽舍%04d", i + 1);
        if (i % 200 == 199) {
            race.lofts.push_back({name, std::nullopt, "", ""});
        } else {
            race.lofts.push_back(Place(name, draw.Between(Hundredths(116, 0), Hundredths(118, 0)),
                                       draw.Between(Hundredths(35, 20), Hundredths(36, 40))));
        }
    }

    // Where in the three days a bird is clocked, with the share of birds.
    const Span kFirstDayFlight{At(0, 13, 30), At(0, 20, 15)};
    const Span kSecondDayFlight{At(1, 4, 50), At(1, 20, 15)};
    const Span kThirdDayFlight{At(2, 4, 50), race.closing};
    const std::array kNights{Span{At(0, 20, 20), At(1, 4, 45)}, Span{At(1, 20, 20), At(2, 4, 45)}};
    const Span kBeforeRelease{At(0, 4, 30), race.release - kSecond};
    const Span kAfterClosing{race.closing + kSecond, At(2, 21, 0)};

    race.arrivals.reserve(static_cast<std::size_t>(arrivalCount));
    for (int i = 0; i < arrivalCount; ++i) {
        const double u = draw.Fraction();
        Span span{};
        if (u < 0.004) {
            span = kBeforeRelease;
        } else if (u < 0.006) {
            span = {race.release, race.release};  // clocked in the release second: no flying time
        } else if (u < 0.016) {
            span = kAfterClosing;
        } else if (u < 0.031) {
            span = kNights[static_cast<std::size_t>(draw.Between(0, 1))];
        } else if (u < 0.43) {
            span = kFirstDayFlight;
        } else if (u < 0.78) {
            span = kSecondDayFlight;
        } else {
            span = kThirdDayFlight;
        }
        const Instant arrival = span.from + draw.Between(0, (span.to - span.from) / kSecond) * kSecond;

        char ring[32];
        std::snprintf(ring, sizeof ring, "2024-%02lld-%07d", static_cast<long long>(draw.Between(1, 30)),
                      1000000 + i);
        std::string loft;
        if (draw.Fraction() < 0.002) {
            char name[32];
            std::snprintf(name, sizeof name, "鸽舍%04lld", static_cast<long long>(draw.Between(9001, 9020)));
            loft = name;  // a fancier who joined after the places were entered
        } else {
            loft = race.lofts[static_cast<std::size_t>(draw.Between(0, loftCount - 1))].name;
        }
        race.arrivals.push_back({ring, std::move(loft), arrival, LocalText(arrival, true)});
    }
    std::sort(race.arrivals.begin(), race.arrivals.end(), [](const GenArrival& a, const GenArrival& b) {
        return a.arrival != b.arrival ? a.arrival < b.arrival : a.ring < b.ring;
    });
    return race;
}

}  // namespace kongju::bench

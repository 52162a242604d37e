#pragma once
// A three-day race of the size a big club times, the same every run: the
// results benchmark computes it in memory and gen_race writes it as the CSV
// files and settings the command-line benchmarks feed to kongju.

#include "calc/air_distance.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kongju::bench {

// Milliseconds since 1970-01-01T00:00:00Z, as the race layer counts instants.
using Instant = std::int64_t;

inline constexpr std::uint64_t kRaceSeed = 20240518;

struct GenPlace {
    std::string name;
    std::optional<TGeoPoint> point;  // empty: a loft whose coordinates were never surveyed
    std::string longitude, latitude;  // as a secretary types them; "" when there is no point
};

// The official sunrise and sunset of one local day, and the flying window
// the club's rule makes of them.
struct GenDay {
    std::string date;             // yyyy-MM-dd
    std::string sunrise, sunset;  // H:mm
    Instant open = 0, close = 0;
};

struct GenArrival {
    std::string ring, loft;
    Instant arrival = 0;
    std::string local;  // yyyy-MM-dd HH:mm:ss in the race's zone
};

struct GeneratedRace {
    std::string name, zone;
    GenPlace releasePoint;
    std::string releaseLocal, closingLocal;  // yyyy-MM-dd HH:mm:ss
    Instant release = 0, closing = 0;
    std::vector<GenDay> days;
    std::vector<GenPlace> lofts;
    std::vector<GenArrival> arrivals;  // in clocking order
};

// Lofts around 117°E 36°N, released at Baotou 700 to 900 km away, clocked
// over three days. Besides the ordinary birds it holds every case a results
// table must rank apart: arrivals at night (outside every flying window),
// before the release, at the very release second, after the closing, at a
// loft without coordinates and at a loft that is not in the book.
// A count of clocked birds as typed (BENCH_ARRIVALS, gen_race's argument):
// 1 to 10,000,000, digits only; empty when the text is no such count.
std::optional<int> ArrivalCountOf(const char* text);

GeneratedRace GenerateRace(int loftCount = 2000, int arrivalCount = 100000, std::uint64_t seed = kRaceSeed);

}  // namespace kongju::bench

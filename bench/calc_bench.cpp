// AirDistanceKm beside a plain double-precision haversine, on the same inputs,
// to show what the extended arithmetic and the single-precision steps cost.
#include "calc/air_distance.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Pair {
    kongju::TGeoPoint a, b;
    double lon1, lat1, lon2, lat2;
};

std::vector<Pair> MakePairs()
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> lon(73, 135), lat(18, 53), minutes(0, 60);
    std::vector<Pair> pairs(1024);
    for (Pair& p : pairs) {
        p.a = {{std::floor(lon(random)), minutes(random), minutes(random)},
               {std::floor(lat(random)), minutes(random), minutes(random)}};
        p.b = {{std::floor(lon(random)), minutes(random), minutes(random)},
               {std::floor(lat(random)), minutes(random), minutes(random)}};
        auto deg = [](const kongju::TDmsAngle& x) {
            return static_cast<double>(x.degrees + x.minutes / 60 + x.seconds / 3600);
        };
        p.lon1 = deg(p.a.longitude);
        p.lat1 = deg(p.a.latitude);
        p.lon2 = deg(p.b.longitude);
        p.lat2 = deg(p.b.latitude);
    }
    return pairs;
}

// Mean earth radius 6371.0088 km (IUGG).
double Haversine(double lon1, double lat1, double lon2, double lat2)
{
    constexpr double kRadius = 6371.0088, kRad = M_PI / 180;
    const double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kRadius * std::asin(std::sqrt(h));
}

void BM_AirDistanceKm(benchmark::State& state)
{
    const std::vector<Pair> pairs = MakePairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & 1023];
        benchmark::DoNotOptimize(kongju::AirDistanceKm(p.a, p.b));
    }
}
BENCHMARK(BM_AirDistanceKm);

void BM_HaversineDouble(benchmark::State& state)
{
    const std::vector<Pair> pairs = MakePairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & 1023];
        benchmark::DoNotOptimize(Haversine(p.lon1, p.lat1, p.lon2, p.lat2));
    }
}
BENCHMARK(BM_HaversineDouble);

}  // namespace

BENCHMARK_MAIN();

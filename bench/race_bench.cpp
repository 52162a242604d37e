// ComputeResults on the three-day benchmark race beside the least a program
// could do for the same table: one AirDistanceKm per loft, the flying-window
// intersection per bird, the speed division and one std::sort. Before timing
// anything the two tables are compared row by row, so the baseline cannot be
// fast by computing something else.
#include "bench/race_gen.hpp"
#include "calc/air_distance.hpp"
#include "race/race.hpp"
#include "text/race_words.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using namespace kongju;

struct RaceInput {
    RaceFacts facts;
    std::vector<RaceLoft> lofts;
    std::vector<RaceArrival> arrivals;
};

// The race scripts/bench-book generates: BENCH_ARRIVALS clocked birds,
// 100,000 unless it says otherwise.
int ArrivalCount()
{
    const char* text = std::getenv("BENCH_ARRIVALS");
    if (!text || *text == '\0')
        return 100000;
    const std::optional<int> count = bench::ArrivalCountOf(text);
    if (!count) {
        std::fprintf(stderr, "race_bench: BENCH_ARRIVALS is a count from 1 to 10000000, not %s\n", text);
        std::exit(2);
    }
    return *count;
}

RaceInput MakeInput()
{
    const bench::GeneratedRace race = bench::GenerateRace(2000, ArrivalCount());
    RaceInput input;
    input.facts.releasePoint = race.releasePoint.point.value();
    input.facts.release = race.release;
    input.facts.closing = race.closing;
    input.facts.multiDay = true;
    for (const auto& day : race.days) {
        input.facts.windows.push_back({day.open, day.close});
    }
    input.facts.precision = DistancePrecision::Metre;
    for (const auto& loft : race.lofts) {
        input.lofts.push_back({loft.name, loft.point});
    }
    for (const auto& a : race.arrivals) {
        input.arrivals.push_back({a.ring, a.loft, a.arrival});
    }
    return input;
}

const RaceInput& Input()
{
    static const RaceInput input = MakeInput();
    return input;
}

struct BareRow {
    long double metres = 0;
    long double speed = 0;
    EpochMs arrival = 0;
    std::int64_t seconds = 0;
    std::uint32_t index = 0;  // into the arrivals
    bool ranked = false;
};

// The windows as disjoint spans in time order.
std::vector<FlyingWindow> Merged(std::vector<FlyingWindow> windows)
{
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.open < b.open; });
    std::vector<FlyingWindow> merged;
    for (const FlyingWindow& w : windows) {
        if (!merged.empty() && w.open <= merged.back().close) {
            merged.back().close = std::max(merged.back().close, w.close);
        } else {
            merged.push_back(w);
        }
    }
    return merged;
}

std::vector<BareRow> BareResults(const RaceInput& input)
{
    const RaceFacts& race = input.facts;
    const std::vector<FlyingWindow> windows = Merged(race.windows);

    std::unordered_map<std::string_view, std::optional<long double>> metres;
    metres.reserve(input.lofts.size());
    for (const RaceLoft& loft : input.lofts) {
        std::optional<long double> m;
        if (loft.point) {
            m = std::round(static_cast<long double>(AirDistanceKm(race.releasePoint, *loft.point)) * 1000.0L);
        }
        metres.emplace(loft.name, m);
    }

    std::vector<BareRow> rows(input.arrivals.size());
    for (std::size_t i = 0; i < input.arrivals.size(); ++i) {
        const RaceArrival& a = input.arrivals[i];
        BareRow& row = rows[i];
        row.index = static_cast<std::uint32_t>(i);
        row.arrival = a.arrival;
        const auto loft = metres.find(a.loft);
        if (loft == metres.end() || !loft->second || a.arrival < race.release
            || (race.closing && a.arrival > *race.closing)) {
            continue;
        }
        EpochMs flown = 0;
        for (const FlyingWindow& w : windows) {
            flown += std::max<EpochMs>(0, std::min(a.arrival, w.close) - std::max(race.release, w.open));
        }
        row.seconds = flown / 1000;
        if (row.seconds == 0) {
            continue;
        }
        row.metres = *loft->second;
        row.speed = row.metres / (static_cast<long double>(row.seconds) / 60.0L);
        row.ranked = true;
    }

    std::sort(rows.begin(), rows.end(), [&](const BareRow& a, const BareRow& b) {
        if (a.ranked != b.ranked) {
            return a.ranked;
        }
        if (!a.ranked) {
            return a.arrival != b.arrival ? a.arrival < b.arrival : a.index < b.index;
        }
        if (a.speed != b.speed) {
            return a.speed > b.speed;
        }
        if (a.arrival != b.arrival) {
            return a.arrival < b.arrival;
        }
        return input.arrivals[a.index].ring < input.arrivals[b.index].ring;
    });
    return rows;
}

// Both tables hold the same rows in the same order with the same figures;
// prints what the race holds, or the first difference.
bool SameTables(const RaceInput& input)
{
    const std::vector<ResultRow> results = ComputeResults(input.facts, input.lofts, input.arrivals);
    const std::vector<BareRow> bare = BareResults(input);
    if (results.size() != bare.size()) {
        std::fprintf(stderr, "race_bench: %zu result rows, %zu bare rows\n", results.size(), bare.size());
        return false;
    }
    std::map<std::string, int> unranked;
    for (std::size_t i = 0; i < bare.size(); ++i) {
        const ResultRow& r = results[i];
        const BareRow& b = bare[i];
        const bool same = r.ring == input.arrivals[b.index].ring && (r.rank > 0) == b.ranked
                          && (!b.ranked
                              || (r.rank == static_cast<int>(i) + 1 && r.metres == b.metres
                                  && r.effectiveSeconds == b.seconds && r.speed == b.speed));
        if (!same) {
            std::fprintf(stderr, "race_bench: row %zu differs: ComputeResults has ring %s rank %d (%s), bare loop ring %s\n",
                         i + 1, r.ring.c_str(), r.rank, UnrankedWords(r.reason).toStdString().c_str(), input.arrivals[b.index].ring.c_str());
            return false;
        }
        if (!b.ranked) {
            ++unranked[UnrankedWords(r.reason).toStdString()];
        }
    }
    std::printf("race: %zu lofts, %zu arrivals over %zu days; unranked:", input.lofts.size(), input.arrivals.size(),
                input.facts.windows.size());
    for (const auto& [reason, count] : unranked) {
        std::printf(" %s %d;", reason.c_str(), count);
    }
    std::printf(" both tables agree row by row\n");
    return true;
}

void BM_ComputeResults(benchmark::State& state)
{
    const RaceInput& input = Input();
    for (auto _ : state) {
        std::vector<ResultRow> rows = ComputeResults(input.facts, input.lofts, input.arrivals);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ComputeResults)->Unit(benchmark::kMillisecond);

void BM_BareLoop(benchmark::State& state)
{
    const RaceInput& input = Input();
    for (auto _ : state) {
        std::vector<BareRow> rows = BareResults(input);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!SameTables(Input())) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

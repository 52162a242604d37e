#include "race/race.hpp"

#include "calc/float_checks.hpp"
#include "calc/flight_time.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace kongju {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::size_t kPrefetchAhead = 8;

// Differences go through unsigned arithmetic: two extreme instants can lie
// further apart than an int64 holds, and the result is never negative here.
std::uint64_t SpanMs(EpochMs from, EpochMs to)
{
    return to > from ? static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) : 0;
}

std::int64_t WholeSeconds(std::uint64_t ms)
{
    return static_cast<std::int64_t>(ms / kMsPerSecond);
}

// Sorted by opening, overlapping or touching windows joined, empty ones gone,
// so that no stretch of time is counted twice.
std::vector<FlyingWindow> MergeWindows(std::span<const FlyingWindow> windows)
{
    std::vector<FlyingWindow> sorted;
    sorted.reserve(windows.size());
    for (const FlyingWindow& w : windows)
        if (w.close > w.open)
            sorted.push_back(w);
    std::sort(sorted.begin(), sorted.end(),
              [](const FlyingWindow& a, const FlyingWindow& b) { return a.open < b.open; });
    std::vector<FlyingWindow> merged;
    for (const FlyingWindow& w : sorted) {
        if (!merged.empty() && w.open <= merged.back().close)
            merged.back().close = std::max(merged.back().close, w.close);
        else
            merged.push_back(w);
    }
    return merged;
}

std::int64_t SecondsInWindows(EpochMs release, EpochMs arrival, std::span<const FlyingWindow> merged)
{
    std::uint64_t ms = 0;
    for (const FlyingWindow& w : merged)
        ms += SpanMs(std::max(w.open, release), std::min(w.close, arrival));
    return WholeSeconds(ms);
}

struct LoftDistance {
    std::optional<long double> metres;
    Unranked reason = Unranked::None;  // None, NotALoft, NoCoordinates, FloatFault or ZeroDistance
};

using DistanceMap = std::unordered_map<std::string_view, LoftDistance>;

DistanceMap DistancesOf(const RaceFacts& race, std::span<const RaceLoft> lofts)
{
    DistanceMap distances;
    distances.reserve(lofts.size());
    for (const RaceLoft& loft : lofts) {
        auto [it, added] = distances.try_emplace(loft.name);
        if (!added)
            continue;
        LoftDistance& d = it->second;
        if (loft.releasePoint) {
            d.reason = Unranked::NotALoft;
            continue;
        }
        if (!loft.point) {
            d.reason = Unranked::NoCoordinates;
            continue;
        }
        try {
            d.metres = RaceDistanceMetres(race.releasePoint, *loft.point, race.precision);
            // A bird that never left the release point has no speed to rank.
            if (*d.metres <= 0)
                d.reason = Unranked::ZeroDistance;
        } catch (const FloatError&) {
            d.reason = Unranked::FloatFault;
        }
    }
    return distances;
}

// Everything a row needs besides its strings, in arrival order.
struct Scored {
    long double speed = 0;
    std::int64_t seconds = 0;
    const LoftDistance* loft = nullptr;
    Unranked reason = Unranked::None;
};

Scored Score(const RaceArrival& arrival, const RaceFacts& race, const DistanceMap& distances,
             std::span<const FlyingWindow> merged)
{
    Scored s;
    const auto it = distances.find(arrival.loft);
    s.loft = it == distances.end() ? nullptr : &it->second;
    s.seconds = race.multiDay ? SecondsInWindows(race.release, arrival.arrival, merged)
                              : WholeSeconds(SpanMs(race.release, arrival.arrival));

    if (arrival.arrival < race.release)
        s.reason = Unranked::BeforeRelease;
    else if (race.closing && arrival.arrival > *race.closing)
        s.reason = Unranked::AfterClosing;
    else if (!race.closing && arrival.arrival - race.release > kLongestRaceDays * kMsPerDay)
        s.reason = Unranked::TooLong;
    else if (!s.loft)
        s.reason = Unranked::UnknownLoft;
    else if (s.loft->reason != Unranked::None)
        s.reason = s.loft->reason;
    else if (s.seconds == 0)
        s.reason = Unranked::ZeroTime;
    else {
        try {
            const long double minutes = Divide(static_cast<long double>(s.seconds), 60.0L);
            s.speed = Divide(*s.loft->metres, minutes);
            if (s.speed > race.fastestSpeed) {
                s.speed = 0;
                s.reason = Unranked::TooFast;
            }
        } catch (const FloatError&) {
            s.reason = Unranked::FloatFault;
        }
    }
    return s;
}

// What the ranked rows are sorted on: 16 bytes compared in double, so that
// ordering 100,000 of them moves little memory. Rounding to double never
// reverses two speeds, so only equal doubles need the exact speed, the
// arrival and the ring.
struct RankKey {
    double speed;
    std::size_t index;  // into the arrivals
};

struct LateKey {
    EpochMs arrival;
    std::size_t index;
};

// Indices of the arrivals in sheet order: ranked rows, then unranked ones.
std::vector<std::size_t> SheetOrder(const std::vector<Scored>& scored, std::span<const RaceArrival> arrivals)
{
    std::vector<RankKey> ranked;
    std::vector<LateKey> unranked;
    ranked.reserve(scored.size());
    for (std::size_t i = 0; i < scored.size(); ++i) {
        if (scored[i].reason == Unranked::None)
            ranked.push_back({static_cast<double>(scored[i].speed), i});
        else
            unranked.push_back({arrivals[i].arrival, i});
    }
    std::sort(ranked.begin(), ranked.end(), [&scored, arrivals](const RankKey& x, const RankKey& y) {
        if (x.speed != y.speed)
            return x.speed > y.speed;
        const long double a = scored[x.index].speed, b = scored[y.index].speed;
        if (a != b)
            return a > b;
        const RaceArrival& p = arrivals[x.index];
        const RaceArrival& q = arrivals[y.index];
        if (p.arrival != q.arrival)
            return p.arrival < q.arrival;
        return p.ring < q.ring;
    });
    // Equal arrivals keep their input order through the index.
    std::sort(unranked.begin(), unranked.end(), [](const LateKey& x, const LateKey& y) {
        return x.arrival != y.arrival ? x.arrival < y.arrival : x.index < y.index;
    });

    std::vector<std::size_t> order;
    order.reserve(scored.size());
    for (const RankKey& key : ranked)
        order.push_back(key.index);
    for (const LateKey& key : unranked)
        order.push_back(key.index);
    return order;
}

// Filled in place: a row returned by value would be moved once more, strings
// and all.
void FillRow(ResultRow& row, const RaceArrival& arrival, const Scored& s, int rank)
{
    row.rank = rank;
    row.ring = arrival.ring;
    row.loft = arrival.loft;
    if (s.loft)
        row.metres = s.loft->metres;
    row.arrival = arrival.arrival;
    row.effectiveSeconds = s.seconds;
    row.reason = s.reason;
    if (s.reason == Unranked::None)
        row.speed = s.speed;
}

}  // namespace

long double RaceDistanceMetres(const TGeoPoint& release, const TGeoPoint& loft, DistancePrecision precision)
{
    // A single has 24 significant bits, so km x 1000 and km x 10000 are exact
    // in extended and std::round (halves away from zero) rounds the true value:
    // the same figure as the window's 4-decimal kilometres.
    const long double km = AirDistanceKm(release, loft);
    if (precision == DistancePrecision::Decimetre)
        return std::round(km * 10000.0L) / 10.0L;
    return std::round(km * 1000.0L);
}

FlyingWindow WindowOf(const SunTimes& sun)
{
    return {sun.sunrise - kWindowMarginMs, sun.sunset + kWindowMarginMs};
}

std::int64_t EffectiveSeconds(EpochMs release, EpochMs arrival, bool multiDay,
                              std::span<const FlyingWindow> windows)
{
    if (!multiDay)
        return WholeSeconds(SpanMs(release, arrival));
    return SecondsInWindows(release, arrival, MergeWindows(windows));
}

std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals)
{
    const DistanceMap distances = DistancesOf(race, lofts);
    const std::vector<FlyingWindow> merged = race.multiDay ? MergeWindows(race.windows)
                                                           : std::vector<FlyingWindow>{};
    std::vector<Scored> scored;
    scored.reserve(arrivals.size());
    for (const RaceArrival& arrival : arrivals)
        scored.push_back(Score(arrival, race, distances, merged));
    const std::vector<std::size_t> order = SheetOrder(scored, arrivals);

    std::vector<ResultRow> sheet;
    sheet.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The rows are read in ranking order, all over the arrivals: ask for
        // them a few rows ahead instead of waiting on each one.
        if (k + kPrefetchAhead < order.size()) {
            __builtin_prefetch(&arrivals[order[k + kPrefetchAhead]]);
            __builtin_prefetch(&scored[order[k + kPrefetchAhead]]);
        }
        const Scored& s = scored[order[k]];
        FillRow(sheet.emplace_back(), arrivals[order[k]], s, s.reason == Unranked::None ? static_cast<int>(k + 1) : 0);
    }
    return sheet;
}

}  // namespace kongju

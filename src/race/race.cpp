#include "race/race.hpp"

#include "calc/float_checks.hpp"
#include "calc/flight_time.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <memory_resource>
#include <unordered_set>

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

constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

// Only instants centuries apart reach the limit; they are unranked anyway.
std::int64_t SaturatedMs(std::uint64_t ms)
{
    return ms > static_cast<std::uint64_t>(kMaxMs) ? kMaxMs : static_cast<std::int64_t>(ms);
}

EpochMs SaturatedSum(EpochMs a, std::int64_t b)
{
    EpochMs sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMaxMs : std::numeric_limits<EpochMs>::min();
    return sum;
}

// Exact products of two 64-bit figures for the clock correction.
__extension__ typedef __int128 Wide;

Wide Magnitude(Wide v)
{
    return v < 0 ? -v : v;
}

void CheckClock(const ClockCheck& clock)
{
    if (clock.checked <= clock.set)
        throw RaceRuleError(RuleFault::ClockCheckedBeforeSet, clock.loft);
    // The lowest int64 has no opposite: its correction would not fit.
    if (clock.errorMs == std::numeric_limits<std::int64_t>::min()
        || Magnitude(clock.errorMs) >= static_cast<Wide>(clock.checked) - clock.set)
        throw RaceRuleError(RuleFault::ClockErrorTooLarge, clock.loft);
}

bool WithinCheck(const ClockCheck& clock, EpochMs clocked)
{
    return clocked >= clock.set && clocked <= clock.checked;
}

// For a clock CheckClock took and a time inside its check.
std::int64_t CorrectionOf(const ClockCheck& clock, EpochMs clocked)
{
    const Wide span = static_cast<Wide>(clock.checked) - clock.set;
    const Wide scaled = static_cast<Wide>(clock.errorMs) * (static_cast<Wide>(clocked) - clock.set);
    Wide error = scaled / span;
    if (2 * Magnitude(scaled % span) >= span)
        error += scaled < 0 ? -1 : 1;
    // |error| <= |errorMs|, and errorMs is not the lowest int64: it fits.
    return -static_cast<std::int64_t>(error);
}

const char* FaultName(RuleFault fault)
{
    switch (fault) {
    case RuleFault::ClockCheckedBeforeSet:
        return "clock checked before it was set";
    case RuleFault::ClockErrorTooLarge:
        return "clock error as large as the time between setting and checking";
    case RuleFault::ClockCheckedTwice:
        return "one loft's clock checked twice";
    case RuleFault::ClockedOutsideCheck:
        return "arrival clocked outside its clock's set and check times";
    case RuleFault::PrizeShareOver100:
        return "prize share above 100 %";
    case RuleFault::SlowestSpeedImpossible:
        return "slowest speed below 1 m/min or above the fastest";
    case RuleFault::ClosingAfterFirstImpossible:
        return "closing after the first bird not within the longest race";
    }
    return "race rule";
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

std::uint64_t MsInWindows(EpochMs release, EpochMs arrival, std::span<const FlyingWindow> merged)
{
    std::uint64_t ms = 0;
    for (const FlyingWindow& w : merged)
        ms += SpanMs(std::max(w.open, release), std::min(w.close, arrival));
    return ms;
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

// Ring -> the loft it was entered for; empty for a race without entries.
using EntryMap = std::unordered_map<std::string_view, std::string_view>;

EntryMap EntriesOf(std::span<const RaceEntry> entries)
{
    EntryMap map;
    map.reserve(entries.size());
    for (const RaceEntry& entry : entries)
        map.try_emplace(entry.ring, entry.loft);
    return map;
}

using ClockMap = std::unordered_map<std::string_view, const ClockCheck*>;

// Whether `speed`, at the sheet's 4 decimals (halves away from zero), is
// below `limit`: the sheet never shows a bird at the limit as too slow.
bool ShownBelow(long double speed, int limit)
{
    return std::round(speed * 10000.0L) < static_cast<long double>(limit) * 10000.0L;
}

// Everything a row needs besides its strings, in arrival order.
struct Scored {
    long double speed = 0;
    EpochMs arrival = 0;  // corrected
    std::int64_t correction = 0;
    std::int64_t seconds = 0;
    std::int64_t ms = 0;  // the flight time the speed is worked out from
    const LoftDistance* loft = nullptr;
    Unranked reason = Unranked::None;
};

struct RaceLookups {
    DistanceMap distances;
    EntryMap entries;
    ClockMap clocks;
    std::vector<FlyingWindow> merged;
};

Scored Score(const RaceArrival& arrival, const RaceFacts& race, const RaceLookups& lookups)
{
    Scored s;
    s.arrival = arrival.arrival;
    if (!lookups.clocks.empty()) {
        if (const auto clock = lookups.clocks.find(arrival.loft); clock != lookups.clocks.end()) {
            if (!WithinCheck(*clock->second, arrival.arrival))
                throw RaceRuleError(RuleFault::ClockedOutsideCheck, arrival.loft, arrival.ring);
            s.correction = CorrectionOf(*clock->second, arrival.arrival);
            s.arrival = SaturatedSum(s.arrival, s.correction);
        }
    }
    const auto it = lookups.distances.find(arrival.loft);
    s.loft = it == lookups.distances.end() ? nullptr : &it->second;
    const std::uint64_t flown = race.multiDay ? MsInWindows(race.release, s.arrival, lookups.merged)
                                              : SpanMs(race.release, s.arrival);
    s.seconds = WholeSeconds(flown);
    const bool inMs = race.rules.flightTime == FlightTimeUnit::Milliseconds;
    s.ms = inMs ? SaturatedMs(flown) : SaturatedMs(static_cast<std::uint64_t>(s.seconds) * kMsPerSecond);

    // Only a race with entries pays for the look-up.
    const bool entered = !lookups.entries.empty();
    const auto entry = entered ? lookups.entries.find(arrival.ring) : lookups.entries.end();
    if (s.arrival < race.release)
        s.reason = Unranked::BeforeRelease;
    else if (race.closing && s.arrival > *race.closing)
        s.reason = Unranked::AfterClosing;
    else if (!race.closing && SpanMs(race.release, s.arrival) > static_cast<std::uint64_t>(kLongestRaceDays * kMsPerDay))
        s.reason = Unranked::TooLong;
    else if (entered && entry == lookups.entries.end())
        s.reason = Unranked::NotEntered;
    else if (entered && entry->second != arrival.loft)
        s.reason = Unranked::WrongLoft;
    else if (!s.loft)
        s.reason = Unranked::UnknownLoft;
    else if (s.loft->reason != Unranked::None)
        s.reason = s.loft->reason;
    else if (s.ms == 0)
        s.reason = Unranked::ZeroTime;
    else {
        try {
            // Whole seconds keep the division they always had; the same
            // second in milliseconds is the same real quotient, rounded once,
            // so it gives the same speed to the last bit.
            const long double minutes = inMs ? Divide(static_cast<long double>(s.ms), 60000.0L)
                                             : Divide(static_cast<long double>(s.seconds), 60.0L);
            s.speed = Divide(*s.loft->metres, minutes);
            if (s.speed > race.fastestSpeed) {
                s.speed = 0;
                s.reason = Unranked::TooFast;
            } else if (race.rules.slowestSpeed && ShownBelow(s.speed, *race.rules.slowestSpeed)) {
                s.speed = 0;
                s.reason = Unranked::TooSlow;
            }
        } catch (const FloatError&) {
            s.reason = Unranked::FloatFault;
        }
    }
    return s;
}

bool TimeReason(Unranked reason)
{
    return reason == Unranked::BeforeRelease || reason == Unranked::AfterClosing || reason == Unranked::TooLong;
}

// The race closes `after` past the first ranked arrival (or at the fixed
// closing, when that is earlier): later rows lose their other reasons to it,
// as time reasons come first.
void CloseAfterFirst(std::vector<Scored>& scored, const RaceFacts& race, std::int64_t after)
{
    std::optional<EpochMs> first;
    for (const Scored& s : scored)
        if (s.reason == Unranked::None && (!first || s.arrival < *first))
            first = s.arrival;
    if (!first)
        return;
    EpochMs closing = SaturatedSum(*first, after);
    if (race.closing)
        closing = std::min(closing, *race.closing);
    for (Scored& s : scored) {
        if (!TimeReason(s.reason) && s.arrival > closing) {
            s.reason = Unranked::AfterClosing;
            s.speed = 0;
        }
    }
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
std::vector<std::size_t> SheetOrder(const std::vector<Scored>& scored, std::span<const RaceArrival> arrivals,
                                    TieBreak tieBreak)
{
    std::vector<RankKey> ranked;
    std::vector<LateKey> unranked;
    ranked.reserve(scored.size());
    for (std::size_t i = 0; i < scored.size(); ++i) {
        if (scored[i].reason == Unranked::None)
            ranked.push_back({static_cast<double>(scored[i].speed), i});
        else
            unranked.push_back({scored[i].arrival, i});
    }
    const bool byDistance = tieBreak == TieBreak::LongerDistance;
    std::sort(ranked.begin(), ranked.end(), [&scored, arrivals, byDistance](const RankKey& x, const RankKey& y) {
        if (x.speed != y.speed)
            return x.speed > y.speed;
        const Scored& p = scored[x.index];
        const Scored& q = scored[y.index];
        if (p.speed != q.speed)
            return p.speed > q.speed;
        // A ranked row always has its distance.
        if (byDistance && *p.loft->metres != *q.loft->metres)
            return *p.loft->metres > *q.loft->metres;
        if (p.arrival != q.arrival)
            return p.arrival < q.arrival;
        return arrivals[x.index].ring < arrivals[y.index].ring;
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
void FillRow(ResultRow& row, const RaceArrival& arrival, const Scored& s, int rank, bool prize)
{
    row.rank = rank;
    row.ring = arrival.ring;
    row.loft = arrival.loft;
    if (s.loft)
        row.metres = s.loft->metres;
    row.arrival = s.arrival;
    row.clocked = arrival.arrival;
    row.correctionMs = s.correction;
    row.effectiveSeconds = s.seconds;
    row.effectiveMs = s.ms;
    row.prize = prize;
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
    return WholeSeconds(MsInWindows(release, arrival, MergeWindows(windows)));
}

std::int64_t EffectiveMs(EpochMs release, EpochMs arrival, bool multiDay, std::span<const FlyingWindow> windows)
{
    if (!multiDay)
        return SaturatedMs(SpanMs(release, arrival));
    return SaturatedMs(MsInWindows(release, arrival, MergeWindows(windows)));
}

RaceRuleError::RaceRuleError(RuleFault fault, std::string loft, std::string ring)
    : std::runtime_error(FaultName(fault)), fault_(fault), loft_(std::move(loft)), ring_(std::move(ring))
{
}

void CheckRaceRules(const RaceFacts& race)
{
    std::unordered_set<std::string_view> checked;
    for (const ClockCheck& clock : race.clocks) {
        CheckClock(clock);
        if (!checked.insert(clock.loft).second)
            throw RaceRuleError(RuleFault::ClockCheckedTwice, clock.loft);
    }
    const ClubRules& rules = race.rules;
    if (rules.prizes.kind == PrizeRule::Kind::Share && rules.prizes.value > 10000)
        throw RaceRuleError(RuleFault::PrizeShareOver100, {});
    if (rules.slowestSpeed
        && (*rules.slowestSpeed < 1 || static_cast<long double>(*rules.slowestSpeed) > race.fastestSpeed))
        throw RaceRuleError(RuleFault::SlowestSpeedImpossible, {});
    if (rules.closesAfterFirstMs
        && (*rules.closesAfterFirstMs < 1 || *rules.closesAfterFirstMs > kLongestRaceDays * kMsPerDay))
        throw RaceRuleError(RuleFault::ClosingAfterFirstImpossible, {});
}

std::int64_t ClockCorrectionMs(const ClockCheck& clock, EpochMs clocked)
{
    CheckClock(clock);
    if (!WithinCheck(clock, clocked))
        throw RaceRuleError(RuleFault::ClockedOutsideCheck, clock.loft);
    return CorrectionOf(clock, clocked);
}

std::size_t PrizePlaces(const PrizeRule& rule, std::size_t base)
{
    switch (rule.kind) {
    case PrizeRule::Kind::None:
        return 0;
    case PrizeRule::Kind::Share:
        if (rule.value > 10000)
            throw RaceRuleError(RuleFault::PrizeShareOver100, {});
        // Whole numbers throughout: 20 % of 1313 is 262.6, and 262 places.
        return static_cast<std::size_t>(static_cast<std::uint64_t>(base) * rule.value / 10000);
    case PrizeRule::Kind::Count:
        return rule.value;
    }
    return 0;
}

std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals)
{
    return ComputeResults(race, lofts, arrivals, {});
}

std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals, std::span<const RaceEntry> entries)
{
    CheckRaceRules(race);
    RaceLookups lookups{DistancesOf(race, lofts), EntriesOf(entries), {},
                        race.multiDay ? MergeWindows(race.windows) : std::vector<FlyingWindow>{}};
    for (const ClockCheck& clock : race.clocks)
        lookups.clocks.emplace(clock.loft, &clock);
    std::vector<Scored> scored;
    scored.reserve(arrivals.size());
    for (const RaceArrival& arrival : arrivals)
        scored.push_back(Score(arrival, race, lookups));
    if (race.rules.closesAfterFirstMs)
        CloseAfterFirst(scored, race, *race.rules.closesAfterFirstMs);
    const std::vector<std::size_t> order = SheetOrder(scored, arrivals, race.rules.tieBreak);
    const std::size_t prizePlaces = PrizePlaces(race.rules.prizes, entries.empty() ? arrivals.size()
                                                                                   : lookups.entries.size());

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
        const bool ranked = s.reason == Unranked::None;
        FillRow(sheet.emplace_back(), arrivals[order[k]], s, ranked ? static_cast<int>(k + 1) : 0,
                ranked && k < prizePlaces);
    }
    return sheet;
}

RaceSummary SummarizeResults(const RaceFacts& race, std::span<const RaceEntry> entries,
                             std::span<const ResultRow> sheet)
{
    RaceSummary summary;
    summary.entered = entries.empty() ? 0 : EntriesOf(entries).size();
    summary.arrivals = sheet.size();
    // Room for every row at once: a race of a million birds would otherwise
    // have the set grow and hash its rings again some twenty times. Its
    // nodes come from one pool, freed at once, not a million allocations.
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::unordered_set<std::string_view> homed(&pool);
    homed.reserve(sheet.size());
    for (const ResultRow& row : sheet) {
        if (row.rank > 0) {
            ++summary.ranked;
            homed.insert(row.ring);
        }
        if (row.prize)
            ++summary.prizeRows;
    }
    summary.homed = homed.size();
    if (summary.entered > 0) {
        const std::uint64_t n = summary.entered;
        summary.homedPermille = static_cast<std::int64_t>((2000 * static_cast<std::uint64_t>(summary.homed) + n) / (2 * n));
    }
    summary.prizePlaces = PrizePlaces(race.rules.prizes, entries.empty() ? sheet.size() : summary.entered);
    return summary;
}

bool HasFractionalTimes(const RaceFacts& race, std::span<const ResultRow> sheet)
{
    if (race.release % kMsPerSecond != 0)
        return true;
    return std::any_of(sheet.begin(), sheet.end(), [](const ResultRow& row) {
        return row.arrival % kMsPerSecond != 0 || row.clocked % kMsPerSecond != 0
            || row.effectiveMs % kMsPerSecond != 0;
    });
}

}  // namespace kongju

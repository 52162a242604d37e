#pragma once
// The association's race rules: distances from the release point, flight
// time inside the daily flying windows, speeds and the ranked results sheet.
// Pure functions over plain structs; no clock, no time zone, no text layer.

#include "calc/air_distance.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kongju {

// Milliseconds since 1970-01-01T00:00:00Z. Local dates and time zones are the
// callers' business.
using EpochMs = std::int64_t;

// Book-wide setting: whole metres, or the window's 4 decimals of a kilometre.
enum class DistancePrecision { Metre, Decimetre };

// Metres from the release point to a loft: AirDistanceKm (single precision)
// times 1000 in extended, rounded half away from zero to whole metres, or to
// 0.1 m for Decimetre. Throws FloatError as AirDistanceKm does.
long double RaceDistanceMetres(const TGeoPoint& release, const TGeoPoint& loft, DistancePrecision precision);

// One local day at the race's reference place.
struct SunTimes {
    EpochMs sunrise;
    EpochMs sunset;
};

struct FlyingWindow {
    EpochMs open;
    EpochMs close;
};

// A race closes at most this many days after its release. No race is flown
// for longer; a closing time beyond it is a mistyped year or month, caught
// when the race is set up rather than when its results span a year.
inline constexpr int kLongestRaceDays = 31;

// Association rule: birds fly from 30 minutes before sunrise to 30 minutes
// after sunset.
inline constexpr EpochMs kWindowMarginMs = 30 * 60 * 1000;

FlyingWindow WindowOf(const SunTimes& sun);

// Whole seconds (fraction dropped) counted for a bird released at `release`
// and clocked at `arrival`. Same-day race: arrival - release. Multi-day: the
// length of [release, arrival] inside the union of `windows` (any order, may
// overlap; an empty or inverted window counts nothing). Never negative: an
// arrival before the release gives 0.
std::int64_t EffectiveSeconds(EpochMs release, EpochMs arrival, bool multiDay,
                              std::span<const FlyingWindow> windows);

// The same time to the millisecond, nothing dropped; EffectiveSeconds is this
// divided by 1000, fraction dropped.
std::int64_t EffectiveMs(EpochMs release, EpochMs arrival, bool multiDay,
                         std::span<const FlyingWindow> windows);

// `point` empty: the loft has no coordinates. `releasePoint`: the name is a
// release point's, not a loft's.
struct RaceLoft {
    std::string name;
    std::optional<TGeoPoint> point;
    bool releasePoint = false;
};

struct RaceArrival {
    std::string ring;
    std::string loft;
    EpochMs arrival;  // as clocked, before any clock correction
};

// A bird basketed for the race: its ring and the loft it flies to. The other
// fields are the entry list's own columns, carried for the layers above and
// never read here.
struct RaceEntry {
    std::string ring;
    std::string loft;
    std::string owner = {}, colour = {}, sex = {}, eye = {};
};

// One loft's clock, set right at `set` and found `errorMs` off at `checked`
// (clock minus true time: positive when it runs fast, negative when slow).
// The error is taken to grow evenly from 0 at `set`, so an arrival clocked at
// t was `errorMs * (t - set) / (checked - set)` off; see ClockCorrectionMs.
struct ClockCheck {
    std::string loft;
    EpochMs set = 0;
    EpochMs checked = 0;
    std::int64_t errorMs = 0;
};

// What a ranked bird's flight time is counted in. WholeSeconds drops the
// fraction of a second, so two birds of one loft clocked in the same second
// have the same speed. Milliseconds keeps it, and is what the book's results
// count in; a race whose times are all whole seconds gives the same figures
// either way.
enum class FlightTimeUnit { WholeSeconds, Milliseconds };

// Equal exact speeds: the earlier arrival first, or the longer distance first
// (then, as by default, the earlier arrival); the ring (byte order) last.
enum class TieBreak { EarlierArrival, LongerDistance };

// How many ranked birds win a prize: none, `value` hundredths of a percent
// of the entered birds (of the arrivals when the race has no entries),
// rounded down (2000 is 20 %: 1313 entries give 262), or a fixed count of
// `value` places. Only ranked rows can be prize rows, so fewer may be marked.
struct PrizeRule {
    enum class Kind { None, Share, Count };
    Kind kind = Kind::None;
    std::uint32_t value = 0;

    static PrizeRule Share(std::uint32_t hundredthsOfPercent) { return {Kind::Share, hundredthsOfPercent}; }
    static PrizeRule Count(std::uint32_t places) { return {Kind::Count, places}; }
};

// A club's own rules for one race. The defaults are the book's rules so far:
// with them a race gives exactly the sheet it always gave.
struct ClubRules {
    FlightTimeUnit flightTime = FlightTimeUnit::WholeSeconds;
    // Whole metres per minute. A bird whose speed, as the sheet shows it (4
    // decimals, halves away from zero), is below it is unranked TooSlow; a
    // bird shown at exactly the limit is ranked.
    std::optional<int> slowestSpeed;
    TieBreak tieBreak = TieBreak::EarlierArrival;
    // The race closes this long after the first ranked bird's arrival,
    // counted on the clock (nights included in a multi-day race); 2 hours is
    // 7,200,000. When RaceFacts::closing is set too, the earlier of the two
    // closes the race. "First ranked" is under every other rule, so the bird
    // that starts this clock is always ranked itself.
    std::optional<std::int64_t> closesAfterFirstMs;
    PrizeRule prizes;
};

// The fastest average a bird is ranked on, in metres per minute (240 km/h):
// beyond any racing pigeon's average over a race, so a faster figure is a
// mistyped clocking or coordinate, never a winner.
inline constexpr long double kFastestSpeed = 4000.0L;

struct RaceFacts {
    TGeoPoint releasePoint;
    EpochMs release = 0;
    std::optional<EpochMs> closing;     // arrivals after it are unranked
    bool multiDay = false;
    std::vector<FlyingWindow> windows;  // multi-day only: every day's window the race needs
    DistancePrecision precision = DistancePrecision::Metre;
    long double fastestSpeed = kFastestSpeed;  // m/min; a faster bird is unranked
    ClubRules rules;
    std::vector<ClockCheck> clocks;  // at most one per loft; other lofts' clocks are taken as right
};

// Rules no race can have, found before any result is worked out. The words
// the user reads belong to the layer above; what() is for the log.
enum class RuleFault {
    ClockCheckedBeforeSet,  // ClockCheck::checked not after ClockCheck::set
    ClockErrorTooLarge,     // |errorMs| not below checked - set (the clock would stand still or run backwards), or the lowest int64
    ClockCheckedTwice,      // two checks for one loft
    ClockedOutsideCheck,    // an arrival of a checked loft clocked before its set or after its check time
    PrizeShareOver100,      // PrizeRule::Share above 10000 (100 %)
    SlowestSpeedImpossible, // slowestSpeed below 1, or above RaceFacts::fastestSpeed
    ClosingAfterFirstImpossible,  // closesAfterFirstMs below 1 ms or beyond kLongestRaceDays
};

class RaceRuleError : public std::runtime_error {
public:
    // `loft`: the loft of a clock fault, otherwise empty; `ring`: the bird
    // of ClockedOutsideCheck when ComputeResults finds it, otherwise empty.
    RaceRuleError(RuleFault fault, std::string loft, std::string ring = {});
    RuleFault fault() const noexcept { return fault_; }
    const std::string& loft() const noexcept { return loft_; }
    const std::string& ring() const noexcept { return ring_; }

private:
    RuleFault fault_;
    std::string loft_, ring_;
};

// Throws RaceRuleError for the first impossible rule of `race` (clock checks
// in order, then the prize share, the slowest speed, the closing after the
// first bird); for checking rules as they are typed.
void CheckRaceRules(const RaceFacts& race);

// Milliseconds to add to an arrival clocked at `clocked` on the checked
// clock to get the true time: minus the error at that moment,
// errorMs * (clocked - set) / (checked - set), worked out exactly and rounded
// to the millisecond, halves away from zero. 0 at `set`, -errorMs at
// `checked`; a fast clock gives a negative correction ("-1.400 s" is -1400).
// Throws RaceRuleError for an impossible check or a `clocked` outside
// [set, checked].
std::int64_t ClockCorrectionMs(const ClockCheck& clock, EpochMs clocked);

// Prize places the rule gives for `base` birds (entered, or arrivals).
std::size_t PrizePlaces(const PrizeRule& rule, std::size_t base);

enum class Unranked {
    None,
    BeforeRelease,
    AfterClosing,
    NoCoordinates,
    UnknownLoft,
    ZeroTime,
    FloatFault,
    NotALoft,      // clocked at a release point
    ZeroDistance,  // a loft on the release point: no distance, no speed
    TooLong,       // no closing time, and clocked past the longest race
    TooFast,       // faster than RaceFacts::fastestSpeed
    NotEntered,    // the race has entries, and not this ring
    WrongLoft,     // clocked for another loft than the one it was entered for
    TooSlow,       // slower than ClubRules::slowestSpeed
};

struct ResultRow {
    int rank = 0;  // 1..n for ranked rows, 0 for unranked
    std::string ring, loft;
    std::optional<long double> metres;  // empty when there is no distance
    EpochMs arrival = 0;  // the true time: as clocked plus correctionMs
    EpochMs clocked = 0;  // as clocked
    std::int64_t correctionMs = 0;  // the clock correction, 0 where the loft's clock was not checked
    std::int64_t effectiveSeconds = 0;  // effectiveMs / 1000, fraction dropped
    // The flight time the speed was worked out from: whole seconds (times
    // 1000) or milliseconds, as ClubRules::flightTime says.
    std::int64_t effectiveMs = 0;
    long double speed = 0;  // metres per minute, unrounded (ranked rows)
    bool prize = false;     // a ranked row within the prize places
    Unranked reason = Unranked::None;
};

// The results sheet, one row per arrival. Speed = metres / (effective seconds
// / 60) in extended precision, or metres / (effective ms / 60000) under
// FlightTimeUnit::Milliseconds (the same number for a whole second). Each
// arrival of a loft in race.clocks is first corrected (ClockCorrectionMs);
// every rule below reads the corrected time. Ranked rows first: speed
// descending, then race.rules.tieBreak, then the ring (byte order); the first
// PrizePlaces of them are prize rows. Unranked rows follow in arrival
// order (ties keep the input order), each with its reason; when several apply
// the first of: before the release, after the closing (or, without one,
// more than kLongestRaceDays after the release), after the closing that
// follows the first ranked bird, a ring not entered (only when `entries` is
// not empty), clocked for another loft than its entry's, loft not known, a
// release point named as the loft, loft without coordinates, a floating-point
// fault in its distance, a distance of zero, zero effective time, a
// floating-point fault in its speed, a speed beyond race.fastestSpeed, a
// speed below the slowest. Nothing throws for a bad row: a FloatError makes
// the row unranked. RaceRuleError is thrown for impossible rules
// (CheckRaceRules) and for an arrival outside its loft's clock check. Each
// loft's distance is computed once; when two lofts share a name the first
// one counts, and so does the first entry of a ring entered twice.
std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals,
                                      std::span<const RaceEntry> entries);

// A race without entries.
std::vector<ResultRow> ComputeResults(const RaceFacts& race, std::span<const RaceLoft> lofts,
                                      std::span<const RaceArrival> arrivals);

// The counts under a results sheet.
struct RaceSummary {
    std::size_t entered = 0;   // distinct entered rings; 0 for a race without entries
    std::size_t arrivals = 0;  // rows of the sheet
    std::size_t ranked = 0;    // ranked rows
    // Distinct rings of the ranked rows: a bird home after the closing, or
    // too slow, did not come home in the race.
    std::size_t homed = 0;
    // homed / entered in tenths of a percent, halves away from zero (2 of 3
    // is 667, shown "66.7 %"); empty without entries.
    std::optional<std::int64_t> homedPermille;
    std::size_t prizePlaces = 0;  // what the prize rule gives for the entries (or arrivals)
    std::size_t prizeRows = 0;    // rows marked as prizes: at most the ranked rows
};

// `sheet` as ComputeResults gave it for `race` and `entries`.
RaceSummary SummarizeResults(const RaceFacts& race, std::span<const RaceEntry> entries,
                             std::span<const ResultRow> sheet);

// Whether the release, or any arrival (true or as clocked) or flight time on
// the sheet, has a fraction of a second: only then need times be shown to
// the millisecond.
bool HasFractionalTimes(const RaceFacts& race, std::span<const ResultRow> sheet);

}  // namespace kongju

#pragma once
// The figures behind the results sheet's two pictures, worked out apart from
// any painting so that the printed sheet and the book window draw the same
// thing, and so that they can be checked on their own.

#include "race/race.hpp"
#include "results/result_sheet.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kongju {

struct ArrivalChartData {
    EpochMs release = 0;
    std::vector<EpochMs> arrivals;  // the birds to count home, any order
    bool multiDay = false;
    std::vector<FlyingWindow> windows;  // multi-day: the windows that count
};

// What the sheet's two pictures show: the ranked birds' arrivals (with the
// flying windows of a multi-day race) and their speeds.
ArrivalChartData ArrivalChartOf(const ResultSheet& sheet);
std::vector<long double> RankedSpeeds(const ResultSheet& sheet);

// `count` birds are home `elapsedMs` after the release.
struct ArrivalStep {
    std::int64_t elapsedMs = 0;
    std::int64_t count = 0;
    bool operator==(const ArrivalStep&) const = default;
};

// The cumulative count of birds home, one step per distinct arrival instant,
// in time order. Arrivals before the release are left out: they are not
// home from this race.
std::vector<ArrivalStep> ArrivalSteps(EpochMs release, std::span<const EpochMs> arrivals);

// A stretch of time in milliseconds since the release.
struct ElapsedSpan {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    bool operator==(const ElapsedSpan&) const = default;
};

// The parts of [release, until] outside every flying window (windows in any
// order, overlapping or empty), in time order: the nights of a multi-day
// race, which count no flying time. A same-day race has none.
std::vector<ElapsedSpan> ClosedSpans(EpochMs release, EpochMs until, bool multiDay,
                                     std::span<const FlyingWindow> windows);

// Equal-width bins on multiples of `width`: bin i holds the speeds in
// [start + i * width, start + (i + 1) * width).
struct SpeedBins {
    double start = 0;
    double width = 0;
    std::vector<std::int64_t> counts;
};

// Between 5 and about 40 bins (fewer for a handful of birds), of a width of
// 1, 2 or 5 times a power of ten near the Freedman-Diaconis width, so that a
// few stragglers neither flatten the bulk of the field nor split it into
// slivers. No speeds, no bins.
SpeedBins BinSpeeds(std::span<const long double> speeds);

// What the two pictures draw of a sheet, sorted and counted once: a race of a
// million birds takes a while to sort, too long to do at every draw or on a
// window's thread.
struct ChartFigures {
    ArrivalChartData arrivals;  // without its arrivals: `steps` counts them
    std::vector<ArrivalStep> steps;
    SpeedBins bins;
    std::int64_t speeds = 0;  // the ranked speeds `bins` holds
};
ChartFigures ChartFiguresOf(const ResultSheet& sheet);

// The smallest of 1, 2 or 5 times a power of ten that is at least `value`
// (> 0).
double NiceStepAtLeast(double value);

struct AxisTick {
    double value = 0;
    QString label;
};

struct Axis {
    double low = 0;
    double high = 1;
    double step = 1;
    std::vector<AxisTick> ticks;
};

struct AxisFit {
    double length = 0;  // of the axis, in the painter's units
    std::function<QString(double value, double step)> label;
    std::function<double(const QString& label)> extent;  // of a label along the axis
    double gap = 0;                                     // the least room between two labels
    bool extendToTick = true;  // the axis ends on a tick past `high`, or exactly at `high`
};

// Ticks at multiples of the first of `steps` (ascending) whose labels, centred
// on their ticks, keep `gap` apart along an axis of `fit.length` from `low`
// to `high`; the largest step when none does.
Axis FitAxis(double low, double high, std::span<const double> steps, const AxisFit& fit);

// 1, 2, 5, 10, 20, 50 ... up to at least `most`.
std::vector<double> CountSteps(double most);
// Multiples of a bin width, 1, 2, 5, 10 ... bins apart, up to at least `most`.
std::vector<double> BinSteps(double width, double most);
// Clock-friendly steps in milliseconds: 1, 2, 5, 10, 15, 20, 30 minutes, then
// 1, 2, 3, 4, 6, 12 hours, then whole days.
std::vector<double> TimeSteps(double mostMs);

// "6" (hours) for steps of whole hours, "1:30" otherwise.
QString ElapsedLabel(double elapsedMs, double stepMs);
// Digits enough to tell the ticks of `step` apart, no more.
QString StepLabel(double value, double step);

}  // namespace kongju

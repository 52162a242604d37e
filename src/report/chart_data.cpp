/*
 * Turns a results sheet into the numbers its charts are drawn from: a running count of birds home,
 * the spans closed to flying, a histogram of speeds, and axes with labelled ticks. ChartFiguresOf
 * takes a sheet through the first and third of these. For the axes, CountSteps, BinSteps and
 * TimeSteps list candidate tick steps from fine to coarse, and FitAxis takes the first whose
 * labels do not crowd each other. The functions share no state beyond constants, and times on the
 * charts are milliseconds since the release.
 */
#include "report/chart_data.hpp"

#include "calc/flight_time.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kongju {

// Arrivals are copied in the order of the ranked rows, which need not be time order; ArrivalSteps
// sorts them itself.
ArrivalChartData ArrivalChartOf(const ResultSheet& sheet)
{
    ArrivalChartData arrivals;
    arrivals.release = sheet.release.toMSecsSinceEpoch();
    arrivals.multiDay = sheet.multiDay;
    arrivals.windows = DayWindows(sheet.days);
    arrivals.arrivals.reserve(static_cast<std::size_t>(sheet.ranked.size()));
    for (const SheetRow& row : sheet.ranked)
        arrivals.arrivals.push_back(row.arrival);
    return arrivals;
}

std::vector<long double> RankedSpeeds(const ResultSheet& sheet)
{
    std::vector<long double> speeds;
    speeds.reserve(static_cast<std::size_t>(sheet.ranked.size()));
    for (const SheetRow& row : sheet.ranked)
        speeds.push_back(row.speed);
    return speeds;
}

namespace {

constexpr double kMostBins = 40;
constexpr double kFewestBins = 5;
// Multiples are found with a little slack so that 0.30000000000000004 is
// still three steps of 0.1.
constexpr double kSlack = 1e-9;

constexpr double kMinuteMs = 60 * 1000;
constexpr double kHourMs = 60 * kMinuteMs;
constexpr double kDayMs = static_cast<double>(kMsPerDay);

// Bins lie on multiples of `width`, not on `low`, and both end bins count: 1234 to 1301 at width
// 20 touches bins 61 to 65, so 5.
std::int64_t BinCount(double low, double high, double width)
{
    return static_cast<std::int64_t>(std::floor(high / width) - std::floor(low / width)) + 1;
}

// The next 1-2-5 value down (w x 0.39 lands just under it for each of the
// three ratios 2, 2.5 and 2).
double NiceStepBelow(double step)
{
    return NiceStepAtLeast(step * 0.39);
}

// Times 1.5 lands between this 1-2-5 value and the next, and rounding up then gives the next: 1,
// 2, 5, 10.
double NiceStepAbove(double step)
{
    return NiceStepAtLeast(step * 1.5);
}

// `low` stays where it is, even off a tick; only the top may be raised to a multiple of the step.
// From 0 to 7 with step 2 and extendToTick the axis ends at 8, with ticks 0, 2, 4, 6 and 8.
Axis BuildAxis(double low, double high, double step, const AxisFit& fit)
{
    Axis axis;
    axis.low = low;
    axis.step = step;
    axis.high = fit.extendToTick ? std::ceil(high / step - kSlack) * step : high;
    // Keeps the axis at least one step long, since LabelsKeepApart divides by its length.
    if (axis.high <= low)
        axis.high = low + step;
    const auto first = static_cast<std::int64_t>(std::ceil(low / step - kSlack));
    const auto last = static_cast<std::int64_t>(std::floor(axis.high / step + kSlack));
    for (std::int64_t k = first; k <= last; ++k) {
        // Multiplying afresh for each tick keeps rounding errors from adding up along the axis.
        const double value = static_cast<double>(k) * step;
        axis.ticks.push_back({value, fit.label(value, step)});
    }
    return axis;
}

bool LabelsKeepApart(const Axis& axis, const AxisFit& fit)
{
    const double scale = fit.length / (axis.high - axis.low);
    double previousExtent = 0;
    for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
        const double extent = fit.extent(axis.ticks[i].label);
        if (i > 0) {
            // Labels are taken as centred on their ticks, so each needs half its extent towards
            // its neighbour: extents 40 and 60 with a gap of 8 need 58 between ticks.
            const double room = (axis.ticks[i].value - axis.ticks[i - 1].value) * scale;
            if (room < (previousExtent + extent) / 2 + fit.gap)
                return false;
        }
        previousExtent = extent;
    }
    return true;
}

}  // namespace

// Arrivals before the release are left out. Birds home in the same millisecond share one step
// holding the count after the last of them: 5, 5 and 9 ms give {5, 2} and {9, 3}.
std::vector<ArrivalStep> ArrivalSteps(EpochMs release, std::span<const EpochMs> arrivals)
{
    std::vector<EpochMs> home;
    home.reserve(arrivals.size());
    std::copy_if(arrivals.begin(), arrivals.end(), std::back_inserter(home),
                 [release](EpochMs arrival) { return arrival >= release; });
    std::sort(home.begin(), home.end());
    std::vector<ArrivalStep> steps;
    std::int64_t count = 0;
    for (const EpochMs arrival : home) {
        ++count;
        const std::int64_t elapsed = arrival - release;
        if (!steps.empty() && steps.back().elapsedMs == elapsed)
            steps.back().count = count;
        else
            steps.push_back({elapsed, count});
    }
    return steps;
}

// Clips the windows to [release, until], then walks them in opening order and lists the gaps.
// Release 100, until 500 and windows 50-200 and 300-400 give closed spans 100-200 and 300-400
// after the release.
std::vector<ElapsedSpan> ClosedSpans(EpochMs release, EpochMs until, bool multiDay,
                                     std::span<const FlyingWindow> windows)
{
    if (!multiDay || until <= release)
        return {};
    std::vector<FlyingWindow> open;
    for (const FlyingWindow& window : windows) {
        const EpochMs from = std::max(window.open, release);
        const EpochMs to = std::min(window.close, until);
        if (from < to)
            open.push_back({from, to});
    }
    std::sort(open.begin(), open.end(),
              [](const FlyingWindow& a, const FlyingWindow& b) { return a.open < b.open; });
    std::vector<ElapsedSpan> closed;
    EpochMs cursor = release;  // everything before it is open or already listed
    for (const FlyingWindow& window : open) {
        if (window.open > cursor)
            closed.push_back({cursor - release, window.open - release});
        // The maximum stops a window lying inside an earlier one from moving the cursor back and
        // reporting open time as closed.
        cursor = std::max(cursor, window.close);
    }
    if (cursor < until)
        closed.push_back({cursor - release, until - release});
    return closed;
}

// Rounds up to 1, 2 or 5 times a power of ten: 37 gives 50, 70 gives 100. `value` must be above
// zero because of the logarithm.
double NiceStepAtLeast(double value)
{
    const double base = std::pow(10.0, std::floor(std::log10(value)));
    for (const double mantissa : {1.0, 2.0, 5.0})
        if (mantissa * base >= value * (1 - kSlack))
            return mantissa * base;
    return 10 * base;
}

SpeedBins BinSpeeds(std::span<const long double> speeds)
{
    std::vector<double> sorted;
    sorted.reserve(speeds.size());
    for (const long double speed : speeds)
        if (std::isfinite(speed))
            sorted.push_back(static_cast<double>(speed));
    if (sorted.empty())
        return {};
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double low = sorted.front();
    const double high = sorted.back();
    const double range = high - low;

    double width = 0;
    if (range <= 0) {
        // One speed, or all alike: one bin with the speed well inside it.
        width = NiceStepAtLeast(std::max(std::abs(low) / 100, 1.0));
    } else {
        // Quartiles are picked by index without interpolation: 9 speeds use the sorted entries 6
        // and 2.
        const double interquartile = sorted[3 * (n - 1) / 4] - sorted[(n - 1) / 4];
        const double count = static_cast<double>(n);
        // Freedman-Diaconis; Sturges when the middle half of the field is
        // one speed.
        const double raw = interquartile > 0 ? 2 * interquartile / std::cbrt(count)
                                             : range / (std::log2(count) + 1);
        width = NiceStepAtLeast(raw);
        while (static_cast<double>(BinCount(low, high, width)) > kMostBins)
            width = NiceStepAbove(width);
        // A small field is not asked for more bins than it has birds: 3 speeds need only 3 bins.
        // The loop below ends because the range is above zero here.
        const double fewest = std::min(kFewestBins, count);
        while (static_cast<double>(BinCount(low, high, width)) < fewest)
            width = NiceStepBelow(width);
    }

    SpeedBins bins;
    bins.width = width;
    const double first = std::floor(low / width);
    bins.start = first * width;
    bins.counts.assign(static_cast<std::size_t>(BinCount(low, high, width)), 0);
    const auto last = static_cast<std::int64_t>(bins.counts.size()) - 1;
    for (const double speed : sorted) {
        // Subtracting `first` makes the lowest speed's bin 0. A speed on an edge goes to the bin
        // above it: with width 20 and first 61, 1260 falls in bin 2, which starts at 1260.
        const auto index = static_cast<std::int64_t>(std::floor(speed / width) - first);
        ++bins.counts[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last))];
    }
    return bins;
}

ChartFigures ChartFiguresOf(const ResultSheet& sheet)
{
    ChartFigures figures;
    figures.arrivals = ArrivalChartOf(sheet);
    figures.steps = ArrivalSteps(figures.arrivals.release, figures.arrivals.arrivals);
    // The steps now carry what the chart needs of the arrivals, so the list is emptied; this must
    // come after ArrivalSteps has read it.
    figures.arrivals.arrivals = {};
    const std::vector<long double> speeds = RankedSpeeds(sheet);
    figures.bins = BinSpeeds(speeds);
    figures.speeds = static_cast<std::int64_t>(speeds.size());
    return figures;
}

// `steps` must run from fine to coarse. The last one is accepted even if its labels collide, so a
// non-empty list always yields a built axis; an empty one gives a default Axis.
Axis FitAxis(double low, double high, std::span<const double> steps, const AxisFit& fit)
{
    if (!(high > low))
        high = low + (steps.empty() ? 1.0 : steps.front());
    Axis axis;
    for (const double step : steps) {
        // Labels need at least `gap` between ticks; a step finer than that
        // cannot fit whatever its labels, and could mean a million ticks.
        const double top = fit.extendToTick ? std::ceil(high / step - kSlack) * step : high;
        const bool last = step == steps.back();
        // Taking at least one step as the span matches BuildAxis and avoids dividing by zero. A
        // step of 1 over 1000 units on a length of 500 leaves 0.5 between ticks, so a gap of 8
        // skips it.
        if (!last && step * fit.length / std::max(top - low, step) < fit.gap)
            continue;
        axis = BuildAxis(low, high, step, fit);
        if (last || LabelsKeepApart(axis, fit))
            return axis;
    }
    return axis;
}

// Ends with the first step that reaches `most`, so FitAxis has a coarse last resort: 37 gives 1,
// 2, 5, 10, 20, 50.
std::vector<double> CountSteps(double most)
{
    std::vector<double> steps{1};
    while (steps.back() < most)
        steps.push_back(NiceStepAbove(steps.back()));
    return steps;
}

// Steps are whole multiples of the bin width, so ticks fall on bin edges: width 20 and most 130
// give 20, 40, 100, 200.
std::vector<double> BinSteps(double width, double most)
{
    std::vector<double> steps{width};
    for (double bins = 1; steps.back() < most;) {
        bins = NiceStepAbove(bins);
        steps.push_back(bins * width);
    }
    return steps;
}

std::vector<double> TimeSteps(double mostMs)
{
    std::vector<double> steps;
    for (const double minutes : {1, 2, 5, 10, 15, 20, 30})
        steps.push_back(minutes * kMinuteMs);
    for (const double hours : {1, 2, 3, 4, 6, 12})
        steps.push_back(hours * kHourMs);
    // Day steps are added only while the list falls short of the range: three days add 1, 2 and 5
    // days.
    for (double days = 1; steps.back() < mostMs; days = NiceStepAbove(days))
        steps.push_back(days * kDayMs);
    return steps;
}

QString ElapsedLabel(double elapsedMs, double stepMs)
{
    const auto minutes = static_cast<std::int64_t>(std::llround(elapsedMs / kMinuteMs));
    // Whole-hour steps need no minutes, so four hours reads "4"; with a 30-minute step, 90 minutes
    // reads "1:30".
    if (std::fmod(stepMs, kHourMs) == 0)
        return QString::number(minutes / 60);
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString StepLabel(double value, double step)
{
    // Just enough decimals for the step: 0.05 gives 2, 0.1 gives 1, and 20 gives none.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - kSlack)));
    // A value nearer zero than half a step is set to plain zero, so a tiny negative remainder is
    // not shown as "-0".
    const double rounded = std::abs(value) < step / 2 ? 0.0 : value;
    return QString::number(rounded, 'f', decimals);
}

}  // namespace kongju

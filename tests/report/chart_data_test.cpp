// The figures behind the sheet's pictures: the running count of birds home,
// the nights of a multi-day race, the speed bins and the axis ticks.

#include "report/chart_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kongju {

void PrintTo(const ArrivalStep& step, std::ostream* out)
{
    *out << "{" << step.elapsedMs << ", " << step.count << "}";
}

void PrintTo(const ElapsedSpan& span, std::ostream* out)
{
    *out << "[" << span.fromMs << ", " << span.toMs << ")";
}

namespace {

constexpr EpochMs kMinute = 60 * 1000;
constexpr EpochMs kHour = 60 * kMinute;
constexpr EpochMs kDay = 24 * kHour;
constexpr EpochMs kRelease = 1714516200000;  // 2024-05-01 06:30 in Shanghai

TEST(ArrivalSteps, CountsBirdsHomeInTimeOrder)
{
    struct Case {
        const char* name;
        std::vector<EpochMs> arrivals;
        std::vector<ArrivalStep> steps;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one bird", {kRelease + kHour}, {{kHour, 1}}},
        {"out of order", {kRelease + 3 * kHour, kRelease + kHour, kRelease + 2 * kHour},
         {{kHour, 1}, {2 * kHour, 2}, {3 * kHour, 3}}},
        {"birds clocked together make one step of two",
         {kRelease + 2 * kHour, kRelease + kHour, kRelease + kHour},
         {{kHour, 2}, {2 * kHour, 3}}},
        {"a bird clocked before the release is not home from this race",
         {kRelease - kMinute, kRelease + kHour},
         {{kHour, 1}}},
        {"a bird clocked at the release counts at zero", {kRelease}, {{0, 1}}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ArrivalSteps(kRelease, test.arrivals), test.steps) << test.name;
}

TEST(ClosedSpans, NightsAreTheTimeOutsideEveryWindow)
{
    // Windows of 05:00-19:00 local (UTC+8) from the release day on.
    const auto window = [](int day) {
        const EpochMs midnight = kRelease - 6 * kHour - 30 * kMinute + day * kDay;
        return FlyingWindow{midnight + 5 * kHour, midnight + 19 * kHour};
    };
    const std::int64_t firstNight = 12 * kHour + 30 * kMinute;  // 19:00 from 06:30
    const std::int64_t secondMorning = firstNight + 10 * kHour;  // 05:00 next day
    struct Case {
        const char* name;
        bool multiDay;
        EpochMs until;
        std::vector<FlyingWindow> windows;
        std::vector<ElapsedSpan> closed;
    };
    const Case cases[] = {
        {"same-day race has no nights", false, kRelease + 2 * kDay, {window(0)}, {}},
        {"all home inside the first window", true, kRelease + 3 * kHour, {window(0), window(1)}, {}},
        {"one night between two windows", true, kRelease + 30 * kHour, {window(0), window(1)},
         {{firstNight, secondMorning}}},
        {"windows in any order", true, kRelease + 30 * kHour, {window(1), window(0)}, {{firstNight, secondMorning}}},
        {"overlapping windows merge", true, kRelease + 5 * kHour,
         {{kRelease, kRelease + 2 * kHour}, {kRelease + kHour, kRelease + 3 * kHour}},
         {{3 * kHour, 5 * kHour}}},
        {"after the last window closes is night too", true, kRelease + 14 * kHour, {window(0)},
         {{firstNight, 14 * kHour}}},
        {"released before the window opens", true, kRelease + 2 * kHour, {{kRelease + kHour, kRelease + 3 * kHour}},
         {{0, kHour}}},
        {"a day without a window is all night", true, kRelease + 2 * kDay, {window(0), window(2)},
         {{firstNight, firstNight + 10 * kHour + kDay}}},
        {"an empty or inverted window counts nothing", true, kRelease + 2 * kHour,
         {{kRelease + kHour, kRelease + kHour}, {kRelease + 2 * kHour, kRelease}},
         {{0, 2 * kHour}}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ClosedSpans(kRelease, test.until, test.multiDay, test.windows), test.closed) << test.name;
}

// The window and the sheet draw a race's pictures from its sheet: only the
// ranked birds, and the windows of the days that have one.
TEST(ArrivalChartOf, RankedBirdsAndTheWindowsOfDaysWithASun)
{
    const QTimeZone shanghai(QByteArrayLiteral("Asia/Shanghai"));
    const auto at = [&shanghai](int day, int hour) {
        return QDateTime(QDate(2024, 5, day), QTime(hour, 0), shanghai).toMSecsSinceEpoch();
    };
    ResultSheet sheet;
    sheet.release = QDateTime::fromMSecsSinceEpoch(kRelease, shanghai);
    sheet.multiDay = true;
    SheetDay lit;
    lit.date = QDate(2024, 5, 1);
    lit.open = at(1, 5);
    lit.close = at(1, 19);
    SheetDay dark;  // no sunrise or sunset that day
    dark.date = QDate(2024, 5, 2);
    SheetDay next = lit;
    next.date = QDate(2024, 5, 3);
    next.open = at(3, 5);
    next.close = at(3, 19);
    sheet.days = {lit, dark, next};
    SheetRow first;
    first.rank = 1;
    first.arrival = at(1, 10);
    first.speed = 1200.5L;
    SheetRow second = first;
    second.rank = 2;
    second.arrival = at(3, 8);
    second.speed = 300.25L;
    SheetRow unranked;
    unranked.arrival = at(1, 9);
    unranked.speed = 4500;
    unranked.reason = QStringLiteral("分速超过 4000 米/分");
    sheet.ranked = {first, second};
    sheet.unranked = {unranked};

    const ArrivalChartData data = ArrivalChartOf(sheet);
    EXPECT_EQ(data.release, kRelease);
    EXPECT_TRUE(data.multiDay);
    EXPECT_EQ(data.arrivals, (std::vector<EpochMs>{at(1, 10), at(3, 8)}))
        << "unranked_bird_drawn_coming_home";
    ASSERT_EQ(data.windows.size(), 2u) << "day_without_a_sun_given_a_window";
    EXPECT_EQ(data.windows[0].open, at(1, 5));
    EXPECT_EQ(data.windows[0].close, at(1, 19));
    EXPECT_EQ(data.windows[1].open, at(3, 5));
    EXPECT_EQ(data.windows[1].close, at(3, 19));
    EXPECT_EQ(RankedSpeeds(sheet), (std::vector<long double>{1200.5L, 300.25L}));

    // The window's figures, counted once off its thread, are the very ones
    // the printed sheet counts at its draw.
    const ChartFigures figures = ChartFiguresOf(sheet);
    EXPECT_EQ(figures.steps, ArrivalSteps(data.release, data.arrivals)) << "window_chart_counted_unranked_bird";
    EXPECT_EQ(figures.arrivals.release, data.release);
    EXPECT_TRUE(figures.arrivals.multiDay);
    EXPECT_EQ(figures.arrivals.windows.size(), data.windows.size());
    EXPECT_TRUE(figures.arrivals.arrivals.empty()) << "window_held_every_arrival_twice";
    const SpeedBins bins = BinSpeeds(RankedSpeeds(sheet));
    EXPECT_EQ(figures.bins.start, bins.start);
    EXPECT_EQ(figures.bins.width, bins.width);
    EXPECT_EQ(figures.bins.counts, bins.counts);
    EXPECT_EQ(figures.speeds, 2);

    sheet.ranked.clear();
    EXPECT_TRUE(ArrivalChartOf(sheet).arrivals.empty());
    EXPECT_TRUE(RankedSpeeds(sheet).empty());
    EXPECT_TRUE(ChartFiguresOf(sheet).steps.empty());
    EXPECT_TRUE(ChartFiguresOf(sheet).bins.counts.empty());
    EXPECT_EQ(ChartFiguresOf(sheet).speeds, 0);
}

TEST(NiceStepAtLeast, RoundsUpToOneTwoOrFive)
{
    const std::pair<double, double> cases[] = {{1, 1},    {1.01, 2},   {2, 2},     {2.5, 5},   {7, 10},
                                               {0.3, 0.5}, {0.1, 0.1}, {12, 20},   {99, 100},  {3e5, 5e5}};
    for (const auto& [value, step] : cases)
        EXPECT_DOUBLE_EQ(NiceStepAtLeast(value), step) << value;
}

std::int64_t Total(const SpeedBins& bins)
{
    return std::accumulate(bins.counts.begin(), bins.counts.end(), std::int64_t{0});
}

TEST(BinSpeeds, BinsHoldEverySpeedOnEdgesOfANiceWidth)
{
    // 100 speeds 1000, 1001 ... 1099: quartiles 1024 and 1074, so the
    // Freedman-Diaconis width is 2 x 50 / 100^(1/3) = 21.5, rounded up to
    // 50; two bins are too few to show a shape, so one size down: 20.
    std::vector<long double> even(100);
    std::iota(even.begin(), even.end(), 1000.0L);
    const SpeedBins bins = BinSpeeds(even);
    EXPECT_DOUBLE_EQ(bins.start, 1000);
    EXPECT_DOUBLE_EQ(bins.width, 20);
    EXPECT_EQ(bins.counts, (std::vector<std::int64_t>{20, 20, 20, 20, 20}));
}

TEST(BinSpeeds, Table)
{
    struct Case {
        const char* name;
        std::vector<long double> speeds;
        double start, width;
        std::vector<std::int64_t> counts;
    };
    const Case cases[] = {
        {"none", {}, 0, 0, {}},
        {"one bird sits inside its one bin", {1234.5678L}, 1220, 20, {1}},
        {"all alike", {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}, 1500, 20, {8}},
        // Range 200 over 2 birds: at least 2 bins, width 100.
        {"two birds", {1100, 1300}, 1100, 100, {1, 0, 1}},
        // Quartiles 1049.99 and 1150: 2 x 100.01 / 2 rounds up to 200, two
        // bins; 100 gives three; 50 the five wanted.
        {"a speed on an edge goes to the bin it starts", {1000, 1049.99L, 1050, 1099, 1100, 1150, 1199, 1200},
         1000, 50, {2, 2, 1, 2, 1}},
    };
    for (const Case& test : cases) {
        const SpeedBins bins = BinSpeeds(test.speeds);
        EXPECT_DOUBLE_EQ(bins.start, test.start) << test.name;
        EXPECT_DOUBLE_EQ(bins.width, test.width) << test.name;
        EXPECT_EQ(bins.counts, test.counts) << test.name;
    }
}

TEST(BinSpeeds, FieldsOfAnySizeGetAReadableNumberOfBins)
{
    std::mt19937 random(7);
    std::normal_distribution<double> bulk(1250, 60);
    for (const std::size_t birds : {3u, 10u, 100u, 1000u, 100000u}) {
        std::vector<long double> speeds;
        for (std::size_t i = 0; i < birds; ++i)
            speeds.push_back(bulk(random));
        speeds.push_back(180);  // a straggler home two days late
        const SpeedBins bins = BinSpeeds(speeds);
        EXPECT_EQ(Total(bins), static_cast<std::int64_t>(speeds.size())) << birds;
        EXPECT_GE(bins.counts.size(), std::min<std::size_t>(5, speeds.size())) << birds;
        EXPECT_LE(bins.counts.size(), 41u) << birds;
        EXPECT_DOUBLE_EQ(std::fmod(bins.start, bins.width), 0) << birds;
        EXPECT_DOUBLE_EQ(NiceStepAtLeast(bins.width), bins.width) << birds;
    }
}

// Labels as wide as 0.6 of a unit a character, in a 10-unit-high font.
AxisFit FitFor(double length, bool horizontal)
{
    AxisFit fit;
    fit.length = length;
    fit.label = StepLabel;
    fit.extent = [horizontal](const QString& label) { return horizontal ? 6.0 * label.size() : 10.0; };
    fit.gap = 8;
    return fit;
}

void ExpectApart(const Axis& axis, const AxisFit& fit, const std::string& name)
{
    ASSERT_GE(axis.ticks.size(), 2u) << name;
    const double scale = fit.length / (axis.high - axis.low);
    for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
        const double room = (axis.ticks[i].value - axis.ticks[i - 1].value) * scale;
        EXPECT_GE(room, (fit.extent(axis.ticks[i].label) + fit.extent(axis.ticks[i - 1].label)) / 2 + fit.gap)
            << name << " between " << axis.ticks[i - 1].label.toStdString() << " and "
            << axis.ticks[i].label.toStdString();
    }
}

TEST(FitAxis, CountLabelsNeverOverlapFromOneBirdToAHundredThousand)
{
    for (const double length : {60.0, 150.0, 400.0})
        for (const bool horizontal : {false, true})
            for (const double birds : {1.0, 2.0, 7.0, 10.0, 99.0, 101.0, 999.0, 12345.0, 99999.0, 100000.0}) {
                const AxisFit fit = FitFor(length, horizontal);
                const Axis axis = FitAxis(0, birds, CountSteps(birds), fit);
                const std::string name = std::to_string(birds) + " birds on " + std::to_string(length);
                ExpectApart(axis, fit, name);
                EXPECT_GE(axis.high, birds) << name;
                EXPECT_EQ(axis.ticks.front().label, QStringLiteral("0")) << name;
                EXPECT_DOUBLE_EQ(axis.ticks.back().value, axis.high) << name;
                // Whole birds: no tick between two counts.
                EXPECT_GE(axis.step, 1) << name;
            }
}

TEST(FitAxis, StepIsTheFinestThatFits)
{
    // 10 birds on 400 units: a step of 1 puts ticks 40 apart, room for
    // 10-unit labels 8 apart.
    EXPECT_DOUBLE_EQ(FitAxis(0, 10, CountSteps(10), FitFor(400, false)).step, 1);
    // On 100 units they are 10 apart, too close; 2 gives 20.
    EXPECT_DOUBLE_EQ(FitAxis(0, 10, CountSteps(10), FitFor(100, false)).step, 2);
}

TEST(FitAxis, BinEdgesStayInsideTheBinsAndAreMultiplesOfTheStep)
{
    const double start = 1150;
    const double width = 10;
    const double end = 1550;  // 40 bins
    AxisFit fit = FitFor(300, true);
    fit.extendToTick = false;
    const Axis axis = FitAxis(start, end, BinSteps(width, end - start), fit);
    ExpectApart(axis, fit, "bins");
    EXPECT_DOUBLE_EQ(axis.low, start);
    EXPECT_DOUBLE_EQ(axis.high, end);
    for (const AxisTick& tick : axis.ticks) {
        EXPECT_GE(tick.value, start);
        EXPECT_LE(tick.value, end);
        EXPECT_DOUBLE_EQ(std::fmod(tick.value, axis.step), 0) << tick.value;
    }
}

TEST(FitAxis, TimeTicksFallOnClockFriendlySteps)
{
    // Labels of 6 units a character on 350 units.
    AxisFit fit = FitFor(350, true);
    fit.label = ElapsedLabel;
    struct Case {
        const char* name;
        double lastMs;
        double step;
        const char* secondLabel;
    };
    const Case cases[] = {
        // Every 2 minutes: 25 ticks 14 apart, "0:02" needs 24 + 8.
        {"a short race in minutes", 50.0 * kMinute, 5.0 * kMinute, "0:05"},
        // Every 30 minutes: 19 intervals of 18, too close for "0:30".
        {"a day's race in hours", 9.5 * kHour, 1.0 * kHour, "1"},
        // Every 3 hours: 20 intervals of 17.5, and "57", "60" need 20.
        {"two and a half days in steps of four hours", 60.0 * kHour, 4.0 * kHour, "4"},
    };
    for (const Case& test : cases) {
        const Axis axis = FitAxis(0, test.lastMs, TimeSteps(test.lastMs), fit);
        ExpectApart(axis, fit, test.name);
        EXPECT_DOUBLE_EQ(axis.step, test.step) << test.name;
        EXPECT_EQ(axis.ticks.at(1).label.toStdString(), test.secondLabel) << test.name;
    }
}

TEST(Labels, DigitsEnoughForTheStep)
{
    EXPECT_EQ(StepLabel(1250, 50), QStringLiteral("1250"));
    EXPECT_EQ(StepLabel(1250.5, 0.5), QStringLiteral("1250.5"));
    EXPECT_EQ(StepLabel(0.30000000000000004, 0.1), QStringLiteral("0.3"));
    EXPECT_EQ(StepLabel(-1e-17, 0.1), QStringLiteral("0.0"));
    EXPECT_EQ(ElapsedLabel(90.0 * kMinute, 30.0 * kMinute), QStringLiteral("1:30"));
    EXPECT_EQ(ElapsedLabel(48.0 * kHour, 24.0 * kHour), QStringLiteral("48"));
}

}  // namespace
}  // namespace kongju

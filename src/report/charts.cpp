/*
 * Paints two charts with QPainter: a staircase of birds home over time, and a histogram of speeds.
 * Both lay themselves out through a Frame, which measures the font, fits the two axes and maps
 * values to painter coordinates. The order of calls matters: the count axis is fitted first
 * because its labels decide the plot's left edge, then the value axis is fitted to the width that
 * remains, and only then can anything be placed. Painting runs from back to front, with the axes
 * and texts last. The painter's state is saved on entry and restored on both ways out.
 */
#include "report/charts.hpp"

#include "report/chart_data.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kongju {

namespace {

const QColor kInk(0x33, 0x33, 0x33);
const QColor kMuted(0x77, 0x77, 0x77);
const QColor kGrid(0xDD, 0xDD, 0xDD);
const QColor kNight(0xE3, 0xE8, 0xF0);
const QColor kLine(0x1F, 0x5F, 0xA8);
// The colour of the curve at an alpha of 56 out of 255, so the grid and the night bands show
// through the area under it.
const QColor kFill(0x1F, 0x5F, 0xA8, 0x38);
const QColor kBar(0x4A, 0x86, 0xC8);

// The room around the plot and the helpers that place values in it.
class Frame {
public:
    // Keeps a reference to the painter, which must outlive the frame. The font is used here for
    // measuring only, so the painter has to be set to the same one before PaintAxes draws text.
    Frame(QPainter& painter, const QRectF& rect, const QFont& font)
        : painter_(painter), rect_(rect), metrics_(font, painter.device()), line_(metrics_.height())
    {
    }

    qreal line() const { return line_; }
    const QFontMetricsF& metrics() const { return metrics_; }

    // The counts axis depends only on the height left for the plot.
    void FitCounts(double most)
    {
        const qreal height = rect_.height() - Top() - Bottom();
        AxisFit fit;
        // At least one line, so a rectangle too small for the margins still gives the fit a
        // positive length.
        fit.length = std::max<qreal>(height, line_);
        fit.label = StepLabel;
        // Count labels are stacked vertically, so each takes up one line height whatever its text.
        // With the gap below, ticks end up at least 1.8 lines apart unless the largest step had to
        // be taken.
        fit.extent = [this](const QString&) { return line_; };
        fit.gap = line_ * 0.8;
        y_ = FitAxis(0, std::max(most, 1.0), CountSteps(most), fit);
        qreal widest = 0;
        for (const AxisTick& tick : y_.ticks)
            widest = std::max(widest, metrics_.horizontalAdvance(tick.label));
        // The left margin is the widest count label plus room for the tick mark, which is why the
        // count axis has to be fitted before the plot is known. The right margin leaves room for
        // the half of the last value label that sticks out past the plot.
        plot_ = rect_.adjusted(widest + line_ * 0.6, Top(), -metrics_.horizontalAdvance(QStringLiteral("0000")) * 0.6,
                               -Bottom());
    }

    void FitValues(double low, double high, std::span<const double> steps, bool extendToTick,
                   const std::function<QString(double, double)>& label)
    {
        AxisFit fit;
        // Needs the plot set by FitCounts. Labels here lie side by side, so their text width is
        // what counts.
        fit.length = std::max<qreal>(plot_.width(), line_);
        fit.label = label;
        fit.extent = [this](const QString& text) { return metrics_.horizontalAdvance(text); };
        fit.gap = line_ * 1.5;
        fit.extendToTick = extendToTick;
        x_ = FitAxis(low, high, steps, fit);
    }

    qreal X(double value) const
    {
        // Linear from the axis ends to the plot edges: on an axis from 0 to 8, the value 2 falls a
        // quarter of the way along. Values outside the axis land outside the plot, so callers clip
        // them first.
        return plot_.left() + (value - x_.low) / (x_.high - x_.low) * plot_.width();
    }
    qreal Y(double count) const
    {
        // Subtracted from the bottom because painter coordinates grow downwards.
        return plot_.bottom() - (count - y_.low) / (y_.high - y_.low) * plot_.height();
    }
    const QRectF& plot() const { return plot_; }
    const Axis& x() const { return x_; }

    void PaintGrid()
    {
        painter_.setPen(QPen(kGrid, line_ / 16));
        for (const AxisTick& tick : y_.ticks)
            painter_.drawLine(QPointF(plot_.left(), Y(tick.value)), QPointF(plot_.right(), Y(tick.value)));
    }

    // Axes, tick labels, the count's title above the counts and the value's
    // title under the values, and a note at the top right.
    void PaintAxes(const QString& countTitle, const QString& valueTitle, const QString& note)
    {
        const qreal tick = line_ * 0.25;
        painter_.setPen(QPen(kInk, line_ / 14));
        painter_.drawLine(plot_.bottomLeft(), plot_.topLeft());
        painter_.drawLine(plot_.bottomLeft(), plot_.bottomRight());
        for (const AxisTick& mark : y_.ticks) {
            const qreal y = Y(mark.value);
            painter_.drawLine(QPointF(plot_.left() - tick, y), QPointF(plot_.left(), y));
            // One line high and centred on the tick. It ends 0.4 lines left of the axis, which
            // clears the 0.25-line tick mark.
            painter_.drawText(QRectF(rect_.left(), y - line_ / 2, plot_.left() - rect_.left() - line_ * 0.4, line_),
                              Qt::AlignRight | Qt::AlignVCenter, mark.label);
        }
        for (const AxisTick& mark : x_.ticks) {
            const qreal x = X(mark.value);
            // The rectangle is a line wider than the label on each side and centred on the tick,
            // so the text's middle falls on the mark.
            const qreal half = metrics_.horizontalAdvance(mark.label) / 2 + line_;
            painter_.drawLine(QPointF(x, plot_.bottom()), QPointF(x, plot_.bottom() + tick));
            painter_.drawText(QRectF(x - half, plot_.bottom() + tick, 2 * half, line_), Qt::AlignCenter,
                              mark.label);
        }
        painter_.drawText(QRectF(rect_.left(), rect_.top(), rect_.width(), line_), Qt::AlignLeft | Qt::AlignVCenter,
                          countTitle);
        painter_.drawText(QRectF(plot_.left(), rect_.bottom() - line_, plot_.width(), line_), Qt::AlignCenter,
                          valueTitle);
        painter_.setPen(kMuted);
        painter_.drawText(QRectF(rect_.left(), rect_.top(), rect_.width(), line_),
                          Qt::AlignRight | Qt::AlignVCenter, note);
    }

private:
    // One line of title and half a line for the topmost count label, which is centred on its tick,
    // leave 0.1 lines spare.
    qreal Top() const { return line_ * 1.6; }                  // the count's title, half a label
    // A tick mark of 0.25 lines, a line of labels and a line of title leave 0.25 lines between the
    // two texts.
    qreal Bottom() const { return line_ * 2.5; }                // tick labels and the value's title

    QPainter& painter_;
    QRectF rect_;
    // Must be declared before `line_`: members are initialised in this order, and `line_` is read
    // from the metrics.
    QFontMetricsF metrics_;
    qreal line_;
    QRectF plot_;
    Axis x_, y_;
};

void PaintNothing(QPainter& painter, const QRectF& rect, const QString& words)
{
    painter.setPen(kMuted);
    painter.drawText(rect, Qt::AlignCenter, words);
}

}  // namespace

void PaintArrivalChart(QPainter& painter, const QRectF& rect, const ArrivalChartData& data, const QFont& font)
{
    PaintArrivalSteps(painter, rect, data, ArrivalSteps(data.release, data.arrivals), font);
}

void PaintArrivalSteps(QPainter& painter, const QRectF& rect, const ArrivalChartData& data,
                       std::span<const ArrivalStep> steps, const QFont& font)
{
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    if (steps.empty()) {
        PaintNothing(painter, rect, QStringLiteral("没有归巢记录"));
        painter.restore();
        return;
    }
    const double first = static_cast<double>(steps.front().elapsedMs);
    // At least one minute of range, so birds that all came home at one instant still get a time
    // axis.
    const double last = std::max(static_cast<double>(steps.back().elapsedMs), first + 60 * 1000);
    const auto home = steps.back().count;

    Frame frame(painter, rect, font);
    frame.FitCounts(static_cast<double>(home));
    // The axis starts on the tick at or before the first bird: hours of an
    // empty sky before it would squeeze the arrivals into a corner.
    const std::vector<double> timeSteps = TimeSteps(last - first);
    // Fitted twice, because the rounded start depends on a step that the first fit has to find.
    // With a first bird at 95 minutes and a step of 20, the second fit starts at 80.
    frame.FitValues(first, last, timeSteps, true, ElapsedLabel);
    frame.FitValues(std::floor(first / frame.x().step) * frame.x().step, last, timeSteps, true, ElapsedLabel);
    const QRectF plot = frame.plot();
    const qreal line = frame.line();

    // Nights, as far as the axis reaches.
    const auto axisEnd = static_cast<EpochMs>(std::llround(frame.x().high));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNight);
    const QString night = QStringLiteral("夜间");
    for (const ElapsedSpan& span : ClosedSpans(data.release, data.release + axisEnd, data.multiDay, data.windows)) {
        // Closed spans count from the release, but the axis may start later. On an axis from hour
        // 20, a night from 12 to 22 is painted from 20 to 22, and one that ended by hour 20 is
        // skipped.
        const double from = std::max(static_cast<double>(span.fromMs), frame.x().low);
        if (static_cast<double>(span.toMs) <= from)
            continue;
        const QRectF band(QPointF(frame.X(from), plot.top()),
                          QPointF(frame.X(static_cast<double>(span.toMs)), plot.bottom()));
        painter.drawRect(band);
        // The word is written only where it fits with half a line to spare on each side.
        if (band.width() > frame.metrics().horizontalAdvance(night) + line) {
            painter.setPen(kMuted);
            painter.drawText(QRectF(band.left(), band.top() + line * 0.2, band.width(), line), Qt::AlignCenter, night);
            // Without this the next band would be drawn with an outline.
            painter.setPen(Qt::NoPen);
        }
    }
    // After the nights, so the lines stay visible across them, and before the curve, which lies on
    // top.
    frame.PaintGrid();

    // A staircase; steps closer than a hair's breadth on the device merge
    // into one, so 100,000 birds cost no more than the page is wide.
    const qreal hair = line / 40;
    QPainterPath curve(QPointF(frame.X(frame.x().low), frame.Y(0)));
    qreal groupX = frame.X(static_cast<double>(steps.front().elapsedMs));
    double before = 0;
    double groupCount = 0;
    // A group is drawn once a step falls more than a hair past its start: a flat run at the old
    // count, then a riser to the new one. With steps at x 10 (1 bird), 10.01 (2) and 30 (5) and a
    // hair of 0.5, the risers go from 0 to 2 at x 10 and from 2 to 5 at x 30.
    for (const ArrivalStep& step : steps) {
        const qreal x = frame.X(static_cast<double>(step.elapsedMs));
        if (x > groupX + hair) {
            curve.lineTo(groupX, frame.Y(before));
            curve.lineTo(groupX, frame.Y(groupCount));
            before = groupCount;
            groupX = x;
        }
        // Counts are cumulative, so the group takes the latest one instead of a sum.
        groupCount = static_cast<double>(step.count);
    }
    // The loop draws a group when the next one begins, so the last group is still pending here.
    curve.lineTo(groupX, frame.Y(before));
    curve.lineTo(groupX, frame.Y(groupCount));
    // A copy, closed along the baseline for the fill; the curve itself stays open so that its
    // stroke has no line down the right side or along the bottom.
    QPainterPath area = curve;
    area.lineTo(groupX, frame.Y(0));
    area.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFill);
    painter.drawPath(area);
    painter.setBrush(Qt::NoBrush);
    // Mitred joins keep the stairs' corners square, and the flat cap ends the line exactly at the
    // last count.
    painter.setPen(QPen(kLine, line / 9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(curve);

    // The same test as in ElapsedLabel, so the unit in the title matches the form of the labels.
    const bool hours = std::fmod(frame.x().step, 60.0 * 60 * 1000) == 0;
    frame.PaintAxes(QStringLiteral("累计归巢（羽）"),
                    hours ? QStringLiteral("司放后经过的时间（小时）") : QStringLiteral("司放后经过的时间（时:分）"),
                    QStringLiteral("共 %1 羽").arg(home));
    painter.restore();
}

void PaintSpeedChart(QPainter& painter, const QRectF& rect, std::span<const long double> speeds, const QFont& font)
{
    PaintSpeedBins(painter, rect, BinSpeeds(speeds), static_cast<std::int64_t>(speeds.size()), font);
}

void PaintSpeedBins(QPainter& painter, const QRectF& rect, const SpeedBins& bins, std::int64_t birds,
                    const QFont& font)
{
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    // Returning here also protects the max_element below, whose result may not be dereferenced for
    // an empty range.
    if (bins.counts.empty()) {
        PaintNothing(painter, rect, QStringLiteral("没有计名次的成绩"));
        painter.restore();
        return;
    }
    const std::int64_t most = *std::max_element(bins.counts.begin(), bins.counts.end());
    const double end = bins.start + static_cast<double>(bins.counts.size()) * bins.width;

    Frame frame(painter, rect, font);
    frame.FitCounts(static_cast<double>(most));
    // The axis ends exactly at the last bin's right edge instead of running on to a tick. Steps
    // are multiples of the bin width, so ticks meet the edges of bars.
    frame.FitValues(bins.start, end, BinSteps(bins.width, end - bins.start), false, StepLabel);
    frame.PaintGrid();

    painter.setPen(Qt::NoPen);
    painter.setBrush(kBar);
    // The space between bars is 6% of a bin's width on the device, but no less than a thirtieth of
    // a line: a bin 50 units wide loses 3, half from each side.
    const qreal slit = std::max(frame.line() / 30, (frame.X(bins.width) - frame.X(0)) * 0.06);
    for (std::size_t i = 0; i < bins.counts.size(); ++i) {
        if (bins.counts[i] == 0)
            continue;
        // Computed from the index, so errors do not add up from bar to bar.
        const double from = bins.start + static_cast<double>(i) * bins.width;
        painter.drawRect(QRectF(QPointF(frame.X(from) + slit / 2, frame.Y(static_cast<double>(bins.counts[i]))),
                                QPointF(frame.X(from + bins.width) - slit / 2, frame.Y(0))));
    }
    frame.PaintAxes(QStringLiteral("羽数"), QStringLiteral("分速（米/分）"),
                    QStringLiteral("每格 %1 米/分，共 %2 羽").arg(StepLabel(bins.width, bins.width)).arg(birds));
    painter.restore();
}

}  // namespace kongju

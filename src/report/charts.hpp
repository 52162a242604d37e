#pragma once
// The results sheet's two pictures, painted from plain data into any painter
// and rectangle: the printed sheet draws them, and a window can too. Sizes
// follow the font as the painter's device measures it, so they come out
// alike on paper and on screen.

#include "report/chart_data.hpp"

#include <QFont>
#include <QRectF>

#include <span>
#include <vector>

class QPainter;

namespace kongju {

// Birds home (a running count) against the time since the release, the
// nights of a multi-day race shaded.
void PaintArrivalChart(QPainter& painter, const QRectF& rect, const ArrivalChartData& data, const QFont& font);

// The same from its figures already counted (ChartFiguresOf): nothing is
// sorted while painting.
void PaintArrivalSteps(QPainter& painter, const QRectF& rect, const ArrivalChartData& data,
                       std::span<const ArrivalStep> steps, const QFont& font);

// How the ranked speeds (metres per minute) spread: a histogram.
void PaintSpeedChart(QPainter& painter, const QRectF& rect, std::span<const long double> speeds,
                     const QFont& font);
// The same from the speeds already binned; `birds` is how many they are.
void PaintSpeedBins(QPainter& painter, const QRectF& rect, const SpeedBins& bins, std::int64_t birds,
                    const QFont& font);

}  // namespace kongju

// The pictures as painted: the nights of a multi-day race show as shaded
// bands where the windows are closed, and only there.

#include "report/charts.hpp"
#include "report/results_pdf.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace kongju {
namespace {

constexpr EpochMs kHour = 60 * 60 * 1000;
constexpr EpochMs kRelease = 1714516200000;  // 2024-05-01 06:30 in Shanghai
const QRgb kNight = qRgb(0xE3, 0xE8, 0xF0);

// Columns of the picture (by x) that are night-coloured just under the top
// of the plot, above the curve and the band's label.
std::vector<int> NightColumns(const QImage& image)
{
    std::vector<int> columns;
    const int y = image.height() * 15 / 100;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == kNight)
            columns.push_back(x);
    return columns;
}

// The window paints from figures counted once, the printed sheet from the
// arrivals at each draw: the same picture, pixel for pixel.
enum class From { kArrivals, kFigures };

QImage Painted(const ArrivalChartData& data, From from = From::kArrivals)
{
    QImage image(1000, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QString::fromUtf16(kSheetFamily));
    font.setPixelSize(12);
    if (from == From::kArrivals)
        PaintArrivalChart(painter, QRectF(0, 0, 1000, 400), data, font);
    else
        PaintArrivalSteps(painter, QRectF(0, 0, 1000, 400), data, ArrivalSteps(data.release, data.arrivals), font);
    painter.end();
    return image;
}

TEST(PaintArrivalChart, NightsAreShadedWhereTheWindowsAreClosed)
{
    // Windows 04:30-19:30 on two days; birds home up to 27 h after the
    // 06:30 release. The night runs from 13 h to 22 h after the release.
    ArrivalChartData data;
    data.release = kRelease;
    data.multiDay = true;
    data.windows = {{kRelease - 2 * kHour, kRelease + 13 * kHour}, {kRelease + 22 * kHour, kRelease + 37 * kHour}};
    for (int hour = 2; hour <= 27; ++hour)
        data.arrivals.push_back(kRelease + hour * kHour);

    const std::vector<int> night = NightColumns(Painted(data));
    ASSERT_FALSE(night.empty());
    // One band, 9 hours wide, starting 11 hours into an axis that runs from
    // the first bird (2 h) to a whole hour at or past the last (27 h): the
    // plot is most of the 1000 pixels, so the band is 9/26 of 800 to 9/25 of
    // 1000 wide and starts between 11/26 of 800 and 11/25 of 1000 plus the
    // left margin.
    const int width = night.back() - night.front() + 1;
    EXPECT_EQ(static_cast<int>(night.size()), width) << "one band without holes";
    EXPECT_GT(width, 9 * 800 / 26);
    EXPECT_LT(width, 9 * 1000 / 25);
    EXPECT_GT(night.front(), 11 * 800 / 26);
    EXPECT_LT(night.front(), 11 * 1000 / 25 + 60);

    EXPECT_EQ(Painted(data, From::kFigures), Painted(data)) << "window_chart_drawn_unlike_the_sheet";

    data.multiDay = false;
    EXPECT_TRUE(NightColumns(Painted(data)).empty()) << "a same-day race has no nights";
}

TEST(PaintArrivalChart, HundredThousandBirdsPaintAStaircaseNotAThicket)
{
    // Half the birds home within 41 minutes, the other half over the two
    // hours after: a curve that rises steeply, then gently, from the bottom
    // left of the plot to its top right.
    ArrivalChartData data;
    data.release = kRelease;
    for (int bird = 0; bird < 100000; ++bird)
        data.arrivals.push_back(kRelease + 3 * kHour + (bird < 50000 ? bird * 49 : 2450000 + (bird - 50000) * 147));
    const QImage image = Painted(data);

    // Each column of the picture: how many pixels have the line's colour,
    // and the highest of them.
    const auto isLine = [](QRgb pixel) { return qBlue(pixel) > 150 && qRed(pixel) < 80; };
    std::vector<int> tops;
    int thickest = 0, total = 0;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0, top = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (isLine(image.pixel(x, y))) {
                ++count;
                if (top < 0)
                    top = y;
            }
        }
        if (count == 0)
            continue;
        tops.push_back(top);
        thickest = std::max(thickest, count);
        total += count;
    }
    // One line across most of the picture...
    ASSERT_GT(static_cast<int>(tops.size()), image.width() / 2);
    // ...a pen's width thick wherever it is: it is never steeper than one
    // pixel up for one across, so a column crosses it in a few pixels. A
    // line of its own for each bird, up from the axis or out from the
    // release, would colour the area under the curve or a fan below it.
    EXPECT_LE(thickest, 8);
    EXPECT_LT(total, 4 * static_cast<int>(tops.size()));
    // It only ever rises from left to right (a pixel's wobble allowed for
    // the antialiasing), up to the top of the plot at the last bird.
    int falls = 0;
    for (std::size_t i = 1; i < tops.size(); ++i)
        falls += tops[i] > tops[i - 1] + 1 ? 1 : 0;
    EXPECT_EQ(falls, 0);
    EXPECT_LT(tops.back(), image.height() / 4);
    EXPECT_EQ(Painted(data, From::kFigures), image) << "window_chart_drawn_unlike_the_sheet";
}

TEST(PaintSpeedChart, FromItsBinsAsFromItsSpeeds)
{
    std::vector<long double> speeds;
    for (int bird = 0; bird < 5000; ++bird)
        speeds.push_back(900.0L + (bird * 37 % 400) + (bird % 7) / 10.0L);
    const auto painted = [](const std::function<void(QPainter&, const QRectF&, const QFont&)>& paint) {
        QImage image(600, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QString::fromUtf16(kSheetFamily));
        font.setPixelSize(12);
        paint(painter, QRectF(0, 0, 600, 300), font);
        painter.end();
        return image;
    };
    const QImage fromSpeeds = painted([&speeds](QPainter& painter, const QRectF& rect, const QFont& font) {
        PaintSpeedChart(painter, rect, speeds, font);
    });
    const SpeedBins bins = BinSpeeds(speeds);
    const QImage fromBins = painted([&bins](QPainter& painter, const QRectF& rect, const QFont& font) {
        PaintSpeedBins(painter, rect, bins, 5000, font);
    });
    EXPECT_EQ(fromBins, fromSpeeds) << "window_speed_chart_drawn_unlike_the_sheet";
    const QImage blank = painted([](QPainter&, const QRectF&, const QFont&) {});
    EXPECT_NE(fromSpeeds, blank);
}

}  // namespace
}  // namespace kongju

// A cell's text shaped once and painted from its glyphs is the text Qt lays
// out and draws itself: the same width, and a PDF the same to the byte.

#include "report/shaped_lines.hpp"

#include "report/results_pdf.hpp"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace kongju {
namespace {

struct Case {
    const char* name;
    QString text;
};

// Figures put together from their characters, and texts Qt has to shape
// whole: fonts changing inside them, pairs a font kerns, glyphs it joins.
const Case kCases[] = {
    {"ArrivalTime", QStringLiteral("2024-05-18 13:32:53.250")},
    {"Speed", QStringLiteral("2041.6781")},
    {"OneFigure", QStringLiteral("7")},
    {"FiguresAndSpaces", QStringLiteral(" 10 : 11 - 1.1 ")},
    {"RingWithLetters", QStringLiteral("CHN2024-09-0000002")},
    {"LoftOfIdeographsAndFigures", QStringLiteral("鸽舍1032")},
    {"LatinAndChineseMixed", QStringLiteral("鸽舍 10 Loft-10 (Müller & Søn) 飞翔")},
    {"KernedPairs", QStringLiteral("AV To Wa LT")},
    {"KernedCapitalsAmongFigures", QStringLiteral("AVATAR-2024 LTW 1:1 WAVY")},
    {"JoinedLetters", QStringLiteral("ffi fl office Nr. 12")},
    {"Fraction", QStringLiteral("1/2 3/4")},
    {"ArabicDigits", QStringLiteral("١٢٣ 123")},
    {"IdeographsOutsideTheBasicPlane", QStringLiteral("𠀀𠀁鸽")},
    {"RadicalsAndIdeographs", QStringLiteral("⽐比 ⻜飞")},
    {"Empty", QString()},
};

void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.name;
}

using Drawing = std::function<void(QPainter& painter, const QFont& font, QPaintDevice* device)>;

// The sheet's body type, and a type that kerns capitals (AV, To), as
// Nimbus Sans does not under Qt: a fallback where the sheet's is missing.
std::vector<QFont> Fonts()
{
    return {SheetFont(8.5), QFont(QStringLiteral("DejaVu Sans"), 9)};
}

// A PDF of one page in `font`, its date left out.
QByteArray Pdf(const QFont& font, const Drawing& draw)
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.setFont(font);
        draw(painter, font, &writer);
    }
    return QString::fromLatin1(pdf).remove(QRegularExpression(QStringLiteral("/CreationDate \\([^)]*\\)"))).toLatin1();
}

// A PDF writer whose file is thrown away: the device texts are measured for.
struct PdfDevice {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QPdfWriter writer{&buffer};
};

// Left edges and baselines off Qt's 1/64 grid, as a right-aligned cell's are.
const QPointF kAt[] = {{1000.3, 2000.7}, {1417.015625, 2500.1}, {3333.3333, 3000.99}};

class ShapedLinesTest : public testing::TestWithParam<Case> {};

TEST_P(ShapedLinesTest, WidthIsTheFontMetricsAdvance)
{
    PdfDevice device;
    QPdfWriter& writer = device.writer;
    for (const QFont& font : Fonts()) {
        ShapedLines lines(font, &writer);
        const QString& text = GetParam().text;
        // Asked twice: shaped the first time, then from what was kept.
        EXPECT_EQ(lines.Width(text), QFontMetricsF(font, &writer).horizontalAdvance(text)) << font.family().toStdString();
        EXPECT_EQ(lines.Width(text), QFontMetricsF(font, &writer).horizontalAdvance(text)) << font.family().toStdString();
    }
}

TEST_P(ShapedLinesTest, PaintsThePdfDrawTextDoes)
{
    const QString& text = GetParam().text;
    for (const QFont& font : Fonts()) {
        const QByteArray drawn = Pdf(font, [&](QPainter& painter, const QFont&, QPaintDevice*) {
            for (const QPointF& at : kAt)
                painter.drawText(at, text);
        });
        const QByteArray shaped = Pdf(font, [&](QPainter& painter, const QFont& type, QPaintDevice* device) {
            ShapedLines lines(type, device);
            for (const QPointF& at : kAt)
                lines.Draw(painter, at.x(), at.y(), text);
        });
        EXPECT_EQ(shaped, drawn) << font.family().toStdString();
    }
}

// Figures and rings are put together from their characters, not kept one by
// one: a big race's ranks, rings, times and speeds would otherwise be shaped
// whole and held in memory, every one of them different.
TEST(ShapedLines, KeepsTheTextsItShapesAndNoFigures)
{
    PdfDevice device;
    QPdfWriter& writer = device.writer;
    const QFont font = SheetFont(8.5);
    const QFontMetricsF metrics(font, &writer);
    ShapedLines lines(font, &writer);
    for (int i = 0; i < 200; ++i) {
        const QString time = QStringLiteral("2024-05-18 13:%1:%2.%3").arg(i / 60).arg(i % 60).arg(i);
        const QString ring = QStringLiteral("CHN2024-09-%1").arg(i, 7, 10, QLatin1Char('0'));
        for (const QString& figures : {time, ring})
            EXPECT_EQ(lines.Width(figures), metrics.horizontalAdvance(figures)) << figures.toStdString();
    }
    EXPECT_EQ(lines.KeptTexts(), 0);
    for (int i = 0; i < 200; ++i)
        lines.Width(QStringLiteral("鸽舍%1").arg(i % 20));
    EXPECT_EQ(lines.KeptTexts(), 20);
}

INSTANTIATE_TEST_SUITE_P(Texts, ShapedLinesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kongju

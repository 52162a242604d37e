#include "report/shaped_lines.hpp"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace kongju {

namespace {

// What the figures of a results table are written with. Letters stay out:
// a font may join them three at a time (Nimbus Sans makes "Nr." one glyph,
// №), which no check of pairs would see.
constexpr char16_t kFigures[] = u"0123456789-.: ";

// Where Qt puts a text drawn at `at`: on its 1/64 grid, cut towards zero.
qreal OnGlyphGrid(qreal at)
{
    return std::trunc(at * 64) / 64;
}

}  // namespace

ShapedLines::ShapedLines(const QFont& font, QPaintDevice* device) : metrics_(font, device)
{
    layout_.setFont(QFont(font, device));
    // As QPainter::drawText lays out a line: left to right, whatever the
    // text starts with, and never wrapped.
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    LearnFigures();
}

ShapedLines::Shaped ShapedLines::ShapeNow(const QString& text)
{
    Shaped shaped;
    shaped.width = metrics_.horizontalAdvance(text);
    layout_.setText(text);
    layout_.beginLayout();
    QTextLine line = layout_.createLine();
    layout_.endLayout();
    if (line.isValid()) {
        line.setPosition(QPointF(0, -line.ascent()));  // the baseline at y = 0
        shaped.runs = line.glyphRuns();
    }
    return shaped;
}

void ShapedLines::LearnFigures()
{
    for (const char16_t c : kFigures) {
        if (c == 0)
            break;
        const Shaped alone = ShapeNow(QString(QChar(c)));
        if (alone.runs.size() != 1 || alone.runs[0].glyphIndexes().size() != 1 ||
            alone.runs[0].positions().value(0) != QPointF(0, 0))
            continue;
        if (!figureFont_.isValid())
            figureFont_ = alone.runs[0].rawFont();
        if (alone.runs[0].rawFont() != figureFont_)
            continue;
        figures_[c] = {true, alone.runs[0].glyphIndexes()[0], alone.width};
    }
    // Every two and three of them shape as their characters alone, or the
    // characters involved are shaped with their text every time.
    QString known;
    for (const char16_t c : kFigures)
        if (c != 0 && figures_[c].known)
            known += QChar(c);
    std::array<bool, 128> fails{};
    const auto check = [&](const QString& text) {
        const Shaped shaped = ShapeNow(text);
        const QGlyphRun figures = FigureRun(text);
        if (shaped.runs.size() != 1 || shaped.runs[0].rawFont() != figureFont_ ||
            shaped.runs[0].glyphIndexes() != figures.glyphIndexes() ||
            shaped.runs[0].positions() != figures.positions() || shaped.width != Width(text))
            for (const QChar c : text)
                fails[c.unicode()] = true;
    };
    for (const QChar a : known)
        for (const QChar b : known) {
            check(QString(a) + b);
            for (const QChar c : known)
                check(QString(a) + b + c);
        }
    for (const QChar c : known)
        if (fails[c.unicode()])
            figures_[c.unicode()].known = false;
}

bool ShapedLines::AllFigures(const QString& text) const
{
    for (const QChar c : text)
        if (c.unicode() >= figures_.size() || !figures_[c.unicode()].known)
            return false;
    return true;
}

const ShapedLines::Shaped& ShapedLines::ShapedText(const QString& text)
{
    auto found = shaped_.find(text);
    if (found == shaped_.end())
        found = shaped_.insert(text, ShapeNow(text));
    return *found;
}

qreal ShapedLines::Width(const QString& text)
{
    if (!AllFigures(text))
        return ShapedText(text).width;
    qreal width = 0;
    for (const QChar c : text)
        width += figures_[c.unicode()].advance;
    return width;
}

QGlyphRun ShapedLines::FigureRun(const QString& text) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        const Figure& figure = figures_[c.unicode()];
        glyphs.append(figure.glyph);
        positions.append(QPointF(x, 0));
        x += figure.advance;
    }
    QGlyphRun run;
    run.setRawFont(figureFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}

void ShapedLines::Draw(QPainter& painter, qreal left, qreal baseline, const QString& text)
{
    if (text.isEmpty())
        return;
    const QPointF origin(OnGlyphGrid(left), OnGlyphGrid(baseline));
    if (!AllFigures(text)) {
        for (const QGlyphRun& run : ShapedText(text).runs)
            painter.drawGlyphRun(origin, run);
        return;
    }
    const QGlyphRun run = FigureRun(text);
    painter.drawGlyphRun(origin, run);
}

}  // namespace kongju

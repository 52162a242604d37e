#include "report/shaped_lines.hpp"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace kongju {

namespace {

// What the figures of a results table are written with, checked in pairs
// and threes.
constexpr char16_t kFigures[] = u"0123456789-.: ";
// The capitals of a ring ("CHN2024-09-0000002"), checked in pairs: a pair
// the font kerns (AV) is shaped with its text. Small letters stay out: a
// font joins them three at a time (ffi; Nimbus Sans makes "Nr." one glyph,
// №), which no check of pairs would see.
constexpr char16_t kCapitals[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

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
    const QString figures = QString::fromUtf16(kFigures);
    const QString characters = figures + QString::fromUtf16(kCapitals);
    for (const QChar character : characters) {
        const char16_t c = character.unicode();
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
    const auto known = [this](const QString& of) {
        QString known;
        for (const QChar c : of)
            if (figures_[c.unicode()].known)
                known += c;
        return known;
    };
    const auto shapesAlone = [this](const QString& text) {
        const Shaped shaped = ShapeNow(text);
        const QGlyphRun assembled = FigureRun(text);
        return shaped.runs.size() == 1 && shaped.runs[0].rawFont() == figureFont_ &&
               shaped.runs[0].glyphIndexes() == assembled.glyphIndexes() &&
               shaped.runs[0].positions() == assembled.positions() && shaped.width == Advances(text);
    };
    // A pair shaped otherwise than its characters alone is shaped with its
    // text every time.
    const QString all = known(characters);
    for (const QChar a : all)
        for (const QChar b : all)
            if (!shapesAlone(QString(a) + b))
                otherPairs_[Pair(a, b)] = true;
    // A three of figures shaped otherwise takes its characters out.
    const QString threes = known(figures);
    std::array<bool, 128> fails{};
    for (const QChar a : threes)
        for (const QChar b : threes)
            for (const QChar c : threes)
                if (!otherPairs_[Pair(a, b)] && !otherPairs_[Pair(b, c)] && !shapesAlone(QString(a) + b + c))
                    fails[a.unicode()] = fails[b.unicode()] = fails[c.unicode()] = true;
    for (const QChar c : threes)
        if (fails[c.unicode()])
            figures_[c.unicode()].known = false;
}

std::size_t ShapedLines::Pair(QChar first, QChar second)
{
    return std::size_t{first.unicode()} * 128 + second.unicode();
}

bool ShapedLines::AllFigures(const QString& text) const
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c >= figures_.size() || !figures_[c].known || (at > 0 && otherPairs_[Pair(text[at - 1], text[at])]))
            return false;
    }
    return true;
}

const ShapedLines::Shaped& ShapedLines::ShapedText(const QString& text)
{
    auto found = shaped_.find(text);
    if (found == shaped_.end())
        found = shaped_.insert(text, ShapeNow(text));
    return *found;
}

qreal ShapedLines::Advances(const QString& text) const
{
    qreal width = 0;
    for (const QChar c : text)
        width += figures_[c.unicode()].advance;
    return width;
}

qreal ShapedLines::Width(const QString& text)
{
    return AllFigures(text) ? Advances(text) : ShapedText(text).width;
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

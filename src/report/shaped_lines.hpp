#pragma once
// Text on one line in one font, shaped once and painted from its glyphs.
// A big race's table has hundreds of thousands of cells; laying each out
// again for its width, for its wrap and for painting it took most of the
// time its PDF took. Here a text is shaped the first time it is asked for
// and its glyphs are kept: the same loft name on a thousand rows is shaped
// once, and figures (ranks, rings, distances, times, speeds) are put
// together from the glyphs of their characters, which the font shapes alone
// the same as among one another (checked when the font is taken: every two
// and three figures, every two of them and a ring's capitals).

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <array>
#include <cstddef>
#include <vector>

class QPainter;
class QPaintDevice;

namespace kongju {

class ShapedLines {
public:
    ShapedLines(const QFont& font, QPaintDevice* device);

    // As QFontMetricsF(font, device).horizontalAdvance(text).
    qreal Width(const QString& text);

    // As painter.drawText(QPointF(left, baseline), text) in this font:
    // the same glyphs at the same places.
    void Draw(QPainter& painter, qreal left, qreal baseline, const QString& text);

    // How many texts are kept shaped (figures are not among them).
    qsizetype KeptTexts() const { return shaped_.size(); }

private:
    // A text's glyphs on a baseline at y = 0, from x = 0.
    struct Shaped {
        qreal width = 0;
        QList<QGlyphRun> runs;
    };

    // A character that shapes alone as among the others of its kind.
    struct Figure {
        bool known = false;
        quint32 glyph = 0;
        qreal advance = 0;
    };

    const Shaped& ShapedText(const QString& text);
    Shaped ShapeNow(const QString& text);
    // Whether `text` is put together from its characters' glyphs: all of
    // them figures (or capitals), no two side by side that shape otherwise.
    bool AllFigures(const QString& text) const;
    static std::size_t Pair(QChar first, QChar second);
    // The advances of a text's characters alone, added up.
    qreal Advances(const QString& text) const;
    // The glyphs of a text of figures, put together from theirs alone.
    QGlyphRun FigureRun(const QString& text) const;
    void LearnFigures();

    QFontMetricsF metrics_;
    QTextLayout layout_;  // one layout shapes every text, rather than one made and freed each time
    QRawFont figureFont_;
    std::array<Figure, 128> figures_{};
    std::vector<bool> otherPairs_ = std::vector<bool>(128 * 128);  // by Pair()
    QHash<QString, Shaped> shaped_;
};

}  // namespace kongju

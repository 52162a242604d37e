#pragma once
// Text on one line in one font, shaped once and painted from its glyphs.
// A big race's table has hundreds of thousands of cells; laying each out
// again for its width, for its wrap and for painting it took most of the
// time its PDF took. Here a text is shaped the first time it is asked for
// and its glyphs are kept: the same loft name on a thousand rows is shaped
// once, and figures (ranks, rings, distances, times, speeds) are put
// together from the glyphs of their characters, which the font shapes alone
// the same as among one another (checked for every two and three of them
// when the font is taken).

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <array>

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
    // Whether every character of `text` is a figure.
    bool AllFigures(const QString& text) const;
    // The glyphs of a text of figures, put together from theirs alone.
    QGlyphRun FigureRun(const QString& text) const;
    void LearnFigures();

    QFontMetricsF metrics_;
    QTextLayout layout_;  // one layout shapes every text, rather than one made and freed each time
    QRawFont figureFont_;
    std::array<Figure, 128> figures_{};
    QHash<QString, Shaped> shaped_;
};

}  // namespace kongju

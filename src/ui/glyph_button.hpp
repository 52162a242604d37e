#pragma once
// A push button with a small glyph at its left and the caption centred in
// the rest, drawn over the style's own button panel so it follows the theme.

#include "ui/artwork.hpp"

#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QRectF>

namespace kongju {

class GlyphButton : public QPushButton {
    Q_OBJECT

public:
    GlyphButton(const QString& caption, Glyph glyph, QWidget* parent = nullptr);

    // Where the 16 x 16 glyph slot and the caption go, in logical pixels,
    // including the shift while the button is held down.
    QRect GlyphRect() const;
    QRect CaptionRect() const;

    QSize sizeHint() const override;

    // Where a glyph of GlyphCellPx device pixels lands inside `slot` at the
    // given device pixel ratio: it keeps its pixel size and is centred on
    // whole device pixels.
    static QRectF GlyphTarget(const QRect& slot, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint PressShift() const;

    QPixmap m_glyph;
    QPixmap m_greyGlyph;
};

}  // namespace kongju

#pragma once
// Group boxes drawn with the caption sitting on the frame's top line, 8 px
// from the left, and the frame starting half a caption height down. Styles
// such as Fusion put the caption above the frame instead, which pushes the
// frame down through the column headings placed near the top of the box.

#include <QProxyStyle>

namespace kongju {

class GroupFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps a fresh instance of the application's current style.
    GroupFrameStyle();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

    static constexpr int kCaptionLeft = 8;
};

}  // namespace kongju

#include "ui/glyph_button.hpp"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace kongju {
namespace {

// The layout every glyph button of the window shares, in logical pixels.
constexpr int GlyphLeft = 7;
constexpr int CaptionLeft = 27;
constexpr int CaptionRightGap = 5;
constexpr int ButtonHeight = 25;
// Breathing room so the caption never touches the panel edge in the hint.
constexpr int CaptionSlack = 8;

}  // namespace

GlyphButton::GlyphButton(const QString& caption, Glyph glyph, QWidget* parent)
    : QPushButton(caption, parent)
{
    const QImage strip = GlyphStrip(glyph);
    m_glyph = QPixmap::fromImage(strip.copy(0, 0, GlyphCellPx, GlyphCellPx));
    m_greyGlyph = QPixmap::fromImage(strip.copy(GlyphCellPx, 0, GlyphCellPx, GlyphCellPx));
    // The window is a plain QWidget, not a dialog: Enter must press the
    // button that has focus, never one marked as the default.
    setAutoDefault(false);
    setDefault(false);
}

QPoint GlyphButton::PressShift() const
{
    if (!isDown() && !isChecked()) {
        return {};
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    return {style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
            style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this)};
}

QRect GlyphButton::GlyphRect() const
{
    const QRect slot(GlyphLeft, (height() - GlyphCellPx) / 2, GlyphCellPx, GlyphCellPx);
    return slot.translated(PressShift());
}

QRect GlyphButton::CaptionRect() const
{
    const QRect space(CaptionLeft, 0, std::max(0, width() - CaptionLeft - CaptionRightGap),
                      height());
    return space.translated(PressShift());
}

QSize GlyphButton::sizeHint() const
{
    const int captionWidth = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return {CaptionLeft + captionWidth + CaptionRightGap + CaptionSlack, ButtonHeight};
}

QRectF GlyphButton::GlyphTarget(const QRect& slot, qreal devicePixelRatio)
{
    const qreal side = GlyphCellPx / devicePixelRatio;
    // Landing between device pixels would resample the pixel art.
    const auto snap = [devicePixelRatio](qreal logical) {
        return std::round(logical * devicePixelRatio) / devicePixelRatio;
    };
    const qreal x = snap(slot.x() + (slot.width() - side) / 2);
    const qreal y = snap(slot.y() + (slot.height() - side) / 2);
    return {x, y, side, side};
}

void GlyphButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    // The panel and the focus frame exactly as the style draws a push
    // button; only the label in between is ours.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    const qreal ratio = devicePixelRatioF();
    QPixmap picture = isEnabled() ? m_glyph : m_greyGlyph;
    picture.setDevicePixelRatio(ratio);
    painter.drawPixmap(GlyphTarget(GlyphRect(), ratio).topLeft(), picture);

    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
        flags |= Qt::TextHideMnemonic;
    }
    painter.drawItemText(CaptionRect(), flags, palette(), isEnabled(), text(),
                         QPalette::ButtonText);
}

void GlyphButton::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)) {
        animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace kongju

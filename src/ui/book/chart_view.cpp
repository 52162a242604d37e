#include "ui/book/chart_view.hpp"

#include "report/results_pdf.hpp"
#include "text/std_text.hpp"

#include <QPainter>

#include <exception>
#include <utility>

namespace kongju {

ChartView::ChartView(const QString& title, QWidget* parent) : QWidget(parent), title_(title)
{
    // Small enough for a 1366×768 screen at twice the scale; the window's
    // splitter gives the charts the room to be read before the 更正记录 has
    // any, and F8 puts them away.
    setMinimumSize(180, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartView::SetPainting(Painting painting)
{
    painting_ = std::move(painting);
    drawn_ = QPixmap();
    update();
}

QSize ChartView::sizeHint() const
{
    return {420, 220};
}

void ChartView::paintEvent(QPaintEvent*)
{
    // A big race's chart takes a while to draw: it is drawn once for its
    // data and size, and a repaint (the window laid out again, a tooltip
    // gone) shows that drawing.
    const qreal scale = devicePixelRatioF();
    if (drawn_.isNull() || drawn_.size() != size() * scale) {
        drawn_ = QPixmap(size() * scale);
        drawn_.setDevicePixelRatio(scale);
        Draw(drawn_);
    }
    QPainter(this).drawPixmap(0, 0, drawn_);
}

void ChartView::Draw(QPaintDevice& device)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(area, Qt::white);
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    painter.drawRect(area);

    const QFont titleFont = SheetFont(10, true);
    painter.setFont(titleFont);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    const qreal titleHeight = QFontMetricsF(titleFont, this).height();
    const QRectF titleRect = area.adjusted(10, 6, -10, 0);
    painter.drawText(QRectF(titleRect.topLeft(), QSizeF(titleRect.width(), titleHeight)), Qt::AlignLeft, title_);
    if (!painting_)
        return;
    const QRectF plot = area.adjusted(8, 10 + titleHeight, -10, -6);
    // Painting from plain figures does not fail; should it ever, a paint
    // event is no place for an error box, so the reason is drawn instead.
    try {
        painting_(painter, plot);
    } catch (const std::exception& error) {
        painter.setPen(QColor(0xA0, 0x30, 0x20));
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, FromStd(error.what()));
    }
}

}  // namespace kongju

#include "ui/book/book_counts.hpp"

#include <QPainter>

#include <algorithm>

namespace kongju {

QString BookCountsText(const BookCounts& counts, const QLocale& numbers)
{
    return QStringLiteral("地点 %1，比赛 %2，本场归巢 %3，排名 %4")
        .arg(numbers.toString(counts.places), numbers.toString(counts.races), numbers.toString(counts.homed),
             numbers.toString(counts.ranked));
}

}  // namespace kongju

namespace kongju {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {}

QSize ElidedLabel::minimumSizeHint() const
{
    return {std::min(QLabel::minimumSizeHint().width(), fontMetrics().averageCharWidth() * 14),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    const QRect room = contentsRect();
    const bool fits = fontMetrics().horizontalAdvance(text()) <= room.width();
    setToolTip(fits ? QString() : text());
    if (fits) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(room, int(alignment()), fontMetrics().elidedText(text(), mode_, room.width()));
}

}  // namespace kongju

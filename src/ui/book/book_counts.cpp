#include "ui/book/book_counts.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>
#include <QToolTip>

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

namespace kongju {

QList<QWidget*> MessageBar::Staying() const
{
    // While a message is shown Qt hides the other widgets: those still
    // seen are the permanent ones (the size grip aside).
    QList<QWidget*> staying;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !qobject_cast<QSizeGrip*>(child))
            staying.append(child);
    return staying;
}

QRect MessageBar::messageRoom() const
{
    if (currentMessage().isEmpty())
        return {};
    const bool leftToRight = layoutDirection() == Qt::LeftToRight;
    int left = 6;
    int right = width() - 6;
    for (const QWidget* staying : Staying()) {
        if (leftToRight)
            right = std::min(right, staying->x() - 6);
        else
            left = std::max(left, staying->geometry().right() + 6);
    }
    return {left, 0, std::max(0, right - left), height()};
}

QString MessageBar::shownMessage() const
{
    const QRect room = messageRoom();
    return room.isNull() ? QString() : fontMetrics().elidedText(currentMessage(), Qt::ElideRight, room.width());
}

void MessageBar::paintEvent(QPaintEvent* event)
{
    if (currentMessage().isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    // As Qt paints the bar, the message aside.
    QPainter painter(this);
    QStyleOption bar;
    bar.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &bar, &painter, this);
    for (QWidget* staying : Staying()) {
        QStyleOption frame;
        frame.rect = staying->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = palette();
        frame.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, staying);
    }
    painter.setPen(palette().windowText().color());
    painter.drawText(messageRoom(), int(Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine), shownMessage());
}

bool MessageBar::event(QEvent* event)
{
    // A shortened message is read whole by pointing at it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (messageRoom().contains(help->pos()) && shownMessage() != currentMessage()) {
            QToolTip::showText(help->globalPos(), currentMessage(), this, messageRoom());
            return true;
        }
    }
    return QStatusBar::event(event);
}

}  // namespace kongju

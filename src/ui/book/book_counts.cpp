#include "ui/book/book_counts.hpp"

#include <QResizeEvent>

namespace kongju {

QString BookCountsText(const BookCounts& counts, const QLocale& numbers)
{
    return QStringLiteral("地点 %1，比赛 %2，本场归巢 %3，排名 %4")
        .arg(numbers.toString(counts.places), numbers.toString(counts.races), numbers.toString(counts.homed),
             numbers.toString(counts.ranked));
}

}  // namespace kongju

namespace kongju {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), full_(text), mode_(mode)
{
    setToolTip(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("书库：/…/")) + 8, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(full_) + 8, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::setText(fontMetrics().elidedText(full_, mode_, contentsRect().width()));
    QLabel::resizeEvent(event);
}

}  // namespace kongju

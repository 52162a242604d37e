#include "ui/book/book_counts.hpp"

namespace kongju {

QString BookCountsText(const BookCounts& counts, const QLocale& numbers)
{
    return QStringLiteral("地点 %1，比赛 %2，本场归巢 %3，排名 %4")
        .arg(numbers.toString(counts.places), numbers.toString(counts.races), numbers.toString(counts.homed),
             numbers.toString(counts.ranked));
}

}  // namespace kongju

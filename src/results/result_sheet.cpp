#include "results/result_sheet.hpp"

#include "club/local_time.hpp"
#include "text/number_text.hpp"
#include "text/race_words.hpp"

namespace kongju {

std::vector<FlyingWindow> DayWindows(const QList<SheetDay>& days)
{
    std::vector<FlyingWindow> windows;
    for (const SheetDay& day : days)
        if (day.open && day.close)
            windows.push_back({day.open->toMSecsSinceEpoch(), day.close->toMSecsSinceEpoch()});
    return windows;
}

QString SheetTimeText(const ResultSheet& sheet, const QDateTime& time)
{
    return LocalDateTimeText(time, sheet.milliseconds ? Fraction::Always : Fraction::Never);
}

QStringList ChangeCells(const ArrivalChange& change)
{
    const auto value = [](const std::optional<QString>& loft, const std::optional<QDateTime>& arrival) -> QString {
        if (!loft || !arrival)
            return NoValueWords();
        return *loft + u' ' + LocalDateTimeText(*arrival);
    };
    return {change.changed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), change.ring,
            value(change.oldLoft, change.oldArrival), value(change.newLoft, change.newArrival), change.reason};
}

QString MetresText(long double metres, DistancePrecision precision)
{
    // The race layer has rounded already, so the shortest form shows exactly
    // its whole metres or decimetres; decimetres always show their digit.
    QString text = FormatDisplay(metres, DisplayFormat::Coordinate, u'.');
    if (precision == DistancePrecision::Decimetre && !text.contains(u'.') && !text.contains(u'E'))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace kongju

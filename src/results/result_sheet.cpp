#include "results/result_sheet.hpp"

#include "club/local_time.hpp"
#include "text/number_text.hpp"
#include "text/race_words.hpp"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kongju {

std::vector<FlyingWindow> DayWindows(const QList<SheetDay>& days)
{
    std::vector<FlyingWindow> windows;
    for (const SheetDay& day : days)
        if (day.open && day.close)
            windows.push_back({*day.open, *day.close});
    return windows;
}

QDateTime SheetLocal(const ResultSheet& sheet, EpochMs instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant, sheet.zone);
}

QString SheetTimeText(const ResultSheet& sheet, const QDateTime& time)
{
    return LocalDateTimeText(time, sheet.milliseconds ? Fraction::Always : Fraction::Never);
}

QString RemarkText(const SheetRow& row)
{
    if (row.correctionMs == 0)
        return row.reason;
    QString remark = row.reason;
    if (!remark.isEmpty())
        remark += QStringLiteral("；");
    return remark + ClockCorrectionWords(row.correctionMs);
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

char* WriteMetresText(char* out, long double metres, DistancePrecision precision)
{
    // The race layer rounds to whole metres, or to decimetres as a count of
    // them divided by ten: such a value below 1e15 is written from that
    // count, digit for digit what the shortest form shows. Anything else
    // takes the field text's own path.
    const long double tenths = std::round(metres * 10.0L);
    if (metres >= 0 && metres < 1e15L && tenths / 10.0L == metres
        && (precision == DistancePrecision::Decimetre || std::fmod(tenths, 10.0L) == 0)) {
        const auto count = static_cast<std::int64_t>(tenths);
        out = std::to_chars(out, out + kMetresTextSize, count / 10).ptr;
        if (precision == DistancePrecision::Decimetre) {
            *out++ = '.';
            *out++ = static_cast<char>('0' + count % 10);
        }
        return out;
    }
    // The race layer has rounded already, so the shortest form shows exactly
    // its whole metres or decimetres; decimetres always show their digit.
    QString text = FormatDisplay(metres, DisplayFormat::Coordinate, u'.');
    if (precision == DistancePrecision::Decimetre && !text.contains(u'.') && !text.contains(u'E'))
        text += QStringLiteral(".0");
    const QByteArray ascii = text.toLatin1();
    return std::copy(ascii.begin(), ascii.end(), out);
}

QString MetresText(long double metres, DistancePrecision precision)
{
    char text[kMetresTextSize];
    return QString::fromLatin1(text, WriteMetresText(text, metres, precision) - text);
}

}  // namespace kongju

#include "text/time_text.hpp"

#include "calc/flight_time.hpp"

#include <QTime>

#include <cmath>
#include <vector>

namespace kongju {
namespace {

constexpr long long kFieldMax = 65535;

struct Run {
    QString text;
    bool digits;
};

std::vector<Run> SplitRuns(const QString& upper)
{
    std::vector<Run> runs;
    for (const QChar c : upper) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = !digit && c.isLetter();
        if (!digit && !letter) {
            runs.push_back({QString(), false});  // separator ends a run
            continue;
        }
        if (runs.empty() || runs.back().text.isEmpty() || runs.back().digits != digit)
            runs.push_back({QString(), digit});
        runs.back().text += c;
    }
    std::erase_if(runs, [](const Run& r) { return r.text.isEmpty(); });
    return runs;
}

// Decimal value of a digit run, capped just above the field limit so huge
// runs cannot overflow.
long long RunValue(QStringView digits)
{
    long long value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > kFieldMax)
            return kFieldMax + 1;
    }
    return value;
}

}  // namespace

TimeReading ReadTimeText(QStringView text, const LocaleFormats& formats)
{
    TimeReading reading;
    if (text.trimmed().isEmpty())
        return reading;

    long long fields[4] = {0, 0, 0, 0};  // indexed by TimeField
    std::size_t next = 0;                // next position in timeFieldOrder
    int half = 0;                        // -1 morning, +1 afternoon
    int digitRuns = 0;
    auto fill = [&](QStringView digits) {
        if (next < formats.timeFieldOrder.size())
            fields[static_cast<int>(formats.timeFieldOrder[next++])] = RunValue(digits);
    };

    const QString am = formats.amMarker.toUpper(), pm = formats.pmMarker.toUpper();
    for (const Run& run : SplitRuns(text.toString().toUpper())) {
        if (!run.digits) {
            if (run.text == u"AM" || run.text == u"A" || (!am.isEmpty() && run.text == am))
                half = -1;
            else if (run.text == u"PM" || run.text == u"P" || (!pm.isEmpty() && run.text == pm))
                half = +1;
            continue;
        }
        if (++digitRuns > 4)
            continue;
        const QStringView digits(run.text);
        const bool hourNext = next < formats.timeFieldOrder.size()
                              && formats.timeFieldOrder[next] == TimeField::Hour;
        if (digits.size() == 3) {
            const qsizetype first = hourNext ? 1 : 2;  // 830 is 8:30
            fill(digits.left(first));
            fill(digits.mid(first));
        } else if (digits.size() == 4) {
            fill(digits.left(2));
            fill(digits.mid(2));
        } else {
            fill(digits);
        }
    }

    for (const long long field : fields)
        if (field > kFieldMax) {
            reading.status = TimeReading::Status::TooLarge;
            return reading;
        }

    long long& hour = fields[static_cast<int>(TimeField::Hour)];
    if (half > 0 && hour < 12)
        hour += 12;
    else if (half < 0 && hour == 12)
        hour = 0;
    auto fold = [&](long long& field, long long limit, bool modulo) {
        if (field >= limit) {
            field = modulo ? field % limit : 0;
            reading.normalised = true;
        }
    };
    fold(hour, 24, true);
    fold(fields[static_cast<int>(TimeField::Minute)], 60, false);
    fold(fields[static_cast<int>(TimeField::Second)], 60, false);
    fold(fields[static_cast<int>(TimeField::Millisecond)], 1000, false);

    reading.status = TimeReading::Status::Read;
    reading.value = TimeOfDay(static_cast<int>(hour), static_cast<int>(fields[1]),
                              static_cast<int>(fields[2]), static_cast<int>(fields[3]));
    return reading;
}

int TimeOfDayMs(double days)
{
    if (!std::isfinite(days))
        return 0;
    const long double magnitude = std::fabs(static_cast<long double>(days));
    const long double fraction = magnitude - std::floor(magnitude);
    const long long ms = std::llround(fraction * static_cast<long double>(kMsPerDay));
    return static_cast<int>(ms % kMsPerDay);
}

QString FormatShortTime(double days, const LocaleFormats& formats)
{
    const QTime time = QTime::fromMSecsSinceStartOfDay(TimeOfDayMs(days));
    return formats.locale.toString(QTime(time.hour(), time.minute()), formats.shortTimeFormat);
}

QString FormatClock(const QDateTime& now, const LocaleFormats& formats)
{
    return formats.locale.toString(now.date(), formats.longDateFormat) + u' '
           + formats.locale.toString(now.time(), formats.longTimeFormat);
}

}  // namespace kongju

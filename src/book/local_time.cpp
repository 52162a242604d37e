#include "book/local_time.hpp"

#include "book/book_error.hpp"
#include "book/utf8_text.hpp"

#include <QRegularExpression>
#include <QRegularExpressionMatch>

#include <limits>

namespace kongju {

namespace {

// ASCII digits only: \d would also take full-width and other scripts' digits.
constexpr char kDate[] = R"(([0-9]{4})([-/])([0-9]{1,2})\2([0-9]{1,2}))";

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kEpochJulianDay = 2'440'588;  // 1970-01-01
// Further from UTC than any zone's clock has been.
constexpr qint64 kWidestOffsetMs = 16 * 3'600'000;

QRegularExpressionMatch Match(const QRegularExpression& pattern, QStringView text)
{
    return pattern.match(text.trimmed());
}

int Number(const QRegularExpressionMatch& match, int group)
{
    return match.capturedView(group).toInt();
}

// Milliseconds of a fraction of a second: the first three digits, the rest
// cut off.
int Milliseconds(QStringView fraction)
{
    const QString digits = fraction.left(3).toString().leftJustified(3, u'0');
    return digits.toInt();
}

QDate DateOf(const QRegularExpressionMatch& match, QStringView text)
{
    const QDate date(Number(match, 1), Number(match, 3), Number(match, 4));
    if (!date.isValid())
        throw BookError(QStringLiteral("日期“%1”不存在").arg(text.trimmed()));
    return date;
}

// Groups from `first` on: hour, minute, optional second, optional fraction.
QTime TimeOf(const QRegularExpressionMatch& match, int first, QStringView text)
{
    const QTime time(Number(match, first), Number(match, first + 1), Number(match, first + 2),
                     Milliseconds(match.capturedView(first + 3)));
    if (!time.isValid())
        throw BookError(QStringLiteral("时间“%1”不存在（时 0–23，分和秒 0–59）").arg(text.trimmed()));
    return time;
}

// Reads ASCII digits at `at` onwards: at least `least`, at most `most`.
// -1 when there are fewer than `least`.
int Digits(QByteArrayView text, qsizetype& at, int least, int most)
{
    int value = 0;
    int count = 0;
    for (; count < most && at < text.size() && text[at] >= '0' && text[at] <= '9'; ++count, ++at)
        value = value * 10 + (text[at] - '0');
    return count < least ? -1 : value;
}

bool Take(QByteArrayView text, qsizetype& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// The blanks a regular expression's \s takes without Unicode properties.
bool IsAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// `value` in `width` digits, zeros in front.
char* Put(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
    return out + width;
}

}  // namespace

LocalStamp ReadLocalStamp(QByteArrayView text)
{
    // yyyy-M-d or yyyy/M/d (one separator throughout), blanks or a T, then
    // H:mm, :ss optional, a fraction of seconds optional after them. Each
    // part takes as many digits as it may: fewer never lets the rest match.
    const auto refuse = [&text]() {
        return BookError(QStringLiteral("“%1”不是日期时间（写作 yyyy-MM-dd HH:mm:ss 或 yyyy/M/d H:mm:ss）")
                             .arg(Utf8String(text)));
    };
    qsizetype at = 0;
    const int year = Digits(text, at, 4, 4);
    const char separator = at < text.size() ? text[at] : '\0';
    if (year < 0 || (separator != '-' && separator != '/'))
        throw refuse();
    ++at;
    const int month = Digits(text, at, 1, 2);
    if (month < 0 || !Take(text, at, separator))
        throw refuse();
    const int day = Digits(text, at, 1, 2);
    if (day < 0)
        throw refuse();
    if (!Take(text, at, 'T')) {
        const qsizetype blanks = at;
        while (at < text.size() && IsAsciiBlank(text[at]))
            ++at;
        if (at == blanks)
            throw refuse();
    }
    const int hour = Digits(text, at, 1, 2);
    if (hour < 0 || !Take(text, at, ':'))
        throw refuse();
    const int minute = Digits(text, at, 2, 2);
    int second = 0;
    int millisecond = 0;
    if (minute >= 0 && Take(text, at, ':')) {
        second = Digits(text, at, 2, 2);
        if (second >= 0 && Take(text, at, '.')) {
            // The first three digits, the rest cut off: rounding could add a
            // whole second.
            const qsizetype first = at;
            const int digits = Digits(text, at, 1, 3);
            millisecond = digits < 0 ? -1 : digits * (at - first == 1 ? 100 : at - first == 2 ? 10 : 1);
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            if (millisecond < 0)
                second = -1;
        }
    }
    if (minute < 0 || second < 0 || at != text.size())
        throw refuse();

    // The time is judged before the date, as earlier releases did when both
    // are wrong.
    const QTime time(hour, minute, second, millisecond);
    if (!time.isValid())
        throw BookError(QStringLiteral("时间“%1”不存在（时 0–23，分和秒 0–59）").arg(Utf8String(text)));
    const QDate date(year, month, day);
    if (!date.isValid())
        throw BookError(QStringLiteral("日期“%1”不存在").arg(Utf8String(text)));
    return {date, time, StampText(year, month, day, time)};
}

StampText::StampText(int year, int month, int day, QTime time)
{
    char* out = text_;
    out = Put(out, year, 4);
    *out++ = '-';
    out = Put(out, month, 2);
    *out++ = '-';
    out = Put(out, day, 2);
    *out++ = ' ';
    out = Put(out, time.hour(), 2);
    *out++ = ':';
    out = Put(out, time.minute(), 2);
    *out++ = ':';
    out = Put(out, time.second(), 2);
    if (time.msec() != 0) {
        *out++ = '.';
        out = Put(out, time.msec(), 3);
    }
    size_ = out - text_;
}

StampText::StampText(QDate date, QTime time)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    *this = StampText(year, month, day, time);
}

QDateTime ReadLocalDateTime(QStringView text, const QTimeZone& zone)
{
    const LocalStamp stamp = ReadLocalStamp(text.trimmed().toUtf8());
    return LocalDateTime(stamp.date, stamp.time, zone);
}

QDate ReadDate(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral("^%1$").arg(QLatin1StringView(kDate)));
    const QRegularExpressionMatch match = Match(pattern, text);
    if (!match.hasMatch())
        throw BookError(QStringLiteral("“%1”不是日期（写作 yyyy-MM-dd）").arg(text.trimmed()));
    return DateOf(match, text);
}

QTime ReadTimeOfDay(QStringView text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?()$)"));
    const QRegularExpressionMatch match = Match(pattern, text);
    if (!match.hasMatch())
        throw BookError(QStringLiteral("“%1”不是时间（写作 HH:mm 或 HH:mm:ss）").arg(text.trimmed()));
    return TimeOf(match, 1, text);
}

QTimeZone ReadTimeZone(QStringView name)
{
    const QTimeZone zone(name.trimmed().toUtf8());
    // An empty name makes a valid zone of Qt's choosing (UTC): no zone was
    // named, and a race's times would be hours off.
    if (name.trimmed().isEmpty() || !zone.isValid())
        throw BookError(QStringLiteral("不认识时区“%1”（写作 Asia/Shanghai 这样的名称）").arg(name.trimmed()));
    return zone;
}

QString LocalDateTimeText(const QDateTime& time)
{
    return time.toString(time.time().msec() == 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                 : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QDateTime LocalDateTime(QDate date, QTime time, const QTimeZone& zone)
{
    const QDateTime local(date, time, zone);
    // Qt moves a time inside a skipped hour; a clocked time must not move.
    if (!local.isValid() || local.date() != date || local.time() != time)
        throw BookError(QStringLiteral("%1 %2 在时区 %3 里不存在（时钟拨快时跳过了）")
                            .arg(date.toString(Qt::ISODate), time.toString(QStringLiteral("HH:mm:ss")),
                                 QString::fromUtf8(zone.id())));
    return local;
}

std::optional<int> ZoneClock::DayOffset(QDate date)
{
    if (date == day_)
        return dayOffset_;
    day_ = date;
    dayOffset_.reset();
    // Zones that do not say when their clocks change are asked every time.
    if (!zone_.hasTransitions())
        return dayOffset_;
    // Every local time of the date falls in this span of UTC; with no
    // change of the clocks in it, one offset holds for the whole date.
    const qint64 midnight = (date.toJulianDay() - kEpochJulianDay) * kDayMs;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(midnight - kWidestOffsetMs, Qt::UTC);
    const QTimeZone::OffsetData next = zone_.nextTransition(from);
    if (!next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() > midnight + kDayMs + kWidestOffsetMs)
        dayOffset_ = zone_.offsetFromUtc(from);
    return dayOffset_;
}

qint64 ZoneClock::Instant(const LocalStamp& stamp)
{
    if (const std::optional<int> offset = DayOffset(stamp.date))
        return (stamp.date.toJulianDay() - kEpochJulianDay) * kDayMs + stamp.time.msecsSinceStartOfDay()
               - *offset * qint64{1000};
    return LocalDateTime(stamp.date, stamp.time, zone_).toMSecsSinceEpoch();
}

QDateTime ZoneClock::Local(qint64 instant)
{
    if (instant < from_ || instant >= until_) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC);
        offset_ = zone_.offsetFromUtc(at);
        from_ = instant;
        until_ = instant + 1;
        if (zone_.hasTransitions()) {
            // The offset holds from the last change at or before the instant
            // to the next one after it.
            const QTimeZone::OffsetData last = zone_.previousTransition(at.addMSecs(1));
            const QTimeZone::OffsetData next = zone_.nextTransition(at);
            from_ = last.atUtc.isValid() ? last.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            until_ = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        }
    }
    return QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, offset_);
}

}  // namespace kongju

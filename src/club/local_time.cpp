#include "club/local_time.hpp"

#include "calc/flight_time.hpp"
#include "club/book_error.hpp"
#include "club/name_text.hpp"
#include "club/utf8_text.hpp"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace kongju {

namespace {

// The forms the book stores and shows; StampText writes the same bytes
// without a QDateTime.
constexpr char16_t kClockForm[] = u"HH:mm:ss";
constexpr char16_t kDateTimeForm[] = u"yyyy-MM-dd HH:mm:ss";
constexpr char16_t kDateTimeMsForm[] = u"yyyy-MM-dd HH:mm:ss.zzz";

constexpr qint64 kEpochJulianDay = 2'440'588;  // 1970-01-01
// Further from UTC than any zone's clock has been.
constexpr qint64 kWidestOffsetMs = 16 * 3'600'000;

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

// The parts of a date and of a clock time as written, before anyone asks
// whether they exist. Each part takes as many digits as it may: fewer never
// lets the rest match.
struct DateParts {
    int year = 0, month = 0, day = 0;
};

struct ClockParts {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool pastMilliseconds = false;  // a fourth digit after the point
};

// yyyy-M-d or yyyy/M/d, one separator throughout.
bool ScanDate(QByteArrayView text, qsizetype& at, DateParts& date)
{
    date.year = Digits(text, at, 4, 4);
    const char separator = at < text.size() ? text[at] : '\0';
    if (date.year < 0 || (separator != '-' && separator != '/'))
        return false;
    ++at;
    date.month = Digits(text, at, 1, 2);
    if (date.month < 0 || !Take(text, at, separator))
        return false;
    date.day = Digits(text, at, 1, 2);
    return date.day >= 0;
}

// H:mm, :ss optional and, where `fraction` allows one, a fraction of a
// second after them.
bool ScanClock(QByteArrayView text, qsizetype& at, bool fraction, ClockParts& clock)
{
    clock.hour = Digits(text, at, 1, 2);
    if (clock.hour < 0 || !Take(text, at, ':'))
        return false;
    clock.minute = Digits(text, at, 2, 2);
    if (clock.minute < 0)
        return false;
    if (!Take(text, at, ':'))
        return true;
    clock.second = Digits(text, at, 2, 2);
    if (clock.second < 0)
        return false;
    if (!fraction || !Take(text, at, '.'))
        return true;
    const qsizetype first = at;
    const int digits = Digits(text, at, 1, 3);
    if (digits < 0)
        return false;
    clock.millisecond = digits * (at - first == 1 ? 100 : at - first == 2 ? 10 : 1);
    // Cutting a fourth digit would rank on a time nobody sees; rounding it
    // could add a whole second. Neither: the reader says so.
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        clock.pastMilliseconds = true;
        return false;
    }
    return true;
}

bool Exists(const DateParts& date)
{
    return QDate::isValid(date.year, date.month, date.day);
}

bool Exists(const ClockParts& clock)
{
    return QTime::isValid(clock.hour, clock.minute, clock.second, clock.millisecond);
}

BookError NoSuchDate(QStringView text)
{
    return BookError(QStringLiteral("日期“%1”不存在").arg(text));
}

BookError NoSuchTime(QStringView text)
{
    return BookError(QStringLiteral("时间“%1”不存在（时 0–23，分和秒 0–59）").arg(text));
}

}  // namespace

LocalStamp ReadLocalStamp(QByteArrayView text)
{
    // The date, blanks or a T, then the clock.
    qsizetype at = 0;
    DateParts date;
    ClockParts clock;
    bool read = ScanDate(text, at, date);
    if (read && !Take(text, at, 'T')) {
        const qsizetype blanks = at;
        while (at < text.size() && IsAsciiBlank(text[at]))
            ++at;
        read = at != blanks;
    }
    if (read && !ScanClock(text, at, true, clock)) {
        read = false;
        if (clock.pastMilliseconds)
            throw BookError(QStringLiteral("“%1”的秒写到了毫秒以下；小数点后最多 3 位（毫秒）")
                                .arg(Utf8String(text)));
    }
    if (!read || at != text.size())
        throw BookError(QStringLiteral("“%1”不是日期时间（写作 yyyy-MM-dd HH:mm:ss 或 yyyy/M/d H:mm:ss）")
                            .arg(Utf8String(text)));
    // The time is judged before the date, as earlier releases did when both
    // are wrong.
    if (!Exists(clock))
        throw NoSuchTime(Utf8String(text));
    if (!Exists(date))
        throw NoSuchDate(Utf8String(text));
    const QTime time(clock.hour, clock.minute, clock.second, clock.millisecond);
    return {QDate(date.year, date.month, date.day), time, StampText(date.year, date.month, date.day, time)};
}

StampText::StampText(int year, int month, int day, QTime time, Fraction fraction)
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
    if (fraction == Fraction::Always || (fraction == Fraction::WhenAny && time.msec() != 0)) {
        *out++ = '.';
        out = Put(out, time.msec(), 3);
    }
    size_ = out - text_;
}

StampText::StampText(QDate date, QTime time, Fraction fraction)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    *this = StampText(year, month, day, time, fraction);
}

QDateTime ReadLocalDateTime(QStringView text, const QTimeZone& zone)
{
    const LocalStamp stamp = ReadLocalStamp(text.trimmed().toUtf8());
    return LocalDateTime(stamp.date, stamp.time, zone);
}

QDate ReadDate(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const QByteArray utf8 = trimmed.toUtf8();
    qsizetype at = 0;
    DateParts date;
    if (!ScanDate(utf8, at, date) || at != utf8.size())
        throw BookError(QStringLiteral("“%1”不是日期（写作 yyyy-MM-dd）").arg(trimmed));
    if (!Exists(date))
        throw NoSuchDate(trimmed);
    return QDate(date.year, date.month, date.day);
}

QTime ReadTimeOfDay(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const QByteArray utf8 = trimmed.toUtf8();
    qsizetype at = 0;
    ClockParts clock;
    if (!ScanClock(utf8, at, false, clock) || at != utf8.size())
        throw BookError(QStringLiteral("“%1”不是时间（写作 HH:mm 或 HH:mm:ss）").arg(trimmed));
    if (!Exists(clock))
        throw NoSuchTime(trimmed);
    return QTime(clock.hour, clock.minute, clock.second);
}

namespace {

// Etc/GMT-8 and its kind: zones of the database that name an offset, not a
// place, and with the sign turned round (POSIX's: Etc/GMT-8 is UTC+8).
bool EtcOffset(QStringView id)
{
    return id.startsWith(u"Etc/GMT+") || id.startsWith(u"Etc/GMT-");
}

// The system's zone database in its one-file form, empty when it has none.
QByteArray ZoneDatabase()
{
    QString folder = qEnvironmentVariable("TZDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/usr/share/zoneinfo");
    QFile file(folder + QStringLiteral("/tzdata.zi"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a "Z" line's id is a zone a race may be flown in. Factory is the
// zone of a machine not yet told where it is.
bool DatabaseZoneTaken(const QByteArray& id)
{
    return !id.isEmpty() && id != "Factory" && !EtcOffset(QString::fromLatin1(id)) && QTimeZone(id).isValid();
}

// The zones the system's database keeps as zones of their own (its "Z"
// lines; a link, "L", is another name of one of them), as Qt reads them:
// Qt's own list leaves out those no country is in, Etc/UTC among them.
QStringList DatabaseZones()
{
    QStringList zones;
    for (const QByteArray& line : ZoneDatabase().split('\n')) {
        if (!line.startsWith("Z "))
            continue;
        const QByteArray id = line.mid(2, line.indexOf(' ', 2) - 2);
        if (DatabaseZoneTaken(id))
            zones.append(QString::fromLatin1(id));
    }
    return zones;
}

}  // namespace

const QStringList& TimeZoneNames()
{
    // Read once: Qt reads the system's zone list afresh on every call.
    static const QStringList names = [] {
        QStringList listed = DatabaseZones();
        for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
            if (!id.startsWith("UTC+") && !id.startsWith("UTC-"))
                listed.append(QString::fromUtf8(id));
        listed.sort();
        listed.removeDuplicates();
        return listed;
    }();
    return names;
}

namespace {

// Whether TimeZoneNames holds `name`, without making the whole list: that
// opens every zone of the database (a few milliseconds, a large part of a
// command that only writes one race's results), where one name needs one.
bool Listed(const QString& name)
{
    const QByteArray id = name.toUtf8();
    if (id.startsWith("UTC+") || id.startsWith("UTC-"))
        return false;
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return true;
    const QByteArray database = ZoneDatabase();
    const QByteArray line = "Z " + id + ' ';
    const bool zoned = database.startsWith(line) || database.contains('\n' + line);
    return zoned && DatabaseZoneTaken(id);
}

// "+8", "UTC+8", "GMT+08:00" and the like, case folded and without blanks:
// the offset of China's clocks.
bool EastEight(QStringView key)
{
    for (QStringView prefix : {u"utc", u"gmt"})
        if (key.startsWith(prefix))
            key = key.mid(prefix.size());
    if (!key.startsWith(u'+'))
        return false;
    key = key.mid(1);
    if (key.startsWith(u'0'))
        key = key.mid(1);
    return key == u"8" || key == u"8:00" || key == u"800";
}

// The listed zone a secretary who typed `name` means, when it can be told:
// the same name in other letter case, China's time by any of the names it
// goes by, UTC by its other names, or a city of the list named alone or at
// the end of a path ("Tokyo", "/usr/share/zoneinfo/Asia/Tokyo").
std::optional<QString> ZoneNamed(QStringView name)
{
    QString key = name.trimmed().toString().toCaseFolded();
    key.remove(u' ');
    if (key.isEmpty())
        return std::nullopt;
    for (const QString& listed : TimeZoneNames())
        if (listed.toCaseFolded() == key)
            return listed;
    static const QSet<QString> china{
        QStringLiteral("cst"),           QStringLiteral("bjt"),          QStringLiteral("cct"),
        QStringLiteral("prc"),           QStringLiteral("china"),        QStringLiteral("beijing"),
        QStringLiteral("peking"),        QStringLiteral("chongqing"),    QStringLiteral("chungking"),
        QStringLiteral("harbin"),        QStringLiteral("asia/beijing"), QStringLiteral("asia/chongqing"),
        QStringLiteral("asia/chungking"), QStringLiteral("asia/harbin"), QStringLiteral("北京"),
        QStringLiteral("北京时间"),      QStringLiteral("中国"),         QStringLiteral("中国时间"),
        QStringLiteral("中国标准时间"),  QStringLiteral("东八区"),       QStringLiteral("东8区"),
    };
    if (china.contains(key) || EastEight(key) || key == u"etc/gmt-8")
        return QString::fromLatin1(kDefaultZone);
    static const QSet<QString> utc{QStringLiteral("gmt"),     QStringLiteral("z"),         QStringLiteral("zulu"),
                                   QStringLiteral("universal"), QStringLiteral("etc/gmt"),
                                   QStringLiteral("etc/universal"), QStringLiteral("etc/zulu"),
                                   QStringLiteral("utc+0"),   QStringLiteral("utc+00:00"), QStringLiteral("gmt+0")};
    if (utc.contains(key))
        return QStringLiteral("UTC");
    QString city = name.trimmed().toString().section(u'/', -1).toCaseFolded();
    city.replace(u' ', u'_');
    if (!city.isEmpty())
        for (const QString& listed : TimeZoneNames())
            if (listed.contains(u'/') && listed.section(u'/', -1).toCaseFolded() == city)
                return listed;
    return std::nullopt;
}

}  // namespace

QString ZoneMeant(QStringView name)
{
    return ZoneNamed(name).value_or(QString::fromLatin1(kDefaultZone));
}

QString TimeZoneFault(QStringView name)
{
    const QString trimmed = name.trimmed().toString();
    if (Listed(trimmed))
        return {};
    // A name that cannot be shown as it is (a control character that would
    // move the terminal's cursor) is described instead of quoted.
    if (const QString fault = NameFault(QStringView(trimmed)); !fault.isEmpty())
        return QStringLiteral("时区%1：请写 Asia/Shanghai 这样的时区名称").arg(fault);
    const std::optional<QString> meant = ZoneNamed(trimmed);
    return QStringLiteral("时区“%1”不是时区库里的名称：%2")
        .arg(trimmed, meant ? QStringLiteral("请用 %1").arg(*meant)
                            : QStringLiteral("请写 Asia/Shanghai 这样的“地区/城市”名称"));
}

QTimeZone ReadTimeZone(QStringView name)
{
    if (const QString fault = TimeZoneFault(name); !fault.isEmpty())
        throw BookError(fault);
    return QTimeZone(name.trimmed().toUtf8());
}

QTimeZone StoredTimeZone(QStringView name)
{
    if (TimeZoneFault(name).isEmpty())
        return QTimeZone(name.trimmed().toUtf8());
    // Never the zone Qt would make of it: a path would be read as a zone
    // file. A name Qt keeps for its own zones ("UTC+08:00") cannot be a
    // custom zone's, and is its own zone at its own offset; an empty one is
    // shown as what it is.
    // A control character would break the line the name is shown in.
    QString shown = name.isEmpty() ? QStringLiteral("（空）") : name.toString();
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar::ReplacementCharacter;
    const QByteArray id = shown.toUtf8();
    const QTimeZone standIn(id, 0, QString::fromUtf8(id), QString::fromUtf8(id));
    return standIn.isValid() ? standIn : QTimeZone(id);
}

QString LocalDateTimeText(const QDateTime& time, Fraction fraction)
{
    const bool shown = fraction == Fraction::Always || (fraction == Fraction::WhenAny && time.time().msec() != 0);
    return time.toString(shown ? QStringView(kDateTimeMsForm) : QStringView(kDateTimeForm));
}

QString WholeSecondsText(const QDateTime& time)
{
    return LocalDateTimeText(time, Fraction::Never);
}

QString ClockText(QTime time)
{
    return time.toString(kClockForm);
}

QString ClockOnDay(QDate day, const QDateTime& time, DayClock form)
{
    if (form == DayClock::Seconds)
        return time.date() == day ? ClockText(time.time()) : LocalDateTimeText(time);
    const QString clock = time.toString(time.time().second() == 0 ? QStringView(u"HH:mm") : QStringView(kClockForm));
    return time.date() == day ? clock : time.toString(u"MM-dd ") + clock;
}

QString WindowSpanText(QDate day, const QDateTime& open, const QDateTime& close)
{
    return ClockOnDay(day, open) + u'–' + ClockOnDay(day, close);
}

QDateTime LocalDateTime(QDate date, QTime time, const QTimeZone& zone)
{
    const QDateTime local(date, time, zone);
    // Qt moves a time inside a skipped hour; a clocked time must not move.
    if (!local.isValid() || local.date() != date || local.time() != time)
        throw BookError(QStringLiteral("%1 %2 在时区 %3 里不存在（夏令时开始时时钟拨快，跳过了这个时刻）：请检查这个时间")
                            .arg(date.toString(Qt::ISODate), ClockText(time),
                                 QString::fromUtf8(zone.id())));
    // A time in the hour the clocks go back over comes twice, and Qt gives
    // the second. The book takes the first, as calendars do (RFC 5545):
    // the one a clock shows first, whichever way the time came in, typed,
    // imported or read back from the book, which keeps local times as text.
    if (!zone.hasTransitions())
        return local;
    const QTimeZone::OffsetData last = zone.previousTransition(local.addMSecs(1));
    if (!last.atUtc.isValid())
        return local;
    const int before = zone.offsetFromUtc(last.atUtc.addMSecs(-1));
    const qint64 first = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - before * qint64{1000};
    if (before <= last.offsetFromUtc || first >= last.atUtc.toMSecsSinceEpoch())
        return local;
    const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(first, zone);
    return earlier.date() == date && earlier.time() == time ? earlier : local;
}

std::optional<int> ZoneClock::DayOffset(QDate date)
{
    if (date == day_)
        return dayOffset_;
    day_ = date;
    // A race's times come in the order of their rings, not of their dates:
    // each date is worked out once, whichever came before it.
    const auto [known, added] = dayOffsets_.try_emplace(date.toJulianDay());
    if (!added) {
        dayOffset_ = known->second;
        return dayOffset_;
    }
    dayOffset_.reset();
    // Zones that do not say when their clocks change are asked every time.
    if (!zone_.hasTransitions())
        return dayOffset_;
    // Every local time of the date falls in this span of UTC; with no
    // change of the clocks in it, one offset holds for the whole date.
    const qint64 midnight = (date.toJulianDay() - kEpochJulianDay) * kMsPerDay;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(midnight - kWidestOffsetMs, Qt::UTC);
    const QTimeZone::OffsetData next = zone_.nextTransition(from);
    if (!next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() > midnight + kMsPerDay + kWidestOffsetMs)
        dayOffset_ = zone_.offsetFromUtc(from);
    known->second = dayOffset_;
    return dayOffset_;
}

qint64 ZoneClock::Instant(const LocalStamp& stamp)
{
    if (const std::optional<int> offset = DayOffset(stamp.date))
        return (stamp.date.toJulianDay() - kEpochJulianDay) * kMsPerDay + stamp.time.msecsSinceStartOfDay()
               - *offset * qint64{1000};
    return LocalDateTime(stamp.date, stamp.time, zone_).toMSecsSinceEpoch();
}

QDateTime ZoneClock::Local(qint64 instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, OffsetAt(instant));
}

int ZoneClock::OffsetAt(qint64 instant)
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
    return offset_;
}

}  // namespace kongju

#pragma once
// Dates and times in a race's time zone, as people type them and as the book
// keeps them. Each reader throws BookError whose message quotes the text and
// says what was expected.

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <unordered_map>
#include <utility>

namespace kongju {

// "yyyy-MM-dd HH:mm:ss" or "yyyy/M/d H:mm:ss", leading zeros optional, the
// seconds optional, an optional fraction of 1 to 3 digits after them (".5" is
// 500 ms). Clocks record milliseconds at most: a fourth digit is refused
// rather than dropped unseen. A local time that the zone skips (a clock put
// forward) is refused rather than moved; one it gives twice is the first
// (see LocalDateTime).
QDateTime ReadLocalDateTime(QStringView text, const QTimeZone& zone);

// "yyyy-MM-dd" or "yyyy/M/d": ReadLocalDateTime's date alone.
QDate ReadDate(QStringView text);

// "H:mm" or "H:mm:ss": ReadLocalDateTime's clock alone, without a fraction.
QTime ReadTimeOfDay(QStringView text);

// The zone of a race that names no other. The races table's SQL DEFAULT
// spells it out too: books already written rely on that text.
inline constexpr char kDefaultZone[] = "Asia/Shanghai";

// The zones a race may be flown in: the IANA ids the system's zone database
// lists, spelt as it spells them, sorted: every zone it keeps as a zone of
// its own (Etc/UTC too) and every id Qt lists (UTC too, which older books
// hold). Qt's own "UTC+08:00" and the database's Etc/GMT-8 and the like are
// left out: they name no place, and a club that means Beijing time means
// the zone whose rules are China's.
const QStringList& TimeZoneNames();

// Why `name` (blanks off both ends) is not one of TimeZoneNames, in one line
// that says what to write instead ("CST", "北京时间" or "UTC+8": Asia/Shanghai;
// "asia/tokyo": Asia/Tokyo); empty when it is one. Qt would take "CST",
// "XYZ" or a path to any zone file as a zone and fly the race as UTC, hours
// off; only a name of the list can be flown.
QString TimeZoneFault(QStringView name);

// The listed zone `name` comes closest to, for a hint: Asia/Shanghai, the
// book's default, when nothing nearer is known.
QString ZoneMeant(QStringView name);

// One of TimeZoneNames as its zone; throws BookError with TimeZoneFault.
// The one reader of a zone typed on the command line or in the window.
QTimeZone ReadTimeZone(QStringView name);

// A zone as the book has stored it. A name a book written before the list
// was kept may hold ("CST") stands in as a zone of that name at UTC, so that
// the race can still be shown and put right; TimeZoneFault of its id tells.
QTimeZone StoredTimeZone(QStringView name);

// When a written time shows ".zzz".
enum class Fraction {
    WhenAny,  // only when there are milliseconds: the book's stored form
    Always,   // "HH:mm:ss.000" too: a column of a sheet whose race has any
    Never,    // cut to the whole second
};

// "yyyy-MM-dd HH:mm:ss", with ".zzz" as `fraction` says: by default the
// book's stored form, read back by ReadLocalDateTime.
QString LocalDateTimeText(const QDateTime& time, Fraction fraction = Fraction::WhenAny);

// LocalDateTimeText to the whole second, a fraction cut off.
QString WholeSecondsText(const QDateTime& time);

// "HH:mm:ss": a clock time as every list shows it and the book stores an
// official sunrise or sunset.
QString ClockText(QTime time);

// How ClockOnDay shows a time.
enum class DayClock {
    Seconds,  // "HH:mm:ss"; on another day LocalDateTimeText
    Sheet,    // the printed sheet's narrow column: "HH:mm" when the seconds are
              // zero, "HH:mm:ss" otherwise; on another day "MM-dd " in front
};

// A time of one of a race's days (a sunrise, a window's close) on the local
// date `day`: the clock alone when it falls on that day, with the date when
// it falls on another (a window closing past midnight).
QString ClockOnDay(QDate day, const QDateTime& time, DayClock form = DayClock::Seconds);

// A day's flying window, "04:48:00–19:30:00", each end as ClockOnDay shows it.
QString WindowSpanText(QDate day, const QDateTime& open, const QDateTime& close);

// `time` of the local calendar day `date` in `zone`; throws as
// ReadLocalDateTime does for a time the zone skips. A time that comes twice
// (the clocks put back) is its first coming, so the same text is always the
// same instant. The one home of this rule: every local time the book takes
// or reads back comes here.
QDateTime LocalDateTime(QDate date, QTime time, const QTimeZone& zone);

// LocalDateTimeText's form, without a QString.
class StampText {
public:
    StampText() = default;  // empty
    StampText(int year, int month, int day, QTime time, Fraction fraction = Fraction::WhenAny);
    StampText(QDate date, QTime time, Fraction fraction = Fraction::WhenAny);
    QByteArrayView utf8() const { return {text_, size_}; }

private:
    char text_[24] = {};
    qsizetype size_ = 0;
};

// A local date and time as written, before any zone is asked about it.
struct LocalStamp {
    QDate date;
    QTime time;
    StampText text;  // as the book stores it
};

// What ReadLocalDateTime reads, from UTF-8 text with no blanks around it,
// refused with the same words. For files of many thousand times, where a
// QDateTime per line costs more than everything else.
LocalStamp ReadLocalStamp(QByteArrayView text);

// One zone asked about many local times in turn, as a race's arrivals ask:
// the zone's rules are looked up once per run of time between its clock
// changes, not once per time.
class ZoneClock {
public:
    explicit ZoneClock(QTimeZone zone) : zone_(std::move(zone)) {}
    const QTimeZone& zone() const { return zone_; }

    // Milliseconds since the epoch of a local date and time; throws as
    // LocalDateTime does for a time the zone skips.
    qint64 Instant(const LocalStamp& stamp);
    // The local date and time of an instant, at the offset the zone has
    // then: the same local time as QDateTime in the zone shows, without the
    // zone's weight in every value.
    QDateTime Local(qint64 instant);
    // Seconds east of UTC the zone is at `instant`: what Local adds to it.
    int OffsetAt(qint64 instant);

private:
    // Seconds east of UTC for every local time of `date`, or nullopt when
    // the clocks change on or near that date.
    std::optional<int> DayOffset(QDate date);

    QTimeZone zone_;
    QDate day_;                     // the date DayOffset last answered for
    std::optional<int> dayOffset_;
    std::unordered_map<qint64, std::optional<int>> dayOffsets_;  // DayOffset's answers, by Julian day
    qint64 from_ = 1, until_ = 0;  // an instant range with one offset (empty at first)
    int offset_ = 0;
};

}  // namespace kongju

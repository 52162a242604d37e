#include "book/book.hpp"

#include "book/book_error.hpp"
#include "book/import_summary.hpp"
#include "book/local_time.hpp"
#include "book/name_text.hpp"
#include "book/results.hpp"
#include "book/utf8_text.hpp"
#include "book/whole_file.hpp"
#include "calc/flight_time.hpp"
#include "text/race_words.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <list>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kongju {

namespace {

// A place's columns, in the order PlaceAt reads them and InsertedPlace
// gives their values.
const QStringList kPlaceColumnList{QStringLiteral("name"),        QStringLiteral("kind"),
                                   QStringLiteral("lon_degrees"), QStringLiteral("lon_minutes"),
                                   QStringLiteral("lon_seconds"), QStringLiteral("lat_degrees"),
                                   QStringLiteral("lat_minutes"), QStringLiteral("lat_seconds"),
                                   QStringLiteral("owner"),       QStringLiteral("loft_number")};
const QString kPlaceColumns = kPlaceColumnList.join(QStringLiteral(", "));

// "?, ?, ?" for as many values as `columns` has.
QString Placeholders(const QStringList& columns)
{
    return QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
}

// "a = ?, b = ?" for an UPDATE of `columns`: the list written once, so that
// a new column cannot be forgotten in one statement and bound in another.
QString Assignments(QStringList columns)
{
    for (QString& column : columns)
        column += QStringLiteral(" = ?");
    return columns.join(QStringLiteral(", "));
}

// Qt binds a null QString as SQL NULL; a typed text is never NULL, even
// when empty.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariantList CoordinateValues(const std::optional<PlaceCoordinates>& coordinates)
{
    if (!coordinates)
        return QVariantList(6);
    const CoordinateText& lon = coordinates->longitude;
    const CoordinateText& lat = coordinates->latitude;
    return {Text(lon.degrees), Text(lon.minutes), Text(lon.seconds),
            Text(lat.degrees), Text(lat.minutes), Text(lat.seconds)};
}

// NULL for a text not known, so that the book holds one form of "none".
QVariant OptionalText(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A row selected as kPlaceColumns, starting at `at`.
Place PlaceAt(const QSqlQuery& query, int at = 0)
{
    Place place;
    place.name = query.value(at).toString();
    place.kind = query.value(at + 1).toString() == KindKey(PlaceKind::Release) ? PlaceKind::Release
                                                                                : PlaceKind::Loft;
    if (!query.value(at + 2).isNull()) {
        place.coordinates = PlaceCoordinates{
            {query.value(at + 2).toString(), query.value(at + 3).toString(), query.value(at + 4).toString()},
            {query.value(at + 5).toString(), query.value(at + 6).toString(), query.value(at + 7).toString()},
        };
    }
    place.owner = query.value(at + 8).toString();
    place.number = query.value(at + 9).toString();
    return place;
}

std::optional<qint64> PlaceId(SqlConnection& db, const QString& name)
{
    const auto id = db.Value(QStringLiteral("SELECT id FROM places WHERE name = ?"), {NameKey(name)});
    return id ? std::optional(id->toLongLong()) : std::nullopt;
}

std::optional<Place> FindPlace(SqlConnection& db, const QString& name)
{
    QSqlQuery query =
        db.Run(QStringLiteral("SELECT %1 FROM places WHERE name = ?").arg(kPlaceColumns), {NameKey(name)});
    return query.next() ? std::optional(PlaceAt(query)) : std::nullopt;
}

Place ExistingPlace(SqlConnection& db, const QString& name)
{
    if (std::optional<Place> place = FindPlace(db, name))
        return std::move(*place);
    throw BookError(QStringLiteral("地点库里没有“%1”").arg(NameKey(name)));
}

qint64 ExistingPlaceId(SqlConnection& db, const QString& name)
{
    if (const auto id = PlaceId(db, name))
        return *id;
    throw BookError(QStringLiteral("地点库里没有“%1”").arg(NameKey(name)));
}

QString InsertPlaceSql()
{
    return QStringLiteral("INSERT INTO places (%1) VALUES (%2)").arg(kPlaceColumns, Placeholders(kPlaceColumnList));
}

// The values InsertPlaceSql takes, for a place whose name is BookName's.
QVariantList InsertedPlace(const Place& place)
{
    return QVariantList{place.name, KindKey(place.kind)} + CoordinateValues(place.coordinates)
           + QVariantList{OptionalText(place.owner), OptionalText(place.number)};
}

QString PlaceWords()
{
    return QStringLiteral("地点名称");
}

// `place` with its name as the book keeps it, and coordinates that read as
// typed ones do: a door that builds the texts itself (the calculator's
// fields, set.ini) gets no place off the globe in either.
Place KeptPlace(const Place& place)
{
    Place kept = place;
    kept.name = BookName(place.name, PlaceWords());
    // Blank is "not known"; anything else is kept as a name is.
    const auto optional = [](const QString& text, const QString& what) {
        return text.trimmed().isEmpty() ? QString() : BookName(text, what);
    };
    kept.owner = optional(place.owner, QStringLiteral("鸽主"));
    kept.number = optional(place.number, QStringLiteral("棚号"));
    if (place.coordinates) {
        try {
            CheckedCoordinateValue(place.coordinates->longitude, CoordinateAxis::Longitude);
            CheckedCoordinateValue(place.coordinates->latitude, CoordinateAxis::Latitude);
        } catch (const CoordinateError& error) {
            throw BookError(QStringLiteral("地点“%1”的%2").arg(kept.name, error.message()));
        }
    }
    return kept;
}

// What a race's release point keeps, however it is changed (typed, imported,
// stored from the calculator): its coordinates, and its kind. Empty when
// `place` may replace the place `id`, once named `name`.
QString ReleasePointFault(SqlConnection& db, qint64 id, const QString& name, const Place& place)
{
    if (place.coordinates && place.kind == PlaceKind::Release)
        return {};
    const auto race = db.Value(QStringLiteral("SELECT name FROM races WHERE release_place = ? LIMIT 1"), {id});
    if (!race)
        return {};
    if (!place.coordinates)
        return QStringLiteral("比赛“%1”从“%2”司放，它的坐标不能清空").arg(race->toString(), name);
    return QStringLiteral("比赛“%1”从“%2”司放，它不能改成鸽舍").arg(race->toString(), name);
}

// How the races table spells a race's rules.
const QString kPrizeShareKey = QStringLiteral("share");
const QString kPrizeCountKey = QStringLiteral("count");
const QString kTiesArrivalKey = QStringLiteral("arrival");
const QString kTiesDistanceKey = QStringLiteral("distance");

struct StoredRace {
    qint64 id = 0;
    RaceSetup setup;
};

const QString kRaceSelect = QStringLiteral(
    "SELECT r.id, r.name, release.name, r.release_local, r.time_zone, r.multi_day, reference.name, "
    "r.closing_local, r.prize_kind, r.prize_value, r.min_speed, r.ties, r.closing_after_ms "
    "FROM races r JOIN places release ON release.id = r.release_place "
    "LEFT JOIN places reference ON reference.id = r.reference_place");

StoredRace RaceAt(const QSqlQuery& query)
{
    StoredRace race;
    race.id = query.value(0).toLongLong();
    RaceSetup& setup = race.setup;
    setup.name = query.value(1).toString();
    setup.releasePlace = query.value(2).toString();
    setup.zone = StoredTimeZone(query.value(4).toString());
    setup.release = ReadLocalDateTime(query.value(3).toString(), setup.zone);
    setup.multiDay = query.value(5).toInt() != 0;
    setup.referencePlace = query.value(6).toString();
    if (!query.value(7).isNull())
        setup.closing = ReadLocalDateTime(query.value(7).toString(), setup.zone);
    const QString prizeKind = query.value(8).toString();
    const auto prizeValue = static_cast<std::uint32_t>(query.value(9).toLongLong());
    if (prizeKind == kPrizeShareKey)
        setup.prizes = PrizeRule::Share(prizeValue);
    else if (prizeKind == kPrizeCountKey)
        setup.prizes = PrizeRule::Count(prizeValue);
    if (!query.value(10).isNull())
        setup.slowestSpeed = query.value(10).toInt();
    setup.tieBreak = query.value(11).toString() == kTiesDistanceKey ? TieBreak::LongerDistance
                                                                    : TieBreak::EarlierArrival;
    if (!query.value(12).isNull())
        setup.closesAfterFirstMs = query.value(12).toLongLong();
    return race;
}

QSqlQuery AllRaces(SqlConnection& db)
{
    return db.Run(kRaceSelect + QStringLiteral(" ORDER BY r.release_local, r.name"));
}

StoredRace RaceNamed(SqlConnection& db, const QString& name)
{
    const QString key = NameKey(name);
    QSqlQuery query = db.Run(kRaceSelect + QStringLiteral(" WHERE r.name = ?"), {key});
    if (!query.next())
        throw BookError(QStringLiteral("没有比赛“%1”").arg(key));
    return RaceAt(query);
}

const QString kSunTimesColumns = QStringLiteral("local_date, sunrise, sunset");

// A row selected as kSunTimesColumns, starting at `at`.
OfficialSunTimes SunTimesAt(const QSqlQuery& query, int at = 0)
{
    return {ReadDate(query.value(at).toString()), ReadTimeOfDay(query.value(at + 1).toString()),
            ReadTimeOfDay(query.value(at + 2).toString())};
}

std::vector<OfficialSunTimes> SunTimesOf(SqlConnection& db, qint64 race)
{
    QSqlQuery query = db.Run(
        QStringLiteral("SELECT %1 FROM sun_times WHERE race = ? ORDER BY local_date").arg(kSunTimesColumns),
        {race});
    std::vector<OfficialSunTimes> times;
    while (query.next())
        times.push_back(SunTimesAt(query));
    return times;
}

const QString kClockColumns = QStringLiteral("loft, set_local, check_local, fast_ms");

// A row selected as kClockColumns, starting at `at`.
LoftClockCheck ClockCheckAt(const QSqlQuery& query, const QTimeZone& zone, int at = 0)
{
    return {query.value(at).toString(), ReadLocalDateTime(query.value(at + 1).toString(), zone),
            ReadLocalDateTime(query.value(at + 2).toString(), zone), query.value(at + 3).toLongLong()};
}

std::vector<LoftClockCheck> ClockChecksOf(SqlConnection& db, qint64 race, const QTimeZone& zone)
{
    QSqlQuery query = db.Run(
        QStringLiteral("SELECT %1 FROM clock_checks WHERE race = ? ORDER BY loft").arg(kClockColumns), {race});
    std::vector<LoftClockCheck> clocks;
    while (query.next())
        clocks.push_back(ClockCheckAt(query, zone));
    return clocks;
}

// The race layer's check of a loft's clock.
ClockCheck RaceClock(const LoftClockCheck& check)
{
    return {check.loft.toStdString(), check.set.toMSecsSinceEpoch(), check.checked.toMSecsSinceEpoch(),
            check.fastMs};
}

// A race's columns, in the order RaceValues gives their values.
const QStringList kRaceColumnList{QStringLiteral("name"),          QStringLiteral("release_place"),
                                  QStringLiteral("release_local"), QStringLiteral("time_zone"),
                                  QStringLiteral("multi_day"),     QStringLiteral("reference_place"),
                                  QStringLiteral("closing_local"), QStringLiteral("prize_kind"),
                                  QStringLiteral("prize_value"),   QStringLiteral("min_speed"),
                                  QStringLiteral("ties"),          QStringLiteral("closing_after_ms")};

// The race layer's facts of a race's rules alone, to check them as it does.
RaceFacts RuleFacts(const RaceSetup& race)
{
    RaceFacts facts;
    facts.rules.prizes = race.prizes;
    facts.rules.slowestSpeed = race.slowestSpeed;
    facts.rules.tieBreak = race.tieBreak;
    facts.rules.closesAfterFirstMs = race.closesAfterFirstMs;
    return facts;
}

// `race` with its name as the book keeps it.
RaceSetup KeptRace(const RaceSetup& race)
{
    RaceSetup kept = race;
    kept.name = BookName(race.name, QStringLiteral("比赛名称"));
    return kept;
}

// `word` as a shell takes it back as one word: as it is when nothing in it
// is special to a shell, else in single quotes.
QString ShellWord(const QString& word)
{
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return c.isLetterOrNumber() || QStringView(u"-_.,:/+@%").contains(c);
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Refuses a race whose zone is none of TimeZoneNames: a book written before
// they were checked may hold one, which Qt flew as UTC. Said with the
// command that puts it right.
void CheckRaceZone(const RaceSetup& race)
{
    const QString zone = QString::fromUtf8(race.zone.id());
    if (TimeZoneFault(zone).isEmpty())
        return;
    throw BookError(QStringLiteral("比赛“%1”的时区“%2”不是时区库里的名称，按它算的时间会差几个小时："
                                   "请用 kongju race set %3 --zone %4 改正（或在比赛页改时区）")
                        .arg(race.name, zone, ShellWord(race.name), ZoneMeant(zone)));
}

// The race `name`, to be changed: refused as CheckRaceZone refuses it while
// its zone is none the book can fly, since every time read or written for it
// would be hours off and a hand change's log would keep them so. The one
// door of every change to a race's data; only correcting the race's zone
// (RaceValues checks the new one) and removing the race pass by it.
StoredRace ChangeableRace(SqlConnection& db, const QString& name)
{
    StoredRace race = RaceNamed(db, name);
    CheckRaceZone(race.setup);
    return race;
}

// The instant of `ring`'s arrival at the stored local `time`, the ring
// named when the race's zone skips that time.
EpochMs ArrivalInstant(ZoneClock& clock, const LocalStamp& time, QByteArrayView ring)
{
    try {
        return clock.Instant(time);
    } catch (const BookError& error) {
        throw BookError(QStringLiteral("环号“%1”的归巢时间 %2").arg(Utf8String(ring), QString::fromUtf8(error.what())));
    }
}

// `what`'s local `time` on `date` in `zone`, named in the refusal when the
// zone skips it.
void CheckLocalTime(const QString& what, QDate date, QTime time, const QTimeZone& zone)
{
    try {
        LocalDateTime(date, time, zone);
    } catch (const BookError& error) {
        throw BookError(what + QString::fromUtf8(error.what()));
    }
}

// Refuses `zone` for the race `race` when a local time the book keeps for it
// as text (an arrival, a loft's clock check, an official sunrise or sunset,
// a time in the log of hand changes) is one the zone skips: its results
// could never be worked out again. Names the first such time and whose it is.
void CheckStoredTimesIn(SqlConnection& db, qint64 race, const QTimeZone& zone)
{
    ZoneClock clock(zone);
    SqlConnection::RowStatement arrivals =
        db.PrepareRows(QStringLiteral("SELECT ring, arrival_local FROM arrivals WHERE race = ? ORDER BY import_order"));
    arrivals.Bind(1, race);
    while (arrivals.Next())
        ArrivalInstant(clock, ReadLocalStamp(arrivals.Utf8(1)), arrivals.Utf8(0));
    const auto check = [&zone](const QString& what, const QString& text) {
        const LocalStamp stamp = ReadLocalStamp(text.toUtf8());
        CheckLocalTime(what, stamp.date, stamp.time, zone);
    };
    QSqlQuery clocks = db.Run(QStringLiteral("SELECT loft, set_local, check_local FROM clock_checks WHERE race = ? "
                                             "ORDER BY loft"),
                              {race});
    while (clocks.next()) {
        check(QStringLiteral("鸽舍“%1”的时钟校准时间 ").arg(clocks.value(0).toString()), clocks.value(1).toString());
        check(QStringLiteral("鸽舍“%1”的时钟核对时间 ").arg(clocks.value(0).toString()), clocks.value(2).toString());
    }
    QSqlQuery suns = db.Run(
        QStringLiteral("SELECT %1 FROM sun_times WHERE race = ? ORDER BY local_date").arg(kSunTimesColumns), {race});
    while (suns.next()) {
        const OfficialSunTimes sun = SunTimesAt(suns);
        CheckLocalTime(QStringLiteral("官方日出 "), sun.date, sun.sunrise, zone);
        CheckLocalTime(QStringLiteral("官方日落 "), sun.date, sun.sunset, zone);
    }
    QSqlQuery changes = db.Run(QStringLiteral("SELECT ring, old_arrival_local, new_arrival_local FROM arrival_changes "
                                              "WHERE race = ? ORDER BY seq"),
                               {race});
    while (changes.next())
        for (int column : {1, 2})
            if (!changes.value(column).isNull())
                check(QStringLiteral("更正记录里环号“%1”的时间 ").arg(changes.value(0).toString()),
                      changes.value(column).toString());
}

// Checks a race (named as KeptRace names it) against the book and gives the
// values of its row, in the order of kRaceColumnList.
QVariantList RaceValues(SqlConnection& db, const RaceSetup& race)
{
    CheckRaceZone(race);
    if (race.closing && *race.closing <= race.release)
        throw BookError(QStringLiteral("截止时间 %1 不晚于司放时间 %2")
                            .arg(LocalDateTimeText(*race.closing), LocalDateTimeText(race.release)));
    if (race.closing && race.release.msecsTo(*race.closing) > kLongestRaceDays * kMsPerDay)
        throw BookError(QStringLiteral("截止时间 %1 比司放时间 %2 晚了 %3 天，一场比赛最多 %4 天；请检查截止时间的年月日")
                            .arg(LocalDateTimeText(*race.closing), LocalDateTimeText(race.release))
                            .arg(race.release.daysTo(*race.closing))
                            .arg(kLongestRaceDays));
    const Place release = ExistingPlace(db, race.releasePlace);
    if (release.kind != PlaceKind::Release)
        throw BookError(QStringLiteral("“%1”是鸽舍，不是司放地；请选一个司放地，或先把它的类型改成司放地")
                            .arg(release.name));
    if (!release.coordinates)
        throw BookError(QStringLiteral("司放地“%1”没有坐标").arg(release.name));
    QVariant reference;
    if (!NameKey(race.referencePlace).isEmpty())
        reference = ExistingPlaceId(db, race.referencePlace);
    try {
        CheckRaceRules(RuleFacts(race));
    } catch (const RaceRuleError& error) {
        throw BookError(RuleFaultWords(error));
    }
    const QTimeZone& zone = race.zone;
    QVariant prizeKind, prizeValue;
    if (race.prizes.kind != PrizeRule::Kind::None) {
        prizeKind = race.prizes.kind == PrizeRule::Kind::Share ? kPrizeShareKey : kPrizeCountKey;
        prizeValue = static_cast<qint64>(race.prizes.value);
    }
    return {race.name,
            ExistingPlaceId(db, release.name),
            LocalDateTimeText(race.release.toTimeZone(zone)),
            QString::fromUtf8(zone.id()),
            race.multiDay ? 1 : 0,
            reference,
            race.closing ? QVariant(LocalDateTimeText(race.closing->toTimeZone(zone))) : QVariant(),
            prizeKind,
            prizeValue,
            race.slowestSpeed ? QVariant(*race.slowestSpeed) : QVariant(),
            race.tieBreak == TieBreak::LongerDistance ? kTiesDistanceKey : kTiesArrivalKey,
            race.closesAfterFirstMs ? QVariant(*race.closesAfterFirstMs) : QVariant()};
}

// A race's clock checks by loft. A loft whose clock was checked can be
// corrected only between its set and check times; a bird clocked outside
// them would stop the race's results, so it is refused where it comes in
// (an import, a hand change) as the clock check itself refuses it.
class LoftChecks {
public:
    LoftChecks(SqlConnection& db, const StoredRace& race)
    {
        for (const LoftClockCheck& check : ClockChecksOf(db, race.id, race.setup.zone))
            byLoft_.emplace(check.loft.toStdString(), RaceClock(check));
    }

    bool empty() const { return byLoft_.empty(); }
    // The check of `loft` (UTF-8), or nullptr when its clock was not checked.
    const ClockCheck* Find(std::string_view loft) const
    {
        const auto found = byLoft_.find(std::string(loft));
        return found == byLoft_.end() ? nullptr : &found->second;
    }
    // Why `ring` cannot have been clocked at `at` by the clock `check`;
    // empty when it can.
    static QString Outside(const ClockCheck& check, std::string_view ring, EpochMs at)
    {
        if (at >= check.set && at <= check.checked)
            return {};
        return RuleFaultWords(RaceRuleError(RuleFault::ClockedOutsideCheck, check.loft, std::string(ring)));
    }

private:
    std::unordered_map<std::string, ClockCheck> byLoft_;
};

std::string_view View(QByteArrayView utf8)
{
    return {utf8.data(), static_cast<std::size_t>(utf8.size())};
}

// Tells an import's caller of every row written; throws ImportCancelled
// when the caller says stop, which rolls the import's transaction back.
class Progress {
public:
    Progress(const ImportProgress& report, std::size_t total)
        : report_(report), total_(static_cast<int>(total))
    {
        Tell();
    }

    void Advance()
    {
        ++done_;
        Tell();
    }

private:
    void Tell() const
    {
        if (report_ && !report_(done_, total_))
            throw ImportCancelled();
    }

    const ImportProgress& report_;
    int total_;
    int done_ = 0;
};

// Rows to an INSERT: one statement for many rows costs less per row than
// one for each.
constexpr std::size_t kRowsPerInsert = 200;

// Texts as UTF-8, to look up the UTF-8 views of a file read in place.
class Utf8Set {
public:
    void insert(QByteArray text)
    {
        texts_.push_back(std::move(text));
        set_.emplace(texts_.back().constData(), static_cast<std::size_t>(texts_.back().size()));
    }
    bool contains(QByteArrayView text) const
    {
        return set_.count(std::string_view(text.data(), static_cast<std::size_t>(text.size()))) > 0;
    }

private:
    std::list<QByteArray> texts_;  // each stays where it is: the set points into it
    std::unordered_set<std::string_view> set_;
};

// The first column of every row, each through `key` (none: as stored).
Utf8Set Utf8Column(QSqlQuery query, QString (*key)(QStringView) = nullptr)
{
    Utf8Set set;
    while (query.next())
        set.insert((key ? key(query.value(0).toString()) : query.value(0).toString()).toUtf8());
    return set;
}

// What an import into a race's arrivals or entries (`table`) reads of the
// race first, once rather than a query per row: the rings it has there
// already, and the last import order, after which the file's rows come.
struct RaceRings {
    Utf8Set rings;
    qint64 lastOrder = 0;
};

RaceRings RingsOfRace(SqlConnection& db, const QString& table, qint64 race)
{
    // As RingKey keeps them: a book written before rings were folded may
    // hold a full-width one, which is the bird a file names in ASCII.
    return {Utf8Column(db.Run(QStringLiteral("SELECT ring FROM %1 WHERE race = ?").arg(table), {race}), RingKey),
            db.Value(QStringLiteral("SELECT coalesce(max(import_order), 0) FROM %1 WHERE race = ?").arg(table), {race})
                ->toLongLong()};
}

// How many of the rows name a loft the book has no place of: their birds
// stay unranked, and the import says how many.
template <typename Rows, typename LoftOf>
int UnknownLofts(SqlConnection& db, const Rows& rows, LoftOf loftOf)
{
    const Utf8Set places = Utf8Column(db.Run(QStringLiteral("SELECT name FROM places")));
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return !places.contains(loftOf(row)); }));
}

QString WithItsFolder(const QString& path, OpenMode mode)
{
    // The program's own data folder is the program's to make; a folder
    // the user named that is not there is more likely a typing mistake
    // than a wish for a new book.
    if (mode != OpenMode::Read && path == Book::DefaultPath())
        QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

}  // namespace

QString Book::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/kongju/book.sqlite");
}

Book::Book(const QString& path, OpenMode mode, std::span<const SchemaStep> schema)
    : path_(WithItsFolder(path, mode)), mode_(mode), schema_(schema.begin(), schema.end())
{
    db();
}

SqlConnection& Book::db()
{
    if (!db_) {
        // Opened again after Close(): a path that now names nothing would
        // be made an empty book, and one that names another file would
        // take this book's edits, both behind the user's back.
        if (known_ && FileAt(path_) != known_)
            throw BookError(MovedBookMessage(path_));
        db_.emplace(path_, mode_);
        try {
            Migrate(*db_, schema_);
            db_->NoteSideFiles();
        } catch (...) {
            db_.reset();
            throw;
        }
        if (!known_)
            known_ = db_->file();
    }
    return *db_;
}

void Book::ExpectFile(const std::optional<FileId>& file)
{
    if (file && db().file() != file)
        throw BookError(MovedBookMessage(path_));
    known_ = file;
}

void Book::Close()
{
    if (path_ != QStringLiteral(":memory:"))
        db_.reset();
}

void Book::AddPlace(const Place& typed)
{
    const Place place = KeptPlace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    if (PlaceId(db(), place.name))
        throw BookError(QStringLiteral("地点“%1”已经有了").arg(place.name));
    db().Run(InsertPlaceSql(), InsertedPlace(place));
    transaction.Commit();
}

ImportSummary Book::PutPlaces(std::span<const PlaceRow> rows, const ImportProgress& progress)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    ImportSummary summary;
    // Each parsed once for the whole file.
    SqlConnection::Statement find =
        db().Prepare(QStringLiteral("SELECT id, kind, owner, loft_number FROM places WHERE name = ?"));
    // Every column but the name, which found the row.
    SqlConnection::Statement update = db().Prepare(
        QStringLiteral("UPDATE places SET %1 WHERE id = ?").arg(Assignments(kPlaceColumnList.mid(1))));
    SqlConnection::Statement insert = db().Prepare(InsertPlaceSql());
    Progress written(progress, rows.size());
    for (const PlaceRow& row : rows) {
        // A file's fault names its line; a typed place has none.
        const auto refuse = [&row](const QString& fault) {
            if (row.line > 0)
                throw ImportError(row.line, QString(), fault);
            throw BookError(fault);
        };
        Place place;
        try {
            place = KeptPlace(row.place);
        } catch (const BookError& error) {
            refuse(QString::fromUtf8(error.what()));
        }
        QSqlQuery& found = find.Run({place.name});
        if (found.next()) {
            const qint64 id = found.value(0).toLongLong();
            if (!row.kindGiven)
                place.kind = found.value(1).toString() == KindKey(PlaceKind::Release) ? PlaceKind::Release
                                                                                     : PlaceKind::Loft;
            if (!row.ownerGiven)
                place.owner = found.value(2).toString();
            if (!row.numberGiven)
                place.number = found.value(3).toString();
            found.finish();
            if (const QString fault = ReleasePointFault(db(), id, place.name, place); !fault.isEmpty())
                refuse(fault);
            update.Run(InsertedPlace(place).mid(1) + QVariantList{id});
            ++summary.updated;
        } else {
            insert.Run(InsertedPlace(place));
            ++summary.added;
        }
        written.Advance();
    }
    transaction.Commit();
    return summary;
}

ImportSummary Book::ImportPlaces(const QByteArray& csv, const ImportProgress& progress, CsvEncoding encoding)
{
    const std::vector<PlaceRow> rows = ReadPlaceRows(csv, encoding);
    ImportSummary summary = PutPlaces(rows, progress);
    summary.encodingNote = EncodingNote(csv, encoding);
    return summary;
}

void Book::UpdatePlace(const QString& typedName, const Place& typed)
{
    const QString name = NameKey(typedName);
    const Place place = KeptPlace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    const qint64 id = ExistingPlaceId(db(), name);
    const bool renamed = place.name != name;
    if (renamed && PlaceId(db(), place.name))
        throw BookError(QStringLiteral("地点“%1”已经有了").arg(place.name));
    // Arrivals clocked under a name the book does not know yet are another
    // loft's birds: a rename onto that name would merge them into this loft,
    // its distance theirs, with no way to tell them apart again.
    if (renamed) {
        const qint64 clocked =
            db().Value(QStringLiteral("SELECT count(*) FROM arrivals WHERE loft = ?"), {place.name})->toLongLong();
        if (clocked > 0)
            throw BookError(QStringLiteral("已有 %1 条归巢记录记在“%2”名下：改名会把它们并进“%3”，再也分不开；"
                                           "请换一个名字，或为“%2”另加一个地点")
                                .arg(clocked)
                                .arg(place.name, name));
    }
    if (const QString fault = ReleasePointFault(db(), id, name, place); !fault.isEmpty())
        throw BookError(fault);
    db().Run(QStringLiteral("UPDATE places SET %1 WHERE id = ?").arg(Assignments(kPlaceColumnList)),
            InsertedPlace(place) + QVariantList{id});
    if (renamed)
        for (const QString& table : {QStringLiteral("arrivals"), QStringLiteral("entries"), QStringLiteral("clock_checks")})
            db().Run(QStringLiteral("UPDATE %1 SET loft = ? WHERE loft = ?").arg(table), {place.name, name});
    transaction.Commit();
}

namespace {

// Why the places of `names` cannot go, thrown; the id of each otherwise.
std::vector<qint64> RemovablePlaces(SqlConnection& db, std::span<const QString> names)
{
    std::vector<qint64> ids;
    for (const QString& typed : names) {
        const QString name = NameKey(typed);
        const qint64 id = ExistingPlaceId(db, name);
        if (const auto race = db.Value(
                QStringLiteral("SELECT name FROM races WHERE release_place = ? OR reference_place = ? LIMIT 1"),
                {id, id}))
            throw BookError(QStringLiteral("比赛“%1”用到地点“%2”，不能删除").arg(race->toString(), name));
        if (const auto race = db.Value(QStringLiteral("SELECT r.name FROM arrivals a JOIN races r ON r.id = a.race "
                                                     "WHERE a.loft = ? LIMIT 1"),
                                      {name}))
            throw BookError(
                QStringLiteral("比赛“%1”有鸽舍“%2”的归巢记录，不能删除").arg(race->toString(), name));
        if (const auto race = db.Value(QStringLiteral("SELECT r.name FROM entries e JOIN races r ON r.id = e.race "
                                                     "WHERE e.loft = ? LIMIT 1"),
                                      {name}))
            throw BookError(
                QStringLiteral("比赛“%1”有鸽舍“%2”的参赛登记，不能删除").arg(race->toString(), name));
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

void Book::RemovePlaces(std::span<const QString> names)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    for (const qint64 id : RemovablePlaces(db(), names))
        db().Run(QStringLiteral("DELETE FROM places WHERE id = ?"), {id});
    transaction.Commit();
}

void Book::CheckRemovePlaces(std::span<const QString> names)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    RemovablePlaces(db(), names);
}

PlaceUse Book::CoordinateUse(const QString& typedName)
{
    const QString name = NameKey(typedName);
    Transaction transaction(db(), Transaction::Kind::Read);
    const qint64 id = ExistingPlaceId(db(), name);
    // A same-day race's reference place times nothing.
    const QString timed = QStringLiteral(
        "SELECT id FROM races WHERE release_place = ? OR (multi_day = 1 AND reference_place = ?)");
    QSqlQuery query = db().Run(
        QStringLiteral("SELECT (SELECT count(*) FROM (%1 UNION SELECT race FROM arrivals WHERE loft = ?)), "
                       "(SELECT count(*) FROM arrivals WHERE race IN (%1) OR loft = ?)")
            .arg(timed),
        {id, id, name, id, id, name});
    query.next();
    return {query.value(0).toInt(), query.value(1).toInt()};
}

QString Book::ReplacementFault(const Place& place)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    const std::optional<qint64> id = PlaceId(db(), place.name);
    return id ? ReleasePointFault(db(), *id, place.name, place) : QString();
}

std::optional<Place> Book::PlaceNamed(const QString& name)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    return FindPlace(db(), name);
}

std::vector<Place> Book::Places()
{
    Transaction transaction(db(), Transaction::Kind::Read);
    QSqlQuery query = db().Run(
        QStringLiteral("SELECT %1 FROM places ORDER BY kind = 'loft', name").arg(kPlaceColumns));
    std::vector<Place> places;
    while (query.next())
        places.push_back(PlaceAt(query));
    return places;
}

void SetRaceZone(RaceSetup& race, const QTimeZone& zone)
{
    CheckLocalTime(QStringLiteral("司放时间 "), race.release.date(), race.release.time(), zone);
    if (race.closing)
        CheckLocalTime(QStringLiteral("截止时间 "), race.closing->date(), race.closing->time(), zone);
    race.zone = zone;
    race.release = LocalDateTime(race.release.date(), race.release.time(), zone);
    if (race.closing)
        race.closing = LocalDateTime(race.closing->date(), race.closing->time(), zone);
}

void Book::NewRace(const RaceSetup& typed)
{
    const RaceSetup race = KeptRace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    if (db().Value(QStringLiteral("SELECT 1 FROM races WHERE name = ?"), {race.name}))
        throw BookError(QStringLiteral("比赛“%1”已经有了").arg(race.name));
    db().Run(QStringLiteral("INSERT INTO races (%1) VALUES (%2)")
                 .arg(kRaceColumnList.join(QStringLiteral(", ")), Placeholders(kRaceColumnList)),
             RaceValues(db(), race));
    transaction.Commit();
}

namespace {

int ChangedResults(SqlConnection& db, const StoredRace& before, const RaceSetup& after);

// The stored race `stored` takes the setup `race`, within the caller's
// transaction. A new zone is refused when it skips a time the race keeps;
// taken, it gives how many arrivals' results it changes.
std::optional<int> WriteRace(SqlConnection& db, const StoredRace& stored, const QString& name, const RaceSetup& race)
{
    if (race.name != name && db.Value(QStringLiteral("SELECT 1 FROM races WHERE name = ?"), {race.name}))
        throw BookError(QStringLiteral("比赛“%1”已经有了").arg(race.name));
    QVariantList values = RaceValues(db, race);
    std::optional<int> changed;
    if (race.zone.id() != stored.setup.zone.id()) {
        CheckStoredTimesIn(db, stored.id, race.zone);
        changed = ChangedResults(db, stored, race);
    }
    db.Run(QStringLiteral("UPDATE races SET %1 WHERE id = ?").arg(Assignments(kRaceColumnList)),
           values + QVariantList{stored.id});
    return changed;
}

}  // namespace

std::optional<int> Book::UpdateRace(const QString& name, const RaceSetup& typed)
{
    const RaceSetup race = KeptRace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = RaceNamed(db(), name);
    const std::optional<int> changed = WriteRace(db(), stored, stored.setup.name, race);
    transaction.Commit();
    return changed;
}

std::optional<int> Book::ChangeRace(const QString& name, const std::function<void(RaceSetup&)>& change)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = RaceNamed(db(), name);
    RaceSetup race = stored.setup;
    change(race);
    const std::optional<int> changed = WriteRace(db(), stored, stored.setup.name, KeptRace(race));
    transaction.Commit();
    return changed;
}

void Book::RemoveRace(const QString& name)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = RaceNamed(db(), name);
    // Its arrivals and sun times go with it (ON DELETE CASCADE).
    db().Run(QStringLiteral("DELETE FROM races WHERE id = ?"), {stored.id});
    transaction.Commit();
}

RemovedRace Book::TakeRace(const QString& name)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = RaceNamed(db(), name);
    RemovedRace removed;
    removed.setup = stored.setup;
    QSqlQuery own = db().Run(QStringLiteral("SELECT * FROM races WHERE id = ?"), {stored.id});
    own.next();
    const QSqlRecord record = own.record();
    for (int column = 0; column < record.count(); ++column) {
        if (record.fieldName(column) == QLatin1StringView("id"))
            continue;
        removed.columns.append(record.fieldName(column));
        removed.race.append(own.value(column));
    }
    own.finish();
    // Every table that holds rows of a race, whichever step of the schema
    // brought it: what ON DELETE CASCADE would take is what is kept.
    QStringList tables;
    QSqlQuery names = db().Run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'races' "
                                              "AND name NOT LIKE 'sqlite%' ORDER BY name"));
    while (names.next())
        tables.append(names.value(0).toString());
    names.finish();
    for (const QString& table : tables) {
        QSqlQuery columns = db().Run(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        QStringList names;
        while (columns.next())
            names.append(columns.value(0).toString());
        columns.finish();
        if (!names.contains(QStringLiteral("race")))
            continue;
        RemovedRace::Rows kept{table, names, {}};
        QSqlQuery rows = db().Run(QStringLiteral("SELECT * FROM \"%1\" WHERE race = ?").arg(table), {stored.id});
        while (rows.next()) {
            QVariantList values;
            for (int column = 0; column < names.size(); ++column)
                values.append(rows.value(column));
            kept.rows.push_back(std::move(values));
        }
        rows.finish();
        removed.kept.push_back(std::move(kept));
    }
    db().Run(QStringLiteral("DELETE FROM races WHERE id = ?"), {stored.id});
    transaction.Commit();
    return removed;
}

void Book::RestoreRace(const RemovedRace& removed)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const QString& name = removed.setup.name;
    if (db().Value(QStringLiteral("SELECT 1 FROM races WHERE name = ?"), {name}))
        throw BookError(QStringLiteral("比赛“%1”已经有了").arg(name));
    // The race names its places by their rows: they must be the same places
    // still, not others that took their rows.
    const auto samePlace = [&](const char* column, const QString& place) {
        const qsizetype at = removed.columns.indexOf(QLatin1StringView(column));
        if (at < 0 || removed.race[at].isNull())
            return;
        const std::optional<QVariant> now =
            db().Value(QStringLiteral("SELECT name FROM places WHERE id = ?"), {removed.race[at]});
        if (!now || now->toString() != place)
            throw BookError(QStringLiteral("比赛“%1”的地点“%2”已不在书库里").arg(name, place));
    };
    samePlace("release_place", removed.setup.releasePlace);
    samePlace("reference_place", removed.setup.referencePlace);
    const auto quoted = [](const QStringList& columns) {
        QStringList names;
        for (const QString& column : columns)
            names.append(QStringLiteral("\"%1\"").arg(column));
        return names.join(QStringLiteral(", "));
    };
    const auto marks = [](qsizetype count) {
        QStringList marks(count, QStringLiteral("?"));
        return marks.join(QStringLiteral(", "));
    };
    db().Run(QStringLiteral("INSERT INTO races (%1) VALUES (%2)").arg(quoted(removed.columns), marks(removed.columns.size())),
             removed.race);
    const QVariant id = *db().Value(QStringLiteral("SELECT id FROM races WHERE name = ?"), {name});
    for (const RemovedRace::Rows& kept : removed.kept) {
        const qsizetype race = kept.columns.indexOf(QStringLiteral("race"));
        SqlConnection::Statement insert = db().Prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                                           .arg(kept.table, quoted(kept.columns),
                                                                marks(kept.columns.size())));
        for (QVariantList values : kept.rows) {
            values[race] = id;
            insert.Run(values);
        }
    }
    transaction.Commit();
}

std::vector<RaceSetup> Book::Races()
{
    Transaction transaction(db(), Transaction::Kind::Read);
    QSqlQuery query = AllRaces(db());
    std::vector<RaceSetup> races;
    while (query.next())
        races.push_back(RaceAt(query).setup);
    return races;
}

RaceInfo Book::Race(const QString& name)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    const StoredRace race = RaceNamed(db(), name);
    RaceInfo info{race.setup, SunTimesOf(db(), race.id), 0};
    info.arrivals = db().Value(QStringLiteral("SELECT count(*) FROM arrivals WHERE race = ?"), {race.id})->toInt();
    info.entries = db().Value(QStringLiteral("SELECT count(*) FROM entries WHERE race = ?"), {race.id})->toInt();
    info.clocks = ClockChecksOf(db(), race.id, race.setup.zone);
    return info;
}

std::vector<RaceInfo> Book::RaceInfos()
{
    Transaction transaction(db(), Transaction::Kind::Read);
    // A few reads in all, however many races: the counts, sun times and
    // clock checks of every race, then the races themselves.
    const auto countsOf = [this](const QString& table) {
        std::unordered_map<qint64, int> counts;
        QSqlQuery query = db().Run(QStringLiteral("SELECT race, count(*) FROM %1 GROUP BY race").arg(table));
        while (query.next())
            counts.emplace(query.value(0).toLongLong(), query.value(1).toInt());
        return counts;
    };
    const std::unordered_map<qint64, int> arrivals = countsOf(QStringLiteral("arrivals"));
    const std::unordered_map<qint64, int> entries = countsOf(QStringLiteral("entries"));
    // The zone each check is read in is its race's: kept as text until then.
    std::unordered_map<qint64, std::vector<std::array<QVariant, 4>>> clocks;
    QSqlQuery checks = db().Run(
        QStringLiteral("SELECT race, %1 FROM clock_checks ORDER BY race, loft").arg(kClockColumns));
    while (checks.next())
        clocks[checks.value(0).toLongLong()].push_back(
            {checks.value(1), checks.value(2), checks.value(3), checks.value(4)});
    std::unordered_map<qint64, std::vector<OfficialSunTimes>> sunTimes;
    QSqlQuery suns = db().Run(
        QStringLiteral("SELECT race, %1 FROM sun_times ORDER BY race, local_date").arg(kSunTimesColumns));
    while (suns.next())
        sunTimes[suns.value(0).toLongLong()].push_back(SunTimesAt(suns, 1));
    QSqlQuery query = AllRaces(db());
    std::vector<RaceInfo> races;
    while (query.next()) {
        StoredRace race = RaceAt(query);
        RaceInfo& info = races.emplace_back(RaceInfo{std::move(race.setup), {}, 0});
        if (const auto times = sunTimes.find(race.id); times != sunTimes.end())
            info.sunTimes = std::move(times->second);
        if (const auto count = arrivals.find(race.id); count != arrivals.end())
            info.arrivals = count->second;
        if (const auto count = entries.find(race.id); count != entries.end())
            info.entries = count->second;
        if (const auto found = clocks.find(race.id); found != clocks.end())
            for (const auto& check : found->second)
                info.clocks.push_back({check[0].toString(),
                                       ReadLocalDateTime(check[1].toString(), info.setup.zone),
                                       ReadLocalDateTime(check[2].toString(), info.setup.zone),
                                       check[3].toLongLong()});
    }
    return races;
}

void Book::SetSunTimes(const QString& race, QDate date, QTime sunrise, QTime sunset)
{
    if (sunrise >= sunset)
        throw BookError(QStringLiteral("日出 %1 不早于日落 %2").arg(ClockText(sunrise), ClockText(sunset)));
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    // Times for a date the race never flies would never count, and the
    // club would not know why.
    const RaceSetup& setup = stored.setup;
    const QDate first = setup.release.date();
    const QDate last = setup.closing ? setup.closing->date() : first.addDays(kLongestRaceDays);
    if (date < first || date > last)
        throw BookError(QStringLiteral("%1 不在比赛“%2”的日期内：%3 到 %4%5")
                            .arg(date.toString(Qt::ISODate), setup.name, first.toString(Qt::ISODate),
                                 last.toString(Qt::ISODate),
                                 setup.closing ? QString()
                                               : QStringLiteral("（没有截止时间，按最长 %1 天算）").arg(kLongestRaceDays)));
    LocalDateTime(date, sunrise, stored.setup.zone);
    LocalDateTime(date, sunset, stored.setup.zone);
    db().Run(QStringLiteral("INSERT INTO sun_times (race, local_date, sunrise, sunset) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (race, local_date) DO UPDATE SET sunrise = excluded.sunrise, "
                           "sunset = excluded.sunset"),
            {stored.id, date.toString(Qt::ISODate), ClockText(sunrise), ClockText(sunset)});
    transaction.Commit();
}

void Book::RemoveSunTimes(const QString& race, QDate date)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    db().Run(QStringLiteral("DELETE FROM sun_times WHERE race = ? AND local_date = ?"),
            {stored.id, date.toString(Qt::ISODate)});
    transaction.Commit();
}

ImportSummary Book::ImportArrivals(const QString& race, const QByteArray& csv, bool replace,
                                   const ImportProgress& progress, CsvEncoding encoding)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    ImportSummary summary;
    if (replace) {
        // Replacing would leave a log of hand changes that the results no
        // longer show, and undo them without a line in it.
        const qint64 changes =
            db().Value(QStringLiteral("SELECT count(*) FROM arrival_changes WHERE race = ?"), {stored.id})
                ->toLongLong();
        if (changes > 0)
            throw BookError(QStringLiteral("比赛“%1”已有 %2 条更正记录，不能整批替换它的归巢记录："
                                           "替换会撤掉这些更正而不留记录。请逐条更正，或不替换、只导入新的环号")
                                .arg(stored.setup.name)
                                .arg(changes));
        summary.removed = db().Run(QStringLiteral("DELETE FROM arrivals WHERE race = ?"), {stored.id})
                              .numRowsAffected();
    }
    const RaceRings clocked = RingsOfRace(db(), QStringLiteral("arrivals"), stored.id);
    const ArrivalFile file(
        csv, stored.setup.zone, [&clocked](QByteArrayView ring) { return clocked.rings.contains(ring); }, encoding);
    const std::vector<ArrivalFile::Row>& rows = file.rows();
    summary.unknownLofts = UnknownLofts(db(), rows, [](const ArrivalFile::Row& row) { return row.loft; });

    const LoftChecks checks(db(), stored);
    if (!checks.empty()) {
        ZoneClock clock(stored.setup.zone);
        for (const ArrivalFile::Row& row : rows)
            if (const ClockCheck* check = checks.Find(View(row.loft)))
                if (const QString fault = LoftChecks::Outside(*check, View(row.ring), clock.Instant(row.arrival));
                    !fault.isEmpty())
                    throw ImportError(row.line, file.arrivalHeader(), fault);
    }

    // The results list birds they cannot tell apart in the order they came.
    const qint64 lastOrder = clocked.lastOrder;
    // In key order the b-tree grows at its end, instead of splitting pages
    // all over.
    const std::vector<const ArrivalFile::Row*>& byRing = file.byRing();
    Progress written(progress, byRing.size());
    const auto insert = [&](std::size_t count) {
        QStringList tuples(static_cast<qsizetype>(count), QStringLiteral("(?, ?, ?, ?, ?)"));
        return db().PrepareRows(
            QStringLiteral("INSERT INTO arrivals (race, ring, import_order, loft, arrival_local) VALUES ")
            + tuples.join(QStringLiteral(", ")));
    };
    std::optional<SqlConnection::RowStatement> full;
    for (std::size_t first = 0; first < byRing.size(); first += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, byRing.size() - first);
        std::optional<SqlConnection::RowStatement> last;
        if (count < kRowsPerInsert)
            last.emplace(insert(count));
        else if (!full)
            full.emplace(insert(count));
        SqlConnection::RowStatement& statement = count < kRowsPerInsert ? *last : *full;
        int placeholder = 1;
        for (std::size_t at = first; at < first + count; ++at) {
            const ArrivalFile::Row* row = byRing[at];
            statement.Bind(placeholder++, stored.id);
            statement.BindUtf8(placeholder++, row->ring);
            statement.Bind(placeholder++, lastOrder + (row - rows.data()) + 1);
            statement.BindUtf8(placeholder++, row->loft);
            statement.BindUtf8(placeholder++, row->arrival.text.utf8());
            written.Advance();
        }
        statement.Run();
    }
    summary.added = static_cast<int>(rows.size());
    summary.encodingNote = EncodingNote(csv, encoding);
    transaction.Commit();
    return summary;
}

ImportSummary Book::ImportEntries(const QString& race, const QByteArray& csv, bool replace,
                                  const ImportProgress& progress, CsvEncoding encoding)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    ImportSummary summary;
    if (replace)
        summary.removed =
            db().Run(QStringLiteral("DELETE FROM entries WHERE race = ?"), {stored.id}).numRowsAffected();
    const RaceRings entered = RingsOfRace(db(), QStringLiteral("entries"), stored.id);
    const std::vector<EntryRow> rows = ReadEntryRows(
        csv, [&entered](QByteArrayView ring) { return entered.rings.contains(ring); }, encoding);
    summary.unknownLofts = UnknownLofts(db(), rows, [](const EntryRow& row) { return row.entry.loft.toUtf8(); });

    // A club enters a few thousand birds at most: a statement per row is
    // quick enough, and keeps the order they came in as arrivals keep theirs.
    const qint64 lastOrder = entered.lastOrder;
    SqlConnection::Statement insert = db().Prepare(QStringLiteral(
        "INSERT INTO entries (race, ring, import_order, loft, owner, colour, sex, eye) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    Progress written(progress, rows.size());
    qint64 order = lastOrder;
    for (const EntryRow& row : rows) {
        const Entry& entry = row.entry;
        insert.Run({stored.id, entry.ring, ++order, entry.loft, OptionalText(entry.owner),
                    OptionalText(entry.colour), OptionalText(entry.sex), OptionalText(entry.eye)});
        written.Advance();
    }
    summary.added = static_cast<int>(rows.size());
    summary.encodingNote = EncodingNote(csv, encoding);
    transaction.Commit();
    return summary;
}

std::vector<Entry> Book::Entries(const QString& race)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    const StoredRace stored = RaceNamed(db(), race);
    QSqlQuery query = db().Run(
        QStringLiteral("SELECT ring, loft, owner, colour, sex, eye FROM entries WHERE race = ? ORDER BY import_order"),
        {stored.id});
    std::vector<Entry> entries;
    while (query.next())
        entries.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                           query.value(3).toString(), query.value(4).toString(), query.value(5).toString()});
    return entries;
}

int Book::RemoveEntries(const QString& race)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    const int removed =
        db().Run(QStringLiteral("DELETE FROM entries WHERE race = ?"), {stored.id}).numRowsAffected();
    transaction.Commit();
    return removed;
}

void Book::SetClockCheck(const QString& race, const LoftClockCheck& typed)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    LoftClockCheck check = typed;
    check.loft = BookName(typed.loft, QStringLiteral("鸽舍名称"));
    // A mistyped loft would record a check that corrects nothing.
    if (ExistingPlace(db(), check.loft).kind != PlaceKind::Loft)
        throw BookError(QStringLiteral("“%1”是司放地，不是鸽舍；时钟核对只记鸽舍的钟").arg(check.loft));
    // A clock is set before the basketing and checked after the race: a
    // span longer than any race is a mistyped year or month.
    if (check.set.msecsTo(check.checked) > (kLongestRaceDays + 1) * kMsPerDay)
        throw BookError(QStringLiteral("时钟校准 %1 到核对 %2 超过 %3 天；请检查年月日")
                            .arg(LocalDateTimeText(check.set), LocalDateTimeText(check.checked))
                            .arg(kLongestRaceDays + 1));
    const QTimeZone& zone = stored.setup.zone;
    // Each of the loft's arrivals must lie inside the check, or its
    // correction would be a guess beyond what the clock showed.
    RaceFacts facts;
    facts.clocks.push_back(RaceClock(check));
    try {
        CheckRaceRules(facts);
        QSqlQuery clocked = db().Run(
            QStringLiteral("SELECT ring, arrival_local FROM arrivals WHERE race = ? AND loft = ? ORDER BY import_order"),
            {stored.id, check.loft});
        ZoneClock clock(zone);
        while (clocked.next()) {
            const EpochMs at = clock.Instant(ReadLocalStamp(clocked.value(1).toString().toUtf8()));
            if (at < facts.clocks.front().set || at > facts.clocks.front().checked)
                throw RaceRuleError(RuleFault::ClockedOutsideCheck, check.loft.toStdString(),
                                    clocked.value(0).toString().toStdString());
        }
    } catch (const RaceRuleError& error) {
        throw BookError(RuleFaultWords(error));
    }
    db().Run(QStringLiteral("INSERT INTO clock_checks (race, %1) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT (race, loft) DO UPDATE SET set_local = excluded.set_local, "
                           "check_local = excluded.check_local, fast_ms = excluded.fast_ms")
                 .arg(kClockColumns),
             {stored.id, check.loft, LocalDateTimeText(check.set.toTimeZone(zone)),
              LocalDateTimeText(check.checked.toTimeZone(zone)), check.fastMs});
    transaction.Commit();
}

bool Book::RemoveClockCheck(const QString& race, const QString& loft)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    const QSqlQuery removed = db().Run(QStringLiteral("DELETE FROM clock_checks WHERE race = ? AND loft = ?"),
                                       {stored.id, NameKey(loft)});
    transaction.Commit();
    return removed.numRowsAffected() > 0;
}

namespace {

// An arrival as the arrivals table holds it.
struct StoredArrival {
    QString loft;
    QString arrival;  // local, in the stored form
    QString ring = {};  // as stored, when read from the table
};

// The arrival of the ring `typed`, as it was typed: the ring as the book
// keeps it (RingKey). A book written before rings were folded may hold it
// full-width ("Ａ1" for "A1"): it is found by either form, and changed where
// it is stored. Such a book may even hold both forms in one race, each shown
// as stored (ShownRing): the form typed is then the one found.
std::optional<StoredArrival> ClockedArrival(SqlConnection& db, qint64 race, const QString& typed)
{
    const auto stored = [&db, race](const QString& ring) -> std::optional<StoredArrival> {
        QSqlQuery query = db.Run(
            QStringLiteral("SELECT loft, arrival_local, ring FROM arrivals WHERE race = ? AND ring = ?"), {race, ring});
        if (!query.next())
            return std::nullopt;
        return StoredArrival{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
    };
    const QString exact = NameKey(typed);
    const QString ring = RingKey(typed);
    for (const QString& form : {exact, ring})
        if (std::optional<StoredArrival> found = stored(form))
            return found;
    // Only a ring with a character beyond ASCII can fold to another; a
    // club's rings are ASCII, so this reads few of the race's rows.
    QSqlQuery query = db.Run(QStringLiteral("SELECT ring FROM arrivals WHERE race = ? AND ring GLOB '*[^ -~]*' "
                                            "ORDER BY import_order"),
                             {race});
    while (query.next())
        if (RingKey(query.value(0).toString()) == ring)
            return stored(query.value(0).toString());
    return std::nullopt;
}

// A stored ring as the results show it: as RingKey keeps it, unless the race
// also holds that form, which only a book written before rings were folded
// can; then each stays as stored, so that either can be told apart and
// corrected.
QString ShownRing(SqlConnection& db, qint64 race, const QString& stored)
{
    const QString ring = RingKey(stored);
    if (ring == stored || db.Value(QStringLiteral("SELECT 1 FROM arrivals WHERE race = ? AND ring = ?"), {race, ring}))
        return stored;
    return ring;
}

StoredArrival ClockedArrivalOrRefuse(SqlConnection& db, const StoredRace& race, const QString& typed)
{
    if (std::optional<StoredArrival> arrival = ClockedArrival(db, race.id, typed))
        return std::move(*arrival);
    throw BookError(QStringLiteral("比赛“%1”没有环号“%2”的归巢记录").arg(race.setup.name, RingKey(typed)));
}

QString HandRing(const QString& ring)
{
    return BookRing(ring, QStringLiteral("环号"));
}

QString HandLoft(const QString& loft)
{
    return BookName(loft, QStringLiteral("鸽舍名称"));
}

// A time typed for the race, in the stored form, read back by the reader an
// arrivals file goes through: a hand time is kept as a clock's file would
// have it, a time the zone skips refused alike.
LocalStamp HandTime(const StoredRace& race, const QDateTime& arrival)
{
    if (!arrival.isValid())
        throw BookError(QStringLiteral("归巢时间无效；请写成 yyyy-MM-dd HH:mm:ss"));
    return ReadLocalStamp(LocalDateTimeText(arrival.toTimeZone(race.setup.zone)).toUtf8());
}

// Checks `ring` clocked at `loft` at the local `time` against the race, as
// an import checks its rows, and against the release: a bird typed in
// before the release is a mistyped time, not a bird to list as unranked.
void CheckHandArrival(SqlConnection& db, const StoredRace& race, const QString& ring, const QString& loft,
                      const LocalStamp& time)
{
    ZoneClock clock(race.setup.zone);
    const EpochMs at = clock.Instant(time);
    if (at < race.setup.release.toMSecsSinceEpoch())
        throw BookError(QStringLiteral("归巢时间 %1 早于比赛“%2”的司放时间 %3；请检查归巢时间")
                            .arg(Utf8String(time.text.utf8()), race.setup.name, LocalDateTimeText(race.setup.release)));
    const LoftChecks checks(db, race);
    if (const ClockCheck* check = checks.Find(loft.toStdString()))
        if (const QString fault = LoftChecks::Outside(*check, ring.toStdString(), at); !fault.isEmpty())
            throw BookError(fault);
}

// What a hand arrival at `loft` says besides: that its bird stays unranked
// when the book does not know the loft, as an import says.
QStringList HandNotes(SqlConnection& db, const QString& loft)
{
    if (PlaceId(db, loft))
        return {};
    return {UnknownLoftNote(loft)};
}

// Adds a hand change to the race's log, on `when` (any zone).
void LogChange(SqlConnection& db, qint64 race, const QDateTime& when, const QString& ring,
               const std::optional<StoredArrival>& before, const std::optional<StoredArrival>& after,
               const QString& reason)
{
    const qint64 seq =
        db.Value(QStringLiteral("SELECT coalesce(max(seq), 0) + 1 FROM arrival_changes WHERE race = ?"), {race})
            ->toLongLong();
    const auto loft = [](const std::optional<StoredArrival>& side) {
        return side ? QVariant(side->loft) : QVariant();
    };
    const auto arrival = [](const std::optional<StoredArrival>& side) {
        return side ? QVariant(side->arrival) : QVariant();
    };
    db.Run(QStringLiteral("INSERT INTO arrival_changes (race, seq, changed_utc, ring, old_loft, old_arrival_local, "
                          "new_loft, new_arrival_local, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {race, seq, when.toUTC().toString(Qt::ISODateWithMs), ring, loft(before), arrival(before), loft(after),
            arrival(after), reason});
}

std::vector<ArrivalChange> ChangesOf(SqlConnection& db, const StoredRace& race)
{
    QSqlQuery query = db.Run(QStringLiteral("SELECT changed_utc, ring, old_loft, old_arrival_local, new_loft, "
                                            "new_arrival_local, reason FROM arrival_changes WHERE race = ? "
                                            "ORDER BY seq"),
                             {race.id});
    const auto loft = [&query](int column) {
        return query.value(column).isNull() ? std::nullopt : std::optional(query.value(column).toString());
    };
    const auto arrival = [&query, &race](int column) {
        return query.value(column).isNull()
                   ? std::nullopt
                   : std::optional(ReadLocalDateTime(query.value(column).toString(), race.setup.zone));
    };
    std::vector<ArrivalChange> changes;
    while (query.next()) {
        ArrivalChange& change = changes.emplace_back();
        change.changed = QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs).toUTC();
        change.ring = query.value(1).toString();
        change.oldLoft = loft(2);
        change.oldArrival = arrival(3);
        change.newLoft = loft(4);
        change.newArrival = arrival(5);
        change.reason = query.value(6).toString();
    }
    return changes;
}

}  // namespace

QStringList Book::AddArrival(const QString& race, const QString& typedRing, const QString& typedLoft,
                             const QDateTime& arrival, const QString& typedReason)
{
    const QString reason = ChangeReason(typedReason);
    const QString ring = HandRing(typedRing);
    const QString loft = HandLoft(typedLoft);
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    if (ClockedArrival(db(), stored.id, typedRing))
        throw BookError(QStringLiteral("比赛“%1”已有环号“%2”的归巢记录；要改它请更正，不要再添加")
                            .arg(stored.setup.name, ring));
    const LocalStamp time = HandTime(stored, arrival);
    CheckHandArrival(db(), stored, ring, loft, time);
    const StoredArrival added{loft, Utf8String(time.text.utf8())};
    // After every bird there is, as a bird in a later file would come.
    db().Run(QStringLiteral("INSERT INTO arrivals (race, ring, import_order, loft, arrival_local) "
                            "SELECT ?, ?, coalesce(max(import_order), 0) + 1, ?, ? FROM arrivals WHERE race = ?"),
             {stored.id, ring, added.loft, added.arrival, stored.id});
    LogChange(db(), stored.id, clock_(), ring, std::nullopt, added, reason);
    QStringList notes = HandNotes(db(), added.loft);
    transaction.Commit();
    return notes;
}

QStringList Book::EditArrival(const QString& race, const QString& typedRing,
                              const std::optional<QString>& typedLoft, const std::optional<QDateTime>& arrival,
                              const QString& typedReason)
{
    const QString reason = ChangeReason(typedReason);
    const QString ring = HandRing(typedRing);
    const std::optional<QString> loft = typedLoft ? std::optional(HandLoft(*typedLoft)) : std::nullopt;
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    const StoredArrival before = ClockedArrivalOrRefuse(db(), stored, typedRing);
    const LocalStamp time = arrival ? HandTime(stored, *arrival) : ReadLocalStamp(before.arrival.toUtf8());
    const StoredArrival after{loft ? *loft : before.loft, Utf8String(time.text.utf8())};
    if (after.loft == before.loft && after.arrival == before.arrival)
        throw BookError(QStringLiteral("环号“%1”的鸽舍和归巢时间都和原来一样，没有改动").arg(ring));
    CheckHandArrival(db(), stored, ring, after.loft, time);
    db().Run(QStringLiteral("UPDATE arrivals SET loft = ?, arrival_local = ? WHERE race = ? AND ring = ?"),
             {after.loft, after.arrival, stored.id, before.ring});
    LogChange(db(), stored.id, clock_(), ring, before, after, reason);
    QStringList notes = HandNotes(db(), after.loft);
    transaction.Commit();
    return notes;
}

void Book::RemoveArrival(const QString& race, const QString& typedRing, const QString& typedReason)
{
    const QString reason = ChangeReason(typedReason);
    const QString ring = HandRing(typedRing);
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = ChangeableRace(db(), race);
    const StoredArrival before = ClockedArrivalOrRefuse(db(), stored, typedRing);
    db().Run(QStringLiteral("DELETE FROM arrivals WHERE race = ? AND ring = ?"), {stored.id, before.ring});
    LogChange(db(), stored.id, clock_(), ring, before, std::nullopt, reason);
    transaction.Commit();
}

std::vector<ArrivalChange> Book::ArrivalChanges(const QString& race)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    return ChangesOf(db(), RaceNamed(db(), race));
}

std::optional<ArrivalRow> Book::ArrivalOf(const QString& race, const QString& ring)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    const StoredRace stored = RaceNamed(db(), race);
    const std::optional<StoredArrival> arrival = ClockedArrival(db(), stored.id, ring);
    if (!arrival)
        return std::nullopt;
    return ArrivalRow{0, ShownRing(db(), stored.id, arrival->ring), arrival->loft,
                      ReadLocalDateTime(arrival->arrival, stored.setup.zone)};
}

void Book::CopyTo(const QString& target)
{
    CheckOutputFile(target, path_);
    // A copy of what the path names now would pass for this book.
    db().CheckStillThere();
    const QFileInfo folder(QFileInfo(target).absolutePath());
    const auto refuse = [&target](const QString& why) {
        throw BookError(QStringLiteral("不能复制到 %1：%2").arg(QDir::toNativeSeparators(target), why));
    };
    if (!folder.isDir())
        refuse(QStringLiteral("文件夹不存在"));
    // The book's own rule for a folder: one its owner may not write is not
    // written, even by root.
    if (!folder.isWritable() || !folder.permission(QFileDevice::WriteOwner))
        refuse(QStringLiteral("文件夹不可写，请换一个文件夹"));
    // Beside the target, so that the rename is one step on one disk; gone
    // again unless the copy is whole.
    QTemporaryFile copy(folder.absoluteFilePath() + QStringLiteral("/.kongju-copy-XXXXXX"));
    if (!copy.open())
        refuse(SystemReason(errno));
    copy.close();
    // A snapshot of the book as one read transaction sees it, into the
    // empty file VACUUM INTO accepts.
    db().Run(QStringLiteral("VACUUM INTO ?"), {copy.fileName()});
    const QByteArray copyName = QFile::encodeName(copy.fileName());
    const QByteArray targetName = QFile::encodeName(target);
    const auto failed = [&refuse] { refuse(SystemReason(errno)); };
    {
        // On the disk before it takes the target's name: a crash then
        // leaves the old file or the whole new one.
        QFile written(copy.fileName());
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            failed();
    }
    // A copy written over a file keeps that file's mode, as an export does;
    // a new one gets a new file's, not the private mode of a temporary one.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(targetName.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(copyName.constData(), mode) != 0)
        failed();
    if (std::rename(copyName.constData(), targetName.constData()) != 0)
        failed();
    copy.setAutoRemove(false);
}

void Book::CheckWhole()
{
    const std::optional<QVariant> verdict = db().Value(QStringLiteral("PRAGMA quick_check"));
    if (!verdict || verdict->toString() != QLatin1StringView("ok"))
        db().Raise(SQLITE_CORRUPT);
}

void Book::Compact()
{
    if (db().readOnly())
        db().Raise(SQLITE_READONLY);
    db().CheckStillThere();
    db().Run(QStringLiteral("VACUUM"));
    // Into the file now, not at the next checkpoint: the space is given
    // back when the user asks for it.
    db().Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

DistancePrecision Book::Precision()
{
    Transaction transaction(db(), Transaction::Kind::Read);
    return StoredPrecision(db());
}

void Book::SetPrecision(DistancePrecision precision)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    StorePrecision(db(), precision);
    transaction.Commit();
}

namespace {

// The results of `stored` as the book holds it now, within the caller's
// transaction.
ResultSheet SheetOf(SqlConnection& db, const StoredRace& stored, const std::optional<SunSource>& computed)
{
    CheckRaceZone(stored.setup);
    RaceRecord record;
    record.setup = stored.setup;
    record.release = ExistingPlace(db, stored.setup.releasePlace);
    record.reference = stored.setup.referencePlace.isEmpty() ? record.release
                                                             : ExistingPlace(db, stored.setup.referencePlace);
    record.sunTimes = SunTimesOf(db, stored.id);
    record.precision = StoredPrecision(db);

    // Read through SQLite's own interface: Qt would make a QVariant and a
    // QString of every text, only for them to become UTF-8 again.
    const qint64 count =
        db.Value(QStringLiteral("SELECT count(*) FROM arrivals WHERE race = ?"), {stored.id})->toLongLong();
    record.arrivals.reserve(static_cast<std::size_t>(count));
    SqlConnection::RowStatement arrivals = db.PrepareRows(
        QStringLiteral("SELECT ring, loft, arrival_local FROM arrivals WHERE race = ? ORDER BY import_order"));
    arrivals.Bind(1, stored.id);
    ZoneClock clock(stored.setup.zone);
    const auto text = [](QByteArrayView utf8) {
        return std::string(utf8.data(), static_cast<std::size_t>(utf8.size()));
    };
    // As RingKey keeps a ring: a book written before rings were folded may
    // hold an entry or an arrival full-width, which is the same bird.
    const auto ring = [&text](QByteArrayView utf8) { return RingFolds(utf8) ? text(RingUtf8(utf8)) : text(utf8); };
    bool fullWidth = false;
    while (arrivals.Next()) {
        const LocalStamp arrival = ReadLocalStamp(arrivals.Utf8(2));
        if (!record.lastArrivalDate.isValid() || arrival.date > record.lastArrivalDate)
            record.lastArrivalDate = arrival.date;
        fullWidth = fullWidth || RingFolds(arrivals.Utf8(0));
        record.arrivals.push_back(
            {text(arrivals.Utf8(0)), text(arrivals.Utf8(1)), ArrivalInstant(clock, arrival, arrivals.Utf8(0))});
    }
    if (fullWidth) {
        // Each as ShownRing shows it: folded, unless the race has the folded
        // form clocked too.
        std::unordered_set<std::string> clocked;
        for (const RaceArrival& arrival : record.arrivals)
            clocked.insert(arrival.ring);
        for (RaceArrival& arrival : record.arrivals) {
            const QByteArrayView stored(arrival.ring.data(), static_cast<qsizetype>(arrival.ring.size()));
            if (RingFolds(stored))
                if (std::string folded = ring(stored); !clocked.count(folded))
                    arrival.ring = std::move(folded);
        }
    }
    SqlConnection::RowStatement entries = db.PrepareRows(QStringLiteral(
        "SELECT ring, loft, owner, colour, sex, eye FROM entries WHERE race = ? ORDER BY import_order"));
    entries.Bind(1, stored.id);
    while (entries.Next())
        record.entries.push_back({ring(entries.Utf8(0)), text(entries.Utf8(1)), text(entries.Utf8(2)),
                                  text(entries.Utf8(3)), text(entries.Utf8(4)), text(entries.Utf8(5))});
    for (const LoftClockCheck& check : ClockChecksOf(db, stored.id, stored.setup.zone))
        record.clocks.push_back(RaceClock(check));
    QSqlQuery lofts = db.Run(QStringLiteral("SELECT %1 FROM places WHERE name IN "
                                             "(SELECT DISTINCT loft FROM arrivals WHERE race = ?)")
                                  .arg(kPlaceColumns),
                              {stored.id});
    while (lofts.next())
        record.lofts.push_back(PlaceAt(lofts));

    std::vector<ArrivalChange> changes = ChangesOf(db, stored);

    const SunSource sun = computed ? *computed : ComputedSunTimes(record.reference, stored.setup.zone);
    ResultSheet sheet = AssembleResults(std::move(record), sun);
    sheet.changes = QList<ArrivalChange>(std::make_move_iterator(changes.begin()),
                                         std::make_move_iterator(changes.end()));
    return sheet;
}

// What of a row's result a change of the race can move: what the sheet
// shows of it besides the bird and its clocked time.
struct RowResult {
    int rank = 0;
    qint64 effectiveMs = 0;
    long double speed = 0;
    bool prize = false;
    QString reason;
    bool operator==(const RowResult&) const = default;
};

// How many arrivals' results (rank, flight time, speed, prize, the reason a
// bird is unranked) differ between the race `before` as stored and the same
// race set up as `after`, compared bird by bird. A race whose results could
// not be worked out before has every result of `after` new; when `after`'s
// cannot be worked out either, every arrival is counted, as nothing says
// which stay.
int ChangedResults(SqlConnection& db, const StoredRace& before, const RaceSetup& after)
{
    const auto byBird = [&db](const StoredRace& race) {
        const ResultSheet sheet = SheetOf(db, race, std::nullopt);
        QHash<QString, RowResult> results;
        for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked})
            for (const SheetRow& row : *rows)
                // An unranked bird's flight time is no result of its: the
                // sheet shows none.
                results.insert(row.ring + u'\n' + row.arrivalText,
                               row.rank > 0 ? RowResult{row.rank, row.effectiveMs, row.speed, row.prize, row.reason}
                                            : RowResult{0, 0, 0, false, row.reason});
        return results;
    };
    QHash<QString, RowResult> old;
    try {
        old = byBird(before);
    } catch (const BookError&) {
        // No results before: every one after is a change.
    }
    QHash<QString, RowResult> now;
    try {
        now = byBird({before.id, after});
    } catch (const BookError&) {
        return db.Value(QStringLiteral("SELECT count(*) FROM arrivals WHERE race = ?"), {before.id})->toInt();
    }
    int changed = 0;
    for (auto row = now.cbegin(); row != now.cend(); ++row)
        if (const auto was = old.constFind(row.key()); was == old.cend() || *was != row.value())
            ++changed;
    return changed;
}

}  // namespace

ResultSheet Book::Results(const QString& race, const std::optional<SunSource>& computed)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    return SheetOf(db(), RaceNamed(db(), race), computed);
}

int Book::ZoneReach(const QString& race, const QTimeZone& zone)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    const StoredRace stored = RaceNamed(db(), race);
    RaceSetup after = stored.setup;
    SetRaceZone(after, zone);
    CheckStoredTimesIn(db(), stored.id, zone);
    return ChangedResults(db(), stored, after);
}

qint64 Book::DataVersion()
{
    return db().Value(QStringLiteral("PRAGMA data_version"))->toLongLong();
}

qint64 Book::WritesHere()
{
    return db().Value(QStringLiteral("SELECT total_changes()"))->toLongLong();
}

}  // namespace kongju

#pragma once
// The book's SQL rows as the club's types and back (places, races, sun
// times, clock checks), and the checks every part of the book shares
// before it writes them: the one file a second database engine would
// mirror. Within the caller's transaction, throughout.

#include "book/book.hpp"
#include "book/sql_connection.hpp"
#include "club/arrival_change.hpp"
#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/place.hpp"
#include "club/race_setup.hpp"
#include "race/race.hpp"
#include "text/race_words.hpp"
#include "text/std_text.hpp"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kongju::book_rows {

// A place's columns, in the order PlaceAt reads them and InsertedPlace
// gives their values.
inline const QStringList kPlaceColumnList{QStringLiteral("name"),        QStringLiteral("kind"),
                                   QStringLiteral("lon_degrees"), QStringLiteral("lon_minutes"),
                                   QStringLiteral("lon_seconds"), QStringLiteral("lat_degrees"),
                                   QStringLiteral("lat_minutes"), QStringLiteral("lat_seconds"),
                                   QStringLiteral("owner"),       QStringLiteral("loft_number")};

inline const QString kPlaceColumns = kPlaceColumnList.join(QStringLiteral(", "));

// "?, ?, ?" for as many values as `columns` has.
QString Placeholders(const QStringList& columns);

// "a = ?, b = ?" for an UPDATE of `columns`: the list written once, so that
// a new column cannot be forgotten in one statement and bound in another.
QString Assignments(QStringList columns);

// Qt binds a null QString as SQL NULL; a typed text is never NULL, even
// when empty.
QVariant Text(const QString& text);

QVariantList CoordinateValues(const std::optional<PlaceCoordinates>& coordinates);

// NULL for a text not known, so that the book holds one form of "none".
QVariant OptionalText(const QString& text);

// A row selected as kPlaceColumns, starting at `at`.
Place PlaceAt(const QSqlQuery& query, int at = 0);

std::optional<qint64> PlaceId(SqlConnection& db, const QString& name);

std::optional<Place> FindPlace(SqlConnection& db, const QString& name);

Place ExistingPlace(SqlConnection& db, const QString& name);

qint64 ExistingPlaceId(SqlConnection& db, const QString& name);

QString InsertPlaceSql();

// The values InsertPlaceSql takes, for a place whose name is BookName's.
QVariantList InsertedPlace(const Place& place);

QString PlaceWords();

// `place` with its name as the book keeps it, and coordinates that read as
// typed ones do: a door that builds the texts itself (the calculator's
// fields, set.ini) gets no place off the globe in either.
Place KeptPlace(const Place& place);

// What a race's release point keeps, however it is changed (typed, imported,
// stored from the calculator): its coordinates, and its kind. Empty when
// `place` may replace the place `id`, once named `name`.
QString ReleasePointFault(SqlConnection& db, qint64 id, const QString& name, const Place& place);

// How the races table spells a race's rules.
inline const QString kPrizeShareKey = QStringLiteral("share");

inline const QString kPrizeCountKey = QStringLiteral("count");

inline const QString kTiesArrivalKey = QStringLiteral("arrival");

inline const QString kTiesDistanceKey = QStringLiteral("distance");

struct StoredRace {
    qint64 id = 0;
    RaceSetup setup;
};

inline const QString kRaceSelect = QStringLiteral(
    "SELECT r.id, r.name, release.name, r.release_local, r.time_zone, r.multi_day, reference.name, "
    "r.closing_local, r.prize_kind, r.prize_value, r.min_speed, r.ties, r.closing_after_ms "
    "FROM races r JOIN places release ON release.id = r.release_place "
    "LEFT JOIN places reference ON reference.id = r.reference_place");

StoredRace RaceAt(const QSqlQuery& query);

QSqlQuery AllRaces(SqlConnection& db);

StoredRace RaceNamed(SqlConnection& db, const QString& name);

inline const QString kSunTimesColumns = QStringLiteral("local_date, sunrise, sunset");

// A row selected as kSunTimesColumns, starting at `at`.
OfficialSunTimes SunTimesAt(const QSqlQuery& query, int at = 0);

std::vector<OfficialSunTimes> SunTimesOf(SqlConnection& db, qint64 race);

inline const QString kClockColumns = QStringLiteral("loft, set_local, check_local, fast_ms");

// A row selected as kClockColumns, starting at `at`.
LoftClockCheck ClockCheckAt(const QSqlQuery& query, const QTimeZone& zone, int at = 0);

std::vector<LoftClockCheck> ClockChecksOf(SqlConnection& db, qint64 race, const QTimeZone& zone);

// The race layer's check of a loft's clock.
ClockCheck RaceClock(const LoftClockCheck& check);

// A race's columns, in the order RaceValues gives their values.
inline const QStringList kRaceColumnList{QStringLiteral("name"),          QStringLiteral("release_place"),
                                  QStringLiteral("release_local"), QStringLiteral("time_zone"),
                                  QStringLiteral("multi_day"),     QStringLiteral("reference_place"),
                                  QStringLiteral("closing_local"), QStringLiteral("prize_kind"),
                                  QStringLiteral("prize_value"),   QStringLiteral("min_speed"),
                                  QStringLiteral("ties"),          QStringLiteral("closing_after_ms")};

// The race layer's facts of a race's rules alone, to check them as it does.
RaceFacts RuleFacts(const RaceSetup& race);

// `race` with its name as the book keeps it.
RaceSetup KeptRace(const RaceSetup& race);

// `word` as a shell takes it back as one word: as it is when nothing in it
// is special to a shell, else in single quotes.
QString ShellWord(const QString& word);

// Refuses a race whose zone is none of TimeZoneNames: a book written before
// they were checked may hold one, which Qt flew as UTC. Said with the
// command that puts it right.
void CheckRaceZone(const RaceSetup& race);

// The race `name`, to be changed: refused as CheckRaceZone refuses it while
// its zone is none the book can fly, since every time read or written for it
// would be hours off and a hand change's log would keep them so. The one
// door of every change to a race's data; only correcting the race's zone
// (RaceValues checks the new one) and removing the race pass by it.
StoredRace ChangeableRace(SqlConnection& db, const QString& name);

// The instant of `ring`'s arrival at the stored local `time`, the ring
// named when the race's zone skips that time.
EpochMs ArrivalInstant(ZoneClock& clock, const LocalStamp& time, QByteArrayView ring);

// Refuses `zone` for the race `race` when a local time the book keeps for it
// as text (an arrival, a loft's clock check, an official sunrise or sunset,
// a time in the log of hand changes) is one the zone skips: its results
// could never be worked out again. Names the first such time and whose it is.
void CheckStoredTimesIn(SqlConnection& db, qint64 race, const QTimeZone& zone);

// Checks a race (named as KeptRace names it) against the book and gives the
// values of its row, in the order of kRaceColumnList.
QVariantList RaceValues(SqlConnection& db, const RaceSetup& race);

// A race's clock checks by loft. A loft whose clock was checked can be
// corrected only between its set and check times; a bird clocked outside
// them would stop the race's results, so it is refused where it comes in
// (an import, a hand change) as the clock check itself refuses it.
class LoftChecks {
public:
    LoftChecks(SqlConnection& db, const StoredRace& race)
    {
        for (const LoftClockCheck& check : ClockChecksOf(db, race.id, race.setup.zone))
            byLoft_.emplace(ToStd(check.loft), RaceClock(check));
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

inline std::string_view View(QByteArrayView utf8)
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
Utf8Set Utf8Column(QSqlQuery query, QString (*key)(QStringView) = nullptr);

// What an import into a race's arrivals or entries (`table`) reads of the
// race first, once rather than a query per row: the rings it has there
// already, and the last import order, after which the file's rows come.
struct RaceRings {
    Utf8Set rings;
    qint64 lastOrder = 0;
};

RaceRings RingsOfRace(SqlConnection& db, const QString& table, qint64 race);

// How many of the rows name a loft the book has no place of: their birds
// stay unranked, and the import says how many.
template <typename Rows, typename LoftOf>
int UnknownLofts(SqlConnection& db, const Rows& rows, LoftOf loftOf)
{
    const Utf8Set places = Utf8Column(db.Run(QStringLiteral("SELECT name FROM places")));
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return !places.contains(loftOf(row)); }));
}

// The race's hand changes, in the order made.
std::vector<ArrivalChange> ChangesOf(SqlConnection& db, const StoredRace& race);

}  // namespace kongju::book_rows

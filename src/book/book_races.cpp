// The book's races, with their official sun times, clock checks and the
// record their results are worked out from.

#include "book/book_rows.hpp"

#include "calc/flight_time.hpp"
#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "text/race_words.hpp"
#include "text/std_text.hpp"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kongju {

using namespace book_rows;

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

int ChangedResults(SqlConnection& db, const StoredRace& before, const RaceSetup& after, const ResultsReach& reach);

// The stored race `stored` takes the setup `race`, within the caller's
// transaction. A new zone is refused when it skips a time the race keeps;
// taken, it gives how many arrivals' results it changes.
std::optional<int> WriteRace(SqlConnection& db, const StoredRace& stored, const QString& name, const RaceSetup& race,
                             const ResultsReach& reach)
{
    if (race.name != name && db.Value(QStringLiteral("SELECT 1 FROM races WHERE name = ?"), {race.name}))
        throw BookError(QStringLiteral("比赛“%1”已经有了").arg(race.name));
    QVariantList values = RaceValues(db, race);
    std::optional<int> changed;
    if (race.zone.id() != stored.setup.zone.id()) {
        CheckStoredTimesIn(db, stored.id, race.zone);
        changed = ChangedResults(db, stored, race, reach);
    }
    db.Run(QStringLiteral("UPDATE races SET %1 WHERE id = ?").arg(Assignments(kRaceColumnList)),
           values + QVariantList{stored.id});
    return changed;
}

}  // namespace

std::optional<int> Book::UpdateRace(const QString& name, const RaceSetup& typed, const ResultsReach& reach)
{
    const RaceSetup race = KeptRace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = RaceNamed(db(), name);
    const std::optional<int> changed = WriteRace(db(), stored, stored.setup.name, race, reach);
    transaction.Commit();
    return changed;
}

std::optional<int> Book::ChangeRace(const QString& name, const std::function<void(RaceSetup&)>& change,
                                     const ResultsReach& reach)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    const StoredRace stored = RaceNamed(db(), name);
    RaceSetup race = stored.setup;
    change(race);
    const std::optional<int> changed = WriteRace(db(), stored, stored.setup.name, KeptRace(race), reach);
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
                throw RaceRuleError(RuleFault::ClockedOutsideCheck, ToStd(check.loft),
                                    ToStd(clocked.value(0).toString()));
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

// Puts `rows` in the order of their `order` values. The race's rows are
// read in the order of their key, which SQLite has at hand, and put in the
// order they came here: an ORDER BY would have SQLite sort them in a
// temporary b-tree first. In place, a cycle of moves at a time, so that a
// race of a hundred thousand birds is not held twice.
template <class Row>
void PutInImportOrder(std::vector<Row>& rows, const std::vector<qint64>& order)
{
    std::vector<std::size_t> from(rows.size());
    // An import numbers its rows one after another, so the orders are most
    // often each number of a run once: each row's place is then its number,
    // with no sort. Anything else (numbers missing or given twice, as hand
    // changes and older books may leave them) is sorted, equal ones kept in
    // key order.
    const auto [low, high] = std::minmax_element(order.begin(), order.end());
    bool placed = !order.empty() && static_cast<std::size_t>(*high - *low) == order.size() - 1;
    if (placed) {
        std::vector<bool> taken(order.size(), false);
        for (std::size_t at = 0; placed && at < order.size(); ++at) {
            const auto place = static_cast<std::size_t>(order[at] - *low);
            placed = !taken[place];
            taken[place] = true;
            from[place] = at;
        }
    }
    if (!placed) {
        std::iota(from.begin(), from.end(), std::size_t{0});
        std::stable_sort(from.begin(), from.end(),
                         [&order](std::size_t a, std::size_t b) { return order[a] < order[b]; });
    }
    // rows[at] is to hold what is now at from[at]; a place filled is marked
    // by from[at] == at.
    for (std::size_t start = 0; start < rows.size(); ++start) {
        if (from[start] == start)
            continue;
        Row first = std::move(rows[start]);
        std::size_t at = start;
        while (from[at] != start) {
            const std::size_t next = from[at];
            rows[at] = std::move(rows[next]);
            from[at] = at;
            at = next;
        }
        rows[at] = std::move(first);
        from[at] = at;
    }
}

// The places of the book that the race's arrivals name, found from the
// arrivals already read rather than by SQLite from a DISTINCT of them.
std::vector<Place> LoftsOf(SqlConnection& db, const std::vector<RaceArrival>& arrivals)
{
    std::unordered_set<std::string_view> named;
    for (const RaceArrival& arrival : arrivals)
        named.insert(arrival.loft);
    std::vector<Place> lofts;
    QSqlQuery places = db.Run(QStringLiteral("SELECT %1 FROM places").arg(kPlaceColumns));
    while (places.next())
        if (named.count(places.value(0).toString().toStdString()) > 0)
            lofts.push_back(PlaceAt(places));
    return lofts;
}

// The record of `stored` as the book holds it now, within the caller's
// transaction; its hand changes only when `withChanges`, as only a sheet
// shows them.
RaceRecord RecordOf(SqlConnection& db, const StoredRace& stored, bool withChanges)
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
    std::vector<qint64> order;
    order.reserve(static_cast<std::size_t>(count));
    SqlConnection::RowStatement arrivals = db.PrepareRows(
        QStringLiteral("SELECT ring, loft, arrival_local, import_order FROM arrivals WHERE race = ?"));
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
        order.push_back(arrivals.Integer(3));
    }
    PutInImportOrder(record.arrivals, order);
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
        "SELECT ring, loft, owner, colour, sex, eye, import_order FROM entries WHERE race = ?"));
    entries.Bind(1, stored.id);
    order.clear();
    while (entries.Next()) {
        record.entries.push_back({ring(entries.Utf8(0)), text(entries.Utf8(1)), text(entries.Utf8(2)),
                                  text(entries.Utf8(3)), text(entries.Utf8(4)), text(entries.Utf8(5))});
        order.push_back(entries.Integer(6));
    }
    PutInImportOrder(record.entries, order);
    for (const LoftClockCheck& check : ClockChecksOf(db, stored.id, stored.setup.zone))
        record.clocks.push_back(RaceClock(check));
    record.lofts = LoftsOf(db, record.arrivals);

    if (withChanges)
        record.changes = ChangesOf(db, stored);
    // The pages SQLite keeps of the race's rows are not read again while
    // the sheet is made from them; the sheet wants their room.
    db.Run(QStringLiteral("PRAGMA shrink_memory"));
    return record;
}

// How many arrivals' results `reach` finds differ between the race `before`
// as stored and the same race set up as `after`; every arrival when the
// results under `after` cannot be worked out.
int ChangedResults(SqlConnection& db, const StoredRace& before, const RaceSetup& after, const ResultsReach& reach)
{
    const RecordUnder record = [&db, &before](const RaceSetup& setup) {
        return RecordOf(db, {before.id, setup}, false);
    };
    if (const std::optional<int> changed = reach(record, before.setup, after))
        return *changed;
    return db.Value(QStringLiteral("SELECT count(*) FROM arrivals WHERE race = ?"), {before.id})->toInt();
}

}  // namespace

RaceRecord Book::Record(const QString& race)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    return RecordOf(db(), RaceNamed(db(), race), true);
}

int Book::ZoneReach(const QString& race, const QTimeZone& zone, const ResultsReach& reach)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    const StoredRace stored = RaceNamed(db(), race);
    RaceSetup after = stored.setup;
    SetRaceZone(after, zone);
    CheckStoredTimesIn(db(), stored.id, zone);
    return ChangedResults(db(), stored, after, reach);
}

}  // namespace kongju

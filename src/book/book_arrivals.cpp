// A race's arrivals and entries: imported, and changed by hand with a log.

#include "book/book_rows.hpp"

#include "calc/flight_time.hpp"
#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "club/utf8_text.hpp"
#include "imports/import_summary.hpp"
#include "text/std_text.hpp"

#include <QSqlQuery>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace kongju {

using namespace book_rows;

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
    if (const ClockCheck* check = checks.Find(ToStd(loft)))
        if (const QString fault = LoftChecks::Outside(*check, ToStd(ring), at); !fault.isEmpty())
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

}  // namespace kongju

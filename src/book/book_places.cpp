// The book's places: lofts and release points, typed, imported or
// pasted.

#include "book/book_rows.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "text/std_text.hpp"

#include <QSqlQuery>

#include <optional>

namespace kongju {

using namespace book_rows;

// Adds one new place and refuses a name the book already has. The lookup and the insert share one
// write transaction, and the lookup uses the name KeptPlace returned, which is also the name
// stored.
void Book::AddPlace(const Place& typed)
{
    const Place place = KeptPlace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    if (PlaceId(db(), place.name))
        throw BookError(QStringLiteral("地点“%1”已经有了").arg(place.name));
    db().Run(InsertPlaceSql(), InsertedPlace(place));
    transaction.Commit();
}

// Inserts or updates each row by its name, all in one write transaction. The commit comes after
// the last row, so one refused row throws before anything is committed. A name given twice is
// inserted by its first row, then found and updated by its second, counting once as added and once
// as updated.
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
        // KeptPlace's error knows nothing of files, so it is caught here and thrown again through
        // refuse, which adds the line for an imported row. Since refuse throws on both its paths,
        // a place left unset never gets past this block.
        try {
            place = KeptPlace(row.place);
        } catch (const BookError& error) {
            refuse(FromStd(error.what()));
        }
        QSqlQuery& found = find.Run({place.name});
        if (found.next()) {
            const qint64 id = found.value(0).toLongLong();
            // A row that did not give its kind, owner or number keeps what the book holds: a list
            // without owners does not wipe them. The other columns are taken from the row as it
            // stands.
            if (!row.kindGiven)
                place.kind = found.value(1).toString() == KindKey(PlaceKind::Release) ? PlaceKind::Release
                                                                                     : PlaceKind::Loft;
            if (!row.ownerGiven)
                place.owner = found.value(2).toString();
            if (!row.numberGiven)
                place.number = found.value(3).toString();
            // The stored values have been read by now; the select is ended before the update below
            // writes to the same table.
            found.finish();
            // Checked only once the gaps are filled, so that it judges the place as it would be
            // stored, with the kind it keeps.
            if (const QString fault = ReleasePointFault(db(), id, place.name, place); !fault.isEmpty())
                refuse(fault);
            // Without its first value, the name, the list lines up with the columns of the update;
            // the id comes last, for the WHERE.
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

// The whole file is read before PutPlaces opens its transaction, so a row that cannot be read
// stops the import before any write.
ImportSummary Book::ImportPlaces(const QByteArray& csv, const ImportProgress& progress, CsvEncoding encoding)
{
    const std::vector<PlaceRow> rows = ReadPlaceRows(csv, encoding);
    ImportSummary summary = PutPlaces(rows, progress);
    summary.encodingNote = EncodingNote(csv, encoding);
    return summary;
}

// Changes the place stored under typedName, its name included. The checks come before the first
// write, and the rename of the rows that mention the loft is committed together with the place
// itself.
void Book::UpdatePlace(const QString& typedName, const Place& typed)
{
    const QString name = NameKey(typedName);
    const Place place = KeptPlace(typed);
    Transaction transaction(db(), Transaction::Kind::Write);
    const qint64 id = ExistingPlaceId(db(), name);
    const bool renamed = place.name != name;
    // Looked up only for a rename: under an unchanged name the place would find itself and be
    // refused.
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
    // These tables hold a loft by its name, not its id, so their rows in every race must follow
    // the rename or they would no longer match the place. Races refer to places by id and need no
    // change.
    if (renamed)
        for (const QString& table : {QStringLiteral("arrivals"), QStringLiteral("entries"), QStringLiteral("clock_checks")})
            db().Run(QStringLiteral("UPDATE %1 SET loft = ? WHERE loft = ?").arg(table), {place.name, name});
    transaction.Commit();
}

namespace {

// Why the places of `names` cannot go, thrown; the id of each otherwise.
std::vector<qint64> RemovablePlaces(SqlConnection& db, std::span<const QString> names)
{
    // A race holds its places by id, while arrivals and entries hold a loft by name, so each name
    // is checked both ways. The first obstacle found is thrown, naming one race that stands in the
    // way.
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
    // The loop's range is worked out once, before its first pass: every name has been checked
    // before the first place is deleted.
    for (const qint64 id : RemovablePlaces(db(), names))
        db().Run(QStringLiteral("DELETE FROM places WHERE id = ?"), {id});
    transaction.Commit();
}

// Throws what RemovePlaces would throw for these names, and deletes nothing. RemovePlaces checks
// again in its own transaction, as the book may have changed in between.
void Book::CheckRemovePlaces(std::span<const QString> names)
{
    Transaction transaction(db(), Transaction::Kind::Read);
    RemovablePlaces(db(), names);
}

// Counts the races, and the arrivals, that depend on where this place lies.
PlaceUse Book::CoordinateUse(const QString& typedName)
{
    const QString name = NameKey(typedName);
    Transaction transaction(db(), Transaction::Kind::Read);
    const qint64 id = ExistingPlaceId(db(), name);
    // A same-day race's reference place times nothing.
    const QString timed = QStringLiteral(
        "SELECT id FROM races WHERE release_place = ? OR (multi_day = 1 AND reference_place = ?)");
    // UNION drops repeats, so a race found both ways counts once. A loft with two arrivals in one
    // race and one in another gives 2 races and 3 arrivals; the release point of a single race
    // with 50 arrivals gives 1 and 50. The subquery stands in the text twice, so its two ids are
    // bound twice, each time followed by the name.
    QSqlQuery query = db().Run(
        QStringLiteral("SELECT (SELECT count(*) FROM (%1 UNION SELECT race FROM arrivals WHERE loft = ?)), "
                       "(SELECT count(*) FROM arrivals WHERE race IN (%1) OR loft = ?)")
            .arg(timed),
        {id, id, name, id, id, name});
    // Two counts without an outer FROM always make one row, zeros included.
    query.next();
    return {query.value(0).toInt(), query.value(1).toInt()};
}

// Returns the fault as text instead of throwing it; empty when the place may be replaced, or when
// the book has none of that name.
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
    // The comparison yields 0 or 1, so release points come before lofts, each group by name.
    QSqlQuery query = db().Run(
        QStringLiteral("SELECT %1 FROM places ORDER BY kind = 'loft', name").arg(kPlaceColumns));
    std::vector<Place> places;
    while (query.next())
        places.push_back(PlaceAt(query));
    return places;
}

}  // namespace kongju

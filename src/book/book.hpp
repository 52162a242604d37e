#pragma once
// The race book: places, races, official sun times, clocked arrivals and
// settings in one SQLite file, and the results worked out from them. Every
// public operation is one transaction: it is done whole or not at all.

#include "book/book_settings.hpp"
#include "book/schema.hpp"
#include "book/sql_connection.hpp"
#include "club/local_time.hpp"
#include "club/race_record.hpp"
#include "club/race_setup.hpp"
#include "imports/place_rows.hpp"
#include "race/race.hpp"
#include "sun/sun_times.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kongju {

// A race as RemoveRace took it out, with every row of the book that was the
// race's (its sun times, clock checks, entries and arrivals), so that it can
// be put back exactly as it was.
struct RemovedRace {
    struct Rows {
        QString table;
        QStringList columns;
        std::vector<QVariantList> rows;
    };
    RaceSetup setup;
    QStringList columns;  // of the race's own row, without its id
    QVariantList race;
    std::vector<Rows> kept;
};

// How far an import has got: `done` of its `total` rows written (first
// called with 0 before any). Returning false cancels the import: it throws
// ImportCancelled and nothing it wrote stays.
using ImportProgress = std::function<bool(int done, int total)>;

// The time a hand change is logged at; a test pins it.
using BookClock = std::function<QDateTime()>;

class Book {
public:
    // $XDG_DATA_HOME/kongju/book.sqlite (or ~/.local/share/...).
    static QString DefaultPath();

    // Opens the file and brings its schema up to `schema`; ":memory:" gives
    // a book that lives only as long as the object. `mode` says what may
    // happen to the file (see OpenMode): a missing book is made only where
    // its folder is, except the default book, whose folder the program
    // makes; a reader gets a clear refusal for a missing or foreign file
    // and leaves it exactly as it was.
    explicit Book(const QString& path, OpenMode mode = OpenMode::Create,
                  std::span<const SchemaStep> schema = BookSchema());

    const QString& path() const { return path_; }
    // Opened read-only (OpenMode::Read or AsAllowed on a file that may not
    // be written): every change is refused with one line saying so.
    bool readOnly() { return db().readOnly(); }
    int schemaVersion() { return SchemaVersion(db()); }

    // Lets go of the file until the next operation opens it again. A window
    // calls this before it shows a file dialog: a dialog that looks into
    // the book's folder opens and closes the book's files to learn their
    // type, and closing any descriptor of a file drops every lock the
    // process holds on it, SQLite's among them; another program could then
    // take the write-ahead log away from under this connection, and what
    // this one wrote next would be lost. A book in memory stays open.
    void Close();

    // Places. Names are unique across both kinds, and kept as BookName keeps
    // them (race names too). A race's release point keeps its coordinates
    // and stays a release point, whichever of these changes it.
    void AddPlace(const Place& place);                  // refuses a name already there
    // Adds, or updates by name; a row without its kind keeps the place's.
    ImportSummary PutPlaces(std::span<const PlaceRow> rows, const ImportProgress& progress = {});
    ImportSummary ImportPlaces(const QByteArray& csv, const ImportProgress& progress = {},
                               CsvEncoding encoding = CsvEncoding::Guess);
    // Gives the place `name` the name, kind and coordinates of `place`. A new
    // name is carried into the arrivals that named the old one, so renaming
    // a loft never takes its birds out of the results. Refuses a name
    // another place has.
    void UpdatePlace(const QString& name, const Place& place);
    void RemovePlace(const QString& name) { RemovePlaces({&name, 1}); }
    // All or none: refuses the lot when one is used by a race or an arrival.
    void RemovePlaces(std::span<const QString> names);
    // Throws what RemovePlaces would, and changes nothing: to ask the user
    // only about what can be done.
    void CheckRemovePlaces(std::span<const QString> names);
    // The races and arrivals whose results move with the coordinates of the
    // place `name`.
    PlaceUse CoordinateUse(const QString& name);
    // Why `place` may not replace the place of its name (a race's release
    // point made a loft or left without coordinates); empty when it may, or
    // when there is no such place.
    QString ReplacementFault(const Place& place);
    std::vector<Place> Places();                        // release points first, then lofts, by name
    std::optional<Place> PlaceNamed(const QString& name);  // empty when the book has none by that name

    // Races. Every change to a race's data (its arrivals, entries, clock
    // checks, sun times, settings) is refused while its stored zone is none
    // of TimeZoneNames, saying how to correct it; only that correction and
    // removing the race are not.
    void NewRace(const RaceSetup& race);
    std::vector<RaceSetup> Races();  // by release time
    RaceInfo Race(const QString& name);
    // Every race with its official sun times and arrival count, by release
    // time: one read of the book for a table of all of them.
    std::vector<RaceInfo> RaceInfos();
    // Replaces the setup of the race `name` (its name too); checked as
    // NewRace checks. Arrivals and official sun times stay with the race.
    // A new zone is refused when it skips a local time the race keeps (an
    // arrival's, a clock check's, a sun time's), naming it; taken, the
    // result is ZoneReach's count, worked out by `reach` (the results'
    // ChangedResults). Empty when the zone stays.
    std::optional<int> UpdateRace(const QString& name, const RaceSetup& race, const ResultsReach& reach);
    // UpdateRace with what `change` makes of the race as it is stored, read
    // and written in one transaction: a change to some of its settings
    // leaves the others as they are, whatever another program wrote before.
    std::optional<int> ChangeRace(const QString& name, const std::function<void(RaceSetup&)>& change,
                                  const ResultsReach& reach);
    // How many of the race's arrivals would have another result (rank,
    // flight time, speed, prize or the reason it is unranked) were it flown
    // in `zone`, as `reach` compares them; refused as UpdateRace refuses the
    // zone. What the window asks before a change (through the results'
    // ZoneReach).
    int ZoneReach(const QString& race, const QTimeZone& zone, const ResultsReach& reach);
    // The race with its arrivals and official sun times.
    void RemoveRace(const QString& name);
    // RemoveRace, keeping what it removed.
    RemovedRace TakeRace(const QString& name);
    // Puts a race TakeRace took back, all of it or, when the book has moved
    // on (a race of its name, its places gone or renamed), none of it.
    void RestoreRace(const RemovedRace& removed);
    // The club's sunrise and sunset for a local date; entering a date again
    // replaces its times.
    void SetSunTimes(const QString& race, QDate date, QTime sunrise, QTime sunset);
    // Back to the computed times for that date; nothing to do when none
    // were entered.
    void RemoveSunTimes(const QString& race, QDate date);
    // With `replace`, the race's arrivals are dropped first (same
    // transaction); without it a ring already clocked is refused.
    ImportSummary ImportArrivals(const QString& race, const QByteArray& csv, bool replace,
                                 const ImportProgress& progress = {},
                                 CsvEncoding encoding = CsvEncoding::Guess);

    // The birds entered for the race, as ImportArrivals takes arrivals: with
    // `replace` the race's entries are dropped first (same transaction),
    // without it a ring already entered is refused. A loft not in the book
    // is taken (its birds stay unranked, as its arrivals do) and counted.
    ImportSummary ImportEntries(const QString& race, const QByteArray& csv, bool replace,
                                const ImportProgress& progress = {},
                                CsvEncoding encoding = CsvEncoding::Guess);
    std::vector<Entry> Entries(const QString& race);  // in the order they came
    // Drops the race's entries, so that it ranks every bird again; how many.
    int RemoveEntries(const QString& race);

    // A loft's clock check for the race; a second check for the loft
    // replaces the first. Refused when it is impossible (checked before it
    // was set, an error as large as the time between) or when an arrival of
    // the loft lies outside it.
    void SetClockCheck(const QString& race, const LoftClockCheck& check);
    // Back to the loft's clock as right; nothing to do when it had no check.
    // Whether there was a check to remove.
    bool RemoveClockCheck(const QString& race, const QString& loft);

    // Arrivals by hand: a bird the clock missed, a loft or time misread off
    // a slip, a bird clocked by mistake. Each change is logged with the
    // reason given (ArrivalChanges) and the time on clock(); the log only
    // grows. The ring, loft and time are checked as an arrivals import
    // checks them (a loft not in the book is taken, and stays unranked),
    // and a time before the release or outside the loft's clock check is
    // refused. The reason is kept as ChangeReason keeps it. `arrival` is
    // taken in the race's zone, to the millisecond. Both give what the user
    // should hear besides (UnknownLoftNote, as an import says it): empty
    // when nothing.
    QStringList AddArrival(const QString& race, const QString& ring, const QString& loft, const QDateTime& arrival,
                           const QString& reason);
    // Changes the loft, the time or both; an edit that changes nothing is
    // refused ("没有改动"), and so is a ring the race has not clocked.
    QStringList EditArrival(const QString& race, const QString& ring, const std::optional<QString>& loft,
                            const std::optional<QDateTime>& arrival, const QString& reason);
    void RemoveArrival(const QString& race, const QString& ring, const QString& reason);
    // The race's hand changes, in the order made.
    std::vector<ArrivalChange> ArrivalChanges(const QString& race);
    // The ring's arrival as stored (its line 0), empty when the race has not
    // clocked it: what a window shows to be corrected.
    std::optional<ArrivalRow> ArrivalOf(const QString& race, const QString& ring);
    // When hand changes are logged: by default the system's time.
    void SetClock(BookClock clock) { clock_ = std::move(clock); }

    // A consistent copy of the whole book at `target`, taken while it is
    // open: written beside the target and renamed over it, so a failure
    // leaves no partial file. Refused onto the book itself (or one of its
    // side files) by any name or link, onto a folder or anything else that
    // is no regular file, and into a folder that may not be written.
    void CopyTo(const QString& target);
    // Gives the space of what was removed back to the system; refused on a
    // read-only book.
    void Compact();
    // Reads every page of the file once (SQLite's quick check) and throws
    // the damaged-book refusal when one is bad. The first look at a book
    // reads only the pages it needs, so a window calls this before it puts
    // another book in place of its own.
    void CheckWhole();

    DistancePrecision Precision();
    void SetPrecision(DistancePrecision precision);

    // Everything the race's results are worked out from, as it stands, read
    // in one transaction (the results' ResultsOf makes the sheet of it).
    RaceRecord Record(const QString& race);

    // Changes whenever another connection (another kongju, the command line)
    // has committed to the file since the last call; this object's own
    // writes leave it as it is.
    qint64 DataVersion();
    // Rows this object's connection has written since it opened (SQLite's
    // total_changes()): with DataVersion, whether the book has moved at all.
    qint64 WritesHere();
    // Between Close() and the next use, which opens the file again.
    bool closed() const { return !db_; }

    // The file this book opened first. Once it is known, the book is that
    // file or none: opened again after Close(), it refuses a path that now
    // names another file or nothing rather than make or read that one.
    const std::optional<FileId>& file() const { return known_; }
    // The path names another file now, or none: the book was deleted, or
    // another file (a backup, a copy) was put in its place. What is read
    // still comes from the file opened; every write is refused.
    bool MovedAway() const { return known_ && FileAt(path_) != known_; }
    // For a second Book over the same path (another thread's reader): the
    // file must be the one `file` names, or the book is refused as moved.
    void ExpectFile(const std::optional<FileId>& file);

private:
    // The connection, opened again (and its schema checked) after Close().
    SqlConnection& db();

    QString path_;
    OpenMode mode_;
    std::vector<SchemaStep> schema_;
    std::optional<SqlConnection> db_;
    std::optional<FileId> known_;
    BookClock clock_ = [] { return QDateTime::currentDateTimeUtc(); };
};

}  // namespace kongju

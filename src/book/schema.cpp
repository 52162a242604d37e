#include "book/schema.hpp"

#include "club/book_error.hpp"

#include <QSqlQuery>
#include <QStringList>

#include <array>

namespace kongju {

namespace {

// Coordinates are the decimal texts as typed, so a reading never passes
// through a binary fraction; all six are there or none (no coordinates).
// Local date-times are "yyyy-MM-dd HH:mm:ss[.zzz]" in the race's zone.
const SchemaStep kVersion1{{
    QStringLiteral(R"(CREATE TABLE places (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL UNIQUE,
        kind TEXT NOT NULL CHECK (kind IN ('loft', 'release')),
        lon_degrees TEXT, lon_minutes TEXT, lon_seconds TEXT,
        lat_degrees TEXT, lat_minutes TEXT, lat_seconds TEXT,
        CHECK ((lon_degrees IS NULL) = (lon_minutes IS NULL)
           AND (lon_degrees IS NULL) = (lon_seconds IS NULL)
           AND (lon_degrees IS NULL) = (lat_degrees IS NULL)
           AND (lon_degrees IS NULL) = (lat_minutes IS NULL)
           AND (lon_degrees IS NULL) = (lat_seconds IS NULL)))
    )"),
    QStringLiteral(R"(CREATE TABLE races (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL UNIQUE,
        release_place INTEGER NOT NULL REFERENCES places (id) ON DELETE RESTRICT,
        release_local TEXT NOT NULL,
        time_zone TEXT NOT NULL DEFAULT 'Asia/Shanghai',
        multi_day INTEGER NOT NULL DEFAULT 0 CHECK (multi_day IN (0, 1)),
        reference_place INTEGER REFERENCES places (id) ON DELETE RESTRICT,
        closing_local TEXT)
    )"),
    // The official times a club announces for a day; they win over computed ones.
    QStringLiteral(R"(CREATE TABLE sun_times (
        race INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,
        local_date TEXT NOT NULL,
        sunrise TEXT NOT NULL,
        sunset TEXT NOT NULL,
        PRIMARY KEY (race, local_date))
    )"),
    // The loft is a name, not a reference: a clocked bird whose loft is not
    // (yet) in the book still appears in the results, unranked.
    QStringLiteral(R"(CREATE TABLE arrivals (
        id INTEGER PRIMARY KEY,
        race INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,
        ring TEXT NOT NULL,
        loft TEXT NOT NULL,
        arrival_local TEXT NOT NULL,
        UNIQUE (race, ring))
    )"),
    QStringLiteral("CREATE INDEX arrivals_by_loft ON arrivals (loft)"),
    QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
}};

// Arrivals keyed by (race, ring) in one b-tree: as a rowid table with a
// unique index every row went into two, and an import wrote all over the
// index. import_order keeps the order the rows came in (the old rowid), in
// which the results list birds they cannot tell apart. The index on loft
// went: only removing a place asks for arrivals by loft, and it may read
// them all rather than every import keep an index up.
const SchemaStep kVersion2{{
    QStringLiteral(R"(CREATE TABLE arrivals_by_ring (
        race INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,
        ring TEXT NOT NULL,
        import_order INTEGER NOT NULL,
        loft TEXT NOT NULL,
        arrival_local TEXT NOT NULL,
        PRIMARY KEY (race, ring)) WITHOUT ROWID
    )"),
    QStringLiteral("INSERT INTO arrivals_by_ring (race, ring, import_order, loft, arrival_local) "
                   "SELECT race, ring, id, loft, arrival_local FROM arrivals"),
    QStringLiteral("DROP TABLE arrivals"),
    QStringLiteral("ALTER TABLE arrivals_by_ring RENAME TO arrivals"),
}};

// The race day as clubs run it. Owners and loft numbers are the club's
// own texts (NULL: not known). A race's rules: prize places (a share in
// hundredths of a percent, or a count), the slowest speed ranked in whole
// metres per minute, how equal speeds are ordered, and a closing that
// follows the first ranked bird. Entries are the birds basketed for a race,
// each to its loft, kept in the order they came like arrivals; a race with
// none ranks every bird as before. A clock check names a loft as arrivals
// do, by its text, with the clock's error in milliseconds (fast positive).
const SchemaStep kVersion3{{
    QStringLiteral("ALTER TABLE places ADD COLUMN owner TEXT"),
    QStringLiteral("ALTER TABLE places ADD COLUMN loft_number TEXT"),
    QStringLiteral("ALTER TABLE races ADD COLUMN prize_kind TEXT CHECK (prize_kind IN ('share', 'count'))"),
    QStringLiteral("ALTER TABLE races ADD COLUMN prize_value INTEGER CHECK (prize_value >= 0)"),
    QStringLiteral("ALTER TABLE races ADD COLUMN min_speed INTEGER CHECK (min_speed > 0)"),
    QStringLiteral("ALTER TABLE races ADD COLUMN ties TEXT NOT NULL DEFAULT 'arrival' "
                   "CHECK (ties IN ('arrival', 'distance'))"),
    QStringLiteral("ALTER TABLE races ADD COLUMN closing_after_ms INTEGER CHECK (closing_after_ms > 0)"),
    QStringLiteral(R"(CREATE TABLE entries (
        race INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,
        ring TEXT NOT NULL,
        import_order INTEGER NOT NULL,
        loft TEXT NOT NULL,
        owner TEXT, colour TEXT, sex TEXT, eye TEXT,
        PRIMARY KEY (race, ring)) WITHOUT ROWID
    )"),
    QStringLiteral(R"(CREATE TABLE clock_checks (
        race INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,
        loft TEXT NOT NULL,
        set_local TEXT NOT NULL,
        check_local TEXT NOT NULL,
        fast_ms INTEGER NOT NULL,
        PRIMARY KEY (race, loft)) WITHOUT ROWID
    )"),
}};

// Arrivals added, corrected or removed by hand, each with its reason: the
// log a club shows to prove its published results were not quietly
// altered. It only grows, and goes with its race. seq counts a race's
// changes from 1 in the order made; changed_utc is ISO 8601 in UTC to the
// millisecond; the loft and local arrival before (NULL: added) and after
// (NULL: removed) the change, the arrival in the stored form of arrivals.
const SchemaStep kVersion4{{
    QStringLiteral(R"(CREATE TABLE arrival_changes (
        race INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,
        seq INTEGER NOT NULL,
        changed_utc TEXT NOT NULL,
        ring TEXT NOT NULL,
        old_loft TEXT,
        old_arrival_local TEXT,
        new_loft TEXT,
        new_arrival_local TEXT,
        reason TEXT NOT NULL,
        PRIMARY KEY (race, seq)) WITHOUT ROWID
    )"),
}};

const std::array kSteps{kVersion1, kVersion2, kVersion3, kVersion4};

}  // namespace

std::span<const SchemaStep> BookSchema()
{
    return kSteps;
}

int SchemaVersion(SqlConnection& connection)
{
    return connection.Value(QStringLiteral("PRAGMA user_version"))->toInt();
}

namespace {

// What the file says it is, before anything is written to it.
struct Identity {
    qint64 version = 0;
    qint64 application = 0;
    qint64 objects = 0;  // tables, indexes, views, triggers
};

Identity ReadIdentity(SqlConnection& connection)
{
    return {connection.Value(QStringLiteral("PRAGMA user_version"))->toLongLong(),
            connection.Value(QStringLiteral("PRAGMA application_id"))->toLongLong(),
            connection.Value(QStringLiteral("SELECT count(*) FROM sqlite_schema"))->toLongLong()};
}

// Throws unless the file is a race book this program knows, or empty.
void CheckIdentity(const SqlConnection& connection, const Identity& identity, int known)
{
    const bool empty = identity.version == 0 && identity.objects == 0 && identity.application == 0;
    // The version is whatever the file holds: anything but a step this
    // program has made, with its application id, is someone else's file.
    if (!empty && (identity.version <= 0 || identity.application != kBookApplicationId))
        throw BookError(QStringLiteral("%1 不是 kongju 的书库：请检查书库路径").arg(connection.path()));
    if (identity.version > known)
        throw BookError(QStringLiteral("书库 %1 是第 %2 版，这个程序只认得到第 %3 版，请用新版程序打开")
                            .arg(connection.path())
                            .arg(identity.version)
                            .arg(known));
}

// The book's tables, indexes and their columns, by name: what the steps
// make, however SQLite spells the statements it keeps.
QStringList SchemaShape(SqlConnection& connection)
{
    QSqlQuery query = connection.Run(QStringLiteral(
        "SELECT m.type, m.name, p.cid, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_schema AS m "
        "LEFT JOIN pragma_table_info(m.name) AS p WHERE m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY m.type, m.name, p.cid"));
    QStringList shape;
    while (query.next()) {
        QStringList row;
        for (int column = 0; column < 7; ++column)
            row.append(query.value(column).toString());
        shape.append(row.join(u'|'));
    }
    return shape;
}

// The shape the first `version` steps make, built once in memory per
// process and list of steps: every open compares against it, and making
// the tables again each time would cost more than reading the book's.
QStringList MadeShape(std::span<const SchemaStep> steps, int version)
{
    QStringList statements;
    for (const SchemaStep& step : steps.first(static_cast<std::size_t>(version)))
        statements += step.statements;
    static std::mutex guard;
    static std::map<QStringList, QStringList> made;
    const std::lock_guard lock(guard);
    if (const auto known = made.find(statements); known != made.end())
        return known->second;
    SqlConnection memory(QStringLiteral(":memory:"));
    for (const QString& statement : statements)
        memory.Run(statement);
    return made.emplace(statements, SchemaShape(memory)).first->second;
}

// Throws unless a book has the tables its version says: a file whose
// version was set by another program (or by hand) would fail half way
// through the upgrade with nothing but SQLite's error number.
//
// A book of the version this program writes is checked the same way at
// every open: a table or a column someone dropped fails only later, half
// way through a command, and a trigger or view of someone else's runs on
// our writes. An extra table is refused too, though it might be harmless:
// with foreign keys on, a table that refers to ours can stop our deletes,
// and nothing here can tell the harmless ones apart.
void CheckShape(SqlConnection& connection, std::span<const SchemaStep> steps, int version)
{
    if (SchemaShape(connection) != MadeShape(steps, version))
        throw BookError(QStringLiteral("%1 不是 kongju 的书库：它标着第 %2 版，里面的表却不是这一版的样子，"
                                       "是旧版或别的程序写的；请用写它的程序打开，或检查书库路径")
                            .arg(connection.path())
                            .arg(version));
}

}  // namespace

void Migrate(SqlConnection& connection, std::span<const SchemaStep> steps)
{
    const int known = static_cast<int>(steps.size());
    Identity identity = ReadIdentity(connection);
    CheckIdentity(connection, identity, known);
    if (identity.version > 0)
        CheckShape(connection, steps, static_cast<int>(identity.version));
    // A book up to date is only read: no lock that would keep other
    // programs waiting, no write at all.
    if (identity.version == known)
        return;
    if (identity.version == 0 && !connection.mayCreate())
        throw BookError(QStringLiteral("书库 %1 是空文件，里面什么也没有：请先用 places add 或 places import 建立书库")
                            .arg(connection.path()));
    if (connection.readOnly())
        throw BookError(QStringLiteral("书库 %1 是旧版（第 %2 版），只读时不能升级：请把它改为可写，用这个程序打开一次")
                            .arg(connection.path())
                            .arg(identity.version));
    // Write-ahead logging lets readers read while an import writes. It is
    // a property of the file, set once, outside any transaction.
    if (identity.version == 0)
        connection.Run(QStringLiteral("PRAGMA journal_mode = WAL"));
    Transaction transaction(connection, Transaction::Kind::Write);
    // Another program may have got here first.
    identity = ReadIdentity(connection);
    CheckIdentity(connection, identity, known);
    if (identity.version == known)
        return;
    for (auto step = static_cast<std::size_t>(identity.version); step < steps.size(); ++step)
        for (const QString& statement : steps[step].statements)
            connection.Run(statement);
    // PRAGMA takes no bound values; these are the program's own integers.
    connection.Run(QStringLiteral("PRAGMA application_id = %1").arg(kBookApplicationId));
    connection.Run(QStringLiteral("PRAGMA user_version = %1").arg(known));
    transaction.Commit();
}

}  // namespace kongju

#include "book/schema.hpp"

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

}  // namespace kongju

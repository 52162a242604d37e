// The book's file format over releases: every step that upgrades version N
// to N + 1 runs once, all together or not at all.

#include "book/book.hpp"
#include "book/schema.hpp"
#include "book/sql_connection.hpp"
#include "club/book_error.hpp"
#include "results/book_results.hpp"
#include "results/sheet_columns.hpp"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kongju {
namespace {

class Schema : public testing::Test {
protected:
    QByteArray Bytes() const
    {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The release's steps and then `extra`.
    static std::vector<SchemaStep> With(const SchemaStep& extra)
    {
        std::vector<SchemaStep> steps(BookSchema().begin(), BookSchema().end());
        steps.push_back(extra);
        return steps;
    }

    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("book.sqlite"));
};

const int kReleased = static_cast<int>(BookSchema().size());

TEST_F(Schema, FreshFileGetsTheReleasedVersion)
{
    SqlConnection db(path_);
    Migrate(db, BookSchema());
    EXPECT_EQ(SchemaVersion(db), kReleased);
    EXPECT_EQ(db.Value(QStringLiteral("PRAGMA foreign_keys"))->toInt(), 1);
    EXPECT_EQ(db.Value(QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("wal"));
    // Opening again is no upgrade.
    Migrate(db, BookSchema());
    EXPECT_EQ(SchemaVersion(db), kReleased);
}

// The SQL keeps its own spelling of the default zone, for the books already
// written; a race stored without a zone must still be in the program's.
TEST_F(Schema, StoredDefaultZoneIsTheProgramsDefault)
{
    SqlConnection db(path_);
    Migrate(db, BookSchema());
    db.Run(QStringLiteral("INSERT INTO places (name, kind) VALUES ('放', 'release')"));
    db.Run(QStringLiteral("INSERT INTO races (name, release_place, release_local) VALUES ('赛', 1, "
                          "'2024-05-01 07:30:00')"));
    EXPECT_EQ(db.Value(QStringLiteral("SELECT time_zone FROM races"))->toString().toStdString(),
              std::string(kDefaultZone));
    EXPECT_EQ(RaceSetup().zone.id(), QByteArray(kDefaultZone));
}

TEST_F(Schema, NextStepUpgradesAndKeepsTheRows)
{
    {
        SqlConnection db(path_);
        Migrate(db, BookSchema());
        db.Run(QStringLiteral("INSERT INTO places (name, kind) VALUES (?, ?)"),
               {QStringLiteral("鸽舍甲"), QStringLiteral("loft")});
    }
    const auto steps = With({{QStringLiteral("ALTER TABLE places ADD COLUMN note TEXT NOT NULL DEFAULT '旧'")}});
    SqlConnection db(path_);
    Migrate(db, steps);
    EXPECT_EQ(SchemaVersion(db), kReleased + 1);
    EXPECT_EQ(db.Value(QStringLiteral("SELECT note FROM places WHERE name = ?"), {QStringLiteral("鸽舍甲")})
                  ->toString(),
              QStringLiteral("旧"));
}

// A book written by the first release: arrivals in a rowid table, with a
// unique index on (race, ring) and one on loft.
TEST_F(Schema, VersionOneBookKeepsItsArrivals)
{
    {
        SqlConnection db(path_);
        Migrate(db, BookSchema().first(1));
        db.Run(QStringLiteral("INSERT INTO places (name, kind, lon_degrees, lon_minutes, lon_seconds, lat_degrees, "
                              "lat_minutes, lat_seconds) VALUES ('司放地', 'release', '100', '0', '0', '0', '0', "
                              "'0'), ('甲舍', 'loft', '101', '0', '0', '0', '0', '0')"));
        db.Run(QStringLiteral("INSERT INTO races (name, release_place, release_local) VALUES ('赛', 1, "
                              "'2024-05-01 06:00:00')"));
        // Rowids out of ring order, two unknown lofts clocked together: the
        // results list those two in the order they were imported.
        db.Run(QStringLiteral("INSERT INTO arrivals (id, race, ring, loft, arrival_local) VALUES "
                              "(7, 1, 'C', '外来舍', '2024-05-01 07:00:00'), "
                              "(9, 1, 'A', '外来舍', '2024-05-01 07:00:00'), "
                              "(8, 1, 'B', '甲舍', '2024-05-01 07:32:46')"));
    }
    Book book(path_);
    EXPECT_EQ(book.schemaVersion(), kReleased);
    const QString race = QStringLiteral("赛");
    EXPECT_EQ(book.Race(race).arrivals, 3);
    EXPECT_THROW(book.ImportArrivals(race, "ring,loft,arrival\nA,甲舍,2024-05-01 08:00:00\n", false), ImportError);
    book.ImportArrivals(race, "ring,loft,arrival\nD,外来舍,2024-05-01 07:00:00\n", false);

    const ResultSheet sheet = ResultsOf(book, race);
    ASSERT_EQ(sheet.ranked.size(), 1);
    EXPECT_EQ(sheet.ranked[0].ring, QStringLiteral("B"));
    EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Arrival), QStringLiteral("2024-05-01 07:32:46"));
    QStringList unranked;
    for (const SheetRow& row : sheet.unranked)
        unranked.append(row.ring);
    EXPECT_EQ(unranked, (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}));

    SqlConnection db(path_);
    EXPECT_EQ(db.Value(QStringLiteral("PRAGMA integrity_check"))->toString(), QStringLiteral("ok"));
    EXPECT_FALSE(db.Value(QStringLiteral("PRAGMA foreign_key_check")));
    EXPECT_FALSE(db.Value(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = 'arrivals_by_loft'")));
    // The key still holds a ring once per race.
    EXPECT_THROW(db.Run(QStringLiteral("INSERT INTO arrivals (race, ring, import_order, loft, arrival_local) "
                                       "VALUES (1, 'A', 99, '甲舍', '2024-05-01 09:00:00')")),
                 BookError);
}

// A book written before hand changes were logged: everything it holds
// stays, and the log starts empty.
TEST_F(Schema, VersionThreeBookKeepsEverythingAndStartsAnEmptyLog)
{
    {
        SqlConnection db(path_);
        Migrate(db, BookSchema().first(3));
        db.Run(QStringLiteral("INSERT INTO places (name, kind, lon_degrees, lon_minutes, lon_seconds, lat_degrees, "
                              "lat_minutes, lat_seconds, owner) VALUES ('司放地', 'release', '100', '0', '0', '0', "
                              "'0', '0', NULL), ('甲舍', 'loft', '101', '0', '0', '0', '0', '0', '张三')"));
        db.Run(QStringLiteral("INSERT INTO races (name, release_place, release_local, prize_kind, prize_value) "
                              "VALUES ('赛', 1, '2024-05-01 06:00:00', 'count', 1)"));
        db.Run(QStringLiteral("INSERT INTO arrivals (race, ring, import_order, loft, arrival_local) VALUES "
                              "(1, 'A', 1, '甲舍', '2024-05-01 07:00:00.250'), "
                              "(1, 'B', 2, '甲舍', '2024-05-01 07:30:00')"));
        db.Run(QStringLiteral("INSERT INTO entries (race, ring, import_order, loft) VALUES (1, 'A', 1, '甲舍'), "
                              "(1, 'B', 2, '甲舍')"));
        db.Run(QStringLiteral("INSERT INTO clock_checks (race, loft, set_local, check_local, fast_ms) VALUES "
                              "(1, '甲舍', '2024-05-01 05:00:00', '2024-05-01 12:00:00', 1000)"));
    }
    Book book(path_);
    EXPECT_EQ(book.schemaVersion(), kReleased);
    const QString race = QStringLiteral("赛");
    ResultSheet sheet = ResultsOf(book, race);
    ASSERT_EQ(sheet.ranked.size(), 2);
    EXPECT_EQ(sheet.ranked[0].ring, QStringLiteral("A"));
    EXPECT_EQ(sheet.ranked[0].owner, QStringLiteral("张三"));
    EXPECT_TRUE(sheet.ranked[0].prize);
    EXPECT_NE(sheet.ranked[0].correctionMs, 0);
    EXPECT_EQ(sheet.summary.entered, 2u);
    EXPECT_TRUE(sheet.changes.isEmpty());
    EXPECT_TRUE(book.ArrivalChanges(race).empty());

    book.EditArrival(race, QStringLiteral("B"), std::nullopt, QDateTime(QDate(2024, 5, 1), QTime(7, 31),
                                                                          QTimeZone(QByteArrayLiteral("Asia/Shanghai"))),
                     QStringLiteral("抄错了"));
    EXPECT_EQ(book.ArrivalChanges(race).size(), 1u);
    SqlConnection db(path_);
    EXPECT_EQ(db.Value(QStringLiteral("PRAGMA integrity_check"))->toString(), QStringLiteral("ok"));
    EXPECT_FALSE(db.Value(QStringLiteral("PRAGMA foreign_key_check")));
    // One change per race and number.
    EXPECT_THROW(db.Run(QStringLiteral("INSERT INTO arrival_changes (race, seq, changed_utc, ring, reason) "
                                       "VALUES (1, 1, '2024-05-02T00:00:00.000Z', 'B', 'x')")),
                 BookError);
}

TEST_F(Schema, FailingStepLeavesTheFileAsItWas)
{
    {
        SqlConnection db(path_);
        Migrate(db, BookSchema());
    }
    const QByteArray before = Bytes();
    const auto steps = With({{QStringLiteral("CREATE TABLE extra (x)"),
                              QStringLiteral("INSERT INTO no_such_table VALUES (1)")}});
    {
        SqlConnection db(path_);
        EXPECT_THROW(Migrate(db, steps), BookError);
        EXPECT_EQ(SchemaVersion(db), kReleased);
        EXPECT_FALSE(db.Value(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = 'extra'")));
    }
    EXPECT_EQ(Bytes(), before);
}

TEST_F(Schema, RefusesABookFromANewerProgram)
{
    {
        SqlConnection db(path_);
        Migrate(db, With({{QStringLiteral("CREATE TABLE later (x)")}}));
    }
    SqlConnection db(path_);
    try {
        Migrate(db, BookSchema());
        FAIL() << "a book from a newer program was opened";
    } catch (const BookError& error) {
        const std::string newer = "第 " + std::to_string(kReleased + 1) + " 版";
        EXPECT_NE(std::string(error.what()).find(newer), std::string::npos) << error.what();
    }
}

// Someone else's file given as the book: every way of opening it refuses it
// with one Chinese line naming it, and leaves it exactly as it was, down to
// the journal mode in its header and the files beside it.
struct ForeignFile {
    const char* name;
    std::function<void(const QString& path)> make;
};

void PrintTo(const ForeignFile& file, std::ostream* out)
{
    *out << file.name;
}

void SqliteFile(const QString& path, const QStringList& statements)
{
    SqlConnection db(path);
    for (const QString& statement : statements)
        db.Run(statement);
}

void WholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A race book someone has given a version no kongju ever wrote.
void BookAtVersion(const QString& path, int version)
{
    SqlConnection db(path);
    Migrate(db, BookSchema());
    db.Run(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// A book of this release someone has changed by hand, still marked with
// the version this program writes.
void BookChanged(const QString& path, const QString& statement)
{
    SqlConnection db(path);
    Migrate(db, BookSchema());
    db.Run(statement);
}

class NoRaceBook : public Schema, public testing::WithParamInterface<ForeignFile> {};

TEST_P(NoRaceBook, IsRefusedAndLeftAsItWas)
{
    GetParam().make(path_);
    const QByteArray before = Bytes();
    ASSERT_FALSE(before.isEmpty());
    const QStringList files = QDir(dir_.path()).entryList(QDir::Files);
    const std::pair<OpenMode, const char*> modes[] = {
        {OpenMode::Create, "create"}, {OpenMode::Read, "read"}, {OpenMode::AsAllowed, "as_allowed"}};
    for (const auto& [mode, modeName] : modes) {
        try {
            Book book(path_, mode);
            ADD_FAILURE() << modeName << ": opened";
        } catch (const BookError& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(path_) && message.contains(QStringLiteral("不是 kongju 的书库")))
                << modeName << ": " << error.what();
            EXPECT_FALSE(message.contains(u'\n')) << modeName << ": " << error.what();
            // Not the driver's English tacked on.
            EXPECT_FALSE(message.contains(QStringLiteral("Unable")) || message.contains(QStringLiteral("database")))
                << modeName << ": " << error.what();
        }
        EXPECT_EQ(Bytes(), before) << modeName;
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), files) << modeName;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, NoRaceBook,
    testing::Values(
        ForeignFile{"foreign_sqlite_file_was_switched_to_wal",
                    [](const QString& path) {
                        SqliteFile(path, {QStringLiteral("CREATE TABLE someone_elses (x)"),
                                          QStringLiteral("INSERT INTO someone_elses VALUES ('theirs')")});
                    }},
        ForeignFile{"foreign_file_with_a_version_of_its_own",
                    [](const QString& path) {
                        SqliteFile(path, {QStringLiteral("CREATE TABLE someone_elses (x)"),
                                          QStringLiteral("PRAGMA user_version = 2")});
                    }},
        ForeignFile{"foreign_empty_schema_with_an_application_id",
                    [](const QString& path) { SqliteFile(path, {QStringLiteral("PRAGMA application_id = 7")}); }},
        ForeignFile{"text_file", [](const QString& path) { WholeFile(path, QByteArray(4096, 'x')); }},
        ForeignFile{"short_text_file_said_file_is_not_a_database_unable_to_execute_statement",
                    [](const QString& path) { WholeFile(path, "not a database at all, just text"); }},
        // A book of this release labelled as an older one: the upgrade
        // failed half way with "SQLite 错误 1".
        ForeignFile{"book_labelled_version_1_said_sqlite_error_1", [](const QString& path) { BookAtVersion(path, 1); }},
        ForeignFile{"book_labelled_version_3_said_sqlite_error_1", [](const QString& path) { BookAtVersion(path, 3); }},
        ForeignFile{"foreign_tables_labelled_a_kongju_book_of_version_2",
                    [](const QString& path) {
                        SqliteFile(path, {QStringLiteral("CREATE TABLE someone_elses (x)"),
                                          QStringLiteral("PRAGMA application_id = %1").arg(kBookApplicationId),
                                          QStringLiteral("PRAGMA user_version = 2")});
                    }},
        // Marked with the current version, these opened; the first
        // command that reached the change failed with "SQLite 错误 1", or
        // the trigger ran on the program's own writes.
        ForeignFile{"current_book_without_a_table_wrote_and_then_said_sqlite_error_1",
                    [](const QString& path) { BookChanged(path, QStringLiteral("DROP TABLE clock_checks")); }},
        ForeignFile{"current_book_without_a_column_said_sqlite_error_1",
                    [](const QString& path) {
                        BookChanged(path, QStringLiteral("ALTER TABLE places DROP COLUMN loft_number"));
                    }},
        ForeignFile{"current_book_with_a_foreign_trigger_ran_it_on_our_writes",
                    [](const QString& path) {
                        BookChanged(path, QStringLiteral("CREATE TRIGGER t AFTER INSERT ON places "
                                                         "BEGIN DELETE FROM arrivals; END"));
                    }},
        ForeignFile{"current_book_with_a_foreign_view_was_opened",
                    [](const QString& path) {
                        BookChanged(path, QStringLiteral("CREATE VIEW lofts AS SELECT name FROM places"));
                    }},
        ForeignFile{"current_book_with_a_foreign_table_referring_to_ours_was_opened",
                    [](const QString& path) {
                        BookChanged(path, QStringLiteral("CREATE TABLE keep (place INTEGER REFERENCES places (id))"));
                    }},
        ForeignFile{"negative_user_version_crashed_migrate", [](const QString& path) { BookAtVersion(path, -1); }},
        ForeignFile{"user_version_minus_100_crashed_migrate", [](const QString& path) { BookAtVersion(path, -100); }},
        ForeignFile{"user_version_int_min_crashed_migrate",
                    [](const QString& path) { BookAtVersion(path, std::numeric_limits<int>::min()); }}),
    [](const testing::TestParamInfo<ForeignFile>& info) { return std::string(info.param.name); });

TEST_F(Schema, EachConnectionHasItsOwnNameAndGoesAwayOnClose)
{
    const QStringList before = QSqlDatabase::connectionNames();
    {
        SqlConnection first(path_);
        SqlConnection second(path_);
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 2);
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

}  // namespace
}  // namespace kongju

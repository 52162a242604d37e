#pragma once
// The book's SQLite file through Qt's QSQLITE driver: one connection of its
// own per object, statements with bound values and transactions. Its file's
// identity and side files are in sqlite_file.cpp, its direct sqlite3
// statements in sqlite_rows.cpp; the schema and its migration in schema.hpp.

#include <QByteArrayView>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <span>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kongju {

// How a connection may use its file.
enum class OpenMode {
    // Reads and writes; a missing file is made, in a folder that must exist.
    Create,
    // Never writes. A file that may be written is opened as usual, so that
    // the write-ahead log it leaves is cleaned up; a read-only file or one in
    // a read-only folder is opened read-only, with no file made beside it.
    // A missing file is an error.
    Read,
    // As Create for a file that may be written; otherwise as Read.
    AsAllowed,
};

// A file as the system knows it (device, inode), whatever its name.
using FileId = std::pair<quint64, quint64>;

// The file the path names now, following links as SQLite does; empty when
// it names nothing.
std::optional<FileId> FileAt(const QString& path);

// The one line for a book whose path no longer names the file it had open.
QString MovedBookMessage(const QString& path);

class SqlConnection {
public:
    // Opens the file with foreign keys enforced; it is checked, and switched
    // to write-ahead logging, by Migrate. Throws BookError when it cannot
    // be opened; nothing is made or changed then.
    explicit SqlConnection(const QString& path, OpenMode mode = OpenMode::Create);
    // Closes the file and removes the connection from Qt's registry.
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    const QString& path() const { return path_; }
    // Opened read-only: every write is refused.
    bool readOnly() const { return readOnly_; }
    // May make the file's tables when it is still empty.
    bool mayCreate() const { return mayCreate_; }

    // Runs one statement with `values` bound to its placeholders in order.
    // The query comes back before its first row. Throws BookError.
    QSqlQuery Run(const QString& sql, const QVariantList& values = {});
    // The first column of the first row, or nullopt when there is no row.
    std::optional<QVariant> Value(const QString& sql, const QVariantList& values = {});

    // A statement parsed once, for one run after another in a loop: parsing
    // costs more than running a simple insert.
    class Statement;
    Statement Prepare(const QString& sql);

    // The same through SQLite's own interface, for many thousand rows in or
    // out: Qt keeps books on every bound value and every value it reads
    // that cost more than the row itself.
    class RowStatement;
    RowStatement PrepareRows(const QString& sql);

    // Throws the one-line message for an SQLite result code (extended or
    // primary) that a statement on this book failed with.
    [[noreturn]] void Raise(int code) const;

    // Throws when the path no longer names the file this connection has
    // open (deleted, or another file put in its place): what it wrote
    // would go to a file nobody can find again.
    void CheckStillThere() const;
    // The file opened; empty in memory.
    const std::optional<FileId>& file() const { return file_; }
    // Takes note of the write-ahead log and its index now beside the book,
    // which this connection has open once it has read the book. Should the
    // book be gone from its path at close, SQLite leaves them there, and
    // the connection removes them then: these files, never others put at
    // the same names since.
    void NoteSideFiles();

private:
    [[noreturn]] void Raise(const QSqlQuery& query) const;
    // SQLite's own connection under Qt's; null when the driver gives none.
    sqlite3* handle() const;

    QString path_;
    // The file the path named when it was opened; empty in memory.
    std::optional<FileId> file_;
    // The -wal and -shm noted, each with the file it was.
    std::vector<std::pair<QString, FileId>> sides_;
    QString name_;  // Qt's connection name, unique in the process
    bool readOnly_ = false;
    bool mayCreate_ = true;
};

class SqlConnection::Statement {
public:
    // Binds `values` to the placeholders in order and runs the statement;
    // the query comes back before its first row. Throws BookError.
    QSqlQuery& Run(const QVariantList& values);

private:
    friend class SqlConnection;
    Statement(const SqlConnection& connection, QSqlQuery query);

    const SqlConnection* connection_;
    QSqlQuery query_;
};

class SqlConnection::RowStatement {
public:
    ~RowStatement();
    RowStatement(RowStatement&& other) noexcept;
    RowStatement(const RowStatement&) = delete;
    RowStatement& operator=(const RowStatement&) = delete;
    RowStatement& operator=(RowStatement&&) = delete;

    // Placeholders count from 1. Bound text must stay as it is until Run().
    void Bind(int placeholder, qint64 value);
    void BindUtf8(int placeholder, QByteArrayView text);
    // Runs the statement, which gives no rows, and makes it ready for the
    // next values. Throws BookError.
    void Run();
    // Steps a query to its next row: false after the last, when it is ready
    // for the next values. Throws BookError.
    bool Next();
    // A column of the row Next() stepped to, counted from 0. The view lasts
    // until the next step.
    QByteArrayView Utf8(int column) const;
    qint64 Integer(int column) const;

private:
    friend class SqlConnection;
    RowStatement(const SqlConnection& connection, sqlite3_stmt* statement);
    void Check(int result) const;
    void Reset();

    const SqlConnection* connection_;
    sqlite3_stmt* statement_;
};

// Everything between construction and Commit() is one SQLite transaction;
// leaving the scope any other way rolls it back.
class Transaction {
public:
    enum class Kind {
        Read,   // a consistent view of the book
        Write,  // takes the write lock at once, so no other writer gets between
    };
    Transaction(SqlConnection& connection, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A write is refused, and rolled back, when the path no longer names
    // the file the connection has open (see CheckStillThere).
    void Commit();

private:
    SqlConnection& connection_;
    Kind kind_;
    bool open_ = true;
};

}  // namespace kongju

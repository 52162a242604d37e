// Rows in and out through SQLite's own interface (sqlite3_stmt), for the
// bulk paths: an import of many thousand arrivals, the arrivals a sheet is
// worked out from. Another engine would give SqlConnection::RowStatement a
// file of its own in place of this one.

#include "book/sql_connection.hpp"

#include "club/book_error.hpp"

#include <sqlite3.h>

namespace kongju {

SqlConnection::RowStatement SqlConnection::PrepareRows(const QString& sql)
{
    // The driver's handle is documented for this use: what Qt does not
    // offer. Debian builds the driver on the system's libsqlite3, the one
    // this library links, so both speak to the same SQLite.
    sqlite3* db = handle();
    if (!db)
        throw BookError(QStringLiteral("书库 %1 出错：Qt 的 SQLite 驱动没有给出连接，请把这一行告诉 kongju 的开发者")
                            .arg(path_));
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr)
        != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        sqlite3_finalize(statement);
        Raise(code);
    }
    return RowStatement(*this, statement);
}

SqlConnection::RowStatement::RowStatement(const SqlConnection& connection, sqlite3_stmt* statement)
    : connection_(&connection), statement_(statement)
{
}

SqlConnection::RowStatement::RowStatement(RowStatement&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr))
{
}

SqlConnection::RowStatement::~RowStatement()
{
    sqlite3_finalize(statement_);
}

void SqlConnection::RowStatement::Check(int result) const
{
    if (result != SQLITE_OK)
        connection_->Raise(result);
}

void SqlConnection::RowStatement::Bind(int placeholder, qint64 value)
{
    Check(sqlite3_bind_int64(statement_, placeholder, value));
}

void SqlConnection::RowStatement::BindUtf8(int placeholder, QByteArrayView text)
{
    Check(sqlite3_bind_text(statement_, placeholder, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
}

void SqlConnection::RowStatement::Run()
{
    if (const int result = sqlite3_step(statement_); result != SQLITE_DONE)
        Check(result);
    Reset();
}

bool SqlConnection::RowStatement::Next()
{
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        Check(result);
    Reset();
    return false;
}

QByteArrayView SqlConnection::RowStatement::Utf8(int column) const
{
    // The text first, then its size: asking for the text may convert it.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(text, sqlite3_column_bytes(statement_, column));
}

qint64 SqlConnection::RowStatement::Integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

void SqlConnection::RowStatement::Reset()
{
    // Nothing may point at text that is gone by the next run.
    Check(sqlite3_reset(statement_));
    Check(sqlite3_clear_bindings(statement_));
}

}  // namespace kongju

#include "book/sql_connection.hpp"

#include "club/book_error.hpp"
#include "book/schema.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

namespace kongju {

namespace {

QString NewConnectionName()
{
    static std::atomic<unsigned> next{0};
    return QStringLiteral("kongju-book-%1").arg(next++);
}

// Whether this program should write `info`: the process may (root always
// may), and its owner's mode says it is meant to be written at all, so a
// book someone made read-only stays as it is whoever opens it.
bool MayWrite(const QFileInfo& info)
{
    return info.isWritable() && info.permission(QFileDevice::WriteOwner);
}

// The file as an SQLite URI with `parameters`. Percent-encoded, a '?' or
// '#' in the file's name stays part of the name.
QString Uri(const QFileInfo& file, const QString& parameters)
{
    return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) + u'?' + parameters;
}

sqlite3* Handle(const QString& connectionName)
{
    const QVariant handle = QSqlDatabase::database(connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString FaultMessage(const QString& path, int code)
{
    switch (code) {
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTLOCK:
    case SQLITE_READONLY_CANTINIT:
        return QStringLiteral("书库 %1 旁边的 %1-shm 不可写：请在没有 kongju 打开这个书库时删掉 %1-shm，再试一次")
            .arg(path);
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("书库 %1 正被另一个 kongju 使用：请等它做完（或关掉它）再试一次").arg(path);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("书库 %1 是只读的，不能修改：请把它和它所在的文件夹改为可写，再试一次").arg(path);
    case SQLITE_NOTADB:
        return QStringLiteral("%1 不是 kongju 的书库（不是 SQLite 数据库文件）：请检查书库路径").arg(path);
    case SQLITE_CORRUPT:
        return QStringLiteral("书库 %1 已损坏：请换用它的备份").arg(path);
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，书库 %1 没有写入：请腾出空间再试一次").arg(path);
    case SQLITE_CANTOPEN:
        return QStringLiteral("打不开书库 %1：请检查这个文件和它所在文件夹的权限").arg(path);
    case SQLITE_IOERR:
        return QStringLiteral("读写书库 %1 时磁盘出错：请检查磁盘，再试一次").arg(path);
    case SQLITE_NOMEM:
        return QStringLiteral("内存不够，书库 %1 的这次操作没有做完：请关掉别的程序再试一次").arg(path);
    default:
        return QStringLiteral("书库 %1 出错（SQLite 错误 %2）：请把这一行告诉 kongju 的开发者").arg(path).arg(code);
    }
}


int ErrorCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : SQLITE_ERROR;
}

}  // namespace

SqlConnection::SqlConnection(const QString& path, OpenMode mode) : path_(path), name_(NewConnectionName())
{
    QString name = path_;
    // Another kongju writing the same book makes a writer wait, not fail.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI");
    if (path_ != QStringLiteral(":memory:")) {
        // Everything is checked before SQLite sees the file: opening makes
        // a missing file, and a write-ahead log beside an existing one.
        const QFileInfo file(path_);
        const QFileInfo folder(file.absolutePath());
        if (file.isDir())
            throw BookError(QStringLiteral("%1 是文件夹，不是书库：请给出书库文件的路径").arg(path_));
        // SQLite would open a device or a pipe as it opens a file and write
        // its journal beside it, even in /dev.
        if (file.exists() && !file.isFile())
            throw BookError(
                QStringLiteral("%1 不是普通文件（是设备、管道或套接字），不能当书库：请给出书库文件的路径").arg(path_));
        // A link to nothing would make a book where the link points, a file
        // the user never named.
        if (file.isSymLink() && !file.exists())
            throw BookError(QStringLiteral("书库 %1 是指向 %2 的链接，而 %2 不存在：请检查这个链接或书库路径")
                                .arg(path_, QDir::toNativeSeparators(file.symLinkTarget())));
        if (!file.exists()) {
            if (mode == OpenMode::Read)
                throw BookError(QStringLiteral("书库 %1 不存在：请检查书库路径，或先用 places add 或 places import 建立书库")
                                    .arg(path_));
            if (!folder.isDir())
                throw BookError(QStringLiteral("书库 %1 所在的文件夹 %2 不存在：请先建好这个文件夹，或检查书库路径")
                                    .arg(path_, QDir::toNativeSeparators(folder.filePath())));
            if (!MayWrite(folder))
                throw BookError(QStringLiteral("文件夹 %2 不可写，不能在那里新建书库 %1：请换一个可写的文件夹")
                                    .arg(path_, QDir::toNativeSeparators(folder.filePath())));
            name = Uri(file, QStringLiteral("mode=rwc"));
        } else if (MayWrite(file) && MayWrite(folder)) {
            // Even a reader writes the write-ahead log's index beside the
            // book, and only a connection that may write removes it again.
            mayCreate_ = mode != OpenMode::Read;
            name = Uri(file, QStringLiteral("mode=rw"));
        } else if (mode == OpenMode::Create) {
            throw BookError(
                QStringLiteral("书库 %1 是只读的（或它所在的文件夹不可写），不能修改：请把它们改为可写，再试一次")
                    .arg(path_));
        } else {
            readOnly_ = true;
            mayCreate_ = false;
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
            // A read-only connection would still make the log's index
            // beside the book, with the book's read-only mode, which then
            // stops every later writer; with no log to read the book cannot
            // change under us, and SQLite may read it as it is.
            const bool logToRead = QFileInfo(path_ + QStringLiteral("-wal")).size() > 0;
            name = Uri(file, logToRead ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            Raise(ErrorCode(error));
        }
    }
    try {
        // Result codes that say which kind of busy or read-only it was.
        if (sqlite3* db = Handle(name_))
            sqlite3_extended_result_codes(db, 1);
        Run(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (path_ != QStringLiteral(":memory:"))
            file_ = FileAt(path_);
    } catch (...) {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

SqlConnection::~SqlConnection()
{
    // SQLite neither folds the log into a file that has moved nor removes
    // it, and whoever opens the path next would read this book's log into
    // the file now there. Folded here, into the file this connection has
    // open, the log is left empty.
    if (file_ && !readOnly_ && FileAt(path_) != file_) {
        try {
            Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (const BookError&) {
            // Another connection still reads it; the last one out folds it.
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    // A book deleted while open: SQLite keeps its side files at the path,
    // where they would only confuse the next book made there. Ours go; a
    // side file that is another now (a new book's) stays.
    if (file_ && !FileAt(path_)) {
        for (const auto& [side, id] : sides_)
            if (FileAt(side) == id)
                QFile::remove(side);
    }
}

void SqlConnection::NoteSideFiles()
{
    sides_.clear();
    if (!file_ || readOnly_)
        return;
    for (const QString& side : {path_ + QStringLiteral("-wal"), path_ + QStringLiteral("-shm")})
        if (const std::optional<FileId> id = FileAt(side))
            sides_.emplace_back(side, *id);
}

void SqlConnection::Raise(const QSqlQuery& query) const
{
    Raise(ErrorCode(query.lastError()));
}

void SqlConnection::Raise(int code) const
{
    throw BookError(FaultMessage(path_, code));
}

std::optional<FileId> FileAt(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileId(status.st_dev, status.st_ino);
}

QString MovedBookMessage(const QString& path)
{
    return QStringLiteral("书库 %1 已被删除或换成了别的文件：这次的改动没有写入，"
                          "请把书库放回原处，或重新打开它（窗口里用 文件 → 打开书库）再改")
        .arg(path);
}

void SqlConnection::CheckStillThere() const
{
    if (file_ && FileAt(path_) != file_)
        throw BookError(MovedBookMessage(path_));
}

SqlConnection::Statement SqlConnection::Prepare(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        Raise(query);
    return Statement(*this, std::move(query));
}

QSqlQuery SqlConnection::Run(const QString& sql, const QVariantList& values)
{
    Statement statement = Prepare(sql);
    statement.Run(values);
    return std::move(statement.query_);
}

SqlConnection::Statement::Statement(const SqlConnection& connection, QSqlQuery query)
    : connection_(&connection), query_(std::move(query))
{
}

QSqlQuery& SqlConnection::Statement::Run(const QVariantList& values)
{
    for (qsizetype at = 0; at < values.size(); ++at)
        query_.bindValue(static_cast<int>(at), values[at]);
    if (!query_.exec())
        connection_->Raise(query_);
    return query_;
}

SqlConnection::RowStatement SqlConnection::PrepareRows(const QString& sql)
{
    // The driver's handle is documented for this use: what Qt does not
    // offer. Debian builds the driver on the system's libsqlite3, the one
    // this library links, so both speak to the same SQLite.
    sqlite3* db = Handle(name_);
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

void SqlConnection::RowStatement::Reset()
{
    // Nothing may point at text that is gone by the next run.
    Check(sqlite3_reset(statement_));
    Check(sqlite3_clear_bindings(statement_));
}

std::optional<QVariant> SqlConnection::Value(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = Run(sql, values);
    if (!query.next())
        return std::nullopt;
    return query.value(0);
}

Transaction::Transaction(SqlConnection& connection, Kind kind) : connection_(connection)
{
    if (kind == Kind::Write && connection_.readOnly())
        connection_.Raise(SQLITE_READONLY);
    // Reads may go on from the open file; a write must land where the
    // path leads.
    if (kind == Kind::Write)
        connection_.CheckStillThere();
    connection_.Run(kind == Kind::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        connection_.Run(QStringLiteral("ROLLBACK"));
    } catch (const BookError&) {
        // SQLite has already rolled back after the error that brought us here.
    }
}

void Transaction::Commit()
{
    connection_.Run(QStringLiteral("COMMIT"));
    open_ = false;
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

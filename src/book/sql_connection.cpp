#include "book/sql_connection.hpp"

#include "club/book_error.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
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
        if (sqlite3* db = handle())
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

void SqlConnection::Raise(const QSqlQuery& query) const
{
    Raise(ErrorCode(query.lastError()));
}

void SqlConnection::Raise(int code) const
{
    throw BookError(FaultMessage(path_, code));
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

std::optional<QVariant> SqlConnection::Value(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = Run(sql, values);
    if (!query.next())
        return std::nullopt;
    return query.value(0);
}

Transaction::Transaction(SqlConnection& connection, Kind kind) : connection_(connection), kind_(kind)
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
    // Checked again at the end, under the write lock: a long import, or a
    // write that waited for another program's, began on a file that may
    // since have been deleted or had another put in its place, and what it
    // wrote would be committed into a file nobody can find again. The
    // refusal leaves the transaction to the destructor, which rolls it back.
    if (kind_ == Kind::Write)
        connection_.CheckStillThere();
    connection_.Run(QStringLiteral("COMMIT"));
    open_ = false;
}

sqlite3* SqlConnection::handle() const
{
    const QVariant handle = QSqlDatabase::database(name_, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

}  // namespace kongju

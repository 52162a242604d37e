#include "book/book.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace kongju {

namespace {

QString WithItsFolder(const QString& path, OpenMode mode)
{
    // The program's own data folder is the program's to make; a folder
    // the user named that is not there is more likely a typing mistake
    // than a wish for a new book.
    if (mode != OpenMode::Read && path == Book::DefaultPath())
        QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

}  // namespace

QString Book::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/kongju/book.sqlite");
}

Book::Book(const QString& path, OpenMode mode, std::span<const SchemaStep> schema)
    : path_(WithItsFolder(path, mode)), mode_(mode), schema_(schema.begin(), schema.end())
{
    db();
}

SqlConnection& Book::db()
{
    if (!db_) {
        // Opened again after Close(): a path that now names nothing would
        // be made an empty book, and one that names another file would
        // take this book's edits, both behind the user's back.
        if (known_ && FileAt(path_) != known_)
            throw BookError(MovedBookMessage(path_));
        db_.emplace(path_, mode_);
        try {
            Migrate(*db_, schema_);
            db_->NoteSideFiles();
        } catch (...) {
            db_.reset();
            throw;
        }
        if (!known_)
            known_ = db_->file();
    }
    return *db_;
}

void Book::ExpectFile(const std::optional<FileId>& file)
{
    if (file && db().file() != file)
        throw BookError(MovedBookMessage(path_));
    known_ = file;
}

void Book::Close()
{
    if (path_ != QStringLiteral(":memory:"))
        db_.reset();
}

DistancePrecision Book::Precision()
{
    Transaction transaction(db(), Transaction::Kind::Read);
    return StoredPrecision(db());
}

void Book::SetPrecision(DistancePrecision precision)
{
    Transaction transaction(db(), Transaction::Kind::Write);
    StorePrecision(db(), precision);
    transaction.Commit();
}

qint64 Book::DataVersion()
{
    return db().Value(QStringLiteral("PRAGMA data_version"))->toLongLong();
}

qint64 Book::WritesHere()
{
    return db().Value(QStringLiteral("SELECT total_changes()"))->toLongLong();
}

}  // namespace kongju

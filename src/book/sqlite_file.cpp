// The book's file as the system knows it (device and inode), and the
// write-ahead log's side files SQLite leaves beside it: what a book on
// another engine, a server's, would have none of.

#include "book/sql_connection.hpp"

#include "club/book_error.hpp"

#include <QFile>

#include <sys/stat.h>

#include <optional>

namespace kongju {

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

void SqlConnection::NoteSideFiles()
{
    sides_.clear();
    if (!file_ || readOnly_)
        return;
    for (const QString& side : {path_ + QStringLiteral("-wal"), path_ + QStringLiteral("-shm")})
        if (const std::optional<FileId> id = FileAt(side))
            sides_.emplace_back(side, *id);
}

}  // namespace kongju

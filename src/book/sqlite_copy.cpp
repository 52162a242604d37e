// The book's file as a whole: a consistent copy, its space given back, a
// check of every page. SQLite's own statements (VACUUM INTO, VACUUM,
// quick_check) all of them.

#include "book/book_rows.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "imports/whole_file.hpp"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace kongju {

using namespace book_rows;

void Book::CopyTo(const QString& target)
{
    CheckOutputFile(target, path_);
    // A copy of what the path names now would pass for this book.
    db().CheckStillThere();
    const QFileInfo folder(QFileInfo(target).absolutePath());
    const auto refuse = [&target](const QString& why) {
        throw BookError(QStringLiteral("不能复制到 %1：%2").arg(QDir::toNativeSeparators(target), why));
    };
    if (!folder.isDir())
        refuse(QStringLiteral("文件夹不存在"));
    // The book's own rule for a folder: one its owner may not write is not
    // written, even by root.
    if (!folder.isWritable() || !folder.permission(QFileDevice::WriteOwner))
        refuse(QStringLiteral("文件夹不可写，请换一个文件夹"));
    // Beside the target, so that the rename is one step on one disk; gone
    // again unless the copy is whole.
    QTemporaryFile copy(folder.absoluteFilePath() + QStringLiteral("/.kongju-copy-XXXXXX"));
    if (!copy.open())
        refuse(SystemReason(errno));
    copy.close();
    // A snapshot of the book as one read transaction sees it, into the
    // empty file VACUUM INTO accepts.
    db().Run(QStringLiteral("VACUUM INTO ?"), {copy.fileName()});
    const QByteArray copyName = QFile::encodeName(copy.fileName());
    const QByteArray targetName = QFile::encodeName(target);
    const auto failed = [&refuse] { refuse(SystemReason(errno)); };
    {
        // On the disk before it takes the target's name: a crash then
        // leaves the old file or the whole new one.
        QFile written(copy.fileName());
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            failed();
    }
    // A copy written over a file keeps that file's mode, as an export does;
    // a new one gets a new file's, not the private mode of a temporary one.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(targetName.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(copyName.constData(), mode) != 0)
        failed();
    if (std::rename(copyName.constData(), targetName.constData()) != 0)
        failed();
    copy.setAutoRemove(false);
}

void Book::CheckWhole()
{
    const std::optional<QVariant> verdict = db().Value(QStringLiteral("PRAGMA quick_check"));
    if (!verdict || verdict->toString() != QLatin1StringView("ok"))
        db().Raise(SQLITE_CORRUPT);
}

void Book::Compact()
{
    if (db().readOnly())
        db().Raise(SQLITE_READONLY);
    db().CheckStillThere();
    db().Run(QStringLiteral("VACUUM"));
    // Into the file now, not at the next checkpoint: the space is given
    // back when the user asks for it.
    db().Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

}  // namespace kongju

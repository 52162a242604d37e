#include "imports/whole_file.hpp"

#include "club/book_error.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

namespace kongju {

namespace {

std::optional<struct stat> StatOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// The name a file at `path` has once its links are followed; for a file not
// there yet, its folder's real name with the file's.
QString ResolvedName(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

[[noreturn]] void Refuse(const QString& path, const QString& why)
{
    throw BookError(QStringLiteral("不能写到 %1：%2").arg(QDir::toNativeSeparators(path), why));
}

[[noreturn]] void CannotWrite(const QString& path, int error)
{
    throw BookError(QStringLiteral("写不了 %1：%2").arg(QDir::toNativeSeparators(path), SystemReason(error)));
}

}  // namespace

QByteArray ReadWholeFile(const QString& path)
{
    // A device or a pipe may never end (/dev/zero), or block the open
    // itself (a pipe nobody writes); it is no table a club keeps.
    if (const std::optional<struct stat> status = StatOf(path);
        status && !S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode))
        throw BookError(QStringLiteral("打不开 %1：不是普通文件，请给出一个 CSV 文件").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Qt's reason is the system's English; say what to do instead.
        const QFileInfo info(path);
        QString why = QStringLiteral("请检查这个文件能否读取");
        if (!info.exists())
            why = QStringLiteral("文件不存在，请检查路径");
        else if (info.isDir())
            why = QStringLiteral("这是文件夹，请给出文件");
        else if (!info.isReadable())
            why = QStringLiteral("没有读取它的权限，请检查文件权限");
        throw BookError(QStringLiteral("打不开 %1：%2").arg(path, why));
    }
    if (file.size() > kLargestInputBytes)
        throw BookError(QStringLiteral("打不开 %1：文件有 %2 MiB，超过 %3 MiB，不像是一张表，请检查文件")
                            .arg(path)
                            .arg(file.size() / (1024 * 1024))
                            .arg(kLargestInputBytes / (1024 * 1024)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BookError(QStringLiteral("读不了 %1：请检查文件能否读取").arg(path));
    return bytes;
}

bool SameOutputFile(const QString& a, const QString& b)
{
    return ResolvedName(a) == ResolvedName(b);
}

void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    const std::optional<struct stat> old = StatOf(path);
    QSaveFile file(path);
    const auto fail = [&] { CannotWrite(path, errno); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // The new file replaces the old one: it takes on the old one's mode,
    // and when root writes over a user's file, the user keeps it.
    if (old) {
        const int handle = file.handle();
        if (::fchmod(handle, old->st_mode & 07777) != 0)
            fail();
        if (::geteuid() == 0 && ::fchown(handle, old->st_uid, old->st_gid) != 0)
            fail();
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail();
}

void CheckOutputFile(const QString& path, const QString& bookPath)
{
    if (path.isEmpty())
        throw BookError(QStringLiteral("没有给输出文件名"));
    const QFileInfo info(path);
    const std::optional<struct stat> target = StatOf(path);
    if (bookPath != QStringLiteral(":memory:")) {
        const QString name = ResolvedName(path);
        struct Side {
            const char16_t* suffix;
            const char16_t* what;
        };
        constexpr std::array<Side, 4> sides{{{u"", u"书库 %1 本身"},
                                             {u"-wal", u"书库 %1 的预写日志"},
                                             {u"-shm", u"书库 %1 的共享内存文件"},
                                             {u"-journal", u"书库 %1 的回滚日志"}}};
        // SQLite keeps its side files beside the book's real file, its links
        // followed: a book opened through a link has them by the name of
        // what the link points to, not by the link's.
        QStringList books{bookPath};
        if (const QString real = QFileInfo(bookPath).canonicalFilePath(); !real.isEmpty() && real != bookPath)
            books.append(real);
        const auto refuseAs = [&path, &bookPath](const Side& side) {
            Refuse(path, QStringLiteral("那是") + QString::fromUtf16(side.what).arg(QDir::toNativeSeparators(bookPath))
                             + QStringLiteral("，请换一个文件名"));
        };
        // Another program may have the book open by another of its names (a
        // hard link), and its side files go by that name: a name ending as a
        // side file's does is refused when, without the ending, it names the
        // book's file.
        const std::optional<struct stat> bookFile = StatOf(bookPath);
        if (bookFile)
            for (const Side& side : sides) {
                const QString suffix = QString::fromUtf16(side.suffix);
                if (suffix.isEmpty())
                    continue;
                for (const QString& named : {QFileInfo(path).absoluteFilePath(), name}) {
                    if (!named.endsWith(suffix))
                        continue;
                    const std::optional<struct stat> stem = StatOf(named.chopped(suffix.size()));
                    if (stem && stem->st_dev == bookFile->st_dev && stem->st_ino == bookFile->st_ino)
                        refuseAs(side);
                }
            }
        for (const QString& book : books)
            for (const Side& side : sides) {
                const QString sidePath = book + QString::fromUtf16(side.suffix);
                const std::optional<struct stat> sideFile = StatOf(sidePath);
                // By name, as the side files come and go; by the file
                // itself, for a hard link.
                if (name == ResolvedName(sidePath)
                    || (target && sideFile && target->st_dev == sideFile->st_dev
                        && target->st_ino == sideFile->st_ino))
                    refuseAs(side);
            }
    }
    if (info.isSymLink() && !target)
        Refuse(path, QStringLiteral("那是一个指向不存在的文件的链接，请换一个文件名"));
    if (target && !S_ISREG(target->st_mode))
        Refuse(path, S_ISDIR(target->st_mode) ? QStringLiteral("那是一个文件夹，请给文件名")
                                              : QStringLiteral("那不是普通文件（是设备、管道或套接字），请换一个文件名"));
}

void CheckOutputFolder(const QString& path)
{
    // The folder the file is written in once its links are followed, as
    // WriteWholeFile writes a new file there and renames it over the old.
    const QString name = ResolvedName(path);
    // "/." makes a file where the folder should be fail as not a folder.
    const QString folder = QFileInfo(name).absolutePath() + QStringLiteral("/.");
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        CannotWrite(path, errno);
    if (QFileInfo::exists(name) && ::access(QFile::encodeName(name).constData(), W_OK) != 0)
        CannotWrite(path, errno);
}

void WriteOutputFile(const QString& path, const QByteArray& bytes, const QString& bookPath)
{
    CheckOutputFile(path, bookPath);
    WriteWholeFile(path, bytes);
}

QString SystemReason(int error)
{
    switch (error) {
    case 0:
        return QStringLiteral("写入没有完成");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EFBIG:
        return QStringLiteral("文件超出了系统允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case EROFS:
        return QStringLiteral("所在的磁盘是只读的");
    case EISDIR:
        return QStringLiteral("那是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("读写出错，磁盘可能有故障");
    case EBADF:
        return QStringLiteral("输出已被关闭");
    case EPIPE:
        return QStringLiteral("接收输出的程序已经退出");
    default:
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

}  // namespace kongju

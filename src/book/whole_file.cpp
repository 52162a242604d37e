#include "book/whole_file.hpp"

#include "book/book_error.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kongju {

QByteArray ReadWholeFile(const QString& path)
{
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
    return file.readAll();
}

void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw BookError(QStringLiteral("写不了 %1：%2").arg(path, file.errorString()));
}

}  // namespace kongju

#include "club/book_error.hpp"

#include "text/std_text.hpp"

#include <utility>

namespace kongju {

namespace {

// Line 0 is the file as a whole (a workbook that is no workbook): only
// the reason, which the caller puts after the file's name.
QString Where(int line, const QString& column)
{
    if (line == 0)
        return QString();
    QString where = QStringLiteral("第 %1 行").arg(line);
    if (!column.isEmpty())
        where += QStringLiteral("“%1”列").arg(column);
    return where;
}

}  // namespace

BookError::BookError(const QString& message) : std::runtime_error(ToStd(message)) {}

ImportCancelled::ImportCancelled() : BookError(QStringLiteral("导入已取消，书库没有改动")) {}

ImportError::ImportError(int line, QString column, QString reason)
    : BookError(line == 0 ? reason : Where(line, column) + QStringLiteral("：") + reason),
      line_(line),
      column_(std::move(column)),
      reason_(std::move(reason))
{
}

}  // namespace kongju

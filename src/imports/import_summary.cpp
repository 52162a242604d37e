/*
 * Words the outcome of an import from the counts in its ImportSummary. The places, arrivals and
 * entries texts each pass their main line through WithEncodingNote, which adds how the file was
 * read. Arrivals report unknown lofts on a second line, entries within the one line.
 */
#include "imports/import_summary.hpp"

#include "text/std_text.hpp"

#include <QFileInfo>

namespace kongju {

namespace {

QString WithEncodingNote(const QString& line, const ImportSummary& summary)
{
    return summary.encodingNote.isEmpty() ? line : line + QStringLiteral("（") + summary.encodingNote + u'）';
}

}  // namespace

QString PlacesImportedText(const ImportSummary& summary, const QLocale& numbers)
{
    // The total is derived: 3 added and 2 updated read as 5 places.
    return WithEncodingNote(QStringLiteral("导入 %1 个地点：新增 %2，更新 %3")
                                .arg(numbers.toString(qlonglong(summary.added + summary.updated)))
                                .arg(numbers.toString(qlonglong(summary.added)))
                                .arg(numbers.toString(qlonglong(summary.updated))),
                            summary);
}

QStringList ArrivalsImportedLines(const ImportSummary& summary, bool replaced, const QLocale& numbers)
{
    QString line = QStringLiteral("导入 %1 条归巢记录").arg(numbers.toString(qlonglong(summary.added)));
    // `replaced` decides, not the count: an import that replaced nothing still says 0.
    if (replaced)
        line += QStringLiteral("（替换了原有的 %1 条）").arg(numbers.toString(qlonglong(summary.removed)));
    // The note goes on before the warning below is added, so it stays with the count it belongs
    // to.
    QStringList lines{WithEncodingNote(line, summary)};
    if (summary.unknownLofts > 0)
        lines << QStringLiteral("注意：%1 条记录的鸽舍不在地点库，成绩里不排名").arg(numbers.toString(qlonglong(summary.unknownLofts)));
    return lines;
}

QString EntriesImportedText(const ImportSummary& summary, bool replaced, const QLocale& numbers)
{
    QString line = QStringLiteral("已登记参赛 %1 羽").arg(numbers.toString(qlonglong(summary.added)));
    if (replaced)
        line += QStringLiteral("（替换了原有的 %1 羽）").arg(numbers.toString(qlonglong(summary.removed)));
    // The brackets follow one another: replaced, unknown lofts, then the encoding note.
    if (summary.unknownLofts > 0)
        line += QStringLiteral("（其中 %1 羽的鸽舍不在地点库，成绩里不排名）").arg(numbers.toString(qlonglong(summary.unknownLofts)));
    return WithEncodingNote(line, summary);
}

QString UnknownLoftNote(const QString& loft)
{
    return QStringLiteral("注意：鸽舍“%1”不在地点库，这羽鸽子成绩里不排名").arg(loft);
}

BookError ImportErrorIn(const QString& path, const ImportError& error)
{
    // Both texts go in with one arg call, so a "%2" in a file name stays as it is instead of being
    // filled with the error.
    return BookError(QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), FromStd(error.what())));
}

}  // namespace kongju

#pragma once
// What an import said to the user, worded once for the command line and the
// window: the summary of what it did, and an import error with the file's
// name in front of it. Counts are written by `numbers`: the C locale's
// plain digits for the command line and files, the user's locale (with its
// thousands separator) in the window.

#include "club/book_error.hpp"
#include "club/race_setup.hpp"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kongju {

// "导入 3 个地点：新增 3，更新 0", with how the file was read when the user
// should hear it.
QString PlacesImportedText(const ImportSummary& summary, const QLocale& numbers = QLocale::c());

// "导入 3 条归巢记录" (and how many it replaced, with how the file was
// read), then a line for the arrivals that will stay unranked, if any.
QStringList ArrivalsImportedLines(const ImportSummary& summary, bool replaced,
                                  const QLocale& numbers = QLocale::c());

// "已登记参赛 3 羽" (and how many it replaced, with how the file was read),
// with how many of them have a loft the book does not know: their birds
// stay unranked.
QString EntriesImportedText(const ImportSummary& summary, bool replaced, const QLocale& numbers = QLocale::c());

// What a hand arrival (added or corrected) at a loft the book does not know
// says: its bird stays unranked, as an imported one would.
QString UnknownLoftNote(const QString& loft);

// An import error names the file as well as the line: the user may have
// picked the wrong one.
BookError ImportErrorIn(const QString& path, const ImportError& error);

}  // namespace kongju

#pragma once
// A results sheet written out as an Excel workbook, for clubs that pass
// their results around as .xlsx.

#include "results/result_sheet.hpp"

#include <QByteArray>
#include <QString>

namespace kongju {

// The workbook's bytes: one sheet named after the race (SheetName), the
// header frozen above the rows, the same columns and texts as ResultsCsv,
// but 名次, the distance, the flight time and the speed as numbers shown to
// the sheet's digits; rows within the prize places filled in colour. Text
// cells stay text whatever they start with, so they need no leading '.
// Throws BookError when the workbook cannot be made.
QByteArray ResultsXlsx(const ResultSheet& sheet);

// `race` as Excel allows a sheet's name: none of []:*?/\, no ' at either
// end, at most 31 UTF-16 units (a character outside the basic plane takes
// two, and is never cut in half); "成绩" when nothing is left.
QString SheetName(const QString& race);

}  // namespace kongju

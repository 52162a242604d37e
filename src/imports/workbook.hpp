#pragma once
// Excel workbooks read as the tables an import reads: the first visible
// worksheet (never a hidden one, nor a chart), its
// rows as records with their Excel row number for the line, every cell as
// the text a CSV export of it would hold. Clubs' clocking systems and
// secretaries hand their lists around as .xlsx, older ones as .xls.

#include "imports/csv_records.hpp"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace kongju {

enum class WorkbookFormat {
    None,  // not a workbook by its first bytes: read as text
    Xlsx,  // a zip (Office Open XML)
    Xls,   // an OLE2 compound file (Excel 97-2003)
};

// By the file's own first bytes, whatever its name says.
WorkbookFormat WorkbookFormatOf(QByteArrayView bytes);

// The most an .xlsx may unpack to, all its parts together: a sheet of two
// million arrivals is a few hundred MiB of XML; more is a zip bomb.
inline constexpr qint64 kLargestUnpackedBytes = 1LL << 30;

// The first visible worksheet's records, blank rows left out. Cells are text as the
// CSV importers read them: strings as written, numbers as the shortest text
// that reads back to the same double (never an exponent for a whole number),
// date and time cells as local "yyyy-MM-dd HH:mm:ss" (".zzz" when the time
// has milliseconds; "yyyy-MM-dd" for a date-only format), booleans as
// TRUE/FALSE, formulas by their cached value.
//
// Throws ImportError: with the line and column for a cell that is no cell
// (an address outside the sheet, an impossible date, a shared string that
// is not there), with line 0 for a file that is no workbook, is damaged,
// has no sheet or unpacks to more than `unpackedLimit` bytes, has a
// password, or has no worksheet that is not hidden. Refuses an error value
// (#N/A, …), a formula whose value was never saved, and a number of more
// digits than Excel keeps, naming the sheet, row and header.
std::vector<CsvRecord> ReadWorkbookRecords(const QByteArray& bytes, qint64 unpackedLimit = kLargestUnpackedBytes);

// Which sheet ReadWorkbookRecords reads, for the import's summary, when the
// workbook has more than one: "读的是工作表“成绩”，工作簿里共 2 张表".
// Empty for one sheet, or bytes that are no workbook. Throws as
// ReadWorkbookRecords does for a workbook it cannot read.
QString WorkbookSheetNote(const QByteArray& bytes);

}  // namespace kongju

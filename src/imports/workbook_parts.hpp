#pragma once
// What the .xlsx and the .xls reader share: how a cell's number is shown
// (by its format) and read as the importers' text, how a refused cell is
// named, and which of a workbook's sheets an import reads.

#include "imports/csv_records.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace kongju::workbook_parts {

[[noreturn]] void Refuse(const QString& reason);

// "A", "Z", "AA", …: how Excel names a column, 1-based.
QString ColumnLetters(int column);

// The shortest text that reads back to the same double, as a person would
// have typed it: a ring typed as the number 2026010001 reads "2026010001",
// never "2.026010001e+09".
QString NumberText(double value);

// How a number format shows its cell.
enum class Shown { Number, Date, DateTime };

// A format code's first section, with what it prints literally taken out
// ("…" texts, [colours] and [elapsed] brackets, \-escapes, the _x padding
// and *x fill characters): what is left shows a date if it has y, m or d,
// and a time if it has h or s (or AM/PM).
Shown ShownBy(QStringView code);

// The formats Excel has built in and does not write into the file.
Shown BuiltInShown(int id);

// The column's header for a message: the first row with anything in it
// names the columns; before there is one, or past it, the column's letters.
QString HeaderOf(const QStringList& headers, int column);

// A cell refused for its value: the sheet and the cell's own name in the
// reason, with the row and header as every import fault has them.
struct CellAt {
    const QString& sheet;
    int row;
    int column;
    const QStringList& headers;
};

[[noreturn]] void RefuseCell(const CellAt& at, const QString& what);

// Excel's error values (#N/A, #REF!, …) are a formula's failure, not data:
// a bird named "#N/A" must not be ranked.
[[noreturn]] void RefuseErrorCell(const CellAt& at, const QString& error);

// A number cell as the importers read it, by how its format shows it.
QString NumberCell(double value, Shown shown, bool date1904, const CellAt& at);

// What a workbook's tab is: only worksheets hold rows to import; a chart
// sheet, a macro or dialog sheet does not.
enum class SheetKind { Worksheet, Chart, Other };

struct SheetEntry {
    QString name;
    SheetKind kind = SheetKind::Worksheet;
    bool hidden = false;  // hidden or very hidden
};

// A sheet's name as the messages show it.
QString TabText(QString name);

// The sheet an import reads: the first visible worksheet. Refuses a
// workbook that has none.
std::size_t ChosenSheet(const std::vector<SheetEntry>& sheets);

// For the summary line: which sheet was read, when there was a choice.
QString SheetNote(const std::vector<SheetEntry>& sheets);

// The two readers.
std::vector<CsvRecord> ReadXlsx(const QByteArray& bytes, qint64 limit);
QString XlsxSheetNote(const QByteArray& bytes);
std::vector<CsvRecord> ReadXls(const QByteArray& bytes);
QString XlsSheetNote(const QByteArray& bytes);

}  // namespace kongju::workbook_parts

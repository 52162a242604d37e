#pragma once
// A results sheet written out as CSV, for spreadsheet programs.

#include "book/result_sheet.hpp"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kongju {

// The header of a results CSV, exactly.
inline constexpr char16_t kResultsCsvHeader[] =
    u"名次,环号,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),备注";

// What a results column holds besides its text: a figure a spreadsheet
// keeps as a number, or text someone typed or imported.
enum class ResultsFigure { None, Rank, Metres, Seconds, Speed };

struct ResultsCell {
    QString text;                               // as the sheet shows it; empty for no value
    ResultsFigure figure = ResultsFigure::None;  // the text is this figure's number
    bool given = false;  // a ring, loft or remark: text a spreadsheet might take for a formula
};

// The header's columns, as kResultsCsvHeader names them.
QStringList ResultsHeader();

// A row's cells, one for each column of the header and in its order. The
// CSV and the Excel workbook are both written from these, so that they
// cannot disagree on a column.
QList<ResultsCell> ResultsCells(const SheetRow& row);

// UTF-8 with a byte-order mark (so spreadsheet programs take it as UTF-8),
// the header, the ranked rows, then the unranked ones with an empty 名次 and
// the reason in 备注; RFC 4180 quoting and line ends. A ring, loft or reason
// that a spreadsheet would take for a formula (it starts with = + - @, a tab
// or a CR) is written with a leading ' so that it stays text.
QByteArray ResultsCsv(const ResultSheet& sheet);

}  // namespace kongju

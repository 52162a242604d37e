#pragma once
// A results sheet written out as CSV, for spreadsheet programs, and each
// cell's text as every table of the results shows it.

#include "book/result_sheet.hpp"

#include <QByteArray>
#include <QString>

namespace kongju {

// The columns of every table of the results (the CSV, the workbook, the
// terminal, the window), in order; kResultsCsvHeader names them.
enum class ResultColumn { Rank, Ring, Owner, Loft, Metres, Arrival, Seconds, Speed, Prize, Remark };
inline constexpr int kResultColumnCount = static_cast<int>(ResultColumn::Remark) + 1;

// The header of a results CSV, exactly.
inline constexpr char16_t kResultsCsvHeader[] =
    u"名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注";

// What a prize row's 入赏 cell says.
inline constexpr char16_t kPrizeMark[] = u"入赏";

// The columns the sheet works out (名次, the distance, the arrival, the
// flight time and the speed), as against the texts the book holds.
bool IsFigureColumn(ResultColumn column);

// Room for any text WriteFigureText writes.
inline constexpr int kFigureTextSize = 40;

// A figure column's cell, ASCII into `out` (kFigureTextSize bytes at
// least); returns the end, `out` itself for an empty cell. The one home of
// these texts: 名次 empty for an unranked row; the distance as MetresText
// writes it, empty without one; the arrival as "yyyy-MM-dd HH:mm:ss" in the
// race's zone, ".zzz" after it on a sheet with milliseconds; the flight
// time in whole seconds, or to three decimals on a sheet with milliseconds,
// and the speed to four decimals, both for ranked rows only.
char* WriteFigureText(char* out, const ResultSheet& sheet, const SheetRow& row, ResultColumn column);

// A row's cell as the tables show it: the figures as WriteFigureText
// writes them, 入赏 empty outside the prize places, 备注 the row's remark.
QString ResultCellText(const ResultSheet& sheet, const SheetRow& row, ResultColumn column);

// UTF-8 with a byte-order mark (so spreadsheet programs take it as UTF-8),
// the header, the ranked rows, then the unranked ones with an empty 名次 and
// the reason in 备注; RFC 4180 quoting and line ends. A ring, loft or reason
// that a spreadsheet would take for a formula (it starts with = + - @, a tab
// or a CR) is written with a leading ' so that it stays text.
QByteArray ResultsCsv(const ResultSheet& sheet);

}  // namespace kongju

#pragma once
// The results sheet's columns: the one list the CSV, the workbook, the PDF,
// the terminal and the window show a sheet's rows by, and each cell's text,
// made when it is shown.

#include "results/result_sheet.hpp"

#include <QString>
#include <QStringList>

namespace kongju {

// The columns of every table of the results (the CSV, the workbook, the
// PDF, the terminal, the window), in order; kResultsCsvHeader names them.
enum class ResultColumn { Rank, Ring, Owner, Loft, Metres, Arrival, Seconds, Speed, Prize, Remark };
inline constexpr int kResultColumnCount = static_cast<int>(ResultColumn::Remark) + 1;

// The header of a results CSV, exactly.
inline constexpr char16_t kResultsCsvHeader[] =
    u"名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注";

// The columns' headers, in ResultColumn's order.
QStringList SheetHeaders();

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

}  // namespace kongju

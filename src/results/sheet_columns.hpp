#pragma once
// The results sheet's columns: the one list the CSV, the workbook, the PDF,
// the terminal and the window show a sheet's rows by.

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

// A row's cell as the tables show it: the rank empty for an unranked row,
// 入赏 empty outside the prize places, 备注 the row's remark.
QString ResultCellText(const SheetRow& row, ResultColumn column);

}  // namespace kongju

#pragma once
// A results sheet written out as CSV, for spreadsheet programs.

#include "results/result_sheet.hpp"
#include "results/sheet_columns.hpp"

#include <QByteArray>

namespace kongju {

// UTF-8 with a byte-order mark (so spreadsheet programs take it as UTF-8),
// the header, the ranked rows, then the unranked ones with an empty 名次 and
// the reason in 备注; RFC 4180 quoting and line ends. A ring, loft or reason
// that a spreadsheet would take for a formula (it starts with = + - @, a tab
// or a CR) is written with a leading ' so that it stays text.
QByteArray ResultsCsv(const ResultSheet& sheet);

}  // namespace kongju

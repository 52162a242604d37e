#pragma once
// A race's rules and a loft's clock check as people type them, in the window
// or on the command line, and back as the table shows them. Each reader
// trims blanks, takes empty text as "not set" where a rule may be left out,
// and throws BookError with one Chinese line for text it cannot read; the
// ranges themselves (a share over 100 %, a speed no bird flies) are the
// book's to refuse, so they are said the same way however the rule came.

#include "race/race.hpp"

#include <QString>
#include <QStringView>

#include <optional>

namespace kongju {

// "20%", "12.5 %" (the full-width ％ too, at most two decimals) for a share
// of the entered birds; "300" or "300 名" for a number of places; empty for
// no prizes. What PrizeRuleWords writes reads back as the same rule.
PrizeRule ReadPrizeRule(QStringView text);

// Whole metres per minute, "800" or "800 米/分"; empty for none.
std::optional<int> ReadSlowestSpeed(QStringView text);

// Hours after the first ranked bird, "2", "1.5", "2 小时" (at most three
// decimals), as milliseconds; empty for none.
std::optional<qint64> ReadClosingHours(QStringView text);
// Milliseconds as ReadClosingHours reads them: 5400000 is "1.5".
QString ClosingHoursText(qint64 ms);

// "先到先排" or "空距长者先", as TieBreakWords writes them.
TieBreak ReadTieBreak(QStringView text);

// How fast a loft's clock was found, in seconds to the millisecond: "1.4",
// "+0.25", "-1.4" or "−1.4" (slow), "2 秒"; as milliseconds. Not empty.
qint64 ReadClockSeconds(QStringView text);
// Milliseconds as ReadClockSeconds reads them: -1400 is "−1.400".
QString ClockSecondsText(qint64 ms);

}  // namespace kongju

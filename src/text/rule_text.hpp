#pragma once
// A race's rules as people type them (the command line's options, a
// window's fields) and as a race's summary lists them. Each reader takes the
// text as typed and gives the race layer's value, or throws RuleTextError
// saying what is wrong in one Chinese line. A value that reads but that no
// race can have is refused with the race layer's own words (RuleFaultWords),
// so the typed option and the stored race cannot disagree.

#include "race/race.hpp"
#include "text/std_text.hpp"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <stdexcept>

namespace kongju {

class RuleTextError : public std::runtime_error {
public:
    explicit RuleTextError(const QString& message);
    QString message() const { return FromStd(what()); }
};

// "20%", "20 %", "12.5％" (a share of the entries, to the hundredth of a
// percent, at most 100 %) or "300" / "300 名" (a count of places). Zero is refused:
// a rule that marks nobody is no rule, and no rule is said by leaving it out.
PrizeRule ReadPrizeRule(QStringView text);

// Whole metres per minute, 1 to kFastestSpeed; "800 米/分" too.
int ReadSlowestSpeed(QStringView text);

// "arrival" (the earlier arrival first) or "distance" (the longer distance
// first), or TieBreakWords of either.
TieBreak ReadTieBreak(QStringView text);

// Decimal hours, "2" or "1.5", at most 5 decimals (so the milliseconds are
// exact: an hour is 3,600,000 ms), more than zero and at most
// kLongestRaceDays days; in milliseconds. "1.5 小时" too.
std::int64_t ReadClosingAfterMs(QStringView hours);

// A clock's error in seconds, to the millisecond: "1.4", "-0.25" (negative:
// the clock was slow; U+2212 or a full-width minus also read), at most 3
// decimals; in milliseconds.
std::int64_t ReadClockErrorMs(QStringView seconds);

// How a race's summary lists a rule: "800 米/分", "先到先排", "1.5 小时".
// ClosingHoursText is the number alone, "1.5", for a field headed in hours
// (ms a whole number of 36 ms steps, as ReadClosingAfterMs gives).
QString SlowestSpeedWords(int metresPerMinute);
QString TieBreakWords(TieBreak tieBreak);
QString ClosingAfterWords(std::int64_t ms);
QString ClosingHoursText(std::int64_t ms);

// A clock's error as a check found it: "快 1.400 秒", "慢 0.250 秒", "不快不慢";
// and as a field that ReadClockErrorMs reads back: "1.400", "−0.250".
QString ClockErrorWords(std::int64_t errorMs);
QString ClockSecondsText(std::int64_t ms);

}  // namespace kongju

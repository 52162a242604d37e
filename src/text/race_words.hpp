#pragma once
// The race rules in the words people read them in: the reasons a bird is not
// ranked and the flying window's margin, shared by the command line, the
// window and the printed sheet. The race layer gives values only.

#include "race/race.hpp"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kongju {

// Why a row is unranked, in Chinese like every word of the sheet (the
// calculator's English floating-point messages stay in the calculator).
// Unranked::None has no words. TooSlow names the club's limit, as
// "分速低于 800 米/分".
QString UnrankedWords(Unranked reason, const ClubRules& rules = {});

// Why a race's rules cannot be, naming the loft (and ring) of a clock fault.
QString RuleFaultWords(const RaceRuleError& error);

// A clock correction as the sheet's 备注 gives it: "时钟修正 −1.400 秒"
// (a true minus sign), "时钟修正 +0.250 秒".
QString ClockCorrectionWords(std::int64_t correctionMs);

// A prize rule as people set it: "20 %", "12.5 %", "300 名"; empty for none.
QString PrizeRuleWords(const PrizeRule& rule);


// The counts under a sheet: "参赛 1313 羽，归巢 900 羽（归巢率 68.5 %）" for
// a race with entries, empty without; and "入赏 262 羽（20 %）", empty
// without a prize rule. Counts as `numbers` writes them: the C locale's
// plain digits unless the window asks for the user's.
QString HomedWords(const RaceSummary& summary, const QLocale& numbers = QLocale::c());
QString PrizeWords(const RaceSummary& summary, const PrizeRule& rule, const QLocale& numbers = QLocale::c());

// The margin of a multi-day race's flying window before sunrise and after
// sunset, as "30 分钟".
QString WindowMarginWords();

// The arrivals added, corrected or removed by hand, under a sheet and in
// their own list: the heading "更正记录", the columns of a change's row (时间,
// 环号, 原值, 新值, 原因), and what stands for the value an added bird had
// before, or a removed one after: "—".
QString ChangeLogHeading();
QStringList ChangeLogHeaders();
QString NoValueWords();

}  // namespace kongju

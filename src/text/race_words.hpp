#pragma once
// The race rules in the words people read them in: the reasons a bird is not
// ranked and the flying window's margin, shared by the command line, the
// window and the printed sheet. The race layer gives values only.

#include "race/race.hpp"

#include <QString>

namespace kongju {

// Why a row is unranked, in Chinese like every word of the sheet (the
// calculator's English floating-point messages stay in the calculator).
// Unranked::None has no words.
QString UnrankedWords(Unranked reason);

// The margin of a multi-day race's flying window before sunrise and after
// sunset, as "30 分钟".
QString WindowMarginWords();

}  // namespace kongju

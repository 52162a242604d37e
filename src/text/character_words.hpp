#pragma once
// A character that may not be in a text, named as the user can look it up:
// the same words for a name, a ring or a coordinate.

#include <QString>

namespace kongju {

// "U+001B": the code point, at least four hex digits.
QString CodePointWords(char32_t c);

// "有控制字符 U+0000（换行、制表符之类不能用）", after what the text is.
QString ControlCharacterWords(char32_t c);

}  // namespace kongju

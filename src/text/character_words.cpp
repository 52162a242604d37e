#include "text/character_words.hpp"

namespace kongju {

QString CodePointWords(char32_t c)
{
    return QStringLiteral("U+%1").arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
}

QString ControlCharacterWords(char32_t c)
{
    return QStringLiteral("有控制字符 %1（换行、制表符之类不能用）").arg(CodePointWords(c));
}

}  // namespace kongju

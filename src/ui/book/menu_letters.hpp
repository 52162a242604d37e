#pragma once
// The item letters of the book window's menus ("导入地点(&P)…": Alt+F, then
// P): the words without them, for where the letter means nothing — a
// button of the same action, a screen reader's name for it.

#include <QString>

namespace kongju {

// `text` without its letter: "导入地点(&P)…" → "导入地点…", "&1 书库" →
// "1 书库", "A&&B" → "A&B".
QString WithoutLetter(const QString& text);

}  // namespace kongju

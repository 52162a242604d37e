#pragma once
// The names and rings the book keeps, whichever way they come in: typed on
// the command line, typed in the window or read from a file. One rule for
// all of them, so that a loft typed as "王家 " is the 王家 a file names.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kongju {

// The most characters a name or a ring may have: Unicode characters, not
// bytes, so 64 Chinese characters fit as well as 64 Latin letters. A club's
// longest ring (CHN2024-01-0001234 and the like) and loft names take well
// under half of it; a results sheet lays out a cell of this size in a line.
inline constexpr int kMostNameCharacters = 64;

// Why `utf8` (a field of a file, blanks already trimmed as QString::trimmed
// trims them) cannot be kept as a name or ring, or an empty string when it
// can: it is empty, it holds a control character (C0, DEL or C1: a line
// break would break the table it is shown in, a NUL the CSV written from
// it, an escape sequence the terminal that shows it), or it is longer than
// kMostNameCharacters.
QString NameFault(QByteArrayView utf8);
QString NameFault(QStringView text);

// `text` as the book keeps a name: blanks off both ends as QString::trimmed
// takes them (the blanks a file's fields lose). Throws BookError
// "<what><fault>" for a name NameFault refuses.
QString BookName(QStringView text, const QString& what);

// The most characters the reason for a hand change of an arrival may have:
// a sentence or two, as a slip of paper would say why.
inline constexpr int kMostReasonCharacters = 200;

// `text` as the book keeps the reason for a hand change: NameFault's rule,
// trimmed the same way, but up to kMostReasonCharacters. Throws BookError
// in one line, asking for a reason when there is none.
QString ChangeReason(QStringView text);

}  // namespace kongju

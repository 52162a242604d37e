#pragma once
// The names and rings the book keeps, whichever way they come in: typed on
// the command line, typed in the window or read from a file. One rule for
// all of them, so that a loft typed as "王家 " is the 王家 a file names.

#include <QByteArray>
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
// it, an escape sequence the terminal that shows it), a character that
// shows nothing (a default-ignorable character such as a soft hyphen, a
// zero-width space, a variation selector or a Hangul filler, any format
// character but the few that are visible signs, and the braille blank: a
// ring with one prints as the ring without it, yet is another bird), a
// space other than the plain and the ideographic ones (a no-break space
// prints as a space, yet is another name), or it is longer than
// kMostNameCharacters. An invisible character or a space is told by its
// code point and its place in the text.
QString NameFault(QByteArrayView utf8);
QString NameFault(QStringView text);

// `text` as the book keeps a name and finds it: blanks off both ends as
// QString::trimmed takes them (the blanks a file's fields lose). Every
// look-up by name goes through this, so that a name is found as it was
// typed when it was stored; nothing is refused here, so that a name an
// older program kept with a character now refused can still be found, to be
// renamed or removed.
QString NameKey(QStringView text);

// NameKey(text), refused as NameFault refuses it: throws BookError
// "<what><fault>".
QString BookName(QStringView text, const QString& what);

// A ring as the book keeps and finds it: NameKey, with full-width ASCII
// (U+FF01-U+FF5E, what a Chinese input method types in its full-width mode)
// folded to ASCII and every other space (the ideographic space U+3000, a
// no-break space, …) to a space, so that "Ａ1" is the bird "A1" and "A 1"
// with a no-break space the bird "A 1". Letter case stays as typed.
QString RingKey(QStringView text);
// BookName's rule for a ring: RingKey(text), refused as NameFault refuses it.
QString BookRing(QStringView text, const QString& what);
// Whether the UTF-8 `utf8` holds a character RingKey folds: a ring read
// from a file is copied only then, and is refused as NameFault refuses it
// once folded.
bool RingFolds(QByteArrayView utf8);
// RingKey of a ring in UTF-8, in UTF-8.
QByteArray RingUtf8(QByteArrayView utf8);

// The most characters the reason for a hand change of an arrival may have:
// a sentence or two, as a slip of paper would say why.
inline constexpr int kMostReasonCharacters = 200;

// `text` as the book keeps the reason for a hand change: NameFault's rule,
// trimmed the same way, but up to kMostReasonCharacters, and every space
// folded to a space as RingKey folds it. Throws BookError
// in one line, asking for a reason when there is none.
QString ChangeReason(QStringView text);

}  // namespace kongju

#pragma once
// Files an import reads or an export writes, whole. Failures are BookError
// naming the file and the reason in the user's words.

#include <QByteArray>
#include <QString>

namespace kongju {

// The largest file an import reads, in bytes: ten times a two-million-row
// arrivals export, which is more birds than any race clocks.
inline constexpr qint64 kLargestInputBytes = 512LL * 1024 * 1024;

// A regular file's bytes. Throws BookError, in words, for a file that cannot
// be read, is no regular file (a device, a pipe) or is larger than
// kLargestInputBytes.
QByteArray ReadWholeFile(const QString& path);

// Whether two output names reach one file (after links and dots).
bool SameOutputFile(const QString& a, const QString& b);

// Written beside the target and renamed over it, so a failure leaves no
// half-written file (and the old one, if any, as it was). A file that was
// there keeps its mode, and under root its owner too.
void WriteWholeFile(const QString& path, const QByteArray& bytes);

// Refuses, with a BookError and before anything is written, an output at
// `path` that is the book at `bookPath` or one of SQLite's files beside it
// (-wal, -shm, -journal), by its name or through a link, and anything
// already at `path` that is not a regular file (a folder, a device, a pipe,
// a link to nowhere). Every export of the book's results goes through it.
void CheckOutputFile(const QString& path, const QString& bookPath);

// Refuses, with a BookError in the words WriteWholeFile would fail with, an
// output at `path` whose folder is not there or may not be written, or a
// file there that may not be replaced: a command with several outputs
// checks them all before it writes the first.
void CheckOutputFolder(const QString& path);

// CheckOutputFile, then WriteWholeFile.
void WriteOutputFile(const QString& path, const QByteArray& bytes, const QString& bookPath);

// The system's error number `error` (errno) in a few words for the user.
QString SystemReason(int error);

}  // namespace kongju

#pragma once
// OLE2 compound files (Excel 97-2003 workbooks, and the wrapper Office puts
// around an encrypted .xlsx): their top-level streams, read by libgsf.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace kongju {

// The names of the file's top-level streams; nullopt when the bytes are no
// compound file libgsf can read.
std::optional<QStringList> CompoundStreamNames(const QByteArray& file);

// The top-level stream `name`, whole; nullopt when the file is none or has
// no such stream, or it cannot be read to its end.
std::optional<QByteArray> CompoundStream(const QByteArray& file, const char* name);

}  // namespace kongju

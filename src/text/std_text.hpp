#pragma once
// Text between the standard-library layers and Qt. `calc` and `race` hold
// names and messages as std::string (and what() as char*), always UTF-8;
// Qt holds QString. Every crossing goes through these two, so that the
// encoding is said once.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace kongju {

// As QString::fromStdString: a U+FEFF at the very start is taken for a
// byte-order mark and dropped. Text cut out of a file, where it must stay,
// is read with Utf8String (book/utf8_text.hpp) instead.
inline QString FromStd(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToStd(QStringView text)
{
    return text.toUtf8().toStdString();
}

}  // namespace kongju

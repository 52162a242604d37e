#pragma once
// Shared by the fuzz targets: a broken property aborts, so libFuzzer keeps the
// input as a crash artifact exactly as it does for a sanitizer report, and
// the raw bytes double as arbitrary doubles for the writers.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kongju::fuzz {

[[noreturn]] inline void Fail(const char* property, const QString& detail)
{
    std::fprintf(stderr, "\n*** property broken: %s\n*** %s\n", property, qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

// A value and what became of it, for the failure messages: "a -> b -> c".
inline QString Steps(std::initializer_list<QString> steps)
{
    return QStringList(steps).join(QStringLiteral(" -> "));
}

// Every digit a long double holds, for the failure messages.
inline QString Show(long double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.21Lg", value);
    return QString::fromLatin1(buffer);
}

// The input read as UTF-8, as a pasted or typed text arrives in a QString.
inline QString Utf8Text(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Up to `most` doubles memcpy'd from consecutive 8-byte chunks: NaNs,
// infinities, subnormals and huge values come up as often as ordinary ones.
inline std::vector<double> DoublesIn(const std::uint8_t* data, std::size_t size, std::size_t most)
{
    std::vector<double> values;
    for (std::size_t at = 0; at + sizeof(double) <= size && values.size() < most;
         at += sizeof(double)) {
        double value;
        std::memcpy(&value, data + at, sizeof value);
        values.push_back(value);
    }
    return values;
}

}  // namespace kongju::fuzz

#pragma once
// Where "now" comes from. Widgets are handed a clock so tests can fix time.

#include <QDateTime>

#include <functional>

namespace kongju {

using Clock = std::function<QDateTime()>;

// Local wall-clock time with millisecond resolution.
inline Clock SystemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

}  // namespace kongju

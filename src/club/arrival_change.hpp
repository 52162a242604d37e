#pragma once
// A hand change to a race's arrivals, as the book logs it.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kongju {

// One arrival added, corrected or removed by hand, as the book logs it.
// An edit keeps both the loft and the time before and after, whichever it
// changed.
struct ArrivalChange {
    QDateTime changed;  // when, in UTC, to the millisecond
    QString ring;
    std::optional<QString> oldLoft, newLoft;          // empty old: added; empty new: removed
    std::optional<QDateTime> oldArrival, newArrival;  // local, in the race's zone, to the ms
    QString reason;
};

}  // namespace kongju

#pragma once
// Everything a results sheet shows, in Qt Core types and local time, with
// the figures already written out so that the CSV, the terminal and a
// printed sheet all show the same digits.

#include "club/arrival_change.hpp"
#include "club/place.hpp"
#include "race/race.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace kongju {

// One local date of a multi-day race.
struct SheetDay {
    QDate date;
    bool official = false;             // the club's entered times, not computed ones
    std::optional<QDateTime> sunrise;  // empty: no sunrise or sunset that day, so no window
    std::optional<QDateTime> sunset;
    std::optional<QDateTime> open;     // the flying window counted that day
    std::optional<QDateTime> close;
};

struct SheetRow {
    int rank = 0;  // 1.. for ranked rows, 0 for unranked
    QString ring;
    QString loft;
    std::optional<long double> metres;  // empty when there is no distance
    QDateTime arrival;                  // local time of the race's zone, at its offset from UTC then
    qint64 effectiveSeconds = 0;  // effectiveMs / 1000, fraction dropped
    qint64 effectiveMs = 0;       // the flight time the speed was worked out from
    long double speed = 0;  // metres per minute, unrounded
    QString reason;         // why the row is unranked; empty when ranked
    QString owner;          // the entry's owner, else the loft's; empty when not known
    bool prize = false;     // a ranked row within the prize places (入赏)
    qint64 correctionMs = 0;  // the loft's clock correction added to the clocked time
    // The sheet's 备注: the reason a row is unranked and the clock
    // correction, as "时钟修正 −1.400 秒", joined by "；".
    QString remark;

    QString metresText;   // whole metres, or one decimal under decimetre precision
    QString arrivalText;  // yyyy-MM-dd HH:mm:ss, ".zzz" after it when the sheet has milliseconds
    QString secondsText;  // ranked rows only; three decimals when the sheet has milliseconds
    QString speedText;    // ranked rows only, 4 decimals
};

struct ResultSheet {
    QString race;
    QString releasePlace;
    PlaceCoordinates releaseCoordinates;
    QDateTime release;  // in the race's zone
    QTimeZone zone;
    bool multiDay = false;
    QString referencePlace;  // where the days' sun times belong
    std::optional<QDateTime> closing;
    DistancePrecision precision = DistancePrecision::Metre;
    // A time of the race has a fraction of a second, so every time and
    // flight time is shown to the millisecond; otherwise to the second, as
    // before clocks gave milliseconds.
    bool milliseconds = false;
    QList<SheetDay> days;       // multi-day races: every date from the release to the last needed
    QList<SheetRow> ranked;     // by rank
    QList<SheetRow> unranked;   // in arrival order, each with its reason
    RaceSummary summary;        // entered, homed and prize counts
    PrizeRule prizes;           // the race's prize rule, for the summary's words
    QList<ArrivalChange> changes;  // the race's hand changes, in the order made
};

// The flying windows of a multi-day race's days, as the race layer counts
// them: one for each day that has a sunrise and a sunset, in date order.
std::vector<FlyingWindow> DayWindows(const QList<SheetDay>& days);

// A time of the race as the sheet's columns show it: with ".zzz" on a sheet
// with milliseconds, to the second otherwise.
QString SheetTimeText(const ResultSheet& sheet, const QDateTime& time);

// The cells of a hand change's row under the sheet's 更正记录, in the
// order of ChangeLogHeaders: when (local time of this computer, to the
// second), the ring, the value before and after ("王家鸽舍 2024-05-01
// 11:15:42", with ".zzz" when the time has milliseconds; "—" for none) and
// the reason.
QStringList ChangeCells(const ArrivalChange& change);

// Metres as the sheet prints them: whole, or one decimal under Decimetre.
QString MetresText(long double metres, DistancePrecision precision);

}  // namespace kongju

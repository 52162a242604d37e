#pragma once
// Everything a results sheet shows, in Qt Core types: the figures as the
// race layer worked them out, and its times as instants. Their texts are
// made when a table or a file asks for them (ResultCellText), so that the
// CSV, the workbook, the terminal, the window and the printed sheet all
// show the same digits, and a sheet nobody writes out costs none.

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
// Its times are instants, as the race layer counts them (SheetLocal shows
// them in the race's zone).
struct SheetDay {
    QDate date;
    bool official = false;           // the club's entered times, not computed ones
    std::optional<EpochMs> sunrise;  // empty: no sunrise or sunset that day, so no window
    std::optional<EpochMs> sunset;
    std::optional<EpochMs> open;     // the flying window counted that day
    std::optional<EpochMs> close;
};

// Laid out so that a race of a hundred thousand birds holds no padding.
struct SheetRow {
    QString ring;
    QString loft;
    QString reason;  // why the row is unranked; empty when ranked
    QString owner;   // the entry's owner, else the loft's; empty when not known
    std::optional<long double> metres;  // empty when there is no distance
    long double speed = 0;              // metres per minute, unrounded
    EpochMs arrival = 0;                // the clocked time
    qint64 effectiveSeconds = 0;        // effectiveMs / 1000, fraction dropped
    qint64 effectiveMs = 0;             // the flight time the speed was worked out from
    qint64 correctionMs = 0;            // the loft's clock correction added to the clocked time
    int rank = 0;                       // 1.. for ranked rows, 0 for unranked
    int arrivalOffset = 0;              // seconds east of UTC the race's zone was at then
    bool prize = false;                 // a ranked row within the prize places (入赏)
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

// An instant of the race (a day's sunrise, a window's close) in its zone.
QDateTime SheetLocal(const ResultSheet& sheet, EpochMs instant);

// A time of the race as the sheet's columns show it: with ".zzz" on a sheet
// with milliseconds, to the second otherwise.
QString SheetTimeText(const ResultSheet& sheet, const QDateTime& time);

// The sheet's 备注 of a row: the reason it is unranked and its clock
// correction, as "时钟修正 −1.400 秒", joined by "；".
QString RemarkText(const SheetRow& row);

// The cells of a hand change's row under the sheet's 更正记录, in the
// order of ChangeLogHeaders: when (local time of this computer, to the
// second), the ring, the value before and after ("王家鸽舍 2024-05-01
// 11:15:42", with ".zzz" when the time has milliseconds; "—" for none) and
// the reason.
QStringList ChangeCells(const ArrivalChange& change);

// Room for any text WriteMetresText writes.
inline constexpr int kMetresTextSize = 40;

// Metres as the sheet prints them, ASCII into `out` (kMetresTextSize bytes
// at least): whole, or one decimal under Decimetre. Returns the end.
char* WriteMetresText(char* out, long double metres, DistancePrecision precision);

// The same text as a QString.
QString MetresText(long double metres, DistancePrecision precision);

}  // namespace kongju

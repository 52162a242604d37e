#pragma once
// Everything a results sheet shows, in Qt Core types and local time, with
// the figures already written out so that the CSV, the terminal and a
// printed sheet all show the same digits.

#include "book/place_rows.hpp"
#include "race/race.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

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
    qint64 effectiveSeconds = 0;
    long double speed = 0;  // metres per minute, unrounded
    QString reason;         // why the row is unranked; empty when ranked

    QString metresText;   // whole metres, or one decimal under decimetre precision
    QString arrivalText;  // yyyy-MM-dd HH:mm:ss
    QString secondsText;  // ranked rows only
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
    QList<SheetDay> days;       // multi-day races: every date from the release to the last needed
    QList<SheetRow> ranked;     // by rank
    QList<SheetRow> unranked;   // in arrival order, each with its reason
};

// The header of a results CSV, exactly.
inline constexpr char16_t kResultsCsvHeader[] =
    u"名次,环号,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),备注";

// UTF-8 with a byte-order mark (so spreadsheet programs take it as UTF-8),
// the header, the ranked rows, then the unranked ones with an empty 名次 and
// the reason in 备注; RFC 4180 quoting and line ends. A ring, loft or reason
// that a spreadsheet would take for a formula (it starts with = + - @, a tab
// or a CR) is written with a leading ' so that it stays text.
QByteArray ResultsCsv(const ResultSheet& sheet);

// Metres as the sheet prints them: whole, or one decimal under Decimetre.
QString MetresText(long double metres, DistancePrecision precision);

// "metre" / "decimetre", as the book stores and the command line takes it.
QString PrecisionKey(DistancePrecision precision);
std::optional<DistancePrecision> ReadPrecision(QStringView text);

}  // namespace kongju

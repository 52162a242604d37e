#pragma once
// A race as the club sets it up and keeps it: its release, zone and rules,
// the lofts' clock checks and the official sun times, and what an import
// or a change of a place reached.

#include "club/local_time.hpp"
#include "race/race.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace kongju {

struct RaceSetup {
    QString name;
    QString releasePlace;
    QTimeZone zone{QByteArray(kDefaultZone)};
    QDateTime release;  // local, in `zone`
    bool multiDay = false;
    QString referencePlace;            // empty: the release point
    std::optional<QDateTime> closing;  // local, in `zone`
    // The club's rules for the race (see ClubRules): prize places, the
    // slowest speed ranked (whole metres per minute), how equal speeds are
    // ordered, and a closing that follows the first ranked bird (ms).
    PrizeRule prizes;
    std::optional<int> slowestSpeed;
    TieBreak tieBreak = TieBreak::EarlierArrival;
    std::optional<qint64> closesAfterFirstMs;
};

// `race` flown in `zone`: its release and closing keep their wall-clock
// times, as the arrivals, clock checks and sun times the book keeps as local
// text do. Throws as LocalDateTime does for a time the new zone skips.
void SetRaceZone(RaceSetup& race, const QTimeZone& zone);

// A loft's clock as checked after the race: set right at `set`, found
// `fastMs` milliseconds fast at `checked` (negative: slow). Both local, in
// the race's zone.
struct LoftClockCheck {
    QString loft;
    QDateTime set;
    QDateTime checked;
    qint64 fastMs = 0;
};

struct OfficialSunTimes {
    QDate date;
    QTime sunrise;
    QTime sunset;
};

struct RaceInfo {
    RaceSetup setup;
    std::vector<OfficialSunTimes> sunTimes;  // by date
    int arrivals = 0;
    int entries = 0;                      // birds entered; 0: the race has no entries
    std::vector<LoftClockCheck> clocks = {};  // by loft
};

// What a change to a place's coordinates reaches: the races whose results
// it changes (released from the place, timed by its sun as a multi-day
// race's reference, or with birds clocked at it) and their arrivals.
struct PlaceUse {
    int races = 0;
    int arrivals = 0;
};

struct ImportSummary {
    int added = 0;
    int updated = 0;       // places that were there and took the file's values
    int removed = 0;       // arrivals (entries) dropped first when replacing
    int unknownLofts = 0;  // arrivals (entries) whose loft is not in the book
    QString encodingNote;  // how the file's text was read, when the user should hear it (EncodingNote)
};

// `what`'s local `time` on `date` in `zone`, named in the refusal when the
// zone skips it.
void CheckLocalTime(const QString& what, QDate date, QTime time, const QTimeZone& zone);

}  // namespace kongju

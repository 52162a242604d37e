/*
 * Moves a race to another zone with its wall-clock times kept, once the zone is known to have
 * them.
 */
#include "club/race_setup.hpp"

#include "club/book_error.hpp"
#include "text/std_text.hpp"

namespace kongju {

void CheckLocalTime(const QString& what, QDate date, QTime time, const QTimeZone& zone)
{
    try {
        LocalDateTime(date, time, zone);
    } catch (const BookError& error) {
        throw BookError(what + FromStd(error.what()));
    }
}

void SetRaceZone(RaceSetup& race, const QTimeZone& zone)
{
    // Both times are checked before anything is assigned, so a refusal leaves `race` unchanged.
    CheckLocalTime(QStringLiteral("司放时间 "), race.release.date(), race.release.time(), zone);
    if (race.closing)
        CheckLocalTime(QStringLiteral("截止时间 "), race.closing->date(), race.closing->time(), zone);
    race.zone = zone;
    // 08:00 stays 08:00 here; the instant it stands for moves.
    race.release = LocalDateTime(race.release.date(), race.release.time(), zone);
    if (race.closing)
        race.closing = LocalDateTime(race.closing->date(), race.closing->time(), zone);
}

}  // namespace kongju

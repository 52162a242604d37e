/*
 * Translates between rows of the book's database and the structures the rest of the program works
 * with, and holds the checks made before a race or place is written. Reading goes by column
 * position, so the column lists, the SELECT texts and the readers have to agree in order. Local
 * times are stored as text without a zone, so reading them needs the race's zone first. Writers
 * pass a setup through KeptRace and then RaceValues, which throws BookError before the caller's
 * INSERT or UPDATE runs. None of the functions opens a transaction: each works within whatever its
 * caller has begun.
 */
#include "book/book_rows.hpp"

#include "calc/flight_time.hpp"
#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "club/utf8_text.hpp"
#include "text/race_words.hpp"
#include "text/std_text.hpp"

#include <QSqlQuery>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace kongju::book_rows {

// One "?" for each column, so three columns give "?, ?, ?". The values bound to it must come in
// the order of the same list.
QString Placeholders(const QStringList& columns)
{
    return QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
}

// For the SET part of an UPDATE: name and zone become "name = ?, zone = ?". A WHERE parameter
// after it is bound last, as WriteRace does with the race's id.
QString Assignments(QStringList columns)
{
    for (QString& column : columns)
        column += QStringLiteral(" = ?");
    return columns.join(QStringLiteral(", "));
}

// Qt binds a null QString as SQL NULL, so a null text becomes an empty one here. A coordinate with
// a part left null would otherwise be stored with NULL in it, and PlaceAt takes a NULL in the
// first part for no coordinates at all.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Longitude first, then latitude, each as degrees, minutes and seconds: the order PlaceAt reads
// them back in. Without coordinates all six are NULL, which keeps the number of values the same
// for the statement.
QVariantList CoordinateValues(const std::optional<PlaceCoordinates>& coordinates)
{
    if (!coordinates)
        return QVariantList(6);
    const CoordinateText& lon = coordinates->longitude;
    const CoordinateText& lat = coordinates->latitude;
    return {Text(lon.degrees), Text(lon.minutes), Text(lon.seconds),
            Text(lat.degrees), Text(lat.minutes), Text(lat.seconds)};
}

// The opposite of Text: here an empty text is to be NULL, meaning that nothing is known.
QVariant OptionalText(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Reads ten columns starting at `at`: name, kind, six coordinate parts, owner and number. A caller
// that selects other columns before them passes their count as `at`.
Place PlaceAt(const QSqlQuery& query, int at)
{
    Place place;
    place.name = query.value(at).toString();
    // A kind that is not the release key reads as a loft, whatever its text.
    place.kind = query.value(at + 1).toString() == KindKey(PlaceKind::Release) ? PlaceKind::Release
                                                                                : PlaceKind::Loft;
    // The first longitude part stands for all six, since CoordinateValues writes either six texts
    // or six NULLs.
    if (!query.value(at + 2).isNull()) {
        place.coordinates = PlaceCoordinates{
            {query.value(at + 2).toString(), query.value(at + 3).toString(), query.value(at + 4).toString()},
            {query.value(at + 5).toString(), query.value(at + 6).toString(), query.value(at + 7).toString()},
        };
    }
    place.owner = query.value(at + 8).toString();
    place.number = query.value(at + 9).toString();
    return place;
}

// The name goes through NameKey before it is compared, so the caller may pass it as typed. An
// unknown name gives nullopt; ExistingPlaceId is the form that throws.
std::optional<qint64> PlaceId(SqlConnection& db, const QString& name)
{
    const auto id = db.Value(QStringLiteral("SELECT id FROM places WHERE name = ?"), {NameKey(name)});
    return id ? std::optional(id->toLongLong()) : std::nullopt;
}

std::optional<Place> FindPlace(SqlConnection& db, const QString& name)
{
    QSqlQuery query =
        db.Run(QStringLiteral("SELECT %1 FROM places WHERE name = ?").arg(kPlaceColumns), {NameKey(name)});
    return query.next() ? std::optional(PlaceAt(query)) : std::nullopt;
}

// For names that must already be in the book: a missing place ends the caller's work with a
// BookError that shows the name in the form it was looked up by.
Place ExistingPlace(SqlConnection& db, const QString& name)
{
    if (std::optional<Place> place = FindPlace(db, name))
        return std::move(*place);
    throw BookError(QStringLiteral("地点库里没有“%1”").arg(NameKey(name)));
}

qint64 ExistingPlaceId(SqlConnection& db, const QString& name)
{
    if (const auto id = PlaceId(db, name))
        return *id;
    throw BookError(QStringLiteral("地点库里没有“%1”").arg(NameKey(name)));
}

QString InsertPlaceSql()
{
    return QStringLiteral("INSERT INTO places (%1) VALUES (%2)").arg(kPlaceColumns, Placeholders(kPlaceColumnList));
}

// The values for InsertPlaceSql, in the order of kPlaceColumnList: two, then the six of
// CoordinateValues, then two. A column added to the list needs its value here and its reading in
// PlaceAt.
QVariantList InsertedPlace(const Place& place)
{
    return QVariantList{place.name, KindKey(place.kind)} + CoordinateValues(place.coordinates)
           + QVariantList{OptionalText(place.owner), OptionalText(place.number)};
}

QString PlaceWords()
{
    return QStringLiteral("地点名称");
}

// The form a place is stored in: names tidied by BookName and coordinates checked, but with their
// text left as it was typed.
Place KeptPlace(const Place& place)
{
    Place kept = place;
    kept.name = BookName(place.name, PlaceWords());
    // Blank is "not known"; anything else is kept as a name is.
    const auto optional = [](const QString& text, const QString& what) {
        return text.trimmed().isEmpty() ? QString() : BookName(text, what);
    };
    kept.owner = optional(place.owner, QStringLiteral("鸽主"));
    kept.number = optional(place.number, QStringLiteral("棚号"));
    if (place.coordinates) {
        // Called only for what they throw; the values are not used. The error is rethrown with the
        // place's name, which is why the name is settled first.
        try {
            CheckedCoordinateValue(place.coordinates->longitude, CoordinateAxis::Longitude);
            CheckedCoordinateValue(place.coordinates->latitude, CoordinateAxis::Latitude);
        } catch (const CoordinateError& error) {
            throw BookError(QStringLiteral("地点“%1”的%2").arg(kept.name, error.message()));
        }
    }
    return kept;
}

// Says why the place with row `id` may not become `place`, or returns an empty text when it may.
// Races that start from a place need it to be a release point with coordinates, which RaceValues
// demands when the race is written; this holds the same rule from the place's side. A place that
// no race starts from may change freely.
QString ReleasePointFault(SqlConnection& db, qint64 id, const QString& name, const Place& place)
{
    if (place.coordinates && place.kind == PlaceKind::Release)
        return {};
    const auto race = db.Value(QStringLiteral("SELECT name FROM races WHERE release_place = ? LIMIT 1"), {id});
    if (!race)
        return {};
    // Missing coordinates are reported first, so a place that loses both its coordinates and its
    // kind gets this message.
    if (!place.coordinates)
        return QStringLiteral("比赛“%1”从“%2”司放，它的坐标不能清空").arg(race->toString(), name);
    return QStringLiteral("比赛“%1”从“%2”司放，它不能改成鸽舍").arg(race->toString(), name);
}

// Column 0 is the id and the rest follow the order of RaceValues, one further on: the name is 1
// here and 0 there. The places come as names, though they are stored as row ids.
StoredRace RaceAt(const QSqlQuery& query)
{
    StoredRace race;
    race.id = query.value(0).toLongLong();
    RaceSetup& setup = race.setup;
    setup.name = query.value(1).toString();
    setup.releasePlace = query.value(2).toString();
    // Column 4 is read before column 3 because the release, like the closing time below, is only
    // an instant once the zone is known.
    setup.zone = StoredTimeZone(query.value(4).toString());
    setup.release = ReadLocalDateTime(query.value(3).toString(), setup.zone);
    setup.multiDay = query.value(5).toInt() != 0;
    setup.referencePlace = query.value(6).toString();
    if (!query.value(7).isNull())
        setup.closing = ReadLocalDateTime(query.value(7).toString(), setup.zone);
    // With neither key, as when the column is NULL, the prizes stay as a new RaceSetup has them.
    const QString prizeKind = query.value(8).toString();
    const auto prizeValue = static_cast<std::uint32_t>(query.value(9).toLongLong());
    if (prizeKind == kPrizeShareKey)
        setup.prizes = PrizeRule::Share(prizeValue);
    else if (prizeKind == kPrizeCountKey)
        setup.prizes = PrizeRule::Count(prizeValue);
    if (!query.value(10).isNull())
        setup.slowestSpeed = query.value(10).toInt();
    // Any text other than the distance key, NULL included, means the earlier arrival wins.
    setup.tieBreak = query.value(11).toString() == kTiesDistanceKey ? TieBreak::LongerDistance
                                                                    : TieBreak::EarlierArrival;
    if (!query.value(12).isNull())
        setup.closesAfterFirstMs = query.value(12).toLongLong();
    return race;
}

// Ordered by the stored local time, so races in different zones follow their wall clocks rather
// than the true order of their releases. The name settles equal times.
QSqlQuery AllRaces(SqlConnection& db)
{
    return db.Run(kRaceSelect + QStringLiteral(" ORDER BY r.release_local, r.name"));
}

// Does not check the race's zone, so a race with a faulty one can still be found, given another
// zone or removed. ChangeableRace adds that check.
StoredRace RaceNamed(SqlConnection& db, const QString& name)
{
    const QString key = NameKey(name);
    QSqlQuery query = db.Run(kRaceSelect + QStringLiteral(" WHERE r.name = ?"), {key});
    if (!query.next())
        throw BookError(QStringLiteral("没有比赛“%1”").arg(key));
    return RaceAt(query);
}

// RaceInfos passes 1 for `at`, since its rows begin with the race's id.
OfficialSunTimes SunTimesAt(const QSqlQuery& query, int at)
{
    return {ReadDate(query.value(at).toString()), ReadTimeOfDay(query.value(at + 1).toString()),
            ReadTimeOfDay(query.value(at + 2).toString())};
}

std::vector<OfficialSunTimes> SunTimesOf(SqlConnection& db, qint64 race)
{
    QSqlQuery query = db.Run(
        QStringLiteral("SELECT %1 FROM sun_times WHERE race = ? ORDER BY local_date").arg(kSunTimesColumns),
        {race});
    std::vector<OfficialSunTimes> times;
    while (query.next())
        times.push_back(SunTimesAt(query));
    return times;
}

LoftClockCheck ClockCheckAt(const QSqlQuery& query, const QTimeZone& zone, int at)
{
    return {query.value(at).toString(), ReadLocalDateTime(query.value(at + 1).toString(), zone),
            ReadLocalDateTime(query.value(at + 2).toString(), zone), query.value(at + 3).toLongLong()};
}

std::vector<LoftClockCheck> ClockChecksOf(SqlConnection& db, qint64 race, const QTimeZone& zone)
{
    QSqlQuery query = db.Run(
        QStringLiteral("SELECT %1 FROM clock_checks WHERE race = ? ORDER BY loft").arg(kClockColumns), {race});
    std::vector<LoftClockCheck> clocks;
    while (query.next())
        clocks.push_back(ClockCheckAt(query, zone));
    return clocks;
}

// Instants in milliseconds since the epoch, so the calculation compares them with arrivals without
// knowing a zone.
ClockCheck RaceClock(const LoftClockCheck& check)
{
    return {ToStd(check.loft), check.set.toMSecsSinceEpoch(), check.checked.toMSecsSinceEpoch(),
            check.fastMs};
}

// Fills in only the rules, so CheckRaceRules can judge a setup before the race has any arrivals or
// clocks.
RaceFacts RuleFacts(const RaceSetup& race)
{
    RaceFacts facts;
    facts.rules.prizes = race.prizes;
    facts.rules.slowestSpeed = race.slowestSpeed;
    facts.rules.tieBreak = race.tieBreak;
    facts.rules.closesAfterFirstMs = race.closesAfterFirstMs;
    return facts;
}

// Only the name changes. It must be done before the caller looks for a race of the same name, as
// that query compares the name exactly as given.
RaceSetup KeptRace(const RaceSetup& race)
{
    RaceSetup kept = race;
    kept.name = BookName(race.name, QStringLiteral("比赛名称"));
    return kept;
}

// Quotes a word for a POSIX shell, so that a command shown in a message can be pasted. Letters of
// any script count as plain, so a Chinese name stays bare, while a space or an empty word brings
// quotes. A single quote closes the quoting, is escaped and opens it again: it's becomes
// 'it'\''s'.
QString ShellWord(const QString& word)
{
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return c.isLetterOrNumber() || QStringView(u"-_.,:/+@%").contains(c);
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

void CheckRaceZone(const RaceSetup& race)
{
    const QString zone = QString::fromUtf8(race.zone.id());
    if (TimeZoneFault(zone).isEmpty())
        return;
    // All four texts go in by one arg call, which replaces them in a single pass; in chained calls
    // a "%2" inside a race's name would be taken for a place to fill.
    throw BookError(QStringLiteral("比赛“%1”的时区“%2”不是时区库里的名称，按它算的时间会差几个小时："
                                   "请用 kongju race set %3 --zone %4 改正（或在比赛页改时区）")
                        .arg(race.name, zone, ShellWord(race.name), ZoneMeant(zone)));
}

// For changes that store or compare local times, which would be wrong by hours under a faulty
// zone. WriteRace does not come through here: it checks the new zone, not the stored one.
StoredRace ChangeableRace(SqlConnection& db, const QString& name)
{
    StoredRace race = RaceNamed(db, name);
    CheckRaceZone(race.setup);
    return race;
}

// Adds the ring to the clock's error, so that one bad time among thousands of arrivals can be
// found. The clock is the caller's, shared by all rows of a pass.
EpochMs ArrivalInstant(ZoneClock& clock, const LocalStamp& time, QByteArrayView ring)
{
    try {
        return clock.Instant(time);
    } catch (const BookError& error) {
        throw BookError(QStringLiteral("环号“%1”的归巢时间 %2").arg(Utf8String(ring), FromStd(error.what())));
    }
}

// Throws at the first stored time that does not exist in `zone`. If its clocks jump from 02:00 to
// 03:00 on a race day, an arrival kept as 02:30 that day has no instant there. Arrivals, clock
// checks, sun times and the change log are all read, as each is kept as local text and would be
// reread in the new zone. The instants themselves are thrown away.
void CheckStoredTimesIn(SqlConnection& db, qint64 race, const QTimeZone& zone)
{
    ZoneClock clock(zone);
    SqlConnection::RowStatement arrivals =
        db.PrepareRows(QStringLiteral("SELECT ring, arrival_local FROM arrivals WHERE race = ? ORDER BY import_order"));
    arrivals.Bind(1, race);
    while (arrivals.Next())
        ArrivalInstant(clock, ReadLocalStamp(arrivals.Utf8(1)), arrivals.Utf8(0));
    const auto check = [&zone](const QString& what, const QString& text) {
        const LocalStamp stamp = ReadLocalStamp(text.toUtf8());
        CheckLocalTime(what, stamp.date, stamp.time, zone);
    };
    QSqlQuery clocks = db.Run(QStringLiteral("SELECT loft, set_local, check_local FROM clock_checks WHERE race = ? "
                                             "ORDER BY loft"),
                              {race});
    while (clocks.next()) {
        check(QStringLiteral("鸽舍“%1”的时钟校准时间 ").arg(clocks.value(0).toString()), clocks.value(1).toString());
        check(QStringLiteral("鸽舍“%1”的时钟核对时间 ").arg(clocks.value(0).toString()), clocks.value(2).toString());
    }
    QSqlQuery suns = db.Run(
        QStringLiteral("SELECT %1 FROM sun_times WHERE race = ? ORDER BY local_date").arg(kSunTimesColumns), {race});
    while (suns.next()) {
        const OfficialSunTimes sun = SunTimesAt(suns);
        CheckLocalTime(QStringLiteral("官方日出 "), sun.date, sun.sunrise, zone);
        CheckLocalTime(QStringLiteral("官方日落 "), sun.date, sun.sunset, zone);
    }
    QSqlQuery changes = db.Run(QStringLiteral("SELECT ring, old_arrival_local, new_arrival_local FROM arrival_changes "
                                              "WHERE race = ? ORDER BY seq"),
                               {race});
    while (changes.next())
        for (int column : {1, 2})
            if (!changes.value(column).isNull())
                check(QStringLiteral("更正记录里环号“%1”的时间 ").arg(changes.value(0).toString()),
                      changes.value(column).toString());
}

// Checks a setup and gives its values in the order of kRaceColumnList. Everything that can be
// refused is refused before the list is built, so a caller never holds values for a race that
// breaks these rules.
QVariantList RaceValues(SqlConnection& db, const RaceSetup& race)
{
    CheckRaceZone(race);
    if (race.closing && *race.closing <= race.release)
        throw BookError(QStringLiteral("截止时间 %1 不晚于司放时间 %2")
                            .arg(LocalDateTimeText(*race.closing), LocalDateTimeText(race.release)));
    // Measured in elapsed milliseconds, not calendar dates; a closing time exactly at the limit is
    // still accepted.
    if (race.closing && race.release.msecsTo(*race.closing) > kLongestRaceDays * kMsPerDay)
        throw BookError(QStringLiteral("截止时间 %1 比司放时间 %2 晚了 %3 天，一场比赛最多 %4 天；请检查截止时间的年月日")
                            .arg(LocalDateTimeText(*race.closing), LocalDateTimeText(race.release))
                            .arg(race.release.daysTo(*race.closing))
                            .arg(kLongestRaceDays));
    const Place release = ExistingPlace(db, race.releasePlace);
    if (release.kind != PlaceKind::Release)
        throw BookError(QStringLiteral("“%1”是鸽舍，不是司放地；请选一个司放地，或先把它的类型改成司放地")
                            .arg(release.name));
    if (!release.coordinates)
        throw BookError(QStringLiteral("司放地“%1”没有坐标").arg(release.name));
    // Stays NULL when no reference place is named, and RecordOf then uses the release place. A
    // place of either kind may serve as the reference.
    QVariant reference;
    if (!NameKey(race.referencePlace).isEmpty())
        reference = ExistingPlaceId(db, race.referencePlace);
    try {
        CheckRaceRules(RuleFacts(race));
    } catch (const RaceRuleError& error) {
        throw BookError(RuleFaultWords(error));
    }
    const QTimeZone& zone = race.zone;
    // Both stay NULL for a race without prizes; otherwise they are written together, as RaceAt
    // needs the kind to make sense of the value.
    QVariant prizeKind, prizeValue;
    if (race.prizes.kind != PrizeRule::Kind::None) {
        prizeKind = race.prizes.kind == PrizeRule::Kind::Share ? kPrizeShareKey : kPrizeCountKey;
        prizeValue = static_cast<qint64>(race.prizes.value);
    }
    return {race.name,
            ExistingPlaceId(db, release.name),
            LocalDateTimeText(race.release.toTimeZone(zone)),
            QString::fromUtf8(zone.id()),
            race.multiDay ? 1 : 0,
            reference,
            race.closing ? QVariant(LocalDateTimeText(race.closing->toTimeZone(zone))) : QVariant(),
            prizeKind,
            prizeValue,
            race.slowestSpeed ? QVariant(*race.slowestSpeed) : QVariant(),
            race.tieBreak == TieBreak::LongerDistance ? kTiesDistanceKey : kTiesArrivalKey,
            race.closesAfterFirstMs ? QVariant(*race.closesAfterFirstMs) : QVariant()};
}

// Reads only the first column, each text passed through `key` when one is given. Texts that become
// equal that way are held once.
Utf8Set Utf8Column(QSqlQuery query, QString (*key)(QStringView))
{
    Utf8Set set;
    while (query.next())
        set.insert((key ? key(query.value(0).toString()) : query.value(0).toString()).toUtf8());
    return set;
}

// The second value is the highest import order so far, or 0 for a race with no rows. The table's
// name becomes part of the SQL, as a name cannot be bound, so it must come from the code and not
// from typed text.
RaceRings RingsOfRace(SqlConnection& db, const QString& table, qint64 race)
{
    // As RingKey keeps them: a book written before rings were folded may
    // hold a full-width one, which is the bird a file names in ASCII.
    return {Utf8Column(db.Run(QStringLiteral("SELECT ring FROM %1 WHERE race = ?").arg(table), {race}), RingKey),
            db.Value(QStringLiteral("SELECT coalesce(max(import_order), 0) FROM %1 WHERE race = ?").arg(table), {race})
                ->toLongLong()};
}

// The race's hand changes, oldest sequence number first, with times read in the zone of `race` as
// passed in.
std::vector<ArrivalChange> ChangesOf(SqlConnection& db, const StoredRace& race)
{
    QSqlQuery query = db.Run(QStringLiteral("SELECT changed_utc, ring, old_loft, old_arrival_local, new_loft, "
                                            "new_arrival_local, reason FROM arrival_changes WHERE race = ? "
                                            "ORDER BY seq"),
                             {race.id});
    // Both helpers read the row the query stands on at the time of the call, so they are only good
    // inside the loop. They keep NULL apart from an empty text.
    const auto loft = [&query](int column) {
        return query.value(column).isNull() ? std::nullopt : std::optional(query.value(column).toString());
    };
    const auto arrival = [&query, &race](int column) {
        return query.value(column).isNull()
                   ? std::nullopt
                   : std::optional(ReadLocalDateTime(query.value(column).toString(), race.setup.zone));
    };
    std::vector<ArrivalChange> changes;
    while (query.next()) {
        ArrivalChange& change = changes.emplace_back();
        change.changed = QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs).toUTC();
        change.ring = query.value(1).toString();
        change.oldLoft = loft(2);
        change.oldArrival = arrival(3);
        change.newLoft = loft(4);
        change.newArrival = arrival(5);
        change.reason = query.value(6).toString();
    }
    return changes;
}

}  // namespace kongju::book_rows

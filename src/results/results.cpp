#include "results/results.hpp"

#include "calc/air_distance.hpp"
#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "text/number_text.hpp"
#include "text/race_words.hpp"
#include "text/std_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>

namespace kongju {

namespace {

// A place's stored coordinates, read again by today's rules: text the book
// took before them (a longitude of 300, a latitude of 95) or that no longer
// reads at all stops the results, rather than count as 0 or win the race.
TGeoPoint PointOf(const Place& place)
{
    try {
        return {CheckedCoordinateValue(place.coordinates->longitude, CoordinateAxis::Longitude),
                CheckedCoordinateValue(place.coordinates->latitude, CoordinateAxis::Latitude)};
    } catch (const CoordinateError& error) {
        throw BookError(QStringLiteral("%1“%2”的%3，请在地点库里改正")
                            .arg(KindWords(place.kind), place.name, error.message()));
    }
}

const OfficialSunTimes* OfficialFor(const RaceRecord& race, QDate date)
{
    const auto found = std::find_if(race.sunTimes.begin(), race.sunTimes.end(),
                                     [date](const OfficialSunTimes& sun) { return sun.date == date; });
    return found == race.sunTimes.end() ? nullptr : &*found;
}

// The last local date whose window can count: the closing date, or the
// date of the last arrival when there is no closing time.
QDate LastDate(const RaceRecord& race)
{
    const RaceSetup& setup = race.setup;
    const QDate release = setup.release.date();
    if (setup.closing)
        return std::max(release, setup.closing->date());
    return race.lastArrivalDate.isValid() ? std::max(release, race.lastArrivalDate) : release;
}

// Every date from the release to the last one needed, each with the window
// the race layer is to count.
QList<SheetDay> Days(const RaceRecord& race, const SunSource& computed)
{
    const RaceSetup& setup = race.setup;
    const QDate first = setup.release.date();
    const QDate last = LastDate(race);
    if (first.daysTo(last) >= kMostRaceDays)
        throw BookError(QStringLiteral("比赛从 %1 到 %2 跨 %3 天，超过了 %4 天；请检查截止时间和归巢时间")
                            .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate))
                            .arg(first.daysTo(last) + 1)
                            .arg(kMostRaceDays));
    QList<SheetDay> days;
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        SheetDay day;
        day.date = date;
        std::optional<SunTimes> sun;
        if (const OfficialSunTimes* official = OfficialFor(race, date)) {
            day.official = true;
            sun = SunTimes{LocalDateTime(date, official->sunrise, setup.zone).toMSecsSinceEpoch(),
                           LocalDateTime(date, official->sunset, setup.zone).toMSecsSinceEpoch()};
        } else {
            sun = computed(date);
        }
        if (sun) {
            const FlyingWindow window = WindowOf(*sun);
            day.sunrise = sun->sunrise;
            day.sunset = sun->sunset;
            day.open = window.open;
            day.close = window.close;
        }
        days.append(day);
    }
    return days;
}

// One QString for each distinct text, shared by every row that shows it:
// a race has a hundred thousand birds but a few thousand lofts.
class SharedTexts {
public:
    const QString& operator()(const std::string& text)
    {
        auto [at, added] = texts_.try_emplace(text);
        if (added)
            at->second = FromStd(text);
        return at->second;
    }

    // A reason's words are made once per sheet, not once per bird.
    const QString& operator()(Unranked reason, const ClubRules& rules)
    {
        auto [at, added] = reasons_.try_emplace(reason);
        if (added)
            at->second = UnrankedWords(reason, rules);
        return at->second;
    }

private:
    std::unordered_map<std::string, QString> texts_;
    std::unordered_map<Unranked, QString> reasons_;
};

// Every ring of a sheet in one block of UTF-16, each row's QString a part of
// it that holds the block by its count, as any QString holds its own: a
// hundred thousand birds would otherwise take a hundred thousand blocks, each
// with a header and rounded up by the allocator, half the room the rings
// take. A ring changed later is copied out first, as any shared QString is.
class RingBlock {
public:
    // Room for the rings of `rows`: a UTF-8 byte never makes more than one
    // UTF-16 unit; one more each for the end mark QString keeps.
    explicit RingBlock(const std::vector<ResultRow>& rows)
    {
        qsizetype units = 0;
        for (const ResultRow& row : rows)
            units += static_cast<qsizetype>(row.ring.size()) + 1;
        block_ = QString(units, Qt::Uninitialized);
        free_ = block_.data_ptr().data();
    }

    QString operator()(const std::string& ring)
    {
        const QString text = FromStd(ring);  // what the row shows, exactly
        if (text.isEmpty())
            return text;
        char16_t* const at = std::copy(text.utf16(), text.utf16() + text.size(), free_);
        *at = u'\0';
        QStringPrivate& block = block_.data_ptr();
        block.d_ptr()->ref();
        QString part(QStringPrivate(block.d_ptr(), free_, text.size()));
        free_ = at + 1;
        return part;
    }

private:
    QString block_;
    char16_t* free_ = nullptr;  // where the next ring goes: the block is written only through it
};

// Who a row's bird belongs to: its entry's owner, else its loft's.
class Owners {
public:
    Owners(const std::vector<RaceEntry>& entries, const std::vector<Place>& lofts)
    {
        for (const RaceEntry& entry : entries)
            if (!entry.owner.empty())
                byRing_.try_emplace(entry.ring, FromStd(entry.owner));
        for (const Place& loft : lofts)
            if (!loft.owner.isEmpty())
                byLoft_.try_emplace(ToStd(loft.name), loft.owner);
    }

    QString operator()(const ResultRow& row) const
    {
        if (const auto found = byRing_.find(row.ring); found != byRing_.end())
            return found->second;
        if (const auto found = byLoft_.find(row.loft); found != byLoft_.end())
            return found->second;
        return {};
    }

private:
    std::unordered_map<std::string, QString> byRing_, byLoft_;
};

struct SheetContext {
    const ClubRules& rules;
    const Owners& owners;
};

SheetRow RowOf(const ResultRow& row, const SheetContext& context, ZoneClock& clock, SharedTexts& shared,
               RingBlock& rings)
{
    SheetRow sheet;
    sheet.rank = row.rank;
    sheet.ring = rings(row.ring);
    sheet.loft = shared(row.loft);
    sheet.metres = row.metres;
    sheet.arrival = row.arrival;
    sheet.arrivalOffset = clock.OffsetAt(row.arrival);
    sheet.effectiveSeconds = row.effectiveSeconds;
    sheet.effectiveMs = row.effectiveMs;
    sheet.speed = row.speed;
    if (row.rank == 0)
        sheet.reason = shared(row.reason, context.rules);
    sheet.owner = context.owners(row);
    sheet.prize = row.prize;
    sheet.correctionMs = row.correctionMs;
    return sheet;
}

}  // namespace

SunSource ComputedSunTimes(const Place& place, const QTimeZone& zone)
{
    if (!place.coordinates) {
        return [name = place.name](QDate date) -> std::optional<SunTimes> {
            throw BookError(QStringLiteral("参照地“%1”没有坐标，算不出 %2 的日出日落；"
                                           "可以用 kongju sun set 输入当天的官方时间")
                                .arg(name, date.toString(Qt::ISODate)));
        };
    }
    const TGeoPoint point = PointOf(place);
    const double longitude = DmsToDegrees(point.longitude);
    const double latitude = DmsToDegrees(point.latitude);
    return [longitude, latitude, zone](QDate date) {
        return ComputeSunTimes(date, longitude, latitude, zone);
    };
}

ResultSheet AssembleResults(RaceRecord race, const SunSource& computed)
{
    const RaceSetup& setup = race.setup;
    if (!race.release.coordinates)
        throw BookError(QStringLiteral("司放地“%1”没有坐标，算不出空距").arg(race.release.name));

    ResultSheet sheet;
    sheet.race = setup.name;
    sheet.releasePlace = race.release.name;
    sheet.releaseCoordinates = *race.release.coordinates;
    sheet.release = setup.release;
    sheet.zone = setup.zone;
    sheet.multiDay = setup.multiDay;
    sheet.referencePlace = race.reference.name;
    sheet.closing = setup.closing;
    sheet.precision = race.precision;

    RaceFacts facts;
    facts.releasePoint = PointOf(race.release);
    facts.release = setup.release.toMSecsSinceEpoch();
    if (setup.closing)
        facts.closing = setup.closing->toMSecsSinceEpoch();
    facts.multiDay = setup.multiDay;
    facts.precision = race.precision;
    // A clock's milliseconds tell apart two birds of the same second; a race
    // of whole seconds gives the same figures as it always did.
    facts.rules.flightTime = FlightTimeUnit::Milliseconds;
    facts.rules.prizes = setup.prizes;
    facts.rules.slowestSpeed = setup.slowestSpeed;
    facts.rules.tieBreak = setup.tieBreak;
    facts.rules.closesAfterFirstMs = setup.closesAfterFirstMs;
    facts.clocks = race.clocks;
    if (setup.multiDay) {
        sheet.days = Days(race, computed);
        facts.windows = DayWindows(sheet.days);
    }

    std::vector<RaceLoft> lofts;
    lofts.reserve(race.lofts.size());
    for (const Place& loft : race.lofts) {
        std::optional<TGeoPoint> point;
        if (loft.coordinates)
            point = PointOf(loft);
        lofts.push_back({ToStd(loft.name), point, loft.kind == PlaceKind::Release});
    }
    std::vector<ResultRow> rows;
    try {
        rows = ComputeResults(facts, lofts, race.arrivals, race.entries);
    } catch (const RaceRuleError& error) {
        throw BookError(RuleFaultWords(error));
    }
    sheet.milliseconds = HasFractionalTimes(facts, rows);
    sheet.summary = SummarizeResults(facts, race.entries, rows);
    sheet.prizes = setup.prizes;
    // The arrivals, the entries and the lofts take room the sheet's rows
    // want now: the owners are all the rows need of them.
    const Owners owners(race.entries, race.lofts);
    std::vector<RaceArrival>().swap(race.arrivals);
    std::vector<RaceEntry>().swap(race.entries);
    std::vector<Place>().swap(race.lofts);
    std::vector<RaceLoft>().swap(lofts);

    const auto ranked = std::count_if(rows.begin(), rows.end(), [](const ResultRow& row) { return row.rank > 0; });
    sheet.ranked.reserve(ranked);
    sheet.unranked.reserve(static_cast<qsizetype>(rows.size()) - ranked);
    ZoneClock clock(setup.zone);
    SharedTexts shared;
    const SheetContext context{facts.rules, owners};
    RingBlock rings(rows);
    for (const ResultRow& row : rows)
        (row.rank > 0 ? sheet.ranked : sheet.unranked).append(RowOf(row, context, clock, shared, rings));
    sheet.changes = QList<ArrivalChange>(std::make_move_iterator(race.changes.begin()),
                                         std::make_move_iterator(race.changes.end()));
    return sheet;
}

}  // namespace kongju

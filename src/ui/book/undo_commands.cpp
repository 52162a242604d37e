#include "ui/book/undo_commands.hpp"

#include "club/book_error.hpp"
#include "results/book_results.hpp"
#include "text/std_text.hpp"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

namespace kongju {

namespace {

bool SamePlace(const std::optional<Place>& a, const std::optional<Place>& b)
{
    if (!a || !b)
        return !a && !b;
    const bool sameCoordinates =
        a->coordinates.has_value() == b->coordinates.has_value()
        && (!a->coordinates
            || (a->coordinates->longitude == b->coordinates->longitude
                && a->coordinates->latitude == b->coordinates->latitude));
    return a->name == b->name && a->kind == b->kind && sameCoordinates && a->owner == b->owner
           && a->number == b->number;
}

bool SameSetup(const RaceSetup& a, const RaceSetup& b)
{
    const auto sameTime = [](const std::optional<QDateTime>& x, const std::optional<QDateTime>& y) {
        return x.has_value() == y.has_value() && (!x || (*x == *y && x->timeZone() == y->timeZone()));
    };
    return a.name == b.name && a.releasePlace == b.releasePlace && a.zone == b.zone
           && sameTime(a.release, b.release) && a.multiDay == b.multiDay && a.referencePlace == b.referencePlace
           && sameTime(a.closing, b.closing) && a.prizes.kind == b.prizes.kind && a.prizes.value == b.prizes.value
           && a.slowestSpeed == b.slowestSpeed && a.tieBreak == b.tieBreak
           && a.closesAfterFirstMs == b.closesAfterFirstMs;
}

bool SameSunTimes(const std::optional<OfficialSunTimes>& a, const std::optional<OfficialSunTimes>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->date == b->date && a->sunrise == b->sunrise && a->sunset == b->sunset;
}

bool SameCheck(const std::optional<LoftClockCheck>& a, const std::optional<LoftClockCheck>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->loft == b->loft && a->set == b->set && a->checked == b->checked && a->fastMs == b->fastMs;
}

[[noreturn]] void MovedOn(const QString& what)
{
    throw BookError(QStringLiteral("%1已被别的程序改动过").arg(what));
}

QString PlaceWords(const QString& name)
{
    return QStringLiteral("地点“%1”").arg(name);
}

QString RaceWords(const QString& name)
{
    return QStringLiteral("比赛“%1”").arg(name);
}

// The place as given, every part of it: a place put back is whole again.
PlaceRow WholeRow(const Place& place)
{
    return PlaceRow{0, place, true, true, true};
}

void ExpectPlace(Book& book, const QString& name, const std::optional<Place>& expected)
{
    if (!SamePlace(StoredPlace(book, name), expected))
        MovedOn(PlaceWords(name));
}

void ExpectSetup(Book& book, const RaceSetup& expected)
{
    const std::vector<RaceSetup> races = book.Races();
    const auto found = std::find_if(races.begin(), races.end(),
                                    [&expected](const RaceSetup& race) { return race.name == expected.name; });
    if (found == races.end() || !SameSetup(*found, expected))
        MovedOn(RaceWords(expected.name));
}

void PutSunTimes(Book& book, const QString& race, QDate date, const std::optional<OfficialSunTimes>& times)
{
    if (times)
        book.SetSunTimes(race, date, times->sunrise, times->sunset);
    else
        book.RemoveSunTimes(race, date);
}

void PutClockCheck(Book& book, const QString& race, const QString& loft, const std::optional<LoftClockCheck>& check)
{
    if (check)
        book.SetClockCheck(race, *check);
    else
        book.RemoveClockCheck(race, loft);
}

bool SameArrival(const std::optional<ArrivalRow>& a, const std::optional<ArrivalRow>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->loft == b->loft && a->arrival == b->arrival;
}

// Makes the ring's arrival `to` where it is `from`, as one hand change.
void PutArrival(Book& book, const QString& race, const QString& ring, const std::optional<ArrivalRow>& from,
                const std::optional<ArrivalRow>& to, const QString& reason)
{
    if (!from && to)
        book.AddArrival(race, ring, to->loft, to->arrival, reason);
    else if (from && !to)
        book.RemoveArrival(race, ring, reason);
    else if (from && to)
        book.EditArrival(race, ring, from->loft != to->loft ? std::optional(to->loft) : std::nullopt,
                         from->arrival != to->arrival ? std::optional(to->arrival) : std::nullopt, reason);
}

}  // namespace

std::optional<Place> StoredPlace(Book& book, const QString& name)
{
    return book.PlaceNamed(name);
}

std::optional<OfficialSunTimes> StoredSunTimes(Book& book, const QString& race, QDate date)
{
    for (const OfficialSunTimes& times : book.Race(race).sunTimes)
        if (times.date == date)
            return times;
    return std::nullopt;
}

std::optional<LoftClockCheck> StoredClockCheck(Book& book, const QString& race, const QString& loft)
{
    for (const LoftClockCheck& check : book.Race(race).clocks)
        if (check.loft == loft)
            return check;
    return std::nullopt;
}

UndoStep PlaceEdited(Book& book, const Place& before, const QString& nameAfter, const QString& what)
{
    const std::optional<Place> stored = StoredPlace(book, nameAfter);
    if (!stored)
        throw BookError(QStringLiteral("没有地点“%1”").arg(nameAfter));
    const Place after = *stored;
    return {QStringLiteral("修改 %1 的%2").arg(before.name, what),
            [before, after](Book& book) {
                ExpectPlace(book, after.name, after);
                book.UpdatePlace(after.name, before);
            },
            [before, after](Book& book) {
                ExpectPlace(book, before.name, before);
                book.UpdatePlace(before.name, after);
            }};
}

UndoStep PlaceAdded(Book& book, const QString& name)
{
    const std::optional<Place> stored = StoredPlace(book, name);
    if (!stored)
        throw BookError(QStringLiteral("没有地点“%1”").arg(name));
    const Place place = *stored;
    UndoStep step{QStringLiteral("添加地点 %1").arg(name),
                  [place](Book& book) {
                      ExpectPlace(book, place.name, place);
                      book.RemovePlace(place.name);
                  },
                  [place](Book& book) {
                      ExpectPlace(book, place.name, std::nullopt);
                      book.AddPlace(place);
                  }};
    step.tag = QStringLiteral("place:") + name;
    return step;
}

UndoStep PlacesRemoved(std::vector<Place> removed)
{
    QStringList names;
    for (const Place& place : removed)
        names.append(place.name);
    QString text = QStringLiteral("删除地点 %1").arg(names.mid(0, 3).join(QStringLiteral("、")));
    if (names.size() > 3)
        text += QStringLiteral(" 等 %1 个").arg(names.size());
    return {text,
            [removed, names](Book& book) {
                for (const QString& name : names)
                    ExpectPlace(book, name, std::nullopt);
                std::vector<PlaceRow> rows;
                for (const Place& place : removed)
                    rows.push_back(WholeRow(place));
                book.PutPlaces(rows);
            },
            [removed, names](Book& book) {
                for (const Place& place : removed)
                    ExpectPlace(book, place.name, place);
                book.RemovePlaces({names.constData(), static_cast<std::size_t>(names.size())});
            }};
}

UndoStep PlacesPut(Book& book, const std::vector<std::pair<QString, std::optional<Place>>>& before,
                   const QString& text)
{
    std::vector<Place> after;
    for (const auto& [name, was] : before) {
        const std::optional<Place> stored = StoredPlace(book, name);
        if (!stored)
            throw BookError(QStringLiteral("没有地点“%1”").arg(name));
        after.push_back(*stored);
    }
    return {text,
            [before, after](Book& book) {
                for (const Place& place : after)
                    ExpectPlace(book, place.name, place);
                QStringList added;
                std::vector<PlaceRow> restored;
                for (const auto& [name, was] : before) {
                    if (was)
                        restored.push_back(WholeRow(*was));
                    else
                        added.append(name);
                }
                const std::span<const QString> names{added.constData(), static_cast<std::size_t>(added.size())};
                // What cannot go is found before anything is put back.
                book.CheckRemovePlaces(names);
                if (!restored.empty())
                    book.PutPlaces(restored);
                if (!added.isEmpty())
                    book.RemovePlaces(names);
            },
            [before, after](Book& book) {
                for (const auto& [name, was] : before)
                    ExpectPlace(book, name, was);
                std::vector<PlaceRow> rows;
                for (const Place& place : after)
                    rows.push_back(WholeRow(place));
                book.PutPlaces(rows);
            }};
}

UndoStep RaceEdited(Book& book, const RaceSetup& before, const QString& nameAfter, const QString& what)
{
    const RaceSetup after = book.Race(nameAfter).setup;
    return {QStringLiteral("修改比赛 %1 的%2").arg(before.name, what),
            [before, after](Book& book) {
                ExpectSetup(book, after);
                book.UpdateRace(after.name, before, ChangedResults);
            },
            [before, after](Book& book) {
                ExpectSetup(book, before);
                book.UpdateRace(before.name, after, ChangedResults);
            },
            before.name, after.name};
}

UndoStep RaceAdded(Book& book, const QString& name)
{
    const RaceSetup setup = book.Race(name).setup;
    return {QStringLiteral("新建比赛 %1").arg(name),
            [setup](Book& book) {
                ExpectSetup(book, setup);
                // Only the race as it was made goes: not birds clocked since.
                const RaceInfo info = book.Race(setup.name);
                if (info.arrivals > 0 || info.entries > 0 || !info.sunTimes.empty() || !info.clocks.empty())
                    MovedOn(RaceWords(setup.name));
                book.RemoveRace(setup.name);
            },
            [setup](Book& book) { book.NewRace(setup); }, QString(), setup.name,
            // Esc on the new row withdraws it.
            QStringLiteral("race:") + setup.name};
}

UndoStep RaceRemoved(RemovedRace removed)
{
    const QString name = removed.setup.name;
    auto kept = std::make_shared<RemovedRace>(std::move(removed));
    return {QStringLiteral("删除比赛 %1").arg(name), [kept](Book& book) { book.RestoreRace(*kept); },
            [kept](Book& book) {
                ExpectSetup(book, kept->setup);
                *kept = book.TakeRace(kept->setup.name);
            },
            name, QString()};
}

UndoStep SunTimesChanged(const QString& race, QDate date, const std::optional<OfficialSunTimes>& before,
                         const std::optional<OfficialSunTimes>& after)
{
    const QString day = date.toString(QStringLiteral("M月d日"));
    const QString text = after ? QStringLiteral("修改 %1 %2 的日出日落").arg(race, day)
                               : QStringLiteral("%1 %2 恢复计算值").arg(race, day);
    const auto check = [race, date, day](Book& book, const std::optional<OfficialSunTimes>& expected) {
        if (!SameSunTimes(StoredSunTimes(book, race, date), expected))
            MovedOn(QStringLiteral("比赛“%1”%2的日出日落").arg(race, day));
    };
    return {text,
            [=](Book& book) {
                check(book, after);
                PutSunTimes(book, race, date, before);
            },
            [=](Book& book) {
                check(book, before);
                PutSunTimes(book, race, date, after);
            },
            race, race};
}

UndoStep ClockCheckChanged(const QString& race, const QString& loft, const std::optional<LoftClockCheck>& before,
                           const std::optional<LoftClockCheck>& after)
{
    const QString text = after ? QStringLiteral("保存 %1 的时钟核对").arg(loft)
                               : QStringLiteral("删除 %1 的时钟核对").arg(loft);
    const auto check = [race, loft](Book& book, const std::optional<LoftClockCheck>& expected) {
        if (!SameCheck(StoredClockCheck(book, race, loft), expected))
            MovedOn(QStringLiteral("比赛“%1”中鸽舍“%2”的时钟核对").arg(race, loft));
    };
    return {text,
            [=](Book& book) {
                check(book, after);
                PutClockCheck(book, race, loft, before);
            },
            [=](Book& book) {
                check(book, before);
                PutClockCheck(book, race, loft, after);
            },
            race, race};
}

UndoStep ArrivalChanged(const QString& race, const QString& ring, const std::optional<ArrivalRow>& before,
                        const std::optional<ArrivalRow>& after, const QString& reason)
{
    const QString text = !before  ? QStringLiteral("添加归巢 %1").arg(ring)
                         : !after ? QStringLiteral("删除归巢 %1").arg(ring)
                                  : QStringLiteral("更正归巢 %1").arg(ring);
    const auto check = [race, ring](Book& book, const std::optional<ArrivalRow>& expected) {
        if (!SameArrival(book.ArrivalOf(race, ring), expected))
            MovedOn(QStringLiteral("比赛“%1”中环号“%2”的归巢记录").arg(race, ring));
    };
    return {text,
            [=](Book& book) {
                check(book, after);
                PutArrival(book, race, ring, after, before, QStringLiteral("撤销：") + reason);
            },
            [=](Book& book) {
                check(book, before);
                PutArrival(book, race, ring, before, after, QStringLiteral("重做：") + reason);
            },
            race, race};
}

BookCommand::BookCommand(std::function<Book&()> book, UndoStep step, QString& failure)
    // The step's own text, then (after the line break, as Qt takes it) the
    // menu's words with a name's "&" doubled: 撤销 showed "王&李" as 王李,
    // with 李 for a letter.
    : QUndoCommand(step.text + u'\n' + QString(step.text).replace(u'&', QStringLiteral("&&"))),
      book_(std::move(book)),
      step_(std::move(step)),
      failure_(failure)
{
}

void BookCommand::undo()
{
    Do(step_.undo);
}

void BookCommand::redo()
{
    if (std::exchange(done_, false))
        return;
    Do(step_.redo);
}

bool BookCommand::mergeWith(const QUndoCommand* other)
{
    const UndoStep& later = static_cast<const BookCommand*>(other)->step_;
    if (step_.withdraws || !later.withdraws || later.tag != step_.tag)
        return false;
    // Obsolete once merged: QUndoStack drops it, as if it had never been.
    setObsolete(true);
    return true;
}

void BookCommand::Do(const std::function<void(Book&)>& change)
{
    // Called from QUndoStack: nothing may be thrown through it.
    try {
        change(book_());
    } catch (const std::exception& error) {
        failure_ = FromStd(error.what());
    }
}

}  // namespace kongju

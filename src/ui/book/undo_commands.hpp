#pragma once
// The book window's undo: each change the window makes to the book is a
// step that knows how to take itself back and do itself again through the
// Book API. A step checks first that the book still holds what the change
// left there; when another program has changed it since, the step is
// refused rather than undo a change over someone else's.

#include "book/book.hpp"

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <optional>
#include <vector>

namespace kongju {

struct UndoStep {
    QString text;  // what the menu says after 撤销 / 重做: "修改 北京 的经度"
    // Each throws (a BookError, a WindowRefusal) when the book has moved on,
    // having changed nothing.
    std::function<void(Book&)> undo;
    std::function<void(Book&)> redo;
    // The race to show afterwards; "" keeps the one shown.
    QString raceAfterUndo = {};
    QString raceAfterRedo = {};
    // What a later step may name to take this one back as if it never was
    // (a row just added and dropped again with Esc); "" for none.
    QString tag = {};
    // This step takes back the step of the same tag when that is the last
    // one, rather than being a step of its own.
    bool withdraws = false;
};

// Where a table hands the steps of its writes; unset, they are dropped.
using UndoRecorder = std::function<void(UndoStep)>;

// The book's place of that name, or nothing.
std::optional<Place> StoredPlace(Book& book, const QString& name);
std::optional<OfficialSunTimes> StoredSunTimes(Book& book, const QString& race, QDate date);
std::optional<LoftClockCheck> StoredClockCheck(Book& book, const QString& race, const QString& loft);

// A place changed from `before` to what the book now holds under `nameAfter`.
UndoStep PlaceEdited(Book& book, const Place& before, const QString& nameAfter, const QString& what);
// The place of that name, just added.
UndoStep PlaceAdded(Book& book, const QString& name);
UndoStep PlacesRemoved(std::vector<Place> removed);
// Places written together (a paste): each was `before` (nothing: new), and
// is now what the book holds under its name.
UndoStep PlacesPut(Book& book, const std::vector<std::pair<QString, std::optional<Place>>>& before,
                   const QString& text);
// A race's setup changed from `before` to what the book holds under `nameAfter`.
UndoStep RaceEdited(Book& book, const RaceSetup& before, const QString& nameAfter, const QString& what);
UndoStep RaceAdded(Book& book, const QString& name);
UndoStep RaceRemoved(RemovedRace removed);
UndoStep SunTimesChanged(const QString& race, QDate date, const std::optional<OfficialSunTimes>& before,
                         const std::optional<OfficialSunTimes>& after);
UndoStep ClockCheckChanged(const QString& race, const QString& loft, const std::optional<LoftClockCheck>& before,
                           const std::optional<LoftClockCheck>& after);

// A hand change of the race's arrival of `ring`, made for `reason`: it was
// `before` and is `after` (nothing: not clocked). Taking it back and doing
// it again are hand changes too, logged with the reason after "撤销：" and
// "重做：": the log only grows.
UndoStep ArrivalChanged(const QString& race, const QString& ring, const std::optional<ArrivalRow>& before,
                        const std::optional<ArrivalRow>& after, const QString& reason);

// A step on the window's QUndoStack. It is pushed after the change is made,
// so the first redo() does nothing. A refusal is left in `failure` for the
// window, which says it and clears the stack: Qt's stack has moved past the
// step either way.
class BookCommand : public QUndoCommand {
public:
    BookCommand(std::function<Book&()> book, UndoStep step, QString& failure);

    void undo() override;
    void redo() override;
    // Steps with a tag may merge: a withdrawing step with the step it
    // withdraws, leaving neither.
    int id() const override { return step_.tag.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override;
    const UndoStep& step() const { return step_; }

private:
    void Do(const std::function<void(Book&)>& change);

    std::function<Book&()> book_;
    UndoStep step_;
    QString& failure_;
    bool done_ = true;  // the change was made before the step was pushed
};

}  // namespace kongju

/*
 * Shows the book's races as rows and turns each edit into a changed copy of the race's setup.
 * Refresh loads the races with the place names offered in cells, and data lays unsaved text over
 * StoredData. setData picks a small function for the column; Change applies it to the copy, writes
 * the copy to the book, reads the race back and replaces the row. Races are known by name, so a
 * rename moves unsaved text and is announced. Removing a race and withdrawing a new one share
 * TakeRow.
 */
#include "ui/book/race_model.hpp"

#include "club/local_time.hpp"
#include "results/book_results.hpp"
#include "text/race_words.hpp"
#include "text/rule_text.hpp"

#include <QBrush>
#include <QColor>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace kongju {

// Stands for an empty reference place in both directions: StoredData shows it for one, and setData
// turns it back into an empty name. Both must use this same text, or the words would be saved as a
// place's name.
QString SameAsReleaseWords()
{
    return QStringLiteral("（同司放地）");
}

RaceModel::RaceModel(Book& book, ErrorReporter report, QObject* parent)
    : BookTableModel(book, std::move(report),
                     {QStringLiteral("名称"), QStringLiteral("司放地"), QStringLiteral("司放时间"),
                      QStringLiteral("多日赛"), QStringLiteral("日出日落参照地"), QStringLiteral("时区"),
                      QStringLiteral("截止时间"), QStringLiteral("入赏"), QStringLiteral("最低分速(米/分)"),
                      QStringLiteral("同速"), QStringLiteral("首羽后截止(小时)"), QStringLiteral("归巢记录")},
                     parent)
{
    Refresh();
}

int RaceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(races_.size());
}

void RaceModel::Refresh()
{
    std::vector<RaceInfo> races;
    QStringList releasePoints, places;
    // Races and places are read together into locals, so a failure leaves the rows and the offered
    // lists as they were.
    const bool read = Read([&] {
        races = book().RaceInfos();
        for (const Place& place : book().Places()) {
            places.append(place.name);
            // A race can be released only from a release point with coordinates, so only those are
            // offered. The reference list takes every place, whatever its kind and with or without
            // coordinates.
            if (place.coordinates && place.kind == PlaceKind::Release)
                releasePoints.append(place.name);
        }
    });
    if (!read)
        return;
    // The lists offered in a cell in the user's order of names.
    for (QStringList* names : {&releasePoints, &places})
        std::stable_sort(names->begin(), names->end(),
                         [this](const QString& a, const QString& b) { return collator().compare(a, b) < 0; });
    // The lists and the unsaved text change inside the reset along with the rows, so a view cannot
    // see them out of step.
    beginResetModel();
    races_ = std::move(races);
    releasePoints_ = std::move(releasePoints);
    places_ = std::move(places);
    QSet<QString> names;
    for (const RaceInfo& info : races_)
        names.insert(info.setup.name);
    KeepOnly(names);
    endResetModel();
}

// An exact match on the name, or -1; AddRace uses it both to find a free name and to locate the
// row it made.
int RaceModel::RowOf(const QString& name) const
{
    const auto found = std::find_if(races_.begin(), races_.end(),
                                    [&name](const RaceInfo& info) { return info.setup.name == name; });
    return found == races_.end() ? -1 : static_cast<int>(found - races_.begin());
}

QVariant RaceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Unsaved text hides the stored value for the roles it answers; the others fall through.
    if (auto unsaved = UnsavedData(index.row(), index.column(), role))
        return *unsaved;
    return StoredData(index, role);
}

// What the book holds, without regard to unsaved text. setData compares typed text with its edit
// value, so the format of a cell also decides what counts as unchanged.
QVariant RaceModel::StoredData(const QModelIndex& index, int role) const
{
    const RaceInfo& info = race(index.row());
    const RaceSetup& setup = info.setup;
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (column) {
        case kName:
            return setup.name;
        case kReleasePlace:
            return setup.releasePlace;
        case kRelease:
            return LocalDateTimeText(setup.release);
        case kMultiDay:
            // This column is changed by its check box alone, so it has words to show but no value
            // to edit.
            return role == Qt::EditRole ? QVariant() : QVariant(setup.multiDay ? QStringLiteral("是") : QStringLiteral("否"));
        case kReference:
            return setup.referencePlace.isEmpty() ? SameAsReleaseWords() : setup.referencePlace;
        case kZone:
            return QString::fromUtf8(setup.zone.id());
        case kClosing:
            return setup.closing ? LocalDateTimeText(*setup.closing) : QString();
        case kPrizes:
            return PrizeRuleWords(setup.prizes);
        case kSlowestSpeed:
            return setup.slowestSpeed ? QString::number(*setup.slowestSpeed) : QString();
        case kTieBreak:
            return TieBreakWords(setup.tieBreak);
        case kClosesAfter:
            return setup.closesAfterFirstMs ? ClosingHoursText(*setup.closesAfterFirstMs) : QString();
        case kArrivals:
            return info.arrivals;
        }
        return {};
    }
    switch (role) {
    // Times sort by instant, not by their local text: 07:00 at UTC+8 comes before 07:00 at UTC. A
    // closing time, slowest speed or closing delay that is not set gets the largest value of its
    // type and so sorts after the set ones in ascending order.
    case kSortRole:
        switch (column) {
        case kRelease:
            return setup.release.toMSecsSinceEpoch();
        case kMultiDay:
            return setup.multiDay ? 1 : 0;
        case kClosing:
            return setup.closing ? setup.closing->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        case kSlowestSpeed:
            return setup.slowestSpeed ? *setup.slowestSpeed : std::numeric_limits<int>::max();
        case kClosesAfter:
            return setup.closesAfterFirstMs ? *setup.closesAfterFirstMs : std::numeric_limits<qint64>::max();
        case kArrivals:
            return info.arrivals;
        default:
            // The remaining columns sort by the text they show. The call goes one level deep, as
            // the display role is answered at the top.
            return StoredData(index, Qt::DisplayRole);
        }
    case Qt::CheckStateRole:
        if (column == kMultiDay)
            return setup.multiDay ? Qt::Checked : Qt::Unchecked;
        return {};
    case kChoicesRole:
        if (column == kReleasePlace)
            return releasePoints_;
        // The words for an empty reference come first, so a chosen place can be undone from the
        // same list.
        if (column == kReference)
            return QStringList{SameAsReleaseWords()} + places_;
        if (column == kTieBreak)
            return QStringList{TieBreakWords(TieBreak::EarlierArrival), TieBreakWords(TieBreak::LongerDistance)};
        return {};
    case kSuggestionsRole:
        if (column == kZone) {
            return TimeZoneNames();
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == kArrivals || column == kSlowestSpeed || column == kClosesAfter)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // Grey sets the words for an empty reference apart from a real place name.
        if (column == kReference && setup.referencePlace.isEmpty())
            return QBrush(QColor(0x70, 0x70, 0x70));
        return {};
    case Qt::ToolTipRole:
        if (column == kRelease || column == kClosing)
            return QStringLiteral("比赛时区的本地时间，如 2024-05-01 07:30 或 2024/5/1 7:30:00；截止时间可以空着");
        if (column == kMultiDay)
            return QStringLiteral("多日赛只计日出前 %1到日落后 %1的飞行时间").arg(WindowMarginWords());
        if (column == kPrizes)
            return QStringLiteral("入赏的比例如 20%（按参赛羽数，没有参赛登记时按归巢羽数），或名额如 300；空着不设");
        if (column == kSlowestSpeed)
            return QStringLiteral("分速低于它的不排名，整数米/分，如 800；空着不设");
        if (column == kTieBreak)
            return QStringLiteral("分速相同时谁排前面");
        if (column == kClosesAfter)
            return QStringLiteral("首羽归巢后多少小时截止，如 2 或 1.5；也有截止时间时以早的为准；空着不设");
        return {};
    default:
        return {};
    }
}

// The arrivals count is read-only, and 多日赛 is toggled without opening an editor; the other columns
// take typed text.
Qt::ItemFlags RaceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    switch (index.column()) {
    case kArrivals:
        return base;
    case kMultiDay:
        return base | Qt::ItemIsUserCheckable;
    default:
        return base | Qt::ItemIsEditable;
    }
}

// The one way an edit reaches the book. A column of 0 or more means typed text, which WriteTyped
// is given along with its cell; a negative one means the check box, which has no text to keep.
bool RaceModel::Change(int row, const std::function<void(RaceSetup&)>& change, int column, const QString& text)
{
    const QString name = race(row).setup.name;
    const RaceSetup before = race(row).setup;
    RaceSetup setup = before;
    RaceInfo updated;
    std::optional<UndoStep> step;
    // The edit is applied inside the write, so a reader that throws on bad text is handled like a
    // refusal by the book. `setup` is a copy, so the row is still untouched at that point.
    const auto write = [&] {
        change(setup);
        book().UpdateRace(name, setup, ChangedResults);
        // Read back under the name it has now, so the row shows what the book holds, with its
        // arrivals count.
        updated = book().Race(setup.name);
        // Only a column typed into names its cell; the other is 多日赛.
        if (recording())
            step = RaceEdited(book(), before, setup.name,
                              headerData(column < 0 ? kMultiDay : column, Qt::Horizontal).toString());
    };
    const auto then = [&] {
        races_[static_cast<std::size_t>(row)] = std::move(updated);
        // The row already carries the new name here, so whoever hears `renamed` can find it with
        // RowOf.
        if (setup.name != name) {
            MoveUnsaved(name, setup.name);
            emit renamed(name, setup.name);
        }
        RowChanged(row);
    };
    const bool changed = column < 0 ? Write(write, then) : WriteTyped(row, column, text, write, then);
    if (changed)
        Record(std::move(step));
    return changed;
}

bool RaceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row();
    // Handled before the other roles, so reverting or dropping a new row through this column
    // returns false.
    if (index.column() == kMultiDay) {
        if (role != Qt::CheckStateRole)
            return false;
        const bool multiDay = value.toInt() == Qt::Checked;
        Touched(row);
        return Change(row, [multiDay](RaceSetup& setup) { setup.multiDay = multiDay; });
    }
    // The first revert drops the cell's waiting text; with none left, it removes the row if that
    // is still new.
    if (role == kRevertRole)
        return Drop(row, index.column()) || (IsNew(row) && DropNew(row));
    if (role == kDropNewRole)
        return IsNew(row) && DropNew(row);
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString().trimmed();
    const int column = index.column();
    // Typing the stored value back is the same as Esc.
    if (text == StoredData(index, Qt::EditRole).toString()) {
        // Returns before Touched, so a new race whose editor is closed unchanged is still new.
        Drop(row, column);
        return true;
    }
    // Comes before the write, so even text that is then refused ends the row's time as new.
    Touched(row);
    switch (column) {
    case kName:
        return Change(row, [&text](RaceSetup& setup) { setup.name = text; }, column, text);
    case kReleasePlace:
        return Change(row, [&text](RaceSetup& setup) { setup.releasePlace = text; }, column, text);
    case kRelease:
        // The text is read in the race's own zone, not the computer's.
        return Change(
            row, [&text](RaceSetup& setup) { setup.release = ReadLocalDateTime(text, setup.zone); }, column, text);
    case kReference:
        return Change(
            row,
            [&text](RaceSetup& setup) { setup.referencePlace = text == SameAsReleaseWords() ? QString() : text; },
            column, text);
    case kZone:
        return SetZone(row, text);
    case kClosing:
        // The old closing time is cleared first, so empty text leaves the race without one.
        return Change(
            row,
            [&text](RaceSetup& setup) {
                setup.closing.reset();
                if (!text.isEmpty())
                    setup.closing = ReadLocalDateTime(text, setup.zone);
            },
            column, text);
    // A rule's cell emptied takes the rule away.
    case kPrizes:
        return Change(
            row, [&text](RaceSetup& setup) { setup.prizes = text.isEmpty() ? PrizeRule{} : ReadPrizeRule(text); },
            column, text);
    case kSlowestSpeed:
        return Change(
            row,
            [&text](RaceSetup& setup) {
                setup.slowestSpeed = text.isEmpty() ? std::nullopt : std::optional(ReadSlowestSpeed(text));
            },
            column, text);
    case kTieBreak:
        return Change(row, [&text](RaceSetup& setup) { setup.tieBreak = ReadTieBreak(text); }, column, text);
    case kClosesAfter:
        // Typed in hours but held in milliseconds: 1.5 becomes 5400000.
        return Change(
            row,
            [&text](RaceSetup& setup) {
                setup.closesAfterFirstMs =
                    text.isEmpty() ? std::nullopt : std::optional<qint64>(ReadClosingAfterMs(text));
            },
            column, text);
    default:
        return false;
    }
}

bool RaceModel::SetZone(int row, const QString& text)
{
    const QString name = race(row).setup.name;
    // Every arrival's time is read in the new zone: what that reaches is
    // said first, as for a place's coordinates. A name the book would not
    // take is refused in its cell without a question.
    // Only the arrivals whose results move are counted: none, and there is
    // nothing to ask.
    if (asking() && TimeZoneFault(text).isEmpty()) {
        int changed = 0;
        // The typed text has not been kept anywhere yet. If the count fails or the user says no,
        // announcing the row makes the cell show the stored zone again.
        if (!Read([&] { changed = ZoneReach(book(), name, ReadTimeZone(text)); })) {
            RowChanged(row);
            return false;
        }
        if (changed > 0
            && !Confirmed(QStringLiteral("改动“%1”的时区会改变 %2 条归巢记录的成绩（已经公布的成绩也会变）。"
                                         "保存新时区吗？")
                              .arg(name)
                              .arg(changed))) {
            RowChanged(row);
            return false;
        }
    }
    // The name is read again inside the write, so one that skipped the question above is refused
    // here and dealt with as typed text.
    return Change(row, [&text](RaceSetup& setup) { SetRaceZone(setup, ReadTimeZone(text)); }, kZone, text);
}

int RaceModel::AddRace()
{
    std::optional<QString> releasePoint;
    // Takes the first fitting place in the book's order, not in the user's order of names. The
    // refusal is thrown inside Read so that it is handled like a failed read.
    const bool read = Read([&] {
        // Only a release point: the book refuses a race from a loft.
        for (const Place& place : book().Places()) {
            if (place.coordinates && place.kind == PlaceKind::Release) {
                releasePoint = place.name;
                break;
            }
        }
        if (!releasePoint)
            throw WindowRefusal(QStringLiteral("先在“地点”页添加一个有坐标的司放地"));
    });
    if (!read)
        return -1;
    RaceSetup setup;
    setup.name = FreshName(QStringLiteral("新比赛"), [this](const QString& name) { return RowOf(name) >= 0; });
    setup.releasePlace = *releasePoint;
    // The date is today's in the race's zone, which may differ from the computer's: at UTC+8,
    // 20:00 UTC on 30 April is already 1 May, so the release is set to 07:00 on 1 May.
    const QDate today = QDateTime::currentDateTime().toTimeZone(setup.zone).date();
    setup.release = QDateTime(today, QTime(7, 0), setup.zone);
    std::optional<UndoStep> step;
    // The table is reloaded rather than given a row at the end, so the race lands where the book
    // lists it; that is why its row is looked up by name afterwards.
    if (!Write(
            [&] {
                book().NewRace(setup);
                if (recording())
                    step = RaceAdded(book(), setup.name);
            },
            [this] { Refresh(); }))
        return -1;
    Record(std::move(step));
    MarkNew(setup.name);
    return RowOf(setup.name);
}

bool RaceModel::DropNew(int row)
{
    Touched(row);
    // The race's making is taken back, not followed by a deletion.
    return TakeRow(row, true);
}

// An ordinary removal, with an undo step of its own that brings the race back.
bool RaceModel::RemoveRace(int row)
{
    return TakeRow(row, false);
}

bool RaceModel::TakeRow(int row, bool withdraws)
{
    // Copied because the row it comes from is erased before the tag is made.
    const QString name = race(row).setup.name;
    std::optional<RemovedRace> removed;
    // TakeRace hands back what it removed, and the undo step is built from that, since the row
    // alone holds only the setup and a count of arrivals.
    const bool gone = Write([&] { removed = book().TakeRace(name); },
                            [&] {
                                beginRemoveRows({}, row, row);
                                races_.erase(races_.begin() + row);
                                endRemoveRows();
                            });
    if (!gone)
        return false;
    UndoStep step = RaceRemoved(std::move(*removed));
    // Only a withdrawn new race gets the tag, such as "race:新比赛"; the prefix keeps it apart from a
    // place of the same name.
    if (withdraws) {
        step.tag = QStringLiteral("race:") + name;
        step.withdraws = true;
    }
    Record(std::move(step));
    return true;
}

}  // namespace kongju

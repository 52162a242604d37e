#include "ui/book/place_model.hpp"

#include "calc/air_distance.hpp"
#include "club/book_error.hpp"

#include <QBrush>
#include <QColor>
#include <QSet>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace kongju {

namespace {

CoordinateAxis AxisOf(int column)
{
    return column == PlaceModel::kLongitude ? CoordinateAxis::Longitude : CoordinateAxis::Latitude;
}

QString AxisWord(int column)
{
    return column == PlaceModel::kLongitude ? QStringLiteral("经度") : QStringLiteral("纬度");
}

// Where an angle sorts: its decimal degrees, places without coordinates
// (or with numbers past reading) last.
double SortDegrees(const std::optional<PlaceCoordinates>& coordinates, int column)
{
    constexpr double kLast = std::numeric_limits<double>::infinity();
    if (!coordinates)
        return kLast;
    try {
        return DmsToDegrees(
            CoordinateValue(column == PlaceModel::kLongitude ? coordinates->longitude : coordinates->latitude));
    } catch (const std::exception&) {
        return kLast;
    }
}

// A 棚号 as a club reads it: each run of digits padded, so that 3 sorts
// before 12 and A-9 before A-10.
QString NumberSortKey(const QString& number)
{
    QString key;
    qsizetype at = 0;
    while (at < number.size()) {
        if (!number[at].isDigit()) {
            key += number[at++];
            continue;
        }
        const qsizetype start = at;
        while (at < number.size() && number[at].isDigit())
            ++at;
        key += number.mid(start, at - start).rightJustified(20, u'0');
    }
    return key;
}

bool SameCoordinates(const std::optional<PlaceCoordinates>& a, const std::optional<PlaceCoordinates>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->longitude == b->longitude && a->latitude == b->latitude;
}

}  // namespace

PlaceModel::PlaceModel(Book& book, ErrorReporter report, QObject* parent)
    : BookTableModel(book, std::move(report),
                     {QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("鸽主"), QStringLiteral("棚号"),
                      QStringLiteral("经度"), QStringLiteral("纬度")},
                     parent)
{
    Refresh();
}

int PlaceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

void PlaceModel::Refresh()
{
    std::vector<Place> places;
    if (!Read([&] { places = book().Places(); }))
        return;
    // Release points first, as the book gives them, then names in the
    // user's order: the book's is by character code, which is no order a
    // reader of Chinese knows.
    std::stable_sort(places.begin(), places.end(), [this](const Place& a, const Place& b) {
        if (a.kind != b.kind)
            return a.kind == PlaceKind::Release;
        return collator().compare(a.name, b.name) < 0;
    });
    beginResetModel();
    places_ = std::move(places);
    // Typed text stays with its place as long as the place is there.
    QSet<QString> names;
    for (const Place& place : places_)
        names.insert(place.name);
    KeepOnly(names);
    endResetModel();
}

int PlaceModel::RowOf(const QString& name) const
{
    const auto found =
        std::find_if(places_.begin(), places_.end(), [&name](const Place& place) { return place.name == name; });
    return found == places_.end() ? -1 : static_cast<int>(found - places_.begin());
}

QString PlaceModel::StoredText(int row, int column) const
{
    const Place& stored = place(row);
    switch (column) {
    case kName:
        return stored.name;
    case kKind:
        return KindWords(stored.kind);
    case kOwner:
        return stored.owner;
    case kNumber:
        return stored.number;
    case kLongitude:
        return stored.coordinates ? AngleText(stored.coordinates->longitude) : QString();
    case kLatitude:
        return stored.coordinates ? AngleText(stored.coordinates->latitude) : QString();
    default:
        return QString();
    }
}

QString PlaceModel::CellText(int row, int column) const
{
    const Unsaved* unsaved = UnsavedAt(row, column);
    return unsaved ? unsaved->text : StoredText(row, column);
}

QVariant PlaceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    if (auto unsaved = UnsavedData(row, column, role))
        return *unsaved;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return StoredText(row, column);
    case kSortRole:
        if (column == kLongitude || column == kLatitude)
            return SortDegrees(place(row).coordinates, column);
        if (column == kNumber)
            return NumberSortKey(place(row).number);
        return StoredText(row, column);
    case kChoicesRole:
        if (column == kKind)
            return QStringList{KindWords(PlaceKind::Loft), KindWords(PlaceKind::Release)};
        return {};
    case Qt::ToolTipRole:
        if (column == kLongitude || column == kLatitude)
            return QStringLiteral("度、度分或度分秒都可以，如 117.5、117°33′27.5″、117 33 27.5");
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags PlaceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool PlaceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row();
    const int column = index.column();
    if (role == kRevertRole) {
        if (Drop(row, column))
            return true;
        return IsNew(row) && DropNew(row);
    }
    if (role == kDropNewRole)
        return IsNew(row) && DropNew(row);
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString().trimmed();
    // A new row left as it was made (its editor closed by the next
    // Ctrl+N) is still new; anything else typed into it takes it as it is.
    if (text != StoredText(row, column))
        Touched(row);
    switch (column) {
    case kName:
        return Rename(row, text);
    case kKind:
        return SetKind(row, text);
    case kOwner:
    case kNumber:
        return SetClubText(row, column, text);
    case kLongitude:
    case kLatitude:
        return SetCoordinate(row, column, text);
    default:
        return false;
    }
}

bool PlaceModel::Save(int row, int column, const QString& text, const Place& changed)
{
    const Place before = place(row);
    std::optional<UndoStep> step;
    const bool saved = WriteTyped(
        row, column, text,
        [&] {
            book().UpdatePlace(before.name, changed);
            if (recording())
                step = PlaceEdited(book(), before, changed.name, headerData(column, Qt::Horizontal).toString());
        },
        [&] { places_[static_cast<std::size_t>(row)] = changed; });
    Record(std::move(step));
    return saved;
}

bool PlaceModel::Rename(int row, const QString& name)
{
    const QString old = place(row).name;
    if (name == old) {
        Drop(row, kName);
        return true;
    }
    Place changed = place(row);
    changed.name = name;
    if (!Save(row, kName, name, changed))
        return false;
    // Text waiting in the row's cells goes with the new name.
    MoveUnsaved(old, name);
    return true;
}

bool PlaceModel::SetKind(int row, const QString& text)
{
    const std::optional<PlaceKind> kind = ReadKind(text);
    if (!kind) {
        Keep(row, kKind, Unsaved{text, QStringLiteral("“%1”不是地点类型（鸽舍或司放地）").arg(text), true});
        return false;
    }
    if (*kind == place(row).kind) {
        Drop(row, kKind);
        return true;
    }
    Place changed = place(row);
    changed.kind = *kind;
    return Save(row, kKind, text, changed);
}

bool PlaceModel::SetClubText(int row, int column, const QString& text)
{
    if (text == StoredText(row, column)) {
        Drop(row, column);
        return true;
    }
    Place changed = place(row);
    (column == kOwner ? changed.owner : changed.number) = text;
    return Save(row, column, text, changed);
}

bool PlaceModel::SetCoordinate(int row, int column, const QString& text)
{
    const QString name = place(row).name;
    const int other = column == kLongitude ? kLatitude : kLongitude;
    // An editor left as it was opened over a stored value. Text the book
    // has not taken is looked at again: what it waited for may be there now.
    if (!UnsavedAt(row, column) && text == StoredText(row, column))
        return true;
    Drop(row, column);
    const QString otherText = CellText(row, other);
    const auto keep = [&](const QString& message, bool bad) {
        Keep(row, column, Unsaved{text, message, bad});
        return false;
    };

    Place changed = place(row);
    if (text.isEmpty() && otherText.isEmpty()) {
        changed.coordinates.reset();
    } else {
        std::optional<CoordinateText> mine;
        if (text.isEmpty())
            return keep(QStringLiteral("%1空着：经度和纬度要么都填，要么都空着").arg(AxisWord(column)), false);
        try {
            mine = SplitBookCoordinate(text, AxisOf(column));
        } catch (const CoordinateError& error) {
            return keep(error.message(), true);
        }
        if (otherText.isEmpty())
            return keep(QStringLiteral("还要填%1才能保存").arg(AxisWord(other)), false);
        if (const Unsaved* waiting = UnsavedAt(row, other); waiting && waiting->bad)
            return keep(QStringLiteral("%1有误，改好后一起保存").arg(AxisWord(other)), false);
        // The other cell is stored, or typed and readable.
        const CoordinateText theirs = SplitCoordinate(otherText, AxisOf(other));
        changed.coordinates = column == kLongitude ? PlaceCoordinates{*mine, theirs} : PlaceCoordinates{theirs, *mine};
    }
    if (SameCoordinates(changed.coordinates, place(row).coordinates)) {
        Drop(row, other);
        return true;
    }
    if (asking()) {
        // Published results move with the place: say how far first.
        PlaceUse use;
        if (!Read([&] { use = book().CoordinateUse(name); })) {
            RowChanged(row);
            return false;
        }
        if (use.races > 0
            && !Confirmed(QStringLiteral("改动“%1”的坐标会改变 %2 场比赛、%3 条归巢记录的成绩（已经公布的成绩也会变）。"
                                        "保存新坐标吗？")
                             .arg(name)
                             .arg(use.races)
                             .arg(use.arrivals))) {
            RowChanged(row);
            return false;
        }
    }
    if (!Save(row, column, text, changed))
        return false;
    Drop(row, other);
    RowChanged(row);
    return true;
}

int PlaceModel::AddPlace()
{
    const QString name =
        FreshName(QStringLiteral("新地点"), [this](const QString& candidate) { return RowOf(candidate) >= 0; });
    const Place place{name, PlaceKind::Loft, std::nullopt};
    const int row = rowCount();
    std::optional<UndoStep> step;
    const bool added = Write([&] {
                                 book().AddPlace(place);
                                 if (recording())
                                     step = PlaceAdded(book(), name);
                             },
                             [&] {
                                 beginInsertRows({}, row, row);
                                 places_.push_back(place);
                                 endInsertRows();
                             });
    if (!added)
        return -1;
    Record(std::move(step));
    MarkNew(name);
    return row;
}

bool PlaceModel::DropNew(int row)
{
    const QString name = place(row).name;
    Touched(row);
    // The row's adding is taken back, not followed by a removal.
    UndoStep step = PlacesRemoved({place(row)});
    step.tag = QStringLiteral("place:") + name;
    step.withdraws = true;
    const bool dropped = Write([&] { book().RemovePlace(name); },
                               [&] {
                                   beginRemoveRows({}, row, row);
                                   places_.erase(places_.begin() + row);
                                   endRemoveRows();
                               });
    if (dropped)
        Record(std::move(step));
    return dropped;
}

bool PlaceModel::RemovePlaces(const QList<int>& rows)
{
    QStringList names;
    std::vector<Place> removed;
    for (const int row : rows) {
        names.append(place(row).name);
        removed.push_back(place(row));
    }
    if (names.isEmpty() || !Write([&] { book().RemovePlaces(names); }, [this] { Refresh(); }))
        return false;
    Record(PlacesRemoved(std::move(removed)));
    return true;
}

ImportSummary PlaceModel::PutPlaces(const std::vector<PlaceRow>& rows)
{
    // The table may be behind the book: what the rows change is read from
    // the book itself.
    std::vector<std::pair<QString, std::optional<Place>>> before;
    if (recording())
        for (const PlaceRow& row : rows)
            before.emplace_back(row.place.name, StoredPlace(book(), row.place.name));
    const ImportSummary summary = book().PutPlaces(rows);
    std::optional<UndoStep> step;
    if (recording())
        step = PlacesPut(book(), before, QStringLiteral("粘贴 %1 个地点").arg(rows.size()));
    Refresh();
    emit edited();
    Record(std::move(step));
    return summary;
}

}  // namespace kongju

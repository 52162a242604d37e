/*
 * Keeps the table of a race's days in step with the results sheet, and writes typed sunrise and
 * sunset times to the book. Follow copies the days, zone and note out of the ResultModel when
 * sheetChanged arrives, and data answers from that copy unless a cell holds unsaved text. Edits
 * travel the other way: setData and UseComputed change the book and pass on Refresh, which asks
 * the results to read again and so leads back to Follow. Both hand over an undo step only after a
 * successful write.
 */
#include "ui/book/day_model.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "ui/book/result_model.hpp"

#include <QBrush>
#include <QColor>
#include <QFont>


namespace kongju {

DayModel::DayModel(Book& book, ErrorReporter report, ResultModel& results, QObject* parent)
    : BookTableModel(book, std::move(report),
                     {QStringLiteral("日期"), QStringLiteral("日出"), QStringLiteral("日落"), QStringLiteral("来源"),
                      QStringLiteral("飞行窗口")},
                     parent),
      results_(results)
{
    // The signal tells only of later sheets, so Follow is also called once by hand to take up what
    // the results hold already.
    connect(&results_, &ResultModel::sheetChanged, this, &DayModel::Follow);
    Follow();
}

int DayModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(days_.size());
}

void DayModel::Refresh()
{
    // Nothing is reloaded here: new days arrive through sheetChanged and Follow.
    results_.Refresh();
}

void DayModel::Follow()
{
    QList<SheetDay> days;
    // Stays empty when days are listed; otherwise it says why there are none.
    QString note;
    const auto& sheet = results_.sheet();
    const QString& race = results_.race();
    if (race.isEmpty())
        note = QStringLiteral("选一场比赛，这里列出它每天的日出日落和飞行窗口。");
    else if (!sheet)
        note = results_.note();  // a race the book cannot time yet
    else if (!sheet->multiDay)
        note = QStringLiteral("“%1”是单日赛：飞行时间从司放算到归巢，不看日出日落。").arg(race);
    else
        days = sheet->days;
    // Without a sheet the former zone stays, which does no harm: days_ is then empty and has no
    // time to convert.
    if (sheet)
        zone_ = sheet->zone;
    const auto dates = [](const QList<SheetDay>& list) {
        QList<QDate> all;
        for (const SheetDay& day : list)
            all.append(day.date);
        return all;
    };
    // Dates alone decide between updating in place and a reset. Two empty lists of the same race
    // also match, so the first Follow with no race chosen only sets the note.
    const bool sameRace = race == race_;
    if (sameRace && dates(days) == dates(days_)) {
        // The same days with new times, as after an edit in this table: the
        // rows stay, and so does the editor Tab has just opened in the next
        // cell.
        days_ = std::move(days);
        note_ = note;
        if (!days_.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    } else {
        // Views must hear of the reset before days_ changes, as the number of rows may change with
        // it.
        beginResetModel();
        days_ = std::move(days);
        note_ = note;
        race_ = race;
        // Keys are dates, not row numbers, so text typed for 2024-05-02 stays with that day even
        // if its row moves. They are taken after days_ is replaced, because RowKey reads the new
        // list.
        QSet<QString> kept;
        for (int row = 0; row < rowCount(); ++row)
            kept.insert(RowKey(row));
        // Text typed for another race's days has nothing to wait for.
        KeepOnly(sameRace ? kept : QSet<QString>());
        endResetModel();
    }
    emit noteChanged(note_);
}

QVariant DayModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Text not yet saved wins over the stored value; StoredData alone knows what the sheet says,
    // which setData needs for its comparison.
    if (auto unsaved = UnsavedData(index.row(), index.column(), role))
        return *unsaved;
    return StoredData(index, role);
}

QVariant DayModel::StoredData(const QModelIndex& index, int role) const
{
    const SheetDay& day = days_[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    // Sorting uses the shown text; ISO dates sort correctly that way.
    case kSortRole:
        switch (column) {
        case kDate:
            return day.date.toString(Qt::ISODate);
        case kSunrise:
            return day.sunrise ? ClockOnDay(day.date, Local(*day.sunrise)) : QStringLiteral("—");
        case kSunset:
            return day.sunset ? ClockOnDay(day.date, Local(*day.sunset)) : QStringLiteral("—");
        case kSource:
            return day.official ? QStringLiteral("官方") : QStringLiteral("计算");
        case kWindow:
            // The window is a pair: close is read without a test of its own, so a day with open
            // set must have close set too.
            if (!day.open)
                return QStringLiteral("无（不计飞行时间）");
            return WindowSpanText(day.date, Local(*day.open), Local(*day.close));
        }
        return {};
    case Qt::FontRole:
        // Bold marks the official times and their source, not the date or the window derived from
        // them.
        if (day.official && (column == kSunrise || column == kSunset || column == kSource)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ToolTipRole:
        if (column == kSunrise || column == kSunset)
            return QStringLiteral("输入俱乐部公布的时间（如 5:12）即成为当天的官方时间，优先于计算值");
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DayModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return index.column() == kSunrise || index.column() == kSunset ? base | Qt::ItemIsEditable : base;
}

bool DayModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row();
    // Reverting comes under a role of its own and must be handled before the edit role check turns
    // it away.
    if (role == kRevertRole)
        return Drop(row, index.column());
    if (role != Qt::EditRole)
        return false;
    // A copy, not a reference: the write below changes days_[row], and a refresh can replace the
    // whole list.
    const SheetDay day = days_[row];
    const QString text = value.toString().trimmed();
    // Typing the shown time back is the same as Esc.
    if (text == StoredData(index, Qt::EditRole).toString()) {
        Drop(row, index.column());
        return true;
    }
    std::optional<UndoStep> step;
    const bool saved = WriteTyped(row, index.column(), text, [&] {
        const QTime typed = ReadTimeOfDay(text);
        const bool sunrise = index.column() == kSunrise;
        const std::optional<EpochMs>& otherInstant = sunrise ? day.sunset : day.sunrise;
        // The book stores both times together, so the one not typed is taken from the day. Typing
        // 5:12 as sunrise beside a sunset of 19:03 saves the pair 5:12 and 19:03. A sunset at
        // 00:20 of the next date counts as missing, since a bare time would put it on the wrong
        // day.
        const std::optional<QDateTime> other =
            otherInstant ? std::optional(Local(*otherInstant)) : std::nullopt;
        // A day the sun does not rise or set on has no other time to keep.
        const QTime otherTime = other && other->date() == day.date ? other->time() : QTime();
        if (!otherTime.isValid())
            throw BookError(QStringLiteral("%1 没有算出当天的%2，请用 kongju sun set 输入当天的官方日出和日落")
                                .arg(day.date.toString(Qt::ISODate), sunrise ? QStringLiteral("日落")
                                                                             : QStringLiteral("日出")));
        const QString race = results_.race();
        // Must be read before SetSunTimes overwrites it; without it the undo step would not know
        // what to go back to.
        const std::optional<OfficialSunTimes> before =
            recording() ? StoredSunTimes(book(), race, day.date) : std::nullopt;
        book().SetSunTimes(race, day.date, sunrise ? typed : otherTime, sunrise ? otherTime : typed);
        // The sheet with the new times is worked out behind the table: until
        // it comes, the day holds what was saved, so that the other time,
        // typed next, is saved beside it and not beside the old one.
        SheetDay& saved = days_[row];
        (sunrise ? saved.sunrise : saved.sunset) = QDateTime(day.date, typed, zone_).toMSecsSinceEpoch();
        saved.official = true;
        if (recording())
            step = SunTimesChanged(race, day.date, before, StoredSunTimes(book(), race, day.date));
    }, [this] { Refresh(); });
    // Still empty when nothing is being recorded.
    if (saved)
        Record(std::move(step));
    return saved;
}

bool DayModel::UseComputed(int row)
{
    // Date and race are copied first, as the refresh may replace days_ while the row number stays
    // the same. The row itself is not checked, so callers must pass an existing one.
    const QDate date = days_[row].date;
    const QString race = results_.race();
    std::optional<UndoStep> step;
    const bool done = Write(
        [&] {
            const std::optional<OfficialSunTimes> before =
                recording() ? StoredSunTimes(book(), race, date) : std::nullopt;
            book().RemoveSunTimes(race, date);
            // A day without stored official times has nothing to bring back, so no step is made
            // for it.
            if (before)
                step = SunTimesChanged(race, date, before, std::nullopt);
        },
        [this] { Refresh(); });
    if (done)
        Record(std::move(step));
    return done;
}

}  // namespace kongju

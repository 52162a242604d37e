#pragma once
// The days of the selected multi-day race: each date's sunrise and sunset,
// computed at the reference place or entered as the club's official times,
// and the flying window counted. Typing a time over a computed one makes
// that date's times official; "恢复计算值" drops them again. The days are
// those of the results sheet the 成绩 table shows, worked out once for both.

#include "results/result_sheet.hpp"
#include "ui/book/table_model.hpp"

namespace kongju {

class ResultModel;

class DayModel : public BookTableModel {
    Q_OBJECT
public:
    enum Column { kDate, kSunrise, kSunset, kSource, kWindow };

    // Shows the days of `results`' race, following it.
    DayModel(Book& book, ErrorReporter report, ResultModel& results, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Reads the book again through the results, which follow.
    void Refresh() override;
    // Why there are no days to show, or "".
    const QString& note() const { return note_; }
    bool official(int row) const { return days_[row].official; }
    // Back to computed sunrise and sunset for the day of `row`.
    bool UseComputed(int row);

signals:
    void noteChanged(const QString& note);

private:
    QString RowKey(int row) const override { return days_[row].date.toString(Qt::ISODate); }
    QVariant StoredData(const QModelIndex& index, int role) const;
    void Follow();
    // A time of days_ in the race's zone.
    QDateTime Local(EpochMs time) const { return QDateTime::fromMSecsSinceEpoch(time, zone_); }

    ResultModel& results_;
    QList<SheetDay> days_;
    QTimeZone zone_;  // the race's, in which days_ are shown
    QString note_;
    QString race_;  // whose days are shown
};

}  // namespace kongju

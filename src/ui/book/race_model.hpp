#pragma once
// The 比赛 table: one race a row, every part of its setup edited in place.
// Times are local wall-clock times in the race's zone, typed as
// "yyyy-MM-dd HH:mm[:ss]"; a new zone keeps the wall-clock times. The club's
// rules for the race (入赏, 最低分速, 同速, 首羽后截止) are typed as the
// command line takes them; empty leaves a rule out.

#include "ui/book/table_model.hpp"

#include <vector>

namespace kongju {

class RaceModel : public BookTableModel {
    Q_OBJECT
public:
    enum Column {
        kName,
        kReleasePlace,
        kRelease,
        kMultiDay,
        kReference,
        kZone,
        kClosing,
        kPrizes,
        kSlowestSpeed,
        kTieBreak,
        kClosesAfter,
        kArrivals
    };

    RaceModel(Book& book, ErrorReporter report, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void Refresh() override;

    const RaceInfo& race(int row) const { return races_[static_cast<std::size_t>(row)]; }
    int RowOf(const QString& name) const;
    // A race from the first release point with coordinates, released today
    // at 07:00, under a name no race has; its row, or -1.
    int AddRace();
    bool RemoveRace(int row);

signals:
    void renamed(const QString& from, const QString& to);

private:
    QString RowKey(int row) const override { return race(row).setup.name; }
    QVariant StoredData(const QModelIndex& index, int role) const;
    // The zone typed into the row's 时区 cell, asking first when the race
    // has arrivals.
    bool SetZone(int row, const QString& text);
    // Takes the race AddRace made away again, as if it never was.
    bool DropNew(int row);
    // Takes the race of `row` out of the book, as one step or (`withdraws`)
    // as taking back the step that made it.
    bool TakeRow(int row, bool withdraws);
    // `column` and `text`: the cell typed into, which keeps a refused text.
    bool Change(int row, const std::function<void(RaceSetup&)>& change, int column = -1,
                const QString& text = {});

    std::vector<RaceInfo> races_;
    QStringList releasePoints_;  // with coordinates: the ones a race can fly from
    QStringList places_;
};

// The words the reference column shows when the release point is used.
QString SameAsReleaseWords();

}  // namespace kongju

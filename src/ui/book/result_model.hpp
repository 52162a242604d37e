#pragma once
// The 成绩 table of one race: the ranked rows by rank, then the unranked
// ones with their reasons, with the very digits of the CSV and the printed
// sheet. The first three ranks stand out, and so do the prize rows (入赏);
// numbers are right-aligned.

#include "ui/book/table_model.hpp"

#include <optional>

namespace kongju {

class ResultModel : public BookTableModel {
    Q_OBJECT
public:
    // As ResultColumn orders them.
    enum Column { kRank, kRing, kOwner, kLoft, kMetres, kArrival, kSeconds, kSpeed, kPrize, kNote };

    ResultModel(Book& book, ErrorReporter report, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void Refresh() override;

    void SetRace(const QString& race);
    const QString& race() const { return race_; }
    // Empty when there is no race or the book cannot work it out (note()).
    const std::optional<ResultSheet>& sheet() const { return sheet_; }
    const QString& note() const { return note_; }
    const SheetRow& row(int row) const;

signals:
    void sheetChanged();

private:
    QString race_;
    std::optional<ResultSheet> sheet_;
    QString note_;
};

// The lines above the table: release point and time, closing, flying
// windows, how many birds are ranked and, where the race has them, how many
// were entered and homed and how many win a prize; counts as `numbers`
// writes them.
QString SheetSummary(const ResultSheet& sheet, const QLocale& numbers = QLocale::c());

}  // namespace kongju

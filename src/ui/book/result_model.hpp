#pragma once
// The 成绩 table of one race: the ranked rows by rank, then the unranked
// ones with their reasons, with the very digits of the CSV and the printed
// sheet. The first three ranks stand out, and so do the prize rows (入赏);
// numbers are right-aligned.
//
// A race of a million birds takes seconds to work out, so the sheet is
// worked out on a thread of its own, over a connection of its own, while
// the sheet before it stays shown; and its rows reach the view a batch at a
// time, as the view scrolls to them, unless a sort or a filter needs them
// all (SetWhole).

#include "report/chart_data.hpp"
#include "results/result_sheet.hpp"
#include "ui/book/table_model.hpp"

#include <QFutureWatcher>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>
#include <utility>

namespace kongju {

class ResultModel : public BookTableModel {
    Q_OBJECT
public:
    // As ResultColumn orders them.
    enum Column { kRank, kRing, kOwner, kLoft, kMetres, kArrival, kSeconds, kSpeed, kPrize, kNote };

    // Rows handed to the view at a time.
    static constexpr int kBatch = 2000;

    ResultModel(Book& book, ErrorReporter report, QObject* parent = nullptr);
    // Waits for a sheet under way: nothing of its work outlives the model.
    ~ResultModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Starts working the sheet out again; sheetChanged() says when it is
    // shown. A request made while one is worked out is worked out after it,
    // and only the newest is shown.
    void Refresh() override;

    void SetRace(const QString& race);
    // The race whose sheet (or note) is shown; the one asked for last may
    // still be worked out.
    const QString& race() const { return race_; }
    // Empty when there is no race or the book cannot work it out (note()).
    // While a new sheet is worked out for a table that shows only its first
    // rows (not whole()), the old sheet keeps only the rows shown: a big
    // race would otherwise be held twice. rankedCount() stays whole.
    const std::optional<ResultSheet>& sheet() const { return sheet_; }
    // What the sheet's pictures draw, counted with the sheet; null without
    // one. Shared: a chart keeps it while it paints.
    const std::shared_ptr<const ChartFigures>& charts() const { return charts_; }
    // The ranked birds of the sheet shown.
    qsizetype rankedCount() const { return ranked_; }
    const QString& note() const { return note_; }
    const SheetRow& row(int row) const;
    // Every row of the sheet, handed to the view or not.
    int totalRows() const;
    // The rows of the birds of `rings` in the whole sheet, handed out or
    // not, by ring; a ring not in the sheet is not there. One pass over the
    // sheet, however many rings.
    QHash<QString, int> RowsOf(const QSet<QString>& rings) const;
    // Hands the view every row up to `row`.
    void FetchTo(int row);
    // A sheet is being worked out.
    bool busy() const { return running_; }
    // The sheet of `race` as the book has it now, for export and printing:
    // the one shown when it is whole, of the newest request, and the book
    // has not moved since it was asked for (neither another connection,
    // Book::DataVersion, nor this one, Book::WritesHere); otherwise worked
    // out again here. Throws what ResultsOf throws.
    ResultSheet SheetNow(const QString& race);
    // The book's connection was opened again (after a dialog): its version
    // says nothing of what was read through the old one, so the sheet shown
    // is worked out again for the next export.
    void ForgetVersion() { shownStamp_.reset(); }
    // Sheets asked of the book so far, on the worker or here.
    int workedOut() const { return workedOut_; }

signals:
    void sheetChanged();
    void busyChanged(bool busy);

protected:
    void FetchAll() override;

private:
    // Where the book stood when a sheet was asked for.
    using Stamp = std::pair<qint64, qint64>;
    struct Outcome {
        quint64 generation = 0;
        std::optional<Stamp> stamp;
        QString race;
        std::optional<ResultSheet> sheet;
        std::shared_ptr<const ChartFigures> charts;
        QString note;
    };

    void Start();
    // Null when the book cannot say (a damaged file): nothing is reused.
    std::optional<Stamp> StampNow();
    void Arrived();
    void Show(Outcome outcome);
    // The rows let go of, for the worker to free.
    struct Dropped {
        QList<SheetRow> ranked, unranked;
    };
    Dropped KeepOnlyShownRows();

    QString wanted_;  // the race asked for
    QString race_;    // the race shown
    std::optional<ResultSheet> sheet_;
    std::shared_ptr<const ChartFigures> charts_;
    QString note_;
    quint64 shownGeneration_ = 0;
    std::optional<Stamp> shownStamp_;
    int workedOut_ = 0;
    int fetched_ = 0;
    qsizetype ranked_ = 0;
    // Each request counts up; a sheet worked out for an older one is dropped.
    quint64 generation_ = 0;
    bool running_ = false;
    bool again_ = false;  // asked for again while one was worked out
    QFutureWatcher<Outcome>* watcher_;
};

// The lines above the table: release point and time, closing, flying
// windows, how many birds are ranked and, where the race has them, how many
// were entered and homed and how many win a prize; counts as `numbers`
// writes them.
QString SheetSummary(const ResultSheet& sheet, const QLocale& numbers = QLocale::c());

}  // namespace kongju

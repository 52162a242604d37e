#include "ui/book/results_page.hpp"

#include "report/charts.hpp"
#include "report/results_pdf.hpp"
#include "ui/book/arrival_dialog.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/chart_view.hpp"
#include "ui/book/page_parts.hpp"
#include "ui/book/result_model.hpp"
#include "ui/book/window_layout.hpp"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace kongju {

ResultsPage::ResultsPage(ResultModel* results, const Actions& actions, QWidget* parent)
    : QWidget(parent), results_(results), actions_(actions)
{
    filter_ = FilterBox(QStringLiteral("环号、鸽舍或备注"));
    table_ = new BookTable(results_, filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    raceChoice_ = new QComboBox;
    raceChoice_->setMinimumContentsLength(12);
    raceChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    summary_ = new QLabel;
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    arrivalChart_ = new ChartView(QStringLiteral("归巢进度（计名次的鸽子）"));
    speedChart_ = new ChartView(QStringLiteral("分速分布"));
    charts_ = new QWidget;
    auto* chartLayout = new QHBoxLayout(charts_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(arrivalChart_);
    chartLayout->addWidget(speedChart_);
    // The table takes the room; the charts may be dragged shut, or put
    // away from the 视图 menu.
    split_ = new QSplitter(Qt::Vertical);
    split_->addWidget(table_);
    split_->addWidget(charts_);
    split_->setStretchFactor(0, 3);
    split_->setStretchFactor(1, 2);
    split_->setCollapsible(0, false);
    split_->setCollapsible(1, true);
    // The race's hand changes under its results, folded away when unticked.
    changeLog_ = new QStandardItemModel(this);
    auto* changeTable = new QTableView;
    changeTable->setObjectName(QStringLiteral("changeLogTable"));
    changeTable->setModel(changeLog_);
    NameCornerButton(changeTable);
    changeTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    changeTable->setTabKeyNavigation(false);
    changeTable->horizontalHeader()->setStretchLastSection(true);
    // A log is a few lines: its columns are read whole, not cut to "2026-…".
    changeTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The window still fits a small screen: the log gives its room up first.
    changeTable->setMinimumHeight(1);
    changeLogBox_ = new QGroupBox(QStringLiteral("更正记录"));
    changeLogBox_->setCheckable(true);
    auto* changeLayout = new QVBoxLayout(changeLogBox_);
    changeLayout->setContentsMargins(0, 0, 0, 0);
    changeLayout->addWidget(changeTable);
    connect(changeLogBox_, &QGroupBox::toggled, changeTable, &QWidget::setVisible);
    split_->addWidget(changeLogBox_);
    split_->setCollapsible(2, true);
    ShowLogRowsWhenFilled(split_, changeTable);
    layout_ = new QVBoxLayout(this);
    // The buttons in a row of their own, the race, its summary and the
    // filter under them: in one row, at the window's first size, the
    // exports and the prints waited behind », with no room for Excel.
    layout_->addLayout(ButtonRow({Button(actions.importEntries), Button(actions.entries), Button(actions.importArrivals),
                                  nullptr, Button(actions.addArrival), Button(actions.editArrival),
                                  Button(actions.removeArrival), nullptr, Button(actions.exportCsv),
                                  Button(actions.exportXlsx), Button(actions.exportPdf), nullptr,
                                  Button(actions.printPreview), Button(actions.print)},
                                 nullptr));
    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(new QLabel(QStringLiteral("比赛：")));
    sheetRow->addWidget(raceChoice_);
    sheetRow->addWidget(summary_, 1);
    sheetRow->addWidget(new QLabel(QStringLiteral("筛选：")));
    sheetRow->addWidget(filter_);
    layout_->addLayout(sheetRow);
    layout_->addWidget(split_);
}

void ResultsPage::ShowState(const QLocale& numbers, bool raceChosen, bool writable)
{
    const auto& sheet = results_->sheet();
    if (sheet) {
        summary_->setStyleSheet(QString());
        summary_->setText(SheetSummary(*sheet, numbers));
    } else {
        summary_->setStyleSheet(results_->race().isEmpty() ? QString()
                                                               : QStringLiteral("color: #a03020;"));
        summary_->setText(results_->note());
    }
    for (QAction* action : {actions_.exportCsv, actions_.exportXlsx, actions_.exportPdf, actions_.printPreview, actions_.print})
        action->setEnabled(sheet.has_value());
    actions_.importArrivals->setEnabled(raceChosen && writable);
    actions_.importEntries->setEnabled(raceChosen && writable);
    for (QAction* hand : {actions_.addArrival, actions_.editArrival, actions_.removeArrival})
        hand->setEnabled(raceChosen && writable);
    FillChangeLog(*changeLog_, sheet ? &*sheet : nullptr);
    changeLogBox_->setTitle(sheet && !sheet->changes.isEmpty()
                                ? QStringLiteral("更正记录（%1 条）").arg(sheet->changes.size())
                                : QStringLiteral("更正记录"));
    const std::shared_ptr<const ChartFigures> charts = results_->charts();
    if (!sheet || !charts) {
        arrivalChart_->SetPainting(nullptr);
        speedChart_->SetPainting(nullptr);
        return;
    }
    // Counted with the sheet, off this thread: the draw only paints.
    const QFont font = SheetFont(8);
    arrivalChart_->SetPainting([charts, font](QPainter& painter, const QRectF& rect) {
        PaintArrivalSteps(painter, rect, charts->arrivals, charts->steps, font);
    });
    speedChart_->SetPainting([charts, font](QPainter& painter, const QRectF& rect) {
        PaintSpeedBins(painter, rect, charts->bins, charts->speeds, font);
    });
}

void ResultsPage::KeepPlace()
{
    kept_ = {};
    if (!results_->sheet())
        return;
    kept_.race = results_->race();
    for (const int row : table_->SelectedRows())
        kept_.rings.append(results_->row(row).ring);
    if (const int row = PickedRow(); row >= 0) {
        kept_.current = results_->row(row).ring;
        kept_.column = table_->currentIndex().column();
    }
    kept_.scroll = table_->verticalScrollBar()->value();
}

void ResultsPage::RestorePlace()
{
    const Place kept = std::exchange(kept_, {});
    // Whatever Qt made current over the new rows picks no bird.
    table_->selectionModel()->clear();
    if (kept.race.isEmpty() || kept.race != results_->race() || !results_->sheet())
        return;
    // A whole table picked (Ctrl+A over a big race) is looked up in one
    // pass and put back as runs of rows, not a range for each bird.
    const QHash<QString, int> rows = results_->RowsOf({kept.rings.cbegin(), kept.rings.cend()});
    if (rows.isEmpty())
        return;
    results_->FetchTo(*std::max_element(rows.cbegin(), rows.cend()));
    QList<int> shown;
    for (const int row : rows) {
        const QModelIndex at = table_->proxy()->mapFromSource(results_->index(row, 0));
        if (at.isValid())  // not filtered away
            shown.append(at.row());
    }
    std::sort(shown.begin(), shown.end());
    QItemSelection selection;
    const int lastColumn = results_->columnCount() - 1;
    for (qsizetype first = 0; first < shown.size();) {
        qsizetype last = first;
        while (last + 1 < shown.size() && shown[last + 1] == shown[last] + 1)
            ++last;
        QAbstractItemModel* proxy = table_->proxy();
        selection.select(proxy->index(shown[first], 0), proxy->index(shown[last], lastColumn));
        first = last + 1;
    }
    if (selection.isEmpty())
        return;
    QModelIndex current;
    if (const auto found = rows.constFind(kept.current); found != rows.cend())
        current = table_->proxy()->mapFromSource(results_->index(*found, std::max(kept.column, 0)));
    QItemSelectionModel* picked = table_->selectionModel();
    picked->select(selection, QItemSelectionModel::ClearAndSelect);
    if (current.isValid())
        picked->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    // The rows are laid out now, so that the scroll bar has its range.
    table_->doItemsLayout();
    table_->verticalScrollBar()->setValue(kept.scroll);
}

int ResultsPage::PickedRow() const
{
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || !table_->selectionModel()->isRowSelected(current.row(), {}))
        return -1;
    return table_->CurrentRow();
}

}  // namespace kongju

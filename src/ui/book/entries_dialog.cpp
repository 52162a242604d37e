#include "ui/book/entries_dialog.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace kongju {

EntriesDialog::EntriesDialog(QWidget* parent, const QString& race, const std::vector<Entry>& entries,
                             const QLocale& locale, ErrorReporter report, std::function<bool()> clear)
    : QDialog(parent), locale_(locale), report_(std::move(report)), clear_(std::move(clear))
{
    setObjectName(QStringLiteral("entriesDialog"));
    setWindowTitle(QStringLiteral("参赛登记：%1").arg(race));
    model_ = new QStandardItemModel(this);
    auto* proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model_);
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    table = new QTableView;
    table->setObjectName(QStringLiteral("entriesTable"));
    table->setModel(proxy);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSortingEnabled(true);
    table->sortByColumn(-1, Qt::AscendingOrder);  // the order they came, until a header is clicked
    table->horizontalHeader()->setStretchLastSection(true);
    filter = new QLineEdit;
    filter->setObjectName(QStringLiteral("entriesFilter"));
    filter->setPlaceholderText(QStringLiteral("环号、鸽舍或鸽主"));
    filter->setClearButtonEnabled(true);
    connect(filter, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    summary = new QLabel;
    summary->setObjectName(QStringLiteral("entriesSummary"));
    clearButton = new QPushButton(QStringLiteral("清除参赛登记(&C)…"));
    clearButton->setObjectName(QStringLiteral("clearEntriesButton"));
    clearButton->setToolTip(
        QStringLiteral("删掉这场比赛的全部参赛登记（先问一声，不能撤销）；之后每羽归巢的鸽子都排名"));
    clearButton->setAutoDefault(false);
    connect(clearButton, &QPushButton::clicked, this, &EntriesDialog::Clear);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(summary, 1);
    top->addWidget(new QLabel(QStringLiteral("筛选：")));
    top->addWidget(filter);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(clearButton);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table);
    layout->addLayout(bottom);
    Fill(entries);
    resize(620, 420);
    table->setFocus();
}

void EntriesDialog::Fill(const std::vector<Entry>& entries)
{
    model_->clear();
    model_->setHorizontalHeaderLabels({QStringLiteral("环号"), QStringLiteral("鸽舍"), QStringLiteral("鸽主"),
                                       QStringLiteral("羽色"), QStringLiteral("性别"), QStringLiteral("眼砂")});
    for (const Entry& entry : entries) {
        QList<QStandardItem*> row;
        for (const QString& cell : {entry.ring, entry.loft, entry.owner, entry.colour, entry.sex, entry.eye})
            row.append(new QStandardItem(cell));
        model_->appendRow(row);
    }
    summary->setText(entries.empty() ? QStringLiteral("这场比赛没有参赛登记：每羽归巢的鸽子都排名。")
                                     : QStringLiteral("登记参赛 %1 羽；没有登记的鸽子不排名。")
                                           .arg(locale_.toString(static_cast<qint64>(entries.size()))));
    clearButton->setEnabled(clear_ && !entries.empty());
    table->resizeColumnsToContents();
}

void EntriesDialog::Clear()
{
    bool cleared = false;
    Guarded(report_, [this, &cleared] { cleared = clear_ && clear_(); });
    if (cleared)
        Fill({});
}

}  // namespace kongju

#include "ui/book/book_table.hpp"

#include "ui/book/table_model.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <map>

namespace kongju {

namespace {

// Sorts by the model's sort key, text by the model's collation (so that
// names sort as the user's language orders them, pinyin under zh_CN), and
// numbers the rows as they are shown, 1 at the top, whatever the order.
class BookSortProxy : public QSortFilterProxyModel {
public:
    explicit BookSortProxy(BookTableModel* model, QObject* parent) : QSortFilterProxyModel(parent), model_(model) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical) {
            if (role == Qt::DisplayRole)
                return section + 1;
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        }
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

    // A sorted table sorts all of the model's rows, not the first batch.
    void sort(int column, Qt::SortOrder order) override
    {
        model_->SetWhole(column >= 0 || !filterRegularExpression().pattern().isEmpty());
        QSortFilterProxyModel::sort(column, order);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const QVariant a = left.data(sortRole());
        const QVariant b = right.data(sortRole());
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
            return model_->collator().compare(a.toString(), b.toString()) < 0;
        }
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    BookTableModel* model_;
};

}  // namespace

QWidget* BookDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QStringList choices = index.data(kChoicesRole).toStringList();
    const QStringList suggestions = index.data(kSuggestionsRole).toStringList();
    QWidget* editor = nullptr;
    if (!choices.isEmpty()) {
        auto* combo = new QComboBox(parent);
        combo->addItems(choices);
        combo->setMaxVisibleItems(20);
        // A pick from the list is the whole edit.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            auto* self = const_cast<BookDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        editor = combo;
    } else if (!suggestions.isEmpty()) {
        // Free text with the suggestions as completions: what the line shows
        // is what is saved. (An editable combo box kept a list position of
        // its own, and Down moved it to the list's second entry.)
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        auto* completer = new QCompleter(suggestions, line);
        completer->setFilterMode(Qt::MatchContains);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setMaxVisibleItems(20);
        line->setCompleter(completer);
        editor = line;
    } else {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    open_ = editor;
    return editor;
}

void BookDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void BookDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void NameCornerButton(QTableView* table)
{
    // The corner above the row numbers selects the whole table, as in a
    // spreadsheet; Qt leaves that button without a name.
    if (auto* corner = table->findChild<QAbstractButton*>()) {
        corner->setAccessibleName(QStringLiteral("全选"));
        corner->setToolTip(QStringLiteral("选中整个表格"));
    }
}

BookTable::BookTable(BookTableModel* model, QLineEdit* filter, QWidget* parent)
    : QTableView(parent), model_(model), proxy_(new BookSortProxy(model, this)), delegate_(new BookDelegate(this))
{
    proxy_->setSourceModel(model);
    proxy_->setSortRole(kSortRole);
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    setModel(proxy_);
    setItemDelegate(delegate_);
    if (filter) {
        connect(filter, &QLineEdit::textChanged, proxy_, [this](const QString& text) {
            // A filter finds its rows among all of the model's.
            model_->SetWhole(!text.isEmpty() || proxy_->sortColumn() >= 0);
            proxy_->setFilterFixedString(text);
        });
    }

    // The book's own order until a header is clicked.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    // Row numbers as a spreadsheet has them; the header grows with the
    // widest number.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NameCornerButton(this);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // The arrows move between cells; Tab goes on to the tab's next widget
    // (the filter box, the buttons), as in the window's other fields. Tab
    // in an open editor still moves to the next cell.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    connect(model, &QAbstractItemModel::modelReset, this, &BookTable::FitColumns);
    // The sorted column makes room for its arrow; the others keep the
    // widths they have, dragged or not.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int column) {
        if (column >= 0 && columnWidth(column) < HeaderWidth(column))
            setColumnWidth(column, HeaderWidth(column));
    });
}

void BookTable::FinishEditing()
{
    QWidget* editor = openEditor();
    if (!editor)
        return;
    emit delegate_->commitData(editor);
    emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QString BookTable::SelectedText() const
{
    // Rows and columns in the order the view shows them.
    std::map<int, std::map<int, QString>> cells;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (isColumnHidden(index.column()))
            continue;
        cells[index.row()][horizontalHeader()->visualIndex(index.column())] = index.data().toString();
    }
    // Whole rows paste into a spreadsheet as a table: with its header line.
    // A block of cells goes into cells already headed, so it goes alone.
    std::map<int, QString> header;
    for (int column = 0; column < model()->columnCount(); ++column)
        if (!isColumnHidden(column))
            header[horizontalHeader()->visualIndex(column)] =
                model()->headerData(column, Qt::Horizontal).toString();
    const bool wholeRows = !cells.empty() && std::all_of(cells.begin(), cells.end(), [&](const auto& row) {
        return row.second.size() == header.size();
    });
    if (wholeRows)
        cells[-1] = std::move(header);
    QStringList lines;
    for (const auto& [row, columns] : cells) {
        QStringList fields;
        for (const auto& [column, text] : columns) {
            QString field = text;
            field.replace(u'\t', u' ').replace(u'\n', u' ');
            fields.append(field);
        }
        lines.append(fields.join(u'\t'));
    }
    return lines.join(u'\n');
}

QList<int> BookTable::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.append(proxy_->mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int BookTable::CurrentRow() const
{
    const QModelIndex current = proxy_->mapToSource(currentIndex());
    return current.isValid() ? current.row() : -1;
}

void BookTable::GoTo(int row, int column, bool editing)
{
    const QModelIndex index = proxy_->mapFromSource(model_->index(row, column));
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    scrollTo(index);
    if (editing)
        edit(index);
}

int BookTable::HeaderWidth(int column) const
{
    // The header's words and the style's margins, as the header sizes a
    // section; the room of a sort arrow only where the table is sorted.
    // Kept for every column, the arrows took a column's width in twelve
    // and pushed a race's last columns off the window.
    QHeaderView* header = horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = model()->headerData(column, Qt::Horizontal).toString();
    option.fontMetrics = header->fontMetrics();
    const bool sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == column;
    option.sortIndicator = sorted ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
    const QSize size = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
    // The arrow's room as the header reckons it.
    return size.width()
           + (sorted ? size.height() + header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header) : 0);
}

void BookTable::FitColumns()
{
    // Each column as wide as its header and its widest cell; free text past
    // forty characters gives way (its tooltip and a copy have it whole).
    const int widest = fontMetrics().horizontalAdvance(QStringLiteral("0")) * 40;
    fitted_ = 0;
    for (int column = 0; column < model()->columnCount(); ++column) {
        const int header = HeaderWidth(column);
        const int width = std::clamp(sizeHintForColumn(column), header, std::max(header, widest));
        setColumnWidth(column, width);
        if (!isColumnHidden(column))
            fitted_ += width;
    }
    updateGeometry();
}

QSize BookTable::minimumSizeHint() const
{
    // At least its header and a row: Qt's least, the scroll bar's arrows,
    // left the 成绩 tab too tall for a small screen at twice the scale.
    QSize least = QTableView::minimumSizeHint();
    least.setHeight(std::min(least.height(), horizontalHeader()->sizeHint().height()
                                                 + verticalHeader()->defaultSectionSize() + 2 * frameWidth()));
    if (!wholeWidth_)
        return least;
    // Its columns side by side as fitted (not as the last is stretched), the
    // row numbers, the frame and room for a scroll bar down the side.
    const int width = fitted_ + verticalHeader()->sizeHint().width() + 2 * frameWidth()
                      + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {std::max(least.width(), width), least.height()};
}

void BookTable::SetWholeWidth(bool whole)
{
    wholeWidth_ = whole;
    updateGeometry();
}

void BookTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QPersistentModelIndex edited = currentIndex();
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache && edited.isValid())
        model()->setData(edited, QVariant(), kDropNewRole);
}

void BookTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedText());
        event->accept();
        return;
    }
    // Ctrl+Home and Ctrl+End pick the cell they go to, as in a spreadsheet,
    // even when it is current already (Qt makes the first cell current,
    // unpicked, as the table takes the focus): left to Qt they only moved
    // the current cell, and a current row nobody sees highlighted is no
    // bird picked.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && state() != EditingState) {
        const QModelIndex target =
            moveCursor(event->key() == Qt::Key_Home ? MoveHome : MoveEnd, event->modifiers());
        if (target.isValid()) {
            const auto rows = selectionBehavior() == SelectRows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | rows);
            scrollTo(target);
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        model()->setData(currentIndex(), QVariant(), kRevertRole);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace kongju

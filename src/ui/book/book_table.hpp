#pragma once
// A table of the book window as a spreadsheet user expects it: sorted by
// clicking a header (text in the model's collation), filtered by a box,
// edited by typing over a cell, rows numbered down the left, Ctrl+C copying
// the selected cells as tab-separated lines (they paste into a spreadsheet;
// whole rows with the header line), Esc dropping a marked cell's unsaved
// text.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class QLineEdit;
class QSortFilterProxyModel;

namespace kongju {

class BookTableModel;

// Offers a list where the model gives one (kChoicesRole, kSuggestionsRole)
// and remembers the editor it opened, so that the window can commit it.
class BookDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The editor open now, if any.
    QWidget* openEditor() const { return open_; }

private:
    mutable QPointer<QWidget> open_;
};

// Gives the button in `table`'s corner (select all) a name and a tooltip.
void NameCornerButton(QTableView* table);

class BookTable : public QTableView {
    Q_OBJECT
public:
    // Shows `model` through a sorting and filtering proxy; `filter` (may be
    // null) filters every column as its text is typed.
    BookTable(BookTableModel* model, QLineEdit* filter, QWidget* parent = nullptr);

    BookTableModel* bookModel() const { return model_; }
    QSortFilterProxyModel* proxy() const { return proxy_; }

    // Commits the editor that is open, as leaving the cell would: the text
    // is saved whole or, if the model refuses it, not at all.
    void FinishEditing();
    bool editing() const { return state() == QAbstractItemView::EditingState; }
    // The editor open in a cell, or null.
    QWidget* openEditor() const { return editing() ? delegate_->openEditor() : nullptr; }
    // The selected cells as tab-separated lines, in the order shown; whole
    // rows under the header line.
    QString SelectedText() const;
    // The model rows of the selected cells, each once, ascending.
    QList<int> SelectedRows() const;
    // The model row of the current cell, or -1.
    int CurrentRow() const;
    // Makes the model's `row` current (showing column `column`), and starts
    // editing it when `edit`.
    void GoTo(int row, int column, bool edit = false);
    // Column widths fitted to the header and the contents, within reason.
    void FitColumns();
    // A table whose every column is read at once (a few short ones) asks
    // for the room they take side by side, so that a splitter beside it
    // gives way first.
    void SetWholeWidth(bool whole);
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Esc out of an editor on a row just added takes the row away again.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // What the header of `column` takes.
    int HeaderWidth(int column) const;

    BookTableModel* model_;
    QSortFilterProxyModel* proxy_;
    BookDelegate* delegate_;
    bool wholeWidth_ = false;
    int fitted_ = 0;  // the columns' widths as FitColumns set them
};

}  // namespace kongju

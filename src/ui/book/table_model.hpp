#pragma once
// What the book window's tables share: each is a model of our own over the
// race book (no SQL here), with a sort key per cell so that numbers sort as
// numbers, and every write to the book guarded so that a failure reaches the
// error box and never unwinds through Qt.

#include "book/book.hpp"
#include "ui/book/undo_commands.hpp"
#include "ui/error_box.hpp"

#include <QAbstractTableModel>
#include <QCollator>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace kongju {

// Roles the book's tables add to Qt's.
enum BookRole {
    kSortRole = Qt::UserRole,  // what the cell sorts by: numbers as numbers, empty cells last
    kChoicesRole,              // QStringList the cell's editor offers, nothing else
    kSuggestionsRole,          // QStringList offered beside free text
    kRevertRole,               // setData with this role drops text typed but not saved
    kDropNewRole,              // setData with this role takes away a row just added, not yet changed
};

class BookTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    BookTableModel(Book& book, ErrorReporter report, QStringList headers, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the book again.
    virtual void Refresh() = 0;
    // How names sort: as `locale` orders them (pinyin under zh_CN), case
    // aside. The table's own order changes at the next Refresh; until this
    // is called, the default locale's.
    void SetCollation(const QLocale& locale);
    const QCollator& collator() const { return collator_; }
    // Cells holding typed text that is not in the book.
    int UnsavedCells() const { return static_cast<int>(unsaved_.size()); }
    // How every line unsavedKept gives ends.
    static QString UnsavedLineEnd();
    // Drops every cell's typed text, as the user agreed to lose it.
    void ForgetUnsaved();
    // Reads `book` from now on (the window has opened another), dropping
    // what was typed for the old one; the caller refreshes.
    void SetBook(Book& book)
    {
        book_ = &book;
        unsaved_.clear();
        fresh_.clear();
    }
    // Where each write of this table goes as an undo step.
    void SetRecorder(UndoRecorder recorder) { recorder_ = std::move(recorder); }
    // A table that hands its rows out a batch at a time (canFetchMore)
    // hands them all out while `whole`, now and after every reset: a
    // sorting or filtering proxy only orders and searches the rows it has.
    void SetWhole(bool whole)
    {
        whole_ = whole;
        if (whole)
            FetchAll();
    }
    bool whole() const { return whole_; }
    // Asked before a change that moves the results of races (a place's
    // coordinates, a race's zone): true to make it. Unset, it is made
    // without asking.
    void SetConfirm(std::function<bool(const QString& question)> confirm) { confirm_ = std::move(confirm); }

signals:
    // This table has written to the book; the others may show something new.
    void edited();
    // Typed text has been kept in a cell, not saved: `why` in one line, as
    // the cell's accessible description has it, for the status bar.
    void unsavedKept(const QString& why);
    // The last kept text has gone (put right, Esc, dropped): no cell of
    // this table holds a reason any more.
    void unsavedGone();

protected:
    // Typed text the book did not take, or not yet: it stays in its cell,
    // marked, with the reason in the tooltip, until it is put right or
    // dropped (Esc). Red when it is wrong, yellow when it waits for another
    // cell.
    struct Unsaved {
        QString text;
        QString message;
        bool bad = true;
    };
    // What names a row across refreshes: a place's or a race's name, a
    // date. Tables nobody types into keep the row's number.
    virtual QString RowKey(int row) const { return QString::number(row); }
    const Unsaved* UnsavedAt(int row, int column) const;
    // Marks the cell with `unsaved`, or drops its mark; both repaint the row.
    void Keep(int row, int column, const Unsaved& unsaved);
    bool Drop(int row, int column);
    // Only the marks of rows still named in `keys` stay, and only they
    // stay new.
    void KeepOnly(const QSet<QString>& keys);
    // The rows an add made (Ctrl+N, Ctrl+Shift+N), by their keys, until
    // something is changed in them: Esc takes each of them away again,
    // not only the last one made.
    void MarkNew(const QString& key) { fresh_.insert(key); }
    bool IsNew(int row) const { return fresh_.contains(RowKey(row)); }
    void Touched(int row) { fresh_.remove(RowKey(row)); }
    // The marks of the row named `from` go with it to `to`.
    void MoveUnsaved(const QString& from, const QString& to);
    // A marked cell's reason in one line, with what to do about it.
    static QString UnsavedLine(const Unsaved& unsaved);
    // A marked cell's text, colour and reason; nothing for a cell without.
    std::optional<QVariant> UnsavedData(int row, int column, int role) const;
    void RowChanged(int row);
    // unsavedGone() when `had` cells were kept and none are now.
    void SayIfGone(bool had);

    Book& book() const { return *book_; }
    const ErrorReporter& report() const { return report_; }
    // Runs `write` through the guard; true when it went through, in which
    // case `then` brings the table up to date and edited() follows, so that
    // whoever listens sees the table as the book now is.
    bool Write(const std::function<void()>& write, const std::function<void()>& then = {});
    // Write for the text typed into a cell: a refusal, rather than a box,
    // leaves the text in the cell marked red with the reason.
    bool WriteTyped(int row, int column, const QString& text, const std::function<void()>& write,
                    const std::function<void()>& then = {});
    // Hands a write's step to the recorder, if there is one.
    void Record(std::optional<UndoStep> step) const
    {
        if (step && recorder_)
            recorder_(std::move(*step));
    }
    bool recording() const { return static_cast<bool>(recorder_); }
    bool asking() const { return static_cast<bool>(confirm_); }
    // True when the change that `question` describes may be made.
    bool Confirmed(const QString& question) const { return !confirm_ || confirm_(question); }
    // Reads `read` through the guard, for a refresh that may fail.
    bool Read(const std::function<void()>& read);
    // Hands out every row not handed out yet; a table with all its rows
    // from the start has nothing to do.
    virtual void FetchAll() {}

private:
    using CellKey = std::pair<QString, int>;  // row key, column

    Book* book_;
    ErrorReporter report_;
    QStringList headers_;
    QMap<CellKey, Unsaved> unsaved_;
    QSet<QString> fresh_;
    QCollator collator_;
    UndoRecorder recorder_;
    std::function<bool(const QString&)> confirm_;
    bool whole_ = false;
};

// "新地点", or "新地点2", "新地点3"... whichever `taken` does not hold.
QString FreshName(const QString& stem, const std::function<bool(const QString&)>& taken);

}  // namespace kongju

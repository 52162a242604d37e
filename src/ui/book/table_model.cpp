#include "ui/book/table_model.hpp"

#include <QBrush>
#include <QColor>

#include <utility>

namespace kongju {

BookTableModel::BookTableModel(Book& book, ErrorReporter report, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), book_(&book), report_(std::move(report)), headers_(std::move(headers))
{
    SetCollation(QLocale());
}

void BookTableModel::SetCollation(const QLocale& locale)
{
    collator_ = QCollator(locale);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int BookTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant BookTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool BookTableModel::Write(const std::function<void()>& write, const std::function<void()>& then)
{
    bool done = false;
    Guarded(report_, [&] {
        write();
        done = true;
    });
    if (!done)
        return false;
    if (then)
        then();
    emit edited();
    return true;
}

bool BookTableModel::WriteTyped(int row, int column, const QString& text, const std::function<void()>& write,
                                const std::function<void()>& then)
{
    const CellKey key{RowKey(row), column};
    bool done = false;
    QString refusal;
    Guarded([&refusal](const QString& message) { refusal = message; },
            [&] {
                write();
                done = true;
            });
    if (!done) {
        const Unsaved unsaved{text, refusal, true};
        unsaved_.insert(key, unsaved);
        RowChanged(row);
        emit unsavedKept(UnsavedLine(unsaved));
        return false;
    }
    SayIfGone(unsaved_.remove(key) > 0);
    if (then)
        then();
    if (row < rowCount())
        RowChanged(row);
    emit edited();
    return true;
}

const BookTableModel::Unsaved* BookTableModel::UnsavedAt(int row, int column) const
{
    if (unsaved_.isEmpty())
        return nullptr;
    const auto found = unsaved_.constFind({RowKey(row), column});
    return found == unsaved_.cend() ? nullptr : &found.value();
}

void BookTableModel::Keep(int row, int column, const Unsaved& unsaved)
{
    unsaved_.insert({RowKey(row), column}, unsaved);
    RowChanged(row);
    emit unsavedKept(UnsavedLine(unsaved));
}

QString BookTableModel::UnsavedLine(const Unsaved& unsaved)
{
    // The reason quotes what was typed: invisible and control characters
    // in it would be read out, or break the line, where a tooltip hid them.
    QString why = unsaved.message;
    why.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    why = why.simplified();
    while (why.endsWith(u'。') || why.endsWith(u'；'))
        why.chop(1);
    return why + UnsavedLineEnd();
}

QString BookTableModel::UnsavedLineEnd()
{
    return QStringLiteral("；没有保存，按 Esc 恢复原值");
}

bool BookTableModel::Drop(int row, int column)
{
    const bool dropped = unsaved_.remove({RowKey(row), column}) > 0;
    if (dropped)
        RowChanged(row);
    SayIfGone(dropped);
    return dropped;
}

void BookTableModel::ForgetUnsaved()
{
    const bool had = !std::exchange(unsaved_, {}).isEmpty();
    if (had && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    SayIfGone(had);
}

void BookTableModel::KeepOnly(const QSet<QString>& keys)
{
    SayIfGone(unsaved_.removeIf([&keys](const auto& cell) { return !keys.contains(cell.key().first); }) > 0);
    fresh_.intersect(keys);
}

void BookTableModel::SayIfGone(bool had)
{
    if (had && unsaved_.isEmpty())
        emit unsavedGone();
}

void BookTableModel::MoveUnsaved(const QString& from, const QString& to)
{
    for (int column = 0; column < columnCount(); ++column) {
        if (const auto found = unsaved_.find({from, column}); found != unsaved_.end()) {
            const Unsaved unsaved = found.value();
            unsaved_.erase(found);
            unsaved_.insert({to, column}, unsaved);
        }
    }
}

std::optional<QVariant> BookTableModel::UnsavedData(int row, int column, int role) const
{
    static const QColor bad(0xFF, 0xD6, 0xD6);
    static const QColor waiting(0xFF, 0xF1, 0xC2);
    const Unsaved* unsaved = UnsavedAt(row, column);
    if (!unsaved)
        return std::nullopt;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return unsaved->text;
    case Qt::BackgroundRole:
        return QBrush(unsaved->bad ? bad : waiting);
    case Qt::ToolTipRole:
        return unsaved->message + QStringLiteral("\n没有保存；按 Esc 恢复原值");
    // Read out with the cell, as the mouse's tooltip is not.
    case Qt::AccessibleDescriptionRole:
        return UnsavedLine(*unsaved);
    default:
        return std::nullopt;
    }
}

void BookTableModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool BookTableModel::Read(const std::function<void()>& read)
{
    bool done = false;
    Guarded(report_, [&] {
        read();
        done = true;
    });
    return done;
}

QString FreshName(const QString& stem, const std::function<bool(const QString&)>& taken)
{
    QString name = stem;
    for (int n = 2; taken(name); ++n)
        name = stem + QString::number(n);
    return name;
}

}  // namespace kongju

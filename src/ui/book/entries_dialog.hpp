#pragma once
// 参赛登记: the birds entered (集鸽) for a race, as `kongju entries list`
// prints them, sortable and filterable, with 清除参赛登记… to drop them all
// (as `kongju entries clear`). Opened from the 编辑 menu or the 成绩 tab.

#include "imports/place_rows.hpp"
#include "ui/error_box.hpp"

#include <QDialog>
#include <QLocale>

#include <functional>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace kongju {

class EntriesDialog : public QDialog {
    Q_OBJECT
public:
    // `entries`: the race's entries in the order they came. `clear` asks
    // first and drops them, throwing the book's refusal; true when dropped.
    // Without `clear` (a read-only book) there is nothing to drop with.
    EntriesDialog(QWidget* parent, const QString& race, const std::vector<Entry>& entries, const QLocale& locale,
                  ErrorReporter report, std::function<bool()> clear);

    QTableView* table;
    QLineEdit* filter;
    QLabel* summary;
    QPushButton* clearButton;
    QDialogButtonBox* buttons;

private:
    void Fill(const std::vector<Entry>& entries);
    void Clear();

    QStandardItemModel* model_;
    QLocale locale_;
    ErrorReporter report_;
    std::function<bool()> clear_;
};

}  // namespace kongju

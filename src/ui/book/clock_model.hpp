#pragma once
// The clock checks of the selected race, one loft a row: when its clock was
// set right, when it was checked after the race and how many seconds fast it
// was then (negative: slow). The rows are only shown here; a check is added
// or changed in a ClockCheckDialog and removed from the window's menu.

#include "ui/book/table_model.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace kongju {

class ClockModel : public BookTableModel {
    Q_OBJECT
public:
    enum Column { kLoft, kSet, kChecked, kFast };

    ClockModel(Book& book, ErrorReporter report, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void Refresh() override;

    // Shows the checks of `race` ("" for none).
    void SetRace(const QString& race);
    const QString& race() const { return race_; }
    const LoftClockCheck& check(int row) const { return checks_[static_cast<std::size_t>(row)]; }
    int RowOf(const QString& loft) const;
    // Forgets the loft's check; false when the book refused.
    bool Remove(int row);
    // Stores `check` for the race, as typed in a dialog: a refusal is
    // thrown, for the dialog to say and stay open.
    void Save(const LoftClockCheck& check);

private:
    QString race_;
    std::vector<LoftClockCheck> checks_;
};

// One loft's clock check, typed: the loft chosen from the book's lofts
// (one already checked shows its check to be changed), the times in the
// race's zone as the 比赛 table takes them, the error in seconds. OK saves
// through `save`; what it refuses, or text it cannot read, goes to `report`
// and the dialog stays open with what was typed.
class ClockCheckDialog : public QDialog {
    Q_OBJECT
public:
    ClockCheckDialog(QWidget* parent, const QString& race, const QStringList& lofts,
                     std::vector<LoftClockCheck> checks, const QTimeZone& zone, const QString& shown,
                     ErrorReporter report, std::function<void(const LoftClockCheck&)> save);

    void accept() override;

    QComboBox* loft;
    QLineEdit *set, *checked, *fast;
    QDialogButtonBox* buttons;

private:
    void ShowLoft(const QString& name);

    std::vector<LoftClockCheck> checks_;
    QTimeZone zone_;
    ErrorReporter report_;
    std::function<void(const LoftClockCheck&)> save_;
};

}  // namespace kongju

#pragma once
// Arrivals by hand in the 成绩 tab: a bird the clock missed (添加归巢…), a
// loft or time misread off a slip (更正归巢…), a bird clocked by mistake
// (删除归巢…). Every one asks for the reason the book logs with it; the
// dialog stays open, with what was typed, when the book refuses.

#include "book/book.hpp"
#include "results/result_sheet.hpp"
#include "ui/error_box.hpp"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;

namespace kongju {

// What the dialog was filled in with.
struct HandArrival {
    QString ring;
    QString loft;
    QDateTime arrival;  // in the race's zone
    QString reason;
};

class ArrivalDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Add, Edit, Remove };

    // `shown`: the arrival to correct or remove (its ring stays as it is),
    // or nothing for a new one. `save` writes what was typed, throwing the
    // book's refusal.
    ArrivalDialog(QWidget* parent, Kind kind, const QString& race, const QStringList& lofts, const QTimeZone& zone,
                  const std::optional<ArrivalRow>& shown, ErrorReporter report,
                  std::function<void(const HandArrival&)> save);

    void accept() override;

    QLineEdit* ring;
    QComboBox* loft;
    QLineEdit* time;  // yyyy-MM-dd HH:mm:ss, ".zzz" allowed
    QLineEdit* reason;
    QDialogButtonBox* buttons;

private:
    Kind kind_;
    QTimeZone zone_;
    ErrorReporter report_;
    std::function<void(const HandArrival&)> save_;
};

// The race's hand changes as the 更正记录 table shows them: the columns of
// the sheet's log, a row per change in the order made; empty for no sheet.
void FillChangeLog(QStandardItemModel& model, const ResultSheet* sheet);

}  // namespace kongju

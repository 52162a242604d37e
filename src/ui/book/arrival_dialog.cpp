#include "ui/book/arrival_dialog.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "text/race_words.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace kongju {

ArrivalDialog::ArrivalDialog(QWidget* parent, Kind kind, const QString& race, const QStringList& lofts,
                             const QTimeZone& zone, const std::optional<ArrivalRow>& shown, ErrorReporter report,
                             std::function<void(const HandArrival&)> save)
    : QDialog(parent), kind_(kind), zone_(zone), report_(std::move(report)), save_(std::move(save))
{
    setObjectName(QStringLiteral("arrivalDialog"));
    const QString title = kind == Kind::Add    ? QStringLiteral("添加归巢")
                          : kind == Kind::Edit ? QStringLiteral("更正归巢")
                                               : QStringLiteral("删除归巢");
    setWindowTitle(QStringLiteral("%1：%2").arg(title, race));
    ring = new QLineEdit;
    loft = new QComboBox;
    // A loft the book does not have yet may be typed: its bird stays
    // unranked, as an imported one does.
    loft->setEditable(true);
    loft->addItems(lofts);
    time = new QLineEdit;
    time->setPlaceholderText(QStringLiteral("2024-05-01 11:15:42.250"));
    time->setToolTip(QStringLiteral("比赛时区的当地时间；电子钟的毫秒可写在秒后，如 .250"));
    reason = new QLineEdit;
    reason->setPlaceholderText(QStringLiteral("例如：鸽钟漏记，按鸽主的记录单补录"));
    // Room for a ring of the usual length and a time to the millisecond:
    // left to the fields' own size the dialog opens so narrow that both are
    // cut, and the one thing to check before saving is not seen whole.
    const int room = fontMetrics().horizontalAdvance(QStringLiteral("2024-05-01 11:15:42.250  "))
                     + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    for (QLineEdit* field : {ring, time, reason})
        field->setMinimumWidth(room);
    if (shown) {
        ring->setText(shown->ring);
        ring->setReadOnly(true);
        loft->setCurrentText(shown->loft);
        time->setText(LocalDateTimeText(shown->arrival));
    } else if (!lofts.isEmpty()) {
        loft->setCurrentIndex(-1);
    }
    if (kind == Kind::Remove) {
        loft->setEnabled(false);
        time->setReadOnly(true);
    }
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(kind == Kind::Remove ? QStringLiteral("删除")
                                                                        : QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("环号："), ring);
    form->addRow(QStringLiteral("鸽舍："), loft);
    form->addRow(QStringLiteral("归巢时间："), time);
    form->addRow(QStringLiteral("原因："), reason);
    auto* layout = new QVBoxLayout(this);
    if (kind == Kind::Remove)
        layout->addWidget(new QLabel(QStringLiteral("删除这条归巢记录？删除和原因都记入更正记录。")));
    layout->addLayout(form);
    layout->addWidget(buttons);
    (shown ? reason : ring)->setFocus();
}

void ArrivalDialog::accept()
{
    bool saved = false;
    Guarded(report_, [this, &saved] {
        HandArrival typed;
        // A new bird's ring as the book keeps it, so that it is selected by
        // the ring its results show; a bird picked in the results keeps the
        // ring they show it by.
        typed.ring = kind_ == Kind::Add ? RingKey(ring->text()) : ring->text().trimmed();
        typed.loft = loft->currentText().trimmed();
        typed.reason = reason->text().trimmed();
        if (typed.ring.isEmpty())
            throw WindowRefusal(QStringLiteral("填上环号"));
        if (typed.reason.isEmpty())
            throw WindowRefusal(QStringLiteral("填上原因：手工改动都要写明原因，记入更正记录"));
        if (kind_ != Kind::Remove) {
            if (typed.loft.isEmpty())
                throw WindowRefusal(QStringLiteral("选一个鸽舍"));
            typed.arrival = ReadLocalDateTime(time->text().trimmed(), zone_);
        }
        save_(typed);
        saved = true;
    });
    if (saved)
        QDialog::accept();
}

void FillChangeLog(QStandardItemModel& model, const ResultSheet* sheet)
{
    model.clear();
    model.setHorizontalHeaderLabels(ChangeLogHeaders());
    if (!sheet)
        return;
    for (const ArrivalChange& change : sheet->changes) {
        QList<QStandardItem*> items;
        for (const QString& cell : ChangeCells(change)) {
            auto* item = new QStandardItem(cell);
            item->setEditable(false);
            items.append(item);
        }
        model.appendRow(items);
    }
}

}  // namespace kongju

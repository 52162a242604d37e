/*
 * Holds one race's clock checks as a table's rows, and the dialog in which one check is typed.
 * SetRace names the race, Refresh copies its checks out of the book, and the cells and RowOf
 * answer from that copy alone. Remove and Save both write to the book first, read the rows again,
 * and hand Record an undo step if recording is on. They part ways on failure: Remove goes through
 * Write and returns false, while Save lets the exception out to its caller.
 */
#include "ui/book/clock_model.hpp"

#include "club/local_time.hpp"
#include "text/rule_text.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kongju {

ClockModel::ClockModel(Book& book, ErrorReporter report, QObject* parent)
    : BookTableModel(book, std::move(report),
                     {QStringLiteral("鸽舍"), QStringLiteral("校准时间"), QStringLiteral("核对时间"),
                      QStringLiteral("快(秒)")},
                     parent)
{
}

int ClockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(checks_.size());
}

void ClockModel::SetRace(const QString& race)
{
    race_ = race;
    Refresh();
}

// Reads into a local list first, so the rows shown stay whole until the new ones are ready. With
// no race chosen the list stays empty and the table is cleared.
void ClockModel::Refresh()
{
    std::vector<LoftClockCheck> checks;
    // A race the book cannot read is said by the 成绩 tab; none shown here.
    if (!race_.isEmpty() && !Read([&] { checks = book().Race(race_).clocks; }))
        checks.clear();
    // Nothing between the two reset calls reads the book or can throw, so a view is never left in
    // an unfinished reset. Row numbers kept from before may mean another loft afterwards.
    beginResetModel();
    checks_ = std::move(checks);
    endResetModel();
}

// The names must match exactly. With checks for lofts A and B, in that order, B gives 1 and an
// unlisted C gives -1.
int ClockModel::RowOf(const QString& loft) const
{
    const auto found = std::find_if(checks_.begin(), checks_.end(),
                                    [&loft](const LoftClockCheck& check) { return check.loft == loft; });
    return found == checks_.end() ? -1 : static_cast<int>(found - checks_.begin());
}

QVariant ClockModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The row is not checked against the list's size, so an index must come from the rows as they
    // are now.
    const LoftClockCheck& shown = check(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // Sorting gets the raw milliseconds instead of the text: as text "10" would come before "9",
    // as numbers 10000 comes after 9000. Loft names are the same for both roles.
    case kSortRole:
        switch (index.column()) {
        case kLoft:
            return shown.loft;
        case kSet:
            return role == kSortRole ? QVariant(shown.set.toMSecsSinceEpoch()) : LocalDateTimeText(shown.set);
        case kChecked:
            return role == kSortRole ? QVariant(shown.checked.toMSecsSinceEpoch())
                                     : LocalDateTimeText(shown.checked);
        case kFast:
            return role == kSortRole ? QVariant(shown.fastMs) : ClockSecondsText(shown.fastMs);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == kFast)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ToolTipRole:
        return QStringLiteral("校准后快了多少秒（慢了为负）；这个鸽舍的归巢时间按校准到核对之间的比例修正");
    default:
        return {};
    }
}

bool ClockModel::Remove(int row)
{
    // A copy, because Refresh puts a new list in place of checks_ and a reference into the old
    // rows would not outlive it.
    const QString loft = check(row).loft;
    std::optional<UndoStep> step;
    const bool done = Write(
        [&] {
            // Has to be read before the removal, since afterwards there is nothing left to put
            // back.
            const std::optional<LoftClockCheck> before =
                recording() ? StoredClockCheck(book(), race_, loft) : std::nullopt;
            if (book().RemoveClockCheck(race_, loft) && before)
                step = ClockCheckChanged(race_, loft, before, std::nullopt);
        },
        [this] { Refresh(); });
    // Only a write that went through is recorded. The step is still empty here when recording is
    // off or the book had no such check.
    if (done)
        Record(std::move(step));
    return done;
}

// A throw from SetClockCheck leaves before Refresh, the edited signal and Record, so the table and
// the undo steps stay as they were.
void ClockModel::Save(const LoftClockCheck& check)
{
    const std::optional<LoftClockCheck> before =
        recording() ? StoredClockCheck(book(), race_, check.loft) : std::nullopt;
    book().SetClockCheck(race_, check);
    std::optional<UndoStep> step;
    // The new state is read back from the book, not taken from what was typed, so the step holds
    // what was stored.
    if (recording())
        step = ClockCheckChanged(race_, check.loft, before, StoredClockCheck(book(), race_, check.loft));
    Refresh();
    emit edited();
    Record(std::move(step));
}

ClockCheckDialog::ClockCheckDialog(QWidget* parent, const QString& race, const QStringList& lofts,
                                   std::vector<LoftClockCheck> checks, const QTimeZone& zone,
                                   const QString& shown, ErrorReporter report,
                                   std::function<void(const LoftClockCheck&)> save)
    : QDialog(parent),
      loft(new QComboBox),
      set(new QLineEdit),
      checked(new QLineEdit),
      fast(new QLineEdit),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)),
      checks_(std::move(checks)),
      zone_(zone),
      report_(std::move(report)),
      save_(std::move(save))
{
    setWindowTitle(QStringLiteral("时钟核对：%1").arg(race));
    setObjectName(QStringLiteral("clockCheckDialog"));
    loft->setObjectName(QStringLiteral("clockLoft"));
    set->setObjectName(QStringLiteral("clockSet"));
    checked->setObjectName(QStringLiteral("clockChecked"));
    fast->setObjectName(QStringLiteral("clockFast"));
    QStringList names = lofts;
    // A check stays open to change even for a loft no longer in the book.
    for (const LoftClockCheck& check : checks_)
        if (!names.contains(check.loft))
            names.append(check.loft);
    loft->addItems(names);
    const QString example = QStringLiteral("如 2024-05-01 06:00 或 2024/5/1 6:00:00（比赛时区 %1）")
                                .arg(QString::fromUtf8(zone_.id()));
    set->setPlaceholderText(example);
    checked->setPlaceholderText(example);
    fast->setPlaceholderText(QStringLiteral("快了写正数，如 1.4；慢了写负数，如 -1.4"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    // The fields and buttons were made without a parent; the layout set on this dialog makes them
    // its children, and they are deleted with it.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("鸽舍(&L)："), loft);
    form->addRow(QStringLiteral("校准时间(&S)："), set);
    form->addRow(QStringLiteral("核对时间(&C)："), checked);
    form->addRow(QStringLiteral("快(秒)(&F)："), fast);
    auto* note = new QLabel(QStringLiteral("比赛后核对鸽钟：校准时它是对的，核对时快了（或慢了）几秒。"
                                           "这个鸽舍的归巢时间按比例修正，成绩的备注写出修正了多少。"));
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // accept is virtual, so this reaches the override below: OK saves before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(loft, &QComboBox::currentTextChanged, this, &ClockCheckDialog::ShowLoft);
    resize(520, sizeHint().height());

    if (!shown.isEmpty())
        loft->setCurrentText(shown);
    // The first loft was selected before the signal was connected, and setCurrentText emits
    // nothing when the choice does not change, so the fields are filled here explicitly.
    ShowLoft(loft->currentText());
}

void ClockCheckDialog::ShowLoft(const QString& name)
{
    const auto found = std::find_if(checks_.begin(), checks_.end(),
                                    [&name](const LoftClockCheck& check) { return check.loft == name; });
    if (found == checks_.end())
        return;
    set->setText(LocalDateTimeText(found->set));
    checked->setText(LocalDateTimeText(found->checked));
    fast->setText(ClockSecondsText(found->fastMs));
}

void ClockCheckDialog::accept()
{
    // Called from the button's signal: nothing may be thrown back to Qt.
    bool saved = false;
    Guarded(report_, [&] {
        LoftClockCheck check;
        // Empty when there was no loft to list, neither from the caller nor from the checks.
        check.loft = loft->currentText();
        if (check.loft.isEmpty())
            throw WindowRefusal(QStringLiteral("先在“地点”页添加鸽舍，再核对它的时钟"));
        // Blanks are looked for in the form's order before anything is parsed, so the message
        // names the first empty field. Spaces alone count as blank.
        for (const auto& [field, words] : {std::pair{set, u"校准时间"}, std::pair{checked, u"核对时间"},
                                            std::pair{fast, u"快了多少秒"}})
            if (field->text().trimmed().isEmpty())
                throw WindowRefusal(QStringLiteral("填上%1再保存").arg(QStringView(words)));
        check.set = ReadLocalDateTime(set->text(), zone_);
        check.checked = ReadLocalDateTime(checked->text(), zone_);
        // Typed in seconds and kept in milliseconds with its sign: 1.4 becomes 1400.
        check.fastMs = ReadClockErrorMs(fast->text());
        save_(check);
        // Reached only when reading and saving both went through; any throw above skips it, and
        // the dialog stays open with its text.
        saved = true;
    });
    if (saved)
        QDialog::accept();
}

}  // namespace kongju

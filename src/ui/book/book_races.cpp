// The book window's handlers of the 比赛 page: races made and removed, a
// day's official times dropped, and the race's clock checks.

#include "ui/book/book_window.hpp"

#include "ui/book/book_table.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <vector>

namespace kongju {

// Asks first, while nothing has changed yet: a refusal leaves the tab, the filter and the race
// shown as they were.
void BookWindow::AddRace()
{
    // The new race is shown at once: the days of the one shown go first.
    if (!MayLeaveBook(QStringLiteral("新建比赛"), true))
        return;
    tabs_->setCurrentIndex(kRacesTab);
    raceFilter_->clear();
    // A negative row means that no race was made, so the choice and the race shown stay as they
    // are.
    const int row = races_->AddRace();
    if (row < 0)
        return;
    // The choice is filled again before the new race is selected, so that its name is already
    // there to be found.
    FillRaceChoice();
    SelectRace(races_->race(row).setup.name);
    raceTable_->GoTo(row, RaceModel::kName, true);
}

void BookWindow::RemoveRace()
{
    const int row = races_->RowOf(currentRace_);
    if (row < 0)
        throw WindowRefusal(QStringLiteral("先选中要删除的比赛"));
    const RaceInfo& info = races_->race(row);
    if (Ask(QStringLiteral("删除比赛"),
            QStringLiteral("删除比赛“%1”和它的 %2 条归巢记录、%3 天的官方日出日落？")
                .arg(info.setup.name, Count(info.arrivals), Count(static_cast<qint64>(info.sunTimes.size()))),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    // Copied before the row goes: both the message and the way back below need the name once
    // RemoveRace has run.
    const QString name = info.setup.name;
    // No race is selected afterwards: the next 删除比赛 must not find a
    // neighbour ready to go.
    currentRace_.clear();
    raceTable_->setCurrentIndex({});
    raceTable_->clearSelection();
    // When the removal does not happen, the race whose selection was dropped above is selected
    // again by name.
    if (races_->RemoveRace(row))
        Status(QStringLiteral("已删除比赛“%1”").arg(name));
    else
        SelectRace(name, true);
}

void BookWindow::UseComputed()
{
    const int row = dayTable_->CurrentRow();
    if (row < 0)
        throw WindowRefusal(QStringLiteral("先在日出日落表里选中一天"));
    // A day without an official time has nothing to drop, so the model is not called and the book
    // is not written.
    if (!days_->official(row)) {
        Status(QStringLiteral("这一天用的已经是计算值"));
        return;
    }
    days_->UseComputed(row);
}

// Collects the lofts and the checks already held, and hands them to the dialog. The dialog writes
// through the callback alone, which leaves the loft's name in saved for the steps after it closes.
void BookWindow::EditClockCheck()
{
    // Enter on a row of a read-only book's checks: nothing to change.
    if (readOnlyNote_)
        return;
    const QString race = currentRace_;
    if (race.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“比赛”页新建一场比赛，再核对鸽舍的时钟"));
    QStringList lofts;
    for (int row = 0; row < places_->rowCount(); ++row)
        if (places_->place(row).kind == PlaceKind::Loft)
            lofts.append(places_->place(row).name);
    // Checks already held are enough to open the dialog, even when no place is a loft any more.
    if (lofts.isEmpty() && clocks_->rowCount() == 0)
        throw WindowRefusal(QStringLiteral("先在“地点”页添加鸽舍，再核对它的时钟"));
    std::vector<LoftClockCheck> checks;
    for (int row = 0; row < clocks_->rowCount(); ++row)
        checks.push_back(clocks_->check(row));
    const int current = clockTable_->CurrentRow();
    const QString shown = current >= 0 ? clocks_->check(current).loft : QString();
    tabs_->setCurrentIndex(kRacesTab);
    QString saved;
    ClockCheckDialog dialog(this, race, lofts, std::move(checks), book_->Race(race).setup.zone, shown, report_,
                            [this, &saved](const LoftClockCheck& check) {
                                clocks_->Save(check);
                                // Set only after Save has returned: if Save throws, saved does not
                                // name a check that was not stored.
                                saved = check.loft;
                            });
    if (dialog.exec() != QDialog::Accepted || saved.isEmpty())
        return;
    // Looked up by name, since the row that was current before the dialog need not be the one
    // saved.
    if (const int row = clocks_->RowOf(saved); row >= 0)
        clockTable_->GoTo(row, ClockModel::kLoft);
    Status(QStringLiteral("已保存鸽舍“%1”的时钟核对").arg(saved));
}

void BookWindow::RemoveClockCheck()
{
    const int row = clockTable_->CurrentRow();
    if (row < 0)
        throw WindowRefusal(QStringLiteral("先在“比赛”页的时钟核对表里选中一个鸽舍"));
    // Taken before the question and the removal, because the row no longer stands for this loft
    // afterwards.
    const QString loft = clocks_->check(row).loft;
    if (Ask(QStringLiteral("删除时钟核对"),
            QStringLiteral("删除鸽舍“%1”的时钟核对？它的归巢时间不再修正。").arg(loft),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    if (clocks_->Remove(row))
        Status(QStringLiteral("已删除鸽舍“%1”的时钟核对").arg(loft));
}


}  // namespace kongju

// The book window's 参赛登记…: the entries of the race shown, as `kongju
// entries list` prints them, and 清除参赛登记… as `kongju entries clear`.

#include "ui/book/book_window.hpp"

#include "ui/book/entries_dialog.hpp"

#include <QAction>

namespace kongju {

void BookWindow::BuildEntriesAction()
{
    entriesAction_ = new QAction(QStringLiteral("参赛登记(&T)…"), this);
    entriesAction_->setObjectName(QStringLiteral("entriesAction"));
    entriesAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    const QString tip = QStringLiteral("查看所选比赛的参赛登记（集鸽），可清除全部登记");
    entriesAction_->setStatusTip(tip);
    entriesAction_->setToolTip(tip);
    connect(entriesAction_, &QAction::triggered, this, [this] { Run(&BookWindow::ShowEntries); });
}

void BookWindow::ShowEntries()
{
    const QString race = currentRace_;
    if (race.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“比赛”页新建一场比赛，再看它的参赛登记"));
    // Clearing cannot be taken back: there is no step for it, and, as after
    // an import, no older step may put back what it dropped.
    const auto clear = [this, race]() -> bool {
        const qint64 entered = book_->Race(race).entries;
        if (Ask(QStringLiteral("清除参赛登记"),
                QStringLiteral("删掉比赛“%1”的全部 %2 羽参赛登记？之后每羽归巢的鸽子都排名；清除后不能撤销。")
                    .arg(race, Count(entered)),
                {QStringLiteral("清除"), QStringLiteral("取消")})
            != 0)
            return false;
        const int removed = book_->RemoveEntries(race);
        ClearUndo();
        SelectRace(race, true);
        RefreshAll();
        Status(QStringLiteral("已删除比赛“%1”的 %2 羽参赛登记").arg(race, Count(removed)));
        return true;
    };
    EntriesDialog dialog(this, race, book_->Entries(race), locale_, report_,
                         readOnlyNote_ ? std::function<bool()>() : std::function<bool()>(clear));
    dialog.exec();
}

}  // namespace kongju

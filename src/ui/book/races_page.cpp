/*
 * Lays out one page of three tables, the races above and the days and clock checks side by side
 * below, over models and actions that the caller makes and passes in. The constructor wires
 * everything once; after that only ShowDayNote changes what is seen, swapping the day table for a
 * line of text.
 */
#include "ui/book/races_page.hpp"

#include "ui/book/book_table.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/page_parts.hpp"
#include "ui/book/race_model.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace kongju {

RacesPage::RacesPage(RaceModel* races, DayModel* days, ClockModel* clocks, const Actions& actions, QWidget* parent)
    : QWidget(parent)
{
    // Made before the race table, which takes it as its filter; the other two tables get none.
    filter_ = FilterBox(QStringLiteral("比赛、司放地或时间"));
    raceTable_ = new BookTable(races, filter_);
    dayTable_ = new BookTable(days, nullptr);
    // The days stay in the model's order: a click on a header doesn't sort them.
    dayTable_->setSortingEnabled(false);
    dayNote_ = new QLabel;
    dayNote_->setWordWrap(true);
    auto* dayBox = new QGroupBox(QStringLiteral("日出日落与飞行窗口（多日赛）"));
    auto* dayLayout = new QVBoxLayout(dayBox);
    dayLayout->addWidget(dayNote_);
    dayLayout->addWidget(dayTable_);
    dayLayout->addLayout(ButtonRow({Button(actions.useComputed)}, nullptr));
    // The clock checks of the same race, beside its days: shown here, typed
    // in their dialog.
    clockTable_ = new BookTable(clocks, nullptr);
    clockTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    clockTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Its four columns are read together: the days beside it give way.
    clockTable_->SetWholeWidth(true);
    auto* clockBox = new QGroupBox(QStringLiteral("时钟核对"));
    auto* clockLayout = new QVBoxLayout(clockBox);
    clockLayout->addWidget(clockTable_);
    clockLayout->addLayout(ButtonRow({Button(actions.clockCheck), Button(actions.removeClock)}, nullptr));
    auto* lowerSplit = new QSplitter(Qt::Horizontal);
    lowerSplit->addWidget(dayBox);
    lowerSplit->addWidget(clockBox);
    lowerSplit->setStretchFactor(0, 3);
    lowerSplit->setStretchFactor(1, 2);
    auto* raceSplit = new QSplitter(Qt::Vertical);
    raceSplit->addWidget(raceTable_);
    raceSplit->addWidget(lowerSplit);
    raceSplit->setStretchFactor(0, 3);
    raceSplit->setStretchFactor(1, 2);
    // Widgets made above without a parent get one through these layouts and splitters, so the page
    // deletes them with itself.
    layout_ = new QVBoxLayout(this);
    layout_->addLayout(ButtonRow({Button(actions.add), Button(actions.remove)}, filter_));
    layout_->addWidget(raceSplit);
}

// An empty note brings the table back. The button under it stays in both cases, since only the
// label and table are switched.
void RacesPage::ShowDayNote(const QString& note)
{
    dayNote_->setText(note);
    dayNote_->setVisible(!note.isEmpty());
    dayTable_->setVisible(note.isEmpty());
}

}  // namespace kongju

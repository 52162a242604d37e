#pragma once
// 比赛: the book's races, and under them the days (sun times and flying
// windows) and the clock checks of the race the 成绩 tab shows.

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kongju {

class BookTable;
class ClockModel;
class DayModel;
class RaceModel;

class RacesPage : public QWidget {
    Q_OBJECT
public:
    // The window's actions the page shows as buttons.
    struct Actions {
        QAction *add, *remove, *useComputed, *clockCheck, *removeClock;
    };

    RacesPage(RaceModel* races, DayModel* days, ClockModel* clocks, const Actions& actions, QWidget* parent = nullptr);

    BookTable* raceTable() const { return raceTable_; }
    BookTable* dayTable() const { return dayTable_; }
    BookTable* clockTable() const { return clockTable_; }
    QLineEdit* filter() const { return filter_; }
    QLabel* dayNote() const { return dayNote_; }
    QVBoxLayout* pageLayout() const { return layout_; }

    // The days' note in place of their table: a race of one day has none
    // to show, and says so.
    void ShowDayNote(const QString& note);

private:
    QLineEdit* filter_;
    BookTable *raceTable_, *dayTable_, *clockTable_;
    QLabel* dayNote_;
    QVBoxLayout* layout_;
};

}  // namespace kongju

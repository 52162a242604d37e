#pragma once
// 成绩: the sheet of the race chosen, its summary, its charts and its hand
// changes, with the buttons that import, change, export and print it. The
// birds picked and the scroll place outlast a new sheet of the same race.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLocale;
class QSplitter;
class QStandardItemModel;
class QVBoxLayout;

namespace kongju {

class BookTable;
class ChartView;
class ResultModel;

class ResultsPage : public QWidget {
    Q_OBJECT
public:
    // The window's actions the page shows as buttons.
    struct Actions {
        QAction *importEntries, *entries, *importArrivals, *addArrival, *editArrival, *removeArrival, *exportCsv,
            *exportXlsx, *exportPdf, *printPreview, *print;
    };

    ResultsPage(ResultModel* results, const Actions& actions, QWidget* parent = nullptr);

    BookTable* table() const { return table_; }
    QLineEdit* filter() const { return filter_; }
    QComboBox* raceChoice() const { return raceChoice_; }
    QLabel* summary() const { return summary_; }
    ChartView* arrivalChart() const { return arrivalChart_; }
    ChartView* speedChart() const { return speedChart_; }
    QWidget* charts() const { return charts_; }
    QSplitter* split() const { return split_; }
    QGroupBox* changeLogBox() const { return changeLogBox_; }
    QStandardItemModel* changeLog() const { return changeLog_; }
    QVBoxLayout* pageLayout() const { return layout_; }

    // The summary, the charts, the hand changes and which buttons may be
    // used, as the sheet shown now has them. `raceChosen`: a race is on
    // the tab; `writable`: the book may be written.
    void ShowState(const QLocale& numbers, bool raceChosen, bool writable);
    // The birds selected, the current cell and the scroll place, taken
    // before a new sheet replaces the table and put back after it by ring,
    // when it is the same race's: a bird no longer in the sheet is not
    // selected, and nothing takes its place.
    void KeepPlace();
    void RestorePlace();
    // The model row of the bird picked, or -1: the current row only when
    // it is selected, so that a current cell Qt put on row 1 by itself
    // takes no bird.
    int PickedRow() const;

private:
    struct Place {
        QString race;
        QStringList rings;  // selected
        QString current;    // the current cell's bird
        int column = -1;
        int scroll = 0;
    };

    ResultModel* results_;
    Actions actions_;
    QLineEdit* filter_;
    BookTable* table_;
    QComboBox* raceChoice_;
    QLabel* summary_;
    ChartView *arrivalChart_, *speedChart_;
    QWidget* charts_;
    QSplitter* split_;
    QStandardItemModel* changeLog_;
    QGroupBox* changeLogBox_;
    QVBoxLayout* layout_;
    Place kept_;
};

}  // namespace kongju

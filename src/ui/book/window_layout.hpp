#pragma once
// How the book window was laid out when it was last closed: where it was
// and how big, how the 成绩 tab's table and charts shared the room, whether
// the charts were shown and which tab was open (kept by WindowSettings);
// and putting a window back on the screen.

#include <QByteArray>
#include <QString>

class QSplitter;
class QTableView;
class QWidget;

namespace kongju {

struct WindowLayout {
    QByteArray geometry;       // QWidget::saveGeometry; empty: never saved
    QByteArray resultSplitter; // QSplitter::saveState of the 成绩 tab
    bool chartsShown = true;
    int tab = 0;
};

// Puts the top-level `window` where `geometry` says (or leaves it at its
// size when that is empty or unreadable), then within the available room
// of the screen it is on: no larger than it, its frame wholly inside it, so
// that a file from a bigger screen, or garbage, never leaves it off-screen.
void PlaceWindow(QWidget* window, const QByteArray& geometry);
// The same keeping inside, for a window already placed.
void KeepOnScreen(QWidget* window);
// KeepOnScreen again once a window manager has put its frame round the
// shown window: until then the frame is not known, and a window as big as
// the room was pushed off the screen by its title bar.
void KeepOnScreenOnceFramed(QWidget* window);
// The 成绩 tab's splitter (table, charts, 更正记录) as new: once it first
// has a height, the charts get enough to be read (150 px, or what the
// table's least leaves), the log a few lines, the table the rest.
void ShareResultsRoomWhenShown(QSplitter* split);
// Once the 更正记录 (`log`, the splitter's third pane) gets entries, or
// more of them: its header and first rows (up to three) in sight, the room
// taken from the charts down to the least they are read at, then from the
// table down to its least. Only then: a log dragged smaller stays so
// until its entries change.
// For a splitter shared as new: from then on, a resize that would leave
// the charts (the second pane) less than they are read at puts them away,
// their room to the table; they come back when the room does.
void KeepChartsReadable(QSplitter* split);
void ShowLogRowsWhenFilled(QSplitter* split, QTableView* log);

}  // namespace kongju

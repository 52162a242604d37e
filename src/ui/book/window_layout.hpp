#pragma once
// What the book window remembers between sessions: where it was and how
// big, how the 成绩 tab's table and charts share the room, whether the
// charts were shown and which tab was open. Kept in its own INI file
// beside the calculator's (never in set.ini, which the calculator writes
// byte for byte as it found it).

#include <QByteArray>
#include <QString>

class QWidget;

namespace kongju {

struct WindowLayout {
    QByteArray geometry;       // QWidget::saveGeometry; empty: never saved
    QByteArray resultSplitter; // QSplitter::saveState of the 成绩 tab
    bool chartsShown = true;
    int tab = 0;
};

// $XDG_CONFIG_HOME/kongju/book-window.ini, beside SettingsPath().
QString WindowLayoutPath();

// What `path` holds; what it lacks, or holds as garbage, is the default.
// A file that cannot be read is no error: the window opens as new.
WindowLayout ReadWindowLayout(const QString& path);
// False when the file could not be written; the window closes all the same.
bool WriteWindowLayout(const QString& path, const WindowLayout& layout);

// Puts the top-level `window` where `geometry` says (or leaves it at its
// size when that is empty or unreadable), then within the available room
// of the screen it is on: no larger than it, its frame wholly inside it, so
// that a file from a bigger screen, or garbage, never leaves it off-screen.
void PlaceWindow(QWidget* window, const QByteArray& geometry);
// The same keeping inside, for a window already placed.
void KeepOnScreen(QWidget* window);

}  // namespace kongju

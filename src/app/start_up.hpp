#pragma once
// The start of the program: set up the arithmetic and the application, build
// the window (which loads the origin), show it and run until it is closed.

class QApplication;
class QIcon;
class QString;

namespace kongju {

struct FormEnvironment;

// The dove at kWindowIconSizes, from the pixels render_icon painted at
// build time.
QIcon WindowIcon();

// Names the application after its executable, gives it the dove icon and
// Qt's own translations.
void SetUpApplication(QApplication& app);

// Qt's words for the user's language (QLocale()), from Debian's
// qt6-translations-l10n: the file dialogs and the standard buttons (取消,
// 确定) speak as the rest of the program does.
void LoadQtTranslations(QApplication& app);

// What the program gives the calculator window: its 比赛记录… item opens the
// one race book window, on the book the window's doors use.
FormEnvironment MainWindowEnvironment();

// SIGTERM, SIGINT and SIGHUP end the event loop as closing the last window
// would, through a self-pipe the loop watches (no Qt in the handler), with
// 128 and the signal's number as the exit code; the book windows are then
// deleted and their books closed. Once per process.
void QuitOnSignals(QApplication& app);

// Builds and shows the window and runs the event loop; the exit code.
int RunMainWindow(QApplication& app);

// Opens the race book window over `path` ("" for the default book) and runs
// the event loop; 1 when the book cannot be opened (the error box said why).
int RunBookWindow(QApplication& app, const QString& path);

}  // namespace kongju

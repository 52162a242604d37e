#include "app/start_up.hpp"

#include "ui/artwork.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/window_settings.hpp"
#include "ui/error_box.hpp"
#include "ui/unit1.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>

namespace kongju {

namespace {

// The self-pipe: the handler only writes the signal's number into it, and
// the event loop reads it from there.
int signalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // Nothing to be done in a handler when it cannot be written: the pipe
    // holds bytes enough for every signal that matters.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The event loop has ended: the book windows go, each closing its book as
// closing the window would, so that SQLite folds its -wal and -shm away.
int Ended(int code)
{
    // Picked out first: a window takes its own dialogs with it.
    QList<QPointer<BookWindow>> books;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* book = qobject_cast<BookWindow*>(window))
            books.append(book);
    for (const QPointer<BookWindow>& book : books) {
        // A new place or race nobody typed into is no part of the book.
        if (book)
            book->DropUntouchedRows();
        delete book.data();
    }
    return code;
}

}  // namespace

void QuitOnSignals(QApplication& app)
{
    if (signalPipe[0] >= 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char number = 0;
        // The shell's code for a program a signal ended, 143 for SIGTERM.
        if (::read(signalPipe[0], &number, 1) == 1)
            QCoreApplication::exit(128 + number);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

QIcon WindowIcon()
{
    QIcon icon;
    for (const int size : kWindowIconSizes) {
        QFile file(QStringLiteral(":/icons/") + WindowIconFileName(size));
        QImage dove(size, size, QImage::Format_ARGB32_Premultiplied);
        if (!file.open(QIODevice::ReadOnly) || file.size() != dove.sizeInBytes())
            continue;
        file.read(reinterpret_cast<char*>(dove.bits()), dove.sizeInBytes());
        icon.addPixmap(QPixmap::fromImage(std::move(dove)));
    }
    return icon;
}

void SetUpApplication(QApplication& app)
{
    // The arithmetic checks its own faults; it only needs round-to-nearest.
    std::fesetround(FE_TONEAREST);
    QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
    QApplication::setDesktopFileName(QStringLiteral("kongju"));
    app.setWindowIcon(WindowIcon());
    LoadQtTranslations(app);
}

void LoadQtTranslations(QApplication& app)
{
    // Once per application, however often it is set up.
    const QString name = QStringLiteral("qtTranslations");
    if (app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(name);
    // Without the package's file for the user's language Qt's own English
    // stays: nothing to say.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

FormEnvironment MainWindowEnvironment()
{
    FormEnvironment environment;
    // It reports a book it cannot open itself.
    environment.openRaceBook = [](const QString& path) { ShowBookWindow(path); };
    // The doors follow the book window: the book last opened there.
    environment.rememberedBook = [] { return RememberedBook(); };
    return environment;
}

int RunMainWindow(QApplication& app)
{
    TForm1 Form1(MainWindowEnvironment());
    Form1.show();
    QuitOnSignals(app);
    return Ended(app.exec());
}

int RunBookWindow(QApplication& app, const QString& path)
{
    if (!ShowBookWindow(path))
        return 1;
    QuitOnSignals(app);
    return Ended(app.exec());
}

}  // namespace kongju

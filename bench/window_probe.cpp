// The book window's F5 on a big race, as the user sees it:
//   window_probe BOOK RACE   opens the window on BOOK the way `kongju --book`
//                            does, shows RACE on the 成绩 tab, waits for its
//                            sheet to be worked out and painted, then presses
//                            F5 inside the running event loop and prints the
//                            time from the key event to the first paint of
//                            the results table after its model was reset
//                            with the new sheet (and, of that, the time until
//                            the key event returned), the longest the window
//                            did not handle its events meanwhile (the widest
//                            gap between the ticks of a 10 ms timer), then
//                            the peak resident memory (VmHWM) and quits.
// Any error the window reports, a key that reset nothing or a table that
// never painted fails the probe: no figure is printed for a run that did
// not do what it says.
#include "app/start_up.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/result_model.hpp"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long PeakRssKb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb;
}

int Fail(const char* why)
{
    std::fprintf(stderr, "window_probe: %s\n", why);
    return 1;
}

// Notes the first paint of the table's viewport once armed.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted_ = true;
            if (armed_ && !seen_) {
                seen_ = true;
                at_ = Clock::now();
            }
        }
        return false;
    }
    void Arm() { armed_ = true; }
    bool painted() const { return painted_; }
    bool seen() const { return seen_; }
    Clock::time_point at() const { return at_; }

private:
    bool painted_ = false, armed_ = false, seen_ = false;
    Clock::time_point at_;
};

// The widest gap between the ticks of a 10 ms timer while it runs: how
// long the window's thread at most left its events waiting.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Start()
    {
        last_ = Clock::now();
        widest_ = 0;
        timer_.start();
    }
    double Stop()
    {
        Tick();
        timer_.stop();
        return widest_;
    }

private:
    void Tick()
    {
        const Clock::time_point now = Clock::now();
        widest_ = std::max(widest_, MsBetween(last_, now));
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    double widest_ = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return Fail("usage: window_probe BOOK RACE");
    QApplication app(argc, argv);
    kongju::SetUpApplication(app);
    const QString path = QString::fromLocal8Bit(argv[1]), race = QString::fromLocal8Bit(argv[2]);

    QString failure;
    kongju::BookWindowEnvironment environment;
    environment.reportError = [&failure](const QString& message) {
        if (failure.isEmpty())
            failure = message;
    };
    kongju::BookWindow* window = kongju::ShowBookWindow(path, std::move(environment));
    if (!window)
        return Fail(failure.isEmpty() ? "the window did not open" : qPrintable(failure));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* table = window->findChild<kongju::BookTable*>(QStringLiteral("resultTable"));
    auto* results = table ? qobject_cast<kongju::ResultModel*>(table->bookModel()) : nullptr;
    if (!tabs || !table || !results)
        return Fail("the window has no tabs or no results table");
    window->SelectRace(race);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        if (tabs->tabText(tab) == QStringLiteral("成绩"))
            tabs->setCurrentIndex(tab);
    }
    if (tabs->tabText(tabs->currentIndex()) != QStringLiteral("成绩"))
        return Fail("the window has no 成绩 tab");
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);

    bool reset = false, waiting = false;
    Clock::time_point pressed, returned;
    StallWatch stalls;
    QObject::connect(results, &QAbstractItemModel::modelReset, [&] {
        if (!waiting)
            return;
        reset = true;
        watch.Arm();
    });
    int code = 0;
    // Once the window is up and its table painted with the race, inside the
    // running event loop, as a user's key comes.
    QTimer::singleShot(0, window, [&] {
        if (!QTest::qWaitForWindowExposed(window)
            || !QTest::qWaitFor([&] { return !results->busy() && watch.painted(); }, 600000)) {
            code = Fail("the results table was never painted");
            QApplication::quit();
            return;
        }
        if (!failure.isEmpty()) {
            code = Fail(qPrintable(failure));
            QApplication::quit();
            return;
        }
        // F5 is the window's shortcut: it only reaches an active window.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) {
            code = Fail("the window never became active");
            QApplication::quit();
            return;
        }
        waiting = true;
        stalls.Start();
        pressed = Clock::now();
        QTest::keyClick(window, Qt::Key_F5);
        returned = Clock::now();
        if (!results->busy() && !reset) {
            code = Fail("F5 did not read the results again");
            QApplication::quit();
            return;
        }
        // The sheet and the paint come from the event loop, as they do for
        // the user.
        if (!QTest::qWaitFor([&] { return watch.seen(); }, 600000)) {
            code = Fail("the results table was not painted after F5");
        } else if (!failure.isEmpty()) {
            code = Fail(qPrintable(failure));
        } else {
            const double stall = stalls.Stop();
            std::printf("f5_to_paint_ms %.1f\nf5_handler_ms %.1f\nui_stall_ms %.1f\nrows %d\nshown_rows %d\n"
                        "peak_rss_kb %ld\n",
                        MsBetween(pressed, watch.at()), MsBetween(pressed, returned), stall, results->totalRows(),
                        table->proxy()->rowCount(), PeakRssKb());
        }
        window->close();
        QApplication::quit();
    });
    const int loop = app.exec();
    return code != 0 ? code : loop;
}

// The book window as a whole, on the offscreen platform over a temporary
// book: one window at a time, nothing half-written when it closes mid-edit,
// imports that write all or (cancelled) nothing, the results export.

#include "book_fixture.hpp"
#include "fake_desktop.hpp"
#include "window_parts.hpp"
#include "book/book_error.hpp"
#include "book/results_csv.hpp"
#include "book/sql_connection.hpp"
#include "ui/book/arrival_dialog.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/menu_letters.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/encoding_dialog.hpp"
#include "ui/book/entries_dialog.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"
#include "ui/book/book_counts.hpp"
#include "ui/book/window_layout.hpp"
#include "ui/book/window_settings.hpp"
#include "text/race_words.hpp"

#include <xlsxwriter.h>

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QCompleter>
#include <QAbstractItemView>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace kongju;
using kongju::testing::WaitForResults;
using kongju::testing::BoxAnswer;
using kongju::testing::ModalAnswer;
using kongju::testing::Find;

namespace {

std::optional<Place> PlaceNamed(Book& book, const QString& name)
{
    return book.PlaceNamed(name);
}


PlaceModel* Places(const BookWindow* window) { return Find<PlaceModel>(window, "places"); }
RaceModel* Races(const BookWindow* window) { return Find<RaceModel>(window, "races"); }
DayModel* Days(const BookWindow* window) { return Find<DayModel>(window, "days"); }
ResultModel* Results(const BookWindow* window) { return Find<ResultModel>(window, "results"); }
BookTable* PlaceTable(const BookWindow* window) { return Find<BookTable>(window, "placeTable"); }
BookTable* RaceTable(const BookWindow* window) { return Find<BookTable>(window, "raceTable"); }
BookTable* DayTable(const BookWindow* window) { return Find<BookTable>(window, "dayTable"); }
BookTable* ResultTable(const BookWindow* window) { return Find<BookTable>(window, "resultTable"); }
QTabWidget* Tabs(const BookWindow* window) { return Find<QTabWidget>(window, "tabs"); }
QAction* Action(const BookWindow* window, const char* name) { return Find<QAction>(window, name); }

// Deletes what close() left to be deleted later.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Cancels every progress dialog the moment it is shown.
class CancelOnShow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                ++cancelled;
                dialog->cancel();
            }
        return false;
    }
    int cancelled = 0;
};


QAbstractButton* ButtonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Keys go where a person's would: to the open popup, else the focus.
QWidget* KeyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

}  // namespace

class BookWindowTest : public QObject, kongju::testing::FakeDesktop {
    Q_OBJECT

private:
    QTemporaryDir config_;
    std::unique_ptr<BookFixture> fixture_;

    // The window as it opens, with the sheet of its race shown.
    BookWindow* Open()
    {
        BookWindow* window = ShowBookWindow(fixture_->path, Environment());
        if (window && !WaitForResults(window))
            qWarning("the book window's results never came");
        return window;
    }

    // A second book: one loft, one release point and a race of its own
    // with one bird home.
    QString OtherBook(const QString& name = QStringLiteral("其他.sqlite")) const
    {
        const QString path = fixture_->dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        Book book(path);
        book.ImportPlaces("名称,类型,经度,纬度\n青岛,司放地,120.3,36.07\n赵家,鸽舍,116.4,39.9\n");
        RaceSetup race;
        race.name = QStringLiteral("秋赛");
        race.releasePlace = QStringLiteral("青岛");
        race.release = QDateTime(QDate(2024, 9, 1), QTime(7, 0), race.zone);
        book.NewRace(race);
        book.ImportArrivals(race.name, "环号,鸽舍,归巢时间\nQ-1,赵家,2024-09-01 12:00:00\n", false);
        return path;
    }

    // `rows` arrivals of 王家, rings R0, R1…, an import's file.
    static QByteArray WangArrivals(int rows)
    {
        QByteArray csv("环号,鸽舍,归巢时间\n");
        for (int ring = 0; ring < rows; ++ring)
            csv += QStringLiteral("R%1,王家,2024-05-01 11:%2:00\n").arg(ring).arg(ring % 60, 2, 10, QChar(u'0')).toUtf8();
        return csv;
    }

    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The paths 最近的书库 offers, in its order, and which are enabled.
    static QStringList RecentItems(BookWindow* window, QList<bool>* enabled = nullptr)
    {
        auto* menu = Find<QMenu>(window, "recentMenu");
        emit menu->aboutToShow();
        QStringList paths;
        for (QAction* item : menu->actions())
            if (item->data().isValid()) {
                paths << item->data().toString();
                if (enabled)
                    *enabled << item->isEnabled();
            }
        return paths;
    }

    // Takes the `index`th item of 文件 → 最近的书库 with the keys, inside the
    // running event loop; the text of the item taken.
    static QString TakeFromRecent(BookWindow* window, int index)
    {
        ActivateAgain(window);
        QEventLoop loop;
        QString taken;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (int down = 0; menu && down < 30
                               && (!menu->activeAction() || WithoutLetter(menu->activeAction()->text()) != QStringLiteral("最近的书库"));
                 ++down)
                QTest::keyClick(menu, Qt::Key_Down);
            if (!menu) {
                loop.quit();
                return;
            }
            QTest::keyClick(menu, Qt::Key_Right);
            auto* recent = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (recent && recent != menu) {
                for (int down = 0; down < index; ++down)
                    QTest::keyClick(recent, Qt::Key_Down);
                if (recent->activeAction()) {
                    taken = recent->activeAction()->text();
                    QTest::keyClick(recent, Qt::Key_Return);
                }
            }
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            loop.quit();
        });
        loop.exec();
        return taken;
    }

    // The window with its own question boxes, active, so that keys reach it.
    BookWindow* OpenAsked()
    {
        BookWindowEnvironment environment = Environment();
        environment.ask = nullptr;
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the book window did not become active");
        if (!WaitForResults(window))
            qWarning("the book window's results never came");
        return window;
    }

    void MakeMultiDay()
    {
        const auto book = fixture_->Reopened();
        RaceSetup race = book->Race(QStringLiteral("五一赛")).setup;
        race.multiDay = true;
        race.closing = QDateTime(QDate(2024, 5, 2), QTime(19, 0), race.zone);
        book->UpdateRace(race.name, race);
    }

    // Types `text` into a fresh editor on the model's (row, column).
    static void EditUnfinished(BookTable* table, int row, int column, const QString& text)
    {
        table->GoTo(row, column, true);
        auto* editor = qobject_cast<QLineEdit*>(table->openEditor());
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(text);  // as typed: QTest has no keys for Chinese
    }

    static void ActivateAgain(BookWindow* window)
    {
        // The menu closed last can still be the active window here.
        for (int wait = 0; wait < 200 && QApplication::activeWindow() != window; ++wait) {
            window->activateWindow();
            QTest::qWait(10);
        }
        if (QApplication::activeWindow() != window)
            qWarning("the book window did not become active again");
    }

    // Opens the menu of Alt+`key` inside the running event loop and takes
    // `item` with the arrow keys and Enter, as a person does; returns once
    // whatever the item opened is closed, with the item the keys reached.
    static QString TakeFromMenu(BookWindow* window, Qt::Key key, const QString& item)
    {
        // The window again, once the last menu taken has gone.
        ActivateAgain(window);
        QEventLoop loop;
        QString taken;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(window, key, Qt::AltModifier);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (int down = 0; menu && down < 30 && (!menu->activeAction() || WithoutLetter(menu->activeAction()->text()) != item);
                 ++down)
                QTest::keyClick(menu, Qt::Key_Down);
            if (menu && menu->activeAction())
                taken = WithoutLetter(menu->activeAction()->text());
            if (taken == item)
                QTest::keyClick(menu, Qt::Key_Return);
            loop.quit();
        });
        loop.exec();
        return taken;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // A window opened with the default settings file writes it here, not
        // into the user's own.
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void init()
    {
        fixture_ = std::make_unique<BookFixture>();
        ResetDesktop();
    }

    void cleanup()
    {
        // A test that failed half-way may leave a question to close on.
        BoxAnswer dismiss([](QMessageBox* box) { box->reject(); });
        // A window left with unsaved cells closes too, dropping them, so
        // that the next test has a window of its own over its own book.
        answer_ = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<BookWindow*>(window))
                window->close();
        Settle();
        fixture_.reset();
    }

    // The window's smallest size within the room a 1366×768 screen leaves
    // under a 40 px panel, as it is and at QT_SCALE_FACTOR=2 (half the
    // logical pixels); shown, it lies inside the screen's available room.
    void fitsSmallScreens_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::newRow("laptop_1366x768") << QSize(1366, 728);
        QTest::newRow("scale_2_was_1774_wide") << QSize(683, 364);
    }
    void fitsSmallScreens()
    {
        QFETCH(QSize, room);
        BookWindow* window = Open();
        for (int tab = 0; tab < Tabs(window)->count(); ++tab) {
            Tabs(window)->setCurrentIndex(tab);
            const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
            QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                     qPrintable(QStringLiteral("tab %1: %2×%3").arg(tab).arg(least.width()).arg(least.height())));
            for (QWidget* page : {Tabs(window)->widget(tab), static_cast<QWidget*>(window->statusBar()),
                                  static_cast<QWidget*>(window->menuBar())})
                QVERIFY2(page->minimumSizeHint().width() <= room.width(),
                         qPrintable(QStringLiteral("%1 %2").arg(page->metaObject()->className()).arg(page->minimumSizeHint().width())));
        }
        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3×%4").arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())));
    }

    // The 成绩 tab as new on a small screen: the charts have room to be
    // read before the 更正记录 has any, and the table keeps its rows.
    void chartsReadableOnSmallScreens_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<int>("least");  // the charts' height at least
        QTest::newRow("laptop_1366x768") << QSize(1366, 728) << 150;
        QTest::newRow("scale_2_charts_were_drawn_flat") << QSize(683, 364) << 120;
    }
    void chartsReadableOnSmallScreens()
    {
        QFETCH(QSize, room);
        QFETCH(int, least);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        // On a screen smaller than the row's (the scale 2 display), the
        // least that screen leaves.
        if (window->screen()->availableGeometry().height() < room.height())
            least = std::min(least, 120);
        window->resize(room.boundedTo(window->screen()->availableGeometry().size()));
        Tabs(window)->setCurrentIndex(2);
        auto* split = Find<QSplitter>(window, "resultSplit");
        QTRY_VERIFY(split->isVisible());
        QTRY_VERIFY2(Find<QWidget>(window, "arrivalChart")->height() >= least,
                     qPrintable(QStringLiteral("%1 of %2").arg(Find<QWidget>(window, "arrivalChart")->height()).arg(split->height())));
        QVERIFY(split->sizes().value(0) >= Find<QWidget>(window, "resultTable")->minimumSizeHint().height());
        QVERIFY2(split->sizes().value(2) < split->sizes().value(1), "the log gives its room up first");
    }

    // Under a window manager (openbox, from the X-server test) on a
    // 1366×768 screen, as it is and at QT_SCALE_FACTOR=2: the window was as
    // big as the whole room and put under the title bar the manager gave it,
    // its bottom and its status bar off the screen. Once the frame is known
    // the whole of it is inside the room; and 成绩's table keeps rows to read.
    void framedWindowInsideTheScreen_data()
    {
        QTest::addColumn<int>("rows");  // the results table's rows in sight at least
        QTest::newRow("title_bar_pushed_the_status_bar_off_and_the_table_showed_one_row") << 2;
    }
    void framedWindowInsideTheScreen()
    {
        QFETCH(int, rows);
        if (qEnvironmentVariable("KONGJU_TEST_WM").isEmpty())
            QSKIP("needs a window manager: run by the X-server test under openbox");
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The manager's frame, once it has put one round the window.
        QTRY_VERIFY_WITH_TIMEOUT(window->frameGeometry() != window->geometry(), 10000);
        const QRect available = window->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()),
                                  qPrintable(QStringLiteral("frame %1,%2 %3×%4 in %5×%6")
                                                 .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                                 .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                                                 .arg(available.width()).arg(available.height())),
                                  10000);
        Tabs(window)->setCurrentIndex(2);
        auto* table = Find<QTableView>(window, "resultTable");
        QTRY_VERIFY(table->isVisible());
        QVERIFY(WaitForResults(window));
        // The charts readable or put away, never drawn flat.
        auto* charts = Find<QWidget>(window, "charts");
        QTRY_VERIFY2(!charts->isVisible() || charts->height() == 0 || charts->height() >= 120,
                     qPrintable(QString::number(charts->height())));
        // Rows to read, under the header.
        QTRY_VERIFY2(table->viewport()->height() >= rows * table->verticalHeader()->defaultSectionSize(),
                     qPrintable(QStringLiteral("%1 px for the rows; the split %2 of %3")
                                    .arg(table->viewport()->height())
                                    .arg(QStringList([&] {
                                             QStringList sizes;
                                             for (int size : Find<QSplitter>(window, "resultSplit")->sizes())
                                                 sizes << QString::number(size);
                                             return sizes;
                                         }()).join(u'+'))
                                    .arg(Find<QSplitter>(window, "resultSplit")->height())));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A fresh window maximized on a 1366×768 screen, its race with seven
    // hand changes: the 更正记录 was a clipped header strip. Once the log
    // has entries, its first rows are in sight, the room taken from the
    // charts, which stay readable, and never from the table's rows.
    void changeLogShowsRowsOnceItHasEntries_data()
    {
        QTest::addColumn<int>("changes");
        QTest::newRow("log_of_seven_was_a_clipped_header_strip") << 7;
        QTest::newRow("log_of_one_shows_it") << 1;
    }
    void changeLogShowsRowsOnceItHasEntries()
    {
        QFETCH(int, changes);
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
            const QTimeZone zone = book->Race(QStringLiteral("五一赛")).setup.zone;
            for (int change = 0; change < changes; ++change)
                book->EditArrival(QStringLiteral("五一赛"), QStringLiteral("R-123"), std::nullopt,
                                  QDateTime(QDate(2024, 5, 1), QTime(11, 15, 43 + change), zone), QStringLiteral("看错了钟"));
        }
        BookWindow* window = Open();
        window->showMaximized();
        Tabs(window)->setCurrentIndex(2);
        auto* split = Find<QSplitter>(window, "resultSplit");
        QTRY_VERIFY(split->isVisible());
        QVERIFY(WaitForResults(window));
        auto* log = Find<QTableView>(window, "changeLogTable");
        QCOMPARE(log->model()->rowCount(), changes);
        const int wanted = std::min(changes, 3);
        const auto rowsInSight = [log] {
            int rows = 0;
            while (rows < log->model()->rowCount()
                   && log->rowViewportPosition(rows) + log->rowHeight(rows) <= log->viewport()->height())
                ++rows;
            return rows;
        };
        QTRY_VERIFY2(log->isVisible() && rowsInSight() >= wanted,
                     qPrintable(QStringLiteral("%1 rows of %2 in sight, the log %3 px of %4")
                                    .arg(rowsInSight()).arg(wanted).arg(split->sizes().value(2)).arg(split->height())));
        QVERIFY2(Find<QWidget>(window, "arrivalChart")->height() >= std::min(120, split->height() / 5),
                 qPrintable(QString::number(Find<QWidget>(window, "arrivalChart")->height())));
        QVERIFY(split->sizes().value(0) >= Find<QWidget>(window, "resultTable")->minimumSizeHint().height());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // What the window remembers goes through its settings file to the
    // next window: size, the results' splitter, the charts put away or not,
    // the tab.
    void layoutIsRememberedForTheNextWindow_data()
    {
        QTest::addColumn<bool>("charts");
        QTest::addColumn<int>("tab");
        QTest::newRow("charts_and_their_share_on_the_results_tab") << true << 2;
        QTest::newRow("charts_put_away_on_the_races_tab") << false << 1;
    }
    void layoutIsRememberedForTheNextWindow()
    {
        QFETCH(bool, charts);
        QFETCH(int, tab);
        BookWindow* window = Open();
        window->resize(700, 450);
        Tabs(window)->setCurrentIndex(2);
        auto* split = Find<QSplitter>(window, "resultSplit");
        QTRY_VERIFY(split->isVisible());
        split->setSizes({250, 70});
        const QList<int> sizes = split->sizes();
        if (!charts)
            Action(window, "showChartsAction")->trigger();
        Tabs(window)->setCurrentIndex(tab);
        QVERIFY(window->close());
        Settle();
        QVERIFY(QFileInfo::exists(SettingsFile()));

        window = Open();
        QCOMPARE(window->size(), QSize(700, 450));
        QCOMPARE(Tabs(window)->currentIndex(), tab);
        QCOMPARE(Action(window, "showChartsAction")->isChecked(), charts);
        QCOMPARE(Find<QWidget>(window, "charts")->isVisibleTo(window), charts);
        if (charts) {
            Tabs(window)->setCurrentIndex(2);
            QTRY_COMPARE(Find<QSplitter>(window, "resultSplit")->sizes(), sizes);
        }
        // Nothing of it went into the calculator's settings.
        QVERIFY(!QFileInfo::exists(settings_->filePath(QStringLiteral("set.ini"))));
    }

    // A settings file damaged, from another screen or no INI at all: the
    // window opens on the screen, as new where the file makes no sense.
    void damagedLayoutOpensTheWindowOnTheScreen_data()
    {
        QTest::addColumn<QByteArray>("file");  // "far" for a geometry far off the screen
        QTest::newRow("garbage_geometry_and_values")
            << QByteArray("[window]\ngeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3garbage)\nresultSplitter=nonsense\n"
                          "chartsShown=banana\ntab=-3\n");
        QTest::newRow("tab_past_the_last") << QByteArray("[window]\ntab=99\n");
        QTest::newRow("geometry_far_off_and_bigger_than_the_screen") << QByteArray("far");
        QTest::newRow("not_an_ini_file") << QByteArray::fromHex("fffe00015b5b5b3d0a80810a");
        QTest::newRow("empty_file") << QByteArray();
    }
    void damagedLayoutOpensTheWindowOnTheScreen()
    {
        QFETCH(QByteArray, file);
        if (file == "far") {
            QWidget elsewhere;
            elsewhere.setGeometry(5000, 4000, 3000, 2000);
            WindowLayout far;
            far.geometry = elsewhere.saveGeometry();
            WindowSettings settings = WindowSettings::Load(SettingsFile());
            settings.SetLayout(far);
            QVERIFY(settings.Save());
        } else {
            QFile out(SettingsFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        BookWindow* window = Open();
        QVERIFY(window);
        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3×%4").arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())));
        QCOMPARE(Tabs(window)->currentIndex(), 0);
        QVERIFY(Action(window, "showChartsAction")->isChecked());
        QVERIFY(reports_.isEmpty());
        QVERIFY(window->close());
        // Written afresh as the window was.
        const WindowLayout kept = WindowSettings::Load(SettingsFile()).layout();
        QCOMPARE(kept.tab, 0);
        QVERIFY(kept.chartsShown);
        QVERIFY(!kept.geometry.isEmpty());
    }

    // 视图 → 显示图表 inside the running event loop puts the charts away and
    // brings them back; dragged shut, the item is unticked.
    void chartsPutAwayFromTheViewMenu()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(2);
        auto* charts = Find<QWidget>(window, "charts");
        auto* split = Find<QSplitter>(window, "resultSplit");
        QTRY_VERIFY(charts->isVisible());
        QVERIFY2(split->sizes().value(0) > split->sizes().value(1), "the table has the room");
        QCOMPARE(TakeFromMenu(window, Qt::Key_V, QStringLiteral("显示图表")), QStringLiteral("显示图表"));
        QVERIFY(!charts->isVisible());
        QVERIFY(!Action(window, "showChartsAction")->isChecked());
        // The menu closed, the window has the keys again.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QCOMPARE(TakeFromMenu(window, Qt::Key_V, QStringLiteral("显示图表")), QStringLiteral("显示图表"));
        QVERIFY(charts->isVisible());
        QTRY_VERIFY(split->sizes().value(1) > 0);
        // Dragged shut by its handle, as a hand would.
        QSplitterHandle* handle = split->handle(1);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, handle->height() / 2));
        QTest::mouseMove(handle, QPoint(handle->width() / 2, split->height() - handle->y() + 50));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, split->height() - handle->y() + 50));
        QTRY_COMPARE(split->sizes().value(1), 0);
        QVERIFY(!Action(window, "showChartsAction")->isChecked());
        QVERIFY(reports_.isEmpty());
    }

    // The status bar's counts after every change, with the locale's
    // thousands separator where a count has one.
    void statusBarCountsFollowEveryChange()
    {
        BookWindow* window = Open();
        auto* counts = Find<QLabel>(window, "bookCounts");
        QCOMPARE(counts->text(), QStringLiteral("地点 5，比赛 1，本场归巢 0，排名 0"));
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        Action(window, "importArrivalsAction")->trigger();
        QVERIFY(WaitForResults(window));
        QCOMPARE(counts->text(), QStringLiteral("地点 5，比赛 1，本场归巢 5，排名 3"));
        QByteArray many("名称,类型,经度,纬度\n");
        for (int i = 0; i < 1234; ++i)
            many += "鸽舍" + QByteArray::number(i) + ",鸽舍,116." + QByteArray::number(i % 1000) + ",39.5\n";
        fileToOpen_ = fixture_->Write(QStringLiteral("many.csv"), many);
        Action(window, "importPlacesAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("导入 1,234 个地点：新增 1,234，更新 0"));
        QCOMPARE(counts->text(), QStringLiteral("地点 1,239，比赛 1，本场归巢 5，排名 3"));
        Action(window, "addPlaceAction")->trigger();
        QCOMPARE(counts->text(), QStringLiteral("地点 1,240，比赛 1，本场归巢 5，排名 3"));
        PlaceTable(window)->FinishEditing();
        PlaceTable(window)->selectRow(PlaceTable(window)->currentIndex().row());
        Action(window, "removePlacesAction")->trigger();
        QCOMPARE(asked_.last().left(9), QStringLiteral("删除 1 个地点："));
        QCOMPARE(counts->text(), QStringLiteral("地点 1,239，比赛 1，本场归巢 5，排名 3"));
        Action(window, "removeRaceAction")->trigger();
        QVERIFY(WaitForResults(window));
        QCOMPARE(counts->text(), QStringLiteral("地点 1,239，比赛 0，本场归巢 0，排名 0"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // The counts as each locale writes them; the command line's words keep
    // their plain digits.
    void countsWithTheLocalesSeparator_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("homed");
        QTest::newRow("zh_CN") << "zh_CN" << QStringLiteral("地点 2,000,000，比赛 12，本场归巢 1,313，排名 900")
                               << QStringLiteral("参赛 2,000,000 羽，归巢 1,313 羽（归巢率 0.1 %）");
        QTest::newRow("de_DE") << "de_DE" << QStringLiteral("地点 2.000.000，比赛 12，本场归巢 1.313，排名 900")
                               << QStringLiteral("参赛 2.000.000 羽，归巢 1.313 羽（归巢率 0.1 %）");
        QTest::newRow("C_as_the_command_line") << "C" << QStringLiteral("地点 2000000，比赛 12，本场归巢 1313，排名 900")
                                               << QStringLiteral("参赛 2000000 羽，归巢 1313 羽（归巢率 0.1 %）");
    }
    void countsWithTheLocalesSeparator()
    {
        QFETCH(QString, locale);
        QFETCH(QString, counts);
        QFETCH(QString, homed);
        const QLocale numbers = LocaleFormats::FromLocale(QLocale(locale)).locale;
        QCOMPARE(BookCountsText({2000000, 12, 1313, 900}, numbers), counts);
        RaceSummary summary;
        summary.entered = 2000000;
        summary.homed = 1313;
        summary.homedPermille = 1;
        QCOMPARE(HomedWords(summary, numbers), homed);
        QCOMPARE(HomedWords(summary), QStringLiteral("参赛 2000000 羽，归巢 1313 羽（归巢率 0.1 %）"));
    }

    // Down the left of every table its rows are numbered as shown, 1 at the
    // top whatever the order, the header wide enough for the last number.
    void rowsAreNumberedAsShown()
    {
        BookWindow* window = Open();
        BookTable* table = PlaceTable(window);
        QTRY_VERIFY(table->verticalHeader()->isVisible());
        table->sortByColumn(PlaceModel::kName, Qt::DescendingOrder);
        const QAbstractItemModel* shown = table->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            QCOMPARE(shown->headerData(row, Qt::Vertical).toInt(), row + 1);
        table->sortByColumn(PlaceModel::kName, Qt::AscendingOrder);
        QCOMPARE(shown->headerData(0, Qt::Vertical).toInt(), 1);
        QVERIFY(table->verticalHeader()->width()
                >= table->verticalHeader()->fontMetrics().horizontalAdvance(QString::number(shown->rowCount())));
    }

    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp sent to the focused
    // table or its open cell editor, inside the running event loop: the
    // tabs move, round the ends.
    void tabKeysWorkFromInsideATable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("ctrl_tab_was_eaten_by_the_table") << int(Qt::Key_Tab) << ctrl << false << 0 << 1;
        QTest::newRow("ctrl_shift_tab_wraps_to_the_last") << int(Qt::Key_Backtab) << ctrlShift << false << 0 << 2;
        QTest::newRow("ctrl_pgdn_was_a_page_down") << int(Qt::Key_PageDown) << ctrl << false << 1 << 2;
        QTest::newRow("ctrl_pgdn_wraps_to_the_first") << int(Qt::Key_PageDown) << ctrl << false << 2 << 0;
        QTest::newRow("ctrl_pgup_from_the_results") << int(Qt::Key_PageUp) << ctrl << false << 2 << 1;
        QTest::newRow("ctrl_tab_from_a_cell_editor") << int(Qt::Key_Tab) << ctrl << true << 0 << 1;
        QTest::newRow("ctrl_pgup_from_a_cell_editor_wraps") << int(Qt::Key_PageUp) << ctrl << true << 0 << 2;
    }
    void tabKeysWorkFromInsideATable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, editing);
        QFETCH(int, from);
        QFETCH(int, to);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(from);
        BookTable* table = from == 0 ? PlaceTable(window) : from == 1 ? RaceTable(window) : ResultTable(window);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        if (editing) {
            table->edit(table->currentIndex());
            QVERIFY(table->openEditor());
            table->openEditor()->setFocus();
        }
        QTRY_VERIFY(QApplication::focusWidget() == (editing ? table->openEditor() : table));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            loop.quit();
        });
        loop.exec();
        QCOMPARE(Tabs(window)->currentIndex(), to);
        // The cell itself was not changed by the key.
        QCOMPARE(table->currentIndex().row(), 0);
        QVERIFY(reports_.isEmpty());
    }

    // A tab turned to from the keyboard, from inside the table in front,
    // hands the keys to its own table, so that the arrows move among its
    // rows: on 成绩 they once went to the race chooser and changed the race.
    void turnedTabTakesTheKeysInItsTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("table");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("arrows_on_results_changed_the_race") << int(Qt::Key_PageUp) << ctrl << 2 << "resultTable";
        QTest::newRow("ctrl_tab_to_races_left_the_keys_on_a_button") << int(Qt::Key_Tab) << ctrl << 1 << "raceTable";
    }
    void turnedTabTakesTheKeysInItsTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        QFETCH(QString, table);
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
            RaceSetup other = book->Race(QStringLiteral("五一赛")).setup;
            other.name = QStringLiteral("六一赛");
            book->NewRace(other);
        }
        BookWindow* window = OpenAsked();
        const QString race = QStringLiteral("五一赛");
        window->SelectRace(race);
        // The birds must be in the table before the arrows can walk them.
        QVERIFY(WaitForResults(window));
        Tabs(window)->setCurrentIndex(0);
        PlaceTable(window)->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == PlaceTable(window));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            loop.quit();
        });
        loop.exec();
        QCOMPARE(Tabs(window)->currentIndex(), to);
        BookTable* shown = Find<BookTable>(window, qPrintable(table));
        QTRY_VERIFY(QApplication::focusWidget() == shown);
        // The arrows walk the table's rows; on 成绩 the race stays.
        for (const Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
            QTest::keyClick(QApplication::focusWidget(), arrow);
            if (table == QLatin1StringView("resultTable"))
                QCOMPARE(window->currentRace(), race);
        }
        QCOMPARE(shown->currentIndex().row(), 1);
        QVERIFY(reports_.isEmpty());
    }

    // The 成绩 tab's race chooser lists the races by name in the user's
    // order: pinyin under zh_CN, character code under C.
    void raceChooserInTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("zh_CN_pinyin") << "zh_CN" << QStringList{"安阳赛", "五一赛", "郑州赛"};
        QTest::newRow("C_character_code") << "C" << QStringList{"五一赛", "安阳赛", "郑州赛"};
    }
    void raceChooserInTheLocalesOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, order);
        {
            const auto book = fixture_->Reopened();
            RaceSetup race = book->Race(QStringLiteral("五一赛")).setup;
            for (const char* name : {"郑州赛", "安阳赛"}) {
                race.name = QString::fromUtf8(name);
                book->NewRace(race);
            }
        }
        BookWindowEnvironment environment = Environment();
        environment.readLocale = [locale] { return LocaleFormats::FromLocale(QLocale(locale)); };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        auto* choice = Find<QComboBox>(window, "raceChoice");
        QStringList listed;
        for (int i = 0; i < choice->count(); ++i)
            listed.append(choice->itemText(i));
        QCOMPARE(listed, order);
        QCOMPARE(choice->currentText(), window->currentRace());
    }

    // Ctrl+C on whole rows copies the header line with them; on a block of
    // cells, the cells alone.
    void copyTakesTheHeaderWithWholeRows_data()
    {
        QTest::addColumn<bool>("wholeRows");
        QTest::addColumn<QString>("copied");
        QTest::newRow("whole_rows_with_their_header")
            << true << QStringLiteral("名称\t类型\t鸽主\t棚号\t经度\t纬度\n济南\t司放地\t\t\t117°\t36°40′");
        QTest::newRow("block_of_cells_alone") << false << QStringLiteral("济南\t司放地");
    }
    void copyTakesTheHeaderWithWholeRows()
    {
        QFETCH(bool, wholeRows);
        QFETCH(QString, copied);
        BookWindow* window = OpenAsked();
        BookTable* table = PlaceTable(window);
        table->setFocus();
        const QAbstractItemModel* shown = table->model();
        table->setCurrentIndex(shown->index(0, 0));
        if (wholeRows)
            table->selectRow(0);
        else
            table->selectionModel()->select(QItemSelection(shown->index(0, 0), shown->index(0, 1)),
                                            QItemSelectionModel::ClearAndSelect);
        QApplication::clipboard()->clear();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
            loop.quit();
        });
        loop.exec();
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    // The user's box says what to do first in one Chinese sentence: it
    // ends with 。, never with the "." English messages get.
    void errorBoxEndsWithAChineseStop()
    {
        BookWindowEnvironment environment = Environment();
        environment.reportError = nullptr;
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        QString shown;
        BoxAnswer read([&](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
        PlaceTable(window)->clearSelection();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            Action(window, "removePlacesAction")->trigger();
            loop.quit();
        });
        loop.exec();
        QCOMPARE(read.seen, 1);
        QCOMPARE(shown, QStringLiteral("先在“地点”页选中要删除的地点。"));
    }

    void oneWindowAtATime()
    {
        BookWindow* first = Open();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("比赛记录 — book.sqlite"));
        QCOMPARE(Open(), first);
        QCOMPARE(ShowBookWindow(), first);  // the open one, whatever the path

        QPointer<BookWindow> closed = first;
        first->close();
        Settle();
        QVERIFY(!closed);
        BookWindow* second = Open();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QVERIFY(reports_.isEmpty());
    }

    // Opening a book that is not a plain writable book: the files are left
    // as they were unless the user asked for a new book; a read-only book
    // opens read-only, saying so, with nothing that would write.
    void openingTheBook_data()
    {
        QTest::addColumn<QString>("file");  // under the fixture's folder; "" for its book
        QTest::addColumn<QString>("make");  // text | readOnlyBook | readOnlyFolder | nothing
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("reportHas");  // "" for no report
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("file_that_is_no_book")
            << "notes.sqlite" << "text" << 0 << false << 0 << "不是 kongju 的书库" << false;
        QTest::newRow("missing_book_was_created_silently") << "new.sqlite" << "nothing" << 1 << false << 1 << ""
                                                           << false;
        QTest::newRow("missing_book_made_when_asked") << "new.sqlite" << "nothing" << 0 << true << 1 << "" << false;
        QTest::newRow("missing_folder_refused_before_asking")
            << "typo/x/new.sqlite" << "nothing" << 0 << false << 0 << "文件夹" << false;
        QTest::newRow("read_only_book_opened_with_a_fatal_english_box")
            << "" << "readOnlyBook" << 0 << true << 0 << "" << true;
        QTest::newRow("read_only_folder_opened_with_a_fatal_english_box")
            << "" << "readOnlyFolder" << 0 << true << 0 << "" << true;
    }

    void openingTheBook()
    {
        QFETCH(QString, file);
        QFETCH(QString, make);
        QFETCH(int, answer);
        QFETCH(bool, opens);
        QFETCH(int, questions);
        QFETCH(QString, reportHas);
        QFETCH(bool, readOnly);
        const QString path = file.isEmpty() ? fixture_->path : fixture_->dir.filePath(file);
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (make == QStringLiteral("text"))
            fixture_->Write(file, "not a database at all, just text");
        if (make == QStringLiteral("readOnlyBook"))
            QVERIFY(QFile::setPermissions(path, readable));
        if (make == QStringLiteral("readOnlyFolder"))
            QVERIFY(QFile::setPermissions(fixture_->dir.path(), readable | QFile::ExeOwner));
        const QStringList before = QDir(fixture_->dir.path()).entryList(QDir::Files | QDir::Hidden);
        QFile old(path);
        const QByteArray bytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
        old.close();

        answer_ = answer;
        BookWindow* window = ShowBookWindow(path, Environment());
        QCOMPARE(window != nullptr, opens);
        QCOMPARE(asked_.size(), questions);
        if (questions > 0)
            QVERIFY2(asked_[0].contains(QDir::toNativeSeparators(path)), qPrintable(asked_[0]));
        if (reportHas.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(path) && reports_[0].contains(reportHas), qPrintable(reports_[0]));
        }
        QCOMPARE(QFileInfo::exists(path), opens || !make.contains(QStringLiteral("nothing")));
        QVERIFY(!QFileInfo::exists(fixture_->dir.filePath(QStringLiteral("typo"))));
        if (window) {
            QCOMPARE(window->book().readOnly(), readOnly);
            QCOMPARE(window->findChild<QLabel*>(QStringLiteral("readOnlyNote")) != nullptr, readOnly);
        }
        if (window && readOnly) {
            QVERIFY(Find<QLabel>(window, "readOnlyNote")->isVisible());
            QVERIFY(window->windowTitle().contains(QStringLiteral("只读")));
            QCOMPARE(Places(window)->rowCount(), 5);
            window->SelectRace(QStringLiteral("五一赛"));
            for (const char* name : {"importPlacesAction", "importArrivalsAction", "importOriginAction",
                                     "addPlaceAction", "removePlacesAction", "addRaceAction", "removeRaceAction",
                                     "useComputedAction", "metreAction", "decimetreAction", "compactAction"})
                QVERIFY2(!Action(window, name)->isEnabled(), name);
            // A copy is reading, and so is another book.
            for (const char* name : {"saveCopyAction", "openBookAction", "newBookAction"})
                QVERIFY2(Action(window, name)->isEnabled(), name);
            // Keys that would start editing a cell do not.
            Tabs(window)->setCurrentIndex(0);
            PlaceTable(window)->GoTo(Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kName, false);
            PlaceTable(window)->setFocus();
            QTest::keyClick(PlaceTable(window), Qt::Key_F2);
            QTest::keyClicks(PlaceTable(window), QStringLiteral("x"));
            QVERIFY(!PlaceTable(window)->editing());
            QVERIFY(Action(window, "exportCsvAction")->isEnabled());
            window->close();
            Settle();
        }
        if (!opens || readOnly) {
            QCOMPARE(QDir(fixture_->dir.path()).entryList(QDir::Files | QDir::Hidden), before);
            QFile now(path);
            QCOMPARE(now.open(QIODevice::ReadOnly) ? now.readAll() : QByteArray(), bytes);
        }
        QFile::setPermissions(fixture_->dir.path(), readable | QFile::WriteOwner | QFile::ExeOwner);
    }

    void closeMidEditSavesTheOpenEditor()
    {
        BookWindow* window = Open();
        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kName, QStringLiteral("王家鸽舍"));
        QVERIFY(window->close());
        QVERIFY(asked_.isEmpty());
        const auto book = fixture_->Reopened();
        QVERIFY(PlaceNamed(*book, QStringLiteral("王家鸽舍")));
        QVERIFY(!PlaceNamed(*book, QStringLiteral("王家")));
    }

    void closeMidEditWithUnreadableTextAsksAndSavesNothing()
    {
        BookWindow* window = Open();
        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kLongitude, QStringLiteral("117°W"));
        answer_ = 1;  // 返回修改
        QVERIFY(!window->close());
        QCOMPARE(asked_.size(), 1);
        QVERIFY(window->isVisible());
        QVERIFY(!PlaceTable(window)->editing());
        // The typed text is still in its marked cell, not in the book.
        QCOMPARE(Places(window)->index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("117°W"));
        answer_ = 0;  // 关闭
        QVERIFY(window->close());
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->longitude.degrees,
                 QStringLiteral("116"));
        QVERIFY(reports_.isEmpty());
    }

    void importedArrivalsShowRankedOnTheResultsTab()
    {
        BookWindow* window = Open();
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        Action(window, "importArrivalsAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Tabs(window)->currentIndex(), 2);
        QVERIFY(WaitForResults(window));
        const QAbstractItemModel* shown = ResultTable(window)->model();
        QCOMPARE(shown->rowCount(), 5);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(shown->index(row, ResultModel::kRing).data().toString(), kFixtureRanking[row]);
        QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("导入 5 条")));
        // In the command line's words, on one line: the window once said
        // "不排名" for the command line's "成绩里不排名".
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("导入 5 条归巢记录；注意：1 条记录的鸽舍不在地点库，成绩里不排名"));

        // Exported as the book has it.
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.csv"));
        Action(window, "exportCsvAction")->trigger();
        QFile csv(fileToSave_);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), ResultsCsv(fixture_->Reopened()->Results(QStringLiteral("五一赛"))));

        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.pdf"));
        Action(window, "exportPdfAction")->trigger();
        QFile pdf(fileToSave_);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");

        // Importing again asks whether to replace; a dismissed question
        // imports nothing.
        answer_ = -1;
        Action(window, "importArrivalsAction")->trigger();
        QCOMPARE(asked_.size(), 1);
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 5);
        QVERIFY(reports_.isEmpty());
    }

    // 导入参赛登记… as 导入归巢记录… is: the entries change who is ranked,
    // the line above the results counts them, and a second file asks first.
    void importedEntriesAreCountedAboveTheResults()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("entries.csv"),
                                      "环号,鸽舍,鸽主\nR-123,王家,王小二\nR-456,李家,\nR-321,张家,\nR-999,王家,\n");
        Action(window, "importEntriesAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("已登记参赛 4 羽")),
                 qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(Tabs(window)->currentIndex(), 2);
        QVERIFY(WaitForResults(window));
        const QString summary = Find<QLabel>(window, "resultSummary")->text();
        QVERIFY2(summary.contains(QStringLiteral("参赛 4 羽，归巢 3 羽（归巢率 75.0 %）")), qPrintable(summary));
        QCOMPARE(Results(window)->index(2, ResultModel::kOwner).data().toString(), QStringLiteral("王小二"));
        QCOMPARE(Results(window)->index(4, ResultModel::kNote).data().toString(), QStringLiteral("未登记参赛"));

        answer_ = -1;
        Action(window, "importEntriesAction")->trigger();
        QCOMPARE(asked_.size(), 1);
        QVERIFY2(asked_[0].contains(QStringLiteral("已登记参赛 4 羽")), qPrintable(asked_[0]));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).entries, 4);
        QVERIFY(reports_.isEmpty());
    }

    // A file that is not UTF-8 is imported only in the encoding the user
    // picks, from the shortcut inside the running window, after a preview.
    void encodingIsAskedWithAPreviewWhenTheFileDoesNotSayIt_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("pick");  // the row of the choice; -1 cancels
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asked");
        QTest::addRow("big5_read_silently_as_gb18030") << "Big5" << 1 << "臺灣鴿舍" << true;
        QTest::addRow("gb18030_kept_as_guessed") << "GB18030" << 0 << "臺灣鴿舍" << true;
        QTest::addRow("cancelled_writes_nothing") << "Big5" << -1 << "" << true;
        QTest::addRow("utf8_file_asks_nothing") << "UTF-8" << 0 << "臺灣鴿舍" << false;
    }

    void encodingIsAskedWithAPreviewWhenTheFileDoesNotSayIt()
    {
        QFETCH(QString, encoding);
        QFETCH(int, pick);
        QFETCH(QString, stored);
        QFETCH(bool, asked);
        QStringEncoder encoder(encoding.toLatin1().constData());
        QVERIFY(encoder.isValid());
        const QByteArray csv = encoder.encode(QStringLiteral("name,longitude,latitude\n臺灣鴿舍,121,25\n"));
        QVERIFY(!encoder.hasError());
        fileToOpen_ = fixture_->Write(QStringLiteral("places.csv"), csv);
        BookWindow* window = OpenAsked();

        int seen = 0;
        QString previewed;
        QTimer watcher;
        watcher.setInterval(5);
        connect(&watcher, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<EncodingDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watcher.stop();
            ++seen;
            if (pick < 0) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            dialog->encodingChoice->setCurrentIndex(pick);
            previewed = dialog->preview->toPlainText();
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        watcher.start();
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        QTRY_VERIFY(seen > 0 || !asked);
        QTest::qWait(20);
        QCOMPARE(seen, asked ? 1 : 0);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const auto book = fixture_->Reopened();
        if (stored.isEmpty()) {
            QVERIFY(!PlaceNamed(*book, QStringLiteral("臺灣鴿舍")));
            return;
        }
        QVERIFY(PlaceNamed(*book, stored));
        if (asked)
            QVERIFY2(previewed.contains(stored), qPrintable(previewed));
    }

    void encodingPreviewSaysWhenTheChoiceCannotReadTheFile()
    {
        QStringEncoder big5("Big5");
        const QByteArray csv = big5.encode(QStringLiteral("name,longitude,latitude\n臺灣鴿舍,121,25\n"));
        EncodingDialog dialog(nullptr, QStringLiteral("places.csv"), csv);
        dialog.encodingChoice->setCurrentIndex(dialog.encodingChoice->findText(QStringLiteral("UTF-8")));
        QVERIFY(dialog.preview->toPlainText().startsWith(QStringLiteral("按这种编码读不了")));
        QVERIFY(!dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
        dialog.encodingChoice->setCurrentIndex(1);
        QVERIFY(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(dialog.preview->toPlainText().contains(QStringLiteral("臺灣鴿舍")));
    }

    void faultyFileIsReportedWithItsLineAndWritesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("places.csv"), "名称,经度,纬度\n新舍,101,1\n坏舍,117°W,1\n");
        Action(window, "importPlacesAction")->trigger();
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].startsWith(QStringLiteral("places.csv：第 3 行“经度”列：")), qPrintable(reports_[0]));
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("新舍")));
    }

    void cancelledImportWritesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), WangArrivals(300));
        CancelOnShow cancel;
        qApp->installEventFilter(&cancel);
        Action(window, "importArrivalsAction")->trigger();
        qApp->removeEventFilter(&cancel);
        QCOMPARE(cancel.cancelled, 1);
        QVERIFY(reports_.isEmpty());
        QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("取消")));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 0);
        QVERIFY(WaitForResults(window));
        QCOMPARE(ResultTable(window)->model()->rowCount(), 0);
    }

    void originSavedByTheCalculatorBecomesALoft()
    {
        BookWindowEnvironment environment = Environment();
        environment.askText = [](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("我的鸽舍"));
        };
        environment.savedOrigin = [](const QString& name) {
            return Place{name, PlaceKind::Loft, PlaceCoordinates{{"117", "33", "27.5"}, {"36", "40", "0"}}};
        };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        Action(window, "importOriginAction")->trigger();
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("我的鸽舍"));
        QVERIFY(saved);
        QCOMPARE(saved->coordinates->longitude.seconds, QStringLiteral("27.5"));
        QCOMPARE(Tabs(window)->currentIndex(), 0);
        QCOMPARE(PlaceTable(window)->CurrentRow(), Places(window)->RowOf(QStringLiteral("我的鸽舍")));
        // A second time over an existing place asks first.
        answer_ = 1;
        Action(window, "importOriginAction")->trigger();
        QCOMPARE(asked_.size(), 1);
        QVERIFY(reports_.isEmpty());
    }

    void originOverAReleasePointKeepsItOne()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindowEnvironment environment = Environment();
        environment.askText = [](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("济南"));
        };
        environment.savedOrigin = [](const QString& name) {
            return Place{name, PlaceKind::Loft, PlaceCoordinates{{"117", "33", "27.5"}, {"36", "40", "0"}}};
        };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        answer_ = 1;  // 取消
        Action(window, "importOriginAction")->trigger();
        QCOMPARE(asked_.size(), 1);
        // The question says what stays and what the new coordinates reach.
        QVERIFY2(asked_[0].contains(QStringLiteral("仍是司放地")), qPrintable(asked_[0]));
        QVERIFY2(asked_[0].contains(QStringLiteral("1 场比赛、5 条归巢记录")), qPrintable(asked_[0]));
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("济南"))->coordinates->longitude.minutes,
                 QStringLiteral("0"));
        answer_ = 0;  // 替换坐标
        Action(window, "importOriginAction")->trigger();
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("济南"));
        QCOMPARE(saved->kind, PlaceKind::Release);
        QCOMPARE(saved->coordinates->longitude.seconds, QStringLiteral("27.5"));
        QVERIFY(fixture_->Reopened()->Results(QStringLiteral("五一赛")).ranked.size() == 3);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void fileDialogLookingIntoTheBooksFolderLosesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        whileDialogIsOpen_ = [this] {
            // The dialog lists the book's folder and reads each file's first
            // bytes to tell its type...
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                QFile file(fixture_->path + suffix);
                if (file.open(QIODevice::ReadOnly))
                    file.read(64);
            }
            // ...while another program writes and, the last one out as far
            // as it can tell, folds the write-ahead log in and removes it.
            QCOMPARE(fixture_->OtherProgram("INSERT INTO settings (key, value) VALUES ('other', 'program');"), QString());
        };
        Action(window, "importArrivalsAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // Seen by another program while the window still has the book open.
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM arrivals;"), QStringLiteral("5"));
    }

    void resultsAreNeverWrittenOverTheBook()
    {
        BookWindow* window = Open();
        fileToSave_ = fixture_->path + QStringLiteral("-wal");
        Action(window, "exportCsvAction")->trigger();
        QCOMPARE(reports_.size(), 1);
        fileToSave_ = fixture_->path;
        Action(window, "exportCsvAction")->trigger();
        QCOMPARE(reports_.size(), 2);
        // Nor through a link to it, nor as the PDF.
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("link.csv"));
        QVERIFY(QFile::link(fixture_->path, fileToSave_));
        Action(window, "exportCsvAction")->trigger();
        QCOMPARE(reports_.size(), 3);
        Action(window, "exportPdfAction")->trigger();
        QCOMPARE(reports_.size(), 4);
        QVERIFY2(reports_.back().contains(QStringLiteral("书库")), qPrintable(reports_.back()));
        QVERIFY(QFileInfo(fileToSave_).isSymLink());
        QCOMPARE(fixture_->Reopened()->Races().size(), 1u);
    }

    // The book's file deleted, or another put in its place, while the
    // window has it open: a typed cell went into a file nobody could find
    // again. Now it is one line, nothing written, and the window goes on.
    void bookDeletedOrReplacedWhileOpen_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted_book_took_the_edit_into_the_unlinked_file") << false;
        QTest::newRow("replaced_book_took_the_edit_into_the_old_file") << true;
    }

    void bookDeletedOrReplacedWhileOpen()
    {
        QFETCH(bool, replaced);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(0);
        if (replaced) {
            const QString aside = fixture_->dir.filePath(QStringLiteral("aside.sqlite"));
            QVERIFY(QFile::copy(fixture_->path, aside));
            QCOMPARE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fixture_->path).constData()), 0);
        } else {
            QVERIFY(QFile::remove(fixture_->path));
        }
        const int row = Places(window)->RowOf(QStringLiteral("张家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kOwner, QStringLiteral("张三"));
        QTest::keyClick(PlaceTable(window)->openEditor(), Qt::Key_Return);
        QCoreApplication::processEvents();  // Enter commits from the event queue
        // As any refusal of typed text: the text stays in its cell, marked,
        // with the book's one line as its tooltip.
        const QModelIndex cell = Places(window)->index(row, PlaceModel::kOwner);
        QCOMPARE(cell.data(Qt::EditRole).toString(), QStringLiteral("张三"));
        const QString line = cell.data(Qt::ToolTipRole).toString();
        QVERIFY2(line.startsWith(QStringLiteral("书库 %1 已被删除或换成了别的文件：").arg(fixture_->path)), qPrintable(line));
        QCOMPARE(line.count(u'\n'), 1);  // then the window's own: not saved, Esc for the old value
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (replaced) {
            QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("张家"))->owner, QString());
        } else {
            QVERIFY(!QFileInfo::exists(fixture_->path));
        }
        // Still there to be read, and closed without a question or a crash.
        QVERIFY(Places(window)->RowOf(QStringLiteral("王家")) >= 0);
    }

    // The book's file replaced by another (a copy moved over it) or deleted
    // under the open window: F5 and coming back to the window read it as
    // if nothing had happened. Now the secretary is told in one line and
    // offered the file now at the path, or the old one kept read-only.
    void bookMovedAwayIsToldOnF5AndOnComingBack_data()
    {
        QTest::addColumn<QString>("change");  // replaced | deleted
        QTest::addColumn<bool>("byF5");       // else: by coming back to the window
        QTest::addColumn<int>("answer");      // 0: open the file now there; 1: keep the old
        QTest::newRow("replaced_book_read_as_if_nothing_happened_on_f5_opens_the_new") << "replaced" << true << 0;
        QTest::newRow("replaced_book_read_as_if_nothing_happened_on_f5_kept_read_only") << "replaced" << true << 1;
        QTest::newRow("replaced_book_unnoticed_on_coming_back_opens_the_new") << "replaced" << false << 0;
        QTest::newRow("replaced_book_unnoticed_on_coming_back_kept_read_only") << "replaced" << false << 1;
        QTest::newRow("deleted_book_unnoticed_on_f5") << "deleted" << true << 0;
        QTest::newRow("deleted_book_unnoticed_on_coming_back") << "deleted" << false << 0;
    }
    void bookMovedAwayIsToldOnF5AndOnComingBack()
    {
        QFETCH(QString, change);
        QFETCH(bool, byF5);
        QFETCH(int, answer);
        BookWindow* window = Open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Tabs(window)->setCurrentIndex(0);
        const int places = Places(window)->rowCount();
        const QString aside = fixture_->dir.filePath(QStringLiteral("aside.sqlite"));
        if (change == QStringLiteral("replaced")) {
            QVERIFY(QFile::copy(fixture_->path, aside));
            Book(aside).AddPlace({QStringLiteral("新来的"), PlaceKind::Loft, std::nullopt});
            QCOMPARE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fixture_->path).constData()), 0);
        } else {
            QVERIFY(QFile::remove(fixture_->path));
        }
        answer_ = answer;
        asked_.clear();
        const auto notice = [&] {
            if (byF5) {
                QTest::keyClick(window, Qt::Key_F5);
                return;
            }
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        };
        notice();
        QCOMPARE(asked_.size(), 1);
        const QString said = change == QStringLiteral("replaced") ? QStringLiteral("已换成了别的文件") : QStringLiteral("已被删除");
        QVERIFY2(asked_.value(0).contains(fixture_->path) && asked_.value(0).contains(said), qPrintable(asked_.value(0)));
        QVERIFY(!asked_.value(0).contains(u'\n'));
        const bool opened = change == QStringLiteral("replaced") && answer == 0;
        QTRY_COMPARE_WITH_TIMEOUT(Places(window)->RowOf(QStringLiteral("新来的")) >= 0, opened, 5000);
        QCOMPARE(Places(window)->rowCount(), places + (opened ? 1 : 0));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("readOnlyNote")) != nullptr, !opened);
        QCOMPARE(window->windowTitle().contains(QStringLiteral("只读")), !opened);
        QCOMPARE(Action(window, "addPlaceAction")->isEnabled(), opened);
        // Told once: coming back again asks nothing more.
        if (!opened) {
            asked_.clear();
            byF5 = false;
            notice();
            QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join(u'\n')));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // The same by the keys, with the window's own question box: F5, the
    // old book kept (Esc); F5 again, the file now there opened.
    void bookMovedAwayAskedInItsOwnBox()
    {
        BookWindow* window = OpenAsked();
        const QString aside = fixture_->dir.filePath(QStringLiteral("aside.sqlite"));
        QVERIFY(QFile::copy(fixture_->path, aside));
        Book(aside).AddPlace({QStringLiteral("新来的"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fixture_->path).constData()), 0);
        {
            BoxAnswer keep([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
            QTest::keyClick(window, Qt::Key_F5);
            QCOMPARE(keep.seen, 1);
        }
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("readOnlyNote")));
        QCOMPARE(Places(window)->RowOf(QStringLiteral("新来的")), -1);
        ActivateAgain(window);
        {
            BoxAnswer open([](QMessageBox* box) { ButtonNamed(box, QStringLiteral("打开现在的文件"))->click(); });
            QTest::keyClick(window, Qt::Key_F5);
            QCOMPARE(open.seen, 1);
        }
        QTRY_VERIFY(Places(window)->RowOf(QStringLiteral("新来的")) >= 0);
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("readOnlyNote")));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void printPreviewPaintsTheSheet()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        int pages = 0;
        QTimer::singleShot(0, [&pages] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            if (auto* shown = preview->findChild<QPrintPreviewWidget*>())
                pages = shown->pageCount();
            preview->reject();
        });
        Action(window, "printPreviewAction")->trigger();
        QVERIFY(pages >= 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // 文件's export and print items taken from the menu with the keys inside
    // the running event loop, their dialogs accepted or dismissed; the book
    // is the window's again afterwards, whichever way a dialog was left.
    void fileMenuExportsAndPrintsFromTheEventLoop_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("file");    // written when accepted; "" for none
        QTest::addColumn<QString>("status");  // what the status bar then says
        QTest::newRow("csv_export_accepted") << "导出成绩 CSV…" << true << "成绩.csv" << "3 名排名，2 条不排名";
        QTest::newRow("csv_export_dismissed") << "导出成绩 CSV…" << false << "" << "";
        QTest::newRow("xlsx_export_accepted") << "导出成绩 Excel…" << true << "成绩.xlsx" << "3 名排名，2 条不排名";
        QTest::newRow("xlsx_export_dismissed") << "导出成绩 Excel…" << false << "" << "";
        QTest::newRow("pdf_export_said_nothing_of_the_ranked_and_unranked")
            << "导出成绩 PDF…" << true << "成绩.pdf" << "3 名排名，2 条不排名";
        QTest::newRow("pdf_export_dismissed") << "导出成绩 PDF…" << false << "" << "";
        QTest::newRow("print_preview_closed") << "打印预览…" << false << "" << "";
        QTest::newRow("print_dialog_accepted_to_a_file") << "打印…" << true << "打印.pdf" << "已送去打印：五一赛";
        QTest::newRow("print_dialog_dismissed") << "打印…" << false << "" << "";
    }
    void fileMenuExportsAndPrintsFromTheEventLoop()
    {
        QFETCH(QString, item);
        QFETCH(bool, accept);
        QFETCH(QString, file);
        QFETCH(QString, status);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        const QString written = file.isEmpty() ? QString() : fixture_->dir.filePath(file);
        if (item.startsWith(QStringLiteral("导出")))
            fileToSave_ = accept ? written : QString();

        int pages = 0;
        QStringList dialogs;
        bool heldWhileOpen = true;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || qobject_cast<QMessageBox*>(modal))
                return;
            answer.stop();
            dialogs << QString::fromLatin1(modal->metaObject()->className());
            // The window has let go of the book while its dialog is open: the
            // last connection gone, SQLite has folded its log away.
            heldWhileOpen = QFileInfo::exists(fixture_->path + QStringLiteral("-wal"));
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
                if (auto* shown = preview->findChild<QPrintPreviewWidget*>())
                    pages = shown->pageCount();
                QTest::keyClick(preview, Qt::Key_Escape);
                return;
            }
            if (accept) {
                // No printer here: to the file the dialog offers instead.
                if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("filename")))
                    name->setText(written);
                QTest::keyClick(modal, Qt::Key_Return);
            } else {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
            if (modal->isVisible())
                qobject_cast<QDialog*>(modal)->reject();
        });
        answer.start();

        QCOMPARE(TakeFromMenu(window, Qt::Key_F, item), item);
        answer.stop();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (item.startsWith(QStringLiteral("打印"))) {
            QCOMPARE(dialogs.size(), 1);
            QVERIFY(!heldWhileOpen);
        }
        if (item == QStringLiteral("打印预览…"))
            QVERIFY(pages >= 1);
        QCOMPARE(!written.isEmpty() && QFileInfo(written).size() > 0, !written.isEmpty());
        if (written.endsWith(QStringLiteral(".xlsx"))) {
            QFile xlsx(written);
            QVERIFY(xlsx.open(QIODevice::ReadOnly));
            QCOMPARE(xlsx.read(4), QByteArray("PK\x03\x04"));
        }
        if (written.endsWith(QStringLiteral(".pdf"))) {
            QFile pdf(written);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            QVERIFY(bytes.startsWith("%PDF-"));
            // Printed to a file, the sheet's 比 was copied out as the radical
            // ⽐ (U+2F50): the printer named glyphs as the export does not.
            QVERIFY(!bytes.contains("<2F50>"));
            QVERIFY(bytes.contains("<6BD4>"));
        }
        const QString said = window->statusBar()->currentMessage();
        if (status.isEmpty())
            QVERIFY2(!said.contains(QStringLiteral("已导出")) && !said.contains(QStringLiteral("已送去打印")),
                     qPrintable(said));
        else
            QVERIFY2(said.contains(status), qPrintable(said));
        // The book is the window's again: it writes, and another program
        // sees what it wrote.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM places;"), QStringLiteral("6"));
    }

    // The fixture's arrivals as a clocking system's workbook: date-time
    // cells, not text; with `hiddenFirst`, after a hidden sheet of old rows.
    QString ArrivalsWorkbook(const QString& name, bool hiddenFirst = false)
    {
        const QString path = fixture_->dir.filePath(name);
        lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* old = hiddenFirst ? workbook_add_worksheet(workbook, "旧名单") : nullptr;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, hiddenFirst ? "归巢" : nullptr);
        if (old) {
            worksheet_write_string(old, 0, 0, "环号", nullptr);
            worksheet_write_string(old, 1, 0, "OLD-1", nullptr);
            worksheet_activate(sheet);
            worksheet_hide(old);
        }
        lxw_format* time = workbook_add_format(workbook);
        format_set_num_format(time, "yyyy-mm-dd hh:mm:ss");
        const QStringList lines = QString::fromUtf8(kFixtureArrivals).split(u'\n', Qt::SkipEmptyParts);
        for (int row = 0; row < lines.size(); ++row) {
            const QStringList fields = lines[row].split(u',');
            worksheet_write_string(sheet, row, 0, fields[0].toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, row, 1, fields[1].toUtf8().constData(), nullptr);
            const QDateTime at = QDateTime::fromString(fields[2], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!at.isValid()) {
                worksheet_write_string(sheet, row, 2, fields[2].toUtf8().constData(), nullptr);
                continue;
            }
            lxw_datetime cell{at.date().year(), at.date().month(), at.date().day(), at.time().hour(),
                              at.time().minute(), static_cast<double>(at.time().second())};
            worksheet_write_datetime(sheet, row, 2, &cell, time);
        }
        workbook_close(workbook);
        return path;
    }

    // Taken from the menu inside the running event loop, as a person does.
    void workbookImportedFromTheFileMenu_data()
    {
        QTest::addColumn<QString>("file");      // "" for a dismissed dialog
        QTest::addColumn<int>("arrivals");      // in the book afterwards
        QTest::addColumn<QString>("reported");  // the error box's words; "" for none
        QTest::addColumn<QString>("sheetNote");  // in the status bar's summary
        QTest::newRow("xlsx_accepted") << "归巢.xlsx" << 5 << "" << "";
        QTest::newRow("workbook_named_csv_read_by_its_content") << "归巢.csv" << 5 << "" << "";
        QTest::newRow("hidden_first_sheet_was_imported")
            << "隐藏.xlsx" << 5 << "" << "（读的是工作表“归巢”，工作簿里共 2 张表）";
        QTest::newRow("damaged_workbook_refused") << "坏.xlsx" << 0 << "坏.xlsx：Excel 工作簿（.xlsx）不完整或已损坏" << "";
        QTest::newRow("dialog_dismissed") << "" << 0 << "" << "";
    }
    void workbookImportedFromTheFileMenu()
    {
        QFETCH(QString, file);
        QFETCH(int, arrivals);
        QFETCH(QString, reported);
        QFETCH(QString, sheetNote);
        if (file.startsWith(QStringLiteral("坏"))) {
            QFile made(ArrivalsWorkbook(QStringLiteral("good.xlsx")));
            QVERIFY(made.open(QIODevice::ReadOnly));
            fileToOpen_ = fixture_->Write(file, made.readAll().first(200));
        } else if (!file.isEmpty()) {
            fileToOpen_ = ArrivalsWorkbook(file, !sheetNote.isEmpty());
        }
        BookWindow* window = OpenAsked();
        const QString item = QStringLiteral("导入归巢记录…");
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, item), item);
        QVERIFY(offeredFilter_.startsWith(QStringLiteral("表格文件 (*.csv")));
        QVERIFY(offeredFilter_.contains(QStringLiteral("*.xlsx *.XLSX *.xls")));
        QVERIFY(offeredFilter_.contains(QStringLiteral(";;CSV 文件 (")));
        QVERIFY(offeredFilter_.contains(QStringLiteral(";;Excel 工作簿 (")));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, arrivals);
        if (reported.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].startsWith(reported), qPrintable(reports_[0]));
        }
        QVERIFY(WaitForResults(window));
        if (arrivals > 0) {
            QCOMPARE(window->statusBar()->currentMessage(),
                     QStringLiteral("导入 5 条归巢记录%1；注意：1 条记录的鸽舍不在地点库，成绩里不排名").arg(sheetNote));
            for (int row = 0; row < 3; ++row)
                QCOMPARE(ResultTable(window)->model()->index(row, ResultModel::kRing).data().toString(),
                         kFixtureRanking[row]);
        }
    }

    // An item that needs something chosen or made first says what, in the
    // error box, asks nothing and leaves the book as it was.
    void whatToDoFirstIsSaidAndNothingChanges_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("said");
        QTest::newRow("remove_places_with_none_selected") << "删除地点" << "先在“地点”页选中要删除的地点";
        QTest::newRow("new_race_without_a_release_point") << "新建比赛" << "先在“地点”页添加一个有坐标的司放地";
        QTest::newRow("remove_clock_check_with_none_selected")
            << "删除时钟核对" << "先在“比赛”页的时钟核对表里选中一个鸽舍";
    }
    void whatToDoFirstIsSaidAndNothingChanges()
    {
        QFETCH(QString, item);
        QFETCH(QString, said);
        if (item == QStringLiteral("新建比赛")) {
            const auto book = fixture_->Reopened();
            book->RemoveRace(QStringLiteral("五一赛"));
            book->RemovePlace(QStringLiteral("济南"));
        }
        const QStringList places = fixture_->OtherProgram("SELECT name FROM places ORDER BY name;").split(u'\n');
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(0);
        PlaceTable(window)->clearSelection();
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, item), item);
        QCOMPARE(reports_, QStringList{said});
        QVERIFY(asked_.isEmpty());
        QCOMPARE(fixture_->OtherProgram("SELECT name FROM places ORDER BY name;").split(u'\n'), places);
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM races;"), item == QStringLiteral("新建比赛") ? "0" : "1");
    }

    // 编辑 → 时钟核对… taken with the keys inside the running event loop, its
    // dialog filled in and left with Enter or Esc: a check the book takes
    // corrects the loft's arrival in the 成绩 tab's 备注; one it refuses is
    // said, the dialog stays open with what was typed, and nothing changes.
    void clockCheckDialogFromTheEditMenu_data()
    {
        QTest::addColumn<bool>("before");  // 王家 has a check 1.000 s fast already
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("fast");
        QTest::addColumn<bool>("accept");   // Enter, else Esc
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("storedMs");  // 王家's check afterwards; -1 for none
        const QString set = QStringLiteral("2024-05-01 07:15:42"), checked = QStringLiteral("2024/5/1 15:15:42");
        QTest::newRow("added_and_saved") << false << set << checked << "2.8" << true << "" << 2800;
        QTest::newRow("cancelled_saves_nothing") << false << set << checked << "2.8" << false << "" << -1;
        QTest::newRow("changed_and_saved") << true << set << checked << "2.8" << true << "" << 2800;
        QTest::newRow("changed_and_cancelled_keeps_the_check")
            << true << set << checked << "2.8" << false << "" << 1000;
        QTest::newRow("checked_before_it_was_set")
            << false << set << "2024-05-01 06:00" << "2.8" << true << "核对时间不晚于校准时间" << -1;
        QTest::newRow("arrival_outside_the_check")
            << true << "2024-05-01 12:00" << checked << "2.8" << true << "不在时钟校准和核对之间" << 1000;
        QTest::newRow("seconds_unreadable") << false << set << checked << "快两秒" << true << "时钟误差写秒数" << -1;
        QTest::newRow("time_unreadable") << false << "昨天" << checked << "2.8" << true << "“昨天”" << -1;
        QTest::newRow("seconds_left_empty") << false << set << checked << "" << true << "填上快了多少秒" << -1;
    }
    void clockCheckDialogFromTheEditMenu()
    {
        QFETCH(bool, before);
        QFETCH(QString, set);
        QFETCH(QString, checked);
        QFETCH(QString, fast);
        QFETCH(bool, accept);
        QFETCH(QString, refusal);
        QFETCH(int, storedMs);
        const QString race = QStringLiteral("五一赛"), loft = QStringLiteral("王家");
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(race, kFixtureArrivals, false);
            if (before) {
                const QTimeZone zone = book->Race(race).setup.zone;
                book->SetClockCheck(race, {loft, QDateTime(QDate(2024, 5, 1), QTime(7, 0), zone),
                                           QDateTime(QDate(2024, 5, 1), QTime(16, 0), zone), 1000});
            }
        }
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(1);
        if (before)
            Find<BookTable>(window, "clockTable")->GoTo(0, ClockModel::kLoft);

        QStringList shownFirst;
        bool stayedOpen = false;
        bool typedKept = false;
        int dialogs = 0;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ClockCheckDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            ++dialogs;
            shownFirst = QStringList{dialog->loft->currentText(), dialog->fast->text()};
            dialog->loft->setCurrentText(loft);
            dialog->set->setText(set);
            dialog->checked->setText(checked);
            dialog->fast->setText(fast);
            // The keys go to the field last typed into, as they would from
            // a person's keyboard.
            dialog->fast->setFocus();
            QTest::keyClick(dialog->fast, accept ? Qt::Key_Return : Qt::Key_Escape);
            stayedOpen = dialog->isVisible();
            if (stayedOpen) {
                // What was typed is still there to be put right.
                typedKept = dialog->fast->text() == fast && dialog->set->text() == set;
                QTest::keyClick(dialog->fast, Qt::Key_Escape);
            }
            if (dialog->isVisible())
                dialog->reject();
        });
        answer.start();
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("时钟核对…")), QStringLiteral("时钟核对…"));
        answer.stop();
        QCOMPARE(dialogs, 1);
        if (before)
            QCOMPARE(shownFirst, (QStringList{loft, QStringLiteral("1.000")}));
        QCOMPARE(stayedOpen, !refusal.isEmpty());
        QCOMPARE(typedKept, !refusal.isEmpty());
        if (refusal.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(refusal), qPrintable(reports_[0]));
        }

        const auto book = fixture_->Reopened();
        const std::vector<LoftClockCheck> clocks = book->Race(race).clocks;
        QCOMPARE(clocks.size(), storedMs < 0 ? 0u : 1u);
        if (storedMs >= 0)
            QCOMPARE(clocks[0].fastMs, qint64(storedMs));
        // The 成绩 tab, and the table of checks, show what the book has:
        // 2.8 s fast at 15:15:42 is 1.4 s at 11:15:42, when R-123 homed.
        QVERIFY(WaitForResults(window));
        const SheetRow& third = Results(window)->row(2);
        QCOMPARE(third.ring, QStringLiteral("R-123"));
        const QString remark =
            Results(window)->index(2, ResultModel::kNote).data().toString();
        // 1 s fast from 07:00 to 16:00 is 15342 / 32400 of it at 11:15:42.
        QCOMPARE(remark, storedMs == 2800   ? QStringLiteral("时钟修正 \u22121.400 秒")
                         : storedMs == 1000 ? QStringLiteral("时钟修正 \u22120.474 秒")
                                            : QString());
        ClockModel* shownChecks = Find<ClockModel>(window, "clocks");
        QCOMPARE(shownChecks->rowCount(), int(clocks.size()));
        if (storedMs >= 0)
            QCOMPARE(shownChecks->index(0, ClockModel::kFast).data().toString(),
                     storedMs == 2800 ? QStringLiteral("2.800") : QStringLiteral("1.000"));
    }

    // 编辑 → 删除时钟核对 asks first; 删除 takes the correction away.
    void removedClockCheckTakesTheCorrectionAway()
    {
        const QString race = QStringLiteral("五一赛");
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(race, kFixtureArrivals, false);
            const QTimeZone zone = book->Race(race).setup.zone;
            book->SetClockCheck(race, {QStringLiteral("王家"), QDateTime(QDate(2024, 5, 1), QTime(7, 15, 42), zone),
                                       QDateTime(QDate(2024, 5, 1), QTime(15, 15, 42), zone), -2800});
        }
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(1);
        QCOMPARE(Results(window)->index(2, ResultModel::kNote).data().toString(), QStringLiteral("时钟修正 +1.400 秒"));
        Find<BookTable>(window, "clockTable")->GoTo(0, ClockModel::kLoft);
        int asked = 0;
        BoxAnswer keep([&asked](QMessageBox* box) {
            ++asked;
            QTest::keyClick(box, Qt::Key_Return);  // the harmless answer
        });
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("删除时钟核对")), QStringLiteral("删除时钟核对"));
        QCOMPARE(asked, 1);
        QCOMPARE(fixture_->Reopened()->Race(race).clocks.size(), 1u);
        // The window active again after its question, as it is for a person.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        BoxAnswer remove([](QMessageBox* box) { ButtonNamed(box, QStringLiteral("删除"))->click(); });
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("删除时钟核对")), QStringLiteral("删除时钟核对"));
        QCOMPARE(remove.seen, 1);
        QVERIFY(fixture_->Reopened()->Race(race).clocks.empty());
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->index(2, ResultModel::kNote).data().toString(), QString());
        QCOMPARE(Find<ClockModel>(window, "clocks")->rowCount(), 0);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void renamedRaceStaysShownWithItsResults()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        Races(window)->setData(Races(window)->index(0, RaceModel::kName), QStringLiteral("劳动节赛"));
        QCOMPARE(window->currentRace(), QStringLiteral("劳动节赛"));
        QCOMPARE(Find<QComboBox>(window, "raceChoice")->currentText(), QStringLiteral("劳动节赛"));
        QVERIFY(WaitForResults(window));
        QVERIFY(Results(window)->sheet());
        QCOMPARE(Results(window)->rowCount(), 5);
        // A loft renamed on the 地点 tab shows on the 成绩 tab at once.
        const int row = Places(window)->RowOf(QStringLiteral("张家"));
        Places(window)->setData(Places(window)->index(row, PlaceModel::kName), QStringLiteral("张家鸽舍"));
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->row(0).loft, QStringLiteral("张家鸽舍"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void changesFromAnotherProgramShowOnRefresh()
    {
        BookWindow* window = Open();
        fixture_->Reopened()->AddPlace({QStringLiteral("新来的"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Places(window)->RowOf(QStringLiteral("新来的")), -1);
        Action(window, "refreshAction")->trigger();
        QVERIFY(Places(window)->RowOf(QStringLiteral("新来的")) >= 0);
    }

    // Enter on a question that would delete, replace or lose something
    // takes its harmless answer.
    void destructiveQuestionsDefaultToTheHarmlessAnswer_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("harmless");
        QTest::newRow("delete_race_defaulted_to_delete") << 0 << QStringLiteral("取消");
        QTest::newRow("replace_arrivals_defaulted_to_replace") << 1 << QStringLiteral("取消");
        QTest::newRow("close_with_unsaved_cells_defaulted_to_close") << 2 << QStringLiteral("返回修改");
        QTest::newRow("remove_place_defaulted_to_delete") << 3 << QStringLiteral("取消");
        QTest::newRow("coordinates_moving_results_saved_unasked") << 4 << QStringLiteral("取消");
    }
    void destructiveQuestionsDefaultToTheHarmlessAnswer()
    {
        QFETCH(int, what);
        QFETCH(QString, harmless);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        QString defaultAnswer;
        BoxAnswer enter([&defaultAnswer](QMessageBox* box) {
            if (box->defaultButton())
                defaultAnswer = WithoutLetter(box->defaultButton()->text());
            QTest::keyClick(box, Qt::Key_Return);
        });
        switch (what) {
        case 0:
            Action(window, "removeRaceAction")->trigger();
            break;
        case 1:
            fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
            Action(window, "importArrivalsAction")->trigger();
            break;
        case 2:
            EditUnfinished(PlaceTable(window), Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kLongitude,
                           QStringLiteral("117°W"));
            QVERIFY(!window->close());
            QVERIFY(window->isVisible());
            // Esc on the marked cell, so that the window closes unasked.
            QTest::keyClick(PlaceTable(window), Qt::Key_Escape);
            QCOMPARE(Places(window)->UnsavedCells(), 0);
            break;
        case 3:
            Tabs(window)->setCurrentIndex(0);
            PlaceTable(window)->GoTo(Places(window)->RowOf(QStringLiteral("刘家")), PlaceModel::kName);
            PlaceTable(window)->selectRow(PlaceTable(window)->currentIndex().row());
            fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), "环号,鸽舍,归巢时间\n", true);
            Action(window, "removePlacesAction")->trigger();
            break;
        case 4: {
            Tabs(window)->setCurrentIndex(0);
            const int row = Places(window)->RowOf(QStringLiteral("济南"));
            EditUnfinished(PlaceTable(window), row, PlaceModel::kLongitude, QStringLiteral("117.5"));
            QTest::keyClick(PlaceTable(window)->openEditor(), Qt::Key_Return);
            QCoreApplication::processEvents();  // Enter commits from the event queue
            QCOMPARE(Places(window)->index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("117°"));
            break;
        }
        }
        QCOMPARE(enter.seen, 1);
        QCOMPARE(defaultAnswer, harmless);
        const auto book = fixture_->Reopened();
        QCOMPARE(book->Races().size(), 1u);
        QCOMPARE(book->Race(QStringLiteral("五一赛")).arrivals, what == 3 ? 0 : 5);
        QCOMPARE(book->Places().size(), 5u);
        QCOMPARE(PlaceNamed(*book, QStringLiteral("济南"))->coordinates->longitude.degrees, QStringLiteral("117"));
        QCOMPARE(PlaceNamed(*book, QStringLiteral("王家"))->coordinates->longitude.degrees, QStringLiteral("116"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void deletedRaceLeavesNoNeighbourSelected()
    {
        {
            const auto book = fixture_->Reopened();
            RaceSetup second = book->Race(QStringLiteral("五一赛")).setup;
            second.name = QStringLiteral("端午赛");
            book->NewRace(second);
        }
        BookWindow* window = OpenAsked();
        window->SelectRace(QStringLiteral("五一赛"));
        BoxAnswer remove([](QMessageBox* box) { ButtonNamed(box, QStringLiteral("删除"))->click(); });
        Action(window, "removeRaceAction")->trigger();
        QCOMPARE(remove.seen, 1);
        QCOMPARE(window->currentRace(), QString());
        QVERIFY(!RaceTable(window)->currentIndex().isValid());
        QVERIFY(RaceTable(window)->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!Action(window, "removeRaceAction")->isEnabled());
        // One more 删除比赛 (or Enter) finds nothing to delete.
        BoxAnswer again([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        Action(window, "removeRaceAction")->trigger();
        QTest::qWait(50);
        QCOMPARE(again.seen, 0);
        const auto book = fixture_->Reopened();
        QCOMPARE(book->Races().size(), 1u);
        QCOMPARE(book->Races()[0].name, QStringLiteral("端午赛"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void movedPlaceSaysWhichResultsItChanges()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(0);
        QString question;
        BoxAnswer save([&question](QMessageBox* box) {
            question = box->text();
            ButtonNamed(box, QStringLiteral("保存新坐标"))->click();
        });
        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kLatitude, QStringLiteral("39.9"));
        QTest::keyClick(PlaceTable(window)->openEditor(), Qt::Key_Return);
        QCoreApplication::processEvents();  // Enter commits from the event queue
        QCOMPARE(save.seen, 1);
        QVERIFY2(question.contains(QStringLiteral("1 场比赛、1 条归巢记录")), qPrintable(question));
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->latitude.degrees,
                 QStringLiteral("39.9"));
        // A place no race uses is saved without a question.
        fixture_->Reopened()->AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        Action(window, "refreshAction")->trigger();
        BoxAnswer none([](QMessageBox* box) { box->reject(); });
        const int unused = Places(window)->RowOf(QStringLiteral("新舍"));
        Places(window)->setData(Places(window)->index(unused, PlaceModel::kLongitude), QStringLiteral("116"));
        Places(window)->setData(Places(window)->index(unused, PlaceModel::kLatitude), QStringLiteral("40"));
        QCOMPARE(none.seen, 0);
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("新舍"))->coordinates);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void daysPanelTabMovesOnAndSavesBoth()
    {
        MakeMultiDay();
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(1);
        QCOMPARE(Days(window)->rowCount(), 2);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));
        DayTable(window)->setFocus();
        DayTable(window)->GoTo(1, DayModel::kSunrise);
        // Typing over the cell opens its editor with the first key.
        QTest::keyClick(DayTable(window), Qt::Key_5);
        QTest::keyClicks(KeyTarget(), QStringLiteral(":12"));
        QTest::keyClick(KeyTarget(), Qt::Key_Tab);
        QVERIFY(DayTable(window)->editing());
        QCOMPARE(DayTable(window)->currentIndex().column(), int(DayModel::kSunset));
        auto* editor = qobject_cast<QLineEdit*>(KeyTarget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("19:06"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        const auto official = fixture_->Reopened()->Race(QStringLiteral("五一赛")).sunTimes;
        QCOMPARE(official.size(), 1u);
        QCOMPARE(official[0].sunrise, QTime(5, 12));
        QCOMPARE(official[0].sunset, QTime(19, 6));
        // 恢复计算值 only where there is an official time to drop.
        QVERIFY(Action(window, "useComputedAction")->isEnabled());
        Action(window, "useComputedAction")->trigger();
        QVERIFY(fixture_->Reopened()->Race(QStringLiteral("五一赛")).sunTimes.empty());
        QVERIFY(WaitForResults(window));
        QVERIFY(!Action(window, "useComputedAction")->isEnabled());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void zoneCellSavesTheZoneItShowsCompleted()
    {
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(1);
        RaceTable(window)->setFocus();
        RaceTable(window)->GoTo(0, RaceModel::kZone);
        // Typing over the cell replaces what it held.
        QTest::keyClick(RaceTable(window), 'A');
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("sia/Tok"));
        QCOMPARE(editor->text().left(8), QStringLiteral("Asia/Tok"));
        QVERIFY(editor->completer() && editor->completer()->popup()->isVisible());
        QTest::keyClick(KeyTarget(), Qt::Key_Down);
        QTest::keyClick(KeyTarget(), Qt::Key_Return);
        QCOMPARE(editor->text(), QStringLiteral("Asia/Tokyo"));
        QTest::keyClick(KeyTarget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!RaceTable(window)->editing());
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup.zone.id(), QByteArray("Asia/Tokyo"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // The 时区 cell reads a zone as the command line does: only a zone of
    // the system's list, in its spelling, else the cell stays red with what
    // to write. A race with arrivals asks first, as new coordinates do.
    void zoneCellTakesOnlyTheListsZones_data()
    {
        QTest::addColumn<QString>("stored");  // written by another program first; empty: as the fixture has it
        QTest::addColumn<QString>("release");  // the release written so first; empty: as the fixture has it
        QTest::addColumn<bool>("arrivals");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");        // to the question, if one is asked
        QTest::addColumn<int>("moved");         // the results the question counts; 0: nothing asked
        QTest::addColumn<QString>("refusal");   // in the cell's tooltip; empty: taken
        QTest::addColumn<QByteArray>("saved");  // the zone the book has after
        const QByteArray shanghai("Asia/Shanghai");
        // Egypt's clocks go forward on 2024-04-26, between this release
        // and the arrivals: every flight is an hour shorter in Cairo, and
        // the three ranked birds' results move (the two unranked keep theirs).
        const QString overTheChange = QStringLiteral("2024-04-25 07:30:00");
        QTest::newRow("cst_flown_as_utc") << QString() << QString() << true << "CST" << 0 << 0 << "请用 Asia/Shanghai"
                                          << shanghai;
        QTest::newRow("offset_of_beijing_time")
            << QString() << QString() << false << "UTC+8" << 0 << 0 << "请用 Asia/Shanghai" << shanghai;
        QTest::newRow("lower_case_id") << QString() << QString() << false << "asia/tokyo" << 0 << 0 << "请用 Asia/Tokyo"
                                       << shanghai;
        QTest::newRow("path_to_a_zone_file") << QString() << QString() << false << "../../../../etc/localtime" << 0 << 0
                                             << "不是时区库里的名称" << shanghai;
        QTest::newRow("listed_zone_without_arrivals_asks_nothing")
            << QString() << QString() << false << "Asia/Tokyo" << 0 << 0 << QString() << QByteArray("Asia/Tokyo");
        // A day's wall-clock times kept in another zone: no result moves.
        QTest::newRow("same_day_in_another_zone_counted_every_arrival")
            << QString() << QString() << true << "Asia/Tokyo" << 0 << 0 << QString() << QByteArray("Asia/Tokyo");
        QTest::newRow("listed_zone_saved_once_the_question_is_answered")
            << QString() << overTheChange << true << "Africa/Cairo" << 0 << 3 << QString() << QByteArray("Africa/Cairo");
        QTest::newRow("question_cancelled_saves_nothing")
            << QString() << overTheChange << true << "Africa/Cairo" << 1 << 3 << QString() << shanghai;
        QTest::newRow("old_books_cst_put_right")
            << "CST" << QString() << true << "Asia/Shanghai" << 0 << 5 << QString() << shanghai;
    }

    void zoneCellTakesOnlyTheListsZones()
    {
        QFETCH(QString, stored);
        QFETCH(QString, release);
        QFETCH(bool, arrivals);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(int, moved);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, saved);
        if (arrivals)
            fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        if (!release.isEmpty())
            QCOMPARE(fixture_->OtherProgram(qPrintable(QStringLiteral("UPDATE races SET release_local = '%1'").arg(release))),
                     QString());
        if (!stored.isEmpty())
            QCOMPARE(fixture_->OtherProgram(qPrintable(QStringLiteral("UPDATE races SET time_zone = '%1'").arg(stored))), QString());
        answer_ = answer;
        BookWindow* window = Open();
        const auto* results = qobject_cast<const ResultModel*>(ResultTable(window)->bookModel());
        QVERIFY(results);
        const QModelIndex zone = Races(window)->index(0, RaceModel::kZone);
        if (!stored.isEmpty()) {
            // The old book's race shows its zone, and its results say how to
            // put it right.
            QCOMPARE(zone.data().toString(), stored);
            QVERIFY(!results->sheet());
            QVERIFY2(results->note().contains(QStringLiteral("比赛“五一赛”的时区“CST”")), qPrintable(results->note()));
            QVERIFY2(results->note().contains(QStringLiteral("kongju race set 五一赛 --zone Asia/Shanghai")),
                     qPrintable(results->note()));
        }

        Tabs(window)->setCurrentIndex(1);
        RaceTable(window)->setFocus();
        EditUnfinished(RaceTable(window), 0, RaceModel::kZone, typed);
        // The suggestions give way first, as a person's Esc would take them.
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        QTest::keyClick(KeyTarget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !RaceTable(window)->editing(); }, 5000));

        QCOMPARE(asked_.size(), moved > 0 ? 1 : 0);
        if (moved > 0)
            QVERIFY2(asked_[0].contains(QStringLiteral("改动“五一赛”的时区会改变 %1 条归巢记录的成绩").arg(moved)),
                     qPrintable(asked_[0]));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup.zone.id(), saved);
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup.release.time(), QTime(7, 30));
        if (!refusal.isEmpty()) {
            QCOMPARE(zone.data().toString(), typed);
            QVERIFY2(zone.data(Qt::ToolTipRole).toString().contains(refusal),
                     qPrintable(zone.data(Qt::ToolTipRole).toString()));
            QCOMPARE(Races(window)->UnsavedCells(), 1);
        } else {
            QCOMPARE(zone.data().toString(), QString::fromUtf8(saved));
            QCOMPARE(Races(window)->UnsavedCells(), 0);
        }
        QVERIFY(WaitForResults(window));
        if (arrivals && refusal.isEmpty())
            QVERIFY2(results->sheet(), qPrintable(results->note()));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A race whose stored zone names no place (an older kongju's book)
    // takes no arrival from the window either: 添加归巢… and 导入归巢记录…,
    // each from its menu, say the line that puts the zone right, and the
    // book stays as it was.
    void oldBooksZoneRefusesTheWindowsChanges_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("hand_arrival_added_eight_hours_off") << "hand";
        QTest::newRow("arrivals_imported_eight_hours_off") << "import";
    }

    void oldBooksZoneRefusesTheWindowsChanges()
    {
        QFETCH(QString, path);
        QCOMPARE(fixture_->OtherProgram("UPDATE races SET time_zone = 'CST'"), QString());
        const QString before = fixture_->OtherProgram(".dump");
        BookWindow* window = Open();
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        if (path == QLatin1StringView("hand")) {
            RingOfTheDialog(Action(window, "addArrivalAction"), [](ArrivalDialog* dialog) {
                dialog->ring->setText(QStringLiteral("R-555"));
                dialog->loft->setCurrentText(QStringLiteral("王家"));
                dialog->time->setText(QStringLiteral("2024-05-01 11:00:00"));
                dialog->reason->setText(QStringLiteral("漏记"));
                QTest::keyClick(dialog->reason, Qt::Key_Return);
            });
        } else {
            fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
            Action(window, "importArrivalsAction")->trigger();
        }
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(QStringLiteral("比赛“五一赛”的时区“CST”不是时区库里的名称")), qPrintable(reports_[0]));
        QVERIFY2(reports_[0].contains(QStringLiteral("kongju race set 五一赛 --zone Asia/Shanghai 改正")),
                 qPrintable(reports_[0]));
        QVERIFY(!reports_[0].contains(u'\n'));
        QCOMPARE(fixture_->OtherProgram(".dump"), before);
    }

    // What cannot be done is said before anything is asked; Esc takes back
    // a row just added.
    void checkFirstAskSecond()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindowEnvironment environment = Environment();
        int namesAsked = 0;
        environment.askText = [&namesAsked](QWidget*, const QString&, const QString&, const QString&) {
            ++namesAsked;
            return std::optional<QString>(QStringLiteral("我的鸽舍"));
        };
        environment.savedOrigin = [](const QString&) -> Place { throw BookError(QStringLiteral("没有找到窗口保存的始发地坐标")); };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // 新地点, then Esc: gone from the table and the book.
        const int before = Places(window)->rowCount();
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(PlaceTable(window)->editing());
        QCOMPARE(Places(window)->rowCount(), before + 1);
        QTest::keyClick(KeyTarget(), Qt::Key_Escape);
        QCOMPARE(Places(window)->rowCount(), before);
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("新地点")));
        // Twice: the first is taken as it is, Esc takes the second back.
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(KeyTarget(), Qt::Key_Escape);
        QCOMPARE(Places(window)->rowCount(), before + 1);
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("新地点")));
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("新地点2")));
        // Named and kept, it stays.
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClicks(KeyTarget(), QStringLiteral("abc"));
        QTest::keyClick(KeyTarget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyClick(PlaceTable(window), Qt::Key_Escape);
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("abc")));

        // A loft with arrivals: the reason, and no question.
        PlaceTable(window)->GoTo(Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kName);
        Action(window, "removePlacesAction")->trigger();
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(QStringLiteral("归巢记录")), qPrintable(reports_[0]));
        QVERIFY(asked_.isEmpty());

        // No saved origin: said before a name is asked.
        Action(window, "importOriginAction")->trigger();
        QCOMPARE(reports_.size(), 2);
        QCOMPARE(namesAsked, 0);

        // 恢复计算值 only on a day with official times.
        QVERIFY(!Action(window, "useComputedAction")->isEnabled());
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家")));
    }

    void importPastItsLastRowCannotBeCancelled()
    {
        BookWindow* window = Open();
        constexpr int rows = 20000;
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), WangArrivals(rows));
        // Whenever the window's events are handled during the import: the
        // bar's place, and Cancel (clicked, and Esc) once it is disabled.
        int full = 0, disabledClicks = 0, samples = 0;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(top);
                if (!dialog || !dialog->isVisible())
                    continue;
                ++samples;
                auto* cancel = dialog->findChild<QPushButton*>();
                if (cancel && cancel->isEnabled() && dialog->value() >= dialog->maximum())
                    ++full;
                if (cancel && !cancel->isEnabled()) {
                    ++disabledClicks;
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    QTest::keyClick(dialog, Qt::Key_Escape);
                }
            }
        });
        watch.start();
        Action(window, "importArrivalsAction")->trigger();
        watch.stop();
        QVERIFY(samples > 0);
        QCOMPARE(full, 0);
        QVERIFY(disabledClicks > 0);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, rows);
        // The results are worked out behind the table, on their own thread.
        QVERIFY(WaitForResults(window));
        // Handed to the view a batch at a time.
        QCOMPARE(Results(window)->totalRows(), rows);
        QCOMPARE(Results(window)->rowCount(), int(ResultModel::kBatch));
    }

    // Another book opened from the 文件 menu takes the window's place of
    // the first, and the first comes back from 最近的书库.
    void otherBookAndBackFromTheFileMenu()
    {
        const QString other = OtherBook(QStringLiteral("别处/其他.sqlite"));
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        QCOMPARE(Results(window)->rowCount(), 5);

        fileToOpen_ = other;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(offeredFilter_, QStringLiteral("书库 (*.sqlite *.db);;所有文件 (*)"));
        QCOMPARE(window->book().path(), other);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — 其他.sqlite"));
        QCOMPARE(Places(window)->rowCount(), 2);
        QCOMPARE(Places(window)->RowOf(QStringLiteral("王家")), -1);
        QCOMPARE(Races(window)->rowCount(), 1);
        QCOMPARE(window->currentRace(), QStringLiteral("秋赛"));
        QCOMPARE(Find<QComboBox>(window, "raceChoice")->currentText(), QStringLiteral("秋赛"));
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 1);
        QCOMPARE(Results(window)->row(0).ring, QStringLiteral("Q-1"));
        QCOMPARE(Find<QLabel>(window, "bookPlace")->text(),
                 QStringLiteral("书库：%1").arg(QDir::toNativeSeparators(other)));
        // The file dialogs start beside the book shown.
        fileToOpen_.clear();
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("导入地点…")), QStringLiteral("导入地点…"));
        QCOMPARE(offeredFolder_, QFileInfo(other).absolutePath());
        // The window writes to the book it now shows, and only there.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Book(other).Places().size(), std::size_t(3));
        QCOMPARE(fixture_->Reopened()->Places().size(), std::size_t(5));
        QCOMPARE(RecentItems(window), (QStringList{other, fixture_->path}));
        QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), other);

        // Back: the second item, the first book.
        QCOMPARE(TakeFromRecent(window, 1), QStringLiteral("&2 %1").arg(QDir::toNativeSeparators(fixture_->path)));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(window->book().path(), fixture_->path);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — book.sqlite"));
        QCOMPARE(Places(window)->rowCount(), 5);
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 5);
        QCOMPARE(Results(window)->row(0).ring, kFixtureRanking[0]);
        QCOMPARE(RecentItems(window), (QStringList{fixture_->path, other}));
        QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), fixture_->path);
        window->close();
        Settle();
    }

    // F5 inside the event loop: the old table and its summary stay while
    // the new sheet is worked out, with a quiet word in the status bar, and
    // an export meanwhile writes the book as it is now.
    void refreshShowsTheOldTableUntilTheNewSheet()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(2);
        auto* summary = Find<QLabel>(window, "resultSummary");
        auto* busy = Find<QLabel>(window, "resultsBusy");
        const QString before = summary->text();
        QVERIFY(!busy->isVisible());
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), "环号,鸽舍,归巢时间\nR-555,王家,2024-05-01 11:40:00\n",
                                             false);
        QSignalSpy shown(Results(window), &ResultModel::sheetChanged);
        int rowsAtKey = -1;
        bool busyAtKey = false;
        QString summaryAtKey;
        QByteArray exported;
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.csv"));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(window, Qt::Key_F5);
            rowsAtKey = ResultTable(window)->model()->rowCount();
            busyAtKey = busy->isVisible();
            summaryAtKey = summary->text();
            Action(window, "exportCsvAction")->trigger();
            exported = Bytes(fileToSave_);
            loop.quit();
        });
        loop.exec();
        QCOMPARE(rowsAtKey, 5);
        QVERIFY(busyAtKey);
        QCOMPARE(summaryAtKey, before);
        QCOMPARE(exported, ResultsCsv(fixture_->Reopened()->Results(QStringLiteral("五一赛"))));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(ResultTable(window)->model()->rowCount(), 6);
        QVERIFY(!busy->isVisible());
        QVERIFY2(summary->text() != before, qPrintable(summary->text()));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // The window closed, or another book opened, while its sheet is worked
    // out: nothing crashes, nothing is shown in the wrong place, and the
    // sanitizers stay quiet.
    void goneOrOtherBookWhileResultsAreWorkedOut_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("window_closed_during_f5") << true;
        QTest::newRow("other_book_opened_during_f5") << false;
    }
    void goneOrOtherBookWhileResultsAreWorkedOut()
    {
        QFETCH(bool, close);
        QByteArray csv("环号,鸽舍,归巢时间\n");
        for (int ring = 0; ring < 3000; ++ring)
            csv += QStringLiteral("R%1,王家,2024-05-01 11:%2:00\n").arg(ring).arg(ring % 60, 2, 10, QChar(u'0')).toUtf8();
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), csv, false);
        const QString other = OtherBook();
        BookWindow* window = OpenAsked();
        QPointer<BookWindow> alive(window);
        window->RefreshAll();
        QVERIFY(Results(window)->busy());
        if (close) {
            QVERIFY(window->close());
            Settle();
            QVERIFY(!alive);
        } else {
            fileToOpen_ = other;
            QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
            QVERIFY(WaitForResults(window));
            QCOMPARE(window->currentRace(), QStringLiteral("秋赛"));
            QCOMPARE(Results(window)->race(), QStringLiteral("秋赛"));
            QCOMPARE(Results(window)->totalRows(), 1);
        }
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        if (!close) {
            QCOMPARE(Results(window)->race(), QStringLiteral("秋赛"));
            QCOMPARE(Results(window)->totalRows(), 1);
            window->close();
            Settle();
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Typed text the book did not take is asked about before another book
    // takes the window, as before closing it; the book itself is no other.
    void unsavedCellsAskedAboutBeforeAnotherBook()
    {
        const QString other = OtherBook();
        BookWindow* window = Open();
        fileToOpen_ = fixture_->path;
        Action(window, "openBookAction")->trigger();
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("已经打开着")),
                 qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(asked_.size(), 0);

        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kLongitude, QStringLiteral("117°W"));
        fileToOpen_ = other;
        answer_ = 1;  // 返回修改
        Action(window, "openBookAction")->trigger();
        QCOMPARE(asked_.size(), 1);
        QVERIFY2(asked_[0].contains(QStringLiteral("换书库后")), qPrintable(asked_[0]));
        QCOMPARE(window->book().path(), fixture_->path);
        QCOMPARE(Places(window)->index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("117°W"));
        answer_ = 0;  // 换书库
        Action(window, "openBookAction")->trigger();
        QCOMPARE(asked_.size(), 2);
        QCOMPARE(window->book().path(), other);
        QCOMPARE(Places(window)->UnsavedCells(), 0);
        // Nothing is asked on closing: what was typed went with its book.
        QVERIFY(window->close());
        QCOMPARE(asked_.size(), 2);
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->longitude.degrees,
                 QStringLiteral("116"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // What is no book is refused in one line, and the window stays on its
    // own book, which is written to as before; the file is left as it was.
    void refusedBookLeavesTheWindowOnItsOwn_data()
    {
        QTest::addColumn<QString>("file");     // "" for a dismissed dialog
        QTest::addColumn<QByteArray>("bytes");  // written first; null for none
        QTest::addColumn<QString>("reportHas");
        QTest::newRow("text_file") << "notes.db" << QByteArray("名称,类型\n王家,鸽舍\n") << "不是 kongju 的书库";
        QByteArray damaged("SQLite format 3");
        damaged.append('\0');
        damaged.append(QByteArray(8192, '\x5a'));
        QTest::newRow("damaged_database") << "damaged.sqlite" << damaged << "damaged.sqlite";
        // A book whose first page reads well opened, and its tables failed
        // only when the window read them, after it had switched.
        QByteArray brokenPages;
        {
            QTemporaryDir dir;
            const QString made = dir.filePath(QStringLiteral("made.sqlite"));
            {
                Book book(made);
                for (int i = 0; i < 200; ++i)
                    book.AddPlace({QStringLiteral("鸽舍%1").arg(i), PlaceKind::Loft, std::nullopt});
            }
            QFile file(made);
            QVERIFY(file.open(QIODevice::ReadOnly));
            brokenPages = file.readAll();
        }
        QVERIFY(brokenPages.size() > 3 * 4096);
        for (qsizetype i = 4096; i < brokenPages.size(); i += 7)
            brokenPages[i] = char(0xa5);
        QTest::newRow("damaged_table_pages_switched_the_window")
            << "pages.sqlite" << brokenPages << "已损坏";
        // Marked with the version this program writes, it opened, and its
        // first write or read of the table said "SQLite 错误 1".
        QByteArray tableDropped;
        {
            QTemporaryDir dir;
            const QString made = dir.filePath(QStringLiteral("made.sqlite"));
            {
                Book book(made);
                book.AddPlace({QStringLiteral("鸽舍"), PlaceKind::Loft, std::nullopt});
            }
            {
                SqlConnection db(made);
                db.Run(QStringLiteral("DROP TABLE clock_checks"));
            }
            QFile file(made);
            QVERIFY(file.open(QIODevice::ReadOnly));
            tableDropped = file.readAll();
        }
        QTest::newRow("current_book_without_a_table_was_opened")
            << "dropped.sqlite" << tableDropped << "不是 kongju 的书库";
        QTest::newRow("missing_file_was_made_into_a_book") << "gone.sqlite" << QByteArray() << "不存在";
        QTest::newRow("empty_file_was_made_into_a_book") << "empty.sqlite" << QByteArray("") << "空文件";
        QTest::newRow("ini_file") << "settings.ini" << QByteArray("[books]\nlast=x\n")
                                                  << "不是 kongju 的书库";
        QTest::newRow("dialog_dismissed") << "" << QByteArray() << "";
    }
    void refusedBookLeavesTheWindowOnItsOwn()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reportHas);
        const QString path = file.isEmpty() ? QString() : fixture_->dir.filePath(file);
        BookWindow* window = OpenAsked();
        if (!bytes.isNull())
            fixture_->Write(file, bytes);
        const QByteArray before = path.isEmpty() ? QByteArray() : Bytes(path);
        const QStringList recent = RecentItems(window);
        fileToOpen_ = path;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        if (reportHas.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(reportHas) && reports_[0].contains(file), qPrintable(reports_[0]));
            QVERIFY2(!reports_[0].contains(u'\n'), qPrintable(reports_[0]));
        }
        if (!path.isEmpty()) {
            QCOMPARE(QFileInfo::exists(path), !bytes.isNull());
            QCOMPARE(Bytes(path), before);
        }
        QCOMPARE(window->book().path(), fixture_->path);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — book.sqlite"));
        QCOMPARE(Places(window)->rowCount(), 5);
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        QCOMPARE(RecentItems(window), recent);
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM places;"), QStringLiteral("6"));
    }

    // 新建书库 makes an empty book where none is, opens a book that is
    // there, and writes over nothing else.
    void newBookFromTheFileMenu_data()
    {
        QTest::addColumn<QString>("file");      // "" for a dismissed dialog
        QTest::addColumn<QString>("make");      // nothing | text | book | empty
        QTest::addColumn<QString>("opened");    // the window's book afterwards; "" for the fixture's
        QTest::addColumn<int>("places");        // the window shows
        QTest::addColumn<QString>("said");      // the status bar or, refused, the report
        QTest::newRow("new_path") << "新.sqlite" << "nothing" << "新.sqlite" << 0 << "已新建书库";
        QTest::newRow("name_without_suffix") << "新" << "nothing" << "新.sqlite" << 0 << "已新建书库";
        QTest::newRow("empty_file_becomes_the_book") << "空.db" << "empty" << "空.db" << 0 << "已新建书库";
        QTest::newRow("book_that_is_there_is_opened") << "其他.sqlite" << "book" << "其他.sqlite" << 2 << "已经是书库";
        QTest::newRow("text_file_refused_byte_identical") << "notes.sqlite" << "text" << "" << 5 << "不是 kongju 的书库";
        QTest::newRow("missing_folder_refused") << "typo/新.sqlite" << "nothing" << "" << 5 << "文件夹";
        QTest::newRow("dialog_dismissed") << "" << "nothing" << "" << 5 << "";
    }
    void newBookFromTheFileMenu()
    {
        QFETCH(QString, file);
        QFETCH(QString, make);
        QFETCH(QString, opened);
        QFETCH(int, places);
        QFETCH(QString, said);
        const QString path = file.isEmpty() ? QString() : fixture_->dir.filePath(file);
        if (make == QStringLiteral("text"))
            fixture_->Write(file, "not a database at all, just text");
        if (make == QStringLiteral("empty"))
            fixture_->Write(file, "");
        if (make == QStringLiteral("book"))
            OtherBook(file);
        const QByteArray before = path.isEmpty() ? QByteArray() : Bytes(path);
        BookWindow* window = OpenAsked();
        fileToSave_ = path;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("新建书库…")), QStringLiteral("新建书库…"));
        const QString expected = opened.isEmpty() ? fixture_->path : fixture_->dir.filePath(opened);
        QCOMPARE(window->book().path(), expected);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — %1").arg(QFileInfo(expected).fileName()));
        QCOMPARE(Places(window)->rowCount(), places);
        if (opened.isEmpty()) {
            if (said.isEmpty()) {
                QVERIFY(reports_.isEmpty());
            } else {
                QCOMPARE(reports_.size(), 1);
                QVERIFY2(reports_[0].contains(said), qPrintable(reports_[0]));
            }
            if (!path.isEmpty()) {
                QCOMPARE(Bytes(path), before);
                QCOMPARE(QFileInfo::exists(path), make != QStringLiteral("nothing"));
            }
            QVERIFY(!QFileInfo::exists(fixture_->dir.filePath(QStringLiteral("typo"))));
            QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), fixture_->path);
            return;
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(window->statusBar()->currentMessage().contains(said), qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(window->currentRace(), places > 0 ? QStringLiteral("秋赛") : QString());
        // A book another program reads as one, and the window writes to it.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Book(expected, OpenMode::Read).Places().size(), std::size_t(places + 1));
        QCOMPARE(RecentItems(window).value(0), expected);
        QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), expected);
    }

    // No other book while a handler holds this one: the import's file
    // dialog is open.
    void noOtherBookWhileAHandlerRuns()
    {
        BookWindow* window = OpenAsked();
        QStringList enabledDuring;
        whileDialogIsOpen_ = [&] {
            for (const char* name : {"newBookAction", "openBookAction", "saveCopyAction", "compactAction"})
                if (Action(window, name)->isEnabled())
                    enabledDuring << QLatin1StringView(name);
            if (Find<QMenu>(window, "recentMenu")->menuAction()->isEnabled())
                enabledDuring << QStringLiteral("recentMenu");
        };
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("导入地点…")), QStringLiteral("导入地点…"));
        QCOMPARE(enabledDuring, QStringList());
        for (const char* name : {"newBookAction", "openBookAction", "saveCopyAction", "compactAction"})
            QVERIFY2(Action(window, name)->isEnabled(), name);
        QVERIFY(Find<QMenu>(window, "recentMenu")->menuAction()->isEnabled());
    }

    // 最近的书库: five at most, the newest first, one file once however it
    // is named, a file that has gone shown but not taken.
    void recentBooksKeepFiveByTheirFile()
    {
        QStringList books;
        for (int i = 0; i < 6; ++i)
            books << OtherBook(QStringLiteral("书库%1.sqlite").arg(i));
        BookWindow* window = OpenAsked();
        for (const QString& book : books) {
            fileToOpen_ = book;
            QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(RecentItems(window), (QStringList{books[5], books[4], books[3], books[2], books[1]}));
        // The third again, by a link and by a path through "..": moved up,
        // not added.
        const QString link = fixture_->dir.filePath(QStringLiteral("链接.sqlite"));
        QVERIFY(QFile::link(books[3], link));
        fileToOpen_ = link;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        fileToOpen_ = fixture_->dir.filePath(QStringLiteral("sub/../书库2.sqlite"));
        QVERIFY(QDir(fixture_->dir.path()).mkdir(QStringLiteral("sub")));
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QStringList recent = RecentItems(window);
        QCOMPARE(recent.size(), 5);
        QCOMPARE(SameFileKey(recent[0]), SameFileKey(books[2]));
        QCOMPARE(SameFileKey(recent[1]), SameFileKey(books[3]));
        QCOMPARE(recent.mid(2), (QStringList{books[5], books[4], books[1]}));

        // A book that has gone: shown, not taken; the keys pass over it.
        QVERIFY(QFile::remove(books[5]));
        QList<bool> enabled;
        QCOMPARE(RecentItems(window, &enabled).size(), 5);
        QCOMPARE(enabled, (QList<bool>{true, true, false, true, true}));
        const QString third = TakeFromRecent(window, 2);
        QVERIFY2(third.contains(QDir::toNativeSeparators(books[4])), qPrintable(third));
        QCOMPARE(window->book().path(), books[4]);

        // 清除列表: only the book shown comes back when another is opened.
        QCOMPARE(TakeFromRecent(window, 4), QStringLiteral("清除列表(&C)"));
        QCOMPARE(RecentItems(window), QStringList());
        QVERIFY(!Action(window, "clearRecentAction")->isEnabled());
        fileToOpen_ = fixture_->path;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        QCOMPARE(RecentItems(window), QStringList{fixture_->path});
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // What the window remembers never stops it: a settings file it cannot
    // read opens the window as if there were none.
    void unreadableSettingsReadAsNone_data()
    {
        QTest::addColumn<QString>("make");  // garbage | huge | folder | wrongTypes | notUtf8
        QTest::addColumn<bool>("rewritten");  // the window's own keys are there afterwards
        QTest::newRow("garbage") << "garbage" << true;
        QTest::newRow("huge") << "huge" << true;
        QTest::newRow("a_folder_where_the_file_goes") << "folder" << false;
        QTest::newRow("values_of_the_wrong_type") << "wrongTypes" << true;
        QTest::newRow("paths_not_utf8") << "notUtf8" << true;
    }
    void unreadableSettingsReadAsNone()
    {
        QFETCH(QString, make);
        QFETCH(bool, rewritten);
        const QString file = SettingsFile();
        const auto write = [&file](const QByteArray& bytes) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        if (make == QStringLiteral("garbage")) {
            QByteArray bytes;
            for (int i = 0; i < 4096; ++i)
                bytes.append(char((i * 131 + 7) % 256));
            write(bytes);
        } else if (make == QStringLiteral("huge")) {
            write("[books]\nrecent=" + QByteArray(3 << 20, 'x') + "\n");
        } else if (make == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(file));
        } else if (make == QStringLiteral("wrongTypes")) {
            write("[books]\nrecent=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nlast=@Rect(1 2 3 4)\n");
        } else {
            write("[books]\nrecent=/tmp/\xff\xfe.sqlite\nlast=\xc3\x28\n");
        }
        BookWindow* window = OpenAsked();
        QVERIFY(window);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Places(window)->rowCount(), 5);
        const QStringList recent = RecentItems(window);
        QVERIFY(recent.size() <= 2);
        if (rewritten) {
            QCOMPARE(recent.value(0), fixture_->path);
            QCOMPARE(WindowSettings::Load(file).lastBook(), fixture_->path);
            QVERIFY(QFileInfo(file).size() < 4096);
        } else {
            QCOMPARE(recent, QStringList());
            QVERIFY(QFileInfo(file).isDir());
        }
    }

    // The window writes its own keys and leaves the others (a later
    // version's, or another part's) as they were.
    void settingsKeepKeysTheWindowDoesNotKnow()
    {
        {
            QFile out(SettingsFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("[window]\nsize=@Size(1200 700)\n[books]\nlast=/nowhere/gone.sqlite\n");
        }
        BookWindow* window = OpenAsked();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QSettings written(SettingsFile(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("window/size")).toSize(), QSize(1200, 700));
        QCOMPARE(written.value(QStringLiteral("books/last")).toString(), fixture_->path);
        QCOMPARE(RecentItems(window), QStringList{fixture_->path});
    }

    // 设置 → 距离精度: the book's precision, the results worked out again at
    // once; the menu shows what the book holds.
    void precisionFromTheSettingsMenu()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        QVERIFY(Action(window, "metreAction")->isChecked());
        QVERIFY(!Action(window, "decimetreAction")->isChecked());
        const auto metres = [window] { return double(*Results(window)->row(0).metres); };
        const double whole = metres();
        QCOMPARE(whole, std::round(whole));

        QCOMPARE(TakeFromMenu(window, Qt::Key_S, QStringLiteral("分米")), QStringLiteral("分米"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(fixture_->Reopened()->Precision(), DistancePrecision::Decimetre);
        QVERIFY(Action(window, "decimetreAction")->isChecked());
        QVERIFY(!Action(window, "metreAction")->isChecked());
        QVERIFY(WaitForResults(window));
        // 张家's distance is 350374 m to the metre and not whole to the tenth.
        QCOMPARE(Results(window)->row(0).ring, kFixtureRanking[0]);
        QVERIFY(std::abs(metres() - whole) <= 0.5);
        QVERIFY(metres() != std::round(metres()));
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("分米")),
                 qPrintable(window->statusBar()->currentMessage()));

        QCOMPARE(TakeFromMenu(window, Qt::Key_S, QStringLiteral("米")), QStringLiteral("米"));
        QCOMPARE(fixture_->Reopened()->Precision(), DistancePrecision::Metre);
        QVERIFY(WaitForResults(window));
        QCOMPARE(metres(), whole);

        // Changed by another program: shown once the book is read again.
        fixture_->Reopened()->SetPrecision(DistancePrecision::Decimetre);
        window->RefreshAll();
        QVERIFY(Action(window, "decimetreAction")->isChecked());
        QVERIFY(WaitForResults(window));
        QVERIFY(metres() != whole);
    }

    // 另存副本: a whole copy while the book is open; never over the book.
    void copySavedFromTheFileMenu_data()
    {
        QTest::addColumn<QString>("file");  // "" for a dismissed dialog; "=" for the book itself
        QTest::addColumn<QString>("reportHas");
        QTest::newRow("accepted") << "副本.sqlite" << "";
        QTest::newRow("onto_the_book_itself") << "=" << "book.sqlite";
        QTest::newRow("onto_the_books_log") << "=-wal" << "book.sqlite";
        QTest::newRow("dismissed") << "" << "";
    }
    void copySavedFromTheFileMenu()
    {
        QFETCH(QString, file);
        QFETCH(QString, reportHas);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        const QByteArray book = Bytes(fixture_->path);
        BookWindow* window = OpenAsked();
        fileToSave_ = file.startsWith(u'=') ? fixture_->path + file.mid(1)
                      : file.isEmpty()      ? QString()
                                            : fixture_->dir.filePath(file);
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("另存副本…")), QStringLiteral("另存副本…"));
        QCOMPARE(window->book().path(), fixture_->path);
        if (!reportHas.isEmpty()) {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(reportHas), qPrintable(reports_[0]));
            QCOMPARE(fixture_->Reopened()->Results(QStringLiteral("五一赛")).ranked.size(), std::size_t(3));
            return;
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (file.isEmpty()) {
            QCOMPARE(QDir(fixture_->dir.path()).entryList({QStringLiteral("*副本*")}, QDir::Files), QStringList());
            return;
        }
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("已另存副本")),
                 qPrintable(window->statusBar()->currentMessage()));
        const ResultSheet copied = Book(fileToSave_, OpenMode::Read).Results(QStringLiteral("五一赛"));
        const ResultSheet original = fixture_->Reopened()->Results(QStringLiteral("五一赛"));
        QCOMPARE(ResultsCsv(copied), ResultsCsv(original));
        // The window stays on its book and writes to it alone.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Book(fileToSave_, OpenMode::Read).Places().size(), std::size_t(5));
    }

    // 压缩书库: the room of a removed race given back, the results as they
    // were, and the status bar says how much.
    void compactFromTheFileMenu()
    {
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
            RaceSetup big;
            big.name = QStringLiteral("大赛");
            big.releasePlace = QStringLiteral("济南");
            big.release = QDateTime(QDate(2024, 6, 1), QTime(7, 0), big.zone);
            book->NewRace(big);
            QByteArray csv("环号,鸽舍,归巢时间\n");
            for (int ring = 0; ring < 20000; ++ring)
                csv += QStringLiteral("BIG-%1-一个很长的环号,王家,2024-06-01 11:%2:00\n")
                           .arg(ring)
                           .arg(ring % 60, 2, 10, QChar(u'0'))
                           .toUtf8();
            book->ImportArrivals(big.name, csv, false);
            book->RemoveRace(big.name);
        }
        const QByteArray results = ResultsCsv(fixture_->Reopened()->Results(QStringLiteral("五一赛")));
        const auto size = [this] {
            return QFileInfo(fixture_->path).size() + QFileInfo(fixture_->path + QStringLiteral("-wal")).size();
        };
        BookWindow* window = OpenAsked();
        const qint64 before = size();
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("压缩书库")), QStringLiteral("压缩书库"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(size() < before / 2, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(size())));
        QCOMPARE(ResultsCsv(fixture_->Reopened()->Results(QStringLiteral("五一赛"))), results);
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 5);
        const QString said = window->statusBar()->currentMessage();
        QVERIFY2(said.startsWith(QStringLiteral("压缩书库：")) && said.contains(QStringLiteral(" → ")), qPrintable(said));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // 编辑 → 参赛登记… (Ctrl+L) taken with the keys inside the running event
    // loop: the race's entries as `entries list` prints them, filtered as
    // typed; 清除参赛登记… asks first, then drops them all, as `entries
    // clear` does, and every bird home is ranked again.
    void entriesSeenAndClearedFromTheEditMenu_data()
    {
        QTest::addColumn<QString>("answer");  // the question's button; "" closes the dialog unasked
        QTest::addColumn<int>("left");        // entries in the book afterwards
        QTest::newRow("cleared_when_asked_ranks_every_bird_again") << "清除" << 0;
        QTest::newRow("clear_cancelled_keeps_every_entry") << "取消" << 2;
        QTest::newRow("closed_with_escape_changes_nothing") << "" << 2;
    }
    void entriesSeenAndClearedFromTheEditMenu()
    {
        QFETCH(QString, answer);
        QFETCH(int, left);
        const QString race = QStringLiteral("五一赛");
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(race, kFixtureArrivals, false);
            book->ImportEntries(race, "环号,鸽舍,鸽主,羽色\nR-321,张家,,灰\nR-123,王家,王小二,雨点\n", false);
        }
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(2);
        QTRY_COMPARE(Results(window)->sheet() ? Results(window)->sheet()->ranked.size() : 99u, std::size_t(2));

        QList<QStringList> shown;
        int filtered = -1;
        QString asked;
        int rowsAfter = -1;
        bool clearableAfter = true;
        int dialogs = 0;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<EntriesDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            ++dialogs;
            const QAbstractItemModel* rows = dialog->table->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < rows->columnCount(); ++column)
                    cells << rows->index(row, column).data().toString();
                shown << cells;
            }
            dialog->filter->setText(QStringLiteral("王小二"));
            filtered = rows->rowCount();
            dialog->filter->clear();
            if (!answer.isEmpty()) {
                BoxAnswer box([&](QMessageBox* question) {
                    asked = question->text();
                    // Enter takes the harmless answer.
                    QCOMPARE(question->defaultButton()->text(), QStringLiteral("取消"));
                    ButtonNamed(question, answer)->click();
                });
                dialog->clearButton->click();
                QCOMPARE(box.seen, 1);
                rowsAfter = rows->rowCount();
                clearableAfter = dialog->clearButton->isEnabled();
            }
            QTest::keyClick(dialog->table, Qt::Key_Escape);
            if (dialog->isVisible())
                dialog->reject();
        });
        watch.start();
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("参赛登记…")), QStringLiteral("参赛登记…"));
        watch.stop();
        QCOMPARE(dialogs, 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // In the order they came, every column the command line lists.
        QCOMPARE(shown, (QList<QStringList>{{"R-321", "张家", "", "灰", "", ""}, {"R-123", "王家", "王小二", "雨点", "", ""}}));
        QCOMPARE(filtered, 1);
        QCOMPARE(fixture_->Reopened()->Entries(race).size(), std::size_t(left));
        if (answer.isEmpty())
            return;
        QVERIFY2(asked.contains(QStringLiteral("全部 2 羽参赛登记")) && asked.contains(QStringLiteral("不能撤销")),
                 qPrintable(asked));
        QCOMPARE(rowsAfter, left);
        QCOMPARE(clearableAfter, left > 0);
        if (left == 0) {
            QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已删除比赛“五一赛”的 2 羽参赛登记"));
            QCOMPARE(window->undoStack()->count(), 0);
            QTRY_COMPARE(Results(window)->sheet() ? Results(window)->sheet()->ranked.size() : 99u, std::size_t(3));
        } else {
            QCOMPARE(Results(window)->sheet()->ranked.size(), std::size_t(2));
        }
    }

    // The shortcut opens the same dialog; without a race it says what to do
    // first, and a read-only book shows the entries with nothing to clear.
    void entriesByTheirShortcut_data()
    {
        QTest::addColumn<bool>("race");
        QTest::newRow("race_shown") << true;
        QTest::newRow("no_race_said_what_to_do_first") << false;
    }
    void entriesByTheirShortcut()
    {
        QFETCH(bool, race);
        if (!race)
            fixture_->Reopened()->RemoveRace(QStringLiteral("五一赛"));
        BookWindow* window = OpenAsked();
        QCOMPARE(Action(window, "entriesAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        int dialogs = 0;
        QString summary;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<EntriesDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                ++dialogs;
                summary = dialog->summary->text();
                QVERIFY(!dialog->clearButton->isEnabled());
                dialog->reject();
            }
        });
        watch.start();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
            loop.quit();
        });
        loop.exec();
        watch.stop();
        QCOMPARE(dialogs, race ? 1 : 0);
        if (race) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
            QCOMPARE(summary, QStringLiteral("这场比赛没有参赛登记：每羽归巢的鸽子都排名。"));
        } else {
            QCOMPARE(reports_, QStringList{QStringLiteral("先在“比赛”页新建一场比赛，再看它的参赛登记")});
        }
    }

    // The first file dialog of each kind starts in the book's folder, where
    // its files are kept, not in the home folder.
    void firstFileDialogStartsBesideTheBook_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("offered");  // the file a save dialog suggests; "" for an open dialog
        QTest::newRow("open_book_first_dialog_was_in_home") << "打开书库…" << "";
        QTest::newRow("new_book_first_dialog_was_in_home") << "新建书库…" << "新书库.sqlite";
        QTest::newRow("copy_first_dialog_was_in_home") << "另存副本…" << "book-副本.sqlite";
        QTest::newRow("import_first_dialog_was_in_home") << "导入地点…" << "";
    }
    void firstFileDialogStartsBesideTheBook()
    {
        QFETCH(QString, item);
        QFETCH(QString, offered);
        BookWindow* window = OpenAsked();
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, item), item);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QString folder = QFileInfo(fixture_->path).absolutePath();
        if (offered.isEmpty())
            QCOMPARE(offeredFolder_, folder);
        else
            QCOMPARE(offeredSave_, QDir(folder).filePath(offered));
        QCOMPARE(window->book().path(), fixture_->path);
    }

    // 最近的书库 greys an entry only when it cannot be opened as a book
    // file, and says why: gone, a folder now, no regular file.
    void recentBookSaysWhatItIsNow_data()
    {
        QTest::addColumn<QString>("make");  // book | gone | folder | fifo
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("offered");
        QTest::newRow("book_there_offered") << "book" << "" << true;
        QTest::newRow("gone_book_greyed_as_gone") << "gone" << "（已不在）" << false;
        QTest::newRow("folder_was_said_to_be_gone") << "folder" << "（现在是文件夹）" << false;
        QTest::newRow("fifo_was_said_to_be_gone") << "fifo" << "（不是普通文件）" << false;
    }
    void recentBookSaysWhatItIsNow()
    {
        QFETCH(QString, make);
        QFETCH(QString, note);
        QFETCH(bool, offered);
        const QString path = OtherBook(QStringLiteral("别的书库.sqlite"));
        if (make != QStringLiteral("book"))
            QVERIFY(QFile::remove(path));
        if (make == QStringLiteral("folder"))
            QVERIFY(QDir().mkdir(path));
        if (make == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        {
            WindowSettings settings = WindowSettings::Load(SettingsFile());
            settings.AddRecentBook(path);
            QVERIFY(settings.Save());
        }
        BookWindow* window = OpenAsked();
        auto* menu = Find<QMenu>(window, "recentMenu");
        emit menu->aboutToShow();
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->data().toString() == path)
                item = action;
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("&2 %1%2").arg(QDir::toNativeSeparators(path), note));
        QCOMPARE(item->isEnabled(), offered);
        if (offered) {
            QCOMPARE(TakeFromRecent(window, 1), item->text());
            QCOMPARE(window->book().path(), path);
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A layout left on a screen that is no longer there opens the window as
    // new: its own size, in the middle of the screen's room. One partly on
    // the screen keeps its size and is only pulled inside.
    void offScreenLayoutOpensCentredAtItsOwnSize_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("asNew");
        QTest::newRow("far_off_and_bigger_opened_at_screen_size") << QRect(5000, 4000, 3000, 2000) << true;
        QTest::newRow("far_off_small_opened_at_its_odd_size") << QRect(-4000, -3000, 500, 300) << true;
        QTest::newRow("left_of_every_screen") << QRect(-2500, 100, 900, 500) << true;
        QTest::newRow("partly_on_the_screen_keeps_its_size") << QRect(-100, 40, 700, 450) << false;
    }
    void offScreenLayoutOpensCentredAtItsOwnSize()
    {
        QFETCH(QRect, saved);
        QFETCH(bool, asNew);
        {
            QWidget elsewhere;
            elsewhere.setGeometry(saved);
            WindowLayout far;
            far.geometry = elsewhere.saveGeometry();
            WindowSettings settings = WindowSettings::Load(SettingsFile());
            settings.SetLayout(far);
            QVERIFY(settings.Save());
        }
        BookWindow* window = Open();
        const QRect room = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4").arg(frame.x()).arg(frame.y())
                                                      .arg(frame.width()).arg(frame.height())));
        const QSize edges = frame.size() - window->size();
        if (!asNew) {
            QCOMPARE(window->size(), saved.size().boundedTo(room.size() - edges));
            return;
        }
        QCOMPARE(window->size(), QSize(1040, 660).boundedTo(room.size() - edges));
        QVERIFY2((frame.center() - room.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2 in %3,%4").arg(frame.center().x()).arg(frame.center().y())
                                .arg(room.center().x()).arg(room.center().y())));
    }

    // A race of `birds` birds, all from 王家, a second apart from 11:00:00:
    // ring R000 is rank 1, R249 rank 250.
    void ManyBirds(int birds)
    {
        QByteArray csv("环号,鸽舍,归巢时间\n");
        for (int bird = 0; bird < birds; ++bird)
            csv += QStringLiteral("R%1,王家,%2\n")
                       .arg(bird, 3, 10, QChar(u'0'))
                       .arg(QDateTime(QDate(2024, 5, 1), QTime(11, 0)).addSecs(bird).toString(
                           QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .toUtf8();
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), csv, false);
    }

    // A key pressed inside the running event loop, to the widget with the
    // focus (or the open popup) as a person's would go.
    static void PressInLoop(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(KeyTarget(), key, modifiers);
            loop.quit();
        });
        loop.exec();
    }

    // Takes `action` inside the running event loop with its hand-change
    // dialog answered by `answer` (nothing: Esc); the ring the dialog was
    // for, "" when none opened.
    static QString RingOfTheDialog(QAction* action, const std::function<void(ArrivalDialog*)>& answer = {})
    {
        QString ring;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ArrivalDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            ring = dialog->ring->text();
            if (answer)
                answer(dialog);
            else
                QTest::keyClick(dialog->reason, Qt::Key_Escape);
            if (dialog->isVisible())
                dialog->reject();
        });
        watch.start();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            action->trigger();
            loop.quit();
        });
        loop.exec();
        return ring;
    }

    // The bird picked in 成绩 stays picked, by its ring, when a new sheet
    // of the same race comes (after a hand correction, F5, another
    // program's write), with the current cell and the scroll place; a bird
    // no longer there leaves nothing picked, and the next hand change is
    // refused rather than taken by rank 1. Each time the table gets the
    // focus back, as it does when a dialog closes: Qt then makes row 1
    // current by itself, unselected.
    void resultsKeepTheBirdPickedAcrossANewSheet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("hand_correction_pointed_the_next_at_rank_1") << "correction" << true;
        QTest::newRow("f5_dropped_the_bird_picked") << "refresh" << true;
        QTest::newRow("another_programs_write_dropped_the_bird_picked") << "other" << true;
        QTest::newRow("bird_removed_by_another_program_left_rank_1_to_take") << "removed" << false;
    }
    void resultsKeepTheBirdPickedAcrossANewSheet()
    {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        ManyBirds(300);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(2);
        BookTable* table = ResultTable(window);
        ResultModel* results = Results(window);
        int picked = -1;
        for (int row = 0; row < results->rowCount() && picked < 0; ++row)
            if (results->row(row).ring == QLatin1StringView("R249"))
                picked = row;
        QCOMPARE(picked, 249);
        table->setFocus();
        table->GoTo(picked, ResultModel::kLoft);
        const int scroll = table->verticalScrollBar()->value();
        QVERIFY2(scroll > 0, "rank 250 is below the first rows");
        if (how == QLatin1StringView("correction")) {
            const QString ring = RingOfTheDialog(Action(window, "editArrivalAction"), [](ArrivalDialog* dialog) {
                // Half a second later: still rank 250.
                dialog->time->setText(QStringLiteral("2024-05-01 11:04:09.500"));
                dialog->reason->setText(QStringLiteral("看错了钟"));
                QTest::keyClick(dialog->reason, Qt::Key_Return);
            });
            QCOMPARE(ring, QStringLiteral("R249"));
            QCOMPARE(fixture_->Reopened()->ArrivalChanges(QStringLiteral("五一赛")).size(), 1u);
        } else {
            if (how == QLatin1StringView("other"))
                fixture_->Reopened()->AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
            if (how == QLatin1StringView("removed"))
                fixture_->Reopened()->RemoveArrival(QStringLiteral("五一赛"), QStringLiteral("R249"),
                                                    QStringLiteral("误记"));
            Action(window, "refreshAction")->trigger();
        }
        QVERIFY(WaitForResults(window));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // The dialog gone, the table has the keys again.
        ActivateAgain(window);
        table->clearFocus();
        table->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), table);
        if (!kept) {
            QVERIFY(table->SelectedRows().isEmpty());
            QCOMPARE(RingOfTheDialog(Action(window, "removeArrivalAction")), QString());
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(QStringLiteral("先在“成绩”页选中一羽鸽子")), qPrintable(reports_[0]));
            QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 299);
            return;
        }
        QCOMPARE(table->SelectedRows(), QList<int>{picked});
        QCOMPARE(table->CurrentRow(), picked);
        QCOMPARE(table->currentIndex().column(), int(ResultModel::kLoft));
        QCOMPARE(table->verticalScrollBar()->value(), scroll);
        // Delete and 删除归巢… take the same bird.
        QCOMPARE(RingOfTheDialog(Action(window, "removeArrivalAction")), QStringLiteral("R249"));
        QCOMPARE(RingOfTheDialog(Action(window, "editArrivalAction")), QStringLiteral("R249"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Every bird picked (Ctrl+A) stays picked across F5, the rows past the
    // first batch handed to the view included.
    void wholeTablePickedStaysPickedAcrossF5()
    {
        ManyBirds(5000);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(2);
        BookTable* table = ResultTable(window);
        while (Results(window)->canFetchMore({}))
            Results(window)->fetchMore({});
        table->selectAll();
        QCOMPARE(table->SelectedRows().size(), 5000);
        Action(window, "refreshAction")->trigger();
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 5000);
        QCOMPARE(table->SelectedRows().size(), 5000);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Another race's sheet picks none of its birds: the same ring there is
    // another arrival.
    void otherRaceStartsWithNoBirdPicked()
    {
        ManyBirds(300);
        {
            const auto book = fixture_->Reopened();
            RaceSetup race = book->Race(QStringLiteral("五一赛")).setup;
            race.name = QStringLiteral("六一赛");
            book->NewRace(race);
            book->ImportArrivals(race.name, "环号,鸽舍,归巢时间\nR249,王家,2024-05-01 11:00:00\n", false);
        }
        BookWindow* window = Open();
        window->SelectRace(QStringLiteral("五一赛"));
        QVERIFY(WaitForResults(window));
        ResultTable(window)->GoTo(249, ResultModel::kRing);
        window->SelectRace(QStringLiteral("六一赛"));
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->race(), QStringLiteral("六一赛"));
        QVERIFY(ResultTable(window)->SelectedRows().isEmpty());
    }

    // Ctrl+Home and Ctrl+End pick the bird they go to, even when Qt has
    // made that row current, unpicked, as the table took the focus: they
    // only moved the current cell, and the hand change after them was
    // refused for want of a bird.
    void ctrlHomeAndEndPickTheirBird_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("ring");
        QTest::newRow("ctrl_home_on_the_unpicked_current_row_picked_nothing") << int(Qt::Key_Home) << "R000";
        QTest::newRow("ctrl_end_moved_without_picking") << int(Qt::Key_End) << "R299";
    }
    void ctrlHomeAndEndPickTheirBird()
    {
        QFETCH(int, key);
        QFETCH(QString, ring);
        ManyBirds(300);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(2);
        BookTable* table = ResultTable(window);
        table->clearFocus();
        table->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table));
        QVERIFY(table->SelectedRows().isEmpty());
        PressInLoop(Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(table->SelectedRows().size(), 1);
        QCOMPARE(RingOfTheDialog(Action(window, "removeArrivalAction")), ring);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Tab and Shift+Tab go between a tab's widgets, out of its table and
    // back (the arrows move between cells): twelve Tabs from row 1 of 成绩
    // once stayed in the table, and its filter box, race chooser and
    // buttons were out of the keyboard's reach.
    void tabLeavesTheTable_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("reached");
        QTest::newRow("twelve_tabs_stayed_in_the_results")
            << 2 << "resultTable" << QStringList{"resultFilter", "raceChoice", "QToolButton"};
        QTest::newRow("places_filter_out_of_reach") << 0 << "placeTable" << QStringList{"placeFilter", "QToolButton"};
        QTest::newRow("races_filter_out_of_reach") << 1 << "raceTable" << QStringList{"raceFilter", "QToolButton"};
    }
    void tabLeavesTheTable()
    {
        QFETCH(int, tab);
        QFETCH(QString, table);
        QFETCH(QStringList, reached);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(tab);
        auto* start = Find<BookTable>(window, table.toLatin1().constData());
        start->setFocus();
        start->setCurrentIndex(start->model()->index(0, 0));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(start));
        // Round the tab's widgets until the keys are back in the table: a
        // row of buttons more only makes the round longer.
        QStringList seen;
        for (int step = 0; step < 40; ++step) {
            PressInLoop(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == start)
                break;
            seen << (focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                   : focus->objectName());
        }
        for (const QString& part : reached)
            QVERIFY2(seen.contains(part), qPrintable(seen.join(u' ')));
        QCOMPARE(Tabs(window)->currentIndex(), tab);
        // Shift+Tab from the table leaves it too, and the cell is as it was.
        start->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(start));
        PressInLoop(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != start);
        QCOMPARE(start->currentIndex().row(), 0);
        QCOMPARE(start->currentIndex().column(), 0);
    }

    // A name typed without an ending is written with the chosen format's;
    // one with it is written as typed, and a file already under the full
    // name is asked about (the dialog asked about the bare name only).
    // Export takes the sheet the 成绩 tab shows when the book has not moved
    // since it was worked out, and works it out again when another program
    // has written since: what is written is the book as it is now, either way.
    void exportReusesTheShownSheetUntilTheBookMoves_data()
    {
        QTest::addColumn<QByteArray>("otherArrivals");  // another program's import after F5, "" none
        QTest::addColumn<int>("workedOut");             // sheets the export asked of the book
        QTest::newRow("nothing_written_after_f5_is_not_worked_out_again") << QByteArray() << 0;
        QTest::newRow("another_program_wrote_is_worked_out_again")
            << QByteArray("环号,鸽舍,归巢时间\nR-555,王家,2024-05-01 11:40:00\n") << 1;
    }
    void exportReusesTheShownSheetUntilTheBookMoves()
    {
        QFETCH(QByteArray, otherArrivals);
        QFETCH(int, workedOut);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        Action(window, "refreshAction")->trigger();
        QVERIFY(WaitForResults(window));
        const QByteArray shown = ResultsCsv(*Results(window)->sheet());
        const int before = Results(window)->workedOut();
        if (!otherArrivals.isEmpty())
            fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), otherArrivals, false);
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.csv"));
        Action(window, "exportCsvAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Results(window)->workedOut() - before, workedOut);
        const QByteArray now = ResultsCsv(fixture_->Reopened()->Results(QStringLiteral("五一赛")));
        QCOMPARE(Bytes(fileToSave_), now);
        QCOMPARE(now == shown, otherArrivals.isEmpty());
    }

    void exportTypedWithoutAnEndingGetsTheFormats_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("there");  // a file under the written name before
        QTest::addColumn<int>("answer");  // to the question about it
        QTest::newRow("csv_typed_bare_was_written_bare") << "exportCsvAction" << "春季成绩" << "春季成绩.csv" << false << 0;
        QTest::newRow("xlsx_typed_bare_was_written_bare") << "exportXlsxAction" << "春季成绩" << "春季成绩.xlsx" << false << 0;
        QTest::newRow("pdf_typed_bare_was_written_bare") << "exportPdfAction" << "春季成绩" << "春季成绩.pdf" << false << 0;
        QTest::newRow("trailing_dot_is_no_ending") << "exportCsvAction" << "春季成绩." << "春季成绩.csv" << false << 0;
        QTest::newRow("ending_in_capitals_kept") << "exportCsvAction" << "春季成绩.CSV" << "春季成绩.CSV" << false << 0;
        QTest::newRow("name_with_a_dot_got_no_ending") << "exportCsvAction" << "成绩2024.5.1" << "成绩2024.5.1.csv" << false << 0;
        QTest::newRow("another_formats_ending_was_taken_for_this_one")
            << "exportXlsxAction" << "春季成绩.csv" << "春季成绩.csv.xlsx" << false << 0;
        QTest::newRow("full_name_there_replaced_when_asked") << "exportCsvAction" << "春季成绩" << "春季成绩.csv" << true << 0;
        QTest::newRow("full_name_there_kept_when_cancelled") << "exportCsvAction" << "春季成绩" << "" << true << 1;
    }
    void exportTypedWithoutAnEndingGetsTheFormats()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, there);
        QFETCH(int, answer);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        const QString full = fixture_->dir.filePath(QStringLiteral("春季成绩.csv"));
        if (there)
            fixture_->Write(QStringLiteral("春季成绩.csv"), "kept\n");
        fileToSave_ = fixture_->dir.filePath(typed);
        answer_ = answer;
        Action(window, action.toLatin1().constData())->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(asked_.size(), there ? 1 : 0);
        if (there)
            QVERIFY2(asked_[0].contains(QStringLiteral("春季成绩.csv")), qPrintable(asked_[0]));
        QVERIFY2(!QFileInfo(fixture_->dir.filePath(QStringLiteral("春季成绩"))).exists(), "written without an ending");
        QVERIFY(!QFileInfo(fixture_->dir.filePath(QStringLiteral("春季成绩..csv"))).exists());
        if (written.isEmpty()) {
            QCOMPARE(Bytes(full), QByteArray("kept\n"));
            return;
        }
        const QString path = fixture_->dir.filePath(written);
        QVERIFY2(QFileInfo(path).size() > 16, qPrintable(path));
        QVERIFY2(window->statusBar()->currentMessage().contains(written), qPrintable(window->statusBar()->currentMessage()));
    }

    // The full name a bare one is given may be no file to write: a folder
    // there is refused in one line, before any question (it once asked
    // whether to replace it), and stays a folder.
    void exportBareNameOverAFolderIsRefused()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        const QString folder = fixture_->dir.filePath(QStringLiteral("春季成绩.csv"));
        QVERIFY(QDir().mkpath(folder));
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("春季成绩"));
        answer_ = 0;  // 替换
        Action(window, "exportCsvAction")->trigger();
        QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join(u'\n')));
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(!reports_[0].contains(u'\n'), qPrintable(reports_[0]));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(fileToSave_));
    }

    // Ctrl+V means places in 地点 only: in 成绩 or 比赛 it once turned the
    // window to 地点 and refused the copied results as places. There the
    // status bar says where a paste goes, and nothing changes.
    void pasteOnlyWherePlacesAreTaken_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("results_copied_into_results_were_refused_as_places") << 2 << false;
        QTest::newRow("races_tab_jumped_to_places") << 1 << false;
        QTest::newRow("places_tab_takes_the_rows") << 0 << true;
    }
    void pasteOnlyWherePlacesAreTaken()
    {
        QFETCH(int, tab);
        QFETCH(bool, pasted);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(tab);
        BookTable* table = tab == 0 ? PlaceTable(window) : tab == 1 ? RaceTable(window) : ResultTable(window);
        table->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("孙家\t鸽舍\t116.1\t39.2\n"));
        PressInLoop(Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Tabs(window)->currentIndex(), tab);
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("孙家")).has_value(), pasted);
        const QString said = window->statusBar()->currentMessage();
        QVERIFY2(said.contains(pasted ? QStringLiteral("粘贴 1 个地点") : QStringLiteral("粘贴只用于“地点”页")),
                 qPrintable(said));
    }

    // Esc takes away each new row Ctrl+N or Ctrl+Shift+N made and nobody
    // changed, one Esc a row, leaving no undo step; a row typed into
    // stays. Ctrl+Shift+N then Esc once left a race 新比赛 in the book,
    // and Ctrl+N three times then Esc took away only the last place.
    void escTakesAwayEachUntouchedNewRow_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("races");
        QTest::addColumn<int>("steps");
        QTest::newRow("new_race_stayed_after_esc") << QStringList{"ctrl+shift+n", "esc"} << 5 << 1 << 0;
        QTest::newRow("two_new_races_two_escs") << QStringList{"ctrl+shift+n", "ctrl+shift+n", "esc", "esc"} << 5 << 1 << 0;
        QTest::newRow("three_new_places_esc_took_only_the_last")
            << QStringList{"ctrl+n", "ctrl+n", "ctrl+n", "esc", "esc", "esc"} << 5 << 1 << 0;
        QTest::newRow("one_esc_takes_one_new_place") << QStringList{"ctrl+n", "ctrl+n", "esc"} << 6 << 1 << 1;
        QTest::newRow("place_typed_into_stays") << QStringList{"ctrl+n", "type:孙家", "enter", "esc"} << 6 << 1 << 2;
        QTest::newRow("race_typed_into_stays") << QStringList{"ctrl+shift+n", "type:六一赛", "enter", "esc"} << 5 << 2 << 2;
    }
    void escTakesAwayEachUntouchedNewRow()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, places);
        QFETCH(int, races);
        QFETCH(int, steps);
        BookWindow* window = OpenAsked();
        for (const QString& key : keys) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                QWidget* target = KeyTarget();
                if (key == QLatin1StringView("ctrl+n"))
                    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
                else if (key == QLatin1StringView("ctrl+shift+n"))
                    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
                else if (key == QLatin1StringView("esc"))
                    QTest::keyClick(target, Qt::Key_Escape);
                else if (key == QLatin1StringView("enter"))
                    QTest::keyClick(target, Qt::Key_Return);
                else if (auto* line = qobject_cast<QLineEdit*>(target)) {
                    line->selectAll();
                    line->insert(key.mid(5));  // as typed: QTest has no keys for Chinese
                }
                loop.quit();
            });
            loop.exec();
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const auto book = fixture_->Reopened();
        QCOMPARE(int(book->Places().size()), places);
        QCOMPARE(int(book->Races().size()), races);
        QCOMPARE(Places(window)->rowCount(), places);
        QCOMPARE(Races(window)->rowCount(), races);
        QCOMPARE(window->undoStack()->count(), steps);
        // A race taken away leaves none chosen, not a sheet of a race gone.
        if (!window->currentRace().isEmpty())
            QVERIFY(Races(window)->RowOf(window->currentRace()) >= 0);
    }

    // F5 and switching race once dropped a refused cell's typed text
    // without the question closing asks. Now they ask it: 返回修改 keeps the
    // text in its marked cell and the window where it was; the other
    // answer goes on, the text dropped as the question said.
    void typedTextAskedAboutBeforeItIsLost_data()
    {
        QTest::addColumn<QString>("cell");  // place | day
        QTest::addColumn<QString>("how");   // f5 | race
        QTest::addColumn<int>("answer");
        QTest::newRow("f5_dropped_red_place_text_unasked") << "place" << "f5" << 1;
        QTest::newRow("f5_answered_drops_the_place_text") << "place" << "f5" << 0;
        QTest::newRow("f5_dropped_red_day_text_unasked") << "day" << "f5" << 1;
        QTest::newRow("race_switch_dropped_red_day_text_unasked") << "day" << "race" << 1;
        QTest::newRow("race_switch_answered_goes_on") << "day" << "race" << 0;
        QTest::newRow("race_table_switch_dropped_red_day_text_unasked") << "day" << "table" << 1;
        QTest::newRow("race_table_switch_answered_goes_on") << "day" << "table" << 0;
    }
    void typedTextAskedAboutBeforeItIsLost()
    {
        QFETCH(QString, cell);
        QFETCH(QString, how);
        QFETCH(int, answer);
        MakeMultiDay();
        {
            const auto book = fixture_->Reopened();
            RaceSetup other = book->Race(QStringLiteral("五一赛")).setup;
            other.name = QStringLiteral("六一赛");
            other.multiDay = false;
            other.closing.reset();
            book->NewRace(other);
        }
        BookWindow* window = Open();
        window->SelectRace(QStringLiteral("五一赛"));
        QVERIFY(WaitForResults(window));
        const QString before = fixture_->OtherProgram("SELECT * FROM places; SELECT * FROM sun_times;");
        BookTableModel* model = cell == QLatin1StringView("place") ? static_cast<BookTableModel*>(Places(window))
                                                                   : static_cast<BookTableModel*>(Days(window));
        if (cell == QLatin1StringView("place")) {
            EditUnfinished(PlaceTable(window), Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kLongitude,
                           QStringLiteral("117°W"));
            PlaceTable(window)->FinishEditing();
        } else {
            Tabs(window)->setCurrentIndex(1);
            QCOMPARE(Days(window)->rowCount(), 2);
            EditUnfinished(DayTable(window), 0, DayModel::kSunrise, QStringLiteral("25:99"));
            DayTable(window)->FinishEditing();
        }
        QCOMPARE(model->UnsavedCells(), 1);
        answer_ = answer;
        if (how == QLatin1StringView("f5")) {
            Action(window, "refreshAction")->trigger();
        } else if (how == QLatin1StringView("table")) {
            RaceTable(window)->GoTo(Races(window)->RowOf(QStringLiteral("六一赛")), RaceModel::kName);
        } else {
            auto* chooser = Find<QComboBox>(window, "raceChoice");
            const int other = chooser->findText(QStringLiteral("六一赛"));
            chooser->setCurrentIndex(other);
            emit chooser->activated(other);
        }
        QVERIFY(WaitForResults(window));
        QCOMPARE(asked_.size(), 1);
        QVERIFY2(asked_[0].contains(QStringLiteral("没有保存")), qPrintable(asked_[0]));
        QCOMPARE(model->UnsavedCells(), answer == 0 ? 0 : 1);
        if (how != QLatin1StringView("f5")) {
            const QString shown = answer == 0 ? QStringLiteral("六一赛") : QStringLiteral("五一赛");
            QCOMPARE(window->currentRace(), shown);
            QCOMPARE(Results(window)->race(), shown);
            QCOMPARE(Find<QComboBox>(window, "raceChoice")->currentText(), shown);
            QCOMPARE(RaceTable(window)->CurrentRow(), Races(window)->RowOf(shown));
        }
        QCOMPARE(fixture_->OtherProgram("SELECT * FROM places; SELECT * FROM sun_times;"), before);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Esc while an import runs cancels it, whether it lands on the
    // progress dialog or, before the dialog has the keys, on the window
    // under it (where it once reached the table, and the import went on);
    // and while the file is still being read, before any row is written
    // (it once waited for the whole file: a file refused at its last row
    // was refused, not cancelled).
    void escCancelsARunningImport_data()
    {
        QTest::addColumn<bool>("toDialog");
        QTest::addColumn<bool>("whileRead");
        QTest::newRow("esc_on_the_window_under_the_dialog_went_unheard") << false << false;
        QTest::newRow("esc_on_the_dialog") << true << false;
        QTest::newRow("esc_while_the_file_was_read_waited_for_the_whole_file") << false << true;
    }
    void escCancelsARunningImport()
    {
        QFETCH(bool, toDialog);
        QFETCH(bool, whileRead);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(2);
        ResultTable(window)->setFocus();
        // Enough rows for the dialog to be up, and to let events through,
        // before the last one; read to its end, the file is refused.
        QByteArray csv = WangArrivals(20000);
        if (whileRead)
            csv += "R-last,王家,2024-05-01 25:00:00\n";
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), csv);
        // Typed the moment the file is chosen, waiting for the window's
        // next look at its events.
        if (whileRead)
            whileDialogIsOpen_ = [&] {
                QCoreApplication::postEvent(ResultTable(window),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            };
        // Typed the moment the dialog shows; handled when the import next
        // lets the window's events through.
        int typed = 0;
        struct EscOnShow : QObject {
            std::function<void(QProgressDialog*)> act;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show)
                    if (auto* dialog = qobject_cast<QProgressDialog*>(watched))
                        act(dialog);
                return false;
            }
        } esc;
        esc.act = [&](QProgressDialog* dialog) {
            if (typed++ > 0 || whileRead)
                return;
            QWidget* target = toDialog ? static_cast<QWidget*>(dialog) : static_cast<QWidget*>(ResultTable(window));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
        qApp->installEventFilter(&esc);
        if (whileRead)
            PressInLoop(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        else
            Action(window, "importArrivalsAction")->trigger();
        qApp->removeEventFilter(&esc);
        QCOMPARE(typed, 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("取消")),
                 qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 0);
    }

    // In a narrow window the buttons that do not fit wait behind their
    // row's » button: it opens without a window manager to place it, and
    // the buttons it shows work.
    void overflowButtonOpensAndItsButtonsWork()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        window->resize(window->minimumSizeHint().width(), 420);
        Tabs(window)->setCurrentIndex(2);
        QWidget* page = Tabs(window)->currentWidget();
        auto* bar = page->findChild<QToolBar*>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(more);
        QTRY_VERIFY2(more->isVisible(), "the narrow window has buttons waiting behind »");
        QToolButton* csv = nullptr;
        for (auto* button : bar->findChildren<QToolButton*>())
            if (button->defaultAction() == Action(window, "exportCsvAction"))
                csv = button;
        QVERIFY(csv);
        QVERIFY2(!csv->isVisible(), "the last buttons wait behind »");
        QAction* exportCsv = Action(window, "exportCsvAction");
        QSignalSpy pressed(exportCsv, &QAction::triggered);
        fileToSave_.clear();  // the dialog dismissed: nothing written
        // » opens its menu, which runs a loop of its own: it is looked at
        // and taken with the keys from inside that loop.
        QStringList listed;
        QRect shownAt;
        QTimer inside;
        inside.setInterval(5);
        connect(&inside, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            inside.stop();
            shownAt = menu->geometry();
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    listed << item->text();
            for (int down = 0; down < 30 && menu->activeAction() != exportCsv; ++down)
                QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() == exportCsv)
                QTest::keyClick(menu, Qt::Key_Return);
            else
                menu->close();
        });
        inside.start();
        QTest::mouseClick(more, Qt::LeftButton);
        inside.stop();
        QVERIFY2(listed.contains(exportCsv->text()), qPrintable(listed.join(u'|')));
        QVERIFY2(!listed.contains(QString()), "no blank line for a button of the window's own making");
        QVERIFY2(!shownAt.isEmpty() && window->screen()->availableGeometry().intersects(shownAt), "the menu is seen");
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(offeredSave_, fixture_->dir.filePath(QStringLiteral("五一赛成绩.csv")));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Takes `action` inside the running event loop, as its menu item or
    // button does; returns once whatever it opened has closed.
    static void TriggerInLoop(QAction* action)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            action->trigger();
            loop.quit();
        });
        loop.exec();
    }

    // What the status bar's counts say.
    static QString CountsText(BookWindow* window) { return Find<QLabel>(window, "bookCounts")->text(); }
    static int ArrivalsCell(BookWindow* window)
    {
        RaceModel* races = Races(window);
        return races->index(races->RowOf(QStringLiteral("五一赛")), RaceModel::kArrivals).data().toInt();
    }

    // A hand change (and its undo and redo) moves every count: the status
    // bar once said "本场归巢 5，排名 4" and the 比赛 tab's 归巢记录 kept the
    // old number until F5.
    void handChangeMovesEveryCount_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("homed");
        QTest::addColumn<int>("ranked");
        QTest::newRow("added_arrival_left_homed_count_stale") << "addArrivalAction" << 6 << 4;
        QTest::newRow("removed_arrival_left_homed_count_stale") << "removeArrivalAction" << 4 << 2;
    }
    void handChangeMovesEveryCount()
    {
        QFETCH(QString, action);
        QFETCH(int, homed);
        QFETCH(int, ranked);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        const QString before = QStringLiteral("地点 5，比赛 1，本场归巢 5，排名 3");
        const QString after = QStringLiteral("地点 5，比赛 1，本场归巢 %1，排名 %2").arg(homed).arg(ranked);
        QCOMPARE(CountsText(window), before);
        Tabs(window)->setCurrentIndex(2);
        ResultTable(window)->GoTo(0, ResultModel::kRing);
        const QString ring = RingOfTheDialog(Action(window, action.toLatin1().constData()), [](ArrivalDialog* dialog) {
            if (dialog->ring->text().isEmpty()) {
                dialog->ring->setText(QStringLiteral("N-1"));
                dialog->loft->setCurrentIndex(dialog->loft->findText(QStringLiteral("王家")));
                dialog->time->setText(QStringLiteral("2024-05-01 11:40:00"));
            }
            dialog->reason->setText(QStringLiteral("手记"));
            QTest::keyClick(dialog->reason, Qt::Key_Return);
        });
        QVERIFY(!ring.isEmpty() || action == QLatin1StringView("addArrivalAction"));
        QVERIFY(WaitForResults(window));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, homed);
        QCOMPARE(CountsText(window), after);
        QCOMPARE(ArrivalsCell(window), homed);
        Action(window, "undoAction")->trigger();
        QVERIFY(WaitForResults(window));
        QCOMPARE(CountsText(window), before);
        QCOMPARE(ArrivalsCell(window), 5);
        Action(window, "redoAction")->trigger();
        QVERIFY(WaitForResults(window));
        QCOMPARE(CountsText(window), after);
        QCOMPARE(ArrivalsCell(window), homed);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // With several birds picked, a hand change that takes one bird opened
    // its dialog for one of them ("删除这条归巢记录？"): now it is refused in
    // one status-bar line, no dialog opens and nothing changes.
    void handChangeWithSeveralBirdsPickedIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("delete_key_with_three_picked_took_one") << "delete" << "一次只能删除一羽，请只选中一羽";
        QTest::newRow("remove_item_with_three_picked_took_one") << "removeArrivalAction" << "一次只能删除一羽，请只选中一羽";
        QTest::newRow("edit_item_with_three_picked_took_one") << "editArrivalAction" << "一次只能更正一羽，请只选中一羽";
    }
    void handChangeWithSeveralBirdsPickedIsRefused()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        Tabs(window)->setCurrentIndex(2);
        BookTable* table = ResultTable(window);
        table->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), table);
        table->GoTo(0, ResultModel::kRing);
        for (int row = 1; row < 3; ++row)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(table->SelectedRows().size(), 3);
        ModalAnswer<ArrivalDialog> dialog([](ArrivalDialog* opened) { opened->reject(); });
        if (how == QLatin1StringView("delete"))
            PressInLoop(Qt::Key_Delete);
        else
            QCOMPARE(RingOfTheDialog(Action(window, how.toLatin1().constData())), QString());
        QCOMPARE(dialog.seen, 0);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(window->statusBar()->currentMessage(), said);
        const auto book = fixture_->Reopened();
        QCOMPARE(book->Race(QStringLiteral("五一赛")).arrivals, 5);
        QVERIFY(book->ArrivalChanges(QStringLiteral("五一赛")).empty());
        QCOMPARE(table->SelectedRows().size(), 3);
    }

    // A refused cell's reason stayed in the status bar after Esc had put
    // the cell back; it goes once no cell is refused.
    void refusedCellReasonGoesWithTheRefusal_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("typed");
        QTest::newRow("longitude_reason_stayed_after_esc") << 0 << "116,5";
        QTest::newRow("release_time_reason_stayed_after_esc") << 1 << "2024-05-01 25:30";
    }
    void refusedCellReasonGoesWithTheRefusal()
    {
        QFETCH(int, tab);
        QFETCH(QString, typed);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(tab);
        BookTable* table = tab == 0 ? PlaceTable(window) : RaceTable(window);
        const int row = tab == 0 ? Places(window)->RowOf(QStringLiteral("王家")) : Races(window)->RowOf(QStringLiteral("五一赛"));
        const int column = tab == 0 ? int(PlaceModel::kLongitude) : int(RaceModel::kRelease);
        const QString stored = table->bookModel()->index(row, column).data().toString();
        EditUnfinished(table, row, column, typed);
        table->FinishEditing();
        QCOMPARE(table->bookModel()->UnsavedCells(), 1);
        QVERIFY2(window->statusBar()->currentMessage().endsWith(QStringLiteral("没有保存，按 Esc 恢复原值")),
                 qPrintable(window->statusBar()->currentMessage()));
        QTest::keyClick(table, Qt::Key_Escape);
        QCOMPARE(table->bookModel()->UnsavedCells(), 0);
        QCOMPARE(table->bookModel()->index(row, column).data().toString(), stored);
        QCOMPARE(window->statusBar()->currentMessage(), QString());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A refused cell elsewhere keeps its reason shown when another is put
    // right.
    void reasonStaysWhileAnotherCellIsRefused()
    {
        BookWindow* window = Open();
        BookTable* table = PlaceTable(window);
        EditUnfinished(table, Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kLongitude, QStringLiteral("116,5"));
        table->FinishEditing();
        EditUnfinished(table, Places(window)->RowOf(QStringLiteral("李家")), PlaceModel::kLongitude, QStringLiteral("999"));
        table->FinishEditing();
        QCOMPARE(table->bookModel()->UnsavedCells(), 2);
        QTest::keyClick(table, Qt::Key_Escape);
        QCOMPARE(table->bookModel()->UnsavedCells(), 1);
        QVERIFY2(!window->statusBar()->currentMessage().isEmpty(), "a cell is still refused");
        window->statusBar()->clearMessage();
        table->bookModel()->ForgetUnsaved();
    }

    // The arrivals import's question: a race with hand changes was offered
    // 替换原有记录 and then refused it; now the question says why and the
    // button cannot be pressed. Every button has its item letter.
    void arrivalsImportQuestionOffersOnlyWhatCanBeDone_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("replace_offered_then_refused_after_hand_changes") << true;
        QTest::newRow("import_question_buttons_had_no_item_letters") << false;
    }
    void arrivalsImportQuestionOffersOnlyWhatCanBeDone()
    {
        QFETCH(bool, changed);
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
            if (changed)
                book->RemoveArrival(QStringLiteral("五一赛"), QStringLiteral("R-123"), QStringLiteral("误记"));
        }
        BookWindow* window = OpenAsked();
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        QString question;
        QStringList buttons;
        QList<bool> enabled;
        BoxAnswer cancel([&](QMessageBox* box) {
            question = box->text();
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
                enabled << button->isEnabled();
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        TriggerInLoop(Action(window, "importArrivalsAction"));
        QCOMPARE(cancel.seen, 1);
        QCOMPARE(buttons, (QStringList{QStringLiteral("替换原有记录(&R)"), QStringLiteral("追加(&A)"), QStringLiteral("取消(&C)")}));
        QCOMPARE(enabled, (QList<bool>{!changed, true, true}));
        QCOMPARE(question.contains(QStringLiteral("1 条更正记录，不能整批替换")), changed);
        QVERIFY2(!question.contains(u'\n'), qPrintable(question));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, changed ? 4 : 5);
    }

    // Qt's own save dialog, as the user meets it: a name typed that cannot
    // be written is refused in one line before any question, Qt's "已存在"
    // included; a name that can is asked about once, in Chinese.
    void exportRefusedBeforeAnyQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made");  // folder | link | file: what is there before
        QTest::addColumn<bool>("refused");
        QTest::newRow("folder_under_the_full_name_asked_before_refused") << "exportCsvAction" << "目录" << "folder" << true;
        QTest::newRow("book_itself_in_excel_asked_by_qt_before_refused") << "exportXlsxAction" << "书库.xlsx" << "link" << true;
        QTest::newRow("existing_file_asked_once_with_a_chinese_mark") << "exportCsvAction" << "旧成绩.csv" << "file" << false;
    }
    void exportRefusedBeforeAnyQuestion()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, made);
        QFETCH(bool, refused);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindowEnvironment environment = Environment();
        environment.saveFileName = nullptr;
        environment.ask = nullptr;
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        QVERIFY(WaitForResults(window));
        const QString there = fixture_->dir.filePath(made == QLatin1StringView("folder") ? typed + QStringLiteral(".csv") : typed);
        if (made == QLatin1StringView("folder"))
            QVERIFY(QDir().mkpath(there));
        else if (made == QLatin1StringView("link"))
            QVERIFY(QFile::link(fixture_->path, there));
        else
            fixture_->Write(typed, "old\n");
        const QByteArray book = Bytes(fixture_->path);
        ModalAnswer<QFileDialog> save([&](QFileDialog* dialog) {
            dialog->setDirectory(fixture_->dir.path());
            dialog->selectFile(typed);
            // As the 保存 button does, Qt's checks of the name with it.
            static_cast<QDialog*>(dialog)->accept();
        });
        QStringList asked;
        BoxAnswer box([&](QMessageBox* question) {
            asked << question->text();
            question->reject();
        });
        TriggerInLoop(Action(window, action.toLatin1().constData()));
        QCOMPARE(save.seen, 1);
        if (refused) {
            QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u'\n')));
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(!reports_[0].contains(u'\n'), qPrintable(reports_[0]));
        } else {
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].endsWith(QStringLiteral("要替换它吗？")), qPrintable(asked[0]));
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
            QCOMPARE(Bytes(there), QByteArray("old\n"));
        }
        QCOMPARE(Bytes(fixture_->path), book);
        QCOMPARE(QFileInfo(there).isDir(), made == QLatin1StringView("folder"));
    }

    // A new race or place nobody typed into stayed in the book when the
    // window was closed: closing takes them away as Esc does, and keeps a
    // row typed into.
    void untouchedNewRowsGoWithTheWindow_data()
    {
        QTest::addColumn<QString>("key");  // ctrl+n | ctrl+shift+n
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("races");
        QTest::newRow("new_race_stayed_after_close") << "ctrl+shift+n" << false << 5 << 1;
        QTest::newRow("new_place_stayed_after_close") << "ctrl+n" << false << 5 << 1;
        QTest::newRow("typed_new_place_kept_at_close") << "ctrl+n" << true << 6 << 1;
    }
    void untouchedNewRowsGoWithTheWindow()
    {
        QFETCH(QString, key);
        QFETCH(bool, typed);
        QFETCH(int, places);
        QFETCH(int, races);
        BookWindow* window = OpenAsked();
        for (int press = 0; press < 2; ++press)
            PressInLoop(Qt::Key_N, key == QLatin1StringView("ctrl+n") ? Qt::ControlModifier
                                                                       : Qt::ControlModifier | Qt::ShiftModifier);
        if (typed) {
            auto* line = qobject_cast<QLineEdit*>(KeyTarget());
            QVERIFY(line);
            line->selectAll();
            line->insert(QStringLiteral("孙家"));
            PressInLoop(Qt::Key_Return);
        }
        QCOMPARE(int(fixture_->Reopened()->Places().size()) + int(fixture_->Reopened()->Races().size()), 5 + 1 + 2);
        const QPointer<BookWindow> closing(window);
        PressInLoop(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!closing || !closing->isVisible());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const auto book = fixture_->Reopened();
        QCOMPARE(int(book->Places().size()), places);
        QCOMPARE(int(book->Races().size()), races);
    }
};

QTEST_MAIN(BookWindowTest)
#include "book_window_test.moc"

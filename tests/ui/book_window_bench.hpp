#pragma once
// What every book window test file shares: the fake desktop, the small
// book, and the ways into the window a person has (its menus from the
// keys, its parts by their object names, another book beside it). Each
// file tests one part of the window: its pages, its files, the window as
// a whole.

#include "results/book_results.hpp"
#include "book_fixture.hpp"
#include "fake_desktop.hpp"
#include "window_parts.hpp"
#include "club/book_error.hpp"
#include "results/results_csv.hpp"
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
using kongju::testing::EditUnfinished;


inline std::optional<Place> PlaceNamed(Book& book, const QString& name)
{
    return book.PlaceNamed(name);
}


inline PlaceModel* Places(const BookWindow* window) { return Find<PlaceModel>(window, "places"); }
inline RaceModel* Races(const BookWindow* window) { return Find<RaceModel>(window, "races"); }
inline DayModel* Days(const BookWindow* window) { return Find<DayModel>(window, "days"); }
inline ResultModel* Results(const BookWindow* window) { return Find<ResultModel>(window, "results"); }
inline BookTable* PlaceTable(const BookWindow* window) { return Find<BookTable>(window, "placeTable"); }
inline BookTable* RaceTable(const BookWindow* window) { return Find<BookTable>(window, "raceTable"); }
inline BookTable* DayTable(const BookWindow* window) { return Find<BookTable>(window, "dayTable"); }
inline BookTable* ResultTable(const BookWindow* window) { return Find<BookTable>(window, "resultTable"); }
inline QTabWidget* Tabs(const BookWindow* window) { return Find<QTabWidget>(window, "tabs"); }
inline QAction* Action(const BookWindow* window, const char* name) { return Find<QAction>(window, name); }

// Deletes what close() left to be deleted later.
inline void Settle()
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


inline QAbstractButton* ButtonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Keys go where a person's would: to the open popup, else the focus.
// Where a person's next key goes: the open popup, else the widget with the
// keyboard's focus. On a real X server under load the window's activation
// (and so its focus) may come a while after it is shown or after a popup
// closes; a key sent meanwhile would go to no widget, which QTest takes for
// a fatal error. So the focus is waited for, within a limit.
inline QWidget* KeyTarget()
{
    QWidget* target = nullptr;
    // Nobody to take the key after the limit: the caller's key then fails
    // the test, saying so, as before.
    [[maybe_unused]] const bool found = QTest::qWaitFor(
        [&target] {
            target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
            return target != nullptr;
        },
        10000);
    return target;
}

class BookWindowBench : public kongju::testing::FakeDesktop {
protected:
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
    BookWindow* OpenAsked() { return OpenActive(fixture_->path, true); }

    void MakeMultiDay()
    {
        const auto book = fixture_->Reopened();
        RaceSetup race = book->Race(QStringLiteral("五一赛")).setup;
        race.multiDay = true;
        race.closing = QDateTime(QDate(2024, 5, 2), QTime(19, 0), race.zone);
        book->UpdateRace(race.name, race, ChangedResults);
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
        // On a loaded X server the window can still be on its way to being
        // active, with no widget to take keys yet.
        if (!QTest::qWaitFor([] { return KeyTarget() != nullptr; }, 10000)) {
            qWarning("no widget took the keys: the window never became active");
            return;
        }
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
        QObject::connect(&watch, &QTimer::timeout, [&] {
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

    void InitTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // A window opened with the default settings file writes it here, not
        // into the user's own.
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void Init()
    {
        fixture_ = std::make_unique<BookFixture>();
        ResetDesktop();
    }

    void Cleanup()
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
};

// The book window's undo and redo, paste and Delete, on the offscreen
// platform over a temporary book: each step taken back and done again from
// the 编辑 menu inside the running event loop, and from the keyboard; a step
// the book has moved on from refused with nothing changed.

#include "results/book_results.hpp"
#include "book_fixture.hpp"
#include "fake_desktop.hpp"
#include "imports/import_summary.hpp"
#include "window_parts.hpp"
#include "club/local_time.hpp"
#include "ui/book/arrival_dialog.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/menu_letters.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QStatusBar>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>

using namespace kongju;
using kongju::testing::BoxAnswer;
using kongju::testing::WaitForResults;
using kongju::testing::Find;

namespace {


// These helpers look the window's parts up by type and object name, so the strings here and in the
// tests have to match the names the parts carry.
PlaceModel* Places(const BookWindow* window) { return Find<PlaceModel>(window, "places"); }
RaceModel* Races(const BookWindow* window) { return Find<RaceModel>(window, "races"); }
BookTable* Table(const BookWindow* window, const char* name) { return Find<BookTable>(window, name); }
QTabWidget* Tabs(const BookWindow* window) { return Find<QTabWidget>(window, "tabs"); }
QUndoStack* Steps(const BookWindow* window) { return Find<QUndoStack>(window, "undoStack"); }

// The expected step and refusal texts in the data tables spell this name out, for example 修改比赛 五一赛
// 的司放时间, so a change here needs those rows changed too.
const QString kRace = QStringLiteral("五一赛");

// Everything of the book a step may touch, one line each, read by another
// connection as another program would.
QString State(Book& book)
{
    // Lines follow the order in which the book hands out its places and races, so a step that
    // brings everything back in another order also counts as a difference.
    QStringList lines;
    for (const Place& place : book.Places()) {
        // A place without coordinates keeps its two empty fields: 周家 with no position, owner or
        // number gives its name, its kind and then four bare separators. The later fields so stay
        // in position, and a lost coordinate can't look like a lost owner.
        lines << QStringList{place.name, KindKey(place.kind),
                             place.coordinates ? AngleText(place.coordinates->longitude) : QString(),
                             place.coordinates ? AngleText(place.coordinates->latitude) : QString(), place.owner,
                             place.number}
                     .join(u'|');
    }
    for (const RaceSetup& setup : book.Races()) {
        // The setup alone does not carry the arrivals, entries, official days and clock checks, so
        // the race is read again by name for them.
        const RaceInfo info = book.Race(setup.name);
        lines << QStringList{setup.name, setup.releasePlace, setup.release.toString(Qt::ISODate),
                             QString::number(setup.multiDay),
                             setup.closing ? setup.closing->toString(Qt::ISODate) : QString(),
                             QString::number(info.arrivals), QString::number(info.entries)}
                     .join(u'|');
        // One line for each official day, so going back to computed times shows as a line that is
        // gone. Furnish's day reads 2024-05-0205:01:0019:02:00.
        for (const OfficialSunTimes& times : info.sunTimes)
            lines << times.date.toString(Qt::ISODate) + times.sunrise.toString() + times.sunset.toString();
        for (const LoftClockCheck& check : info.clocks)
            lines << check.loft + check.set.toString(Qt::ISODate) + QString::number(check.fastMs);
        // The counts above would stay the same if an arrival moved to another loft. The ranked
        // rows with their loft names show it, as when a renamed place has to take its arrivals
        // along, and they also bring in the order computed from coordinates and release time.
        const ResultSheet sheet = ResultsOf(book, setup.name);
        for (const SheetRow& row : sheet.ranked)
            lines << row.ring + row.loft;
    }
    return lines.join(u'\n');
}


// Looks for the button by its exact visible text, so the words a person reads are tested along
// with the answer.
void Click(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button->click();
    // With no such button the box is still closed. It runs modally, and leaving it open would hang
    // the test instead of letting a later check fail.
    box->reject();
}

}  // namespace

// Each test changes the book through the window, then reads it back over a connection of its own
// and compares, so what the window merely shows is never taken for what the book holds. QObject
// has to stay the first base, as moc requires.
class BookUndoTest : public QObject, kongju::testing::FakeDesktop {
    Q_OBJECT

private:
    // Made anew in init and dropped in cleanup, after the windows over its file have been closed.
    std::unique_ptr<BookFixture> fixture_;

    // The window with `ask` answering questions (nullptr: its own boxes),
    // active, so that keys reach it.
    BookWindow* Open(bool ownBoxes = false) { return OpenActive(fixture_->path, ownBoxes); }

    // The member hides the free function of the same name, so the call needs the leading ::.
    QString State() const { return ::State(*fixture_->Reopened()); }

    // What the sqlite3 program dumps of the book: the same dump is the same
    // book.
    QString Dump() const { return fixture_->OtherProgram(".dump"); }

    // Opens the menu of Alt+`key` inside the running event loop and takes
    // `item` with the arrow keys and Enter, as a person does; the item the
    // keys reached. The first menu of a test opens from Alt and its letter;
    // the offscreen platform's menu bar takes no second Alt, so later ones
    // are popped up as the menu bar would.
    static QString TakeFromMenu(BookWindow* window, Qt::Key key, const QString& item)
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the book window did not become active");
        // Looked up beforehand as the fallback for when Alt and the letter open nothing. The
        // letter is counted from A: Qt::Key_E is 4 past Qt::Key_A, so the title searched for
        // contains (&E).
        QMenu* edit = nullptr;
        for (QAction* top : window->menuBar()->actions())
            if (top->menu() && top->text().contains(QStringLiteral("(&%1)").arg(QChar(u'A' + (key - Qt::Key_A)))))
                edit = top->menu();
        QEventLoop loop;
        QString taken;
        // The zero timer fires once loop.exec() is running, so the keys arrive as they would in a
        // live program. Capturing the locals by reference works because exec returns only after
        // the last line of the lambda has called quit. An action that opens a modal dialog runs it
        // inside the Return key press, so the caller goes on when the dialog is done.
        QTimer::singleShot(0, &loop, [&] {
            QTest::keyClick(window, key, Qt::AltModifier);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu && edit) {
                edit->popup(window->mapToGlobal(QPoint(10, 10)));
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            }
            // The item is checked before each key press, so one that is already active is taken
            // without moving. After 20 presses the search gives up, which ends it when the item is
            // missing or can't be reached.
            for (int down = 0; menu && down < 20 && (!menu->activeAction() || WithoutLetter(menu->activeAction()->text()) != item);
                 ++down)
                QTest::keyClick(menu, Qt::Key_Down);
            // Read before Enter is pressed: taking the item closes the menu and can change the
            // item's own text, as 撤销 names another step once it has run.
            if (menu && menu->activeAction())
                taken = WithoutLetter(menu->activeAction()->text());
            // Enter is pressed only on the item asked for. Otherwise the menu closes with nothing
            // triggered, and the caller's comparison shows where the keys ended up, or an empty
            // text if no menu opened.
            if (taken == item)
                QTest::keyClick(menu, Qt::Key_Return);
            else if (menu)
                menu->close();
            loop.quit();
        });
        loop.exec();
        return taken;
    }

    // A key pressed in the window, as a person would after a menu: the
    // window active, the key to whatever has the focus.
    static void Press(BookWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // The offscreen platform leaves a closed menu the active window.
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the book window did not become active");
        // The focus can be nowhere or in another top-level widget. The key then goes to the book
        // window itself, where its shortcuts still apply.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, key, modifiers);
    }

    static void Type(BookTable* table, int row, int column, const QString& text)
    {
        // The edit is made in two halves: the text is typed into an editor that stays open, then
        // FinishEditing commits it. The step is there only after the second call.
        kongju::testing::EditUnfinished(table, row, column, text);
        table->FinishEditing();
    }

    // The race with birds home, a multi-day span, an official day, a clock
    // check and a loft no race uses: something for every kind of step.
    void Furnish()
    {
        // Callers run this before they open the window. Done afterwards, these writes would count
        // as another program's changes behind the window's back.
        const auto book = fixture_->Reopened();
        // The later checks count on these arrivals: deleteKeyAsksFirst expects 5 of them to come
        // back with the race.
        book->ImportArrivals(kRace, kFixtureArrivals, false);
        RaceSetup race = book->Race(kRace).setup;
        race.multiDay = true;
        // A closing time on the day after the release gives the race a second day, which is row 1
        // of the day table.
        race.closing = QDateTime(QDate(2024, 5, 2), QTime(19, 0), race.zone);
        book->UpdateRace(kRace, race, ChangedResults);
        // Only the second day gets official times. The first is left for day_edit to set, the
        // second for day_computed to clear.
        book->SetSunTimes(kRace, QDate(2024, 5, 2), QTime(5, 1), QTime(19, 2));
        book->SetClockCheck(kRace, {QStringLiteral("王家"), QDateTime(QDate(2024, 5, 1), QTime(7, 0), race.zone),
                                    QDateTime(QDate(2024, 5, 1), QTime(16, 0), race.zone), 1000});
        // Owner and number are filled in so that undoing this place's deletion has to restore them
        // as well, not just name and position.
        book->AddPlace({QStringLiteral("孙家"), PlaceKind::Loft,
                        PlaceCoordinates{SplitCoordinate(QStringLiteral("116.7"), CoordinateAxis::Longitude),
                                         SplitCoordinate(QStringLiteral("39.7"), CoordinateAxis::Latitude)},
                        QStringLiteral("孙一"), QStringLiteral("017")});
    }

    // Makes the change `kind` names in the window, as a person would.
    void Change(BookWindow* window, const QString& kind)
    {
        // Each branch below is meant to leave exactly one step on the stack. The kinds are the
        // strings used in the data tables of two tests, and a new kind needs its branch here.
        BookTable* places = Table(window, "placeTable");
        BookTable* races = Table(window, "raceTable");
        if (kind == QLatin1StringView("place_edit")) {
            Type(places, Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kLongitude,
                 QStringLiteral("116.5"));
        } else if (kind == QLatin1StringView("place_rename")) {
            Type(places, Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kName, QStringLiteral("王氏"));
        } else if (kind == QLatin1StringView("place_add")) {
            // The new row opens with its name in an editor. Finishing that without typing keeps
            // the name it was given, the 新地点 of the expected step text.
            QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("添加地点")), QStringLiteral("添加地点"));
            places->FinishEditing();
        } else if (kind == QLatin1StringView("place_delete")) {
            // 删除所选 works on what is selected in the table in front, so the tab and the row have to
            // be set before the menu opens.
            Tabs(window)->setCurrentIndex(0);
            places->GoTo(Places(window)->RowOf(QStringLiteral("孙家")), PlaceModel::kName);
            QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("删除所选")), QStringLiteral("删除所选"));
        } else if (kind == QLatin1StringView("race_edit")) {
            Tabs(window)->setCurrentIndex(1);
            Type(races, 0, RaceModel::kRelease, QStringLiteral("2024-05-01 07:45"));
        } else if (kind == QLatin1StringView("race_multi_day")) {
            // A check box has no text editor to type into, so the state is set through the model.
            // Furnish made the race multi-day, which is why unchecking is a real change.
            Races(window)->setData(Races(window)->index(0, RaceModel::kMultiDay), Qt::Unchecked, Qt::CheckStateRole);
        } else if (kind == QLatin1StringView("race_add")) {
            QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("新建比赛")), QStringLiteral("新建比赛"));
            races->FinishEditing();
        } else if (kind == QLatin1StringView("race_delete")) {
            Tabs(window)->setCurrentIndex(1);
            QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("删除比赛")), QStringLiteral("删除比赛"));
        } else if (kind == QLatin1StringView("day_edit")) {
            Tabs(window)->setCurrentIndex(1);
            // Row 0 is the release day, 5月1日 in the expected step, which has no official times
            // until this edit.
            Type(Table(window, "dayTable"), 0, DayModel::kSunrise, QStringLiteral("5:10"));
        } else if (kind == QLatin1StringView("day_computed")) {
            Tabs(window)->setCurrentIndex(1);
            // Row 1 is 5月2日, the day Furnish gave official times. On a day without them there
            // would be nothing to restore.
            Table(window, "dayTable")->GoTo(1, DayModel::kSunrise);
            QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("恢复计算值")), QStringLiteral("恢复计算值"));
        } else if (kind == QLatin1StringView("clock_remove")) {
            Tabs(window)->setCurrentIndex(1);
            Table(window, "clockTable")->GoTo(0, ClockModel::kLoft);
            QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("删除时钟核对")), QStringLiteral("删除时钟核对"));
        } else {
            // QFAIL, like the QCOMPAREs above, returns from this helper only. The calling test
            // records the failure and runs on, so its own checks have to cope with a change that
            // was not made.
            QFAIL(qPrintable(kind));
        }
    }

private slots:
    // Set once before any window exists, because a default locale reaches only the QLocale objects
    // made after it. Text formatted through it is then the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

    void init()
    {
        // Qt Test calls init before each data row, so every row starts from a new book and an
        // empty list of reports.
        fixture_ = std::make_unique<BookFixture>();
        ResetDesktop();
        // The clipboard belongs to the application and outlives the fixture, so a text pasted by
        // one row would still be there for the next.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        // Closing a window may raise a question, for instance after a failed check left an edit
        // half done. With nobody to answer, the modal box would block the whole run, so each one
        // is rejected while the windows close.
        BoxAnswer dismiss([](QMessageBox* box) { box->reject(); });
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<BookWindow*>(window))
                window->close();
        // Deletions that closing has only posted are carried out now, so that such a window is
        // gone before the fixture under it is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fixture_.reset();
    }

    // Every kind of change in each tab is one step: 撤销 puts the book back
    // as it was, 重做 as the change left it, from the menu and the keys.
    void eachChangeIsOneStep_data()
    {
        // Each row pairs one branch of Change with the words its step must carry. The test puts 撤销
        // or 重做 and a space in front of them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("step");  // the menu's words after 撤销 / 重做
        QTest::newRow("place_edit") << "place_edit" << "修改 王家 的经度";
        // The step names the place as it was before the change, 王家, and not by its new name 王氏.
        QTest::newRow("place_rename_carries_its_arrivals") << "place_rename" << "修改 王家 的名称";
        QTest::newRow("place_add") << "place_add" << "添加地点 新地点";
        QTest::newRow("place_delete_keeps_owner_and_number") << "place_delete" << "删除地点 孙家";
        QTest::newRow("race_edit") << "race_edit" << "修改比赛 五一赛 的司放时间";
        QTest::newRow("race_multi_day_box") << "race_multi_day" << "修改比赛 五一赛 的多日赛";
        QTest::newRow("race_add") << "race_add" << "新建比赛 新比赛";
        QTest::newRow("race_delete_with_its_arrivals_days_and_checks") << "race_delete" << "删除比赛 五一赛";
        QTest::newRow("day_official_time") << "day_edit" << "修改 五一赛 5月1日 的日出日落";
        QTest::newRow("day_back_to_computed") << "day_computed" << "五一赛 5月2日 恢复计算值";
        QTest::newRow("clock_check_delete") << "clock_remove" << "删除 王家 的时钟核对";
    }
    void eachChangeIsOneStep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, step);
        Furnish();
        // Read before the window opens, so undo has to give back the book exactly as Furnish left
        // it, whatever opening the window may have done.
        const QString before = State();
        BookWindow* window = Open();
        QCOMPARE(Steps(window)->count(), 0);
        Change(window, kind);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QString after = State();
        // Without a real difference the checks below would all hold even if undo and redo did
        // nothing.
        QVERIFY(after != before);
        QCOMPARE(Steps(window)->count(), 1);

        const QString undo = QStringLiteral("撤销 ") + step, redo = QStringLiteral("重做 ") + step;
        // The returned text is compared as well as the effect, so the menu has to offer the step
        // in its full words, such as 撤销 修改 王家 的经度.
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, undo), undo);
        QCOMPARE(State(), before);
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, redo), redo);
        QCOMPARE(State(), after);
        // The keys, wherever the focus is in the window.
        Press(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), before);
        Press(window, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(State(), after);
        // Undone once more so that Ctrl+Shift+Z, the second redo key, has a step to do again.
        Press(window, Qt::Key_Z, Qt::ControlModifier);
        Press(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(State(), after);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // The tables show the book, not what they showed before.
        const auto book = fixture_->Reopened();
        QCOMPARE(Places(window)->rowCount(), int(book->Places().size()));
        QCOMPARE(Races(window)->rowCount(), int(book->Races().size()));
    }

    // A step the book has moved on from (another program wrote since) is
    // refused in one line: the book stays as the other program left it, and
    // the stack is cleared rather than left pointing at what is gone.
    void stepRefusedAfterAnOutsideChange_data()
    {
        // An outside change needs a kind that makes room for it: addAgain and raceNew reuse a
        // name, so they follow the deletion that freed it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("redo");  // the change is undone first, the outside change comes before the redo
        QTest::addColumn<QString>("outside");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("place_coordinates_changed_outside") << "place_edit" << false << "coordinates" << "地点“王家”";
        // The refusal names the place as the step knows it, 王家, although the book by then calls it
        // 老王家.
        QTest::newRow("place_renamed_outside") << "place_edit" << false << "rename" << "地点“王家”";
        QTest::newRow("deleted_place_added_again_outside") << "place_delete" << false << "addAgain" << "地点“孙家”";
        QTest::newRow("race_renamed_outside") << "race_edit" << false << "raceRename" << "比赛“五一赛”";
        QTest::newRow("removed_race_made_again_outside") << "race_delete" << false << "raceNew" << "五一赛";
        QTest::newRow("redo_after_place_changed_outside") << "place_edit" << true << "coordinates" << "地点“王家”";
    }
    void stepRefusedAfterAnOutsideChange()
    {
        QFETCH(QString, kind);
        QFETCH(bool, redo);
        QFETCH(QString, outside);
        QFETCH(QString, refusal);
        Furnish();
        BookWindow* window = Open();
        Change(window, kind);
        // Back from the menu: the window is active, as it stays while
        // another program writes behind it.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (redo)
            Press(window, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        {
            // The block ends this connection before the key is pressed, so the window meets a
            // finished outside change and not a book still held open.
            const auto book = fixture_->Reopened();
            // These differ from the 116.5 that place_edit types, so the place matches neither side
            // of the step, whether it is undone or redone.
            const auto coordinates = PlaceCoordinates{SplitCoordinate(QStringLiteral("116.9"), CoordinateAxis::Longitude),
                                                      SplitCoordinate(QStringLiteral("39.9"), CoordinateAxis::Latitude)};
            if (outside == QLatin1StringView("coordinates")) {
                Place place = *book->PlaceNamed(QStringLiteral("王家"));
                place.coordinates = coordinates;
                book->UpdatePlace(place.name, place);
            } else if (outside == QLatin1StringView("rename")) {
                Place place = *book->PlaceNamed(QStringLiteral("王家"));
                place.name = QStringLiteral("老王家");
                // The first argument is the name the place is still stored under. place.name
                // already holds the new one, so the old name has to be written out.
                book->UpdatePlace(QStringLiteral("王家"), place);
            } else if (outside == QLatin1StringView("addAgain")) {
                // The same name comes back with another position and no owner or number, so
                // undoing the deletion would have to overwrite a different place.
                book->AddPlace({QStringLiteral("孙家"), PlaceKind::Loft, coordinates});
            } else if (outside == QLatin1StringView("raceRename")) {
                book->ChangeRace(kRace, [](RaceSetup& race) { race.name = QStringLiteral("五一大赛"); }, ChangedResults);
            } else if (outside == QLatin1StringView("raceNew")) {
                // Only the name is the same as the deleted race's; release place and time are new,
                // so undo can't take this one for its own.
                RaceSetup race;
                race.name = kRace;
                race.releasePlace = QStringLiteral("济南");
                race.release = QDateTime(QDate(2024, 6, 1), QTime(6, 0), race.zone);
                book->NewRace(race);
            } else {
                QFAIL(qPrintable(outside));
            }
        }
        // Taken after the outside change and before the key, this is the book the refusal must
        // leave untouched. The dump covers the whole file, including what State does not read.
        const QString moved = Dump();
        const QString verb = redo ? QStringLiteral("重做") : QStringLiteral("撤销");
        Press(window, redo ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(reports_.size(), 1);
        // The line opens with the step that failed, 不能撤销 or 不能重做, and then names the place or race
        // that stood in the way.
        QVERIFY2(reports_[0].startsWith(QStringLiteral("不能") + verb), qPrintable(reports_[0]));
        QVERIFY2(reports_[0].contains(refusal), qPrintable(reports_[0]));
        QVERIFY(!reports_[0].contains(u'\n'));
        QCOMPARE(Dump(), moved);
        QCOMPARE(Steps(window)->count(), 0);
        QVERIFY(!Find<QAction>(window, "undoAction")->isEnabled());
        QVERIFY(!Find<QAction>(window, "redoAction")->isEnabled());
    }

    // Reading the book again after another program wrote forgets the
    // steps; reading it again with nothing new keeps them.
    void stepsForgottenWhenTheBookIsReadAfterOutsideChanges()
    {
        BookWindow* window = Open();
        Change(window, QStringLiteral("place_edit"));
        // The only write since the window opened is the window's own step, and that must not be
        // taken for another program's.
        window->RefreshAll();
        QCOMPARE(Steps(window)->count(), 1);
        fixture_->Reopened()->AddPlace({QStringLiteral("外来"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("刷新")), QStringLiteral("刷新"));
        QCOMPARE(Steps(window)->count(), 0);
        QVERIFY(reports_.isEmpty());
    }

    // A row made by 添加地点 and dropped again with Esc leaves no step.
    void addedRowDroppedWithEscLeavesNoStep()
    {
        BookWindow* window = Open();
        // An earlier step lies under the added row, to show that Esc removes the new step alone.
        Change(window, QStringLiteral("place_edit"));
        const QString before = State();
        // By its key: a menu closing on the offscreen platform takes the
        // focus from the editor the new row opens.
        Press(window, Qt::Key_N, Qt::ControlModifier);
        // Adding the row counts as a step at once, before its name has been typed.
        QCOMPARE(Steps(window)->count(), 2);
        QWidget* editor = Table(window, "placeTable")->openEditor();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(State(), before);
        // QUndoStack's count includes steps that were undone but can be done again. A count of 1
        // therefore means the added row is gone from the stack altogether and redo can't bring it
        // back.
        QCOMPARE(Steps(window)->count(), 1);
        QCOMPARE(Steps(window)->undoText(), QStringLiteral("修改 王家 的经度"));
        QVERIFY(reports_.isEmpty());
    }

    // Rows copied from a spreadsheet go in as the places import takes a
    // file, all or none, as one step.
    void pastePlaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");    // "" when it goes in
        // A row that goes in must list at least one name, because the test reads the owner of the
        // first.
        QTest::addColumn<QStringList>("names");  // places the paste leaves as it says
        QTest::addColumn<QString>("owner");      // of the first
        // One position in decimals and one in degrees and minutes: 116°12′ is 116.2 and 39°12′ is
        // 39.2.
        const QString two = QStringLiteral("赵家\t鸽舍\t116.1\t39.1\n钱家\t鸽舍\t116°12′\t39°12′\n");
        QTest::newRow("block_without_header") << two << "" << QStringList{"赵家", "钱家"} << "";
        // With a header the cells are placed by column name, so the order is free and the kind can
        // be left out.
        QTest::newRow("header_row_in_any_order")
            << QStringLiteral("经度\t名称\t纬度\t鸽主\n116.1\t赵家\t39.1\t赵一\n") << "" << QStringList{"赵家"}
            << "赵一";
        // QString::replace works in place, so it is given a copy and the rows below still get the
        // text with plain line ends.
        QTest::newRow("crlf_from_excel") << QString(two).replace(u'\n', QStringLiteral("\r\n")) << ""
                                         << QStringList{"赵家", "钱家"} << "";
        // Without a header the order is fixed: name, kind, longitude, latitude, owner, number.
        QTest::newRow("owner_and_number_without_header")
            << QStringLiteral("赵家\t鸽舍\t116.1\t39.1\t赵一\t008\n") << "" << QStringList{"赵家"} << "赵一";
        QTest::newRow("place_there_is_updated") << QStringLiteral("王家\t鸽舍\t116.4\t39.9\n") << ""
                                                << QStringList{"王家"} << "";
        QTest::newRow("quoted_cell_with_a_tab_stays_whole")
            << QStringLiteral("\"赵家\"\t鸽舍\t116.1\t39.1\n") << "" << QStringList{"赵家"} << "";
        // The two good rows come first, so this shows that nothing of them is kept when the third
        // can't be read. Rows are counted from 1 over the pasted lines.
        QTest::newRow("one_bad_row_writes_nothing")
            << two + QStringLiteral("孙家\t鸽舍\t东经\t39.2\n") << "粘贴的地点第 3 行“经度”列" << QStringList{} << "";
        QTest::newRow("control_character_in_a_name")
            << QStringLiteral("赵\u0001家\t鸽舍\t116.1\t39.1\n") << "第 1 行“名称”列" << QStringList{} << "";
        // 赵家 stands in rows 1 and 3, and the refusal points at the second occurrence, row 3.
        QTest::newRow("name_twice") << two + QStringLiteral("赵家\t鸽舍\t116\t39\n") << "第 3 行“名称”列"
                                    << QStringList{} << "";
        QTest::newRow("more_cells_than_columns")
            << QStringLiteral("赵家\t鸽舍\t116.1\t39.1\t赵一\t008\t多余\n") << "第 1 行" << QStringList{} << "";
        QTest::newRow("release_point_made_a_loft")
            << QStringLiteral("济南\t鸽舍\t117\t36.6\n") << "粘贴的地点第 1 行" << QStringList{} << "";
        QTest::newRow("empty_clipboard") << QString() << "剪贴板里没有" << QStringList{} << "";
        // Lines holding nothing but tabs count as no content and get the same refusal as an empty
        // clipboard.
        QTest::newRow("blank_lines_only") << QStringLiteral("\t\t\n\n") << "剪贴板里没有" << QStringList{} << "";
        // The cell is 200000 characters long while the test allows a report of fewer than 300, so
        // the message can't quote the cell whole.
        QTest::newRow("huge_cell") << QString(200000, u'长') + QStringLiteral("\t鸽舍\t116\t39\n")
                                   << "第 1 行“名称”列" << QStringList{} << "";
        QString many;
        QStringList names;
        // Each name is new, but the positions repeat: n = 7 and n = 1007 both give 116.7 and 39.7.
        // The second arg call fills both places marked %2.
        for (int n = 0; n < 3000; ++n) {
            names << QStringLiteral("鸽舍%1").arg(n);
            many += QStringLiteral("鸽舍%1\t鸽舍\t116.%2\t39.%2\n").arg(n).arg(n % 1000);
        }
        QTest::newRow("three_thousand_rows") << many << "" << names << "";
    }
    void pastePlaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QStringList, names);
        QFETCH(QString, owner);
        BookWindow* window = Open();
        const QString before = Dump();
        QGuiApplication::clipboard()->setText(text);
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, QStringLiteral("粘贴地点")), QStringLiteral("粘贴地点"));
        // An empty refusal stands for a paste that goes in. Otherwise one short line must say why,
        // with the book and the stack as they were.
        if (!refusal.isEmpty()) {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(refusal), qPrintable(reports_[0]));
            QVERIFY(!reports_[0].contains(u'\n'));
            QVERIFY(reports_[0].size() < 300);
            QCOMPARE(Dump(), before);
            QCOMPARE(Steps(window)->count(), 0);
            return;
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const auto book = fixture_->Reopened();
        for (const QString& name : names)
            QVERIFY2(book->PlaceNamed(name), qPrintable(name));
        QCOMPARE(book->PlaceNamed(names.front())->owner, owner);
        QCOMPARE(Places(window)->rowCount(), int(book->Places().size()));
        QCOMPARE(Steps(window)->count(), 1);
        // Kept to compare with the second paste below, which has to write the very same book again
        // after the undo.
        const QString pasted = Dump();
        Press(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Dump(), before);
        // Ctrl+V with the table in front does the same.
        Table(window, "placeTable")->setFocus();
        QTest::keyClick(Table(window, "placeTable"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Dump(), pasted);
        // Still one step: the undone paste was waiting to be redone, and pushing the new one drops
        // it from the stack.
        QCOMPARE(Steps(window)->count(), 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Delete in a table asks first, in the window's own box: 删除 removes
    // the rows (one step, undone whole), 取消 changes nothing.
    void deleteKeyAsksFirst_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("accept");
        QTest::newRow("places_deleted") << "placeTable" << true;
        QTest::newRow("places_kept_when_cancelled") << "placeTable" << false;
        QTest::newRow("race_deleted") << "raceTable" << true;
        QTest::newRow("race_kept_when_cancelled") << "raceTable" << false;
        QTest::newRow("clock_check_deleted") << "clockTable" << true;
    }
    void deleteKeyAsksFirst()
    {
        QFETCH(QString, table);
        QFETCH(bool, accept);
        Furnish();
        // A second place that no race uses, so that two rows can be deleted by one key. It goes in
        // before the window opens, like everything Furnish adds.
        fixture_->Reopened()->AddPlace({QStringLiteral("周家"), PlaceKind::Loft, std::nullopt});
        // The window shows its own boxes here, so the buttons clicked below are the ones a person
        // would see.
        BookWindow* window = Open(true);
        const QString before = Dump();
        BookTable* shown = Table(window, qPrintable(table));
        Tabs(window)->setCurrentIndex(table == QLatin1StringView("placeTable") ? 0 : 1);
        if (table == QLatin1StringView("placeTable")) {
            // The table shows its rows through a sorting proxy, so a row of the model has to be
            // mapped before it can be selected in the view.
            const QModelIndex first = shown->proxy()->mapFromSource(
                Places(window)->index(Places(window)->RowOf(QStringLiteral("孙家")), 0));
            const QModelIndex second = shown->proxy()->mapFromSource(
                Places(window)->index(Places(window)->RowOf(QStringLiteral("周家")), 0));
            // The order matters: setting the current index starts a new selection, and the second
            // row is then added to it. The other way round the second row would be lost.
            shown->setCurrentIndex(first);
            shown->selectionModel()->select(second, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } else {
            shown->GoTo(0, 0);
        }
        shown->setFocus();
        // Set up before the key is pressed, because the box opens during the key press and has to
        // be answered while it is running.
        BoxAnswer answer([accept](QMessageBox* box) {
            Click(box, accept ? QStringLiteral("删除") : QStringLiteral("取消"));
        });
        QTest::keyClick(shown, Qt::Key_Delete);
        // One question for the whole selection, even with two places in it.
        QCOMPARE(answer.seen, 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (!accept) {
            QCOMPARE(Dump(), before);
            QCOMPARE(Steps(window)->count(), 0);
            return;
        }
        QVERIFY(Dump() != before);
        QCOMPARE(Steps(window)->count(), 1);
        Press(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), ::State(*fixture_->Reopened()));
        const auto book = fixture_->Reopened();
        // A single undo must bring back both places, since deleting the two was one step.
        QVERIFY(book->PlaceNamed(QStringLiteral("孙家")));
        QVERIFY(book->PlaceNamed(QStringLiteral("周家")));
        // Deleting a race takes its arrivals and clock checks along, so the 5 arrivals and the one
        // check from Furnish show that undo restored those too.
        QCOMPARE(book->Race(kRace).arrivals, 5);
        QCOMPARE(book->Race(kRace).clocks.size(), 1u);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Arrivals by hand from the 编辑 menu, each with its reason: the change
    // is in the book, its 更正记录 and the sheet; taking it back and doing it
    // again are logged hand changes too.
    void handArrivals_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("loft");    // typed in the dialog
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("accept");     // Enter, else Esc
        QTest::addColumn<QString>("refusal");  // said while the dialog stays open
        QTest::addColumn<QString>("step");     // the menu's words of the step; "" for none
        // Typed only for 添加归巢…. The other rows fill the column with R-555, but their dialog opens
        // with the ring of the selected bird.
        QTest::addColumn<QString>("typedRing");  // for an added bird
        const QString add = QStringLiteral("添加归巢…"), edit = QStringLiteral("更正归巢…"),
                      remove = QStringLiteral("删除归巢…");
        QTest::newRow("added_with_milliseconds") << add << "李家" << "2024-05-01 11:40:00.250" << "鸽钟漏记" << true
                                                 << "" << "添加归巢 R-555" << "R-555";
        // 外来舍 is not a place in the book. The arrival still goes in, and the status line has to
        // end with a note about the loft.
        QTest::newRow("hand_arrival_at_unknown_loft_gave_no_note")
            << add << "外来舍" << "2024-05-01 11:40:00" << "鸽钟漏记" << true << "" << "添加归巢 R-555" << "R-555";
        QTest::newRow("correction_to_unknown_loft_gave_no_note")
            << edit << "外来舍" << "2024-05-01 11:15:42" << "鸽舍登记错" << true << "" << "更正归巢 R-123" << "R-555";
        QTest::newRow("add_cancelled") << add << "李家" << "2024-05-01 11:40:00" << "鸽钟漏记" << false << ""
                                       << "" << "R-555";
        QTest::newRow("corrected_time") << edit << "王家" << "2024-05-01 11:15:40" << "记录单抄错" << true << ""
                                        << "更正归巢 R-123" << "R-555";
        QTest::newRow("corrected_loft") << edit << "张家" << "2024-05-01 11:15:42" << "鸽舍登记错" << true << ""
                                        << "更正归巢 R-123" << "R-555";
        QTest::newRow("correction_without_reason_refused")
            << edit << "王家" << "2024-05-01 11:15:40" << "" << true << "填上原因" << "" << "R-555";
        QTest::newRow("time_unreadable_refused") << edit << "王家" << "昨天" << "抄错" << true << "昨天" << "" << "R-555";
        QTest::newRow("removed") << remove << "" << "" << "误记" << true << "" << "删除归巢 R-123" << "R-555";
        // As a Chinese input method types it in its full-width mode: the
        // bird R-555, as its results show it.
        QTest::newRow("full_width_ring_typed_was_another_bird")
            << add << "李家" << "2024-05-01 11:40:00" << "鸽钟漏记" << true << "" << "添加归巢 R-555"
            << QStringLiteral("\uFF32\uFF0D\uFF15\uFF15\uFF15");
        // Positions count from 1: R is the first character, the hyphen the second and the
        // invisible U+00AD the third.
        QTest::newRow("soft_hyphen_in_a_typed_ring_refused")
            << add << "李家" << "2024-05-01 11:40:00" << "鸽钟漏记" << true << "环号第 3 个字是看不见的字符 U+00AD" << ""
            << QStringLiteral("R-\u00AD555");
        // The reason is not empty, yet nothing of it can be seen. It is refused for the character
        // itself and not with the 填上原因 of a missing reason.
        QTest::newRow("hangul_filler_as_a_reason_refused")
            << edit << "王家" << "2024-05-01 11:15:40" << QStringLiteral("\u3164") << true
            << "更正原因第 1 个字是看不见的字符 U+3164" << "" << "R-555";
        QTest::newRow("remove_cancelled") << remove << "" << "" << "误记" << false << "" << "" << "R-555";
    }
    void handArrivals()
    {
        QFETCH(QString, item);
        QFETCH(QString, loft);
        QFETCH(QString, time);
        QFETCH(QString, reason);
        QFETCH(bool, accept);
        QFETCH(QString, refusal);
        QFETCH(QString, step);
        QFETCH(QString, typedRing);
        fixture_->Reopened()->ImportArrivals(kRace, kFixtureArrivals, false);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(2);
        auto* results = Find<ResultModel>(window, "results");
        // Correcting and removing act on the current row. Its number depends on the ranking, so
        // the bird is found by its ring.
        for (int row = 0; row < results->rowCount(); ++row)
            if (results->row(row).ring == QLatin1StringView("R-123"))
                Table(window, "resultTable")->GoTo(row, 0);
        const QString before = Dump();

        int dialogs = 0;
        bool stayedOpen = false;
        QString ringShown;
        // The dialog blocks the test inside TakeFromMenu, so it can be answered only from within
        // the event loop. The timer looks every 5 ms until the dialog is up.
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ArrivalDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped first, because the key presses below process events and another tick would
            // answer the same dialog twice.
            answer.stop();
            ++dialogs;
            if (item == QStringLiteral("添加归巢…"))
                dialog->ring->setText(typedRing);
            ringShown = dialog->ring->text();
            // The rows that remove an arrival leave loft and time empty, and the dialog's own
            // values are then not touched.
            if (!loft.isEmpty()) {
                dialog->loft->setCurrentText(loft);
                dialog->time->setText(time);
            }
            dialog->reason->setText(reason);
            dialog->reason->setFocus();
            QTest::keyClick(dialog->reason, accept ? Qt::Key_Return : Qt::Key_Escape);
            // Still visible after Enter means the entry was refused. Esc then closes the dialog,
            // and reject is the last resort, since TakeFromMenu can't return while it is open.
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                QTest::keyClick(dialog->reason, Qt::Key_Escape);
            if (dialog->isVisible())
                dialog->reject();
        });
        answer.start();
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, item), item);
        // If no dialog ever came the timer is still running, and it must not answer one that opens
        // later.
        answer.stop();
        QCOMPARE(dialogs, 1);
        QCOMPARE(stayedOpen, !refusal.isEmpty());
        if (item != QStringLiteral("添加归巢…"))
            QCOMPARE(ringShown, QStringLiteral("R-123"));
        // An empty step stands for two outcomes: a cancelled dialog, which says nothing, and a
        // refused entry, which gives one report. Neither may write to the book or leave a step.
        if (step.isEmpty()) {
            if (refusal.isEmpty()) {
                QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
            } else {
                QCOMPARE(reports_.size(), 1);
                QVERIFY2(reports_[0].contains(refusal), qPrintable(reports_[0]));
            }
            QCOMPARE(Dump(), before);
            QCOMPARE(Steps(window)->count(), 0);
            return;
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // The ring as the book holds it, not as typed: the full-width entry also has to be found
        // under R-555.
        const QString ring = item == QStringLiteral("添加归巢…") ? QStringLiteral("R-555") : QStringLiteral("R-123");
        // A loft the book does not know is said as the command line says it.
        const QString status = window->statusBar()->currentMessage();
        // A removal names no loft and so counts as known, and its status must come without the
        // note.
        const bool known = loft.isEmpty() || fixture_->Reopened()->PlaceNamed(loft).has_value();
        QVERIFY2(status.startsWith(QStringLiteral("已")), qPrintable(status));
        QCOMPARE(status.endsWith(UnknownLoftNote(loft)), !known);
        // Opens the book anew at each call, so the counts below follow the log as it grows.
        const auto changes = [&] { return fixture_->Reopened()->ArrivalChanges(kRace); };
        const auto shown = [&](int row, int column) {
            return Find<QStandardItemModel>(window, "changeLog")->index(row, column).data().toString();
        };
        // The log only grows: one entry after the change, a second after the undo and a third
        // after the redo.
        QCOMPARE(changes().size(), 1u);
        QCOMPARE(changes()[0].ring, ring);
        QCOMPARE(changes()[0].reason, reason);
        QCOMPARE(ResultsOf(*fixture_->Reopened(), kRace).changes.size(), 1);
        // The window fills its results and change log some time after the step, so they can be
        // read only once this has returned.
        QVERIFY(WaitForResults(window));
        // The window's 更正记录 is the sheet's: time, 环号, 原值, 新值, 原因.
        QCOMPARE(Find<QStandardItemModel>(window, "changeLog")->rowCount(), 1);
        QCOMPARE(shown(0, 1), ring);
        QCOMPARE(shown(0, 4), reason);
        // Holds the arrival as the first change left it, or nothing for a removal. The redo at the
        // end is measured against it.
        const std::optional<ArrivalRow> made = fixture_->Reopened()->ArrivalOf(kRace, ring);
        if (item == QStringLiteral("删除归巢…")) {
            QVERIFY(!made);
        } else {
            QVERIFY(made);
            QCOMPARE(made->loft, loft);
            // The typed text is read in the time zone of the stored arrival, so both sides mean
            // the same moment and the .250 of the first row has to survive.
            QCOMPARE(made->arrival, ReadLocalDateTime(time, made->arrival.timeZone()));
        }

        const QString undo = QStringLiteral("撤销 ") + step;
        QCOMPARE(TakeFromMenu(window, Qt::Key_E, undo), undo);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const std::optional<ArrivalRow> back = fixture_->Reopened()->ArrivalOf(kRace, ring);
        // Undoing an addition leaves no arrival. After a correction or a removal R-123 is back at
        // 王家, also where it had been moved to 张家.
        QCOMPARE(back.has_value(), item != QStringLiteral("添加归巢…"));
        if (back)
            QCOMPARE(back->loft, QStringLiteral("王家"));
        QCOMPARE(changes().size(), 2u);
        QCOMPARE(changes()[1].reason, QStringLiteral("撤销：") + reason);
        QVERIFY(WaitForResults(window));
        QCOMPARE(Find<QStandardItemModel>(window, "changeLog")->rowCount(), 2);
        Press(window, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(changes().size(), 3u);
        // The prefix goes before the reason first given, as in 重做：鸽钟漏记, and does not pile up on
        // the 撤销： of the entry before.
        QCOMPARE(changes()[2].reason, QStringLiteral("重做：") + reason);
        QCOMPARE(fixture_->Reopened()->ArrivalOf(kRace, ring).has_value(), made.has_value());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // The hand dialog shows the whole ring and time it opens with, and room
    // for a time typed to the millisecond: on a real display it once opened
    // 213 px wide, the ring's first letters and the time's date cut off.
    void handDialogShowsTheWholeRingAndTime_data()
    {
        QTest::addColumn<QString>("ring");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("kind");
        QTest::newRow("correction_cut_the_ring_and_the_date")
            << "CHN2024-01-000456" << "2024-05-01 11:20:07.250" << int(ArrivalDialog::Kind::Edit);
        QTest::newRow("removal_shows_the_whole_ring") << "CHN2024-01-000456" << "2024-05-01 11:20:07"
                                              << int(ArrivalDialog::Kind::Remove);
        // Nothing is filled in here, but the fields still have to be wide enough for the longest
        // ring and time.
        QTest::newRow("new_one_had_no_room_for_milliseconds") << "" << "" << int(ArrivalDialog::Kind::Add);
    }
    void handDialogShowsTheWholeRingAndTime()
    {
        QFETCH(QString, ring);
        QFETCH(QString, time);
        QFETCH(int, kind);
        // A fixed zone, so the time is read and shown alike whatever the machine is set to.
        const QTimeZone zone("Asia/Shanghai");
        std::optional<ArrivalRow> shown;
        if (!ring.isEmpty())
            shown = ArrivalRow{0, ring, QStringLiteral("李家"), ReadLocalDateTime(time, zone)};
        // Only the layout is tested and the dialog is never accepted, so both callbacks do
        // nothing.
        ArrivalDialog dialog(nullptr, ArrivalDialog::Kind(kind), kRace, {QStringLiteral("李家")}, zone, shown,
                             [](const QString&) {}, [](const HandArrival&) {});
        dialog.show();
        // The layout gives the fields their final widths when the dialog is shown, so they are
        // measured only after that.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The text must come back exactly as given: milliseconds where there are any, and no .000
        // added to 11:20:07.
        if (!ring.isEmpty())
            QCOMPARE(dialog.time->text(), time);
        const auto fits = [](QLineEdit* field, const QString& text) {
            // QLineEdit's frame each side and its two pixels of margin.
            const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
            // A field 200 pixels wide with a frame of 2 leaves 200 - 4 - 4 = 192 for the text.
            return field->fontMetrics().horizontalAdvance(text) <= field->width() - 2 * frame - 4;
        };
        // The same long ring and time are asked of all three kinds, whatever the dialog opened
        // with. A failure prints the dialog's width.
        QVERIFY2(fits(dialog.ring, QStringLiteral("CHN2024-01-000456")), qPrintable(QString::number(dialog.width())));
        QVERIFY2(fits(dialog.time, QStringLiteral("2024-05-01 11:20:07.250")),
                 qPrintable(QString::number(dialog.width())));
    }

    // A read-only book has nothing to undo and nothing to paste or delete.
    void readOnlyBookOffersNoSteps()
    {
        // Taken away before the window opens, so that it meets a book it can't write to from the
        // start.
        QVERIFY(QFile::setPermissions(fixture_->path, QFile::ReadOwner));
        BookWindow* window = Open();
        // Each action must exist as well as be disabled, because the lookup is used at once. A
        // failure prints the name of the action.
        for (const char* name : {"undoAction", "redoAction", "pasteAction", "deleteAction", "addArrivalAction",
                                 "editArrivalAction", "removeArrivalAction"})
            QVERIFY2(!Find<QAction>(window, name)->isEnabled(), name);
    }
};

// Supplies a main that makes the QApplication and runs the private slots. The class stands in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(BookUndoTest)
#include "book_undo_test.moc"

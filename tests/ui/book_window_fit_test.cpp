// The book window's room, on the offscreen platform over a temporary book:
// at the size it opens and at 1366×768 its tables' columns read whole
// without scrolling sideways, every button has a name, 成绩 has all its
// exports on buttons; its menus have item letters and its actions
// shortcuts of their own; the status bar's messages keep clear of its
// counts; a refused cell's reason is told beyond the mouse's tooltip.

#include "results/book_results.hpp"
#include "book_fixture.hpp"
#include "fake_desktop.hpp"
#include "window_parts.hpp"
#include "ui/book/arrival_dialog.hpp"
#include "ui/book/book_counts.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/menu_letters.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <map>
#include <memory>

using namespace kongju;
using kongju::testing::Find;
using kongju::testing::ModalAnswer;
using kongju::testing::WaitForResults;

namespace {

const QString kRace = QStringLiteral("五一赛");

QTabWidget* Tabs(const BookWindow* window) { return Find<QTabWidget>(window, "tabs"); }

// What a cell needs to be read whole: its text in the font it is drawn in,
// the style's margins either side, and the tick box where it has one.
int CellNeeds(const QTableView& table, const QModelIndex& index)
{
    const QVariant font = index.data(Qt::FontRole);
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>().resolve(table.font()) : table.font());
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    int needs = metrics.horizontalAdvance(index.data().toString()) + 2 * margin;
    if (index.data(Qt::CheckStateRole).isValid())
        needs += table.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &table) + 2 * margin;
    return needs;
}

int HeaderNeeds(const QTableView& table, int column)
{
    const QHeaderView& header = *table.horizontalHeader();
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    return header.fontMetrics().horizontalAdvance(table.model()->headerData(column, Qt::Horizontal).toString())
           + 2 * margin;
}

// What of `column` does not fit (its header, a cell, or the column itself
// past the view's right edge), or "" when it reads whole.
QString ColumnCut(const QTableView& table, int column)
{
    const QString title = table.model()->headerData(column, Qt::Horizontal).toString();
    const int width = table.columnWidth(column);
    if (HeaderNeeds(table, column) > width)
        return QStringLiteral("%1: header needs %2, has %3").arg(title).arg(HeaderNeeds(table, column)).arg(width);
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        const QModelIndex index = table.model()->index(row, column);
        if (CellNeeds(table, index) > width)
            return QStringLiteral("%1 row %2 “%3”: needs %4, has %5")
                .arg(title).arg(row + 1).arg(index.data().toString()).arg(CellNeeds(table, index)).arg(width);
    }
    const int right = table.columnViewportPosition(column) + width;
    if (table.horizontalScrollBar()->value() != 0 || right > table.viewport()->width())
        return QStringLiteral("%1: ends at %2 of %3, behind the scroll bar").arg(title).arg(right).arg(table.viewport()->width());
    return {};
}

}  // namespace

class BookWindowFitTest : public QObject, kongju::testing::FakeDesktop {
    Q_OBJECT

private:
    std::unique_ptr<BookFixture> fixture_;

    // The fixture's race with every rule filled in, clock checks for two
    // lofts (one slow), and its arrivals: every column has something wide.
    void FillTheBook()
    {
        const auto book = fixture_->Reopened();
        RaceSetup race = book->Race(kRace).setup;
        race.multiDay = true;
        race.closing = QDateTime(QDate(2024, 5, 2), QTime(19, 0), race.zone);
        race.prizes = PrizeRule::Share(3000);
        race.slowestSpeed = 800;
        race.closesAfterFirstMs = 5400000;
        book->UpdateRace(kRace, race, ChangedResults);
        book->SetClockCheck(kRace, {QStringLiteral("王家"), QDateTime(QDate(2024, 5, 1), QTime(5, 0), race.zone),
                                    QDateTime(QDate(2024, 5, 1), QTime(12, 0), race.zone), 1400});
        book->SetClockCheck(kRace, {QStringLiteral("李家"), QDateTime(QDate(2024, 5, 1), QTime(5, 10), race.zone),
                                    QDateTime(QDate(2024, 5, 1), QTime(12, 30), race.zone), -12250});
        book->ImportArrivals(kRace, kFixtureArrivals, false);
        // A minute after the release: the longest note a sheet gives.
        book->ImportArrivals(kRace, "环号,鸽舍,归巢时间\nR-555,张家,2024-05-01 07:31:00\n", false);
    }

    // The places and races as another program reads them.
    QString OtherDump() const
    {
        const auto book = fixture_->Reopened();
        QStringList lines;
        const auto text = [](const CoordinateText& at) { return QStringList{at.degrees, at.minutes, at.seconds}.join(u' '); };
        for (const Place& place : book->Places())
            lines << place.name + u' '
                         + (place.coordinates ? text(place.coordinates->longitude) + u',' + text(place.coordinates->latitude)
                                              : QStringLiteral("-"));
        const RaceSetup race = book->Race(kRace).setup;
        lines << (race.closing ? race.closing->toString(Qt::ISODate) : QStringLiteral("-"));
        return lines.join(u'\n');
    }

    BookWindow* Open()
    {
        BookWindow* window = ShowBookWindow(fixture_->path, Environment());
        if (window && !WaitForResults(window))
            qWarning("the book window's results never came");
        return window;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

    void init()
    {
        fixture_ = std::make_unique<BookFixture>();
        ResetDesktop();
    }

    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<BookWindow*>(window))
                window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fixture_.reset();
    }

    // Every column of the tables a race day is read from, header and widest
    // cell, in the window at the size it opens at and on a 1366×768 screen.
    void keyColumnsReadWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("table");
        // The size a window opens at where the screen has room for it (the
        // offscreen platform's screen has not).
        const QSize opened(1040, 660);
        const QSize laptop(1366, 768);
        QTest::newRow("clock_fast_was_hidden_at_the_opening_size") << opened << 1 << "clockTable";
        QTest::newRow("clock_fast_was_hidden_on_1366x768") << laptop << 1 << "clockTable";
        QTest::newRow("days_beside_the_clocks_keep_theirs_at_the_opening_size") << opened << 1 << "dayTable";
        QTest::newRow("race_last_columns_were_behind_a_scroll_bar_at_the_opening_size") << opened << 1 << "raceTable";
        QTest::newRow("race_every_column_on_1366x768") << laptop << 1 << "raceTable";
        QTest::newRow("results_note_was_cut_at_the_opening_size") << opened << 2 << "resultTable";
        QTest::newRow("results_every_column_on_1366x768") << laptop << 2 << "resultTable";
        QTest::newRow("places_at_the_opening_size") << opened << 0 << "placeTable";
    }
    void keyColumnsReadWhole()
    {
        QFETCH(QSize, size);
        QFETCH(int, tab);
        QFETCH(QString, table);
        FillTheBook();
        BookWindow* window = Open();
        QVERIFY(window);
        window->resize(size);
        Tabs(window)->setCurrentIndex(tab);
        auto* shown = Find<BookTable>(window, table.toLatin1().constData());
        QTRY_VERIFY(shown->isVisible());
        QVERIFY(shown->model()->rowCount() > 0);
        // Laid out at the size it has now.
        QTRY_VERIFY(shown->viewport()->width() > 100);
        QCoreApplication::processEvents();  // the layouts the resize asked for
        for (int column = 0; column < shown->model()->columnCount(); ++column) {
            if (shown->isColumnHidden(column))
                continue;
            const QString cut = ColumnCut(*shown, column);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1×%2: %3").arg(window->width()).arg(window->height()).arg(cut)));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Each tab's buttons in sight at the size the window opens at and on a
    // 1366×768 screen, none of them behind »; 成绩 has all three exports.
    void buttonsInSight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tab");
        const QSize opened(1040, 660);
        const QSize laptop(1366, 768);
        QTest::newRow("places_at_the_opening_size") << opened << 0;
        QTest::newRow("races_at_the_opening_size") << opened << 1;
        QTest::newRow("results_pdf_and_prints_were_behind_the_overflow_at_the_opening_size") << opened << 2;
        QTest::newRow("results_pdf_and_prints_were_behind_the_overflow_on_1366x768") << laptop << 2;
    }
    void buttonsInSight()
    {
        QFETCH(QSize, size);
        QFETCH(int, tab);
        FillTheBook();
        BookWindow* window = Open();
        window->resize(size);
        Tabs(window)->setCurrentIndex(tab);
        QWidget* page = Tabs(window)->currentWidget();
        QTRY_VERIFY(page->isVisible());
        QStringList shown;
        for (QToolBar* bar : page->findChildren<QToolBar*>()) {
            QTRY_VERIFY(bar->isVisible());
            for (QAction* action : bar->actions()) {
                if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
                    continue;
                QWidget* button = bar->widgetForAction(action);
                QVERIFY2(button && button->isVisible(), qPrintable(action->text() + QStringLiteral(" waits behind »")));
                QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(action->text()));
                shown << action->objectName();
            }
            auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            QVERIFY(more);
            QVERIFY2(!more->isVisible(), "nothing waits behind »");
        }
        if (tab == 2)
            for (const char* name : {"exportCsvAction", "exportXlsxAction", "exportPdfAction", "printPreviewAction", "printAction"})
                QVERIFY2(shown.contains(QLatin1StringView(name)), name);
    }

    // 导出成绩 Excel… on 成绩 is the menu's: clicked, it asks for a file and
    // writes the workbook; dismissed, nothing.
    void excelButtonExportsTheSheet_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("results_had_no_excel_button") << true;
        QTest::newRow("dismissed_writes_nothing") << false;
    }
    void excelButtonExportsTheSheet()
    {
        QFETCH(bool, accept);
        FillTheBook();
        const QString written = fixture_->dir.filePath(QStringLiteral("成绩.xlsx"));
        BookWindowEnvironment environment = Environment();
        int asked = 0;
        environment.saveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
            ++asked;
            return accept ? written : QString();
        };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        QVERIFY(WaitForResults(window));
        window->resize(1040, 660);
        Tabs(window)->setCurrentIndex(2);
        QToolButton* excel = nullptr;
        for (auto* button : Tabs(window)->currentWidget()->findChildren<QToolButton*>())
            if (button->defaultAction() == Find<QAction>(window, "exportXlsxAction"))
                excel = button;
        QVERIFY2(excel, "成绩 has an Excel button");
        QTRY_VERIFY(excel->isVisible());
        QVERIFY(excel->isEnabled());
        QTest::mouseClick(excel, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(QFileInfo::exists(written), accept);
        if (accept) {
            QFile xlsx(written);
            QVERIFY(xlsx.open(QIODevice::ReadOnly));
            QCOMPARE(xlsx.read(4), QByteArray("PK\x03\x04"));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Every button in sight has a name a screen reader says and a tooltip:
    // the buttons of the actions, Qt's » and the filter's ✕.
    void everyButtonIsNamed_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("narrow");  // at the window's least width, where » shows
        QTest::addColumn<QString>("filter");  // typed into the tab's filter box, where ✕ shows
        QTest::newRow("places") << 0 << false << "";
        QTest::newRow("races") << 1 << false << "";
        QTest::newRow("results") << 2 << false << "";
        QTest::newRow("overflow_button_had_no_name") << 2 << true << "";
        QTest::newRow("filter_clear_button_had_no_name") << 0 << false << "王";
    }
    void everyButtonIsNamed()
    {
        QFETCH(int, tab);
        QFETCH(bool, narrow);
        QFETCH(QString, filter);
        FillTheBook();
        BookWindow* window = Open();
        window->resize(narrow ? window->minimumSizeHint().width() : 1040, 660);
        Tabs(window)->setCurrentIndex(tab);
        QWidget* page = Tabs(window)->currentWidget();
        QTRY_VERIFY(page->isVisible());
        if (!filter.isEmpty())
            page->findChild<QLineEdit*>()->setText(filter);
        // Laid out: » shows in the narrow window only.
        for (QToolBar* bar : page->findChildren<QToolBar*>()) {
            QTRY_VERIFY(bar->isVisible());
            if (!narrow)
                QTRY_VERIFY(!bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))->isVisible());
        }
        if (narrow)
            QTRY_VERIFY(page->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))->isVisible());
        int seen = 0;
        bool more = false;
        bool clear = false;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            ++seen;
            more = more || button->objectName() == QStringLiteral("qt_toolbar_ext_button");
            clear = clear || qobject_cast<QLineEdit*>(button->parentWidget());
            QAccessibleInterface* said = QAccessible::queryAccessibleInterface(button);
            QVERIFY(said);
            const QString where = QStringLiteral("%1 “%2”").arg(QString::fromLatin1(button->metaObject()->className()), button->text());
            QVERIFY2(!said->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(where + QStringLiteral(" has no name")));
            QVERIFY2(!button->toolTip().trimmed().isEmpty(), qPrintable(where + QStringLiteral(" has no tooltip")));
        }
        QVERIFY(seen > 0);
        QCOMPARE(more, narrow);
        QVERIFY(clear || filter.isEmpty());
    }

    // Each menu's items have letters, none twice in a menu, as the menus
    // on the bar have: Alt+E, C is 更正归巢…, where it was 13 Downs.
    void menusHaveALetterForEachItem_data()
    {
        QTest::addColumn<QString>("menu");  // "" for the menu bar itself
        QTest::newRow("menu_bar") << "";
        QTest::newRow("file_menu_had_no_item_letters") << "文件";
        QTest::newRow("edit_menu_had_no_item_letters") << "编辑";
        QTest::newRow("view_menu_had_no_item_letters") << "视图";
        QTest::newRow("settings_menu_had_no_item_letters") << "设置";
        QTest::newRow("recent_books_had_no_letter_for_clearing") << "最近的书库";
    }
    void menusHaveALetterForEachItem()
    {
        QFETCH(QString, menu);
        BookWindow* window = Open();
        QList<QAction*> items = window->menuBar()->actions();
        if (!menu.isEmpty()) {
            QMenu* found = nullptr;
            for (QMenu* candidate : window->findChildren<QMenu*>())
                if (WithoutLetter(candidate->title()) == menu)
                    found = candidate;
            QVERIFY2(found, qPrintable(menu));
            emit found->aboutToShow();  // 最近的书库 fills itself as it opens
            items = found->actions();
        }
        std::map<QString, QString> letters;
        int seen = 0;
        for (QAction* item : items) {
            if (item->isSeparator() || !item->isVisible() || item->text().isEmpty())
                continue;
            ++seen;
            const QString letter = QKeySequence::mnemonic(item->text()).toString();
            QVERIFY2(!letter.isEmpty(), qPrintable(item->text() + QStringLiteral(" has no letter")));
            QVERIFY2(!letters.contains(letter),
                     qPrintable(QStringLiteral("%1 and %2 share %3").arg(letters[letter], item->text(), letter)));
            letters[letter] = item->text();
        }
        QVERIFY(seen >= 1);
    }

    // No key does two things: every shortcut of the window is one action's,
    // and adding or correcting an arrival has one.
    void noTwoActionsShareAShortcut()
    {
        BookWindow* window = Open();
        std::map<QString, QString> keys;
        for (QAction* action : window->findChildren<QAction*>())
            for (const QKeySequence& key : action->shortcuts()) {
                const QString said = key.toString();
                QVERIFY2(!keys.contains(said),
                         qPrintable(QStringLiteral("%1 is %2 and %3").arg(said, keys[said], action->text())));
                keys[said] = action->text();
            }
        for (const char* name : {"addArrivalAction", "editArrivalAction"})
            QVERIFY2(!Find<QAction>(window, name)->shortcut().isEmpty(), name);
    }

    // 添加归巢… and 更正归巢… from the keyboard, inside the running event
    // loop: their shortcut, or the 编辑 menu's letter; the dialog opens
    // for the bird selected, and cancelled changes nothing.
    void handArrivalFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("ring");  // the dialog's; "" for a new bird
        QTest::newRow("add_arrival_had_no_shortcut") << "addArrivalAction" << QKeySequence(QStringLiteral("Ctrl+Shift+A")) << "";
        QTest::newRow("edit_arrival_had_no_shortcut") << "editArrivalAction" << QKeySequence(QStringLiteral("Ctrl+Shift+C")) << "R-456";
        QTest::newRow("edit_arrival_was_13_downs_away") << "editArrivalAction" << QKeySequence(QStringLiteral("Alt+E, C")) << "R-456";
    }
    void handArrivalFromTheKeyboard()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, ring);
        FillTheBook();
        BookWindow* window = Open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Tabs(window)->setCurrentIndex(2);
        auto* table = Find<BookTable>(window, "resultTable");
        auto* results = qobject_cast<ResultModel*>(table->bookModel());
        int row = -1;
        for (int r = 0; r < results->rowCount(); ++r)
            if (results->row(r).ring == QStringLiteral("R-456"))
                row = r;
        QVERIFY(row >= 0);
        table->GoTo(row, ResultModel::kRing);
        table->setFocus();
        const QString before = fixture_->Reopened()->ArrivalOf(kRace, QStringLiteral("R-456"))->arrival.toString(Qt::ISODateWithMs);
        QSignalSpy triggered(Find<QAction>(window, action.toLatin1().constData()), &QAction::triggered);
        QString shownRing = QStringLiteral("(no dialog)");
        ModalAnswer<ArrivalDialog> answer([&](ArrivalDialog* dialog) {
            shownRing = dialog->ring->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            for (int i = 0; i < keys.count(); ++i) {
                const QKeyCombination key = keys[i];
                QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                     : QApplication::focusWidget();
                QTest::keyClick(target, key.key(), key.keyboardModifiers());
            }
            loop.quit();
        });
        loop.exec();
        QCOMPARE(answer.seen, 1);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(shownRing, ring);
        QCOMPARE(fixture_->Reopened()->ArrivalOf(kRace, QStringLiteral("R-456"))->arrival.toString(Qt::ISODateWithMs), before);
        QVERIFY(ResultsOf(*fixture_->Reopened(), kRace).changes.isEmpty());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A message in the status bar (a menu item's tip as the pointer is on
    // it, what an action did) keeps to the room the counts leave, the
    // book's path giving up its own meanwhile; too long, it ends in "…" and
    // is whole in the bar's tooltip.
    void statusMessagesKeepClearOfTheCounts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("message");
        const QString longTip = QStringLiteral("从 CSV 或 Excel 表格导入所选比赛的参赛登记（环号,鸽舍，可有鸽主）；"
                                               "有登记的比赛只给登记的鸽子排名");
        QTest::newRow("tip_ran_under_the_counts_at_the_opening_size") << 1040 << longTip;
        QTest::newRow("tip_ran_under_the_counts_on_1366x768") << 1366 << longTip;
        QTest::newRow("short_message_whole") << 1040 << QStringLiteral("已清除最近的书库列表");
    }
    void statusMessagesKeepClearOfTheCounts()
    {
        QFETCH(int, width);
        QFETCH(QString, message);
        BookWindow* window = Open();
        window->resize(width, 660);
        auto* bar = qobject_cast<MessageBar*>(window->statusBar());
        QVERIFY2(bar, "the window's status bar keeps its messages clear of the counts");
        auto* counts = Find<QLabel>(window, "bookCounts");
        auto* path = Find<QLabel>(window, "bookPlace");
        QTRY_VERIFY(counts->isVisible() && path->isVisible());
        const int pathAlone = path->width();
        // As a hovered item's tip comes.
        QStatusTipEvent tip(message);
        QCoreApplication::sendEvent(window, &tip);
        QCOMPARE(bar->currentMessage(), message);
        QTRY_VERIFY(path->width() < pathAlone || path->width() <= path->minimumSizeHint().width());
        QTRY_VERIFY(counts->isVisible());
        const QRect room = bar->messageRoom();
        QVERIFY2(room.right() < counts->geometry().left() && room.right() < path->geometry().left(),
                 qPrintable(QStringLiteral("room to %1, counts from %2").arg(room.right()).arg(counts->geometry().left())));
        const QString shown = bar->shownMessage();
        QVERIFY(bar->fontMetrics().horizontalAdvance(shown) <= room.width());
        const int needs = bar->fontMetrics().horizontalAdvance(message);
        if (needs <= room.width()) {
            QCOMPARE(shown, message);
        } else {
            QVERIFY2(shown.endsWith(u'…') && message.startsWith(shown.chopped(1)), qPrintable(shown));
            QVERIFY2(shown.size() > 20, qPrintable(shown));
        }
        // Gone, the path has its room again.
        bar->clearMessage();
        QTRY_COMPARE(path->width(), pathAlone);
    }

    // Why typed text was not saved is more than the mouse's tooltip: the
    // cell's accessible description and the status bar say it, as the text
    // is kept and again when the keys come back to the cell.
    void unsavedCellSaysWhyBeyondItsTooltip_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rowName");  // the row's first cell
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("refused_coordinate_was_only_a_tooltip")
            << 0 << "placeTable" << "王家" << int(PlaceModel::kLongitude) << "东经一百一十六度";
        QTest::newRow("control_characters_refused_the_same")
            << 0 << "placeTable" << "王家" << int(PlaceModel::kLatitude) << "39\u0007\u200b.9";
        QTest::newRow("coordinate_waiting_for_the_other_says_so")
            << 0 << "placeTable" << "刘家" << int(PlaceModel::kLongitude) << "116.5";
        QTest::newRow("refused_closing_was_only_a_tooltip")
            << 1 << "raceTable" << kRace << int(RaceModel::kClosing) << "明天下午";
    }
    void unsavedCellSaysWhyBeyondItsTooltip()
    {
        QFETCH(int, tab);
        QFETCH(QString, table);
        QFETCH(QString, rowName);
        QFETCH(int, column);
        QFETCH(QString, typed);
        BookWindow* window = Open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Tabs(window)->setCurrentIndex(tab);
        auto* shown = Find<BookTable>(window, table.toLatin1().constData());
        QTRY_VERIFY(shown->isVisible());
        BookTableModel* model = shown->bookModel();
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == rowName)
                row = r;
        QVERIFY(row >= 0);
        const QString before = OtherDump();
        shown->setFocus();
        shown->GoTo(row, column, true);
        auto* editor = qobject_cast<QLineEdit*>(shown->openEditor());
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(typed);
        QTest::keyClick(editor, Qt::Key_Return);  // committed from the event loop
        const QModelIndex cell = model->index(row, column);
        QTRY_COMPARE(cell.data().toString(), typed);  // kept, marked
        const QString tip = cell.data(Qt::ToolTipRole).toString();
        // The tooltip's first line, less what cannot be seen in it.
        QString why = tip.section(u'\n', 0, 0);
        why.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
        QVERIFY2(!why.isEmpty(), qPrintable(tip));
        const QString description = cell.data(Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(description.contains(why) && description.contains(QStringLiteral("Esc")), qPrintable(description));
        QVERIFY2(!description.contains(u'\n'), "one line");
        for (const QChar c : description)
            QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                     qPrintable(QStringLiteral("U+%1 in the line").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
        // As a screen reader has it from the view.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(view && view->tableInterface());
        const QModelIndex seen = shown->proxy()->mapFromSource(cell);
        QAccessibleInterface* said = view->tableInterface()->cellAt(seen.row(), seen.column());
        QVERIFY(said);
        QCOMPARE(said->text(QAccessible::Description), description);
        QCOMPARE(window->statusBar()->currentMessage(), description);
        // Away and back with the keys: said again.
        window->statusBar()->clearMessage();
        shown->GoTo(row, column == 0 ? 1 : 0);
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        shown->GoTo(row, column);
        QCOMPARE(window->statusBar()->currentMessage(), description);
        // Nothing of it reached the book.
        QCOMPARE(OtherDump(), before);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A column sorted by a click on its header widens for the arrow where
    // its words alone filled it; the other columns keep their widths.
    void sortedColumnHasRoomForItsArrow()
    {
        FillTheBook();
        BookWindow* window = Open();
        window->resize(1040, 660);
        Tabs(window)->setCurrentIndex(1);
        auto* table = Find<BookTable>(window, "raceTable");
        QTRY_VERIFY(table->isVisible());
        const int column = RaceModel::kSlowestSpeed;  // "最低分速(米/分)" over "800"
        QHeaderView* header = table->horizontalHeader();
        const int before = table->columnWidth(column);
        const int other = table->columnWidth(RaceModel::kName);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), column);
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        QVERIFY2(table->columnWidth(column) >= HeaderNeeds(*table, column) + header->height() - 2 * margin,
                 qPrintable(QStringLiteral("%1 → %2").arg(before).arg(table->columnWidth(column))));
        QVERIFY(table->columnWidth(column) > before);
        QCOMPARE(table->columnWidth(RaceModel::kName), other);
    }

    // 撤销 and 重做 name the step: a name with "&" in it is shown as typed,
    // and the item keeps its own letter.
    void undoItemShowsANameWithAnAmpersand()
    {
        fixture_->Reopened()->AddPlace({QStringLiteral("王&李"), PlaceKind::Loft, std::nullopt});
        BookWindow* window = Open();
        BookTableModel* places = Find<BookTable>(window, "placeTable")->bookModel();
        int row = -1;
        for (int r = 0; r < places->rowCount(); ++r)
            if (places->index(r, PlaceModel::kName).data().toString() == QStringLiteral("王&李"))
                row = r;
        QVERIFY(row >= 0);
        QVERIFY(places->setData(places->index(row, PlaceModel::kOwner), QStringLiteral("王建国")));
        QAction* undo = Find<QAction>(window, "undoAction");
        QVERIFY(undo->isEnabled());
        QCOMPARE(QKeySequence::mnemonic(undo->text()), QKeySequence(QStringLiteral("Alt+U")));
        QVERIFY2(WithoutLetter(undo->text()).contains(QStringLiteral("王&李")), qPrintable(undo->text()));
        QVERIFY2(Find<QUndoStack>(window, "undoStack")->text(0).contains(QStringLiteral("王&李")),
                 qPrintable(Find<QUndoStack>(window, "undoStack")->text(0)));
    }

    // A menu's words without their letter, as buttons and screen readers
    // have them: odd texts too.
    void wordsWithoutTheLetter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("bracketed_letter") << "导出成绩 CSV(&C)…" << "导出成绩 CSV…";
        QTest::newRow("numbered_recent_book") << "&1 /书库/春季.sqlite" << "1 /书库/春季.sqlite";
        QTest::newRow("doubled_ampersand_is_one") << "撤销(&U) 修改 王&&李 的鸽主" << "撤销 修改 王&李 的鸽主";
        QTest::newRow("no_letter") << "米" << "米";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("lone_ampersand_at_the_end") << "A&" << "A&";
        QTest::newRow("brackets_without_a_letter") << "(&)" << "()";
    }
    void wordsWithoutTheLetter()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(WithoutLetter(text), plain);
    }
};

QTEST_MAIN(BookWindowFitTest)
#include "book_window_fit_test.moc"

// The book window as a whole, on the offscreen platform over a temporary
// book: its layout on small screens and remembered, its keys and Tab, its
// counts and questions, one window at a time, and nothing half-written
// when it closes mid-edit.

#include "book_window_bench.hpp"

class BookWindowTest : public QObject, BookWindowBench {
    Q_OBJECT

private slots:
    void initTestCase() { InitTestCase(); }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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
        // The menu is walked with real keys, so this also checks that the view menu answers to
        // Alt+V and that its item carries this text. The same item hides and shows the charts in
        // turn.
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
        // The drag is given in the handle's own coordinates. The target is the splitter's height
        // less the handle's y, plus 50, which is 50 pixels below the splitter's lower edge. With a
        // height of 400 and the handle at 250, the mouse goes to 200, or 450 as the splitter
        // counts. So far down, the charts snap shut.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, handle->height() / 2));
        QTest::mouseMove(handle, QPoint(handle->width() / 2, split->height() - handle->y() + 50));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, split->height() - handle->y() + 50));
        // Dragging hides nothing, it only leaves the charts no height. The menu item has to follow
        // that too, or its next use would appear to do nothing.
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
        // These are the fixture's own numbers: five places, one race and no arrivals yet. The
        // counts below are worked out from them.
        QCOMPARE(counts->text(), QStringLiteral("地点 5，比赛 1，本场归巢 0，排名 0"));
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        Action(window, "importArrivalsAction")->trigger();
        // The counts of the race come from its sheet, so they are read after the sheet is ready.
        // Of the five arrivals, three can be ranked.
        QVERIFY(WaitForResults(window));
        QCOMPARE(counts->text(), QStringLiteral("地点 5，比赛 1，本场归巢 5，排名 3"));
        QByteArray many("名称,类型,经度,纬度\n");
        // The names are all different, so each line adds a place: 5 + 1,234 = 1,239. The
        // longitudes repeat after a thousand lines, which does not matter, because a place is
        // known by its name.
        for (int i = 0; i < 1234; ++i)
            many += "鸽舍" + QByteArray::number(i) + ",鸽舍,116." + QByteArray::number(i % 1000) + ",39.5\n";
        fileToOpen_ = fixture_->Write(QStringLiteral("many.csv"), many);
        Action(window, "importPlacesAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("导入 1,234 个地点：新增 1,234，更新 0"));
        QCOMPARE(counts->text(), QStringLiteral("地点 1,239，比赛 1，本场归巢 5，排名 3"));
        // Adding a place writes it at once and opens its name for editing, so the count is 1,240
        // while the editor is still open.
        Action(window, "addPlaceAction")->trigger();
        QCOMPARE(counts->text(), QStringLiteral("地点 1,240，比赛 1，本场归巢 5，排名 3"));
        // The new row's editor is closed before the row is selected, since 删除地点 works on selected
        // rows and not on an open cell.
        PlaceTable(window)->FinishEditing();
        PlaceTable(window)->selectRow(PlaceTable(window)->currentIndex().row());
        Action(window, "removePlacesAction")->trigger();
        // The nine characters up to the colon carry the number of places asked about. `answer_` is
        // still 0 from init(), which agrees to this deletion and to that of the race below.
        QCOMPARE(asked_.last().left(9), QStringLiteral("删除 1 个地点："));
        QCOMPARE(counts->text(), QStringLiteral("地点 1,239，比赛 1，本场归巢 5，排名 3"));
        Action(window, "removeRaceAction")->trigger();
        QVERIFY(WaitForResults(window));
        // With no race left there is nothing to show, and both race counts fall to 0 instead of
        // keeping the last race's numbers.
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
        // The order is turned round first, so numbers that belonged to the source rows and moved
        // with them would come out as 5, 4, 3 and fail.
        table->sortByColumn(PlaceModel::kName, Qt::DescendingOrder);
        const QAbstractItemModel* shown = table->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            QCOMPARE(shown->headerData(row, Qt::Vertical).toInt(), row + 1);
        table->sortByColumn(PlaceModel::kName, Qt::AscendingOrder);
        QCOMPARE(shown->headerData(0, Qt::Vertical).toInt(), 1);
        // The widest number is that of the last row, so its width in the header's own font is the
        // least the header needs.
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
        // Without this callback the window shows its own error box. With it the message would go
        // to `reports_` without the closing stop, as whatToDoFirstIsSaidAndNothingChanges compares
        // it.
        environment.reportError = nullptr;
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        QString shown;
        // The object answers a box that comes up while it is alive, and `seen` counts them. It
        // must exist before the action is triggered, since the box holds up the action's handler.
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
        // The whole text is compared, so a second stop or an English one at the end would fail as
        // well as a missing one.
        QCOMPARE(shown, QStringLiteral("先在“地点”页选中要删除的地点。"));
    }

    void oneWindowAtATime()
    {
        BookWindow* first = Open();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("比赛记录 — book.sqlite"));
        // A second call has to give the same pointer. Two windows over one book could each hold
        // cells that the other knows nothing of.
        QCOMPARE(Open(), first);
        QCOMPARE(ShowBookWindow(), first);  // the open one, whatever the path

        // A QPointer turns null when its object is deleted, so it can be asked safely after the
        // window has gone. The plain pointer `first` cannot.
        QPointer<BookWindow> closed = first;
        first->close();
        Settle();
        QVERIFY(!closed);
        // The new window is checked for being shown and not compared with the old pointer, as a
        // new object may be given the old one's address.
        BookWindow* second = Open();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QVERIFY(reports_.isEmpty());
    }

    void closeMidEditSavesTheOpenEditor()
    {
        BookWindow* window = Open();
        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kName, QStringLiteral("王家鸽舍"));
        // close() returning true means that the window took the edit and agreed to go. The name is
        // readable, so there is nothing to ask.
        QVERIFY(window->close());
        QVERIFY(asked_.isEmpty());
        const auto book = fixture_->Reopened();
        // Both names are checked: the new one has to be there and the old one gone, which tells a
        // rename from a second place.
        QVERIFY(PlaceNamed(*book, QStringLiteral("王家鸽舍")));
        QVERIFY(!PlaceNamed(*book, QStringLiteral("王家")));
    }

    void closeMidEditWithUnreadableTextAsksAndSavesNothing()
    {
        BookWindow* window = Open();
        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        // The text cannot be read as a longitude here, so unlike the name in the test above it
        // cannot be saved on the way out.
        EditUnfinished(PlaceTable(window), row, PlaceModel::kLongitude, QStringLiteral("117°W"));
        answer_ = 1;  // 返回修改
        // A window that stays open returns false from close(). The question was answered with
        // 返回修改.
        QVERIFY(!window->close());
        QCOMPARE(asked_.size(), 1);
        QVERIFY(window->isVisible());
        // The editor is closed although the text was refused. The text lives on in the model as an
        // unsaved cell, which is what the next check reads.
        QVERIFY(!PlaceTable(window)->editing());
        // The typed text is still in its marked cell, not in the book.
        QCOMPARE(Places(window)->index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("117°W"));
        answer_ = 0;  // 关闭
        QVERIFY(window->close());
        // After closing without saving, the book still has the longitude it started with. The
        // refused text went with the window.
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->longitude.degrees,
                 QStringLiteral("116"));
        QVERIFY(reports_.isEmpty());
    }

    // An item that needs something chosen or made first says what, in the
    // error box, asks nothing and leaves the book as it was.
    void whatToDoFirstIsSaidAndNothingChanges_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("noRelease");  // the race and its release point taken away first
        QTest::addColumn<QString>("races");   // how many the book holds, before and after
        QTest::newRow("remove_places_with_none_selected") << "删除地点" << "先在“地点”页选中要删除的地点" << false << "1";
        QTest::newRow("new_race_without_a_release_point")
            << "新建比赛" << "先在“地点”页添加一个有坐标的司放地" << true << "0";
        QTest::newRow("remove_clock_check_with_none_selected")
            << "删除时钟核对" << "先在“比赛”页的时钟核对表里选中一个鸽舍" << false << "1";
    }

    void whatToDoFirstIsSaidAndNothingChanges()
    {
        QFETCH(QString, item);
        QFETCH(QString, said);
        QFETCH(bool, noRelease);
        QFETCH(QString, races);
        if (noRelease) {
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
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM races;"), races);
    }

    void changesFromAnotherProgramShowOnRefresh()
    {
        BookWindow* window = Open();
        // This is a second connection to the same file, standing for another program. The window
        // is not told of the change, and RowOf() gives -1 for a name the model does not have.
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

    // What cannot be done is said before anything is asked; Esc takes back
    // a row just added.
    void checkFirstAskSecond()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindowEnvironment environment = Environment();
        int namesAsked = 0;
        // Asking is counted, not just answered. At the end the count shows that the window looked
        // for a saved origin before it bothered the user for a name.
        environment.askText = [&namesAsked](QWidget*, const QString&, const QString&, const QString&) {
            ++namesAsked;
            return std::optional<QString>(QStringLiteral("我的鸽舍"));
        };
        // It throws as the real lookup does when nothing was saved, so the window must catch the
        // error and report it.
        environment.savedOrigin = [](const QString&) -> Place { throw BookError(QStringLiteral("没有找到窗口保存的始发地坐标")); };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // 新地点, then Esc: gone from the table and the book.
        const int before = Places(window)->rowCount();
        // The new row is stored at once under a made-up name and opened for editing. Esc on that
        // editor therefore has to delete from the book as well as leave the cell.
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(PlaceTable(window)->editing());
        QCOMPARE(Places(window)->rowCount(), before + 1);
        QTest::keyClick(KeyTarget(), Qt::Key_Escape);
        QCOMPARE(Places(window)->rowCount(), before);
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("新地点")));
        // Twice: the first is taken as it is, Esc takes the second back.
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        // The second Ctrl+N ends the editing of the first row, which thereby counts as kept. Esc
        // then takes back the newest row alone: `before` + 2 becomes `before` + 1, with 新地点 in the
        // book and 新地点2 gone.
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
        // After Return the row is an ordinary place. Esc on the table must not take it back any
        // more.
        QTest::keyClick(PlaceTable(window), Qt::Key_Escape);
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("abc")));

        // A loft with arrivals: the reason, and no question.
        PlaceTable(window)->GoTo(Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kName);
        // The loft has an arrival, so it cannot be deleted. The reason is given at once, since
        // asking first would offer something that cannot be done.
        Action(window, "removePlacesAction")->trigger();
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(QStringLiteral("归巢记录")), qPrintable(reports_[0]));
        QVERIFY(asked_.isEmpty());

        // No saved origin: said before a name is asked.
        Action(window, "importOriginAction")->trigger();
        QCOMPARE(reports_.size(), 2);
        // The name was never asked for, so the missing origin was found first.
        QCOMPARE(namesAsked, 0);

        // 恢复计算值 only on a day with official times.
        QVERIFY(!Action(window, "useComputedAction")->isEnabled());
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家")));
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

    // In a narrow window the buttons that do not fit wait behind their
    // row's » button: it opens without a window manager to place it, and
    // the buttons it shows work.
    void overflowButtonOpensAndItsButtonsWork()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        // The smallest width the window accepts leaves the toolbar too short for its buttons,
        // which is what makes the » button appear.
        window->resize(window->minimumSizeHint().width(), 420);
        Tabs(window)->setCurrentIndex(2);
        QWidget* page = Tabs(window)->currentWidget();
        auto* bar = page->findChild<QToolBar*>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        // This is the name Qt itself gives to a toolbar's extension button. It exists from the
        // start and is shown when something does not fit.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(more);
        QTRY_VERIFY2(more->isVisible(), "the narrow window has buttons waiting behind »");
        QToolButton* csv = nullptr;
        // The export's button is found by the action behind it, as the button has no name of its
        // own here.
        for (auto* button : bar->findChildren<QToolButton*>())
            if (button->defaultAction() == Action(window, "exportCsvAction"))
                csv = button;
        QVERIFY(csv);
        // If the button were in the row, taking the action from the menu below would prove nothing
        // about the overflow.
        QVERIFY2(!csv->isVisible(), "the last buttons wait behind »");
        QAction* exportCsv = Action(window, "exportCsvAction");
        // The spy counts how often the action really fires, so a menu that merely closes is told
        // from one that works, and firing twice is noticed too.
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
            // Place and texts are noted before an item is taken, since the menu closes with it and
            // may be gone afterwards.
            shownAt = menu->geometry();
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    listed << item->text();
            // The walk compares actions and not texts, so the menu has to hold the window's own
            // action and not a copy with the same label.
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
        // An item without text would be a widget in the toolbar that has no action to name it.
        QVERIFY2(!listed.contains(QString()), "no blank line for a button of the window's own making");
        // A popup without a window manager has to place itself. An empty rectangle, or one off the
        // screen, would mean that the user sees nothing.
        QVERIFY2(!shownAt.isEmpty() && window->screen()->availableGeometry().intersects(shownAt), "the menu is seen");
        QCOMPARE(pressed.count(), 1);
        // The suggested name is the race's name with 成绩.csv, in the book's folder. That the save
        // dialog was asked at all shows that the action's handler ran.
        QCOMPARE(offeredSave_, fixture_->dir.filePath(QStringLiteral("五一赛成绩.csv")));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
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

// The macro makes a main() with a QApplication, which the widgets need, and runs the private slots
// in the order they are declared. The class has Q_OBJECT in a source file and not in a header, so
// the code moc makes for it has to be included below.
QTEST_MAIN(BookWindowTest)
#include "book_window_test.moc"

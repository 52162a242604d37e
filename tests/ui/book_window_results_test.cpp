// The book window's 成绩 page: imported arrivals and entries shown, the
// old sheet kept until the new one, the birds picked kept across a new
// sheet, hand changes and their counts, and the print preview.

#include "results/book_results.hpp"
#include "book_window_bench.hpp"

class BookWindowResultsTest : public QObject, BookWindowBench {
    Q_OBJECT

private slots:
    void initTestCase() { InitTestCase(); }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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
        QCOMPARE(csv.readAll(), ResultsCsv(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛"))));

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
        QCOMPARE(exported, ResultsCsv(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛"))));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(ResultTable(window)->model()->rowCount(), 6);
        QVERIFY(!busy->isVisible());
        QVERIFY2(summary->text() != before, qPrintable(summary->text()));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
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
};

QTEST_MAIN(BookWindowResultsTest)
#include "book_window_results_test.moc"

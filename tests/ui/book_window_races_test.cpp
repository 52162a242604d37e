// The book window's 比赛 page: the race chooser's order, races renamed
// and deleted, the days' Tab, the zone cell, and the clock checks.

#include "book_window_bench.hpp"

class BookWindowRacesTest : public QObject, BookWindowBench {
    Q_OBJECT

private slots:
    void initTestCase() { InitTestCase(); }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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
        // The sunset cell's own editor, once it has the keys: the sunrise's
        // may still be on its way out and take them otherwise.
        auto* editor = qobject_cast<QLineEdit*>(DayTable(window)->indexWidget(DayTable(window)->currentIndex()));
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->hasFocus(), 10000);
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
};

QTEST_MAIN(BookWindowRacesTest)
#include "book_window_races_test.moc"

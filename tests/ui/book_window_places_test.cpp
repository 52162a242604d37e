// The book window's 地点 page: a moved place names the results it
// changes, rows pasted where places are taken, and the calculator's
// saved origin made a loft.

#include "results/book_results.hpp"
#include "book_window_bench.hpp"

// Drives a real book window through its actions, cell editors and keys, then reads the book again
// through fixture_->Reopened(), so a check rests on what was stored and not only on what the
// window shows. Places come in by three routes: the saved origin, an edited coordinate cell and a
// pasted row. Questions are answered either by answer_, with their texts gathered in asked_, or by
// a BoxAnswer that handles the message box itself. An answer has to be in place before the action
// that raises the question, and reports_ must stay empty in every test.
class BookWindowPlacesTest : public QObject, BookWindowBench {
    Q_OBJECT

private slots:
    // Qt Test finds its slots by name through this class's meta-object, so the bench's setup is
    // forwarded from here. init and cleanup run around each test function, and around each data
    // row.
    void initTestCase() { InitTestCase(); }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void originSavedByTheCalculatorBecomesALoft()
    {
        BookWindowEnvironment environment = Environment();
        environment.askText = [](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("我的鸽舍"));
        };
        // The place takes whatever name it is handed, so the name typed at askText decides whether
        // the import adds a place or meets an existing one.
        environment.savedOrigin = [](const QString& name) {
            return Place{name, PlaceKind::Loft, PlaceCoordinates{{"117", "33", "27.5"}, {"36", "40", "0"}}};
        };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        Action(window, "importOriginAction")->trigger();
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("我的鸽舍"));
        QVERIFY(saved);
        QCOMPARE(saved->coordinates->longitude.seconds, QStringLiteral("27.5"));
        QCOMPARE(Tabs(window)->currentIndex(), 0);
        // The import also leaves the current row on the new place.
        QCOMPARE(PlaceTable(window)->CurrentRow(), Places(window)->RowOf(QStringLiteral("我的鸽舍")));
        // A second time over an existing place asks first.
        answer_ = 1;
        Action(window, "importOriginAction")->trigger();
        // One question after two imports: the first, under a new name, asked nothing.
        QCOMPARE(asked_.size(), 1);
        QVERIFY(reports_.isEmpty());
    }

    void originOverAReleasePointKeepsItOne()
    {
        // Imported before the window opens, so the release point already has results for the
        // question to count.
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
        // Cancelled, so the stored minutes are still 0 and not the origin's 33.
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("济南"))->coordinates->longitude.minutes,
                 QStringLiteral("0"));
        answer_ = 0;  // 替换坐标
        Action(window, "importOriginAction")->trigger();
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("济南"));
        // The origin was handed over as a Loft, yet only its coordinates replace the old ones. The
        // kind stays Release, and the race still ranks three birds.
        QCOMPARE(saved->kind, PlaceKind::Release);
        QCOMPARE(saved->coordinates->longitude.seconds, QStringLiteral("27.5"));
        QVERIFY(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛")).ranked.size() == 3);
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
        // The typed latitude stays in an open editor, and the Return below is what commits it and
        // raises the question.
        EditUnfinished(PlaceTable(window), row, PlaceModel::kLatitude, QStringLiteral("39.9"));
        QTest::keyClick(PlaceTable(window)->openEditor(), Qt::Key_Return);
        QCoreApplication::processEvents();  // Enter commits from the event queue
        QCOMPARE(save.seen, 1);
        // A loft touches only its own arrivals, here 1, where moving the release point reaches all
        // 5.
        QVERIFY2(question.contains(QStringLiteral("1 场比赛、1 条归巢记录")), qPrintable(question));
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->latitude.degrees,
                 QStringLiteral("39.9"));
        // A place no race uses is saved without a question.
        fixture_->Reopened()->AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        // The place was added through another opening of the book, so the window must reload
        // before RowOf can find it.
        Action(window, "refreshAction")->trigger();
        BoxAnswer none([](QMessageBox* box) { box->reject(); });
        const int unused = Places(window)->RowOf(QStringLiteral("新舍"));
        // The place starts with no coordinates, and they are entered one cell at a time. Neither
        // the half-filled step nor the completed pair may ask.
        Places(window)->setData(Places(window)->index(unused, PlaceModel::kLongitude), QStringLiteral("116"));
        Places(window)->setData(Places(window)->index(unused, PlaceModel::kLatitude), QStringLiteral("40"));
        QCOMPARE(none.seen, 0);
        QVERIFY(PlaceNamed(*fixture_->Reopened(), QStringLiteral("新舍"))->coordinates);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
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
        // The tab numbers are 0 for places, 1 for races and 2 for results. The table shown gets
        // the focus, so Ctrl+V starts from there.
        BookTable* table = tab == 0 ? PlaceTable(window) : tab == 1 ? RaceTable(window) : ResultTable(window);
        table->setFocus();
        // One tab-separated row of name, kind, longitude and latitude, which would be a valid
        // place wherever it is pasted.
        QGuiApplication::clipboard()->setText(QStringLiteral("孙家\t鸽舍\t116.1\t39.2\n"));
        PressInLoop(Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Tabs(window)->currentIndex(), tab);
        // The same row must be stored from tab 0 and be absent after tabs 1 and 2.
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("孙家")).has_value(), pasted);
        const QString said = window->statusBar()->currentMessage();
        QVERIFY2(said.contains(pasted ? QStringLiteral("粘贴 1 个地点") : QStringLiteral("粘贴只用于“地点”页")),
                 qPrintable(said));
    }
};

// Supplies main with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_MAIN(BookWindowPlacesTest)
#include "book_window_places_test.moc"

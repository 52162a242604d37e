/*
 * Checks ClockStatus panes against a hand-set clock. The lambda given to each pane reads the
 * member now, so changing now moves time for panes already built. One test then calls Refresh()
 * itself; the last waits for the panes to update unaided.
 */
#include "ui/clock_status.hpp"

#include "text/time_text.hpp"

#include <QTest>

#include <memory>

using namespace kongju;

namespace {
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the pane still paints.
        return false;
    }
};
}  // namespace

class ClockStatusTest : public QObject {
    Q_OBJECT

    LocaleFormats formats = LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN")));
    QDateTime now;

private slots:
    // Runs before each test function, undoing earlier time shifts.
    void init() { now = QDateTime(QDate(2026, 12, 15), QTime(8, 5, 3, 100)); }

    void rightBeforeTheFirstPaint()
    {
        ClockStatus pane(&formats, [this] { return now; });
        QCOMPARE(pane.text(), QStringLiteral("2026年12月15日星期二 08:05:03"));
        QCOMPARE(pane.frameShadow(), QFrame::Sunken);
        QCOMPARE(pane.focusPolicy(), Qt::NoFocus);
    }

    void repaintsOnlyWhenTheTextChanges()
    {
        ClockStatus pane(&formats, [this] { return now; });
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        PaintCounter counter;
        pane.installEventFilter(&counter);

        now = now.addMSecs(500);  // same second
        pane.Refresh();
        // A requested repaint arrives as an event, so the queue must run before a zero count means
        // anything.
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);

        // 3.600 s becomes 4.100 s, so the shown second changes.
        now = now.addMSecs(500);
        pane.Refresh();
        QTRY_VERIFY(counter.paints > 0);
        QCOMPARE(pane.text(), QStringLiteral("2026年12月15日星期二 08:05:04"));
    }

    void sharedPollKeepsEveryVisiblePaneCurrent()
    {
        ClockStatus first(&formats, [this] { return now; });
        ClockStatus second(&formats, [this] { return now; });
        first.show();
        second.show();
        now = now.addSecs(3);
        // The clock stands still at 08:05:06, so a late poll cannot overshoot the expected text.
        QTRY_COMPARE_WITH_TIMEOUT(first.text(), QStringLiteral("2026年12月15日星期二 08:05:06"), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(second.text(), QStringLiteral("2026年12月15日星期二 08:05:06"), 2000);
    }
};

QTEST_MAIN(ClockStatusTest)
#include "clock_status_test.moc"

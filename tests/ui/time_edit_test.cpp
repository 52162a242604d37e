/*
 * Drives a time field with key, clipboard and focus events and compares the text it shows with the
 * number it holds. A test starts with Show(), which builds a window with the field and a plain
 * line edit beside it, and gives the field focus. Typing or pasting changes the value at once,
 * while the text is put into its final form when Leave() moves focus to the other edit, so several
 * tests check before and after that step. The error messages collected in the fixture and the
 * window itself are shared state, which cleanup() resets after each test.
 */
#include "ui/time_edit.hpp"
#include "ui/time_picker.hpp"

#include "calc/flight_time.hpp"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kongju;

namespace {
// Times are fractions of a day, so At(12, 0) is 0.5 and At(0, 30) is about 0.0208.
double At(int h, int m, int s = 0) { return TimeOfDay(h, m, s, 0); }
}

class TimeEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // A named locale keeps the expected texts independent of the machine's settings. The field is
    // given a pointer to this member, which outlives the window.
    LocaleFormats formats = LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN")));
    // The layout makes the window the owner of both edits, so these pointers are valid only from
    // Show() until cleanup().
    TimeEdit* field = nullptr;
    QLineEdit* elsewhere = nullptr;
    QStringList reported;

    void Show()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // A fixed clock makes stepping from a blank field predictable; the date is not checked,
        // only 10:20:30 is.
        const Clock fixed = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30)); };
        field = new TimeEdit(&formats, fixed);
        field->setErrorReporter([this](const QString& message) { reported << message; });
        elsewhere = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(elsewhere);
        window->show();
        // Focus changes take effect only in an active window, and the tests depend on them for
        // typing and for Leave().
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->setFocus(Qt::TabFocusReason);
    }

    // Losing focus is what makes the field rewrite its text, for example "830" as "08:30".
    void Leave() { elsewhere->setFocus(Qt::TabFocusReason); }

private slots:
    void cleanup()
    {
        window.reset();
        reported.clear();
    }

    void typedTimeIsReadAndShown_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hour only") << "8" << At(8, 0) << "08:00";
        QTest::newRow("one digit minute") << "8:3" << At(8, 3) << "08:03";
        QTest::newRow("three digits") << "830" << At(8, 30) << "08:30";
        QTest::newRow("point separates") << "8.30" << At(8, 30) << "08:30";
        QTest::newRow("seconds read, not shown") << "8:30:15" << At(8, 30, 15) << "08:30";
        QTest::newRow("p is afternoon") << "8:30 p" << At(20, 30) << "20:30";
        QTest::newRow("twelve am is midnight") << "12:15 am" << At(0, 15) << "00:15";
        // This row and the next have the same value, 0.0, and differ only in text: 24:00 leaves
        // the field empty, whereas a typed 0:00 is kept as midnight.
        QTest::newRow("24:00 folds to a blank") << "24:00" << 0.0 << "";
        QTest::newRow("typed midnight stays") << "0:00" << 0.0 << "00:00";
        // An out-of-range minute is ignored, not carried: 8:75 becomes 8:00, not 9:15.
        QTest::newRow("minutes over 59 dropped") << "8:75" << At(8, 0) << "08:00";
    }
    void typedTimeIsReadAndShown()
    {
        QFETCH(QString, keys);
        QFETCH(double, time);
        QFETCH(QString, shown);
        Show();
        QTest::keyClicks(field, keys);
        QCOMPARE(field->Time(), time);  // the value follows every keystroke
        Leave();
        QCOMPARE(field->text(), shown);
        QCOMPARE(field->Time(), time);
    }

    void programWriteKeepsTheWholeValue_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("time");
        // The written value is about 1.0208. value() must return all of it, while Time() returns
        // only the part after the whole day, 0.0208 or 00:30.
        QTest::newRow("a day and half an hour") << 1.0 + At(0, 30) << "00:30" << At(0, 30);
        QTest::newRow("noon") << 0.5 << "12:00" << 0.5;
        QTest::newRow("zero shows midnight") << 0.0 << "00:00" << 0.0;
        // If leaving the field parsed "07:05" again, the 42 seconds would be lost.
        QTest::newRow("seconds kept, not shown") << At(7, 5, 42) << "07:05" << At(7, 5, 42);
    }
    void programWriteKeepsTheWholeValue()
    {
        QFETCH(double, written);
        QFETCH(QString, shown);
        QFETCH(double, time);
        Show();
        field->SetTime(written);
        QCOMPARE(field->text(), shown);
        QCOMPARE(field->value(), written);
        Leave();  // leaving reformats without reading the text again
        QCOMPARE(field->Time(), time);
        QCOMPARE(field->text(), shown);
    }

    void blankFieldReadsMidnight()
    {
        Show();
        QCOMPARE(field->text(), QString());
        QCOMPARE(field->Time(), 0.0);
        // Time() is 0.0 for an empty field and for midnight alike, so isTimeSet() is what tells
        // them apart.
        QVERIFY(!field->isTimeSet());
    }

    void pasteAndUndoAreReadAtOnce()
    {
        Show();
        QTest::keyClicks(field, "7:15");
        QApplication::clipboard()->setText(QStringLiteral("9:45"));
        // Selecting first makes the paste replace "7:15", so that one undo brings the earlier text
        // back.
        field->selectAll();
        field->paste();
        QCOMPARE(field->Time(), At(9, 45));
        field->undo();
        QCOMPARE(field->Time(), At(7, 15));
    }

    void fieldTooLargeIsReportedAndKeepsFocus()
    {
        Show();
        field->SetTime(At(6, 0));
        QApplication::clipboard()->setText(QStringLiteral("65536"));
        field->selectAll();
        field->paste();
        // Text that cannot be read stays in the field while the value remains 6:00. The report
        // comes only once the field is left.
        QCOMPARE(field->Time(), At(6, 0));  // the value keeps its last content
        Leave();
        QTRY_COMPARE(reported, QStringList{QStringLiteral("Date is beyond valid date range")});
        // Focus has to return to the field, with the bad text intact for correction. The retrying
        // macros allow for this happening later in the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("65536"));
    }

    void refusesOtherLetters()
    {
        Show();
        QSignalSpy refused(field, &TimeEdit::refused);
        // Only the x is refused, giving one signal; the P and m after it are accepted in either
        // case and turn 8:30 into 20:30.
        QTest::keyClicks(field, "8:30xPm");
        QCOMPARE(field->text(), QStringLiteral("8:30Pm"));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(field->Time(), At(20, 30));
    }

    void keysStepHoursAndMinutes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("time");
        QTest::newRow("page up adds an hour") << int(Qt::Key_PageUp) << "" << At(9, 30, 15);
        QTest::newRow("page down takes an hour") << int(Qt::Key_PageDown) << "" << At(7, 30, 15);
        QTest::newRow("up adds a minute") << int(Qt::Key_Up) << "" << At(8, 31, 15);
        QTest::newRow("down takes a minute") << int(Qt::Key_Down) << "" << At(8, 29, 15);
        QTest::newRow("plus adds an hour") << int(Qt::Key_Plus) << "+" << At(9, 30, 15);
        QTest::newRow("equals adds an hour") << int(Qt::Key_Equal) << "=" << At(9, 30, 15);
        QTest::newRow("minus takes an hour") << int(Qt::Key_Minus) << "-" << At(7, 30, 15);
        QTest::newRow("underscore takes an hour") << int(Qt::Key_Underscore) << "_" << At(7, 30, 15);
    }
    void keysStepHoursAndMinutes()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(double, time);
        Show();
        // The 15 seconds are there to show that a step changes the hour or minute and keeps the
        // seconds.
        field->SetTime(At(8, 30, 15));
        // The event is built by hand so that key code and text are both set exactly as the row
        // says, with no modifier even for plus and underscore.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QCOMPARE(field->Time(), time);
    }

    void stepsWrapWithinTheDayAndStartFromNowWhenBlank()
    {
        Show();
        QTest::keyClick(field, Qt::Key_PageUp);
        QCOMPARE(field->Time(), At(11, 20, 30));  // the fixed clock says 10:20:30
        field->SetTime(At(23, 30));
        QTest::keyClick(field, Qt::Key_PageUp);
        // An hour past 23:30 wraps to 0:30 and adds no day; with a carry the expected value would
        // be above 1.
        QCOMPARE(field->Time(), At(0, 30));
    }

    void pickerWritesTheTimeWithoutSeconds()
    {
        Show();
        field->SetTime(At(8, 30, 15));
        QTest::keyClick(field, Qt::Key_F4);
        TimePickerPopup* picker = field->picker();
        QTRY_VERIFY(picker->isVisible());
        // The picker works in whole minutes, so it opens at 8:30 although the field holds 8:30:15.
        QCOMPARE(picker->pickedTime(), QTime(8, 30));
        // Emitting the signal directly tests the field's side of the connection without depending
        // on where the clock face is clicked.
        emit picker->picked(QTime(15, 25));
        QCOMPARE(field->Time(), At(15, 25));
        QCOMPARE(field->text(), QStringLiteral("15:25"));
    }

    void pickerCancelLeavesTheField()
    {
        Show();
        field->SetTime(At(8, 30, 15));
        QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(field->picker()->isVisible());
        QTest::keyClick(field->picker(), Qt::Key_Escape);
        QTRY_VERIFY(!field->picker()->isVisible());
        // Cancelling must not write the picker's 8:30 back, which would drop the 15 seconds.
        QCOMPARE(field->Time(), At(8, 30, 15));
        QCOMPARE(field->text(), QStringLiteral("08:30"));
    }
};

QTEST_MAIN(TimeEditTest)
#include "time_edit_test.moc"

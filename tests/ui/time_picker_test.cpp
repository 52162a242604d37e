/*
 * Tests the clock-face popup by pressing, dragging and typing on it and comparing its time, label,
 * toggles and signals. The Rig opens the popup from a line edit and turns angles on the face into
 * mouse positions, so test rows can be written in degrees: 30 per hour for the left button, 6 per
 * minute for the right. An opened popup should end in one signal, picked or cancelled, and the
 * spies in the Rig count both. Placement is also checked as plain arithmetic on rectangles, apart
 * from any window on screen.
 */
#include "ui/time_picker.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

namespace kongju {
namespace {

// A point on the face `degrees` clockwise from 12, halfway out from the centre.
QPoint FacePoint(const QWidget* face, double degrees)
{
    // QRectF gives the exact middle, whereas the integer QRect::center() is rounded and would
    // shift the angle slightly.
    const QPointF centre = QRectF(face->rect()).center();
    const double radius = face->width() / 4.0;
    const double radians = degrees * std::numbers::pi / 180.0;
    // Screen y grows downwards, hence the minus before the cosine: 0 degrees lies straight up, 90
    // to the right at 3, 180 straight down at 6.
    return (centre + QPointF(radius * std::sin(radians), -radius * std::cos(radians))).toPoint();
}

// A field in a window with the popup owned by the field, as a time field
// would hold it.
struct Rig {
    // Members are built in this order and destroyed in reverse. The field needs the window, the
    // popup needs the field, and the lookups and spies need the popup; the window goes last and is
    // the root of the ownership.
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    TimePickerPopup* popup = new TimePickerPopup(field);
    // The parts are looked up by object name, so renaming one in the popup leaves a null pointer
    // here.
    QWidget* face = popup->findChild<QWidget*>(QStringLiteral("face"));
    QPushButton* am = popup->findChild<QPushButton*>(QStringLiteral("amButton"));
    QPushButton* pm = popup->findChild<QPushButton*>(QStringLiteral("pmButton"));
    QPushButton* set = popup->findChild<QPushButton*>(QStringLiteral("setButton"));
    QLabel* timeLabel = popup->findChild<QLabel*>(QStringLiteral("timeLabel"));
    QLabel* hint = popup->findChild<QLabel*>(QStringLiteral("usageHint"));
    QSignalSpy picked{popup, &TimePickerPopup::picked};
    QSignalSpy cancelled{popup, &TimePickerPopup::cancelled};

    Rig()
    {
        // The field starts well inside the window, which leaves room on its left for a wider popup
        // whose right edge lines up with it.
        window.setGeometry(100, 100, 300, 60);
        field->setGeometry(150, 10, 120, 24);
    }

    // A missing part should fail the test with a message, not crash it, so tests check this before
    // they use the pointers.
    bool Found() const { return face && am && pm && set && timeLabel && hint; }

    // Returns false if either window is not exposed in time. It can be called again on the same
    // Rig after the popup has closed, which the cancel test uses to look for leftover state.
    bool Open(QTime initial)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        popup->popup(field, initial);
        return QTest::qWaitForWindowExposed(popup);
    }

    // Left sets the hour and right the minute: 90 degrees means 3 o'clock with the left button and
    // minute 15 with the right.
    void Click(Qt::MouseButton button, double degrees, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(face, button, modifiers, FacePoint(face, degrees));
    }

    void DragTo(Qt::MouseButton held, double degrees)
    {
        const QPoint at = FacePoint(face, degrees);
        // In a move event no button has just changed, so the button is NoButton and the held one
        // is passed in the set of pressed buttons, where a drag handler looks for it.
        QMouseEvent move(QEvent::MouseMove, at, face->mapToGlobal(at), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(face, &move);
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Through the window system, so the key reaches whatever the popup
        // routes it to, not straight into its keyPressEvent.
        QTest::keyClick(popup->windowHandle(), key, modifiers);
    }
};

// The ways of closing without a choice. They pass through the test table as int and are cast back
// in the test.
enum class CancelBy { Escape, ClickOutside, ApplicationInactive };

}  // namespace

class TimePickerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a private slot as a test, and one with a matching _data slot once per row of
    // that table. Both names must stay in step.
    void clicksThenSetPickAfternoonTime();
    void cancelPathsEmitCancelledOnce_data();
    void cancelPathsEmitCancelledOnce();
    void reopeningWhileOpenCancelsTheEarlierCall();
    void enterCommits_data();
    void enterCommits();
    void ctrlRightClickSnapsToFiveMinutes_data();
    void ctrlRightClickSnapsToFiveMinutes();
    void draggingHands_data();
    void draggingHands();
    void halfToggles_data();
    void halfToggles();
    void initialTimeAndLabel_data();
    void initialTimeAndLabel();
    void placement_data();
    void placement();
    void opensRightAlignedUnderTheField();
    void usageHintFollowsThePointer_data();
    void usageHintFollowsThePointer();
    void outsideClickIsNotReplayed();
    void fontComesFromTheParent();
};

void TimePickerTest::clicksThenSetPickAfternoonTime()
{
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(QTime(10, 40)));
    // Switching to the afternoon first shows that later clicks on the face keep the chosen half of
    // the day.
    rig.pm->click();
    QCOMPARE(rig.popup->pickedTime(), QTime(22, 40));

    // 90 / 30 = 3, which in the afternoon half is 15, and the minute 40 stays.
    rig.Click(Qt::LeftButton, 90.0);
    QCOMPARE(rig.popup->pickedTime(), QTime(15, 40));
    // 150 / 6 = 25, so only the minute changes and the hour hand stays at 15.
    rig.Click(Qt::RightButton, 150.0);
    QCOMPARE(rig.popup->pickedTime(), QTime(15, 25));
    QCOMPARE(rig.timeLabel->text(), QStringLiteral("3:25"));
    // Changes on the face are provisional; nothing is emitted until the set button is clicked.
    QCOMPARE(rig.picked.count(), 0);

    QTest::mouseClick(rig.set, Qt::LeftButton);
    QCOMPARE(rig.picked.count(), 1);
    QCOMPARE(rig.picked.at(0).at(0).value<QTime>(), QTime(15, 25, 0));
    QCOMPARE(rig.cancelled.count(), 0);
    QVERIFY(!rig.popup->isVisible());
}

void TimePickerTest::cancelPathsEmitCancelledOnce_data()
{
    QTest::addColumn<int>("path");
    QTest::newRow("escape") << int(CancelBy::Escape);
    QTest::newRow("click outside") << int(CancelBy::ClickOutside);
    QTest::newRow("application inactive") << int(CancelBy::ApplicationInactive);
}

void TimePickerTest::cancelPathsEmitCancelledOnce()
{
    QFETCH(int, path);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(QTime(8, 30)));
    // Moves the time away from 8:30 to 3:25, so that the reopening below can show that cancelled
    // changes are thrown away.
    rig.Click(Qt::LeftButton, 90.0);
    rig.Click(Qt::RightButton, 150.0);
    QCOMPARE(rig.popup->pickedTime(), QTime(3, 25));

    switch (static_cast<CancelBy>(path)) {
    case CancelBy::Escape:
        rig.Key(Qt::Key_Escape);
        break;
    case CancelBy::ClickOutside:
        // The point lies left of and below the popup but is sent to its window, as happens when an
        // open popup receives the mouse input from outside its bounds.
        QTest::mouseClick(rig.popup->windowHandle(), Qt::LeftButton, {},
                          QPoint(-20, rig.popup->height() + 20));
        break;
    case CancelBy::ApplicationInactive:
        // Emitting the application's own signal imitates a switch to another program without
        // needing one.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        break;
    }
    QTRY_VERIFY(!rig.popup->isVisible());
    // Hiding may be reached by more than one route while closing, so the count guards against a
    // second cancelled signal.
    QCOMPARE(rig.cancelled.count(), 1);
    QCOMPARE(rig.picked.count(), 0);

    QVERIFY(rig.Open(QTime(8, 30)));
    // A fresh opening starts from the time passed in, not from the abandoned 3:25, and does not
    // emit anything itself.
    QCOMPARE(rig.popup->pickedTime(), QTime(8, 30));
    QCOMPARE(rig.timeLabel->text(), QStringLiteral("8:30"));
    QCOMPARE(rig.cancelled.count(), 1);
}

void TimePickerTest::reopeningWhileOpenCancelsTheEarlierCall()
{
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(QTime(8, 30)));
    // The second call replaces the first without closing the popup: the first caller gets
    // cancelled, and the later Return belongs to the second alone.
    rig.popup->popup(rig.field, QTime(9, 45));
    QCOMPARE(rig.cancelled.count(), 1);
    QVERIFY(rig.popup->isVisible());
    QCOMPARE(rig.popup->pickedTime(), QTime(9, 45));

    rig.Key(Qt::Key_Return);
    QCOMPARE(rig.picked.count(), 1);
    QCOMPARE(rig.cancelled.count(), 1);
}

void TimePickerTest::enterCommits_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");
    QTest::newRow("return") << int(Qt::Key_Return) << QString();
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << QString();
    // A focused button could take Return for itself. The expected 7:25 shows that the key commits
    // the time and does not switch to 19:25.
    QTest::newRow("return with a toggle focused") << int(Qt::Key_Return) << QStringLiteral("pmButton");
}

void TimePickerTest::enterCommits()
{
    QFETCH(int, key);
    QFETCH(QString, focused);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(QTime(7, 10)));
    if (!focused.isEmpty())
        rig.popup->findChild<QWidget*>(focused)->setFocus();
    // Changes 7:10 to 7:25, so the emitted time must come from the face and not from the initial
    // value.
    rig.Click(Qt::RightButton, 150.0);

    rig.Key(static_cast<Qt::Key>(key));
    QCOMPARE(rig.picked.count(), 1);
    QCOMPARE(rig.picked.at(0).at(0).value<QTime>(), QTime(7, 25));
    QCOMPARE(rig.cancelled.count(), 0);
    QVERIFY(!rig.popup->isVisible());
}

void TimePickerTest::ctrlRightClickSnapsToFiveMinutes_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("minute");
    // 138 / 6 = 23, kept as it is without Ctrl. With Ctrl the nearest multiple of five is taken:
    // 23 gives 25, and 132 / 6 = 22 gives 20.
    QTest::newRow("plain click keeps minute 23") << 138.0 << false << 23;
    QTest::newRow("ctrl rounds 23 up to 25") << 138.0 << true << 25;
    QTest::newRow("ctrl rounds 22 down to 20") << 132.0 << true << 20;
    // 348 / 6 = 58 rounds to 60, which is shown as minute 0. The hour stays 10, because a click
    // does not carry as a drag does.
    QTest::newRow("ctrl rounds 58 to the hour") << 348.0 << true << 0;
}

void TimePickerTest::ctrlRightClickSnapsToFiveMinutes()
{
    QFETCH(double, degrees);
    QFETCH(bool, ctrl);
    QFETCH(int, minute);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(QTime(10, 40)));
    rig.Click(Qt::RightButton, degrees, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(rig.popup->pickedTime(), QTime(10, minute));
}

void TimePickerTest::draggingHands_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<int>("button");
    // The first angle is where the button goes down, the rest are moves.
    QTest::addColumn<QList<double>>("path");
    QTest::addColumn<QTime>("expected");
    const int right = Qt::RightButton;
    const int left = Qt::LeftButton;
    // The angles are minutes 55, 59 and 5. Passing 12 clockwise during the drag carries into the
    // hour, so 10:55 ends at 11:05.
    QTest::newRow("minute 55 past 12 to 5 adds an hour")
        << QTime(10, 55) << right << QList<double>{330, 354, 30} << QTime(11, 5);
    QTest::newRow("minute 5 back past 12 to 55 takes an hour")
        << QTime(11, 5) << right << QList<double>{30, 6, 330} << QTime(10, 55);
    // The first move carries forward to 11:05 and the second takes it back, so the carries must
    // cancel out.
    QTest::newRow("there and back again") << QTime(10, 55) << right
                                          << QList<double>{330, 30, 330} << QTime(10, 55);
    // The carry runs over all 24 hours: 23 becomes 0, and the half changes from afternoon to
    // morning with it.
    QTest::newRow("forward past midnight") << QTime(23, 55) << right << QList<double>{330, 30}
                                           << QTime(0, 5);
    QTest::newRow("back past midnight") << QTime(0, 5) << right << QList<double>{30, 330}
                                        << QTime(23, 55);
    QTest::newRow("forward past noon") << QTime(11, 50) << right << QList<double>{300, 60}
                                       << QTime(12, 10);
    // Minutes 20, 30 and 50 never pass 12, so even a large jump between two moves must leave the
    // hour alone.
    QTest::newRow("sweep within the hour") << QTime(10, 20) << right
                                           << QList<double>{120, 180, 300} << QTime(10, 50);
    // The press jumps from minute 55 to 5 like a plain click. Only moves after it are compared
    // with the previous minute, hence 10:05 and not 11:05.
    QTest::newRow("a press alone does not carry") << QTime(10, 55) << right << QList<double>{30}
                                                  << QTime(10, 5);
    // 90 and 120 degrees are hours 3 and 4; the minute 55 is not touched by the left button.
    QTest::newRow("left drag turns the hour") << QTime(10, 55) << left << QList<double>{90, 120}
                                              << QTime(4, 55);
    // The hour hand goes from 11 to 12 within the afternoon, which is 12:30. Unlike the minute
    // hand, it never changes the half of the day.
    QTest::newRow("left drag past 12 stays in the afternoon")
        << QTime(23, 30) << left << QList<double>{330, 0} << QTime(12, 30);
}

void TimePickerTest::draggingHands()
{
    QFETCH(QTime, start);
    QFETCH(int, button);
    QFETCH(QList<double>, path);
    QFETCH(QTime, expected);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(start));
    const auto held = static_cast<Qt::MouseButton>(button);
    // The first angle is used up by the press, so the moves start at index 1. Releasing at the
    // last angle adds no further movement.
    QTest::mousePress(rig.face, held, {}, FacePoint(rig.face, path.first()));
    for (qsizetype i = 1; i < path.size(); ++i)
        rig.DragTo(held, path.at(i));
    QTest::mouseRelease(rig.face, held, {}, FacePoint(rig.face, path.last()));

    QCOMPARE(rig.popup->pickedTime(), expected);
    // A carry past noon or midnight has to switch the toggles as well, or they would contradict
    // the time.
    const bool afternoon = expected.hour() >= 12;
    QCOMPARE(rig.pm->isChecked(), afternoon);
    QCOMPARE(rig.am->isChecked(), !afternoon);
}

void TimePickerTest::halfToggles_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("morning to afternoon") << QTime(3, 25) << QStringLiteral("pmButton")
                                          << QTime(15, 25);
    QTest::newRow("afternoon to morning") << QTime(15, 25) << QStringLiteral("amButton")
                                          << QTime(3, 25);
    // A toggle shifts the time by twelve hours, so hour 0 becomes 12 and back. The hours shown as
    // 12 are where a mistake in this would appear.
    QTest::newRow("just after midnight to just after noon")
        << QTime(0, 5) << QStringLiteral("pmButton") << QTime(12, 5);
    QTest::newRow("noon to midnight") << QTime(12, 0) << QStringLiteral("amButton")
                                      << QTime(0, 0);
    // Clicking the half that is already chosen must neither uncheck it nor add another twelve
    // hours.
    QTest::newRow("afternoon again changes nothing") << QTime(15, 25) << QStringLiteral("pmButton")
                                                     << QTime(15, 25);
}

void TimePickerTest::halfToggles()
{
    QFETCH(QTime, start);
    QFETCH(QString, button);
    QFETCH(QTime, expected);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(start));
    QTest::mouseClick(rig.popup->findChild<QPushButton*>(button), Qt::LeftButton);

    QCOMPARE(rig.popup->pickedTime(), expected);
    QCOMPARE(rig.pm->isChecked(), expected.hour() >= 12);
    QCOMPARE(rig.am->isChecked(), expected.hour() < 12);
}

void TimePickerTest::initialTimeAndLabel_data()
{
    QTest::addColumn<QTime>("initial");
    QTest::addColumn<QTime>("picked");
    QTest::addColumn<QString>("label");
    // The label uses a 12-hour clock and does not show the half, so 0:05 and 12:05 would both read
    // "12:05". That is why the rows also compare the picked time.
    QTest::newRow("just after midnight reads 12") << QTime(0, 5) << QTime(0, 5)
                                                  << QStringLiteral("12:05");
    QTest::newRow("noon") << QTime(12, 0) << QTime(12, 0) << QStringLiteral("12:00");
    QTest::newRow("afternoon") << QTime(15, 25) << QTime(15, 25) << QStringLiteral("3:25");
    QTest::newRow("morning, no leading zero") << QTime(9, 7) << QTime(9, 7)
                                              << QStringLiteral("9:07");
    // Seconds are cut off, not rounded; rounding 23:59:59.999 would move on to midnight.
    QTest::newRow("seconds dropped") << QTime(23, 59, 59, 999) << QTime(23, 59)
                                     << QStringLiteral("11:59");
    // A null QTime is not a valid time, so it has to be replaced by midnight before the hands and
    // label can use it.
    QTest::newRow("null time opens at midnight") << QTime() << QTime(0, 0)
                                                 << QStringLiteral("12:00");
}

void TimePickerTest::initialTimeAndLabel()
{
    QFETCH(QTime, initial);
    QFETCH(QTime, picked);
    QFETCH(QString, label);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(initial));
    QCOMPARE(rig.popup->pickedTime(), picked);
    QCOMPARE(rig.timeLabel->text(), label);
}

void TimePickerTest::placement_data()
{
    QTest::addColumn<QRect>("field");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    // The first row lines up the right edges, 300 + 120 - 140 = 280, and puts the top just under
    // the field, 100 + 24 = 124.
    const QRect screen(0, 0, 800, 600);
    // The popup is 140 x 250 throughout.
    QTest::newRow("room below: below, right edges equal")
        << QRect(300, 100, 120, 24) << screen << QPoint(280, 124);
    // 326 + 24 + 250 = 600, exactly the screen height, which still counts as room. One pixel
    // lower, in the next row, it would be 601, so the popup goes above at 327 - 250 = 77.
    QTest::newRow("just room below") << QRect(300, 326, 120, 24) << screen << QPoint(280, 350);
    QTest::newRow("no room below: above") << QRect(300, 327, 120, 24) << screen
                                          << QPoint(280, 77);
    // 10 + 60 - 140 = -70 is off the screen and is moved to 0.
    QTest::newRow("near the left edge: kept inside") << QRect(10, 100, 60, 24) << screen
                                                     << QPoint(0, 124);
    // 700 + 200 - 140 = 760 would leave the popup ending at 900, so it is moved to 800 - 140 =
    // 660.
    QTest::newRow("past the right edge: kept inside") << QRect(700, 100, 200, 24) << screen
                                                      << QPoint(660, 124);
    // The limits come from the screen passed in: the left edge 725 is raised to 800, and since 700
    // + 24 + 250 is beyond 768, the top becomes 700 - 250 = 450.
    QTest::newRow("second screen: its own left edge and bottom")
        << QRect(805, 700, 60, 24) << QRect(800, 0, 1024, 768) << QPoint(800, 450);
}

void TimePickerTest::placement()
{
    QFETCH(QRect, field);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(TimePickerPopup::Placement(field, QSize(140, 250), screen), expected);
}

void TimePickerTest::opensRightAlignedUnderTheField()
{
    Rig rig;
    QVERIFY(rig.Open(QTime(12, 0)));
    const QRect field(rig.field->mapToGlobal(QPoint(0, 0)), rig.field->size());
    QCOMPARE(rig.popup->geometry().right(), field.right());
    // QRect::bottom() is the last row inside the rectangle, so the popup touches the field when
    // its top is one more than that.
    QCOMPARE(rig.popup->geometry().top(), field.bottom() + 1);
}

void TimePickerTest::usageHintFollowsThePointer_data()
{
    QTest::addColumn<bool>("closeInstead");
    QTest::newRow("hidden when the pointer leaves") << false;
    QTest::newRow("hidden when the popup closes") << true;
}

void TimePickerTest::usageHintFollowsThePointer()
{
    QFETCH(bool, closeInstead);
    Rig rig;
    QVERIFY(rig.Found());
    QVERIFY(rig.Open(QTime(12, 0)));
    QVERIFY(!rig.hint->isVisible());

    const QPointF at = rig.face->rect().center();
    // Sent by hand, because the real pointer does not have to be over the face. It carries the
    // same point in face, popup and screen coordinates.
    QEnterEvent enter(at, rig.face->mapTo(rig.popup, at), rig.face->mapToGlobal(at));
    QApplication::sendEvent(rig.face, &enter);
    QVERIFY(rig.hint->isVisible());
    QCOMPARE(rig.hint->text(), QStringLiteral("按住左键移动鼠标调整时，按住右键移动鼠标调整分钟"));
    // The hint hangs directly under the popup, left edges equal, which is why it can cover none of
    // the clock.
    QCOMPARE(rig.hint->geometry().topLeft(), rig.popup->geometry().bottomLeft() + QPoint(0, 1));

    if (closeInstead) {
        // No leave event is sent on this path, so closing the popup has to hide the hint by
        // itself.
        rig.Key(Qt::Key_Escape);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(rig.face, &leave);
        // Leaving the face hides only the hint; checking that the popup is still open rules out
        // that the hint vanished with it.
        QVERIFY(rig.popup->isVisible());
    }
    QVERIFY(!rig.hint->isVisible());
}

void TimePickerTest::outsideClickIsNotReplayed()
{
    // Qt replays the closing click only after a successful mouse grab, which
    // the offscreen platform cannot make; so the flag that stops the replay
    // is all there is to check here.
    Rig rig;
    QVERIFY(rig.popup->testAttribute(Qt::WA_NoMouseReplay));
}

void TimePickerTest::fontComesFromTheParent()
{
    Rig rig;
    QVERIFY(rig.Found());
    QFont font = rig.window.font();
    // The size is changed after the popup has been built, so the popup must follow later changes
    // and not just copy the font once. Qt does not pass fonts on to child windows unless asked to.
    font.setPointSize(font.pointSize() + 7);
    rig.window.setFont(font);
    QCOMPARE(rig.timeLabel->font().pointSize(), font.pointSize());
    QCOMPARE(rig.hint->font().pointSize(), font.pointSize());
}

}  // namespace kongju

// Creates the application object and runs the class. It stands outside the namespace, hence the
// full name, and the moc include after it is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(kongju::TimePickerTest)
#include "time_picker_test.moc"

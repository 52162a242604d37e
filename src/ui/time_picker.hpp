#pragma once
// A popup for picking a time of day with the mouse on a clock face: the left
// button turns the hour hand, the right button the minute hand. It only
// reports; the field that opened it decides what to do with the answer.

#include <QTime>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kongju {

// The dial. It shows a time and turns mouse positions into dial readings;
// what a reading does to the time is up to the popup.
class ClockFace : public QWidget {
    Q_OBJECT

public:
    explicit ClockFace(QWidget* parent = nullptr);

    void SetTime(QTime time);
    QTime Time() const { return time_; }

    // Clockwise angle from 12 o'clock around `centre`, degrees in [0, 360).
    static double AngleAt(QPointF centre, QPointF point);

signals:
    // Hour mark nearest the pointer, 0 (the 12) to 11.
    void hourAimed(int dialHour);
    // Minute mark nearest the pointer, 0 to 59 (a multiple of 5 while Ctrl
    // is held); `dragging` is false for the press that starts a drag.
    void minuteAimed(int minute, bool dragging);
    void hoverChanged(bool over);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double AngleOf(QPointF point) const;
    void Aim(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool dragging);

    QTime time_{0, 0};
};

class TimePickerPopup : public QWidget {
    Q_OBJECT

public:
    explicit TimePickerPopup(QWidget* parent = nullptr);

    // Opens below `field` (above when the screen has no room below) showing
    // `initial` without its seconds; an invalid time opens at 0:00. Calling it
    // again while open cancels the earlier opening first.
    void popup(QWidget* field, QTime initial);

    QTime pickedTime() const { return time_; }
    // What the last popup() was given, invalid counted as 0:00.
    QTime initialTime() const { return initial_; }

    // Top-left corner for a popup of `popupSize` right-aligned under the
    // field: below it when that fits the screen, else above it when that
    // fits, else on the side with more room; never past the screen's left or
    // right edge.
    static QPoint Placement(const QRect& fieldGlobal, const QSize& popupSize,
                            const QRect& screenAvailable);

signals:
    // One of the two per popup() call.
    void picked(QTime time);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetTime(QTime time);
    void SetAfternoon(bool afternoon);
    void AimHour(int dialHour);
    void AimMinute(int minute, bool dragging);
    void ShowHint(bool show);
    void Commit();

    ClockFace* face_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QPushButton* amButton_ = nullptr;
    QPushButton* pmButton_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QLabel* hint_ = nullptr;
    QTime time_{0, 0};
    QTime initial_{0, 0};
    // Between popup() and its answer; keeps the answer to exactly one signal
    // however the popup gets closed.
    bool open_ = false;
};

}  // namespace kongju

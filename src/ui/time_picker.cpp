#include "ui/time_picker.hpp"

#include <QButtonGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kongju {
namespace {

constexpr int kFaceSide = 120;

// 12-hour reading as printed on the clock: 0:05 reads 12:05, 15:25 reads 3:25.
QString TwelveHourText(QTime time)
{
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2").arg(hour).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QPointF OnCircle(double degrees, double radius)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {radius * std::sin(radians), -radius * std::cos(radians)};
}

}  // namespace

ClockFace::ClockFace(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kFaceSide, kFaceSide);
}

void ClockFace::SetTime(QTime time)
{
    if (time == time_)
        return;
    time_ = time;
    update();
}

double ClockFace::AngleAt(QPointF centre, QPointF point)
{
    const QPointF d = point - centre;
    // atan2(x, -y) turns screen coordinates (y down) into a bearing from 12.
    double degrees = std::atan2(d.x(), -d.y()) * 180.0 / std::numbers::pi;
    if (degrees < 0)
        degrees += 360.0;
    return degrees >= 360.0 ? 0.0 : degrees;
}

double ClockFace::AngleOf(QPointF point) const
{
    return AngleAt(QPointF(width() / 2.0, height() / 2.0), point);
}

void ClockFace::Aim(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                    bool dragging)
{
    const double angle = AngleOf(point);
    if (button == Qt::LeftButton) {
        emit hourAimed(static_cast<int>(std::lround(angle / 30.0)) % 12);
        return;
    }
    // Rounding the angle straight to 30-degree steps keeps Ctrl's snap to the
    // nearest 5 minutes, not the nearest 5 of an already rounded minute.
    const int minute = modifiers.testFlag(Qt::ControlModifier)
                           ? static_cast<int>(std::lround(angle / 30.0)) * 5 % 60
                           : static_cast<int>(std::lround(angle / 6.0)) % 60;
    emit minuteAimed(minute, dragging);
}

void ClockFace::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Aim(event->position(), event->button(), event->modifiers(), false);
    event->accept();
}

void ClockFace::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::MouseButtons held = event->buttons();
    if (!(held & (Qt::LeftButton | Qt::RightButton))) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (held & Qt::LeftButton)
        Aim(event->position(), Qt::LeftButton, event->modifiers(), true);
    if (held & Qt::RightButton)
        Aim(event->position(), Qt::RightButton, event->modifiers(), true);
    event->accept();
}

void ClockFace::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void ClockFace::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

void ClockFace::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double radius = std::min(width(), height()) / 2.0 - 1.5;
    painter.translate(width() / 2.0, height() / 2.0);

    painter.setPen(QPen(pal.color(QPalette::WindowText), 1.5));
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawEllipse(QPointF(0, 0), radius, radius);

    for (int mark = 0; mark < 12; ++mark) {
        // Quarter marks are longer so the dial reads at a glance.
        const double inner = radius - (mark % 3 == 0 ? 9.0 : 5.0);
        painter.drawLine(OnCircle(mark * 30.0, inner), OnCircle(mark * 30.0, radius - 2.0));
    }

    painter.setPen(pal.color(QPalette::Text));
    for (int number = 1; number <= 12; ++number) {
        const QPointF at = OnCircle(number * 30.0, radius * 0.70);
        painter.drawText(QRectF(at.x() - 12.0, at.y() - 9.0, 24.0, 18.0), Qt::AlignCenter,
                         QString::number(number));
    }

    const double hourAngle = (time_.hour() % 12) * 30.0 + time_.minute() * 0.5;
    const double minuteAngle = time_.minute() * 6.0;
    painter.setPen(QPen(pal.color(QPalette::WindowText), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), OnCircle(hourAngle, radius * 0.48));
    painter.setPen(QPen(pal.color(QPalette::Highlight), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), OnCircle(minuteAngle, radius * 0.80));
    painter.setPen(Qt::NoPen);
    painter.setBrush(pal.color(QPalette::WindowText));
    painter.drawEllipse(QPointF(0, 0), 3.0, 3.0);
}

TimePickerPopup::TimePickerPopup(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    // The click that closes the popup from outside only closes it; replaying
    // it would also press whatever lies under it, e.g. another time field.
    setAttribute(Qt::WA_NoMouseReplay);
    // A window takes the application font unless told to follow its parent.
    setAttribute(Qt::WA_WindowPropagation);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    column->setSizeConstraint(QLayout::SetFixedSize);

    timeLabel_ = new QLabel(this);
    timeLabel_->setObjectName(QStringLiteral("timeLabel"));
    timeLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(timeLabel_);

    face_ = new ClockFace(this);
    face_->setObjectName(QStringLiteral("face"));
    column->addWidget(face_, 0, Qt::AlignHCenter);

    amButton_ = new QPushButton(QStringLiteral("上午"), this);
    amButton_->setObjectName(QStringLiteral("amButton"));
    pmButton_ = new QPushButton(QStringLiteral("下午"), this);
    pmButton_->setObjectName(QStringLiteral("pmButton"));
    auto* halves = new QButtonGroup(this);
    for (QPushButton* button : {amButton_, pmButton_}) {
        button->setCheckable(true);
        halves->addButton(button);
    }
    auto* halfRow = new QHBoxLayout;
    halfRow->addWidget(amButton_);
    halfRow->addWidget(pmButton_);
    column->addLayout(halfRow);

    setButton_ = new QPushButton(QStringLiteral("设置"), this);
    setButton_->setObjectName(QStringLiteral("setButton"));
    column->addWidget(setButton_);

    hint_ = new QLabel(QStringLiteral("按住左键移动鼠标调整时，按住右键移动鼠标调整分钟"), this,
                        Qt::ToolTip);
    hint_->setObjectName(QStringLiteral("usageHint"));
    hint_->setAttribute(Qt::WA_WindowPropagation);
    hint_->setAttribute(Qt::WA_ShowWithoutActivating);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setForegroundRole(QPalette::ToolTipText);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->setAutoFillBackground(true);
    hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
    hint_->setMargin(2);

    connect(face_, &ClockFace::hourAimed, this, &TimePickerPopup::AimHour);
    connect(face_, &ClockFace::minuteAimed, this, &TimePickerPopup::AimMinute);
    connect(face_, &ClockFace::hoverChanged, this, &TimePickerPopup::ShowHint);
    connect(amButton_, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            SetAfternoon(false);
    });
    connect(pmButton_, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            SetAfternoon(true);
    });
    connect(setButton_, &QPushButton::clicked, this, &TimePickerPopup::Commit);
    // Switching to another application leaves no popup behind.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && isVisible())
                    close();
            });

    SetTime(time_);
}

QPoint TimePickerPopup::Placement(const QRect& fieldGlobal, const QSize& popupSize,
                                  const QRect& screenAvailable)
{
    const int below = fieldGlobal.y() + fieldGlobal.height();
    const int above = fieldGlobal.y() - popupSize.height();
    const int roomBelow = screenAvailable.y() + screenAvailable.height() - below;
    const int roomAbove = fieldGlobal.y() - screenAvailable.y();
    int y = below;
    if (roomBelow < popupSize.height()) {
        if (roomAbove >= popupSize.height() || roomAbove > roomBelow)
            y = above;
    }

    int x = fieldGlobal.x() + fieldGlobal.width() - popupSize.width();
    x = std::min(x, screenAvailable.x() + screenAvailable.width() - popupSize.width());
    // Applied last so that a popup wider than the screen keeps its left part.
    x = std::max(x, screenAvailable.x());
    return {x, y};
}

void TimePickerPopup::popup(QWidget* field, QTime initial)
{
    if (open_) {
        open_ = false;
        hide();
        emit cancelled();
    }
    initial_ = initial.isValid() ? initial : QTime(0, 0);
    SetTime(QTime(initial_.hour(), initial_.minute()));

    adjustSize();
    QRect fieldGlobal(QCursor::pos(), QSize(0, 0));
    QScreen* screen = QGuiApplication::screenAt(fieldGlobal.topLeft());
    if (field) {
        fieldGlobal = QRect(field->mapToGlobal(QPoint(0, 0)), field->size());
        screen = field->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // setGeometry rather than move: move() places a window's frame, and a
    // platform that thinks a popup has one would shift it off the field.
    if (screen)
        setGeometry(QRect(Placement(fieldGlobal, size(), screen->availableGeometry()), size()));

    open_ = true;
    show();
}

void TimePickerPopup::SetTime(QTime time)
{
    time_ = time;
    face_->SetTime(time);
    timeLabel_->setText(TwelveHourText(time));
    // Re-enters SetAfternoon through toggled(); the half already matches, so
    // nothing changes there.
    (time.hour() >= 12 ? pmButton_ : amButton_)->setChecked(true);
}

void TimePickerPopup::SetAfternoon(bool afternoon)
{
    if ((time_.hour() >= 12) == afternoon)
        return;
    SetTime(QTime((time_.hour() + 12) % 24, time_.minute()));
}

void TimePickerPopup::AimHour(int dialHour)
{
    const int half = time_.hour() >= 12 ? 12 : 0;
    SetTime(QTime(half + dialHour, time_.minute()));
}

void TimePickerPopup::AimMinute(int minute, bool dragging)
{
    int hour = time_.hour();
    if (dragging) {
        // The hand swept past 12 rather than jumped there: the hour goes
        // with it, as on a real clock.
        const int from = time_.minute();
        if (from >= 45 && minute < 15)
            hour = (hour + 1) % 24;
        else if (from < 15 && minute >= 45)
            hour = (hour + 23) % 24;
    }
    SetTime(QTime(hour, minute));
}

void TimePickerPopup::ShowHint(bool show)
{
    if (!show || !isVisible()) {
        hint_->hide();
        return;
    }
    hint_->adjustSize();
    hint_->setGeometry(QRect(mapToGlobal(QPoint(0, height())), hint_->size()));
    hint_->show();
}

void TimePickerPopup::Commit()
{
    if (!open_)
        return;
    // Cleared first so that closing is not taken for a cancel.
    open_ = false;
    const QTime time = time_;
    close();
    emit picked(time);
}

void TimePickerPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Commit();
        event->accept();
        return;
    case Qt::Key_Escape:
        close();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TimePickerPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    hint_->hide();
    // Escape, a click outside, losing the application's activation: every way
    // out except Commit() ends up here.
    if (open_) {
        open_ = false;
        emit cancelled();
    }
}

void TimePickerPopup::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kongju

#include "ui/time_edit.hpp"

#include "calc/flight_time.hpp"
#include "ui/time_picker.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace kongju {
namespace {

constexpr long long kHourMs = 3600000;
constexpr long long kMinuteMs = 60000;

double DaysOf(long long msOfDay)
{
    const long long ms = ((msOfDay % kMsPerDay) + kMsPerDay) % kMsPerDay;  // wrap within the day
    return TimeOfDay(0, 0, 0, static_cast<int>(ms));
}

}  // namespace

TimeEdit::TimeEdit(const LocaleFormats* formats, Clock clock, QWidget* parent)
    : QLineEdit(parent),
      formats_(formats),
      clock_(std::move(clock)),
      arrow_(new QToolButton(this))
{
    report_ = ModalErrorReporter(this);
    arrow_->setArrowType(Qt::DownArrow);
    arrow_->setFocusPolicy(Qt::NoFocus);
    arrow_->setCursor(Qt::ArrowCursor);
    arrow_->setAutoRaise(true);
    arrow_->setAccessibleName(tr("选择时间"));
    connect(arrow_, &QToolButton::clicked, this, &TimeEdit::showPicker);

    connect(this, &QLineEdit::textEdited, this, &TimeEdit::ReadTypedText);
}

double TimeEdit::Time() const
{
    return value_ - std::trunc(value_);
}

void TimeEdit::SetTime(double days)
{
    value_ = days;
    set_ = true;
    normalised_ = false;
    unreadable_ = false;
    setText(FormatShortTime(days, *formats_));
}

void TimeEdit::ReadTypedText(const QString& text)
{
    const TimeReading reading = ReadTimeText(text, *formats_);
    unreadable_ = reading.status == TimeReading::Status::TooLarge;
    if (unreadable_)
        return;  // the value keeps its last content
    value_ = reading.value;
    set_ = reading.status == TimeReading::Status::Read;
    normalised_ = reading.normalised;
}

void TimeEdit::ShowDisplayForm()
{
    if (value_ == 0 && (!set_ || normalised_)) {
        set_ = false;
        setText(QString());
    } else {
        setText(FormatShortTime(value_, *formats_));
    }
    normalised_ = false;
}

void TimeEdit::Step(long long milliseconds)
{
    const long long from = set_ ? TimeOfDayMs(value_) : clock_().time().msecsSinceStartOfDay();
    SetTime(DaysOf(from + milliseconds));
}

void TimeEdit::showPicker()
{
    if (!picker_) {
        // Made on first use: most sessions never open it, and start-up is
        // quicker without two popups' worth of widgets.
        picker_ = new TimePickerPopup(this);
        connect(picker_, &TimePickerPopup::picked, this, [this](QTime time) {
            SetTime(TimeOfDay(time.hour(), time.minute(), 0, 0));
            setFocus(Qt::PopupFocusReason);
        });
    }
    const QTime shown = set_ ? QTime::fromMSecsSinceStartOfDay(TimeOfDayMs(value_)) : clock_().time();
    picker_->popup(this, shown);
}

void TimeEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (key == Qt::Key_F4 || (alt && key == Qt::Key_Down)) {
        showPicker();
        return event->accept();
    }
    switch (key) {
    case Qt::Key_PageUp: Step(kHourMs); return event->accept();
    case Qt::Key_PageDown: Step(-kHourMs); return event->accept();
    case Qt::Key_Up: Step(kMinuteMs); return event->accept();
    case Qt::Key_Down: Step(-kMinuteMs); return event->accept();
    default: break;
    }

    const QString typed = event->text();
    if (typed.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        const QChar c = typed.front();
        if (c != formats_->timeSeparator) {
            if (c == u'+' || c == u'=') {
                Step(kHourMs);
                return event->accept();
            }
            if (c == u'-' || c == u'_') {
                Step(-kHourMs);
                return event->accept();
            }
        }
        const bool marker = formats_->amMarker.contains(c) || formats_->pmMarker.contains(c);
        if (c.isLetter() && !QStringLiteral("AaMmPp").contains(c) && !marker) {
            QApplication::beep();
            emit refused();
            return event->accept();
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TimeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    if (unreadable_) {
        // Shown after the focus change has finished; the text stays for the
        // user to mend.
        QTimer::singleShot(0, this, [this] {
            report_(QString::fromLatin1(kDateRangeMessage));
            setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    ShowDisplayForm();
}

void TimeEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const int side = height() - 4;
    arrow_->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side, 0);
}

void TimeEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        arrow_->setEnabled(isEnabled());
}

}  // namespace kongju

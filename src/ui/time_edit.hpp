#pragma once
// A time-of-day field. Unlike a number field it keeps a value beside its
// text: typing re-reads the whole text at once, while a program write keeps
// the exact double (seconds and a day part included) and only shows hours
// and minutes.

#include "text/locale_formats.hpp"
#include "text/time_text.hpp"
#include "ui/clock.hpp"
#include "ui/error_box.hpp"

#include <QLineEdit>

class QToolButton;

namespace kongju {

class TimePickerPopup;

class TimeEdit : public QLineEdit {
    Q_OBJECT
public:
    // `formats` must outlive the field.
    TimeEdit(const LocaleFormats* formats, Clock clock, QWidget* parent = nullptr);

    // Time of day in days: the value's fraction (toward zero). Blank reads 0.
    double Time() const;
    // Keeps `days` as it is and shows its time of day, also 0:00 for 0.
    void SetTime(double days);

    double value() const { return value_; }
    bool isTimeSet() const { return set_; }

    // Where "Date is beyond valid date range" goes; a modal box by default.
    void setErrorReporter(ErrorReporter reporter) { report_ = std::move(reporter); }

    // Opens the clock-face picker under the field.
    void showPicker();
    // Null until the picker is first opened.
    TimePickerPopup* picker() const { return picker_; }

signals:
    void refused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReadTypedText(const QString& text);
    void Step(long long milliseconds);
    void ShowDisplayForm();

    const LocaleFormats* formats_;
    Clock clock_;
    ErrorReporter report_;
    QToolButton* arrow_;
    TimePickerPopup* picker_ = nullptr;
    double value_ = 0;
    bool set_ = false;
    bool normalised_ = false;
    bool unreadable_ = false;  // the text holds a field above 65535
};

}  // namespace kongju

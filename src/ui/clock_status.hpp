#pragma once
// A sunken pane showing the current date and time. All panes share one
// 500 ms poll; a pane repaints only when its text changes, so about once a
// second.

#include "text/locale_formats.hpp"
#include "ui/clock.hpp"

#include <QFrame>

namespace kongju {

class ClockStatus : public QFrame {
    Q_OBJECT
public:
    // `formats` must outlive the pane.
    ClockStatus(const LocaleFormats* formats, Clock clock, QWidget* parent = nullptr);
    ~ClockStatus() override;

    // Recomputes the text from the clock; repaints only if it changed.
    void Refresh();
    QString text() const { return text_; }

    static constexpr int kPollMs = 500;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const LocaleFormats* formats_;
    Clock clock_;
    QString text_;
};

}  // namespace kongju

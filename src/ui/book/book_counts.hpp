#pragma once
// The book's counts at the right of the window's status bar:
// "地点 5，比赛 2，本场归巢 120，排名 98", numbers as the user's locale
// writes them.

#include <QLocale>
#include <QString>

namespace kongju {

struct BookCounts {
    qint64 places = 0;
    qint64 races = 0;
    qint64 homed = 0;   // arrivals clocked in the race shown
    qint64 ranked = 0;  // its ranked birds
};

QString BookCountsText(const BookCounts& counts, const QLocale& numbers);

}  // namespace kongju

#include <QLabel>

namespace kongju {

// A line of the status bar that gives way when the window is narrow: too
// long, it is painted shortened with "…" (where `mode` says) rather than
// widening the window, and shows in full as its tooltip. Its text() stays
// whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

}  // namespace kongju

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
#include <QStatusBar>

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

// The window's status bar, whose messages (a menu item's tip, what an
// action did) are painted only in the room left of the widgets that stay,
// shortened with "…" when longer, and shown whole in its tooltip. Qt's own
// cut them off under the counts without a sign.
class MessageBar : public QStatusBar {
    Q_OBJECT
public:
    using QStatusBar::QStatusBar;

    // Where the message is painted, and what of it: empty without one.
    QRect messageRoom() const;
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The widgets a message leaves in sight: the permanent ones.
    QList<QWidget*> Staying() const;
};

}  // namespace kongju

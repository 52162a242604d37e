#pragma once
// What the book window tests share to reach into a running window: its
// parts by object name, and an answer for the question box it opens.

#include <QApplication>
#include <QLatin1StringView>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace kongju::testing {

// A part of the window, found by the object name the window gives it.
template <typename Part>
Part* Find(const QObject* window, const char* name)
{
    auto* part = window->findChild<Part*>(QLatin1StringView(name));
    if (!part)
        qFatal("the book window has no %s", name);
    return part;
}

// Does `act` with the question box the moment one opens, inside the event
// loop the box runs; `seen` tells whether one did.
class BoxAnswer : public QObject {
public:
    explicit BoxAnswer(std::function<void(QMessageBox*)> act) : act_(std::move(act))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                timer_.stop();
                ++seen;
                act_(box);
            }
        });
        timer_.start();
    }
    int seen = 0;

private:
    std::function<void(QMessageBox*)> act_;
    QTimer timer_;
};

}  // namespace kongju::testing

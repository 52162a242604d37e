#pragma once
// What the book window tests share to reach into a running window: its
// parts by object name, and an answer for a question box or dialog it opens.

#include "ui/book/book_table.hpp"
#include "ui/book/result_model.hpp"

#include <QApplication>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QTest>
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

// Waits until the results sheet asked for last is shown: it is worked out
// on a thread of its own, and the table shows the one before until then.
inline bool WaitForResults(const ResultModel& results, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&results] { return !results.busy(); }, timeoutMs);
}

inline bool WaitForResults(const QObject* window, int timeoutMs = 30000)
{
    const auto* results = qobject_cast<const ResultModel*>(Find<BookTable>(window, "resultTable")->bookModel());
    if (!results)
        qFatal("the book window's results table shows no results");
    return WaitForResults(*results, timeoutMs);
}

// Does `act` with the first modal dialog of type `Dialog` the moment it is
// shown, inside the event loop it runs; `seen` tells whether one was.
template <typename Dialog>
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(Dialog*)> act) : act_(std::move(act))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                timer_.stop();
                ++seen;
                act_(dialog);
            }
        });
        timer_.start();
    }
    int seen = 0;

private:
    std::function<void(Dialog*)> act_;
    QTimer timer_;
};

// Does `act` with the question box the moment one opens, inside the event
// loop the box runs; `seen` tells whether one did.
using BoxAnswer = ModalAnswer<QMessageBox>;

// Types `text` into a fresh editor on the model's (row, column), and leaves
// the editor open.
inline void EditUnfinished(BookTable* table, int row, int column, const QString& text)
{
    table->GoTo(row, column, true);
    auto* editor = qobject_cast<QLineEdit*>(table->openEditor());
    QVERIFY(editor);
    editor->selectAll();
    editor->insert(text);  // as typed: QTest has no keys for Chinese
}

}  // namespace kongju::testing

#include "ui/book/import_progress.hpp"

#include "club/book_error.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>

namespace kongju {

namespace {

// The busy cursor for as long as the import runs, however it ends.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A progress dialog that, once the import is past stopping, cannot be
// cancelled or closed: Cancel greyed, Esc and the window's close button
// doing nothing, until the job is done. The same while a Cancel is being
// carried out by an import on its own thread.
class ImportDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;

    bool committing() const { return committing_; }
    // No Cancel taken now: past stopping, or stopping already.
    bool held() const { return committing_ || stopping_; }

    void PastStopping()
    {
        committing_ = true;
        Grey();
        setLabelText(QStringLiteral("正在写入书库，已经不能取消…"));
    }

    // Cancel heard while the import on its thread cannot stop yet (the
    // file still being read): the dialog stays up and says so, keeping the
    // window blocked, until the import has let go of the book.
    void Stopping()
    {
        stopping_ = true;
        Grey();
        setLabelText(QStringLiteral("正在取消，书库不会改动…"));
        setRange(0, 0);
    }

    // Cancel takes a progress dialog down at once; one that is to stay up
    // while the import stops says so here.
    void StayUp(bool stay) { stayUp_ = stay; }

    void setVisible(bool visible) override
    {
        if (!visible && stayUp_)
            return;
        QProgressDialog::setVisible(visible);
    }

    void reject() override
    {
        if (!held())
            QProgressDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (held())
            event->ignore();
        else
            QProgressDialog::closeEvent(event);
    }

private:
    void Grey()
    {
        if (auto* cancel = findChild<QPushButton*>())
            cancel->setEnabled(false);
        for (auto* shortcut : findChildren<QShortcut*>())
            shortcut->setEnabled(false);
    }

    bool committing_ = false;
    bool stopping_ = false;
    bool stayUp_ = false;
};

// Esc cancels the import wherever it lands while the import runs: on the
// dialog, or on the window under it when the dialog is not up yet or has
// not taken the keys (Qt's own Esc on the dialog needs the dialog active).
// Past stopping it does nothing, and reaches nothing under the dialog.
class EscCancels : public QObject {
public:
    EscCancels(ImportDialog& dialog, QWidget* window) : dialog_(dialog), window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~EscCancels() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget->window() != &dialog_ && (!window_ || widget->window() != window_)))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed, so that the key press follows here.
            event->accept();
            return true;
        }
        if (!dialog_.held())
            dialog_.cancel();
        return true;
    }

private:
    ImportDialog& dialog_;
    QWidget* window_;
};

// How often the dialog is brought up to date: often enough to look alive,
// rarely enough that a hundred thousand rows do not wait on painting.
constexpr qint64 kUpdateMs = 40;

// The import on the window's thread: the dialog, modal, handles the
// window's events each time it is brought up to date, between rows.
ImportSummary RunHere(ImportDialog& dialog, const std::function<ImportSummary(const ImportProgress&)>& import)
{
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    return import([&](int done, int total) {
        if (done == 0) {
            // The rows are most of the job, not all of it: writing the
            // transaction out and showing the book again take the last
            // part of the bar.
            dialog.setMaximum(total + std::max(total / 10, 1));
            dialog.setValue(0);
        } else if (done == total || sinceUpdate.elapsed() >= kUpdateMs) {
            // A modal progress dialog handles the window's events here,
            // Cancel among them.
            dialog.setValue(done);
            sinceUpdate.restart();
        }
        if (dialog.wasCanceled())
            return false;
        if (done == total) {
            // The last chance to stop has passed.
            dialog.PastStopping();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    });
}

// The import on a thread of its own, the window's thread handling events
// all the while: reading and checking a file of millions of rows comes
// before its first row is written, and neither painting nor Cancel waits
// for it. The two threads share only these figures.
ImportSummary RunOnItsThread(ImportDialog& dialog, int delayMs,
                             const std::function<ImportSummary(const ImportProgress&)>& import)
{
    struct Shared {
        std::atomic<int> total{-1};
        std::atomic<int> done{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> pastStopping{false};
    } shared;
    const ImportProgress progress = [&shared](int done, int total) {
        shared.total = total;
        shared.done = done;
        if (shared.stop)
            return false;
        if (done == total)
            shared.pastStopping = true;
        return true;
    };
    std::optional<ImportSummary> summary;
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            summary = import(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Its end wakes the loop below at once, not at the next tick.
    QObject::connect(thread.get(), &QThread::finished, &dialog, [] {});

    // Until the rows are counted the bar only says that it is busy.
    dialog.setRange(0, 0);
    bool shownOnce = false;
    QElapsedTimer running;
    running.start();
    const auto update = [&] {
        if (shared.stop)
            return;
        if (!shownOnce && running.elapsed() >= delayMs) {
            shownOnce = true;
            dialog.show();
        }
        if (const int total = shared.total; total >= 0) {
            const int maximum = total + std::max(total / 10, 1);
            if (dialog.maximum() != maximum)
                dialog.setRange(0, maximum);
            dialog.setValue(shared.done);
        }
        if (shared.pastStopping && !dialog.committing())
            dialog.PastStopping();
    };
    // Cancel, from the button or Esc, is told to the import at once, not at
    // the next tick.
    const auto heed = [&] {
        if (dialog.wasCanceled() && !shared.stop) {
            shared.stop = true;
            dialog.Stopping();
        }
    };
    QTimer tick;
    tick.setInterval(static_cast<int>(kUpdateMs));
    QObject::connect(&tick, &QTimer::timeout, &dialog, update);
    update();
    tick.start();
    dialog.StayUp(true);
    // What came with the dialog's showing (Esc typed at once) is heard
    // before the import begins.
    QCoreApplication::processEvents();
    heed();
    thread->start();
    while (!thread->isFinished()) {
        // Until the dialog is up nothing blocks the window: the user's
        // clicks and keys wait for the dialog (Esc among them, which it
        // then hears).
        const bool blocking = dialog.isVisible();
        QCoreApplication::processEvents(blocking ? QEventLoop::WaitForMoreEvents
                                                 : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        heed();
    }
    thread->wait();
    tick.stop();
    dialog.StayUp(false);
    if (summary) {
        // Written, even when Cancel came too late to stop it.
        if (!dialog.committing())
            dialog.PastStopping();
        if (dialog.isVisible())
            dialog.setValue(std::max(dialog.value(), shared.done.load()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return *summary;
    }
    // Whatever the import met on its way out after Cancel, the user asked
    // it to stop and nothing was written.
    if (shared.stop || dialog.wasCanceled())
        throw ImportCancelled();
    std::rethrow_exception(failure);
}

}  // namespace

ImportSummary ImportWithProgress(QWidget* parent, const QString& label, int delayMs, bool ownThread,
                                 const std::function<ImportSummary(const ImportProgress&)>& import,
                                 const std::function<void()>& afterwards)
{
    ImportDialog dialog(label, QStringLiteral("取消"), 0, 1, parent);
    dialog.setWindowTitle(QStringLiteral("导入"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(delayMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    const BusyCursor busy;
    const EscCancels esc(dialog, parent ? parent->window() : nullptr);
    const ImportSummary summary = ownThread ? RunOnItsThread(dialog, delayMs, import) : RunHere(dialog, import);
    if (afterwards)
        afterwards();
    // Full, if it was shown at all: a dialog not up by now is not put up
    // only to go again.
    if (dialog.isVisible())
        dialog.setValue(dialog.maximum());
    // Clicks and keys that came while the book was busy go to the dialog,
    // which still blocks the window, rather than to whatever lies under the
    // pointer once it has gone.
    QCoreApplication::processEvents();
    return summary;
}

}  // namespace kongju

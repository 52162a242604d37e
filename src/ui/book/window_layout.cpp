#include "ui/book/window_layout.hpp"

#include <QDataStream>
#include <QGuiApplication>
#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTableView>
#include <QTimer>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace kongju {

namespace {

QScreen* ScreenOf(const QWidget* window)
{
    if (QScreen* at = QGuiApplication::screenAt(window->geometry().center()))
        return at;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The frame a saved geometry puts the window in, as QWidget::saveGeometry
// writes it (magic, version, then the frame); nothing when it does not read.
std::optional<QRect> SavedFrame(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || frame.isEmpty())
        return std::nullopt;
    return frame;
}

bool OnSomeScreen(const QRect& frame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->availableGeometry().intersects(frame); });
}

// The charts' least readable height: their axes' labels clear of each
// other.
constexpr int kChartsLeast = 120;
// How many of the log's rows are kept in sight.
constexpr int kLogRows = 3;

// The results table's least: its header and two rows, so that a small
// screen (twice the scale on 1366×768) shows birds, not one line of them.
constexpr int kTableRows = 2;

int TableLeast(const QWidget* pane)
{
    int least = pane->minimumSizeHint().height();
    if (const auto* table = qobject_cast<const QTableView*>(pane))
        least = std::max(least, table->horizontalHeader()->sizeHint().height()
                                    + kTableRows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    return least;
}

// Shares the 成绩 tab's room once its splitter first has a height. Left to
// their size hints, the 更正记录 took as much as the table, and at twice the
// scale on a 1366×768 screen the charts were drawn flat.
class FirstShare : public QObject {
public:
    explicit FirstShare(QSplitter* split) : QObject(split), split_(split) { split_->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != split_ || event->type() != QEvent::Resize || split_->height() <= 0 || split_->count() < 3)
            return false;
        const int room = split_->height() - 2 * split_->handleWidth();
        const int table = TableLeast(split_->widget(0));
        int charts = std::max(room * 3 / 10, std::min(150, room - table));
        // The table keeps its rows first; charts too flat to be read are
        // put away (dragged open again, as after F8).
        charts = std::min(charts, room - table);
        if (charts < kChartsLeast)
            charts = 0;
        const int log = std::max(0, std::min(room / 6, room - table - charts));
        split_->setSizes({room - charts - log, charts, log});
        split_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QSplitter* split_;
};

// The charts never drawn flat: a resize that leaves them less than their
// least (the window shrunk to the screen once its frame was known) puts
// them away, their room to the table; room enough again, they come back.
class ChartsReadable : public QObject {
public:
    explicit ChartsReadable(QSplitter* split) : QObject(split), split_(split) { split_->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != split_ || event->type() != QEvent::Resize)
            return false;
        // Only a change of room: the share the user dragged, or the one
        // a saved layout puts back, is left as it is.
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->oldSize().height() <= 0 || resize->oldSize().height() == resize->size().height())
            return false;
        shrunk_ = resize->size().height() < resize->oldSize().height();
        // The splitter shares the new size out after this: what the charts
        // had before it, which a shrink only makes flat when they were not.
        readBefore_ = split_->sizes().value(1) >= kChartsLeast;
        if (!scheduled_) {
            scheduled_ = true;
            // After the splitter has shared the new size out.
            QTimer::singleShot(0, this, [this] {
                scheduled_ = false;
                Keep();
            });
        }
        return false;
    }

private:
    void Keep()
    {
        QList<int> sizes = split_->sizes();
        if (sizes.size() < 3 || !split_->isVisible() || !split_->widget(1)->isVisible())
            return;
        if (shrunk_ && readBefore_ && sizes[1] > 0 && sizes[1] < kChartsLeast) {
            sizes[0] += sizes[1];
            sizes[1] = 0;
            putAway_ = true;
            split_->setSizes(sizes);
        } else if (!shrunk_ && putAway_ && sizes[1] == 0 && sizes[0] - TableLeast(split_->widget(0)) >= kChartsLeast) {
            sizes[0] -= kChartsLeast;
            sizes[1] = kChartsLeast;
            putAway_ = false;
            split_->setSizes(sizes);
        }
    }

    QSplitter* split_;
    bool scheduled_ = false;
    bool putAway_ = false;  // by this, not by the user
    bool shrunk_ = false;   // the last change of room took some away
    bool readBefore_ = false;  // the charts had their least before it
};

class OnceFramed : public QObject {
public:
    explicit OnceFramed(QWidget* window) : QObject(window), window_(window) { window_->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == window_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)
            && window_->frameGeometry() != window_->geometry()) {
            window_->removeEventFilter(this);
            // Out of the event the frame came with.
            QTimer::singleShot(0, this, [this] {
                KeepOnScreen(window_);
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* window_;
};

class LogRows : public QObject {
public:
    LogRows(QSplitter* split, QTableView* log) : QObject(split), split_(split), log_(log)
    {
        split_->installEventFilter(this);
        QAbstractItemModel* model = log_->model();
        connect(model, &QAbstractItemModel::modelReset, this, [this] { Later(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Later(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Later(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the first share of the room, which waits for the same resize.
        if (watched == split_ && wanted_ > 0 && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Later();
        return false;
    }

private:
    // Once the model has settled (a log is filled a row at a time).
    void Later()
    {
        if (!scheduled_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                scheduled_ = false;
                Fit();
            });
        }
    }

    void Fit()
    {
        const int rows = log_->model()->rowCount();
        if (rows != counted_) {
            counted_ = rows;
            wanted_ = std::min(rows, kLogRows);
        }
        QList<int> sizes = split_->sizes();
        if (wanted_ <= 0 || sizes.size() < 3 || !split_->isVisible() || split_->height() <= 0 || !log_->isVisible())
            return;
        // The log's pane around its rows: the box's title, the header, the frame.
        const QWidget* pane = split_->widget(2);
        const int around = pane->height() - log_->height() + log_->horizontalHeader()->height() + 2 * log_->frameWidth();
        const int rowHeight = rows > 0 ? log_->rowHeight(0) : log_->verticalHeader()->defaultSectionSize();
        const int more = around + wanted_ * rowHeight - sizes[2];
        wanted_ = 0;
        if (more <= 0)
            return;
        const int fromCharts = split_->widget(1)->isVisible() ? std::clamp(sizes[1] - kChartsLeast, 0, more) : 0;
        const int fromTable =
            std::clamp(sizes[0] - TableLeast(split_->widget(0)), 0, more - fromCharts);
        sizes[1] -= fromCharts;
        sizes[0] -= fromTable;
        sizes[2] += fromCharts + fromTable;
        split_->setSizes(sizes);
    }

    QSplitter* split_;
    QTableView* log_;
    int counted_ = 0;  // the log's rows when last fitted
    int wanted_ = 0;   // rows to bring in sight, once there is room to
    bool scheduled_ = false;
};

}  // namespace

void PlaceWindow(QWidget* window, const QByteArray& geometry)
{
    const std::optional<QRect> frame = SavedFrame(geometry);
    // Left on a screen that is no longer there (a projector, a docked
    // laptop's monitor): the window opens as new, at its own size in the
    // middle of the screen, not stretched to the size Qt would clamp the
    // far-off one to.
    if (frame && !OnSomeScreen(*frame)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect room = screen->availableGeometry();
            const QSize size = window->size().boundedTo(room.size()).expandedTo(window->minimumSize());
            window->resize(size);
            window->move(room.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    } else if (!geometry.isEmpty()) {
        window->restoreGeometry(geometry);
    }
    KeepOnScreen(window);
}

void KeepOnScreen(QWidget* window)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame's edges around the client area; none before it is shown.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins edges(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
    if (window->isMaximized() || window->isFullScreen())
        return;
    const QSize most = room.size().shrunkBy(edges);
    const QSize size = window->size().boundedTo(most).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size.grownBy(edges);
    const int x = std::clamp(window->frameGeometry().left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width()));
    const int y = std::clamp(window->frameGeometry().top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != window->frameGeometry().topLeft())
        window->move(x, y);
}

void ShareResultsRoomWhenShown(QSplitter* split)
{
    new FirstShare(split);
}

void KeepChartsReadable(QSplitter* split)
{
    new ChartsReadable(split);
}

void KeepOnScreenOnceFramed(QWidget* window)
{
    if (window->frameGeometry() != window->geometry())
        KeepOnScreen(window);
    else
        new OnceFramed(window);
}

void ShowLogRowsWhenFilled(QSplitter* split, QTableView* log)
{
    new LogRows(split, log);
}

}  // namespace kongju

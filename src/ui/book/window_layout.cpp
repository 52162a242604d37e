#include "ui/book/window_layout.hpp"

#include <QDataStream>
#include <QGuiApplication>
#include <QEvent>
#include <QHeaderView>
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
        const int table = split_->widget(0)->minimumSizeHint().height();
        const int charts = std::max(room * 3 / 10, std::min(150, room - table));
        const int log = std::max(0, std::min(room / 6, room - table - charts));
        split_->setSizes({room - charts - log, charts, log});
        split_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QSplitter* split_;
};

// The charts' least readable height: their axes' labels clear of each
// other.
constexpr int kChartsLeast = 120;
// How many of the log's rows are kept in sight.
constexpr int kLogRows = 3;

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
            std::clamp(sizes[0] - split_->widget(0)->minimumSizeHint().height(), 0, more - fromCharts);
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

void ShowLogRowsWhenFilled(QSplitter* split, QTableView* log)
{
    new LogRows(split, log);
}

}  // namespace kongju

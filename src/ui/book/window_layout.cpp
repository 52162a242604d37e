#include "ui/book/window_layout.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kongju {

namespace {

QScreen* ScreenOf(const QWidget* window)
{
    if (QScreen* at = QGuiApplication::screenAt(window->geometry().center()))
        return at;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

void PlaceWindow(QWidget* window, const QByteArray& geometry)
{
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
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

}  // namespace kongju

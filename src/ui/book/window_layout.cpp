#include "ui/book/window_layout.hpp"

#include "store/settings_file.hpp"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace kongju {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kResultSplitter = QStringLiteral("window/resultSplitter");
const QString kChartsShown = QStringLiteral("window/chartsShown");
const QString kTab = QStringLiteral("window/tab");

QScreen* ScreenOf(const QWidget* window)
{
    if (QScreen* at = QGuiApplication::screenAt(window->geometry().center()))
        return at;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

QString WindowLayoutPath()
{
    return QFileInfo(SettingsPath()).absoluteDir().filePath(QStringLiteral("book-window.ini"));
}

WindowLayout ReadWindowLayout(const QString& path)
{
    const QSettings file(path, QSettings::IniFormat);
    WindowLayout layout;
    layout.geometry = file.value(kGeometry).toByteArray();
    layout.resultSplitter = file.value(kResultSplitter).toByteArray();
    // Only the words QSettings writes: anything else is no answer.
    const QString shown = file.value(kChartsShown).toString();
    if (shown == QStringLiteral("true") || shown == QStringLiteral("false"))
        layout.chartsShown = shown == QStringLiteral("true");
    bool number = false;
    const int tab = file.value(kTab).toString().toInt(&number);
    if (number && tab >= 0)
        layout.tab = tab;
    return layout;
}

bool WriteWindowLayout(const QString& path, const WindowLayout& layout)
{
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kGeometry, layout.geometry);
    file.setValue(kResultSplitter, layout.resultSplitter);
    file.setValue(kChartsShown, layout.chartsShown);
    file.setValue(kTab, layout.tab);
    file.sync();
    return file.status() == QSettings::NoError;
}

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

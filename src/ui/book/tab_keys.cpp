#include "ui/book/tab_keys.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>

namespace kongju {

TabKeys::TabKeys(QTabWidget* tabs) : QObject(tabs), tabs_(tabs)
{
    // The application's filter sees the keys before the focused widget or
    // a shortcut does, whichever widget of the window has the focus.
    qApp->installEventFilter(this);
}

TabKeys::~TabKeys()
{
    qApp->removeEventFilter(this);
}

int TabKeys::StepOf(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Tab:
        return modifiers == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_Backtab:
        return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
    case Qt::Key_PageDown:
        return modifiers == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_PageUp:
        return modifiers == Qt::ControlModifier ? -1 : 0;
    default:
        return 0;
    }
}

bool TabKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!tabs_ || !widget || (widget != tabs_->window() && !tabs_->window()->isAncestorOf(widget)))
        return false;
    const int step = StepOf(*static_cast<QKeyEvent*>(event));
    const int count = tabs_->count();
    if (step == 0 || count == 0)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that no shortcut takes it: the key press follows.
        event->accept();
        return true;
    }
    tabs_->setCurrentIndex((tabs_->currentIndex() + step + count) % count);
    return true;
}

}  // namespace kongju

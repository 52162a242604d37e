#include "ui/book/page_parts.hpp"

#include "ui/book/menu_letters.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

namespace kongju {

QLineEdit* FilterBox(const QString& placeholder)
{
    auto* box = new QLineEdit;
    box->setPlaceholderText(placeholder);
    box->setClearButtonEnabled(true);
    // Its ✕ is a button too: named, and said what it does.
    if (auto* clear = box->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(QStringLiteral("清除筛选"));
        clear->setToolTip(QStringLiteral("清除筛选，显示全部"));
    }
    box->setMinimumWidth(180);
    box->setMaximumWidth(260);
    return box;
}

RowItem Button(QAction* action)
{
    RowItem item(nullptr);
    item.action = action;
    return item;
}

// A row of buttons, then the filter box at the right. The buttons are a
// tool bar's: in a narrow window (a small screen, a large scale) those that
// do not fit wait behind its » button instead of widening the window. They
// are the bar's own actions, not widgets put on it: » lists only actions,
// and showed an empty menu for buttons of our making.
QHBoxLayout* ButtonRow(std::initializer_list<RowItem> left, QLineEdit* filter)
{
    auto* row = new QHBoxLayout;
    auto* bar = new QToolBar;
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const RowItem& item : left) {
        if (item.action) {
            // The words without the menu's letter: Qt's own shortening
            // left "(I)" on the button.
            item.action->setIconText(WithoutLetter(item.action->text()));
            bar->addAction(item.action);
            QWidget* button = bar->widgetForAction(item.action);
            button->setMinimumHeight(28);
            // Named as the menu names the action, without its letter, which
            // means nothing on a button.
            button->setAccessibleName(WithoutLetter(item.action->text()));
            // Reached with Tab, as the buttons of a dialog are.
            button->setFocusPolicy(Qt::TabFocus);
        } else if (item.widget) {
            bar->addWidget(item.widget);
        } else {
            bar->addSeparator();
        }
    }
    // Qt's » has no words of its own: a screen reader said only "button".
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("更多按钮"));
        more->setToolTip(QStringLiteral("更多按钮：窗口放不下的按钮在这里"));
    }
    row->addWidget(bar, 1);
    if (filter) {
        row->addWidget(new QLabel(QStringLiteral("筛选：")));
        row->addWidget(filter);
    }
    return row;
}

}  // namespace kongju

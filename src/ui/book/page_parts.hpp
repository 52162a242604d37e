#pragma once
// What the window's three pages are made of alike: a filter box and a row
// of buttons over a table.

#include <QString>

#include <cstddef>
#include <initializer_list>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace kongju {

// The box a page's table is filtered by, its ✕ named for a screen reader.
QLineEdit* FilterBox(const QString& placeholder);

// One item of a row of buttons: an action, a widget of its own (a label, a
// chooser), or a separator (null).
struct RowItem {
    RowItem(std::nullptr_t) {}
    RowItem(QWidget* shown) : widget(shown) {}
    QAction* action = nullptr;
    QWidget* widget = nullptr;
};

RowItem Button(QAction* action);

// A row of buttons, then the filter box (if any) at the right.
QHBoxLayout* ButtonRow(std::initializer_list<RowItem> left, QLineEdit* filter);

}  // namespace kongju

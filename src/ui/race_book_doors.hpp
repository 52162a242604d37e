#pragma once
// The window's doors to the race book. On a coordinate group's free area (a
// right click, or the menu key or Shift+F10 from one of its fields) a menu
// fills the six fields from a place of the book, stores them as one, or
// fills them from coordinates on the clipboard; a field's own menu, on a
// right click into it, is left as it is. On the rest of the window a menu
// opens the race book's own window.
//
// The texts here are shown in menus and dialogs, windows of their own in the
// application's font; none of them is drawn in the calculator's 宋体.

#include "book/sql_connection.hpp"
#include "imports/place_rows.hpp"
#include "ui/error_box.hpp"

#include <QObject>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>

class QGroupBox;
class QMenu;

namespace kongju {

class Book;
class NumericEdit;

// Opens the book when a door is used, never before: to read (a missing book
// is an error, never made by a look-up) or to write (AsAllowed).
using BookOpener = std::function<std::unique_ptr<Book>(OpenMode)>;

class CoordinateDoors : public QObject {
    Q_OBJECT
public:
    // `edits` are longitude D, M, S, then latitude D, M, S. The doors take
    // places of `kind`. Every action runs through `report`'s guard.
    CoordinateDoors(QGroupBox* group, std::array<NumericEdit*, 6> edits, PlaceKind kind, BookOpener openBook,
                    ErrorReporter report);

    // The group's menu at `global`, as a popup; it deletes itself once closed.
    // Opened from the keyboard, its first item stands ready for Enter. A
    // chosen item runs from the event loop after the menu has closed.
    QMenu* ShowMenu(QPoint global, bool byKeyboard = false);

    // The menu's actions.
    void PickPlace();
    void StorePlace();
    void PasteCoordinates();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(const PlaceCoordinates& coordinates);

    QGroupBox* group_;
    std::array<NumericEdit*, 6> edits_;
    PlaceKind kind_;
    BookOpener openBook_;
    ErrorReporter report_;
};

// The window's menu at `global`: "比赛记录…", which calls `openRaceBook`
// through `report`'s guard, from the event loop after the menu has closed.
QMenu* ShowRaceBookMenu(QWidget* window, QPoint global, bool byKeyboard, std::function<void()> openRaceBook,
                        const ErrorReporter& report);

// The figures of the six fields as the book keeps coordinates: decimal texts
// with "." and at most eight decimals, as the fields show them. Throws
// CoordinateError for what no coordinate text can hold (a negative number).
PlaceCoordinates FieldCoordinates(const std::array<NumericEdit*, 6>& edits);

}  // namespace kongju

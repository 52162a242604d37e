#pragma once
// 地点: the book's lofts and release points in one table, with its buttons
// and its filter.

#include <QWidget>

class QAction;
class QLineEdit;
class QVBoxLayout;

namespace kongju {

class BookTable;
class PlaceModel;

class PlacesPage : public QWidget {
    Q_OBJECT
public:
    // The window's actions the page shows as buttons.
    struct Actions {
        QAction *add, *remove, *importPlaces, *importOrigin;
    };

    PlacesPage(PlaceModel* places, const Actions& actions, QWidget* parent = nullptr);

    PlaceModel* model() const { return places_; }
    BookTable* table() const { return table_; }
    QLineEdit* filter() const { return filter_; }
    QVBoxLayout* pageLayout() const { return layout_; }

private:
    PlaceModel* places_;
    QLineEdit* filter_;
    BookTable* table_;
    QVBoxLayout* layout_;
};

}  // namespace kongju

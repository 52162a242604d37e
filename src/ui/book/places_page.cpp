/*
 * Stacks a button row over the places table; one filter box is handed to both, shown in the row
 * and used by the table. The model and the actions come from the caller.
 */
#include "ui/book/places_page.hpp"

#include "ui/book/book_table.hpp"
#include "ui/book/page_parts.hpp"
#include "ui/book/place_model.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kongju {

PlacesPage::PlacesPage(PlaceModel* places, const Actions& actions, QWidget* parent)
    : QWidget(parent), places_(places)
{
    filter_ = FilterBox(QStringLiteral("名称、鸽主、棚号或坐标"));
    table_ = new BookTable(places_, filter_);
    layout_ = new QVBoxLayout(this);
    layout_->addLayout(ButtonRow(
        {Button(actions.add), Button(actions.remove), nullptr, Button(actions.importPlaces), Button(actions.importOrigin)},
        filter_));
    layout_->addWidget(table_);
}

}  // namespace kongju

#pragma once
// The 地点 table: lofts and release points, edited in place. A coordinate
// cell takes any form the coordinate reader knows; text it cannot read stays
// in the cell, marked, and nothing is saved until it is put right (or Esc
// drops it). A place's coordinates are both there or both missing, so a
// longitude typed for a place without coordinates waits for its latitude.
// A loft's owner (鸽主) and club number (棚号) are free text, empty allowed.

#include "ui/book/table_model.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace kongju {

class PlaceModel : public BookTableModel {
    Q_OBJECT
public:
    enum Column { kName, kKind, kOwner, kNumber, kLongitude, kLatitude };

    PlaceModel(Book& book, ErrorReporter report, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void Refresh() override;

    const Place& place(int row) const { return places_[static_cast<std::size_t>(row)]; }
    int RowOf(const QString& name) const;
    // Adds a loft without coordinates under a name no place has; its row,
    // or -1 when the book refused.
    int AddPlace();
    // Removes the places of `rows` together, or none of them.
    bool RemovePlaces(const QList<int>& rows);
    // Writes the rows together as the places import does, one undo step;
    // a refusal is thrown (with the rows' lines), and nothing is written.
    ImportSummary PutPlaces(const std::vector<PlaceRow>& rows);

private:
    QString RowKey(int row) const override { return place(row).name; }
    QString StoredText(int row, int column) const;
    QString CellText(int row, int column) const;
    bool Rename(int row, const QString& name);
    bool SetKind(int row, const QString& text);
    bool SetCoordinate(int row, int column, const QString& text);
    bool SetClubText(int row, int column, const QString& text);
    // Saves `changed`, typed as `text` into `column`.
    bool Save(int row, int column, const QString& text, const Place& changed);
    // Takes the row AddPlace made away again, as if it never was.
    bool DropNew(int row);

    std::vector<Place> places_;
};

}  // namespace kongju

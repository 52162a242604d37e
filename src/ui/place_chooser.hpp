#pragma once
// A small dialog that picks one place of the race book: its places of one
// kind with their coordinates, narrowed by what is typed above the list.
// Enter or a double click picks, Escape cancels.

#include "imports/place_rows.hpp"

#include <QDialog>

#include <optional>
#include <span>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

namespace kongju {

class PlaceChooser : public QDialog {
    Q_OBJECT
public:
    // Lists those of `places` that are of `kind` and have coordinates, in
    // the order given.
    PlaceChooser(std::span<const Place> places, PlaceKind kind, QWidget* parent = nullptr);
    ~PlaceChooser() override;

    // The place under the cursor of the list; nullopt when nothing is.
    std::optional<Place> chosen() const;

    QLineEdit* filter() const { return filter_; }
    QTreeView* list() const { return list_; }

private:
    void Narrow(const QString& text);
    void UpdateOk();

    std::vector<Place> places_;
    QLineEdit* filter_;
    QTreeView* list_;
    QLabel* empty_;
    QDialogButtonBox* buttons_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* shown_;
};

}  // namespace kongju

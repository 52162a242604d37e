#pragma once
// The origin the calculator window saved ("保存始发地坐标", set.ini) taken
// into the book as a loft: the fancier's own loft, typed once.

#include "imports/place_rows.hpp"
#include "store/settings_file.hpp"

#include <QString>

namespace kongju {

// A loft named `name` at the six saved numbers, each written as the window's
// field shows it, so the loft's distances are the window's. Throws BookError
// when `file` does not exist, or when one of the six is missing, not a
// number, negative, 60 or more for minutes and seconds, or puts the loft
// beyond 180° east or 90° north.
Place SavedOrigin(const QString& name, const SettingsFile& file);

// The same from the window's own set.ini, read in the user's locale as the
// window reads it.
Place SavedOrigin(const QString& name);

}  // namespace kongju

#pragma once
// The places a race book knows (lofts and release points) and the birds
// entered for a race, as plain values.

#include "text/coordinate_text.hpp"

#include <QString>
#include <QStringView>

#include <optional>

namespace kongju {

enum class PlaceKind { Loft, Release };

struct PlaceCoordinates {
    CoordinateText longitude;
    CoordinateText latitude;
};

struct Place {
    QString name;
    PlaceKind kind = PlaceKind::Loft;
    std::optional<PlaceCoordinates> coordinates;  // empty: not known
    // The club's own texts for a loft: its owner (鸽主) and its number in
    // the club (棚号). Empty: not known.
    QString owner = {};
    QString number = {};
};

// A bird entered (集鸽) for a race: its ring, registered to a loft, and
// what the club noted of it. The optional texts are empty when not known.
struct Entry {
    QString ring;
    QString loft;
    QString owner = {};
    QString colour = {};
    QString sex = {};
    QString eye = {};
};

// "loft" / "release", as the book stores a kind.
QString KindKey(PlaceKind kind);
// "鸽舍" / "司放地", as people read it.
QString KindWords(PlaceKind kind);
// Either spelling of either language; nullopt for anything else.
std::optional<PlaceKind> ReadKind(QStringView text);

}  // namespace kongju

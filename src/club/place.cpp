/*
 * Turns a place's kind into its stored key or its display words and reads either back. Each text
 * KindKey and KindWords return is also in ReadKind's table, so a text changed in one of them needs
 * its entry there.
 */
#include "club/place.hpp"

#include <array>
#include <utility>

namespace kongju {

QString KindKey(PlaceKind kind)
{
    return kind == PlaceKind::Loft ? QStringLiteral("loft") : QStringLiteral("release");
}

QString KindWords(PlaceKind kind)
{
    return kind == PlaceKind::Loft ? QStringLiteral("鸽舍") : QStringLiteral("司放地");
}

std::optional<PlaceKind> ReadKind(QStringView text)
{
    // Simplified and traditional (a Big5 table from Taiwan or Hong Kong).
    static const std::array<std::pair<QString, PlaceKind>, 8> kNames{{
        {QStringLiteral("loft"), PlaceKind::Loft},
        {QStringLiteral("鸽舍"), PlaceKind::Loft},
        {QStringLiteral("鴿舍"), PlaceKind::Loft},
        {QStringLiteral("司放點"), PlaceKind::Release},
        {QStringLiteral("release"), PlaceKind::Release},
        {QStringLiteral("release point"), PlaceKind::Release},
        {QStringLiteral("司放地"), PlaceKind::Release},
        {QStringLiteral("司放点"), PlaceKind::Release},
    }};
    const QStringView trimmed = text.trimmed();
    // The whole trimmed text must match, letter case aside: " Release Point " gives Release,
    // "lofts" gives nullopt.
    for (const auto& [name, kind] : kNames)
        if (trimmed.compare(name, Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

}  // namespace kongju

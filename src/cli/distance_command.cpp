// kongju distance FROM_LON FROM_LAT TO_LON TO_LAT

#include "calc/air_distance.hpp"
#include "cli/command_session.hpp"
#include "text/coordinate_text.hpp"
#include "text/number_text.hpp"

#include <CLI/CLI.hpp>

#include <array>
#include <memory>

namespace kongju {

namespace {

struct DistanceOptions {
    std::array<std::string, 4> coordinates;  // from longitude, latitude; to longitude, latitude
};

void RunDistance(Session& session, const DistanceOptions& options)
{
    const auto& texts = options.coordinates;
    const TGeoPoint from{ReadCoordinate(FromStd(texts[0]), CoordinateAxis::Longitude),
                         ReadCoordinate(FromStd(texts[1]), CoordinateAxis::Latitude)};
    const TGeoPoint to{ReadCoordinate(FromStd(texts[2]), CoordinateAxis::Longitude),
                       ReadCoordinate(FromStd(texts[3]), CoordinateAxis::Latitude)};
    Print(session.out(), FormatDisplay(AirDistanceKm(from, to), DisplayFormat::Measure, u'.'));
}

}  // namespace

void SetupDistance(CLI::App& app, Session& session)
{
    auto options = std::make_shared<DistanceOptions>();
    CLI::App* distance = app.add_subcommand("distance", "两地空距（公里，4 位小数，与计算窗口相同）");
    distance->add_option("FROM_LON", options->coordinates[0], "始发地东经")->required();
    distance->add_option("FROM_LAT", options->coordinates[1], "始发地北纬")->required();
    distance->add_option("TO_LON", options->coordinates[2], "目的地东经")->required();
    distance->add_option("TO_LAT", options->coordinates[3], "目的地北纬")->required();
    distance->callback(
        [&session, options] { session.action = [&session, options] { RunDistance(session, *options); }; });
}

}  // namespace kongju

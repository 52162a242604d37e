// kongju places import|import-origin|add|list|remove

#include "cli/command_session.hpp"
#include "cli/text_table.hpp"
#include "club/name_text.hpp"
#include "imports/import_summary.hpp"
#include "imports/saved_origin.hpp"
#include "text/coordinate_text.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct PlacesImportOptions {
    std::string file;
    std::string encoding;
};

struct PlaceNameOptions {
    std::string name;
};

struct PlaceAddOptions {
    std::string name;
    std::string kind = "loft";
    bool coordinates = false;  // --lon and --lat were given
    std::string longitude;
    std::string latitude;
    std::string owner;
    std::string number;
};

void RunPlacesImport(Session& session, const PlacesImportOptions& options)
{
    const ImportSummary summary = ImportFile(options.file, [&](const QByteArray& bytes) {
        return session.book().ImportPlaces(bytes, {}, FileEncoding(options.encoding));
    });
    Print(session.out(), PlacesImportedText(summary));
}

void RunPlacesImportOrigin(Session& session, const PlaceNameOptions& options)
{
    const PlaceRow row{0, SavedOrigin(FromStd(options.name))};
    const ImportSummary summary = session.book().PutPlaces({&row, 1});
    Print(session.out(), QStringLiteral("%1鸽舍“%2”：%3")
                             .arg(summary.added > 0 ? QStringLiteral("新增") : QStringLiteral("更新"), NameKey(row.place.name),
                                  CoordinatesText(row.place.coordinates)));
}

void RunPlacesAdd(Session& session, const PlaceAddOptions& options)
{
    Place place{FromStd(options.name), *ReadKind(FromStd(options.kind)), std::nullopt, FromStd(options.owner),
                FromStd(options.number)};
    if (options.coordinates)
        place.coordinates = PlaceCoordinates{SplitBookCoordinate(FromStd(options.longitude), CoordinateAxis::Longitude),
                                             SplitBookCoordinate(FromStd(options.latitude), CoordinateAxis::Latitude)};
    session.book().AddPlace(place);
    Print(session.out(),
          QStringLiteral("已添加%1“%2”：%3").arg(KindWords(place.kind), NameKey(place.name), CoordinatesText(place.coordinates)));
}

void RunPlacesList(Session& session)
{
    QList<QStringList> rows{{QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("经度"),
                             QStringLiteral("纬度"), QStringLiteral("鸽主"), QStringLiteral("棚号")}};
    for (const Place& place : session.book(OpenMode::Read).Places()) {
        QStringList row{place.name, KindWords(place.kind)};
        if (place.coordinates)
            row << AngleText(place.coordinates->longitude) << AngleText(place.coordinates->latitude);
        else
            row << QStringLiteral("—") << QStringLiteral("—");
        row << place.owner << place.number;
        rows.append(row);
    }
    PrintLines(session.out(), AlignColumns(rows));
}

void RunPlacesRemove(Session& session, const PlaceNameOptions& options)
{
    session.book().RemovePlace(FromStd(options.name));
    Print(session.out(), QStringLiteral("已删除“%1”").arg(NameKey(FromStd(options.name))));
}

}  // namespace

void SetupPlaces(CLI::App& app, Session& session)
{
    CLI::App* places = app.add_subcommand("places", "地点库：鸽舍和司放地");
    places->require_subcommand(1);

    auto import = std::make_shared<PlacesImportOptions>();
    CLI::App* importCommand =
        places->add_subcommand("import", "从 CSV 或 Excel 导入地点：名称/name, 类型/kind, 经度/longitude, 纬度/latitude, 鸽主/owner, 棚号/number");
    importCommand->add_option("FILE", import->file, "CSV 文件（UTF-8 或 GB18030）或 Excel 表格（.xlsx、.xls）")->required();
    AddEncodingOption(importCommand, import->encoding);
    importCommand->callback(
        [&session, import] { session.action = [&session, import] { RunPlacesImport(session, *import); }; });

    auto origin = std::make_shared<PlaceNameOptions>();
    CLI::App* originCommand = places->add_subcommand("import-origin", "把计算窗口保存的始发地坐标（set.ini）存成鸽舍");
    originCommand->add_option("NAME", origin->name, "鸽舍名称")->required();
    originCommand->callback(
        [&session, origin] { session.action = [&session, origin] { RunPlacesImportOrigin(session, *origin); }; });

    auto add = std::make_shared<PlaceAddOptions>();
    CLI::App* addCommand = places->add_subcommand("add", "添加一个地点");
    addCommand->add_option("NAME", add->name, "名称")->required();
    addCommand->add_option("--kind", add->kind, "loft/鸽舍（默认）或 release/司放地")
        ->check(CLI::Validator(
            [](std::string& value) {
                return ReadKind(FromStd(value)) ? std::string()
                                             : "--kind 不接受“" + value + "”：写 loft（鸽舍）或 release（司放地）";
            },
            "loft|release"));
    // A coordinate that does not read is a usage error naming its option,
    // as every other option's value is.
    const auto checkedAxis = [](const std::string& option, CoordinateAxis axis) {
        return Checked(option, [axis](QStringView text) { SplitBookCoordinate(text, axis); }, "COORD");
    };
    CLI::Option* lon = addCommand->add_option("--lon", add->longitude, "东经，如 117.5 或 117°33′27.5″")
                           ->check(checkedAxis("--lon", CoordinateAxis::Longitude));
    CLI::Option* lat = addCommand->add_option("--lat", add->latitude, "北纬，如 36°40′")
                           ->check(checkedAxis("--lat", CoordinateAxis::Latitude));
    addCommand->add_option("--owner", add->owner, "鸽主");
    addCommand->add_option("--number", add->number, "棚号（俱乐部给鸽舍的编号）");
    addCommand->callback([&session, add, lon, lat] {
        if (lon->count() != lat->count())
            throw CLI::ValidationError("--lon", "--lon 和 --lat 要一起给，或者都不给");
        add->coordinates = lon->count() > 0;
        session.action = [&session, add] { RunPlacesAdd(session, *add); };
    });

    CLI::App* listCommand = places->add_subcommand("list", "列出地点");
    listCommand->callback([&session] { session.action = [&session] { RunPlacesList(session); }; });

    auto remove = std::make_shared<PlaceNameOptions>();
    CLI::App* removeCommand = places->add_subcommand("remove", "删除一个没有被比赛用到的地点");
    removeCommand->add_option("NAME", remove->name, "名称")->required();
    removeCommand->callback(
        [&session, remove] { session.action = [&session, remove] { RunPlacesRemove(session, *remove); }; });
}

}  // namespace kongju

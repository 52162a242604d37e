// kongju race new|list|show

#include "book/local_time.hpp"
#include "cli/command_session.hpp"
#include "cli/text_table.hpp"
#include "text/race_words.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct RaceNewOptions {
    std::string name;
    std::string releasePoint;
    std::string release;
    bool multiDay = false;
    std::string reference;
    std::string zone = kDefaultZone;
    bool closingGiven = false;
    std::string closing;
};

struct RaceShowOptions {
    std::string name;
};

void RunRaceNew(Session& session, const RaceNewOptions& options)
{
    RaceSetup setup;
    setup.name = Text(options.name);
    setup.releasePlace = Text(options.releasePoint);
    setup.zone = ReadTimeZone(Text(options.zone));
    setup.release = ReadLocalDateTime(Text(options.release), setup.zone);
    setup.multiDay = options.multiDay;
    setup.referencePlace = Text(options.reference);
    if (options.closingGiven)
        setup.closing = ReadLocalDateTime(Text(options.closing), setup.zone);
    session.book().NewRace(setup);
    Print(session.out(), QStringLiteral("已新建比赛“%1”").arg(setup.name));
}

void RunRaceList(Session& session)
{
    QList<QStringList> rows{{QStringLiteral("比赛"), QStringLiteral("司放地"), QStringLiteral("司放时间"),
                             QStringLiteral("时区"), QStringLiteral("多日赛")}};
    for (const RaceSetup& setup : session.book(OpenMode::Read).Races())
        rows.append({setup.name, setup.releasePlace, LocalDateTimeText(setup.release), ZoneText(setup.zone),
                     setup.multiDay ? QStringLiteral("是") : QStringLiteral("否")});
    PrintLines(session.out(), AlignColumns(rows));
}

void RunRaceShow(Session& session, const RaceShowOptions& options)
{
    const RaceInfo info = session.book(OpenMode::Read).Race(Text(options.name));
    const RaceSetup& race = info.setup;
    std::ostream& out = session.out();
    Print(out, QStringLiteral("比赛：%1").arg(race.name));
    Print(out, QStringLiteral("司放地：%1").arg(race.releasePlace));
    Print(out, QStringLiteral("司放时间：%1 %2").arg(LocalDateTimeText(race.release), ZoneText(race.zone)));
    Print(out, QStringLiteral("多日赛：%1").arg(race.multiDay ? QStringLiteral("是") : QStringLiteral("否")));
    Print(out, QStringLiteral("日出日落参照地：%1")
                   .arg(race.referencePlace.isEmpty() ? race.releasePlace : race.referencePlace));
    Print(out, QStringLiteral("截止时间：%1")
                   .arg(race.closing ? LocalDateTimeText(*race.closing) : QStringLiteral("（无）")));
    for (const OfficialSunTimes& sun : info.sunTimes)
        Print(out, QStringLiteral("官方日出日落：%1 %2 %3")
                       .arg(sun.date.toString(Qt::ISODate), ClockText(sun.sunrise), ClockText(sun.sunset)));
    Print(out, info.entries > 0 ? QStringLiteral("参赛：%1 羽").arg(info.entries)
                                : QStringLiteral("参赛：未登记（归巢的鸽子都排名）"));
    Print(out, QStringLiteral("归巢记录：%1 条").arg(info.arrivals));
}

}  // namespace

void SetupRace(CLI::App& app, Session& session)
{
    CLI::App* race = app.add_subcommand("race", "比赛");
    race->require_subcommand(1);

    auto created = std::make_shared<RaceNewOptions>();
    CLI::App* newCommand = race->add_subcommand("new", "新建比赛");
    newCommand->add_option("NAME", created->name, "比赛名称")->required();
    newCommand->add_option("--release-point", created->releasePoint, "司放地（地点库里的名称）")->required();
    newCommand->add_option("--release", created->release, "司放时间 'yyyy-MM-dd HH:mm[:ss]'（比赛时区的本地时间）")
        ->required();
    newCommand->add_flag("--multi-day", created->multiDay,
                         QStringLiteral("多日赛：只计日出前 %1到日落后 %1的飞行时间").arg(WindowMarginWords()).toStdString());
    newCommand->add_option("--reference", created->reference, "日出日落参照地（默认司放地）");
    newCommand->add_option("--zone", created->zone, std::string("时区（默认 ") + kDefaultZone + "）");
    CLI::Option* closing = newCommand->add_option("--closing", created->closing, "截止时间 'yyyy-MM-dd HH:mm[:ss]'");
    newCommand->callback([&session, created, closing] {
        created->closingGiven = closing->count() > 0;
        session.action = [&session, created] { RunRaceNew(session, *created); };
    });

    CLI::App* listCommand = race->add_subcommand("list", "列出比赛");
    listCommand->callback([&session] { session.action = [&session] { RunRaceList(session); }; });

    auto shown = std::make_shared<RaceShowOptions>();
    CLI::App* showCommand = race->add_subcommand("show", "显示一场比赛");
    showCommand->add_option("NAME", shown->name, "比赛名称")->required();
    showCommand->callback([&session, shown] { session.action = [&session, shown] { RunRaceShow(session, *shown); }; });
}

}  // namespace kongju

// kongju sun set

#include "cli/command_session.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct SunSetOptions {
    std::string race;
    std::string date;
    std::string sunrise;
    std::string sunset;
};

void RunSunSet(Session& session, const SunSetOptions& options)
{
    const QDate day = ReadDate(FromStd(options.date));
    session.book().SetSunTimes(FromStd(options.race), day, ReadTimeOfDay(FromStd(options.sunrise)),
                               ReadTimeOfDay(FromStd(options.sunset)));
    Print(session.out(),
          QStringLiteral("已记下“%1” %2 的官方日出日落").arg(NameKey(FromStd(options.race)), day.toString(Qt::ISODate)));
}

}  // namespace

void SetupSun(CLI::App& app, Session& session)
{
    CLI::App* sun = app.add_subcommand("sun", "官方日出日落时间");
    sun->require_subcommand(1);

    auto set = std::make_shared<SunSetOptions>();
    CLI::App* setCommand = sun->add_subcommand("set", "输入某一天的官方日出日落（比赛时区的本地时间），优先于计算值");
    setCommand->add_option("RACE", set->race, "比赛名称")->required();
    setCommand->add_option("DATE", set->date, "日期 yyyy-MM-dd")->required();
    setCommand->add_option("SUNRISE", set->sunrise, "日出 HH:mm[:ss]")->required();
    setCommand->add_option("SUNSET", set->sunset, "日落 HH:mm[:ss]")->required();
    setCommand->callback([&session, set] { session.action = [&session, set] { RunSunSet(session, *set); }; });
}

}  // namespace kongju

// kongju race new|set|list|show

#include "cli/command_session.hpp"
#include "cli/text_table.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "results/book_results.hpp"
#include "text/race_words.hpp"
#include "text/rule_text.hpp"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <tuple>

namespace kongju {

namespace {

// The club's rules, as `race new` and `race set` both take them: each given
// one is set, a --no-... one is taken away, the others stay as they are.
struct RuleOptions {
    std::string prizes, minSpeed, ties, closingAfter;
    bool noPrizes = false, noMinSpeed = false, noClosingAfter = false;
    // Which of the options with a value were given.
    bool prizesGiven = false, minSpeedGiven = false, tiesGiven = false, closingAfterGiven = false;
};

struct RaceNewOptions {
    std::string name;
    std::string releasePoint;
    std::string release;
    bool multiDay = false;
    std::string reference;
    std::string zone = kDefaultZone;
    bool closingGiven = false;
    std::string closing;
    RuleOptions rules;
};

struct RaceSetOptions {
    std::string name;
    std::string release, closing, zone;
    bool releaseGiven = false, closingGiven = false, noClosing = false, zoneGiven = false;
    RuleOptions rules;
};

struct RuleOptionHandles {
    CLI::Option *prizes, *minSpeed, *ties, *closingAfter;
};

RuleOptionHandles AddRuleOptions(CLI::App* command, RuleOptions& rules, bool withRemovals)
{
    RuleOptionHandles handles{};
    handles.prizes = command->add_option("--prizes", rules.prizes,
                                         "入赏：参赛羽数（无参赛登记时为归巢羽数）的百分比如 20%、12.5%（向下取整），"
                                         "或名次数如 300")
                         ->check(Checked("--prizes", [](QStringView text) { ReadPrizeRule(text); }, "20%|300"));
    handles.minSpeed = command->add_option("--min-speed", rules.minSpeed, "最低分速（整数米/分，1 到 4000），更慢的不计名次")
                           ->check(Checked("--min-speed", [](QStringView text) { ReadSlowestSpeed(text); }, "M"));
    handles.ties = command->add_option("--ties", rules.ties,
                                       withRemovals ? "同速时：arrival 先到先排，distance 空距长者先"
                                                    : "同速时：arrival 先到先排（默认），distance 空距长者先")
                       ->check(Checked("--ties", [](QStringView text) { ReadTieBreak(text); }, "arrival|distance"));
    handles.closingAfter =
        command->add_option("--closing-after", rules.closingAfter, "首羽归巢后多少小时截止，如 2 或 1.5")
            ->check(Checked("--closing-after", [](QStringView text) { ReadClosingAfterMs(text); }, "HOURS"));
    if (withRemovals) {
        command->add_flag("--no-prizes", rules.noPrizes, "不再设入赏");
        command->add_flag("--no-min-speed", rules.noMinSpeed, "不再设最低分速");
        command->add_flag("--no-closing-after", rules.noClosingAfter, "不再设首羽后截止");
    }
    return handles;
}

// Called once the line has parsed: which options were given, and a usage
// error for an option given together with its --no-... twin.
void TakeRuleOptions(RuleOptions& rules, const RuleOptionHandles& handles)
{
    rules.prizesGiven = handles.prizes->count() > 0;
    rules.minSpeedGiven = handles.minSpeed->count() > 0;
    rules.tiesGiven = handles.ties->count() > 0;
    rules.closingAfterGiven = handles.closingAfter->count() > 0;
    for (const auto& [given, removed, name] :
         {std::tuple{rules.prizesGiven, rules.noPrizes, "prizes"},
          std::tuple{rules.minSpeedGiven, rules.noMinSpeed, "min-speed"},
          std::tuple{rules.closingAfterGiven, rules.noClosingAfter, "closing-after"}})
        if (given && removed)
            throw CLI::ValidationError(std::string("--") + name,
                                       std::string("--") + name + " 和 --no-" + name + " 只能给一个");
}

bool AnyRuleOption(const RuleOptions& rules)
{
    return rules.prizesGiven || rules.minSpeedGiven || rules.tiesGiven || rules.closingAfterGiven || rules.noPrizes
           || rules.noMinSpeed || rules.noClosingAfter;
}

void ApplyRules(const RuleOptions& rules, RaceSetup& setup)
{
    if (rules.prizesGiven)
        setup.prizes = ReadPrizeRule(FromStd(rules.prizes));
    if (rules.noPrizes)
        setup.prizes = {};
    if (rules.minSpeedGiven)
        setup.slowestSpeed = ReadSlowestSpeed(FromStd(rules.minSpeed));
    if (rules.noMinSpeed)
        setup.slowestSpeed.reset();
    if (rules.tiesGiven)
        setup.tieBreak = ReadTieBreak(FromStd(rules.ties));
    if (rules.closingAfterGiven)
        setup.closesAfterFirstMs = ReadClosingAfterMs(FromStd(rules.closingAfter));
    if (rules.noClosingAfter)
        setup.closesAfterFirstMs.reset();
}

struct RaceShowOptions {
    std::string name;
};

void RunRaceNew(Session& session, const RaceNewOptions& options)
{
    RaceSetup setup;
    setup.name = FromStd(options.name);
    setup.releasePlace = FromStd(options.releasePoint);
    setup.zone = ReadTimeZone(FromStd(options.zone));
    setup.release = ReadLocalDateTime(FromStd(options.release), setup.zone);
    setup.multiDay = options.multiDay;
    setup.referencePlace = FromStd(options.reference);
    if (options.closingGiven)
        setup.closing = ReadLocalDateTime(FromStd(options.closing), setup.zone);
    ApplyRules(options.rules, setup);
    session.book().NewRace(setup);
    Print(session.out(), QStringLiteral("已新建比赛“%1”").arg(NameKey(setup.name)));
}

void RunRaceSet(Session& session, const RaceSetOptions& options)
{
    QString name;
    QByteArray zoneBefore;
    // Read and written in one transaction; the times are read in the zone
    // the race has then, a new one when --zone is given too.
    const auto change = [&options, &name, &zoneBefore](RaceSetup& setup) {
        zoneBefore = setup.zone.id();
        if (options.zoneGiven)
            SetRaceZone(setup, ReadTimeZone(FromStd(options.zone)));
        if (options.releaseGiven)
            setup.release = ReadLocalDateTime(FromStd(options.release), setup.zone);
        if (options.closingGiven)
            setup.closing = ReadLocalDateTime(FromStd(options.closing), setup.zone);
        if (options.noClosing)
            setup.closing.reset();
        ApplyRules(options.rules, setup);
        name = setup.name;
    };
    const std::optional<int> changed = session.book().ChangeRace(FromStd(options.name), change, ChangedResults);
    // Every arrival's time is read in the new zone: what that reaches (the
    // results that move, counted as the window counts them) is said.
    if (changed) {
        const RaceInfo race = session.book().Race(name);
        QString line = QStringLiteral("时区由 %1 改为 %2")
                           .arg(QString::fromUtf8(zoneBefore), ZoneText(race.setup.zone));
        if (*changed > 0)
            line += QStringLiteral("：%1 条归巢记录的成绩随之改变（已经公布的成绩也会变）").arg(*changed);
        else if (race.arrivals > 0)
            line += QStringLiteral("：成绩不变");
        Print(session.out(), line);
    }
    Print(session.out(), QStringLiteral("已修改比赛“%1”").arg(name));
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
    Book& book = session.book(OpenMode::Read);
    const RaceInfo info = book.Race(FromStd(options.name));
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
    // The club's rules that are set; equal speeds are always ordered somehow.
    if (race.prizes.kind != PrizeRule::Kind::None)
        Print(out, QStringLiteral("入赏：%1").arg(PrizeRuleWords(race.prizes)));
    if (race.slowestSpeed)
        Print(out, QStringLiteral("最低分速：%1").arg(SlowestSpeedWords(*race.slowestSpeed)));
    Print(out, QStringLiteral("同速：%1").arg(TieBreakWords(race.tieBreak)));
    if (race.closesAfterFirstMs)
        Print(out, QStringLiteral("首羽后截止：%1").arg(ClosingAfterWords(*race.closesAfterFirstMs)));
    for (const OfficialSunTimes& sun : info.sunTimes)
        Print(out, QStringLiteral("官方日出日落：%1 %2 %3")
                       .arg(sun.date.toString(Qt::ISODate), ClockText(sun.sunrise), ClockText(sun.sunset)));
    Print(out, info.entries > 0 ? QStringLiteral("参赛：%1 羽").arg(info.entries)
                                : QStringLiteral("参赛：未登记（归巢的鸽子都排名）"));
    Print(out, QStringLiteral("归巢记录：%1 条").arg(info.arrivals));
    // How many entered birds came home is the results' to say; a race whose
    // results cannot be worked out yet still shows everything above.
    if (info.entries > 0 && info.arrivals > 0) {
        try {
            Print(out, HomedWords(ResultsOf(book, race.name).summary));
        } catch (const std::exception& error) {
            Print(out, QStringLiteral("归巢率：算不出（%1）").arg(FromStd(error.what())));
        }
    }
    for (const LoftClockCheck& clock : info.clocks)
        Print(out, QStringLiteral("鸽舍 %1：校准 %2，核对 %3，%4")
                       .arg(clock.loft, LocalDateTimeText(clock.set), LocalDateTimeText(clock.checked),
                            ClockErrorWords(clock.fastMs)));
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
        ->required()
        ->check(CheckedLocalTime("--release", kMinuteForm));
    newCommand->add_flag("--multi-day", created->multiDay,
                         ToStd(QStringLiteral("多日赛：只计日出前 %1到日落后 %1的飞行时间").arg(WindowMarginWords())));
    newCommand->add_option("--reference", created->reference, "日出日落参照地（默认司放地）");
    newCommand->add_option("--zone", created->zone, std::string("时区（默认 ") + kDefaultZone + "）")
        ->check(CheckedZone());
    CLI::Option* closing = newCommand->add_option("--closing", created->closing, "截止时间 'yyyy-MM-dd HH:mm[:ss]'")
                               ->check(CheckedLocalTime("--closing", kMinuteForm));
    const RuleOptionHandles newRules = AddRuleOptions(newCommand, created->rules, false);
    newCommand->callback([&session, created, closing, newRules] {
        created->closingGiven = closing->count() > 0;
        TakeRuleOptions(created->rules, newRules);
        session.action = [&session, created] { RunRaceNew(session, *created); };
    });

    auto changed = std::make_shared<RaceSetOptions>();
    CLI::App* setCommand = race->add_subcommand("set", "修改一场比赛：只改给出的选项，其余不变");
    setCommand->add_option("NAME", changed->name, "比赛名称")->required();
    CLI::Option* setRelease =
        setCommand->add_option("--release", changed->release, "司放时间 'yyyy-MM-dd HH:mm[:ss]'（比赛时区的本地时间）")
            ->check(CheckedLocalTime("--release", kMinuteForm));
    CLI::Option* setClosing = setCommand->add_option("--closing", changed->closing, "截止时间 'yyyy-MM-dd HH:mm[:ss]'")
                                  ->check(CheckedLocalTime("--closing", kMinuteForm));
    setCommand->add_flag("--no-closing", changed->noClosing, "不再设截止时间");
    CLI::Option* setZone = setCommand->add_option(
        "--zone", changed->zone, "时区，如 Asia/Shanghai：司放和截止的本地时间不变，归巢时间都按新时区算")
        ->check(CheckedZone());
    const RuleOptionHandles setRules = AddRuleOptions(setCommand, changed->rules, true);
    setCommand->callback([&session, changed, setRelease, setClosing, setZone, setRules] {
        changed->releaseGiven = setRelease->count() > 0;
        changed->zoneGiven = setZone->count() > 0;
        changed->closingGiven = setClosing->count() > 0;
        if (changed->closingGiven && changed->noClosing)
            throw CLI::ValidationError("--closing", "--closing 和 --no-closing 只能给一个");
        TakeRuleOptions(changed->rules, setRules);
        if (!changed->releaseGiven && !changed->closingGiven && !changed->noClosing && !changed->zoneGiven
            && !AnyRuleOption(changed->rules))
            throw CLI::ValidationError("NAME", "race set 没有要改的：给出 --prizes、--min-speed、--ties、"
                                               "--closing-after、--release、--closing、--zone 或它们的 --no-… 之一");
        session.action = [&session, changed] { RunRaceSet(session, *changed); };
    });

    CLI::App* listCommand = race->add_subcommand("list", "列出比赛");
    listCommand->callback([&session] { session.action = [&session] { RunRaceList(session); }; });

    auto shown = std::make_shared<RaceShowOptions>();
    CLI::App* showCommand = race->add_subcommand("show", "显示一场比赛");
    showCommand->add_option("NAME", shown->name, "比赛名称")->required();
    showCommand->callback([&session, shown] { session.action = [&session, shown] { RunRaceShow(session, *shown); }; });
}

}  // namespace kongju

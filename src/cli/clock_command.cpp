// kongju clock

#include "cli/command_session.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "text/rule_text.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct ClockOptions {
    std::string race;
    std::string loft;
    std::string set, check, fast;
    bool remove = false;
};

void RunClock(Session& session, const ClockOptions& options)
{
    Book& book = session.book();
    const QString race = FromStd(options.race);
    const QString loft = FromStd(options.loft);
    if (options.remove) {
        const bool removed = book.RemoveClockCheck(race, loft);
        Print(session.out(), removed ? QStringLiteral("已删除鸽舍“%1”的时钟核对").arg(NameKey(loft))
                                     : QStringLiteral("鸽舍“%1”在比赛“%2”没有时钟核对，没有改动")
                                           .arg(NameKey(loft), NameKey(race)));
        return;
    }
    // The times are the race's local times: read in its zone.
    const QTimeZone zone = book.Race(race).setup.zone;
    LoftClockCheck check;
    check.loft = loft;
    check.set = ReadLocalDateTime(FromStd(options.set), zone);
    check.checked = ReadLocalDateTime(FromStd(options.check), zone);
    check.fastMs = ReadClockErrorMs(FromStd(options.fast));
    book.SetClockCheck(race, check);
    Print(session.out(), QStringLiteral("已记下鸽舍“%1”的时钟核对：%2")
                             .arg(NameKey(check.loft), ClockErrorWords(check.fastMs)));
}

}  // namespace

void SetupClock(CLI::App& app, Session& session)
{
    auto options = std::make_shared<ClockOptions>();
    CLI::App* clock = app.add_subcommand(
        "clock", "鸽舍时钟核对：赛前校准、赛后核对时钟快慢，成绩里该鸽舍的归巢时间按比例修正");
    clock->add_option("RACE", options->race, "比赛名称")->required();
    clock->add_option("LOFT", options->loft, "鸽舍名称")->required();
    CLI::Option* set = clock->add_option("--set", options->set, "校准时间 'yyyy-MM-dd HH:mm[:ss]'（比赛时区的本地时间）")
                           ->check(CheckedLocalTime("--set", kMinuteForm));
    CLI::Option* check = clock->add_option("--check", options->check, "核对时间 'yyyy-MM-dd HH:mm[:ss]'")
                             ->check(CheckedLocalTime("--check", kMinuteForm));
    CLI::Option* fast =
        clock->add_option("--fast", options->fast, "核对时钟快了多少秒（最多 3 位小数），慢了写负数，如 -1.4")
            ->check(Checked("--fast", [](QStringView text) { ReadClockErrorMs(text); }, "SECONDS"));
    clock->add_flag("--remove", options->remove, "删除这个鸽舍的时钟核对");
    clock->callback([&session, options, set, check, fast] {
        const bool any = set->count() + check->count() + fast->count() > 0;
        if (options->remove && any)
            throw CLI::ValidationError("--remove", "--remove 不能和 --set、--check、--fast 一起给");
        if (!options->remove && (set->count() == 0 || check->count() == 0 || fast->count() == 0))
            throw CLI::ValidationError("--set", "clock 要同时给出 --set、--check 和 --fast，或者只给 --remove");
        session.action = [&session, options] { RunClock(session, *options); };
    });
}

}  // namespace kongju

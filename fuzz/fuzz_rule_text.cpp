// A race's rules as typed on the command line (and in the window's fields):
// each reader gives a value the race layer takes, or refuses with its own
// error, and what race show says of a value reads back to the same value.

#include "property.hpp"

#include "race/race.hpp"
#include "text/race_words.hpp"
#include "text/rule_text.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

using kongju::RuleTextError;
using kongju::fuzz::Fail;
using kongju::fuzz::Steps;

// Runs `read`; a refusal is fine, any other exception is a fault.
void Reading(const QString& text, const char* reader, const std::function<void()>& read)
{
    try {
        read();
    } catch (const RuleTextError& error) {
        if (error.message().isEmpty() || error.message().contains(u'\n'))
            Fail("a refusal is one line", Steps({text.left(200), error.message()}));
    } catch (...) {
        Fail(reader, Steps({text.left(200), QStringLiteral("threw something else than RuleTextError")}));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = kongju::fuzz::Utf8Text(data, size);
    Reading(text, "ReadPrizeRule", [&text] {
        const kongju::PrizeRule rule = kongju::ReadPrizeRule(text);
        if (rule.value == 0 || (rule.kind == kongju::PrizeRule::Kind::Share && rule.value > 10000)
            || rule.kind == kongju::PrizeRule::Kind::None)
            Fail("a prize rule read is one a race can have", Steps({text.left(200), QString::number(rule.value)}));
        const QString again = rule.kind == kongju::PrizeRule::Kind::Share ? kongju::PrizeRuleWords(rule)
                                                                          : QString::number(rule.value);
        const kongju::PrizeRule back = kongju::ReadPrizeRule(again);
        if (back.kind != rule.kind || back.value != rule.value)
            Fail("a prize rule's words read back to it", Steps({text.left(200), again}));
    });
    Reading(text, "ReadSlowestSpeed", [&text] {
        const int speed = kongju::ReadSlowestSpeed(text);
        if (speed < 1 || speed > 4000)
            Fail("a slowest speed read lies in 1..4000", Steps({text.left(200), QString::number(speed)}));
    });
    Reading(text, "ReadClosingAfterMs", [&text] {
        const std::int64_t ms = kongju::ReadClosingAfterMs(text);
        if (ms < 1 || ms > std::int64_t{kongju::kLongestRaceDays} * 24 * 3600 * 1000)
            Fail("a closing after the first bird lies within the longest race", Steps({text.left(200), QString::number(ms)}));
        QString words = kongju::ClosingAfterWords(ms);
        if (!words.endsWith(QStringLiteral(" 小时")))
            Fail("hours typed are said in hours", Steps({text.left(200), words}));
        words.chop(3);
        if (kongju::ReadClosingAfterMs(words) != ms)
            Fail("the hours said read back to the same milliseconds", Steps({text.left(200), words}));
    });
    Reading(text, "ReadClockErrorMs", [&text] {
        const std::int64_t ms = kongju::ReadClockErrorMs(text);
        QString words = kongju::ClockErrorWords(ms);
        if (ms == 0)
            return;
        // "快 1.400 秒" is 1.4, "慢 1.400 秒" is -1.4.
        const bool slow = words.startsWith(u'慢');
        words = words.sliced(2).chopped(2);
        if (kongju::ReadClockErrorMs((slow ? QStringLiteral("-") : QString()) + words) != ms)
            Fail("a clock's error said reads back to the same milliseconds", Steps({text.left(200), words}));
    });
    return 0;
}

// A race's rules and a clock's error as typed into the 比赛 table and the
// clock-check dialog: every reader either reads or refuses with a BookError,
// and what it read, written back as the table shows it, reads as the same.

#include "property.hpp"

#include "book/book_error.hpp"
#include "book/rule_text.hpp"
#include "text/race_words.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

using kongju::BookError;
using kongju::PrizeRule;
using kongju::fuzz::Fail;
using kongju::fuzz::Steps;

// Runs `read`; false when it refused as a reader may.
bool Reads(const std::function<void()>& read)
{
    try {
        read();
    } catch (const BookError&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = kongju::fuzz::Utf8Text(data, size);
    const QString shown = text.left(200);

    PrizeRule prize;
    if (Reads([&] { prize = kongju::ReadPrizeRule(text); })) {
        const QString words = kongju::PrizeRuleWords(prize);
        const PrizeRule back = kongju::ReadPrizeRule(words);
        if (back.kind != prize.kind || back.value != prize.value)
            Fail("a prize rule reads back from its words", Steps({shown, words}));
        if ((prize.kind == PrizeRule::Kind::None) != text.trimmed().isEmpty())
            Fail("blank text, and only blank text, is no prize rule", shown);
    }

    std::optional<int> speed;
    if (Reads([&] { speed = kongju::ReadSlowestSpeed(text); }) && speed && *speed < 0)
        Fail("a slowest speed read is not negative", shown);

    std::optional<qint64> closing;
    if (Reads([&] { closing = kongju::ReadClosingHours(text); }) && closing) {
        const QString hours = kongju::ClosingHoursText(*closing);
        if (*closing < 0 || kongju::ReadClosingHours(hours) != closing)
            Fail("closing hours read back from their text", Steps({shown, hours}));
    }

    qint64 fast = 0;
    if (Reads([&] { fast = kongju::ReadClockSeconds(text); })) {
        const QString seconds = kongju::ClockSecondsText(fast);
        if (kongju::ReadClockSeconds(seconds) != fast)
            Fail("a clock's seconds read back from their text", Steps({shown, seconds}));
    }

    Reads([&] { kongju::ReadTieBreak(text); });
    return 0;
}

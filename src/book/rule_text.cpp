#include "book/rule_text.hpp"

#include "book/book_error.hpp"
#include "text/race_words.hpp"

#include <limits>

namespace kongju {

namespace {

// `text` in units of 10^-scale: ASCII digits, then at most `scale` digits
// after a point; nullopt for anything else or a value beyond `most`.
std::optional<qint64> ScaledDecimal(QStringView text, int scale, qint64 most)
{
    qint64 value = 0;
    int digits = 0;
    int decimals = -1;  // -1: no point yet
    for (const QChar c : text) {
        if (c == u'.' && decimals < 0 && digits > 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9' || decimals == scale)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > most * 1000)  // room for the scale added below, never past int64
            return std::nullopt;
        ++digits;
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0 || decimals == 0)
        return std::nullopt;
    for (int missing = decimals < 0 ? scale : scale - decimals; missing > 0; --missing)
        value *= 10;
    if (value > most)
        return std::nullopt;
    return value;
}

// `text` without `suffix` at its end, and the blanks before it.
QStringView WithoutSuffix(QStringView text, QStringView suffix)
{
    if (text.endsWith(suffix))
        return text.chopped(suffix.size()).trimmed();
    return text;
}

// Thousandths as few digits as say them: 1500 "1.5", 2000 "2".
QString Thousandths(qint64 value)
{
    QString text = QString::number(value / 1000);
    if (const qint64 fraction = value % 1000; fraction != 0) {
        text += QStringLiteral(".%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (text.endsWith(u'0'))
            text.chop(1);
    }
    return text;
}

constexpr qint64 kMsPerThousandthHour = 3600;

}  // namespace

PrizeRule ReadPrizeRule(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto fault = [&] {
        return BookError(
            QStringLiteral("入赏“%1”看不懂：写比例如 20%，或名额如 300；不设入赏就空着").arg(trimmed));
    };
    constexpr qint64 kMost = std::numeric_limits<std::uint32_t>::max();
    if (trimmed.endsWith(u'%') || trimmed.endsWith(u'％')) {
        const std::optional<qint64> hundredths = ScaledDecimal(trimmed.chopped(1).trimmed(), 2, kMost);
        if (!hundredths || *hundredths == 0)
            throw fault();
        return PrizeRule::Share(static_cast<std::uint32_t>(*hundredths));
    }
    const std::optional<qint64> places = ScaledDecimal(WithoutSuffix(trimmed, u"名"), 0, kMost);
    if (!places || *places == 0)
        throw fault();
    return PrizeRule::Count(static_cast<std::uint32_t>(*places));
}

std::optional<int> ReadSlowestSpeed(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<qint64> speed =
        ScaledDecimal(WithoutSuffix(trimmed, u"米/分"), 0, std::numeric_limits<int>::max());
    if (!speed)
        throw BookError(QStringLiteral("最低分速“%1”看不懂：写整数米/分，如 800；不设就空着").arg(trimmed));
    return static_cast<int>(*speed);
}

std::optional<qint64> ReadClosingHours(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Far beyond the longest race the book takes, which says so itself.
    constexpr qint64 kMostThousandths = 1'000'000'000;
    const std::optional<qint64> thousandths =
        ScaledDecimal(WithoutSuffix(WithoutSuffix(trimmed, u"小时"), u"h"), 3, kMostThousandths);
    if (!thousandths)
        throw BookError(
            QStringLiteral("首羽后截止“%1”看不懂：写小时数，如 2 或 1.5；不设就空着").arg(trimmed));
    return *thousandths * kMsPerThousandthHour;
}

QString ClosingHoursText(qint64 ms)
{
    if (ms % kMsPerThousandthHour == 0)
        return Thousandths(ms / kMsPerThousandthHour);
    // Set elsewhere to an odd millisecond: as close as three decimals say.
    return Thousandths((ms + kMsPerThousandthHour / 2) / kMsPerThousandthHour);
}

TieBreak ReadTieBreak(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    for (const TieBreak tieBreak : {TieBreak::EarlierArrival, TieBreak::LongerDistance})
        if (trimmed == TieBreakWords(tieBreak))
            return tieBreak;
    throw BookError(QStringLiteral("同速“%1”看不懂：选“%2”或“%3”")
                        .arg(trimmed, TieBreakWords(TieBreak::EarlierArrival),
                             TieBreakWords(TieBreak::LongerDistance)));
}

qint64 ReadClockSeconds(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QStringView number = WithoutSuffix(trimmed, u"秒");
    bool slow = false;
    if (!number.isEmpty() && (number.front() == u'-' || number.front() == u'\u2212' || number.front() == u'－')) {
        slow = true;
        number = number.mid(1).trimmed();
    } else if (!number.isEmpty() && (number.front() == u'+' || number.front() == u'＋')) {
        number = number.mid(1).trimmed();
    }
    // A day's error is already no clock a club would time with.
    constexpr qint64 kMostMs = 24 * 3'600'000;
    const std::optional<qint64> ms = ScaledDecimal(number, 3, kMostMs);
    if (!ms)
        throw BookError(QStringLiteral("时钟快了多少秒“%1”看不懂：写秒数，如 1.4；慢了写负数，如 -1.4").arg(trimmed));
    return slow ? -*ms : *ms;
}

QString ClockSecondsText(qint64 ms)
{
    // The magnitude as unsigned: the lowest int64 has no positive twin.
    const std::uint64_t size = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    return QStringLiteral("%1%2.%3")
        .arg(ms < 0 ? QStringLiteral("\u2212") : QString())
        .arg(size / 1000)
        .arg(size % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace kongju

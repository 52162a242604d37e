#include "text/rule_text.hpp"

#include "text/race_words.hpp"
#include "text/std_text.hpp"

#include <QChar>

#include <limits>

namespace kongju {

RuleTextError::RuleTextError(const QString& message) : std::runtime_error(ToStd(message)) {}

namespace {

// Chinese input methods type full-width digits, point, percent and minus;
// they mean the same as the ASCII ones.
QString Folded(QStringView text)
{
    QString folded;
    folded.reserve(text.size());
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= u'\uFF01' && code <= u'\uFF5E')
            folded += QChar(code - 0xFEE0);
        else if (code == u'\u2212')
            folded += u'-';
        else if (code == u'\u3000')
            folded += u' ';
        else
            folded += c;
    }
    return folded.trimmed();
}

enum class DecimalFault { None, NotANumber, TooManyDecimals, TooLarge };

struct Decimal {
    std::int64_t scaled = 0;  // the value times 10^decimals
    DecimalFault fault = DecimalFault::None;
};

// Digits with an optional point and fraction, nothing else (no sign, no
// exponent, no blanks), read exactly as the value times 10^decimals. Twelve
// whole digits at most: far beyond any rule, and the scaled value stays
// well inside 64 bits for the 5 decimals any reader here takes.
Decimal ReadDecimal(QStringView text, int decimals)
{
    constexpr int kMostWholeDigits = 12;
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.first(point);
    const QStringView fraction = point < 0 ? QStringView() : text.sliced(point + 1);
    const auto digitsOnly = [](QStringView part) {
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    if (whole.isEmpty() || !digitsOnly(whole) || !digitsOnly(fraction) || (point >= 0 && fraction.isEmpty()))
        return {0, DecimalFault::NotANumber};
    if (fraction.size() > decimals)
        return {0, DecimalFault::TooManyDecimals};
    qsizetype first = 0;
    while (first + 1 < whole.size() && whole[first] == u'0')
        ++first;
    if (whole.size() - first > kMostWholeDigits)
        return {0, DecimalFault::TooLarge};
    std::int64_t value = 0;
    for (QChar c : whole.sliced(first))
        value = value * 10 + (c.unicode() - u'0');
    for (int at = 0; at < decimals; ++at)
        value = value * 10 + (at < fraction.size() ? fraction[at].unicode() - u'0' : 0);
    return {value, DecimalFault::None};
}

// The race layer's words for a rule it refuses, or nothing when it takes it.
void CheckRules(const ClubRules& rules)
{
    RaceFacts facts;
    facts.rules = rules;
    try {
        CheckRaceRules(facts);
    } catch (const RaceRuleError& error) {
        throw RuleTextError(RuleFaultWords(error));
    }
}

QString SecondsText(std::uint64_t ms)
{
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Digits after the point, trailing zeros dropped: 50000 of 5 places is "5".
QString FractionText(std::int64_t fraction, int places)
{
    QString text = QStringLiteral("%1").arg(fraction, places, 10, QLatin1Char('0'));
    while (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

// `text` without a unit the words of a rule put after its number ("300 名",
// "800 米/分"), so that what a table shows reads back when edited.
QString WithoutUnit(QString text, QStringView unit)
{
    if (text.endsWith(unit))
        text = text.chopped(unit.size()).trimmed();
    return text;
}

constexpr std::int64_t kMsPerHour = 3'600'000;
// An hour's hundred-thousandth is 36 ms: five decimals of an hour are whole ms.
constexpr int kHourDecimals = 5;
constexpr std::int64_t kMsPerHourStep = 36;

}  // namespace

PrizeRule ReadPrizeRule(QStringView typed)
{
    const QString text = Folded(typed);
    const QString kind = QStringLiteral("写百分比如 20%、12.5%，或名次数如 300");
    ClubRules rules;
    if (text.endsWith(u'%')) {
        const Decimal share = ReadDecimal(QStringView(text).chopped(1).trimmed(), 2);
        if (share.fault == DecimalFault::NotANumber)
            throw RuleTextError(kind);
        if (share.fault == DecimalFault::TooManyDecimals)
            throw RuleTextError(QStringLiteral("百分比最多两位小数，如 12.34%"));
        if (share.fault == DecimalFault::TooLarge || share.scaled > std::numeric_limits<std::uint32_t>::max())
            rules.prizes = PrizeRule::Share(std::numeric_limits<std::uint32_t>::max());
        else
            rules.prizes = PrizeRule::Share(static_cast<std::uint32_t>(share.scaled));
    } else {
        const Decimal count = ReadDecimal(WithoutUnit(text, u"名"), 0);
        if (count.fault == DecimalFault::NotANumber || count.fault == DecimalFault::TooManyDecimals)
            throw RuleTextError(kind);
        if (count.fault == DecimalFault::TooLarge || count.scaled > std::numeric_limits<std::uint32_t>::max())
            throw RuleTextError(
                QStringLiteral("入赏名次数最多 %1").arg(std::numeric_limits<std::uint32_t>::max()));
        rules.prizes = PrizeRule::Count(static_cast<std::uint32_t>(count.scaled));
    }
    if (rules.prizes.value == 0)
        throw RuleTextError(QStringLiteral("入赏须大于零"));
    CheckRules(rules);
    return rules.prizes;
}

int ReadSlowestSpeed(QStringView typed)
{
    const Decimal speed = ReadDecimal(WithoutUnit(Folded(typed), u"米/分"), 0);
    if (speed.fault == DecimalFault::NotANumber || speed.fault == DecimalFault::TooManyDecimals)
        throw RuleTextError(QStringLiteral("最低分速写整数米/分，如 800"));
    ClubRules rules;
    // Beyond int: refused below with the rule's own range.
    rules.slowestSpeed = speed.fault == DecimalFault::TooLarge || speed.scaled > std::numeric_limits<int>::max()
                             ? std::numeric_limits<int>::max()
                             : static_cast<int>(speed.scaled);
    CheckRules(rules);
    return *rules.slowestSpeed;
}

TieBreak ReadTieBreak(QStringView typed)
{
    const QString text = Folded(typed);
    if (text.compare(QStringLiteral("arrival"), Qt::CaseInsensitive) == 0)
        return TieBreak::EarlierArrival;
    if (text.compare(QStringLiteral("distance"), Qt::CaseInsensitive) == 0)
        return TieBreak::LongerDistance;
    for (const TieBreak tieBreak : {TieBreak::EarlierArrival, TieBreak::LongerDistance})
        if (text == TieBreakWords(tieBreak))
            return tieBreak;
    throw RuleTextError(QStringLiteral("同速写 arrival（%1）或 distance（%2）")
                            .arg(TieBreakWords(TieBreak::EarlierArrival), TieBreakWords(TieBreak::LongerDistance)));
}

std::int64_t ReadClosingAfterMs(QStringView typed)
{
    const Decimal hours = ReadDecimal(WithoutUnit(Folded(typed), u"小时"), kHourDecimals);
    if (hours.fault == DecimalFault::NotANumber)
        throw RuleTextError(QStringLiteral("首羽后截止写小时数，如 2 或 1.5"));
    if (hours.fault == DecimalFault::TooManyDecimals)
        throw RuleTextError(QStringLiteral("小时数最多 %1 位小数").arg(kHourDecimals));
    ClubRules rules;
    // Twelve whole digits of hours times 3,600,000 would still fit, but
    // anything past the longest race is refused the same way.
    rules.closesAfterFirstMs = hours.fault == DecimalFault::TooLarge ? std::numeric_limits<std::int64_t>::max()
                                                                     : hours.scaled * kMsPerHourStep;
    CheckRules(rules);
    return *rules.closesAfterFirstMs;
}

std::int64_t ReadClockErrorMs(QStringView typed)
{
    QString text = WithoutUnit(Folded(typed), u"秒");
    const bool slow = text.startsWith(u'-');
    if (slow || text.startsWith(u'+'))
        text.remove(0, 1);
    const Decimal seconds = ReadDecimal(text, 3);
    if (seconds.fault == DecimalFault::NotANumber)
        throw RuleTextError(QStringLiteral("时钟误差写秒数，如 1.4（快）或 -1.4（慢）"));
    if (seconds.fault == DecimalFault::TooManyDecimals)
        throw RuleTextError(QStringLiteral("时钟误差最多 3 位小数（毫秒）"));
    if (seconds.fault == DecimalFault::TooLarge)
        throw RuleTextError(QStringLiteral("时钟误差太大，请检查秒数"));
    return slow ? -seconds.scaled : seconds.scaled;
}

QString SlowestSpeedWords(int metresPerMinute)
{
    return QStringLiteral("%1 米/分").arg(metresPerMinute);
}

QString TieBreakWords(TieBreak tieBreak)
{
    return tieBreak == TieBreak::LongerDistance ? QStringLiteral("空距长者先") : QStringLiteral("先到先排");
}

QString ClosingHoursText(std::int64_t ms)
{
    QString text = QString::number(ms / kMsPerHour);
    if (const QString fraction = FractionText(ms % kMsPerHour / kMsPerHourStep, kHourDecimals); !fraction.isEmpty())
        text += u'.' + fraction;
    return text;
}

QString ClosingAfterWords(std::int64_t ms)
{
    if (ms >= 0 && ms % kMsPerHourStep == 0)
        return QStringLiteral("%1 小时").arg(ClosingHoursText(ms));
    // Set to the millisecond elsewhere than in hours: said in seconds.
    return QStringLiteral("%1 秒").arg(SecondsText(static_cast<std::uint64_t>(ms < 0 ? 0 : ms)));
}

QString ClockSecondsText(std::int64_t ms)
{
    const std::uint64_t size = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    return (ms < 0 ? QStringLiteral("\u2212") : QString()) + SecondsText(size);
}

QString ClockErrorWords(std::int64_t errorMs)
{
    // The magnitude as unsigned: the lowest int64 has no positive twin.
    const std::uint64_t size =
        errorMs < 0 ? 0 - static_cast<std::uint64_t>(errorMs) : static_cast<std::uint64_t>(errorMs);
    if (errorMs == 0)
        return QStringLiteral("不快不慢");
    return QStringLiteral("%1 %2 秒").arg(errorMs > 0 ? QStringLiteral("快") : QStringLiteral("慢"), SecondsText(size));
}

}  // namespace kongju

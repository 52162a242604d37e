#include "text/race_words.hpp"

#include "text/std_text.hpp"

namespace kongju {

QString UnrankedWords(Unranked reason, const ClubRules& rules)
{
    switch (reason) {
    case Unranked::BeforeRelease:
        return QStringLiteral("归巢早于司放时间");
    case Unranked::AfterClosing:
        return QStringLiteral("超过比赛截止时间");
    case Unranked::NoCoordinates:
        return QStringLiteral("鸽舍没有坐标");
    case Unranked::UnknownLoft:
        return QStringLiteral("鸽舍不在地点库");
    case Unranked::ZeroTime:
        return QStringLiteral("有效飞行时间为零");
    case Unranked::FloatFault:
        return QStringLiteral("空距或分速超出计算范围（请检查坐标）");
    case Unranked::NotALoft:
        return QStringLiteral("归巢地点是司放地，不是鸽舍");
    case Unranked::ZeroDistance:
        return QStringLiteral("空距为零（鸽舍就在司放地）");
    case Unranked::TooLong:
        return QStringLiteral("归巢晚于司放后 %1 天（比赛没有截止时间）").arg(kLongestRaceDays);
    case Unranked::TooFast:
        return QStringLiteral("分速超过 %1 米/分，不可能（请检查归巢时间和坐标）")
            .arg(static_cast<int>(kFastestSpeed));
    case Unranked::NotEntered:
        return QStringLiteral("未登记参赛");
    case Unranked::WrongLoft:
        return QStringLiteral("鸽舍与集鸽登记不符");
    case Unranked::TooSlow:
        return QStringLiteral("分速低于 %1 米/分").arg(rules.slowestSpeed.value_or(0));
    case Unranked::None:
        break;
    }
    return {};
}

QString RuleFaultWords(const RaceRuleError& error)
{
    const QString loft = FromStd(error.loft());
    switch (error.fault()) {
    case RuleFault::ClockCheckedBeforeSet:
        return QStringLiteral("鸽舍“%1”的时钟：核对时间不晚于校准时间").arg(loft);
    case RuleFault::ClockErrorTooLarge:
        return QStringLiteral("鸽舍“%1”的时钟误差不小于从校准到核对的时长，这样的钟不会走；请检查误差的秒数").arg(loft);
    case RuleFault::ClockCheckedTwice:
        return QStringLiteral("鸽舍“%1”的时钟核对了两次").arg(loft);
    case RuleFault::ClockedOutsideCheck:
        return QStringLiteral("鸽舍“%1”的 %2 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间")
            .arg(loft, FromStd(error.ring()));
    case RuleFault::PrizeShareOver100:
        return QStringLiteral("入赏比例超过 100 %");
    case RuleFault::SlowestSpeedImpossible:
        return QStringLiteral("最低分速须在 1 到 %1 米/分之间").arg(static_cast<int>(kFastestSpeed));
    case RuleFault::ClosingAfterFirstImpossible:
        return QStringLiteral("首羽归巢后截止的时长须大于零、不超过 %1 天").arg(kLongestRaceDays);
    }
    return FromStd(error.what());
}

QString ClockCorrectionWords(std::int64_t correctionMs)
{
    // The magnitude as unsigned: the lowest int64 has no positive twin.
    const std::uint64_t size = correctionMs < 0 ? 0 - static_cast<std::uint64_t>(correctionMs)
                                                : static_cast<std::uint64_t>(correctionMs);
    return QStringLiteral("时钟修正 %1%2.%3 秒")
        .arg(correctionMs < 0 ? QStringLiteral("\u2212") : QStringLiteral("+"))
        .arg(size / 1000)
        .arg(size % 1000, 3, 10, QLatin1Char('0'));
}

namespace {

// Hundredths of a percent as few digits as say them: 2000 "20", 1250 "12.5".
QString PercentText(std::uint64_t hundredths)
{
    QString text = QString::number(hundredths / 100);
    if (const std::uint64_t fraction = hundredths % 100; fraction != 0) {
        text += QStringLiteral(".%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (text.endsWith(u'0'))
            text.chop(1);
    }
    return text;
}

}  // namespace

QString PrizeRuleWords(const PrizeRule& rule)
{
    switch (rule.kind) {
    case PrizeRule::Kind::Share:
        return QStringLiteral("%1 %").arg(PercentText(rule.value));
    case PrizeRule::Kind::Count:
        return QStringLiteral("%1 名").arg(rule.value);
    case PrizeRule::Kind::None:
        break;
    }
    return {};
}

QString HomedWords(const RaceSummary& summary, const QLocale& numbers)
{
    if (!summary.homedPermille)
        return {};
    const std::int64_t permille = *summary.homedPermille;
    return QStringLiteral("参赛 %1 羽，归巢 %2 羽（归巢率 %3.%4 %）")
        .arg(numbers.toString(qlonglong(summary.entered)))
        .arg(numbers.toString(qlonglong(summary.homed)))
        .arg(permille / 10)
        .arg(permille % 10);
}

QString PrizeWords(const RaceSummary& summary, const PrizeRule& rule, const QLocale& numbers)
{
    if (rule.kind == PrizeRule::Kind::None)
        return {};
    return QStringLiteral("入赏 %1 羽（%2）").arg(numbers.toString(qlonglong(summary.prizeRows)), PrizeRuleWords(rule));
}

QString WindowMarginWords()
{
    constexpr EpochMs kMinuteMs = 60 * 1000;
    static_assert(kWindowMarginMs % kMinuteMs == 0, "the margin is said in whole minutes");
    return QStringLiteral("%1 分钟").arg(kWindowMarginMs / kMinuteMs);
}

QString ChangeLogHeading()
{
    return QStringLiteral("更正记录");
}

QStringList ChangeLogHeaders()
{
    return {QStringLiteral("时间"), QStringLiteral("环号"), QStringLiteral("原值"), QStringLiteral("新值"),
            QStringLiteral("原因")};
}

QString NoValueWords()
{
    return QStringLiteral("—");
}

}  // namespace kongju

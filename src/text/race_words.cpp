#include "text/race_words.hpp"

namespace kongju {

QString UnrankedWords(Unranked reason)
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
    case Unranked::None:
        break;
    }
    return {};
}

QString WindowMarginWords()
{
    constexpr EpochMs kMinuteMs = 60 * 1000;
    static_assert(kWindowMarginMs % kMinuteMs == 0, "the margin is said in whole minutes");
    return QStringLiteral("%1 分钟").arg(kWindowMarginMs / kMinuteMs);
}

}  // namespace kongju

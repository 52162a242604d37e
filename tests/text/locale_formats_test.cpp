#include "text/locale_formats.hpp"

#include <gtest/gtest.h>

namespace kongju {
namespace {

TEST(LocaleFormats, ChineseIsPointAndTwentyFourHour)
{
    const LocaleFormats f = LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN")));
    EXPECT_EQ(f.decimalSeparator, u'.');
    EXPECT_EQ(f.thousandsSeparator, u',');
    EXPECT_EQ(f.timeSeparator, u':');
    EXPECT_EQ(f.amMarker, QStringLiteral("上午"));
    EXPECT_EQ(f.pmMarker, QStringLiteral("下午"));
    EXPECT_FALSE(f.shortTimeFormat.contains(u"AP", Qt::CaseInsensitive));
    EXPECT_FALSE(f.longTimeFormat.contains(u't')) << "zone name left in the clock";
    EXPECT_TRUE(f.longTimeFormat.contains(u"ss"));
}

TEST(LocaleFormats, GermanUsesComma)
{
    const LocaleFormats f = LocaleFormats::FromLocale(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(f.decimalSeparator, u',');
    EXPECT_EQ(f.thousandsSeparator, u'.');
}

TEST(LocaleFormats, EnglishIsTwelveHour)
{
    const LocaleFormats f = LocaleFormats::FromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(f.shortTimeFormat.contains(u"AP"));
    EXPECT_EQ(f.pmMarker, QStringLiteral("PM"));
    EXPECT_FALSE(f.longTimeFormat.contains(u't'));
    EXPECT_EQ(f.timeFieldOrder[0], TimeField::Hour);
    EXPECT_EQ(f.timeFieldOrder[2], TimeField::Second);
}

}  // namespace
}  // namespace kongju

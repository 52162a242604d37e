#include "imports/saved_origin.hpp"

#include "club/book_error.hpp"
#include "text/locale_formats.hpp"
#include "text/number_text.hpp"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>

namespace kongju {

namespace {

// What each of the six keys holds, in kOriginKeys' order.
constexpr std::array<const char16_t*, 6> kOriginParts{u"经度的度", u"经度的分", u"经度的秒",
                                                      u"纬度的度", u"纬度的分", u"纬度的秒"};

}  // namespace

Place SavedOrigin(const QString& name, const SettingsFile& file)
{
    const QString path = QDir::toNativeSeparators(file.path());
    if (!QFileInfo::exists(file.path()))
        throw BookError(QStringLiteral("没有找到窗口保存的始发地坐标 %1").arg(path));
    // The window reads a missing or unreadable number as 0 and carries on,
    // and the user sees the 0 in its field. A loft made of it would be a
    // real place in the book, ranked at a distance nobody flew: here each of
    // the six must be there and make sense, or nothing is stored.
    const QString section = QString::fromUtf16(kOriginSection);
    std::array<double, 6> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QString part = QString::fromUtf16(kOriginParts[i]);
        double value = std::numeric_limits<double>::quiet_NaN();
        try {
            value = file.ReadFloat(section, kOriginKeys[i], value);
        } catch (const std::exception&) {
            // Beyond a double: no more a coordinate than a word is.
        }
        if (!std::isfinite(value))
            throw BookError(QStringLiteral("%1 里没有可用的始发地%2（%3）；请在计算窗口里输入始发地坐标并保存")
                                .arg(path, part, kOriginKeys[i]));
        const bool minutesOrSeconds = i % 3 != 0;
        if (value < 0 || (minutesOrSeconds && value >= 60))
            throw BookError(QStringLiteral("%1 里始发地的%2（%3）是 %4，%5；请在计算窗口里改正并保存")
                                .arg(path, part, kOriginKeys[i], FormatDisplay(value, DisplayFormat::Coordinate, u'.'),
                                     minutesOrSeconds ? QStringLiteral("应小于 60，且不是负数")
                                                      : QStringLiteral("不能是负数")));
        values[i] = value;
    }
    const double longitude = values[0] + values[1] / 60 + values[2] / 3600;
    const double latitude = values[3] + values[4] / 60 + values[5] / 3600;
    if (longitude > 180 || latitude > 90)
        throw BookError(QStringLiteral("%1 里的始发地%2超出了范围（东经不过 180°，北纬不过 90°）；请在计算窗口里改正并保存")
                            .arg(path, longitude > 180 ? QStringLiteral("经度") : QStringLiteral("纬度")));
    std::array<QString, 6> texts;
    for (std::size_t i = 0; i < values.size(); ++i)
        texts[i] = FormatDisplay(values[i], DisplayFormat::Coordinate, u'.');
    return Place{name, PlaceKind::Loft,
                 PlaceCoordinates{{texts[0], texts[1], texts[2]}, {texts[3], texts[4], texts[5]}}};
}

Place SavedOrigin(const QString& name)
{
    return SavedOrigin(name, SettingsFile(SettingsPath(), LocaleFormats::System().decimalSeparator));
}

}  // namespace kongju

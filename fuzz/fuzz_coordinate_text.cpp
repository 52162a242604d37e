// Coordinates arrive pasted from anywhere: SplitCoordinate and
// SplitCoordinatePair must either refuse a text with a CoordinateError or
// give numbers a coordinate field can take, and what they give must read
// back the same.

#include "property.hpp"

#include "text/coordinate_text.hpp"
#include "text/number_text.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

using kongju::CoordinateAxis;
using kongju::CoordinateError;
using kongju::CoordinateText;
using kongju::fuzz::Fail;
using kongju::fuzz::Show;
using kongju::fuzz::Steps;

QString Shown(const CoordinateText& t)
{
    return t.degrees + u'|' + t.minutes + u'|' + t.seconds;
}

QString Shown(const std::pair<CoordinateText, CoordinateText>& pair)
{
    return Shown(pair.first) + QStringLiteral("  ") + Shown(pair.second);
}

// A refusal names the text it refuses.
void CheckMessage(const CoordinateError& error, const QString& text)
{
    const QString message = QString::fromUtf8(error.what());
    if (!message.startsWith(QStringLiteral("坐标“")) || !message.contains(u'”'))
        Fail("a CoordinateError quotes the text", Steps({text.left(200), message}));
}

template <typename Read>
auto Attempt(const QString& text, Read read) -> std::optional<decltype(read(text))>
{
    try {
        return read(text);
    } catch (const CoordinateError& error) {
        CheckMessage(error, text);
        return std::nullopt;
    }
}

std::optional<CoordinateText> Angle(const QString& text, CoordinateAxis axis)
{
    return Attempt(text, [axis](const QString& t) { return kongju::SplitCoordinate(t, axis); });
}

std::optional<std::pair<CoordinateText, CoordinateText>> Pair(const QString& text)
{
    return Attempt(text, [](const QString& t) { return kongju::SplitCoordinatePair(t); });
}

// ASCII digits with at most one ".", at least one digit.
bool IsPlainNumber(const QString& text)
{
    int digits = 0, points = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

// Each number is one a field takes as typed, and the field, once left,
// holds a value that leaving it again does not change.
void CheckNumbers(const CoordinateText& angle, const QString& from)
{
    for (const QString& number : {angle.degrees, angle.minutes, angle.seconds}) {
        const std::optional<long double> value = kongju::ParseStrictNumber(number, u'.');
        if (!IsPlainNumber(number) || !value || !std::isfinite(*value) || *value < 0)
            Fail("the numbers are plain, finite and not negative", Steps({from.left(200), Shown(angle)}));
    }
    const kongju::TDmsAngle held = kongju::CoordinateValue(angle);
    for (const long double value : {held.degrees, held.minutes, held.seconds}) {
        const QString shown = kongju::FormatDisplay(value, kongju::DisplayFormat::Coordinate, u'.');
        const long double again = kongju::ParseEditNumber(shown, u'.');
        if (!std::isfinite(value) || value < 0 || again != value)
            Fail("a field left twice holds the same number", Steps({Shown(angle), Show(value), shown, Show(again)}));
    }
}

// The same text in full-width forms (and ideographic spaces) reads the same.
QString FullWidth(const QString& text)
{
    QString wide = text;
    for (QChar& c : wide) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            c = QChar(static_cast<char16_t>(c.unicode() + 0xFEE0));
        else if (c == u' ')
            c = QChar(u'\u3000');
    }
    return wide;
}

QString Marked(const CoordinateText& t)
{
    return t.degrees + u'\u00B0' + t.minutes + u'\u2032' + t.seconds + u'\u2033';
}

void CheckAngles(const QString& text)
{
    const std::optional<CoordinateText> longitude = Angle(text, CoordinateAxis::Longitude);
    const std::optional<CoordinateText> latitude = Angle(text, CoordinateAxis::Latitude);
    if (longitude && latitude && *longitude != *latitude)
        Fail("only a marker tells the axes apart", Steps({text.left(200), Shown(*longitude), Shown(*latitude)}));
    const QString wide = FullWidth(text);
    if (Angle(wide, CoordinateAxis::Longitude) != longitude)
        Fail("full-width forms read as ASCII", Steps({text.left(200), wide.left(200)}));

    // Read back on the axis it was read for: a longitude beyond 90° is no
    // latitude.
    const std::pair<std::optional<CoordinateText>, CoordinateAxis> read[] = {
        {longitude, CoordinateAxis::Longitude}, {latitude, CoordinateAxis::Latitude}};
    for (const auto& [angle, axis] : read) {
        if (!angle)
            continue;
        CheckNumbers(*angle, text);
        const QString plain = angle->degrees + u' ' + angle->minutes + u' ' + angle->seconds;
        for (const QString& again : {plain, Marked(*angle)})
            if (Angle(again, axis) != angle)
                Fail("an angle's own numbers read back the same", Steps({text.left(200), Shown(*angle), again}));
    }
}

void CheckPair(const QString& text)
{
    const auto pair = Pair(text);
    if (Pair(FullWidth(text)) != pair)
        Fail("full-width forms read as ASCII (pair)", text.left(200));
    if (!pair)
        return;
    CheckNumbers(pair->first, text);
    CheckNumbers(pair->second, text);
    const CoordinateText& lon = pair->first;
    const CoordinateText& lat = pair->second;
    const QString plain = QStringList{lon.degrees, lon.minutes, lon.seconds, lat.degrees, lat.minutes, lat.seconds}
                              .join(u' ');
    const QString latitudeFirst = QStringLiteral("北纬") + Marked(lat) + QStringLiteral("\n东经") + Marked(lon);
    const QString comma = QStringList{lon.degrees, lon.minutes, lon.seconds}.join(u',') + QStringLiteral(" ")
                          + QStringList{lat.degrees, lat.minutes, lat.seconds}.join(u',');
    for (const QString& again : {plain, latitudeFirst, comma})
        if (Pair(again) != pair)
            Fail("a pair's own numbers read back the same", Steps({text.left(200), Shown(*pair), again}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = kongju::fuzz::Utf8Text(data, size);
    CheckAngles(text);
    CheckPair(text);
    return 0;
}

// A number field reads whatever was typed or pasted with ParseEditNumber and
// shows the result with FormatDisplay; both must take any text and any value.

#include "property.hpp"

#include "text/number_text.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

using kongju::DisplayFormat;
using kongju::fuzz::Fail;
using kongju::fuzz::Show;
using kongju::fuzz::Steps;

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Below 1e18 the field text is "-"? digits, the separator and exactly four
// decimals (Measure) or one to eight ending in a non-zero one (Coordinate,
// which may also have none); a minus only in front of a non-zero digit.
bool HasFieldShape(const QString& text, DisplayFormat format, QChar separator)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype integerStart = i;
    bool nonZero = false;
    while (i < text.size() && IsDigit(text[i]))
        nonZero |= text[i++] != u'0';
    if (i == integerStart)
        return false;
    qsizetype decimals = 0;
    if (i < text.size()) {
        if (text[i++] != separator)
            return false;
        for (; i < text.size(); ++i, ++decimals) {
            if (!IsDigit(text[i]))
                return false;
            nonZero |= text[i] != u'0';
        }
    }
    if (text.startsWith(u'-') && !nonZero)
        return false;
    if (format == DisplayFormat::Measure)
        return decimals == 4;
    return decimals == 0 || (decimals <= 8 && text.back() != u'0');
}

// How far the field text of `value` may lie from it: half a unit of the last
// decimal shown, plus what the expansion to 18 significant digits in front of
// that rounding may already have moved it (from 1e13 up that term reaches the
// fourth decimal itself), plus a few units of the extended format for reading
// the text back. The decimal exponent is taken one too high on purpose:
// log10 may land on either side of an exact power of ten, and a bound only
// has to be an upper one.
long double Tolerance(long double value, int decimals)
{
    const long double magnitude = std::fabs(value);
    long double bound = 0.5L * std::pow(10.0L, -decimals);
    bound += std::numeric_limits<long double>::denorm_min();
    if (magnitude > 0) {
        const int exponentAbove = static_cast<int>(std::floor(std::log10(magnitude))) + 2;
        bound += 0.5L * std::pow(10.0L, exponentAbove - 18) + std::ldexp(magnitude, -60);
    }
    return bound;
}

void CheckDisplay(long double value, QChar separator)
{
    for (const DisplayFormat format : {DisplayFormat::Coordinate, DisplayFormat::Measure}) {
        const QString text = kongju::FormatDisplay(value, format, separator);
        if (!std::isfinite(value) || std::fabs(value) >= 1e18L)
            continue;
        if (!HasFieldShape(text, format, separator))
            Fail("FormatDisplay text has the field shape", Steps({Show(value), text}));
        if (std::fabs(value) >= 1e15L)
            continue;
        const int decimals = format == DisplayFormat::Measure ? 4 : 8;
        const long double back = kongju::ParseEditNumber(text, separator);
        if (!(std::fabs(back - value) <= Tolerance(value, decimals)))
            Fail("FormatDisplay text reads back within its rounding",
                 Steps({Show(value), text, Show(back)}));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = kongju::fuzz::Utf8Text(data, size);
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        const long double value = kongju::ParseEditNumber(text, separator);
        if (!std::isfinite(value))
            Fail("ParseEditNumber is finite", Steps({text.left(200), Show(value)}));
        CheckDisplay(value, separator);
    }
    // A field is also shown values it never read: results of the arithmetic.
    for (const double value : kongju::fuzz::DoublesIn(data, size, 4))
        CheckDisplay(value, u'.');
    return 0;
}

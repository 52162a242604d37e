// The settings file's numbers go through ParseStrictNumber on the way in and
// FormatGeneral on the way out; a hand-edited file can hold any text.

#include "property.hpp"

#include "text/number_text.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

using kongju::fuzz::Fail;
using kongju::fuzz::Show;
using kongju::fuzz::Steps;

void CheckGeneral(long double value, QChar separator)
{
    const QString text = kongju::FormatGeneral(value, separator);
    if (!std::isfinite(value))
        return;
    const std::optional<long double> back = kongju::ParseStrictNumber(text, separator);
    if (!back)
        Fail("FormatGeneral text reads back", Steps({Show(value), text}));
    // Subnormals carry fewer than 15 digits, and at the top of the range the
    // rounding to 15 digits may step past the largest value, so neither can
    // read back this close.
    if (std::fabs(value) < std::numeric_limits<long double>::min() || std::isinf(*back))
        return;
    // 15 digits off an 18-digit expansion: at most 0.55 units of the 15th
    // digit, which is below 1e-14 of the value wherever it lies in its decade.
    if (!(std::fabs(*back - value) <= 1e-14L * std::fabs(value)))
        Fail("FormatGeneral keeps 15 significant digits", Steps({Show(value), text, Show(*back)}));
    // A number read from what was written is written the same way again, or
    // each save of the settings would drift.
    const QString again = kongju::FormatGeneral(*back, separator);
    if (again != text)
        Fail("FormatGeneral is stable over a read", Steps({text, Show(*back), again}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = kongju::fuzz::Utf8Text(data, size);
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        const std::optional<long double> value = kongju::ParseStrictNumber(text, separator);
        if (!value)
            continue;
        if (std::isnan(*value))
            Fail("ParseStrictNumber gives a number or nothing", text.left(200));
        // The strict grammar is a subset of what a number field accepts, so a
        // value in the file and the same text typed into a field agree (the
        // field reads an out-of-range number as 0).
        const long double typed = kongju::ParseEditNumber(text, separator);
        if (std::isfinite(*value) && typed != *value)
            Fail("a strict number reads the same in a number field",
                 QStringLiteral("%1: file %2, field %3")
                     .arg(text.left(200), Show(*value), Show(typed)));
        CheckGeneral(*value, separator);
    }
    for (const double value : kongju::fuzz::DoublesIn(data, size, 4))
        CheckGeneral(value, u'.');
    return 0;
}

// Time fields read typed text with ReadTimeText and show times with
// FormatShortTime, in whatever locale the user runs.

#include "property.hpp"

#include "calc/flight_time.hpp"
#include "text/locale_formats.hpp"
#include "text/time_text.hpp"

#include <QLocale>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using kongju::LocaleFormats;
using kongju::TimeReading;
using kongju::fuzz::Fail;
using kongju::fuzz::Show;
using kongju::fuzz::Steps;

// Built once: reading a locale's formats is far slower than the readers.
// Chinese with its own half-day markers, English with AM/PM in the short
// form, German with 24 hours.
const std::array<LocaleFormats, 3>& Locales()
{
    static const std::array<LocaleFormats, 3> locales{
        LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN"))),
        LocaleFormats::FromLocale(QLocale(QStringLiteral("en_US"))),
        LocaleFormats::FromLocale(QLocale(QStringLiteral("de_DE"))),
    };
    return locales;
}

// The field shows the hour and minute of `days`, and reading that text back
// must give the same minute: otherwise leaving a field unedited would change
// the time in it.
void CheckShown(double days, const LocaleFormats& formats)
{
    const int ms = kongju::TimeOfDayMs(days);
    if (ms < 0 || ms >= kongju::kMsPerDay)
        Fail("TimeOfDayMs is a time of day", Steps({Show(days), QString::number(ms)}));
    const QString text = kongju::FormatShortTime(days, formats);
    const TimeReading back = kongju::ReadTimeText(text, formats);
    const int shown = ms - ms % 60000;
    if (back.status != TimeReading::Status::Read || kongju::TimeOfDayMs(back.value) != shown)
        Fail("FormatShortTime text reads back to its minute",
             QStringLiteral("%1: %2, expected %3 ms")
                 .arg(formats.locale.name(),
                      Steps({Show(days), text, QString::number(kongju::TimeOfDayMs(back.value))}),
                      QString::number(shown)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Locales();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = kongju::fuzz::Utf8Text(data, size);
    const std::vector<double> doubles = kongju::fuzz::DoublesIn(data, size, 2);
    for (const LocaleFormats& formats : Locales()) {
        const TimeReading reading = kongju::ReadTimeText(text, formats);
        if ((reading.status == TimeReading::Status::Blank) != text.trimmed().isEmpty())
            Fail("blank text, and only blank text, reads blank", text.left(200));
        switch (reading.status) {
        case TimeReading::Status::Read:
            if (!(reading.value >= 0 && reading.value < 1))
                Fail("a time read lies in [0, 1)", Steps({text.left(200), Show(reading.value)}));
            CheckShown(reading.value, formats);
            break;
        case TimeReading::Status::Blank:
            if (reading.value != 0)
                Fail("blank text reads 0", Show(reading.value));
            break;
        case TimeReading::Status::TooLarge:
            break;
        }
        for (const double days : doubles)
            CheckShown(days, formats);
    }
    return 0;
}

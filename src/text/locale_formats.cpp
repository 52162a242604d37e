#include "text/locale_formats.hpp"

#include <QRegularExpression>

#include <algorithm>

namespace kongju {
namespace {

QChar SingleCharOr(const QString& text, QChar fallback)
{
    return text.size() == 1 ? text.front() : fallback;
}

// The clock shows local wall time; a zone name adds nothing and is often
// a long English string in a Chinese window.
QString WithoutTimeZone(QString format)
{
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QChar TimeSeparatorOf(const QString& format)
{
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour < 0)
        return u':';
    for (qsizetype i = hour; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'h' && c != u'H')
            return c.isLetter() || c == u'\'' ? QChar(u':') : c;
    }
    return u':';
}

std::array<TimeField, 4> FieldOrderOf(const QString& format)
{
    struct Seen {
        qsizetype at;
        TimeField field;
    };
    std::array<Seen, 3> seen{{{format.indexOf(QRegularExpression(QStringLiteral("[hH]"))), TimeField::Hour},
                              {format.indexOf(u'm'), TimeField::Minute},
                              {format.indexOf(u's'), TimeField::Second}}};
    for (const Seen& s : seen)
        if (s.at < 0)
            return {TimeField::Hour, TimeField::Minute, TimeField::Second, TimeField::Millisecond};
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.at < b.at; });
    return {seen[0].field, seen[1].field, seen[2].field, TimeField::Millisecond};
}

}  // namespace

LocaleFormats LocaleFormats::FromLocale(const QLocale& locale)
{
    LocaleFormats f;
    f.locale = locale;
    f.decimalSeparator = SingleCharOr(locale.decimalPoint(), u'.');
    f.thousandsSeparator = SingleCharOr(locale.groupSeparator(), u',');
    f.amMarker = locale.amText();
    f.pmMarker = locale.pmText();
    f.shortTimeFormat = WithoutTimeZone(locale.timeFormat(QLocale::ShortFormat));
    f.longTimeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    f.longDateFormat = locale.dateFormat(QLocale::LongFormat);
    f.timeSeparator = TimeSeparatorOf(f.shortTimeFormat);
    f.timeFieldOrder = FieldOrderOf(f.longTimeFormat);
    return f;
}

LocaleFormats LocaleFormats::System()
{
    return FromLocale(QLocale::system());
}

}  // namespace kongju

/*
 * Turns one row of a results sheet into the text of its cells, column by column. Figures are
 * written as bytes into a buffer the caller owns, each writer returning the new end, so an unmoved
 * pointer means an empty cell. ResultCellText serves callers that want a QString: it hands back
 * stored texts directly and sends the remaining columns through WriteFigureText, so both routes
 * give the same figures.
 */
#include "results/sheet_columns.hpp"

#include "calc/flight_time.hpp"
#include "club/local_time.hpp"
#include "text/number_text.hpp"

#include <QByteArray>

#include <algorithm>
#include <charconv>

namespace kongju {

namespace {

// QDate's Julian day of 1970-01-01.
constexpr qint64 kEpochJulianDay = 2440588;

char* WriteInteger(char* out, qint64 value)
{
    // No NUL is written. A qint64 takes at most 20 characters, sign included, so the conversion
    // cannot run out of room.
    return std::to_chars(out, out + kFigureTextSize, value).ptr;
}

char* WriteLatin1(char* out, const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    return std::copy(ascii.begin(), ascii.end(), out);
}

// The arrival's local date and time, as the zone's offset then makes it:
// the same fields a QDateTime at that offset shows, without making one.
char* WriteArrivalText(char* out, const ResultSheet& sheet, const SheetRow& row)
{
    const qint64 local = row.arrival + qint64{row.arrivalOffset} * 1000;
    // Division rounds toward zero, so times before 1970 are shifted to round down: -1 ms gives day
    // -1, and the time below becomes 23:59:59.999 instead of negative.
    const qint64 day = local >= 0 ? local / kMsPerDay : -((-local - 1) / kMsPerDay) - 1;
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + day);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(local - day * kMsPerDay));
    const StampText text(date, time, sheet.milliseconds ? Fraction::Always : Fraction::Never);
    const QByteArrayView bytes = text.utf8();
    return std::copy(bytes.begin(), bytes.end(), out);
}

// The flight time in seconds: 25217312 ms is "25217.312" on a sheet with
// milliseconds.
char* WriteSecondsText(char* out, const ResultSheet& sheet, const SheetRow& row)
{
    if (!sheet.milliseconds)
        return WriteInteger(out, row.effectiveSeconds);
    const qint64 ms = row.effectiveMs;
    if (ms < 0)  // never for a ranked row; written as it always was
        return WriteLatin1(out, QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0')));
    out = WriteInteger(out, ms / 1000);
    *out++ = '.';
    // Digit by digit keeps the leading zeros: 5 ms past the second gives "005".
    const auto thousandths = static_cast<int>(ms % 1000);
    *out++ = static_cast<char>('0' + thousandths / 100);
    *out++ = static_cast<char>('0' + thousandths / 10 % 10);
    *out++ = static_cast<char>('0' + thousandths % 10);
    return out;
}

}  // namespace

QStringList SheetHeaders()
{
    // The split relies on no column name holding a comma.
    return QString::fromUtf16(kResultsCsvHeader).split(u',');
}

// Must agree with the cases of WriteFigureText, which leaves the cell empty for a column it does
// not handle.
bool IsFigureColumn(ResultColumn column)
{
    return column == ResultColumn::Rank || column == ResultColumn::Metres || column == ResultColumn::Arrival
           || column == ResultColumn::Seconds || column == ResultColumn::Speed;
}

char* WriteFigureText(char* out, const ResultSheet& sheet, const SheetRow& row, ResultColumn column)
{
    // A rank of 0 marks an unranked row, which still shows its arrival and any distance.
    const bool ranked = row.rank > 0;
    switch (column) {
    case ResultColumn::Rank:
        return ranked ? WriteInteger(out, row.rank) : out;
    case ResultColumn::Metres:
        static_assert(kMetresTextSize <= kFigureTextSize);
        return row.metres ? WriteMetresText(out, *row.metres, sheet.precision) : out;
    case ResultColumn::Arrival:
        return WriteArrivalText(out, sheet, row);
    case ResultColumn::Seconds:
        return ranked ? WriteSecondsText(out, sheet, row) : out;
    case ResultColumn::Speed:
        static_assert(kMeasureTextSize <= kFigureTextSize);
        return ranked ? WriteMeasureText(out, row.speed, '.') : out;
    default:
        return out;
    }
}

QString ResultCellText(const ResultSheet& sheet, const SheetRow& row, ResultColumn column)
{
    switch (column) {
    case ResultColumn::Ring:
        return row.ring;
    case ResultColumn::Owner:
        return row.owner;
    case ResultColumn::Loft:
        return row.loft;
    case ResultColumn::Prize:
        return row.prize ? QString::fromUtf16(kPrizeMark) : QString();
    case ResultColumn::Remark:
        return RemarkText(row);
    default: {
        char text[kFigureTextSize];
        // The length comes from the returned end, as the buffer has no NUL.
        return QString::fromLatin1(text, WriteFigureText(text, sheet, row, column) - text);
    }
    }
}

}  // namespace kongju

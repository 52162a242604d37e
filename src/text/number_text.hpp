#pragma once
// Numbers as the window and the settings file write and read them. Every
// conversion is correctly rounded and ignores the C library's locale; the
// decimal separator is passed in.

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace kongju {

enum class DisplayFormat {
    Coordinate,  // "0.########": up to 8 decimals, trailing zeros dropped
    Measure,     // "0.0000": exactly 4 decimals
};

// Field text for `value`: expanded to 18 significant digits, then rounded at
// the last decimal, halves away from zero; no minus sign on a value that
// rounds to zero; |value| >= 1e18 in the 15-digit general form.
QString FormatDisplay(long double value, DisplayFormat format, QChar decimalSeparator);

// Room for any text WriteMeasureText writes.
inline constexpr int kMeasureTextSize = 32;

// FormatDisplay(value, DisplayFormat::Measure, decimalSeparator) byte for byte,
// as ASCII into `out` (kMeasureTextSize bytes at least); returns the end. A
// results sheet writes one of these a bird, so the finite values below 1e18
// are worked out in integers instead of through the C library's formatting.
char* WriteMeasureText(char* out, long double value, char decimalSeparator);

// The same text as a QString.
QString MeasureText(long double value, QChar decimalSeparator);

// 15 significant digits (halves up, from an 18-digit expansion), trailing
// zeros dropped; plain for 1e-4 <= |value| < 1e15 and "0" for zero, else
// scientific as "1E-5", "1E15".
QString FormatGeneral(long double value, QChar decimalSeparator);

// The settings-file grammar: optional blanks (space only), optional sign,
// digits with an optional separator, optional exponent, optional blanks.
// nullopt when the text does not convert; +-infinity beyond the extended range.
std::optional<long double> ParseStrictNumber(QStringView text, QChar decimalSeparator);

// A number field's forgiving reading: blanks trimmed, "-" or "(...)" makes it
// negative, everything but digits, E, the separator and an exponent's "-"
// dropped. Text that still does not convert, or lies beyond the extended
// range, reads 0.
long double ParseEditNumber(QStringView text, QChar decimalSeparator);

}  // namespace kongju

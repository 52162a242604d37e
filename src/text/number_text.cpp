#include "text/number_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <locale.h>

#include <QByteArray>

namespace kongju {
namespace {

// A finite non-zero value as 0.d1d2...dN x 10^exponent, digits correctly
// rounded to `count` significant digits.
struct Decimal {
    bool negative = false;
    std::string digits;  // empty for zero
    int exponent = 0;
};

Decimal Expand(long double value, int count)
{
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, count - 1);
    const std::string text(buffer, result.ptr);  // d.ddddde[+-]x
    const std::size_t e = text.find('e');
    d.digits = text.substr(0, 1) + (e > 1 ? text.substr(2, e - 2) : std::string());
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    return d;
}

// Keeps `keep` leading digits, rounding the rest half away from zero.
// keep <= 0 may round up to a single 1 in front of the digits.
void RoundHalfUp(Decimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (!up)
        return;
    int i = keep - 1;
    for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i)
        d.digits[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
        ++d.digits[static_cast<std::size_t>(i)];
    } else {
        d.digits.insert(d.digits.begin(), '1');
        ++d.exponent;
    }
}

void DropTrailingZeros(std::string& digits)
{
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
}

bool AllZero(const std::string& digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

// Plain notation of digits x 10^exponent with `decimals` places (or as many as
// the digits need when decimals < 0).
QString Plain(const Decimal& d, int decimals, QChar separator)
{
    std::string integer, fraction;
    for (int position = 0; position < std::max(d.exponent, 0); ++position)
        integer += position < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(position)] : '0';
    if (integer.empty())
        integer.push_back('0');  // not = "0": GCC 12 -O2 warns wrongly (-Wrestrict, bug 105329)
    const int first = d.digits.empty() ? 0 : d.exponent;  // a zero has no leading zeros
    for (int position = first; position < static_cast<int>(d.digits.size()); ++position)
        fraction += position < 0 ? '0' : d.digits[static_cast<std::size_t>(position)];
    if (decimals >= 0)
        fraction.resize(static_cast<std::size_t>(decimals), '0');

    QString text;
    if (d.negative && !AllZero(integer + fraction))
        text += u'-';
    text += QString::fromLatin1(integer);
    if (!fraction.empty())
        text += separator + QString::fromLatin1(fraction);
    return text;
}

QString NonFinite(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// A C-locale handle for strtold_l: the user's LC_NUMERIC (Qt sets it from the
// environment) must not change what "1.5" means.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Canonical ASCII number: [-]digits[.digits][e[-]digits], checked already.
long double Convert(const std::string& canonical)
{
    errno = 0;
    return strtold_l(canonical.c_str(), nullptr, CLocale());
}

struct Scanned {
    std::string canonical;
    std::size_t end = 0;  // index after the number
    bool ok = false;
};

// sign? digits* (separator digits*)? ([eE] sign? digits+)? with at least one
// mantissa digit, starting at `from`.
Scanned ScanNumber(QStringView text, std::size_t from, QChar separator)
{
    Scanned s;
    std::size_t i = from;
    auto at = [&](std::size_t k) { return k < static_cast<std::size_t>(text.size()) ? text[static_cast<qsizetype>(k)] : QChar(); };
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (at(i) == u'+' || at(i) == u'-')
        s.canonical += static_cast<char>(at(i++).unicode());
    int mantissaDigits = 0;
    while (isDigit(at(i))) {
        s.canonical += static_cast<char>(at(i++).unicode());
        ++mantissaDigits;
    }
    if (at(i) == separator && !separator.isNull()) {
        s.canonical += '.';
        ++i;
        while (isDigit(at(i))) {
            s.canonical += static_cast<char>(at(i++).unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return s;
    if (at(i) == u'e' || at(i) == u'E') {
        std::size_t k = i + 1;
        std::string exponent = "e";
        if (at(k) == u'+' || at(k) == u'-')
            exponent += static_cast<char>(at(k++).unicode());
        if (!isDigit(at(k)))
            return s;
        while (isDigit(at(k)))
            exponent += static_cast<char>(at(k++).unicode());
        s.canonical += exponent;
        i = k;
    }
    s.end = i;
    s.ok = true;
    return s;
}

}  // namespace

QString FormatGeneral(long double value, QChar decimalSeparator)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    if (value == 0)
        return QStringLiteral("0");
    constexpr int kPrecision = 15;
    Decimal d = Expand(value, 18);
    RoundHalfUp(d, kPrecision);
    DropTrailingZeros(d.digits);
    if (d.exponent >= -3 && d.exponent <= kPrecision)
        return Plain(d, -1, decimalSeparator);

    QString text = d.negative ? QStringLiteral("-") : QString();
    text += QChar::fromLatin1(d.digits.front());
    if (d.digits.size() > 1)
        text += decimalSeparator + QString::fromLatin1(d.digits.substr(1));
    text += u'E' + QString::number(d.exponent - 1);
    return text;
}

QString FormatDisplay(long double value, DisplayFormat format, QChar decimalSeparator)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e18L)
        return FormatGeneral(value, decimalSeparator);
    const int decimals = format == DisplayFormat::Measure ? 4 : 8;
    Decimal d = Expand(value, 18);
    if (d.digits.empty())
        return Plain(d, format == DisplayFormat::Measure ? decimals : 0, decimalSeparator);
    RoundHalfUp(d, d.exponent + decimals);
    if (format == DisplayFormat::Measure)
        return Plain(d, decimals, decimalSeparator);
    DropTrailingZeros(d.digits);
    return Plain(d, -1, decimalSeparator);
}

namespace {

__extension__ typedef unsigned __int128 Wide;  // -Wpedantic: a GCC extension

template <std::size_t Count>
constexpr std::array<std::uint64_t, Count> Powers(std::uint64_t base)
{
    std::array<std::uint64_t, Count> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < Count; ++i)
        powers[i] = powers[i - 1] * base;
    return powers;
}

// 10^0 .. 10^19, all that fit in 64 bits.
constexpr auto kTens = Powers<20>(10);
// 5^0 .. 5^24: scaling by 10^p is scaling by 5^p and moving the binary point.
constexpr auto kFives = Powers<25>(5);

constexpr int kMeasureDecimals = 4;
constexpr std::uint64_t kMeasureUnit = 10000;  // 10^kMeasureDecimals

// |value| in units of 10^-4 as FormatDisplay's Measure rounds it: the exact
// binary value correctly rounded to 18 significant digits (halves to even, as
// the C library's formatting does in the default rounding mode), then those
// digits rounded at the fourth decimal, halves up. nullopt for what the
// integer path does not cover (not finite, 1e18 or more, encodings that
// arithmetic never makes), which FormatDisplay writes itself.
std::optional<Wide> MeasureUnits(long double value)
{
    static_assert(std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::radix == 2,
                  "the x86 80-bit extended format: a 64-bit mantissa with an explicit leading bit");
    std::uint64_t mantissa = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&mantissa, &value, sizeof mantissa);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + sizeof mantissa, sizeof signAndExponent);
    const int biased = signAndExponent & 0x7fff;
    if (biased == 0)
        return Wide{0};  // zero or subnormal: far below half a unit
    if (biased == 0x7fff || (mantissa >> 63) == 0)
        return std::nullopt;
    const long double magnitude = std::fabs(value);
    if (magnitude >= 1e18L)
        return std::nullopt;
    // Below 1e-6 the 18 digits round to at most 1e-6, whose fourth decimal
    // is far from a half.
    if (magnitude < 1e-6L)
        return Wide{0};

    const int binaryExponent = biased - 16383 - 63;  // |value| = mantissa * 2^binaryExponent
    const int bits = binaryExponent + 64;            // 2^(bits-1) <= |value| < 2^bits
    // Decimal exponent: 10^(exponent-1) <= |value| < 10^exponent; the
    // estimate from the bit length is exact or one short.
    int exponent = static_cast<int>(std::floor((bits - 1) * 0.30102999566398120)) + 1;
    Wide scaled = 0;
    int shift = 0;
    std::uint64_t digits = 0;  // |value| * 10^(18-exponent), truncated
    for (int tries = 0;; ++tries) {
        const int power = 18 - exponent;
        shift = -(binaryExponent + power);
        if (tries == 3 || power < 0 || power >= static_cast<int>(kFives.size()) || shift <= 0 || shift >= 128)
            return std::nullopt;
        scaled = Wide{mantissa} * kFives[static_cast<std::size_t>(power)];
        const Wide truncated = scaled >> shift;
        if (truncated >= kTens[18])
            ++exponent;
        else if (truncated < kTens[17])
            --exponent;
        else {
            digits = static_cast<std::uint64_t>(truncated);
            break;
        }
    }
    // 18 significant digits, halves to even.
    const Wide rest = scaled - (Wide{digits} << shift);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (digits & 1) != 0))
        ++digits;
    if (digits == kTens[18]) {
        digits = kTens[17];
        ++exponent;
    }
    // digits * 10^(exponent-18), kept to the fourth decimal.
    const int dropped = 18 - (exponent + kMeasureDecimals);
    if (dropped <= 0)
        return Wide{digits} * kTens[static_cast<std::size_t>(-dropped)];
    if (dropped > 18)
        return Wide{0};
    const std::uint64_t divisor = kTens[static_cast<std::size_t>(dropped)];
    const std::uint64_t kept = digits / divisor;
    return Wide{kept + (digits % divisor >= divisor / 2 ? 1 : 0)};
}

}  // namespace

char* WriteMeasureText(char* out, long double value, char decimalSeparator)
{
    const std::optional<Wide> units = MeasureUnits(value);
    if (!units) {
        const QByteArray text =
            FormatDisplay(value, DisplayFormat::Measure, QChar::fromLatin1(decimalSeparator)).toLatin1();
        return std::copy(text.begin(), text.end(), out);
    }
    if (*units != 0 && std::signbit(value))
        *out++ = '-';
    // At most 10^22 units: the whole part fits in 64 bits. A speed's units
    // do too, and spare the 128-bit division.
    std::uint64_t whole = 0;
    unsigned fraction = 0;
    if (const auto narrow = static_cast<std::uint64_t>(*units); narrow == *units) {
        whole = narrow / kMeasureUnit;
        fraction = static_cast<unsigned>(narrow % kMeasureUnit);
    } else {
        whole = static_cast<std::uint64_t>(*units / kMeasureUnit);
        fraction = static_cast<unsigned>(*units % kMeasureUnit);
    }
    out = std::to_chars(out, out + 20, whole).ptr;
    *out++ = decimalSeparator;
    for (int i = kMeasureDecimals - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + kMeasureDecimals;
}

QString MeasureText(long double value, QChar decimalSeparator)
{
    if (decimalSeparator.unicode() >= 0x80)
        return FormatDisplay(value, DisplayFormat::Measure, decimalSeparator);
    char buffer[kMeasureTextSize];
    const char* end = WriteMeasureText(buffer, value, static_cast<char>(decimalSeparator.unicode()));
    return QString::fromLatin1(buffer, end - buffer);
}

std::optional<long double> ParseStrictNumber(QStringView text, QChar decimalSeparator)
{
    std::size_t i = 0;
    const auto size = static_cast<std::size_t>(text.size());
    while (i < size && text[static_cast<qsizetype>(i)] == u' ')
        ++i;
    const Scanned number = ScanNumber(text, i, decimalSeparator);
    if (!number.ok)
        return std::nullopt;
    i = number.end;
    while (i < size && text[static_cast<qsizetype>(i)] == u' ')
        ++i;
    if (i != size)
        return std::nullopt;
    return Convert(number.canonical);
}

long double ParseEditNumber(QStringView text, QChar decimalSeparator)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    const QStringView trimmed = text.mid(begin, end - begin);

    const bool negative = trimmed.startsWith(u'-')
                          || (trimmed.startsWith(u'(') && trimmed.indexOf(u')') == trimmed.size() - 1);
    QString kept = negative ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        const bool afterExponent = i > 0 && (trimmed[i - 1] == u'e' || trimmed[i - 1] == u'E');
        if ((c >= u'0' && c <= u'9') || c == u'e' || c == u'E' || c == decimalSeparator
            || (c == u'-' && afterExponent))
            kept += c;
    }

    const Scanned number = ScanNumber(kept, 0, decimalSeparator);
    if (!number.ok || number.end != static_cast<std::size_t>(kept.size()))
        return 0;
    const long double value = Convert(number.canonical);
    return std::isinf(value) ? 0 : value;
}

}  // namespace kongju

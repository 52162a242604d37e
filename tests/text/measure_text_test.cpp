/*
 * Holds the measure text writer to the text FormatDisplay gives for the same long double: four
 * decimals below 1e18 in magnitude, a general form from there on. Fixed rows pin the expected text
 * itself, and the later tests generate large families of values and demand only that both ways
 * agree. Those families are built from exact bit patterns, halves, ties and neighbouring values,
 * collected in a vector and handed to one comparing function. The bit-level parts rely on long
 * double being the 80-bit extended format with a 64-bit mantissa.
 */
#include "text/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kongju {
namespace {

std::string Written(long double value, char separator = '.')
{
    char buffer[kMeasureTextSize];
    const char* end = WriteMeasureText(buffer, value, separator);
    // The text is what lies between the buffer's start and the returned end, so no closing NUL is
    // needed. The cast gives both pointers one type, which the range constructor requires.
    return std::string(static_cast<const char*>(buffer), end);
}

std::string Today(long double value, QChar separator = u'.')
{
    return FormatDisplay(value, DisplayFormat::Measure, separator).toStdString();
}

long double Decimal(const char* text) { return std::strtold(text, nullptr); }

struct MeasureRow {
    std::string name;
    long double value;
    std::string text;
    // googletest finds this by argument lookup and prints the row's name; without it a failure
    // would show the struct's raw bytes.
    friend void PrintTo(const MeasureRow& row, std::ostream* os) { *os << row.name; }
};

class MeasureTable : public ::testing::TestWithParam<MeasureRow> {};

TEST_P(MeasureTable, WritesTheFieldText)
{
    const MeasureRow& row = GetParam();
    EXPECT_EQ(Written(row.value), row.text);
    EXPECT_EQ(MeasureText(row.value, u'.').toStdString(), row.text);
    EXPECT_EQ(Today(row.value), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MeasureTable,
    ::testing::Values(
        MeasureRow{"zero", 0.0L, "0.0000"},
        MeasureRow{"negative_zero_has_no_sign", -0.0L, "0.0000"},
        MeasureRow{"negative_rounding_to_zero_has_no_sign", -0.00004L, "0.0000"},
        MeasureRow{"smallest_subnormal", std::numeric_limits<long double>::denorm_min(), "0.0000"},
        MeasureRow{"typical_speed", 1234.56789L, "1234.5679"},
        MeasureRow{"negative_speed", -1234.56789L, "-1234.5679"},
        MeasureRow{"half_unit_rounds_up", 0.00005L, "0.0001"},
        MeasureRow{"negative_half_unit_rounds_away", -0.00005L, "-0.0001"},
        // 1.00005 lies between two extended values; the one below still
        // expands to ...05000000000000 at 18 digits, so it rounds up.
        MeasureRow{"below_half_but_18_digits_reach_it", std::nextafter(Decimal("1.00005"), 0.0L), "1.0001"},
        MeasureRow{"nineteen_digits_below_half_round_onto_it", Decimal("1.000049999999999999"), "1.0001"},
        MeasureRow{"eighteen_digits_below_half_stay_below", Decimal("1.00004999999999999"), "1.0000"},
        MeasureRow{"speed_rounding_into_next_thousand", Decimal("2999.99995"), "3000.0000"},
        MeasureRow{"exact_tie_at_18_digits_to_even_down", 12345678901234567.25L, "12345678901234567.2000"},
        MeasureRow{"exact_tie_at_18_digits_to_even_up", 12345678901234567.75L, "12345678901234567.8000"},
        MeasureRow{"whole_tie_at_18_digits_to_even", 123456789012345678.5L, "123456789012345678.0000"},
        MeasureRow{"whole_tie_at_18_digits_up_to_even", 123456789012345677.5L, "123456789012345678.0000"},
        MeasureRow{"just_below_1e18_rounds_to_19_digits", std::nextafter(1e18L, 0.0L), "1000000000000000000.0000"},
        MeasureRow{"1e18_is_general", 1e18L, "1E18"},
        MeasureRow{"infinity_is_general", std::numeric_limits<long double>::infinity(), "INF"},
        MeasureRow{"negative_infinity_is_general", -std::numeric_limits<long double>::infinity(), "-INF"},
        MeasureRow{"nan_is_general", std::numeric_limits<long double>::quiet_NaN(), "NAN"}),
    [](const auto& info) { return info.param.name; });

TEST(MeasureText, UsesTheGivenSeparator)
{
    EXPECT_EQ(Written(1234.5L, ','), "1234,5000");
    EXPECT_EQ(Written(1e20L, ','), Today(1e20L, u','));
    EXPECT_EQ(Written(1.5e20L, ','), "1,5E20");
    // U+066B does not fit in one char, so this separator is checked through the QChar functions.
    EXPECT_EQ(MeasureText(2.25L, QChar(0x066B)), FormatDisplay(2.25L, DisplayFormat::Measure, QChar(0x066B)));
}

// Encodings with the explicit leading bit clear that no arithmetic makes
// (unnormals, pseudo-denormals) still get the field's text.
TEST(MeasureText, EncodingsWithoutTheLeadingBit)
{
    for (const std::uint16_t exponent : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{16383}, std::uint16_t{16400}}) {
        long double value = 0;
        const std::uint64_t mantissa = 0x1234'5678'9abc'def0ULL;
        // The mantissa fills the low eight bytes and the exponent word the next two. Copying bytes
        // sets the pattern directly, where arithmetic would yield a normalised value. The sign is
        // the exponent word's top bit, clear in all four cases.
        std::memcpy(&value, &mantissa, sizeof mantissa);
        std::memcpy(reinterpret_cast<char*>(&value) + sizeof mantissa, &exponent, sizeof exponent);
        EXPECT_EQ(Written(value), Today(value)) << "biased exponent " << exponent;
    }
}

// Values on both sides of a point: the point itself and `steps` extended
// values each way.
void AddAround(std::vector<long double>& values, long double point, int steps)
{
    // Adds 2 * steps + 1 values, each neighbour stepped from the one before it, so the spacing
    // follows the format even across a power of two.
    values.push_back(point);
    long double below = point, above = point;
    for (int i = 0; i < steps; ++i) {
        below = std::nextafter(below, -std::numeric_limits<long double>::infinity());
        above = std::nextafter(above, std::numeric_limits<long double>::infinity());
        values.push_back(below);
        values.push_back(above);
    }
}

// A value with all 64 mantissa bits random in [2^power, 2^(power+1)).
long double RandomBits(std::mt19937_64& random, int power)
{
    // Setting the top bit puts the mantissa in [2^63, 2^64), which long double holds exactly; the
    // scaling then changes only the exponent.
    const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    return std::ldexp(static_cast<long double>(mantissa), power - 63);
}

// Every value, and every eighth one negated, written both ways.
void ExpectSameAsFormatDisplay(const std::vector<long double>& magnitudes)
{
    int differences = 0;
    auto compare = [&](long double value) {
        const std::string today = Today(value);
        const std::string written = Written(value);
        // The count rises only on a mismatch, and only the first ten are printed, in hexfloat so
        // that the exact value can be rebuilt.
        if (written != today && ++differences <= 10)
            ADD_FAILURE() << std::hexfloat << value << ": " << written << " instead of " << today;
    };
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        compare(magnitudes[i]);
        // Groups from AddAround have an odd size, so over many groups the eighth index moves
        // through the points and their neighbours alike.
        if (i % 8 == 0)
            compare(-magnitudes[i]);
    }
    EXPECT_EQ(differences, 0) << "of " << magnitudes.size() << " values";
}

// Each family has its own seed, so that each test stands alone.
TEST(MeasureTextSameAsFormatDisplay, SpeedsWithRandomLowBits)
{
    std::mt19937_64 random(1);
    std::vector<long double> values;
    while (values.size() < 700'000) {
        // The remainder is made an int before 20 is subtracted, or it would wrap. Powers run from
        // -20 to 11, so values can reach 4096 and those from 3000 up are drawn again.
        const long double speed = RandomBits(random, static_cast<int>(random() % 32) - 20);
        if (speed < 3000)
            values.push_back(speed);
    }
    ExpectSameAsFormatDisplay(values);
}

// Where 18 digits land on the half from below, the text rounds up.
TEST(MeasureTextSameAsFormatDisplay, AtAndBesideHalvesOfTheFourthDecimal)
{
    std::mt19937_64 random(2);
    std::vector<long double> values;
    for (int i = 0; i < 120'000; ++i) {
        const int bits = 1 + static_cast<int>(random() % 62);  // of the count of units
        const std::uint64_t units = random() >> (64 - bits);
        // This is (units + 0.5) / 10000: units 12345 gives 24691 / 20000 = 1.23455, midway between
        // 1.2345 and 1.2346. With at most 62 bits in units the numerator is exact, so only the
        // division rounds.
        const long double half = (2.0L * static_cast<long double>(units) + 1.0L) / 20000.0L;
        AddAround(values, half, 2);
    }
    ExpectSameAsFormatDisplay(values);
}

// odd / 2^j with 19 significant digits: the 18th digit's rounding is a tie.
TEST(MeasureTextSameAsFormatDisplay, ExactTiesAtTheEighteenthDigit)
{
    constexpr std::uint64_t kE18 = 1'000'000'000'000'000'000ULL;
    std::mt19937_64 random(3);
    std::vector<long double> values;
    std::uint64_t five = 1;
    for (int j = 1; j <= 27; ++j) {
        // odd / 2^j has the digits of odd * 5^j, which end in 5. For j = 2, 49382715604938269 / 4
        // is 12345678901234567.25, and times 25 it is 1234567890123456725. 5^27 is the last power
        // of five that fits in 64 bits.
        five *= 5;
        const std::uint64_t low = kE18 / five + 1;
        const std::uint64_t high = std::numeric_limits<std::uint64_t>::max() / five;  // 19 digits at most
        for (int i = 0; i < 4'000; ++i) {
            const std::uint64_t odd = (low + random() % (high - low + 1)) | 1;
            // Setting the low bit can push odd past high, so that is tested first, before the
            // products could overflow.
            if (odd <= high && odd * five >= kE18 && odd * five < 10 * kE18)
                AddAround(values, std::ldexp(static_cast<long double>(odd), -j), 1);
        }
    }
    // Candidates can be rejected above, and a nearly empty list would pass the comparison without
    // proving much.
    ASSERT_GT(values.size(), 100'000U);
    ExpectSameAsFormatDisplay(values);
}

TEST(MeasureTextSameAsFormatDisplay, PowersOfTenAndTheEdgesOfTheIntegerPath)
{
    std::vector<long double> values;
    for (int power = -30; power <= 18; ++power)
        AddAround(values, std::pow(10.0L, power), 20);
    // Near 1e18 neighbours are 1/16 apart, so 10,000 steps reach 625 to each side.
    for (const long double edge : {1e17L, 1e18L, 5e-5L, 1e-5L, 1e-6L, 3000.0L})
        AddAround(values, edge, 10'000);
    ExpectSameAsFormatDisplay(values);
}

// 18-digit decimals ending in 5 read back, at every scale a sheet can hold.
TEST(MeasureTextSameAsFormatDisplay, EighteenDigitDecimalsEndingInFive)
{
    std::mt19937_64 random(5);
    std::vector<long double> values;
    for (int i = 0; i < 100'000; ++i) {
        const std::uint64_t digits = 100'000'000'000'000'000ULL + random() % 900'000'000'000'000'000ULL;
        // The last digit is replaced by 5 in integers, so 18 digits remain: ...678 becomes ...675.
        // Divided by 10^5, that 5 stands at the fifth decimal, right where four decimals are cut.
        const long double value = static_cast<long double>(digits - digits % 10 + 5)
                                  / std::pow(10.0L, static_cast<int>(random() % 25));
        AddAround(values, value, 1);
    }
    ExpectSameAsFormatDisplay(values);
}

TEST(MeasureTextSameAsFormatDisplay, AnyMagnitudeAndSubnormals)
{
    std::mt19937_64 random(6);
    std::vector<long double> values;
    for (int i = 0; i < 300'000; ++i)
        values.push_back(RandomBits(random, static_cast<int>(random() % 160) - 100));
    // Whole multiples of the smallest subnormal; factors from 2^63 up give the first normal values
    // instead.
    for (int i = 0; i < 1'000; ++i)
        values.push_back(std::numeric_limits<long double>::denorm_min() * static_cast<long double>(random()));
    values.push_back(std::numeric_limits<long double>::min());
    values.push_back(std::numeric_limits<long double>::max());
    ExpectSameAsFormatDisplay(values);
}

}  // namespace
}  // namespace kongju

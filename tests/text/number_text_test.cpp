#include "text/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kongju {
namespace {

struct DisplayRow {
    std::string name;
    long double value;
    DisplayFormat format;
    QChar separator;
    QString text;
    friend void PrintTo(const DisplayRow& row, std::ostream* os) { *os << row.name; }
};

class DisplayTable : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayTable, FormatsAsTheFieldShowsIt)
{
    const DisplayRow& row = GetParam();
    EXPECT_EQ(FormatDisplay(row.value, row.format, row.separator).toStdString(), row.text.toStdString());
}

constexpr auto kCoord = DisplayFormat::Coordinate;
constexpr auto kMeasure = DisplayFormat::Measure;

INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayTable,
    ::testing::Values(
        DisplayRow{"typed_coordinate_unchanged", 117.56774832L, kCoord, u'.', "117.56774832"},
        DisplayRow{"ninth_decimal_half_rounds_up", 117.567748325L, kCoord, u'.', "117.56774833"},
        DisplayRow{"ninth_decimal_half_away_from_zero", -117.567748325L, kCoord, u'.', "-117.56774833"},
        DisplayRow{"ninth_decimal_below_half_dropped", 117.567748324L, kCoord, u'.', "117.56774832"},
        DisplayRow{"coordinate_trailing_zeros_dropped", 117.5L, kCoord, u'.', "117.5"},
        DisplayRow{"coordinate_whole_has_no_separator", 117, kCoord, u'.', "117"},
        DisplayRow{"coordinate_zero", 0, kCoord, u'.', "0"},
        DisplayRow{"coordinate_negative_zero", -0.0L, kCoord, u'.', "0"},
        DisplayRow{"coordinate_carry_into_integer", 9.999999999L, kCoord, u'.', "10"},
        DisplayRow{"coordinate_comma_locale", 117.5L, kCoord, u',', "117,5"},
        DisplayRow{"coordinate_tiny_negative_prints_zero", -0.000000001L, kCoord, u'.', "0"},
        DisplayRow{"measure_whole_gets_four_zeros", 5, kMeasure, u'.', "5.0000"},
        DisplayRow{"measure_keeps_minus", -5, kMeasure, u'.', "-5.0000"},
        DisplayRow{"measure_zero", 0, kMeasure, u'.', "0.0000"},
        DisplayRow{"measure_single_distance", static_cast<float>(111.3200144L), kMeasure, u'.', "111.3200"},
        DisplayRow{"measure_negative_rounding_to_zero_no_minus", -0.00001L, kMeasure, u'.', "0.0000"},
        DisplayRow{"measure_negative_half_keeps_minus", -0.00005L, kMeasure, u'.', "-0.0001"},
        DisplayRow{"measure_half_carries", 0.99995L, kMeasure, u'.', "1.0000"},
        DisplayRow{"measure_comma_locale", 266.79379L, kMeasure, u',', "266,7938"},
        // The 18-digit expansion comes first: 1.00004999999999999999 is
        // 1.00005000000000000 at 18 digits, which then rounds up.
        DisplayRow{"eighteen_digits_first", 1.0000499999999999999999L, kMeasure, u'.', "1.0001"},
        DisplayRow{"just_below_1e18_stays_fixed", 999999999999999999.0L, kMeasure, u'.',
                   "999999999999999999.0000"},
        DisplayRow{"1e18_uses_general_form", 1e18L, kMeasure, u'.', "1E18"},
        DisplayRow{"huge_uses_general_form", -1.25e400L, kCoord, u'.', "-1.25E400"}),
    [](const auto& info) { return info.param.name; });

struct GeneralRow {
    std::string name;
    long double value;
    QString text;
    friend void PrintTo(const GeneralRow& row, std::ostream* os) { *os << row.name; }
};

class GeneralTable : public ::testing::TestWithParam<GeneralRow> {};

TEST_P(GeneralTable, FifteenDigitsPlainOrScientific)
{
    EXPECT_EQ(FormatGeneral(GetParam().value, u'.').toStdString(), GetParam().text.toStdString());
}

TEST_P(GeneralTable, StoredTextReadsBackToTheSameText)
{
    const QString text = FormatGeneral(GetParam().value, u'.');
    const auto back = ParseStrictNumber(text, u'.');
    ASSERT_TRUE(back.has_value()) << text.toStdString();
    EXPECT_EQ(FormatGeneral(*back, u'.').toStdString(), text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GeneralTable,
    ::testing::Values(GeneralRow{"typed_coordinate", 117.56774832L, "117.56774832"},
                      GeneralRow{"zero", 0, "0"},
                      GeneralRow{"one_ten_thousandth_plain", 0.0001L, "0.0001"},
                      GeneralRow{"one_hundred_thousandth_scientific", 0.00001L, "1E-5"},
                      GeneralRow{"ten_to_the_fifteenth_scientific", 1e15L, "1E15"},
                      GeneralRow{"fifteen_nines_plain", 999999999999999.0L, "999999999999999"},
                      GeneralRow{"rounds_up_into_scientific", 999999999999999.9L, "1E15"},
                      GeneralRow{"negative_small", -1.5e-7L, "-1.5E-7"},
                      GeneralRow{"third_to_fifteen_digits", 1.0L / 3, "0.333333333333333"},
                      GeneralRow{"two_thirds_rounded_up", 2.0L / 3, "0.666666666666667"},
                      GeneralRow{"large_mantissa", 123456789012345678.0L, "1.23456789012346E17"},
                      GeneralRow{"beyond_double", 1e400L, "1E400"},
                      GeneralRow{"double_of_a_decimal", static_cast<double>(33.1L), "33.1"}),
    [](const auto& info) { return info.param.name; });

TEST(FormatGeneral, UsesTheLocaleSeparator)
{
    EXPECT_EQ(FormatGeneral(117.5L, u','), QStringLiteral("117,5"));
    EXPECT_EQ(FormatGeneral(-2.5e-9L, u','), QStringLiteral("-2,5E-9"));
}

struct StrictRow {
    std::string name;
    QString text;
    QChar separator;
    std::optional<long double> value;
    friend void PrintTo(const StrictRow& row, std::ostream* os) { *os << row.name; }
};

class StrictTable : public ::testing::TestWithParam<StrictRow> {};

TEST_P(StrictTable, ReadsOnlyWholeNumbers)
{
    const auto value = ParseStrictNumber(GetParam().text, GetParam().separator);
    ASSERT_EQ(value.has_value(), GetParam().value.has_value());
    if (value) {
        EXPECT_EQ(*value, *GetParam().value);
    }
}

constexpr long double kInf = std::numeric_limits<long double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Rows, StrictTable,
    ::testing::Values(StrictRow{"decimal", "117.5", u'.', 117.5L},
                      StrictRow{"correctly_rounded", "117.56774832", u'.', 117.56774832L},
                      StrictRow{"tenth_correctly_rounded", "0.1", u'.', 0.1L},
                      StrictRow{"spaces_around", "  12.5  ", u'.', 12.5L},
                      StrictRow{"plus_sign", "+5", u'.', 5.0L},
                      StrictRow{"exponent", "-3e2", u'.', -300.0L},
                      StrictRow{"exponent_negative", "1E-5", u'.', 1e-5L},
                      StrictRow{"leading_separator", ".5", u'.', 0.5L},
                      StrictRow{"trailing_separator", "5.", u'.', 5.0L},
                      StrictRow{"comma_locale", "117,5", u',', 117.5L},
                      StrictRow{"beyond_double_still_converts", "1e400", u'.', 1e400L},
                      StrictRow{"beyond_extended_is_infinite", "-1e5000", u'.', -kInf},
                      StrictRow{"underflow_is_silent", "1e-5000", u'.', 0.0L},
                      StrictRow{"letters", "abc", u'.', std::nullopt},
                      StrictRow{"trailing_letters", "12x", u'.', std::nullopt},
                      StrictRow{"comma_under_point_locale", "1,5", u'.', std::nullopt},
                      StrictRow{"point_under_comma_locale", "117.5", u',', std::nullopt},
                      StrictRow{"thousands_separator", "1,000.5", u'.', std::nullopt},
                      StrictRow{"tab_is_not_a_blank", "\t5", u'.', std::nullopt},
                      StrictRow{"empty", "", u'.', std::nullopt},
                      StrictRow{"exponent_without_digits", "1e", u'.', std::nullopt},
                      StrictRow{"sign_alone", "-", u'.', std::nullopt},
                      StrictRow{"separator_alone", ".", u'.', std::nullopt},
                      StrictRow{"hex_is_not_a_number", "0x10", u'.', std::nullopt},
                      StrictRow{"inf_is_not_a_number", "inf", u'.', std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct EditRow {
    std::string name;
    QString text;
    QChar separator;
    long double value;
    friend void PrintTo(const EditRow& row, std::ostream* os) { *os << row.name; }
};

class EditTable : public ::testing::TestWithParam<EditRow> {};

TEST_P(EditTable, ReadsWhatTheFieldHolds)
{
    EXPECT_EQ(ParseEditNumber(GetParam().text, GetParam().separator), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditTable,
    ::testing::Values(EditRow{"blanks_ignored", " \t5.25 \r\n", u'.', 5.25L},
                      EditRow{"thousands_separator_dropped", "1,5", u'.', 15},
                      EditRow{"plus_dropped", "+5", u'.', 5},
                      EditRow{"parentheses_negative", "(5)", u'.', -5},
                      EditRow{"parenthesis_not_last_is_positive", "(5)6", u'.', 56},
                      EditRow{"open_parenthesis_only", "(5", u'.', 5},
                      EditRow{"double_minus_negative", "--5", u'.', -5},
                      EditRow{"inner_minus_dropped", "5-3", u'.', 53},
                      EditRow{"exponent", "1e2", u'.', 100},
                      EditRow{"exponent_minus_kept", "-1e-5", u'.', -1e-5L},
                      EditRow{"exponent_plus_dropped", "1E+2", u'.', 100},
                      EditRow{"coordinate_digits", "117.56774832", u'.', 117.56774832L},
                      EditRow{"letters_read_zero", "abc", u'.', 0},
                      EditRow{"two_separators_read_zero", "1.2.3", u'.', 0},
                      EditRow{"lone_minus_reads_zero", "-", u'.', 0},
                      EditRow{"lone_separator_reads_zero", ".", u'.', 0},
                      EditRow{"exponent_without_digits_reads_zero", "5e", u'.', 0},
                      EditRow{"pasted_point_under_comma_locale", "1.5", u',', 15},
                      EditRow{"comma_locale", "1,5", u',', 1.5L},
                      EditRow{"wide_digits_dropped", QStringLiteral("１２3"), u'.', 3},
                      EditRow{"beyond_extended_reads_zero", "1e5000", u'.', 0},
                      EditRow{"beyond_double_kept", "1e400", u'.', 1e400L}),
    [](const auto& info) { return info.param.name; });

TEST(DisplayRoundTrip, FieldTextReadsBackAsTheShownFigure)
{
    // A single-precision distance written into the distance field comes back
    // as its four-decimal figure, not as the single.
    const float km = 266.79379f;
    const QString shown = FormatDisplay(km, DisplayFormat::Measure, u'.');
    EXPECT_EQ(ParseEditNumber(shown, u'.'), 266.7938L);
}

}  // namespace
}  // namespace kongju

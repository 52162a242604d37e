#include "text/coordinate_text.hpp"

#include "calc/air_distance.hpp"
#include "text/number_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace kongju {
namespace {

constexpr auto kLon = CoordinateAxis::Longitude;
constexpr auto kLat = CoordinateAxis::Latitude;

std::string Show(const CoordinateText& t)
{
    return (t.degrees + u'|' + t.minutes + u'|' + t.seconds).toStdString();
}

// ---------------------------------------------------------------- one angle

struct FormRow {
    std::string name;
    QString text;
    CoordinateAxis axis;
    CoordinateText expected;
    friend void PrintTo(const FormRow& row, std::ostream* os) { *os << row.name; }
};

class AngleForms : public ::testing::TestWithParam<FormRow> {};

TEST_P(AngleForms, GiveTheTypedNumbers)
{
    const FormRow& row = GetParam();
    EXPECT_EQ(Show(SplitCoordinate(row.text, row.axis)), Show(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AngleForms,
    ::testing::Values(
        FormRow{"decimal_degrees", "117.56774832", kLon, {"117.56774832", "0", "0"}},
        FormRow{"degrees_and_decimal_minutes", "117 45.7823", kLon, {"117", "45.7823", "0"}},
        FormRow{"three_numbers_blanks", "117 33 43.79", kLon, {"117", "33", "43.79"}},
        FormRow{"ascii_marks", "117°33'43.79\"", kLon, {"117", "33", "43.79"}},
        FormRow{"typographic_marks", "117°33′43.79″", kLon, {"117", "33", "43.79"}},
        FormRow{"curly_quotes_as_marks", "117°33’43.79”", kLon, {"117", "33", "43.79"}},
        FormRow{"backtick_and_left_quotes", "117°33`43.79“", kLon, {"117", "33", "43.79"}},
        FormRow{"two_single_quotes_are_seconds", "117°33'43.79''", kLon, {"117", "33", "43.79"}},
        FormRow{"two_primes_are_seconds", "117°33′43.79′′", kLon, {"117", "33", "43.79"}},
        FormRow{"ordinal_indicator_as_degree", "117º33'", kLon, {"117", "33", "0"}},
        FormRow{"chinese_units", "117度33分43.79秒", kLon, {"117", "33", "43.79"}},
        FormRow{"last_mark_left_out", "117°33′43.79", kLon, {"117", "33", "43.79"}},
        FormRow{"chinese_seconds_unit_left_out", "117度33分43.79", kLon, {"117", "33", "43.79"}},
        FormRow{"degree_mark_only", "117°", kLon, {"117", "0", "0"}},
        FormRow{"marks_skip_minutes", "117°43.79″", kLon, {"117", "0", "43.79"}},
        FormRow{"blanks_around_marks", "117 ° 33 ′ 43.79 ″", kLon, {"117", "33", "43.79"}},
        FormRow{"word_marker_before", "东经117°33′43.79″", kLon, {"117", "33", "43.79"}},
        FormRow{"letter_marker_after", "117°33′43.79″E", kLon, {"117", "33", "43.79"}},
        FormRow{"lower_case_marker_and_blank", "e 117.5", kLon, {"117.5", "0", "0"}},
        FormRow{"marker_with_full_width_colon", "东经：117.5", kLon, {"117.5", "0", "0"}},
        FormRow{"north_word_marker", "北纬36°40′12″", kLat, {"36", "40", "12"}},
        FormRow{"north_letter_after", "36.6n", kLat, {"36.6", "0", "0"}},
        FormRow{"association_comma_form", "116,37,21.73", kLon, {"116", "37", "21.73"}},
        FormRow{"comma_form_with_blanks", "116, 37 ,21.73", kLon, {"116", "37", "21.73"}},
        FormRow{"comma_form_with_marker", "N23,38,2.52", kLat, {"23", "38", "2.52"}},
        FormRow{"full_width_digits", "１１７．５", kLon, {"117.5", "0", "0"}},
        FormRow{"full_width_comma_form", "１１６，３７，２１．７３", kLon, {"116", "37", "21.73"}},
        FormRow{"full_width_marker_letter", "Ｅ１１７°３３′", kLon, {"117", "33", "0"}},
        FormRow{"ideographic_spaces", "117　33　43.79", kLon, {"117", "33", "43.79"}},
        FormRow{"longitude_of_180_is_on_the_globe", "180", kLon, {"180", "0", "0"}},
        FormRow{"latitude_of_90_is_on_the_globe", "北纬90度", kLat, {"90", "0", "0"}},
        FormRow{"just_below_sixty_minutes_and_seconds", "179 59 59.999", kLon, {"179", "59", "59.999"}},
        FormRow{"decimal_degrees_with_minutes_kept_as_typed", "36.5°30′", kLat, {"36.5", "30", "0"}},
        FormRow{"points_at_either_end_kept", ".5 5. 0", kLon, {".5", "5.", "0"}},
        FormRow{"leading_zeros_kept", "007 05 09", kLon, {"007", "05", "09"}},
        FormRow{"surrounding_white_space", " \t117 33\t43.79\r\n", kLon, {"117", "33", "43.79"}}),
    [](const auto& info) { return info.param.name; });

// --------------------------------------------------------------------- pairs

struct PairRow {
    std::string name;
    QString text;
    CoordinateText longitude, latitude;
    friend void PrintTo(const PairRow& row, std::ostream* os) { *os << row.name; }
};

class PairForms : public ::testing::TestWithParam<PairRow> {};

TEST_P(PairForms, GiveLongitudeThenLatitude)
{
    const PairRow& row = GetParam();
    const auto [longitude, latitude] = SplitCoordinatePair(row.text);
    EXPECT_EQ(Show(longitude), Show(row.longitude));
    EXPECT_EQ(Show(latitude), Show(row.latitude));
}

const CoordinateText kLon117{"117", "33", "43.79"}, kLat36{"36", "40", "12"};
const CoordinateText kLon116{"116", "37", "21.73"}, kLat23{"23", "38", "2.52"};
const CoordinateText kLonDecimal{"117.5", "0", "0"}, kLatDecimal{"36.6", "0", "0"};

INSTANTIATE_TEST_SUITE_P(
    Rows, PairForms,
    ::testing::Values(
        PairRow{"word_markers_one_line", "东经117°33′43.79″ 北纬36°40′12″", kLon117, kLat36},
        PairRow{"word_markers_no_blank", "东经117°33′43.79″北纬36°40′12″", kLon117, kLat36},
        PairRow{"latitude_first_letters", "N36°40′12″ E117°33′43.79″", kLon117, kLat36},
        PairRow{"markers_behind", "117.5E 36.6N", kLonDecimal, kLatDecimal},
        PairRow{"markers_behind_latitude_first", "36°40′12″N, 117°33′43.79″E", kLon117, kLat36},
        PairRow{"markers_on_two_lines", "北纬36.6\n东经117.5", kLonDecimal, kLatDecimal},
        PairRow{"markers_and_comma", "东经117.5, 北纬36.6", kLonDecimal, kLatDecimal},
        PairRow{"markers_and_comma_forms", "E116,37,21.73 N23,38,2.52", kLon116, kLat23},
        PairRow{"comma_forms_blank_between", "116,37,21.73 23,38,2.52", kLon116, kLat23},
        PairRow{"comma_forms_comma_between", "116,37,21.73,23,38,2.52", kLon116, kLat23},
        PairRow{"comma_forms_blanks_inside", "116, 37, 21.73  23, 38, 2.52", kLon116, kLat23},
        PairRow{"comma_forms_blanks_and_comma_between", "116, 37, 21.73 , 23, 38, 2.52", kLon116, kLat23},
        PairRow{"decimals_blank", "117.5 36.6", kLonDecimal, kLatDecimal},
        PairRow{"decimals_comma", "117.5, 36.6", kLonDecimal, kLatDecimal},
        PairRow{"decimals_comma_no_blank", "117.5,36.6", kLonDecimal, kLatDecimal},
        // No decimal comma: a European "117,5" is two angles, not 117.5.
        PairRow{"comma_separates_angles_never_decimals", "117,5", {"117", "0", "0"}, {"5", "0", "0"}},
        PairRow{"degrees_minutes_halves", "117 33.5 36 40.2", {"117", "33.5", "0"}, {"36", "40.2", "0"}},
        PairRow{"six_numbers_halves", "117 33 43.79 36 40 12", kLon117, kLat36},
        PairRow{"three_and_three_comma", "117 33 43.79, 36 40 12", kLon117, kLat36},
        PairRow{"degrees_minutes_comma", "117 33, 36 40", {"117", "33", "0"}, {"36", "40", "0"}},
        PairRow{"marks_without_markers", "117°33′43.79″ 36°40′12″", kLon117, kLat36},
        PairRow{"marks_with_last_left_out", "117°33′43.79 36°40′12", kLon117, kLat36},
        PairRow{"chinese_units_no_blank", "117度33分43.79秒36度40分12秒", kLon117, kLat36},
        PairRow{"degree_marks_only", "117.5° 36.6°", kLonDecimal, kLatDecimal},
        PairRow{"plain_lines", "117 33 43.79\n36 40 12", kLon117, kLat36},
        PairRow{"comma_form_lines", "116,37,21.73\r\n23,38,2.52\r\n", kLon116, kLat23},
        PairRow{"comma_ends_first_line", "117.5,\n36.6", kLonDecimal, kLatDecimal},
        PairRow{"blank_line_between", "117°33′43.79″\n\n36°40′12″", kLon117, kLat36},
        PairRow{"full_width", "东经１１７．５，北纬３６．６", kLonDecimal, kLatDecimal}),
    [](const auto& info) { return info.param.name; });

// -------------------------------------------------------------------- errors

enum class Reader { Longitude, Latitude, Pair };

struct ErrorRow {
    std::string name;
    QString text;
    Reader reader;
    QString quoted;   // the text the message must quote
    QString problem;  // and what it must say about it
    friend void PrintTo(const ErrorRow& row, std::ostream* os) { *os << row.name; }
};

class NotCoordinates : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(NotCoordinates, ThrowQuotingTheText)
{
    const ErrorRow& row = GetParam();
    try {
        if (row.reader == Reader::Pair)
            SplitCoordinatePair(row.text);
        else
            SplitCoordinate(row.text, row.reader == Reader::Longitude ? kLon : kLat);
        FAIL() << "read without an error";
    } catch (const CoordinateError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(QStringLiteral("“") + row.quoted + QStringLiteral("”"))) << error.what();
        EXPECT_TRUE(message.contains(row.problem)) << error.what();
    }
}

const QString kTooManyDigits = QString(5000, u'9');

INSTANTIATE_TEST_SUITE_P(
    Rows, NotCoordinates,
    ::testing::Values(
        ErrorRow{"west_word", "西经117°33′", Reader::Longitude, "西经117°33′", "西经"},
        ErrorRow{"west_letter", "117°W", Reader::Longitude, "117°W", "不是东经"},
        ErrorRow{"south_letter", "36°40′s", Reader::Latitude, "36°40′s", "南纬"},
        ErrorRow{"north_in_longitude", "北纬36.6", Reader::Longitude, "北纬36.6", "不是东经"},
        ErrorRow{"east_in_latitude", "E117.5", Reader::Latitude, "E117.5", "不是北纬"},
        ErrorRow{"negative_degrees", "-117.5", Reader::Longitude, "-117.5", "度是负数"},
        ErrorRow{"negative_minutes", "117 -33 43", Reader::Longitude, "117 -33 43", "分是负数"},
        ErrorRow{"negative_minutes_math_minus", "117°−33′", Reader::Longitude, "117°−33′", "分是负数"},
        ErrorRow{"double_minus_still_negative", "117 33 --43", Reader::Longitude, "117 33 --43", "秒是负数"},
        ErrorRow{"negative_seconds_comma_form", "116,37,-21.73", Reader::Longitude, "116,37,-21.73", "秒是负数"},
        ErrorRow{"letters", "abc", Reader::Longitude, "abc", "认不出"},
        ErrorRow{"unknown_symbol", "117#33", Reader::Longitude, "#", "认不出"},
        // Regression: a NUL quoted as it stood ended what() in the middle.
        ErrorRow{"nul_quoted_as_replacement_character", QStringLiteral("117") + QChar(0) + u'x', Reader::Longitude,
                 QStringLiteral("117\uFFFDx"), "有控制字符 U+0000"},
        // Quoted as U+FFFD, the NUL was said not to be known, where a
        // name's control character is named.
        ErrorRow{"nul_said_unknown_instead_of_named", QStringLiteral("116") + QChar(0) + u'5', Reader::Longitude,
                 QStringLiteral("116\uFFFD5"), "有控制字符 U+0000（换行、制表符之类不能用）"},
        ErrorRow{"bell_said_unknown_instead_of_named", QStringLiteral("39\u00075"), Reader::Latitude,
                 QStringLiteral("39\uFFFD5"), "有控制字符 U+0007"},
        ErrorRow{"empty", "", Reader::Longitude, "", "没有数"},
        ErrorRow{"blank", "  ", Reader::Latitude, "  ", "没有数"},
        ErrorRow{"marker_only", "东经", Reader::Longitude, "东经", "没有数"},
        // "E" is a marker, so there is no exponent to misread as 100000.
        ErrorRow{"exponent_is_no_number", "1E5", Reader::Longitude, "E", "前面或后面"},
        ErrorRow{"decimal_comma", "117,5", Reader::Longitude, "117,5", "这可能是 117.5°，也可能是 117°5′"},
        // Refused rightly, since the comma may be either, but without a word
        // of why or of what to write instead.
        ErrorRow{"decimal_comma_refused_without_saying_why", "116,5", Reader::Latitude, "116,5",
                 "逗号不当小数点用，这可能是 116.5°，也可能是 116°5′；小数度写“116.5”，度分写“116°5′”"},
        ErrorRow{"full_width_decimal_comma_refused_without_saying_why", "１１６，５", Reader::Longitude, "１１６，５",
                 "小数度写“116.5”，度分写“116°5′”"},
        ErrorRow{"decimal_comma_after_a_marker_refused_without_saying_why", "东经 116 , 5", Reader::Longitude,
                 "东经 116 , 5", "这可能是 116.5°，也可能是 116°5′"},
        ErrorRow{"decimal_comma_with_a_point_after_it", "116,5.5", Reader::Longitude, "116,5.5", "正好三个数"},
        ErrorRow{"comma_form_four_numbers", "116,37,21,5", Reader::Longitude, "116,37,21,5", "正好三个数"},
        ErrorRow{"comma_form_empty_field", "116,,21", Reader::Longitude, "116,,21", "正好三个数"},
        ErrorRow{"comma_form_with_marks", "116°,37′,21″", Reader::Longitude, "116°,37′,21″", "度分秒符号"},
        ErrorRow{"four_numbers", "117 33 43 12", Reader::Longitude, "117 33 43 12", "数太多"},
        ErrorRow{"minutes_without_degrees", "33′12″", Reader::Longitude, "33′12″", "缺少度"},
        ErrorRow{"units_out_of_order", "117°43″33′", Reader::Longitude, "117°43″33′", "顺序不对"},
        ErrorRow{"mark_without_number", "°117", Reader::Longitude, "°", "前面没有数"},
        ErrorRow{"two_decimal_points", "1.2.3", Reader::Longitude, "1.2.3", "不是一个数"},
        ErrorRow{"two_markers", "E117E", Reader::Longitude, "E117E", "不止一个"},
        ErrorRow{"marker_inside", "117E33", Reader::Longitude, "117E33", "前面或后面"},
        ErrorRow{"number_beyond_extended_range", kTooManyDigits, Reader::Longitude,
                 kTooManyDigits.left(40) + u'…', "太大"},
        ErrorRow{"longitude_300_won_a_race", "300", Reader::Longitude, "300", "经度最大是 180°"},
        ErrorRow{"latitude_95_won_a_race", "95", Reader::Latitude, "95", "纬度最大是 90°"},
        ErrorRow{"window_took_north_99_degrees", "北纬99度", Reader::Latitude, "北纬99度", "纬度最大是 90°"},
        ErrorRow{"longitude_a_hundredth_second_past_180", "180°0′0.01″", Reader::Longitude, "180°0′0.01″",
                 "经度最大是 180°"},
        ErrorRow{"latitude_past_90_by_its_minutes", "89 60.5", Reader::Latitude, "89 60.5", "分要小于 60"},
        ErrorRow{"latitude_past_90_in_minutes_and_seconds", "90 0 1", Reader::Latitude, "90 0 1", "纬度最大是 90°"},
        ErrorRow{"minutes_of_sixty_were_kept", "117 60 75.5", Reader::Longitude, "117 60 75.5", "分要小于 60"},
        ErrorRow{"seconds_of_sixty_were_kept", "117°33′60″", Reader::Longitude, "117°33′60″", "秒要小于 60"},
        ErrorRow{"distance_latitude_270_gave_25629_km", "117 270", Reader::Pair, "270", "纬度最大是 90°"},
        ErrorRow{"two_longitudes", "东经117 东经118", Reader::Pair, "东经117 东经118", "两个东经"},
        ErrorRow{"two_latitudes", "N36 N37", Reader::Pair, "N36 N37", "两个北纬"},
        ErrorRow{"west_in_pair_quotes_its_angle", "西经117 北纬36", Reader::Pair, "西经117", "西经"},
        ErrorRow{"south_in_pair_quotes_its_angle", "117.5 E, 36.6 S", Reader::Pair, "36.6 S", "南纬"},
        ErrorRow{"negative_latitude_in_pair", "117.5 -36.6", Reader::Pair, "-36.6", "度是负数"},
        ErrorRow{"one_marker", "东经117.5 36.6", Reader::Pair, "东经117.5 36.6", "只有一个"},
        ErrorRow{"markers_neither_before_nor_behind", "117 E N 36", Reader::Pair, "117 E N 36", "都写在"},
        ErrorRow{"one_marker_before_one_behind", "E117 36N", Reader::Pair, "E117 36N", "都写在"},
        ErrorRow{"one_angle", "117.5", Reader::Pair, "117.5", "有1个数"},
        ErrorRow{"three_plain_numbers", "117 33 36", Reader::Pair, "117 33 36", "有3个数"},
        ErrorRow{"three_lines", "117\n33\n36", Reader::Pair, "117\n33\n36", "不止两行"},
        ErrorRow{"commas_that_split_nothing", "116,37 23,38", Reader::Pair, "116,37 23,38", "逗号分不出"},
        ErrorRow{"second_angle_without_degree_mark", "117°33′ 36 40", Reader::Pair, "117°33′ 36 40",
                 "分不出"},
        ErrorRow{"comma_and_nothing_after", "117.5,", Reader::Pair, "117.5,", "只有一个坐标"},
        ErrorRow{"three_angles", "117° 36° 40°", Reader::Pair, "117° 36° 40°", "不止两个"}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------- the book's readers

// What the book keeps must not rest on a guess: a unit with a fraction and a
// smaller unit after it reads two ways. Everything else reads as
// SplitCoordinate reads it.
class BookCoordinates : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(BookCoordinates, RefuseAFractionFollowedByASmallerUnit)
{
    const ErrorRow& row = GetParam();
    const CoordinateAxis axis = row.reader == Reader::Longitude ? kLon : kLat;
    // The calculator's fields and a stored book take it as typed.
    EXPECT_NO_THROW(SplitCoordinate(row.text, axis));
    try {
        SplitBookCoordinate(row.text, axis);
        FAIL() << "read without an error";
    } catch (const CoordinateError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(QStringLiteral("“") + row.quoted + QStringLiteral("”"))) << error.what();
        EXPECT_TRUE(message.contains(row.problem)) << error.what();
        EXPECT_FALSE(message.contains(u'\n')) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BookCoordinates,
    ::testing::Values(
        ErrorRow{"fraction_of_a_degree_then_minutes_taken_as_typed", "117.5°30′", Reader::Longitude, "117.5°30′",
                 "度带小数，后面又有分"},
        ErrorRow{"fraction_of_a_degree_then_seconds_taken_as_typed", "36.5°0′12″", Reader::Latitude, "36.5°0′12″",
                 "度带小数，后面又有秒"},
        ErrorRow{"fraction_of_a_minute_then_seconds_taken_as_typed", "117°30.5′20″", Reader::Longitude,
                 "117°30.5′20″", "分带小数，后面又有秒"},
        ErrorRow{"plain_numbers_fraction_then_minutes_taken_as_typed", "117.5 30", Reader::Longitude, "117.5 30",
                 "如 117.5°"},
        ErrorRow{"comma_form_fraction_then_minutes_taken_as_typed", "116.5,37,21", Reader::Longitude, "116.5,37,21",
                 "度带小数"},
        ErrorRow{"full_width_fraction_then_minutes_taken_as_typed", "东经１１７．５°３０′", Reader::Longitude,
                 "东经１１７．５°３０′", "度带小数"},
        ErrorRow{"blanks_around_quoted_trimmed", "  北纬36.5度5分 ", Reader::Latitude, "北纬36.5度5分",
                 "如 117°30′"}),
    [](const auto& info) { return info.param.name; });

TEST(BookCoordinates, ReadEveryOtherFormAsSplitCoordinateDoes)
{
    for (const char* text : {"117.5", "117.5°", "117.5°0′", "117.5°00′0.0″", "117°30′", "117°30.5′", "117°30′20.5″",
                             "116,37,21.73", "东经117°33′43.79″", "0.5 0 0", "117.°30′", "117.00°30′"}) {
        EXPECT_EQ(Show(SplitBookCoordinate(QString::fromUtf8(text), kLon)),
                  Show(SplitCoordinate(QString::fromUtf8(text), kLon)))
            << text;
    }
    EXPECT_THROW(SplitBookCoordinate(u"117°W", kLon), CoordinateError);
}

TEST(CoordinateError, QuotesALongTextCutShort)
{
    const QString pasted = QStringLiteral("东经") + QString(100, u'x');
    try {
        SplitCoordinate(pasted, kLon);
        FAIL() << "read without an error";
    } catch (const CoordinateError& error) {
        EXPECT_LT(error.message().size(), 150) << error.what();
        EXPECT_TRUE(error.message().contains(u'…')) << error.what();
    }
}

// ----------------------------------------------------- the field's numbers

struct HeldRow {
    std::string name;
    QString typed;
    QString shown;  // what the field shows once left
    friend void PrintTo(const HeldRow& row, std::ostream* os) { *os << row.name; }
};

class FieldHolds : public ::testing::TestWithParam<HeldRow> {};

// The value is the shown figure, not the typed one: a ninth decimal never
// reaches the distance.
TEST_P(FieldHolds, TheFigureItShows)
{
    const HeldRow& row = GetParam();
    const TDmsAngle value = CoordinateValue({row.typed, "0", "0"});
    EXPECT_EQ(value.degrees, ParseEditNumber(row.shown, u'.'));
    EXPECT_EQ(FormatDisplay(value.degrees, DisplayFormat::Coordinate, u'.').toStdString(), row.shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FieldHolds,
    ::testing::Values(HeldRow{"help_text_longitude_unchanged", "117.56774832", "117.56774832"},
                      HeldRow{"ninth_decimal_half_rounds_up", "117.567748325", "117.56774833"},
                      HeldRow{"ninth_decimal_below_half_dropped", "117.567748324", "117.56774832"},
                      HeldRow{"rounding_carries_to_whole", "59.999999999", "60"},
                      HeldRow{"leading_point", ".5", "0.5"},
                      HeldRow{"trailing_point", "5.", "5"},
                      // From 1e18 up the field shows 15 digits, and holds them.
                      HeldRow{"beyond_1e18_fifteen_digits", "123456789012345678901", "1.23456789012346E20"}),
    [](const auto& info) { return info.param.name; });

TEST(CoordinateValue, NinthDecimalNeverReachesTheValue)
{
    const TDmsAngle value = ReadCoordinate(u"117.567748325", kLon);
    EXPECT_NE(value.degrees, 117.567748325L);
    EXPECT_EQ(value.degrees, 117.56774833L);
}

// ------------------------------------------------------------ shown angle

struct ShownRow {
    std::string name;
    QString typed;
    CoordinateAxis axis;
    QString shown;
    friend void PrintTo(const ShownRow& row, std::ostream* os) { *os << row.name; }
};

class AngleShown : public ::testing::TestWithParam<ShownRow> {};

// What places list, the PDF, the place chooser and the window's tables show
// for a typed angle; read again, it gives the same three numbers.
TEST_P(AngleShown, InEveryListAndReadsBack)
{
    const ShownRow& row = GetParam();
    const CoordinateText typed = SplitCoordinate(row.typed, row.axis);
    EXPECT_EQ(AngleText(typed).toStdString(), row.shown.toStdString());
    EXPECT_EQ(Show(SplitCoordinate(AngleText(typed), row.axis)), Show(typed));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AngleShown,
    ::testing::Values(
        ShownRow{"decimal_degrees_not_followed_by_zero_units", "117.56774832", kLon, "117.56774832°"},
        ShownRow{"degrees_and_minutes", "36°40′0″", kLat, "36°40′"},
        ShownRow{"zero_minutes_kept_before_seconds", "117 0 43.79", kLon, "117°0′43.79″"},
        ShownRow{"seconds_without_minutes", "117°43″", kLon, "117°0′43″"},
        ShownRow{"all_three", "117 33 27.5", kLon, "117°33′27.5″"},
        ShownRow{"zero_itself", "0 0 0", kLat, "0°"},
        ShownRow{"decimal_minutes", "117°45.7823′", kLon, "117°45.7823′"},
        ShownRow{"comma_form", "116,20,5.5", kLon, "116°20′5.5″"},
        ShownRow{"full_width_digits_and_marks", "１１７°３３′２７.５″", kLon, "117°33′27.5″"},
        ShownRow{"markers_left_off", "北纬36°40′12″", kLat, "36°40′12″"},
        // The window's 地点 table once left "00" seconds off while places
        // list, the PDF and the chooser showed them.
        ShownRow{"angle_shown_without_seconds_in_the_places_table", "36 40 00", kLat, "36°40′00″"},
        ShownRow{"typed_zero_fraction_shown_as_typed", "117 30 0.0", kLon, "117°30′0.0″"}),
    [](const auto& info) { return info.param.name; });

// Text stored in a book is read again as it was typed; text that no longer
// reads is an error, never the 0 a field would make of it.
TEST(CheckedCoordinateValue, StoredTextMustStillRead)
{
    const CoordinateText good{"117", "33", "43.79"};
    const TDmsAngle value = CheckedCoordinateValue(good, kLon);
    EXPECT_EQ(value.degrees, CoordinateValue(good).degrees);
    EXPECT_EQ(value.seconds, CoordinateValue(good).seconds);
    EXPECT_EQ(CheckedCoordinateValue({"90", "0", "0"}, kLat).degrees, 90);
    struct Row {
        const char* name;
        CoordinateText stored;
        CoordinateAxis axis;
    };
    const Row rows[] = {
        {"stored_longitude_300_read_as_300", {"300", "0", "0"}, kLon},
        {"stored_latitude_95_read_as_95", {"95", "0", "0"}, kLat},
        {"stored_sixty_minutes", {"36", "60", "0"}, kLat},
        {"stored_garbage_read_as_0", {"abc", "0", "0"}, kLon},
        {"stored_empty_degrees_read_as_0", {"", "0", "0"}, kLon},
        {"stored_negative_read_as_negative", {"-117", "0", "0"}, kLon},
    };
    for (const Row& row : rows)
        EXPECT_THROW(CheckedCoordinateValue(row.stored, row.axis), CoordinateError) << row.name;
}

// ------------------------------------------- one distance per coordinate form

// What a coordinate field of the window holds after `typed` is typed into it
// and the field is left, in a locale with `separator`: the field reads the
// text, shows it in its display form, and the button reads the shown text.
long double WindowField(QString typed, QChar separator)
{
    typed.replace(u'.', separator);
    const long double read = ParseEditNumber(typed, separator);
    const QString shown = FormatDisplay(read, DisplayFormat::Coordinate, separator);
    return ParseEditNumber(shown, separator);
}

TGeoPoint WindowPlace(const std::array<QString, 6>& typed, QChar separator)
{
    return {{WindowField(typed[0], separator), WindowField(typed[1], separator), WindowField(typed[2], separator)},
            {WindowField(typed[3], separator), WindowField(typed[4], separator), WindowField(typed[5], separator)}};
}

std::uint32_t Bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

struct DistanceRow {
    std::string name;
    QString pasted;
    std::array<QString, 6> typed;  // the same place typed into the window's six fields
    friend void PrintTo(const DistanceRow& row, std::ostream* os) { *os << row.name; }
};

class SameDistanceAsTheWindow : public ::testing::TestWithParam<DistanceRow> {};

TEST_P(SameDistanceAsTheWindow, BitForBit)
{
    const DistanceRow& row = GetParam();
    const auto [longitude, latitude] = SplitCoordinatePair(row.pasted);
    const TGeoPoint read{CoordinateValue(longitude), CoordinateValue(latitude)};
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        SCOPED_TRACE(std::string("separator ") + static_cast<char>(separator.unicode()));
        const TGeoPoint loft = WindowPlace({"116", "37", "21.73", "23", "38", "2.52"}, separator);
        const TGeoPoint typed = WindowPlace(row.typed, separator);
        EXPECT_EQ(Bits(AirDistanceKm(read, loft)), Bits(AirDistanceKm(typed, loft)));
        EXPECT_EQ(read.longitude.degrees, typed.longitude.degrees);
        EXPECT_EQ(read.longitude.minutes, typed.longitude.minutes);
        EXPECT_EQ(read.longitude.seconds, typed.longitude.seconds);
        EXPECT_EQ(read.latitude.degrees, typed.latitude.degrees);
        EXPECT_EQ(read.latitude.minutes, typed.latitude.minutes);
        EXPECT_EQ(read.latitude.seconds, typed.latitude.seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SameDistanceAsTheWindow,
    ::testing::Values(
        DistanceRow{"help_text_decimal_degrees", "117.56774832 36.6", {"117.56774832", "0", "0", "36.6", "0", "0"}},
        DistanceRow{"nine_decimals_rounded_at_the_eighth",
                    "117.567748325, 36.666666666",
                    {"117.567748325", "0", "0", "36.666666666", "0", "0"}},
        DistanceRow{"help_text_degrees_and_minutes", "117 45.7823 36 40.2", {"117", "45.7823", "0", "36", "40.2", "0"}},
        DistanceRow{"marks_and_markers", "东经117°33′43.79″ 北纬36°40′12″", {"117", "33", "43.79", "36", "40", "12"}},
        DistanceRow{"latitude_first", "N36°40′12″ E117°33′43.79″", {"117", "33", "43.79", "36", "40", "12"}},
        DistanceRow{"association_comma_forms", "116,37,21.73 23,38,2.52", {"116", "37", "21.73", "23", "38", "2.52"}},
        DistanceRow{"chinese_units_two_lines", "117度33分43.79秒\n36度40分12.123456789秒",
                    {"117", "33", "43.79", "36", "40", "12.123456789"}},
        DistanceRow{"full_width", "东经１１７．５６７７４８３２５，北纬３６．６",
                    {"117.567748325", "0", "0", "36.6", "0", "0"}},
        DistanceRow{"just_below_sixty_at_face_value", "117 59.999 59.999 36 0 59.99999999",
                    {"117", "59.999", "59.999", "36", "0", "59.99999999"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kongju

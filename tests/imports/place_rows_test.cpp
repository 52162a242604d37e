/*
 * Runs small tables written as literals through the readers of places, arrivals, entered rings and
 * pasted rows, and compares the rows or the one error that comes back. Tests of good input look at
 * values, line numbers and which columns were given. Tests of bad input are mostly tables of
 * ImportFault handed to ExpectImportFaults, with a lambda that calls the reader under test and,
 * for rings, a second one that says which rings the race already has. The tests share only
 * constants and helpers, so they can run in any order.
 */
#include "club/book_error.hpp"
#include "imports/place_rows.hpp"
#include "import_faults.hpp"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <string>

namespace kongju {
namespace {

// Arrival texts carry no zone of their own, so the reader has to be given one. Shanghai stays at
// UTC+8 all through 2024, so a wall clock time of that year exists there exactly once. Skipped and
// repeated hours are tested with Berlin instead.
const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

// Goes from the UTF-8 literal to a QString and from there to GB18030 bytes. The literals must be
// compiled as UTF-8, or fromUtf8 would make other characters of them.
QByteArray Gb18030(const char* text)
{
    // GB18030 is not one of the encodings built into Qt's converter enum, so it is asked for by
    // name, and the test needs a Qt build that has a converter for that name.
    QStringEncoder encoder("GB18030");
    // encode() gives back a proxy that refers to the encoder, and the bytes are made when the
    // proxy turns into the QByteArray returned here. With an auto return type the proxy would
    // outlive the local encoder.
    return encoder.encode(QString::fromUtf8(text));
}

// Takes the expected values as the text a file would hold and splits them with SplitCoordinate, so
// a caller writes one string for each axis, longitude first whatever the column order of the file.
void ExpectCoordinates(const Place& place, const char* longitude, const char* latitude)
{
    // The place may have no coordinates, and the lines below dereference them. ASSERT_TRUE returns
    // from this helper only; the calling test is marked failed but carries on with its next line.
    ASSERT_TRUE(place.coordinates) << place.name.toStdString();
    const CoordinateText lon = SplitCoordinate(QString::fromUtf8(longitude), CoordinateAxis::Longitude);
    const CoordinateText lat = SplitCoordinate(QString::fromUtf8(latitude), CoordinateAxis::Latitude);
    // Degrees, minutes and seconds are compared apart, so the failed line tells which part is
    // wrong. It also checks the parts that were not written: for 36°40′ the seconds must come out
    // just as SplitCoordinate gives them for that text.
    EXPECT_EQ(place.coordinates->longitude.degrees, lon.degrees);
    EXPECT_EQ(place.coordinates->longitude.minutes, lon.minutes);
    EXPECT_EQ(place.coordinates->longitude.seconds, lon.seconds);
    EXPECT_EQ(place.coordinates->latitude.degrees, lat.degrees);
    EXPECT_EQ(place.coordinates->latitude.minutes, lat.minutes);
    EXPECT_EQ(place.coordinates->latitude.seconds, lat.seconds);
}

// No encoding is passed, so the reader has to find out for itself that the bytes are GB18030. The
// same file has CRLF line ends, a quoted comma and a row with nothing but a name.
TEST(ReadPlaceRows, ChineseSpreadsheetInGb18030)
{
    const auto rows = ReadPlaceRows(Gb18030("名称,类型,经度,纬度\r\n"
                                            "济南司放点,司放地,117°0′0″,36°40′\r\n"
                                            "\"张,李合舍\",鸽舍,117.5,36.5\r\n"
                                            "无坐标舍,,,\r\n"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].place.name, QStringLiteral("济南司放点"));
    EXPECT_EQ(rows[0].place.kind, PlaceKind::Release);
    ExpectCoordinates(rows[0].place, "117°0′0″", "36°40′");
    // The comma inside the quotes belongs to the name. Were it taken as a separator, the row would
    // have five fields under four headers.
    EXPECT_EQ(rows[1].place.name, QStringLiteral("张,李合舍"));
    EXPECT_EQ(rows[1].place.kind, PlaceKind::Loft);
    ExpectCoordinates(rows[1].place, "117.5", "36.5");
    // A blank type falls back to Loft. Two blank coordinates mean a place without any, which is
    // allowed; one blank beside a filled one is a fault, as only_one_of_the_pair shows further
    // down.
    EXPECT_EQ(rows[2].place.kind, PlaceKind::Loft);
    EXPECT_FALSE(rows[2].place.coordinates);
}

// A Big5 table from Taiwan or Hong Kong names its columns in traditional
// characters; they were refused as a missing 名称 column.
TEST(ReadPlaceRows, TraditionalHeadersOfABig5TableWereRefused)
{
    QStringEncoder big5("Big5");
    // Big5 is named in the call because its byte pairs overlap those of GB18030, so the bytes
    // alone do not settle which of the two was meant. Only the headers and the kinds need to be
    // known in traditional form; the names are compared just as they were written.
    const auto rows = ReadPlaceRows(big5.encode(QStringLiteral("名稱,類型,經度,緯度\n張家鴿舍,鴿舍,121,25\n"
                                                               "臺北司放點,司放點,121.5,25.1\n")),
                                    CsvEncoding::Big5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].place.name, QStringLiteral("張家鴿舍"));
    EXPECT_EQ(rows[0].place.kind, PlaceKind::Loft);
    EXPECT_EQ(rows[1].place.kind, PlaceKind::Release);
    // Arrivals have their own header names, so they are tried too. The empty braces fill the place
    // of the question about rings already clocked, which comes before the encoding in the argument
    // list.
    const auto arrivals = ReadArrivalRows(big5.encode(QStringLiteral("環號,鴿舍,歸巢時間\nTW-1,張家鴿舍,2024-05-01 07:32:46\n")),
                                          kShanghai, {}, CsvEncoding::Big5);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].loft, QStringLiteral("張家鴿舍"));
}

// Columns are found by their header and not by position, and the case of the header does not
// matter. Here the latitude comes first and there is no type column at all, which gives a Loft
// just as a blank type does.
TEST(ReadPlaceRows, EnglishHeadersReorderedWithoutKind)
{
    const auto rows = ReadPlaceRows("Latitude,NAME,longitude\n36.5,Loft A,117.25\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].place.name, QStringLiteral("Loft A"));
    EXPECT_EQ(rows[0].place.kind, PlaceKind::Loft);
    ExpectCoordinates(rows[0].place, "117.25", "36.5");
}

// Each file must stop the import with the line, the header as that file spells it, and a telling
// piece of the reason. The spelling is why the same fault is blamed on 经度 in one file and would be
// on longitude in another.
TEST(ReadPlaceRows, FaultsNameLineColumnAndReason)
{
    const ImportFault cases[] = {
        {"west_longitude", "名称,经度,纬度\n甲,117,36\n乙,117°W,36\n", 3, "经度", "117°W"},
        {"latitude_not_a_coordinate", "name,longitude,latitude\nA,117,north\n", 2, "latitude", "north"},
        {"only_one_of_the_pair", "名称,经度,纬度\n甲,117,\n", 2, "纬度", "都填"},
        {"name_twice", "名称,经度,纬度\n甲,117,36\n乙,117,36\n甲,118,37\n", 4, "名称", "第 2 行"},
        {"unknown_kind", "名称,类型,经度,纬度\n甲,鸽子,117,36\n", 2, "类型", "鸽子"},
        {"blank_name", "名称,经度,纬度\n ,117,36\n", 2, "名称", "空"},
        {"escape_sequence_in_a_name_reached_the_terminal", "名称,经度,纬度\n甲,117,36\n乙\x1b[2J,117,36\n", 3, "名称",
         "U+001B"},
        {"del_in_a_name", "名称,经度,纬度\n乙\x7f,117,36\n", 2, "名称", "U+007F"},
        {"name_of_65_characters_was_stored",
         "名称,经度,纬度\n鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽鸽"
         ",117,36\n",
         2, "名称", "有 65 个字，最多 64 个"},
        {"longitude_300_ranked_first", "名称,经度,纬度\nX,300,36\n", 2, "经度", "180°"},
        {"latitude_95_ranked_first", "名称,经度,纬度\nX,117,95\n", 2, "纬度", "90°"},
    };
    // The rows are thrown away: a call that returns at all is a failure, which ExpectImportFaults
    // records before it goes on to the next case.
    ExpectImportFaults(cases, [](const QByteArray& csv) { ReadPlaceRows(csv); });
}

// A NUL in a coordinate was quoted as U+FFFD and said not to be known,
// where the same byte in a name is named as the control character it is.
TEST(ReadPlaceRows, NulInACoordinateSaidUnknownInsteadOfNamed)
{
    // This file cannot be an ImportFault, whose C string would end at the NUL. The literal is in
    // two pieces because in one piece the digit 5 after \0 would be read as part of an octal
    // escape, giving the single byte \05.
    const char bytes[] = "名称,经度,纬度\n甲,116\0" "5,39\n";
    try {
        // The size is passed so that the copy does not stop at the NUL inside. One is taken off
        // for the terminator the compiler adds, which is not part of the file.
        ReadPlaceRows(QByteArray(bytes, sizeof bytes - 1));
        ADD_FAILURE() << "read without an error";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.line(), 2) << error.what();
        EXPECT_EQ(error.column(), QStringLiteral("经度")) << error.what();
        // The whole sentence is compared here, not a piece of it. In the quoted value U+FFFD
        // stands where the NUL was, and the character is then named by its real code, U+0000.
        EXPECT_EQ(error.reason(), QStringLiteral("坐标“116\uFFFD5”有控制字符 U+0000（换行、制表符之类不能用）"))
            << error.what();
    }
}

// Dates may be written with hyphens or slashes, and month, day and hour with or without a leading
// zero. The ring is the last column here, so the header order is free for arrivals as well.
TEST(ReadArrivalRows, TakeBothDateFormsInTheRaceZone)
{
    const auto rows = ReadArrivalRows("鸽舍,归巢时间,环号\n"
                                      "甲舍,2024-05-01 07:32:46,CHN-1\n"
                                      "乙舍,2024/5/2 7:05:09.5,CHN-2\n"
                                      "丙舍,2024-05-01 14:59:36.312,CHN-3\n",
                                      kShanghai);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ring, QStringLiteral("CHN-1"));
    EXPECT_EQ(rows[0].loft, QStringLiteral("甲舍"));
    // QDateTime equality compares moments, so this also checks the zone: 07:32:46 in Shanghai is
    // 23:32:46 UTC on 30 April, and the same digits read as UTC would not be equal.
    EXPECT_EQ(rows[0].arrival, QDateTime(QDate(2024, 5, 1), QTime(7, 32, 46), kShanghai));
    // The digits after the point are a decimal fraction of a second: .5 is 500 milliseconds, not
    // 5, and .312 below is 312.
    EXPECT_EQ(rows[1].arrival, QDateTime(QDate(2024, 5, 2), QTime(7, 5, 9, 500), kShanghai));
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[2].arrival, QDateTime(QDate(2024, 5, 1), QTime(14, 59, 36, 312), kShanghai));
}

// Besides single faults, these cases fix which fault is told when a file has several: the one on
// the earliest line, and on one line the ring before the other columns. Changing the order of the
// reader's checks can break them even if each check still works.
TEST(ReadArrivalRows, FaultsNameLineColumnAndReason)
{
    const ImportFault cases[] = {
        {"no_such_day", "ring,loft,arrival\nA,甲,2024-02-30 07:00:00\n", 2, "arrival", "2024-02-30"},
        {"time_without_date", "ring,loft,arrival\nA,甲,07:00:00\n", 2, "arrival", "07:00:00"},
        {"fourth_digit_of_a_second_was_cut_unseen", "环号,鸽舍,归巢时间\nA,甲,2024-05-01 14:59:36.312\nB,甲,2024-05-01 14:59:36.1234\n",
         3, "归巢时间", "小数点后最多 3 位"},
        {"second_sixty_with_milliseconds", "ring,loft,arrival\nA,甲,2024-05-01 14:59:60.000\n", 2, "arrival", "不存在"},
        {"point_without_digits", "ring,loft,arrival\nA,甲,2024-05-01 14:59:36.\n", 2, "arrival", "不是日期时间"},
        {"ring_twice", "环号,鸽舍,归巢时间\nA,甲,2024-05-01 07:00\nA,乙,2024-05-01 07:01\n", 3, "环号", "第 2 行"},
        // Rings given twice are found in ring order; the first to come
        // again in the file is the one told, with where it came first.
        {"ring_twice_named_by_its_second_line",
         "ring,loft,arrival\nB,甲,2024-05-01 07:00\nA,甲,2024-05-01 07:00\nC,甲,2024-05-01 07:00\n"
         "B,甲,2024-05-01 07:00\nA,甲,2024-05-01 07:00\n",
         5, "ring", "“B”在第 2 行"},
        {"ring_twice_before_a_later_fault",
         "ring,loft,arrival\nA,甲,2024-05-01 07:00\nA,甲,2024-05-01 07:00\nB,,2024-05-01 07:00\n", 3, "ring",
         "第 2 行"},
        {"fault_before_a_later_ring_twice",
         "ring,loft,arrival\nA,甲,2024-05-01 07:00\nB,甲,2024-05-01 25:00\nA,甲,2024-05-01 07:00\n", 3,
         "arrival", "25:00"},
        // On one row the ring is looked at before the rest.
        {"ring_twice_on_a_row_with_a_bad_time",
         "ring,loft,arrival\nA,甲,2024-05-01 07:00\nA,甲,2024-05-01 25:00\n", 3, "ring", "第 2 行"},
        {"blank_ring_before_a_ring_twice",
         "ring,loft,arrival\nA,甲,2024-05-01 07:00\n,甲,2024-05-01 07:00\nA,甲,2024-05-01 07:00\n", 3, "ring",
         "空"},
        {"ring_clocked_before", "环号,鸽舍,归巢时间\nA,甲,2024-05-01 07:00\nOLD,乙,2024-05-01 07:01\n", 3, "环号",
         "OLD"},
        {"blank_loft", "环号,鸽舍,归巢时间\nA,,2024-05-01 07:00\n", 2, "鸽舍", "空"},
        {"missing_arrival_column", "环号,鸽舍\nA,甲\n", 1, "", "归巢时间/arrival"},
        {"line_feed_in_a_ring_broke_the_text_table", "ring,loft,arrival\n\"A\nB\",甲,2024-05-01 07:00\n", 2, "ring",
         "U+000A"},
        {"carriage_return_in_a_ring", "ring,loft,arrival\n\"A\rB\",甲,2024-05-01 07:00\n", 2, "ring", "U+000D"},
        {"escape_in_a_loft_retitled_the_terminal", "ring,loft,arrival\nA,\x1b]0;x\x07甲,2024-05-01 07:00\n", 2, "loft",
         "U+001B"},
        {"c1_control_in_a_ring", "ring,loft,arrival\nA\xC2\x9B" "1,甲,2024-05-01 07:00\n", 2, "ring", "U+009B"},
        {"zero_width_space_made_a_second_loft", "ring,loft,arrival\nA,甲\u200B,2024-05-01 07:00\n", 2, "loft", "U+200B"},
        {"right_to_left_override_in_a_ring", "ring,loft,arrival\nA\u202E1,甲,2024-05-01 07:00\n", 2, "ring", "U+202E"},
        // Format characters print as nothing: "A\u00AD1" shows as the A1
        // entered, yet was another bird, 未登记参赛.
        {"soft_hyphen_in_a_ring_was_another_bird", "ring,loft,arrival\nA\u00AD1,甲,2024-05-01 07:00\n", 2, "ring",
         "第 2 个字是看不见的字符 U+00AD"},
        {"arabic_letter_mark_in_a_ring", "ring,loft,arrival\nA1\u061C,甲,2024-05-01 07:00\n", 2, "ring",
         "第 3 个字是看不见的字符 U+061C"},
        {"mongolian_vowel_separator_in_a_loft", "ring,loft,arrival\nA1,甲\u180E舍,2024-05-01 07:00\n", 2, "loft",
         "U+180E"},
        {"hangul_filler_in_a_loft", "ring,loft,arrival\nA1,甲\u3164,2024-05-01 07:00\n", 2, "loft", "U+3164"},
        {"hangul_choseong_filler_in_a_ring", "ring,loft,arrival\n\u115FA1,甲,2024-05-01 07:00\n", 2, "ring",
         "第 1 个字是看不见的字符 U+115F"},
        {"word_joiner_in_a_ring", "ring,loft,arrival\nA\u20601,甲,2024-05-01 07:00\n", 2, "ring", "U+2060"},
        {"byte_order_mark_inside_a_ring", "ring,loft,arrival\nA\uFEFF1,甲,2024-05-01 07:00\n", 2, "ring", "U+FEFF"},
        {"interlinear_annotation_in_a_ring", "ring,loft,arrival\nA\uFFF91,甲,2024-05-01 07:00\n", 2, "ring",
         "U+FFF9"},
        // Four bytes in UTF-8: a tag letter, beyond the first plane.
        {"tag_letter_in_a_ring", "ring,loft,arrival\nA1\U000E0041,甲,2024-05-01 07:00\n", 2, "ring",
         "第 3 个字是看不见的字符 U+E0041"},
        // Characters that show nothing beyond the format characters.
        {"combining_grapheme_joiner_in_a_ring", "ring,loft,arrival\nA\u034F1,甲,2024-05-01 07:00\n", 2, "ring",
         "第 2 个字是看不见的字符 U+034F"},
        {"variation_selector_made_a_second_loft", "ring,loft,arrival\nA1,甲\uFE0F,2024-05-01 07:00\n", 2, "loft",
         "第 2 个字是看不见的字符 U+FE0F"},
        {"variation_selector_supplement_in_a_ring", "ring,loft,arrival\nA1\U000E0100,甲,2024-05-01 07:00\n", 2,
         "ring", "第 3 个字是看不见的字符 U+E0100"},
        {"braille_blank_as_a_loft", "ring,loft,arrival\nA1,\u2800,2024-05-01 07:00\n", 2, "loft",
         "第 1 个字是看不见的字符 U+2800"},
        // A no-break space prints as a space: in a loft it is refused, in a
        // ring it is the space, so the ring the file gives again is found.
        {"no_break_space_made_a_second_loft", "ring,loft,arrival\nA1,王\u00A0家,2024-05-01 07:00\n", 2, "loft",
         "第 2 个字是特殊空格 U+00A0"},
        {"no_break_space_ring_twice_made_two_birds",
         "ring,loft,arrival\nA 1,甲,2024-05-01 07:00\nA\u00A01,甲,2024-05-01 07:01\n", 3, "ring", "“A 1”在第 2 行"},
        {"narrow_no_break_space_ring_clocked_before", "环号,鸽舍,归巢时间\nO\u202FLD,乙,2024-05-01 07:01\n", 2,
         "环号", "“O LD”这场比赛已经登记过了"},
        {"control_character_in_a_folded_ring", "ring,loft,arrival\n\uFF21\u00A0\t1,甲,2024-05-01 07:00\n", 2,
         "ring", "U+0009"},
        // Full width folds to the ring the file gives again.
        {"full_width_ring_twice_made_two_birds", "ring,loft,arrival\nA1,甲,2024-05-01 07:00\n\uFF21\uFF11,甲,2024-05-01 07:01\n",
         3, "ring", "“A1”在第 2 行"},
        {"full_width_ring_clocked_before", "环号,鸽舍,归巢时间\n\uFF2F\uFF2C\uFF24,乙,2024-05-01 07:01\n", 2, "环号",
         "“OLD”这场比赛已经登记过了"},
        {"ring_of_65_characters",
         "ring,loft,arrival\nCHN00000000000000000000000000000000000000000000000000000000000000,甲,2024-05-01 07:00\n",
         2, "ring", "最多 64 个"},
        {"semicolon_file_said_the_ring_column_was_missing",
         "sep=;\n环号;鸽舍;归巢时间\nA;甲;2024-05-01 07:00\nB;;2024-05-01 07:00\n", 4, "鸽舍", "空"},
    };
    // Only the folded forms are answered with true. The file's full-width OLD, or O and LD parted
    // by U+202F, is refused only if the reader folds the ring before it asks; asked in the typed
    // form, this would say false and the file would be read without an error.
    const auto clocked = [](QByteArrayView ring) { return ring == "OLD" || ring == "O LD"; };
    ExpectImportFaults(cases, [&clocked](const QByteArray& csv) { ReadArrivalRows(csv, kShanghai, clocked); });
}

// The limit of 64 counts characters and not bytes. In UTF-8 this ring takes 60 × 3 + 4 = 184 bytes
// and the loft 64 × 3 = 192, yet both must be taken whole. The fault tables hold the other side of
// the limit, with 65.
TEST(ReadArrivalRows, SixtyFourCharactersFitWhateverTheirBytes)
{
    const QString ring = QString(60, u'鸽') + QStringLiteral("0001");
    const QString loft = QString(64, u'舍');
    const QString csv = QStringLiteral("环号,鸽舍,归巢时间\n%1,%2,2024-05-01 07:00\n").arg(ring, loft);
    const auto rows = ReadArrivalRows(csv.toUtf8(), kShanghai);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ring, ring);
    EXPECT_EQ(rows[0].loft, loft);
}

// A Chinese input method in its full-width mode types "Ａ1" for the A1 on
// the ring: the same bird, kept in ASCII. Its case stays as typed, and a
// full-width letter in the middle of other text is folded too.
TEST(ReadRings, FullWidthAsciiIsKeptAsAscii)
{
    struct Case {
        const char* name;
        const char* typed;
        const char* kept;
    };
    // The full-width forms U+FF01 to U+FF5E lie exactly 0xFEE0 above ASCII ! to ~, so U+FF21
    // becomes 0x41, the letter A. The case with ! and ~ tests both ends of that block, and U+FF66
    // is past its end. Wide and no-break spaces inside a ring become a plain space, while blanks
    // at the ends are dropped.
    const Case cases[] = {
        {"full_width_letter_and_digit_ranked_apart", "\uFF21\uFF11", "A1"},
        {"full_width_lower_case_stays_lower_case", "\uFF43\uFF48\uFF4E2024", "chn2024"},
        {"full_width_hyphen_and_digits", "CHN2024\uFF0D01\uFF0D\uFF10\uFF10\uFF11", "CHN2024-01-001"},
        {"first_and_last_full_width_characters", "\uFF01A\uFF5E", "!A~"},
        {"ideographic_space_inside_is_a_space", "CHN\u30001", "CHN 1"},
        {"ideographic_space_at_the_ends_is_a_blank", "\u3000A1\u3000", "A1"},
        {"no_break_space_inside_was_another_bird", "A\u00A01", "A 1"},
        {"em_space_inside_was_another_bird", "CHN\u20031", "CHN 1"},
        // Beyond the full-width ASCII block: kept as typed.
        {"halfwidth_katakana_is_not_ascii", "A\uFF661", "A\uFF661"},
        {"chinese_ring_kept", "京2024-001", "京2024-001"},
    };
    for (const Case& c : cases) {
        // The checks below are the same lines for every case, so the trace is what puts the case's
        // name into a failure message.
        SCOPED_TRACE(c.name);
        const QByteArray typed(c.typed);
        const auto arrivals = ReadArrivalRows("ring,loft,arrival\n" + typed + ",Ａ舍,2024-05-01 07:00\n", kShanghai);
        // A fatal check, because the next lines index the first row. It ends the whole test, so
        // the cases after a failing one are not tried in that run.
        ASSERT_EQ(arrivals.size(), 1u);
        EXPECT_EQ(arrivals[0].ring, QString::fromUtf8(c.kept));
        // A loft is a name, not a ring: kept as typed.
        EXPECT_EQ(arrivals[0].loft, QStringLiteral("Ａ舍"));
        // The same typed ring goes through the entry reader too. Both readers must fold alike, or
        // a ring entered in one form and clocked in another would not be the same text.
        const auto entries = ReadEntryRows("ring,loft\n" + typed + ",甲舍\n");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].entry.ring, QString::fromUtf8(c.kept));
    }
    // The ring a race already has is asked for in the form it is kept in.
    QList<QByteArray> asked;
    // The callback notes what it is asked and answers false, so the ring counts as new and the
    // import goes through. The view is copied with toByteArray because it does not own its bytes,
    // and the list is looked at after the reader has returned.
    ReadArrivalRows("ring,loft,arrival\n\uFF21\uFF11,甲,2024-05-01 07:00\n", kShanghai, [&asked](QByteArrayView ring) {
        asked.append(ring.toByteArray());
        return false;
    });
    // The whole list is compared, so this also checks that the one ring of the file is asked about
    // once and not a second time in its typed form.
    EXPECT_EQ(asked, QList<QByteArray>{"A1"});
}

TEST(ReadArrivalRows, RefuseTimesTheClocksSkipAndTakeThoseTheyRepeat)
{
    // In Berlin the clocks of 2024 go from 02:00 to 03:00 on 31 March, so 02:30 does not exist
    // that night, and from 03:00 back to 02:00 on 27 October, so 02:30 comes twice.
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const ImportFault cases[] = {
        {"spring_forward", "ring,loft,arrival\nA,甲,2024-03-30 02:30\nB,甲,2024-03-31 02:30\n", 3, "arrival",
         "不存在"},
    };
    ExpectImportFaults(cases, [&berlin](const QByteArray& csv) { ReadArrivalRows(csv, berlin); });
    const auto rows = ReadArrivalRows("ring,loft,arrival\nA,甲,2024-10-27 02:30\nB,甲,2024-10-28 02:30\n", berlin);
    ASSERT_EQ(rows.size(), 2u);
    // Only the clock time is checked for the repeated hour, which leaves open which of the two
    // moments is taken. The day after has a single 02:30, so there the full moment is compared.
    EXPECT_EQ(rows[0].arrival.time(), QTime(2, 30));
    EXPECT_EQ(rows[1].arrival, QDateTime(QDate(2024, 10, 28), QTime(2, 30), berlin));
}

TEST(ReadPlaceRows, OwnerAndNumberColumnsAreOptionalAndSayWhetherTheyWereThere)
{
    // With no such columns in the header both flags stay false. They let a caller tell a file that
    // says nothing of owners from one that leaves the owner blank, which an empty string alone
    // could not show.
    const auto without = ReadPlaceRows("名称,经度,纬度\n甲舍,117,36\n");
    ASSERT_EQ(without.size(), 1u);
    EXPECT_FALSE(without[0].ownerGiven);
    EXPECT_FALSE(without[0].numberGiven);
    QStringEncoder big5("Big5");
    // The blanks around 張三 are dropped, and the number is kept as text, so 07 does not lose its
    // zero.
    const auto with = ReadPlaceRows(big5.encode(QStringLiteral("名稱,經度,緯度,鴿主,棚號\n張家鴿舍,121,25, 張三 ,07\n乙舍,121,25,,\n")),
                                    CsvEncoding::Big5);
    ASSERT_EQ(with.size(), 2u);
    EXPECT_TRUE(with[0].ownerGiven);
    EXPECT_TRUE(with[0].numberGiven);
    EXPECT_EQ(with[0].place.owner, QStringLiteral("張三"));
    EXPECT_EQ(with[0].place.number, QStringLiteral("07"));
    // A blank cell of a column that is there clears what the book has.
    EXPECT_TRUE(with[1].ownerGiven);
    EXPECT_TRUE(with[1].place.owner.isEmpty());
    const ImportFault cases[] = {
        {"line_feed_in_an_owner", "name,longitude,latitude,owner\nA,117,36,\"张\n三\"\n", 2, "owner", "U+000A"},
        {"escape_in_a_number", "名称,经度,纬度,棚号\n甲,117,36,\x1b[2J07\n", 2, "棚号", "U+001B"},
        {"owner_of_65_characters",
         "名称,经度,纬度,鸽主\n甲,117,36,主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主主"
         "主主主主主主主主主主主主主\n",
         2, "鸽主", "最多 64 个"},
    };
    ExpectImportFaults(cases, [](const QByteArray& csv) { ReadPlaceRows(csv); });
}

TEST(ReadEntryRows, RingAndLoftWithWhatTheClubNoted)
{
    // The columns come in the reverse of the usual order, so a reader that went by position would
    // mix them up. The ring on the second row has blanks at both ends, which must not become part
    // of it.
    const auto rows = ReadEntryRows(Gb18030("眼砂,性别,羽色,鸽主,鸽舍,环号\r\n"
                                            "黄眼,雄,灰,张三,甲舍,CHN2024-01-000123\r\n"
                                            ",,,,乙舍, CHN2024-01-000456 \r\n"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].entry.ring, QStringLiteral("CHN2024-01-000123"));
    EXPECT_EQ(rows[0].entry.loft, QStringLiteral("甲舍"));
    EXPECT_EQ(rows[0].entry.owner, QStringLiteral("张三"));
    EXPECT_EQ(rows[0].entry.colour, QStringLiteral("灰"));
    EXPECT_EQ(rows[0].entry.sex, QStringLiteral("雄"));
    EXPECT_EQ(rows[0].entry.eye, QStringLiteral("黄眼"));
    EXPECT_EQ(rows[1].entry.ring, QStringLiteral("CHN2024-01-000456"));
    // Only the ring and the loft must be filled. What the club noted may be blank, and as the
    // Ring,Loft table below shows, those columns may be missing altogether.
    EXPECT_TRUE(rows[1].entry.owner.isEmpty());
    EXPECT_TRUE(rows[1].entry.eye.isEmpty());
    const auto english = ReadEntryRows("Ring,Loft\nA1,Loft A\n");
    ASSERT_EQ(english.size(), 1u);
    EXPECT_EQ(english[0].entry.loft, QStringLiteral("Loft A"));
}

TEST(ReadEntryRows, FaultsNameLineColumnAndReason)
{
    const ImportFault cases[] = {
        {"empty_file", "", 1, "", ""},
        {"missing_ring_column", "鸽舍,鸽主\n甲舍,张三\n", 1, "", "环号/ring"},
        {"missing_loft_column", "ring,owner\nA1,张三\n", 1, "", "鸽舍/loft"},
        // The second line is where the user looks; the first is where the
        // ring was already entered.
        {"ring_twice_names_both_lines", "环号,鸽舍\nA1,甲舍\nA2,甲舍\nA3,乙舍\nA2,乙舍\n", 5, "环号", "“A2”在第 3 行"},
        {"ring_entered_before", "ring,loft\nA1,甲舍\nOLD,甲舍\n", 3, "ring", "已经登记参赛"},
        {"blank_ring", "环号,鸽舍\n,甲舍\n", 2, "环号", "空"},
        {"blank_loft", "环号,鸽舍\nA1, \n", 2, "鸽舍", "空"},
        {"line_feed_in_a_ring", "ring,loft\n\"A\n1\",甲舍\n", 2, "ring", "U+000A"},
        {"escape_in_an_owner", "ring,loft,owner\nA1,甲舍,\x1b]0;x\x07张三\n", 2, "owner", "U+001B"},
        {"zero_width_space_in_a_colour", "环号,鸽舍,羽色\nA1,甲舍,灰\u200B\n", 2, "羽色", "U+200B"},
        {"nul_in_a_sex", "环号,鸽舍,性别\nA1,甲舍,雄\x01\n", 2, "性别", "U+0001"},
        {"soft_hyphen_in_a_ring", "环号,鸽舍\nCHN\u00AD1,甲舍\n", 2, "环号", "第 4 个字是看不见的字符 U+00AD"},
        {"halfwidth_hangul_filler_in_a_loft", "环号,鸽舍\nA1,甲舍\uFFA0\n", 2, "鸽舍", "U+FFA0"},
        {"hangul_jungseong_filler_in_an_owner", "ring,loft,owner\nA1,甲舍,张\u1160三\n", 2, "owner", "U+1160"},
        {"arabic_letter_mark_in_an_eye", "环号,鸽舍,眼砂\nA1,甲舍,黄\u061C\n", 2, "眼砂", "U+061C"},
        {"full_width_ring_twice", "环号,鸽舍\nCHN-1,甲舍\n\uFF23\uFF28\uFF2E\uFF0D\uFF11,甲舍\n", 3, "环号",
         "“CHN-1”在第 2 行"},
        {"full_width_ring_entered_before", "ring,loft\n\uFF2FLD,甲舍\n", 2, "ring", "“OLD”这场比赛已经登记参赛了"},
        {"no_break_space_ring_twice", "环号,鸽舍\nCHN 1,甲舍\nCHN\u00A01,甲舍\n", 3, "环号", "“CHN 1”在第 2 行"},
        {"no_break_space_in_an_owner", "ring,loft,owner\nA1,甲舍,张\u00A0三\n", 2, "owner", "第 2 个字是特殊空格 U+00A0"},
        {"variation_selector_in_a_colour", "环号,鸽舍,羽色\nA1,甲舍,灰\uFE0E\n", 2, "羽色", "U+FE0E"},
        {"braille_blank_ring", "环号,鸽舍\n\u2800,甲舍\n", 2, "环号", "第 1 个字是看不见的字符 U+2800"},
        {"ring_of_65_characters",
         "ring,loft\nCHN00000000000000000000000000000000000000000000000000000000000000,甲舍\n", 2, "ring", "最多 64 个"},
        {"neither_utf8_nor_gb18030", "ring,loft\nA1,甲舍\nA2,\xff\xff\n", 3, "", ""},
        {"stray_field_shifts_the_columns", "ring,loft\nA1,甲舍,张三\n", 2, "", ""},
    };
    // Knows only OLD in plain ASCII, so the case that types its first letter in full width passes
    // only when the ring is folded before this is asked.
    const auto entered = [](QByteArrayView ring) { return ring == "OLD"; };
    ExpectImportFaults(cases, [&entered](const QByteArray& csv) { ReadEntryRows(csv, entered); });
}

TEST(ReadKind, EitherLanguage)
{
    // The result may be empty, and comparing it with a kind fails cleanly in that case. Blanks at
    // the ends and the case of the letters are ignored, and an unknown word gives no kind instead
    // of an error.
    EXPECT_EQ(ReadKind(u"鸽舍"), PlaceKind::Loft);
    EXPECT_EQ(ReadKind(u" LOFT "), PlaceKind::Loft);
    EXPECT_EQ(ReadKind(u"司放地"), PlaceKind::Release);
    EXPECT_EQ(ReadKind(u"Release Point"), PlaceKind::Release);
    EXPECT_FALSE(ReadKind(u"home"));
}

// Rows pasted from a spreadsheet: tab-separated, with or without the
// header, read by the same reader as a file, faults naming the pasted lines.
TEST(ReadPastedPlaceRows, WithAndWithoutHeader)
{
    // Without a header the columns are taken in a fixed order: name, type, longitude, latitude,
    // owner, number. The second row stops after the latitude, so missing cells at the end of a
    // pasted row are allowed.
    const auto bare = ReadPastedPlaceRows(QStringLiteral("王家\t鸽舍\t116.5\t39.9\t王一\t001\r\n李家\t\t116\t39\r\n"));
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].line, 1);
    EXPECT_EQ(bare[0].place.owner, QStringLiteral("王一"));
    EXPECT_EQ(bare[0].place.number, QStringLiteral("001"));
    EXPECT_TRUE(bare[0].ownerGiven);
    EXPECT_EQ(bare[1].line, 2);
    // A blank type counts as not given, even though the column is there. The owner flag works
    // otherwise: it is true for a blank cell as long as the column exists.
    EXPECT_FALSE(bare[1].kindGiven);
    // The first line is taken as a header here and not as a place, and from then on the columns
    // follow it in any order and case, as in a file.
    const auto headed = ReadPastedPlaceRows(QStringLiteral("Latitude\tName\tLongitude\n39.9\t王家\t116.5\n"));
    ASSERT_EQ(headed.size(), 1u);
    EXPECT_EQ(headed[0].line, 2);
    EXPECT_EQ(headed[0].place.name, QStringLiteral("王家"));
    EXPECT_FALSE(headed[0].ownerGiven);
}

TEST(ReadPastedPlaceRows, FaultsNameThePastedLine)
{
    try {
        ReadPastedPlaceRows(QStringLiteral("王家\t鸽舍\t116.5\t39.9\n李家\t鸽舍\t东经\t39\n"));
        // FAIL ends the test at once. An exception other than ImportError is not caught below
        // either, and GoogleTest reports it as a failure.
        FAIL() << "a bad longitude was taken";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.line(), 2);
        // The pasted text has no header to quote, so the error uses the Chinese name of the fixed
        // column.
        EXPECT_EQ(error.column(), QStringLiteral("经度"));
    }
    // An empty paste is an error, while a line of nothing but tabs is skipped and gives an empty
    // list without one.
    EXPECT_THROW(ReadPastedPlaceRows(QString()), ImportError);
    EXPECT_TRUE(ReadPastedPlaceRows(QStringLiteral("\t\t\n")).empty());
}

}  // namespace
}  // namespace kongju

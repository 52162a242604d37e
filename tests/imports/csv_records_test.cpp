/*
 * Feeds byte strings to ReadCsvRecords and checks either the records that come back or the
 * ImportError it throws. Two parameterized suites share the work: one compares each record's line
 * and fields for files that can be read, the other compares the line and column named for files
 * that cannot. Inputs are built as raw bytes, so encoding, byte order marks, separators and line
 * ends are part of what is tested. Line numbers count from 1 in the file itself, not by record.
 */
#include "club/book_error.hpp"
#include "imports/csv_records.hpp"
#include "encoded_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kongju {
namespace {

// Plain copy of a CsvRecord in standard types, so expected values can be written as brace lists
// and compared with ==.
struct Record {
    int line;
    std::vector<std::string> fields;
};

// Fields are converted to UTF-8, which is what the expected literals must hold too. An ImportError
// passes straight through to the calling test.
std::vector<Record> Records(const QByteArray& bytes)
{
    std::vector<Record> records;
    for (const CsvRecord& record : ReadCsvRecords(bytes)) {
        Record plain{record.line, {}};
        for (const QString& field : record.fields)
            plain.fields.push_back(field.toStdString());
        records.push_back(plain);
    }
    return records;
}

void ExpectRecords(const QByteArray& bytes, const std::vector<Record>& expected)
{
    const std::vector<Record> read = Records(bytes);
    // Must stop here on a mismatch: the loop below indexes both vectors by the size of the one
    // read.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].line, expected[i].line) << "record " << i;
        EXPECT_EQ(read[i].fields, expected[i].fields) << "record " << i;
    }
}

// `name` becomes the end of the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores.
struct FormCase {
    const char* name;
    QByteArray bytes;
    std::vector<Record> records;
};

class CsvForms : public testing::TestWithParam<FormCase> {};

TEST_P(CsvForms, ReadAsWritten)
{
    ExpectRecords(GetParam().bytes, GetParam().records);
}

const Record kHeader{1, {"名称", "经度"}};

INSTANTIATE_TEST_SUITE_P(
    Files, CsvForms,
    testing::Values(
        FormCase{"utf8_without_bom", Utf8("名称,经度\n鸽舍甲,117\n"), {kHeader, {2, {"鸽舍甲", "117"}}}},
        FormCase{"utf8_bom_and_crlf", Utf8("\xEF\xBB\xBF名称,经度\r\n鸽舍甲,117\r\n"),
                 {kHeader, {2, {"鸽舍甲", "117"}}}},
        // A mark written twice (two programs each adding one) is dropped twice.
        FormCase{"utf8_bom_twice", Utf8("\xEF\xBB\xBF\xEF\xBB\xBF名称,经度\n鸽舍甲,117\n"),
                 {kHeader, {2, {"鸽舍甲", "117"}}}},
        FormCase{"gb18030_from_a_chinese_spreadsheet", Encoded("GB18030", "名称,经度\r\n鸽舍甲,117°33′\r\n"),
                 {kHeader, {2, {"鸽舍甲", "117°33′"}}}},
        FormCase{"utf16le_bom", QByteArray("\xFF\xFE") + Encoded("UTF-16LE", "名称,经度\n甲,1\n"),
                 {kHeader, {2, {"甲", "1"}}}},
        FormCase{"quoted_comma", Utf8("名称,经度\n\"张,李\",117\n"), {kHeader, {2, {"张,李", "117"}}}},
        FormCase{"doubled_quotes", Utf8("名称,经度\n\"说\"\"好\"\"\",1\n"), {kHeader, {2, {"说\"好\"", "1"}}}},
        // The record after a quoted line break is named by its own file line.
        FormCase{"quoted_newline", Utf8("名称,经度\n\"上\n下\",1\nB,2\n"),
                 {kHeader, {2, {"上\n下", "1"}}, {4, {"B", "2"}}}},
        FormCase{"quoted_crlf_is_one_line", Utf8("名称,经度\r\n\"上\r\n下\",1\r\nB,2\r\n"),
                 {kHeader, {2, {"上\r\n下", "1"}}, {4, {"B", "2"}}}},
        FormCase{"blank_line_still_counts", Utf8("名称,经度\n\nB,2\n"), {kHeader, {3, {"B", "2"}}}},
        FormCase{"no_final_newline", Utf8("名称,经度\nB,2"), {kHeader, {2, {"B", "2"}}}},
        FormCase{"lone_cr_line_ends", Utf8("名称,经度\rB,2\rC,3\r"),
                 {kHeader, {2, {"B", "2"}}, {3, {"C", "3"}}}},
        FormCase{"blanks_around_unquoted_fields_trimmed", Utf8("名称,经度\n  B ,\t2\n"),
                 {kHeader, {2, {"B", "2"}}}},
        FormCase{"bom_over_a_gb18030_body_said_neither_encoding",
                 QByteArray("\xEF\xBB\xBF") + Encoded("GB18030", "名称,经度\r\n鸽舍甲,117°33′\r\n"),
                 {kHeader, {2, {"鸽舍甲", "117°33′"}}}},
        // Excel where the decimal separator is the comma.
        FormCase{"semicolons_said_the_ring_column_was_missing", Utf8("名称;经度\r\n\"张;李\";116,37,21\r\n"),
                 {kHeader, {2, {"张;李", "116,37,21"}}}},
        FormCase{"sep_line_said_the_ring_column_was_missing", Utf8("\xEF\xBB\xBFsep=;\r\n名称;经度\r\n甲;1,5\r\n"),
                 {{2, {"名称", "经度"}}, {3, {"甲", "1,5"}}}},
        FormCase{"sep_line_naming_a_tab", Utf8("SEP=\t\n名称\t经度\n甲\t1\n"),
                 {{2, {"名称", "经度"}}, {3, {"甲", "1"}}}},
        FormCase{"commas_win_over_a_semicolon_in_a_header", Utf8("名称,经度,备注;说明\n甲,1,x\n"),
                 {{1, {"名称", "经度", "备注;说明"}}, {2, {"甲", "1", "x"}}}}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// A UTF-8 file of Chinese names, one byte gone bad on its line 500.
QByteArray StrayByteOnLine500()
{
    QByteArray bytes("名称,经度\n");
    for (int line = 2; line < 500; ++line)
        bytes += "鸽舍" + QByteArray::number(line) + ",117°33′\n";
    // The byte FF never occurs in valid UTF-8. A good line follows it, so the fault is not at the
    // end of the file.
    return bytes + "鸽舍\xFF,117\n鸽舍末,117\n";
}

// `column` is the header's name for the field at fault, or empty when the bytes cannot be decoded
// and only a line is known.
struct ErrorCase {
    const char* name;
    QByteArray bytes;
    int line;
    const char* column;
};

class CsvErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CsvErrors, NameTheLineAndColumn)
{
    try {
        ReadCsvRecords(GetParam().bytes);
        FAIL() << "read without an error";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.line(), GetParam().line) << error.what();
        EXPECT_EQ(error.column().toStdString(), GetParam().column) << error.what();
        // Only the presence of a reason is checked, so its wording can change freely.
        EXPECT_FALSE(error.reason().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvErrors,
    testing::Values(ErrorCase{"quote_inside_unquoted_field", Utf8("名称,经度\n甲,1\n乙\"丙,2\n"), 3, "名称"},
                    ErrorCase{"text_after_closing_quote", Utf8("名称,经度\n甲,\"1\"x\n"), 2, "经度"},
                    // Reported where the quote opened, not at the end of the file.
                    ErrorCase{"unclosed_quote_names_its_first_line",
                              Utf8("名称,经度\n甲,1\n\"乙,2\n丙,3\n丁,4\n"), 3, "名称"},
                    ErrorCase{"neither_utf8_nor_gb18030",
                              Encoded("GB18030", "名称,经度\r\n甲,1\r\n") + QByteArray("\x81,2\r\n"), 3, ""},
                    ErrorCase{"bad_bytes_after_utf8_bom", Utf8("\xEF\xBB\xBF名称\n\xC3\n"), 2, ""},
                    ErrorCase{"stray_byte_on_line_500_of_utf8_was_named_line_2", StrayByteOnLine500(), 500, ""}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kongju

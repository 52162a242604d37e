#include "club/book_error.hpp"
#include "imports/table_file.hpp"
#include "import_faults.hpp"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kongju {
namespace {

QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

QByteArray Encoded(const char* name, const char* text)
{
    QStringEncoder encoder(name);
    return encoder.encode(QString::fromUtf8(text));
}

struct Record {
    int line;
    std::vector<std::string> fields;
};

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
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].line, expected[i].line) << "record " << i;
        EXPECT_EQ(read[i].fields, expected[i].fields) << "record " << i;
    }
}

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
    return bytes + "鸽舍\xFF,117\n鸽舍末,117\n";
}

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

enum Column { kName, kLongitude, kNote };
const std::array<CsvColumn, 3> kColumns{{
    {{QStringLiteral("名称"), QStringLiteral("name")}, true},
    {{QStringLiteral("经度"), QStringLiteral("longitude")}, true},
    {{QStringLiteral("备注"), QStringLiteral("note")}, false},
}};

TEST(TableFile, FindsColumnsByChineseOrEnglishHeaderInAnyOrder)
{
    const TableFile chinese(Utf8("其他,经度,名称\nx,117,甲\n"), kColumns);
    ASSERT_EQ(chinese.rows().size(), 1u);
    EXPECT_EQ(chinese.field(chinese.rows()[0], kName), QStringLiteral("甲"));
    EXPECT_EQ(chinese.field(chinese.rows()[0], kLongitude), QStringLiteral("117"));
    EXPECT_FALSE(chinese.has(kNote));
    EXPECT_EQ(chinese.field(chinese.rows()[0], kNote), QString());

    const TableFile english(Utf8(" LONGITUDE ,Name, note\n\" 118 \",乙\n"), kColumns);
    EXPECT_EQ(english.field(english.rows()[0], kName), QStringLiteral("乙"));
    EXPECT_EQ(english.field(english.rows()[0], kLongitude), QStringLiteral("118"));
    EXPECT_EQ(english.header(kLongitude), QStringLiteral("LONGITUDE"));
    // A short record reads its missing fields as blank.
    EXPECT_EQ(english.field(english.rows()[0], kNote), QString());
}

// Fields stay UTF-8 bytes; their blanks are still QString's.
TEST(TrimmedUtf8, TakesOffWhatQStringTrimmedDoes)
{
    const char* texts[] = {
        "", " ", "a", " a\t", "\r\n甲 乙\n",
        "\u3000甲\u3000",        // ideographic space, from Chinese input methods
        "\u00A0117\u00A0",       // no-break space, from spreadsheets
        "\u2028x\u2029", "\u0085x",
        "\u200Bx\u200B",         // a zero-width space is no blank
        "\U00020000 \U00020001",  // beyond U+FFFF
        "\u3000 \u3000",
    };
    for (const char* text : texts)
        EXPECT_EQ(TrimmedUtf8(text).toByteArray(), QString::fromUtf8(text).trimmed().toUtf8()) << text;
}

// A U+FEFF at the very start of a field is dropped, as QString::fromUtf8
// drops it; one after a blank is text, and stays when the blank is trimmed.
TEST(TableFile, ReadsAMarkInAFieldAsQStringDoes)
{
    const TableFile table(Utf8("名称,经度\n\xEF\xBB\xBF甲,\xC2\xA0\xEF\xBB\xBF"
                              "1\n\xEF\xBB\xBF,\n"),
                         kColumns);
    ASSERT_EQ(table.rows().size(), 1u);
    EXPECT_EQ(table.field(table.rows()[0], kName), QStringLiteral("甲"));
    EXPECT_EQ(table.field(table.rows()[0], kLongitude), QStringLiteral("\uFEFF1"));
    EXPECT_EQ(table.utf8(table.rows()[0], kLongitude), QByteArrayView("\xEF\xBB\xBF" "1"));
}

TEST(TableFile, LeavesOutBlankRecords)
{
    const TableFile table(Utf8("\n名称,经度\n,\n甲,1\n , \n\u3000,\u00A0\n"), kColumns);
    ASSERT_EQ(table.rows().size(), 1u);
    EXPECT_EQ(table.rows()[0].line, 4);
}

TEST(TableFile, RefusesHeadersAndRecordsThatDoNotFit)
{
    const ImportFault cases[] = {
        {"empty_file", "", 1, "", "空"},
        {"missing_required_column", "名称,备注\n甲,x\n", 1, "", "经度/longitude"},
        {"column_named_twice", "名称,经度,name\n", 1, "name", "重复"},
        // An unquoted comma in a name shifts the row; refused, not misread.
        {"more_fields_than_header", "名称,经度\n张,李,117\n", 2, "", "3 个字段"},
    };
    ExpectImportFaults(cases, [](const QByteArray& csv) { TableFile(csv, kColumns); });
}

// A file in an encoding the user names, and the note a guess leaves.
// The import's preview reads the start of a file bigger than it looks at:
// the cut never splits a character, whatever the encoding; and only UTF-8 or
// a UTF-16 mark spares the user the question.
TEST(DecodeCsv, StartOfABigFileForThePreview)
{
    QString text = QStringLiteral("名稱,經度\n");
    for (int row = 0; text.size() < 60000; ++row)
        text += QStringLiteral("臺灣鴿舍%1,121\n").arg(row);
    const QString big = text;
    const auto utf16le = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        CsvEncoding encoding;
        bool evident;
    } rows[] = {
        {"big5_cut_mid_character", Encoded("Big5", big.toUtf8().constData()), CsvEncoding::Big5, false},
        {"gb18030_guessed", Encoded("GB18030", big.toUtf8().constData()), CsvEncoding::Guess, false},
        {"utf16_le_marked_cut_mid_unit", QByteArray("\xFF\xFE") + utf16le(big), CsvEncoding::Guess, true},
        {"utf16_be_marked", QByteArray("\xFE\xFF") + Encoded("UTF-16BE", big.toUtf8().constData()),
         CsvEncoding::Utf16, true},
        {"utf16_le_unmarked_named", utf16le(big), CsvEncoding::Utf16, false},
        {"utf8_with_its_mark", Utf8("\xEF\xBB\xBF") + big.toUtf8(), CsvEncoding::Guess, true},
        {"utf8", big.toUtf8(), CsvEncoding::Utf8, true},
    };
    for (const auto& row : rows) {
        ASSERT_GT(row.bytes.size(), 64 * 1024) << row.name;
        EXPECT_EQ(EncodingIsEvident(row.bytes), row.evident) << row.name;
        const QStringList lines = DecodeCsvStart(row.bytes, row.encoding, 12);
        ASSERT_EQ(lines.size(), 12) << row.name;
        EXPECT_EQ(lines[0], QStringLiteral("名稱,經度")) << row.name;
        EXPECT_EQ(lines[11], QStringLiteral("臺灣鴿舍10,121")) << row.name;
    }
    // A short file is read whole, its last line too.
    EXPECT_EQ(DecodeCsvStart(Encoded("Big5", "名稱\r\n臺灣"), CsvEncoding::Big5, 12),
              (QStringList{QStringLiteral("名稱"), QStringLiteral("臺灣")}));
    EXPECT_THROW(DecodeCsvStart(Encoded("Big5", "名稱\n臺灣\n"), CsvEncoding::Utf8, 12), ImportError);
}

TEST(DecodeCsv, NamedEncodingsAndWhatAGuessTells)
{
    const char* text = "名稱,經度\n臺灣鴿舍,121\n";
    const QString expected = QString::fromUtf8(text);
    const auto utf16le = [](const char* t) {
        const QString s = QString::fromUtf8(t);
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        CsvEncoding encoding;
    } rows[] = {
        {"big5_read_as_gb18030", Encoded("Big5", text), CsvEncoding::Big5},
        {"utf16_without_a_mark_is_little_endian", utf16le(text), CsvEncoding::Utf16},
        {"utf16_big_endian_mark", QByteArray("\xFE\xFF") + Encoded("UTF-16BE", text), CsvEncoding::Utf16},
        {"gb18030_named", Encoded("GB18030", text), CsvEncoding::Gb18030},
        {"utf8_named_with_its_mark", Utf8("\xEF\xBB\xBF") + Utf8(text), CsvEncoding::Utf8},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DecodeCsv(row.bytes, row.encoding), expected) << row.name;
        EXPECT_EQ(EncodingNote(row.bytes, row.encoding), QString()) << row.name;
    }
    // Guessed, a Big5 file reads as GB18030 nonsense: the guess says so.
    const QByteArray big5 = Encoded("Big5", text);
    EXPECT_NE(DecodeCsv(big5), expected);
    EXPECT_TRUE(EncodingNote(big5, CsvEncoding::Guess).contains(QStringLiteral("GB18030")));
    EXPECT_TRUE(EncodingNote(big5, CsvEncoding::Guess).contains(QStringLiteral("big5")));
    // Nothing to say of plain simplified Chinese in GB18030, or of UTF-8.
    EXPECT_EQ(EncodingNote(Encoded("GB18030", "名称,经度\n王家鸽舍,117°33′\n"), CsvEncoding::Guess), QString());
    EXPECT_EQ(EncodingNote(Utf8(text), CsvEncoding::Guess), QString());

    EXPECT_EQ(ReadCsvEncoding(u"UTF-8"), CsvEncoding::Utf8);
    EXPECT_EQ(ReadCsvEncoding(u"big5"), CsvEncoding::Big5);
    EXPECT_FALSE(ReadCsvEncoding(u"latin-1"));

    // Named wrongly, the file is refused at the line it stops being that encoding.
    const ImportFault cases[] = {
        {"gb18030_named_utf8", "名称\n甲\n\xD6\xD0\n", 3, "", "不是 UTF-8"},
        {"bytes_no_big5_has", "name\nA\n\xA1\x20\n", 3, "", "不是 Big5"},
    };
    ExpectImportFaults(cases, [](const QByteArray& csv) {
        DecodeCsv(csv, csv.startsWith("name") ? CsvEncoding::Big5 : CsvEncoding::Utf8);
    });
}

TEST(ImportError, SaysLineColumnAndReason)
{
    EXPECT_STREQ(ImportError(7, QStringLiteral("经度"), QStringLiteral("坐标不对")).what(),
                 "第 7 行“经度”列：坐标不对");
    EXPECT_STREQ(ImportError(2, QString(), QStringLiteral("多了逗号")).what(), "第 2 行：多了逗号");
}

}  // namespace
}  // namespace kongju

#include "club/book_error.hpp"
#include "imports/table_file.hpp"
#include "encoded_text.hpp"
#include "import_faults.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kongju {
namespace {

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

TEST(ImportError, SaysLineColumnAndReason)
{
    EXPECT_STREQ(ImportError(7, QStringLiteral("经度"), QStringLiteral("坐标不对")).what(),
                 "第 7 行“经度”列：坐标不对");
    EXPECT_STREQ(ImportError(2, QString(), QStringLiteral("多了逗号")).what(), "第 2 行：多了逗号");
}

}  // namespace
}  // namespace kongju

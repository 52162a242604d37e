#include "text/std_text.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kongju {
namespace {

struct StdTextRow {
    const char* name;
    std::string utf8;
    QString text;
    friend void PrintTo(const StdTextRow& row, std::ostream* os) { *os << row.name; }
};

class StdText : public ::testing::TestWithParam<StdTextRow> {};

// A loft's name goes down to the race layer and comes back on the sheet: it
// must come back as it went, every character of it.
TEST_P(StdText, CrossesBothWaysUnchanged)
{
    const StdTextRow& row = GetParam();
    EXPECT_EQ(FromStd(row.utf8), row.text);
    EXPECT_EQ(ToStd(row.text), row.utf8);
    EXPECT_EQ(FromStd(ToStd(row.text)), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StdText,
    ::testing::Values(StdTextRow{"empty", "", QString()},
                      StdTextRow{"ascii_ring", "CHN2024-01-123456", QStringLiteral("CHN2024-01-123456")},
                      StdTextRow{"chinese_loft", "甲家鸽舍", QStringLiteral("甲家鸽舍")},
                      StdTextRow{"outside_the_basic_plane", "\xf0\xa0\x80\x80舍", QString::fromUcs4(U"\U00020000舍")},
                      StdTextRow{"nul_inside_kept", std::string("A\0B", 3), QStringLiteral("A") + QChar(0) + u'B'},
                      StdTextRow{"byte_order_mark_after_the_start_kept", "A\xef\xbb\xbf", QStringLiteral("A\uFEFF")}),
    [](const ::testing::TestParamInfo<StdTextRow>& info) { return std::string(info.param.name); });

// As QString::fromStdString, which the race layer's words were read with:
// a U+FEFF at the very start is a byte-order mark, not text.
TEST(StdText, DropsAByteOrderMarkAtTheStartAsQtDoes)
{
    const std::string marked = "\xef\xbb\xbf甲舍";
    EXPECT_EQ(FromStd(marked), QString::fromStdString(marked));
    EXPECT_EQ(FromStd(marked), QStringLiteral("甲舍"));
}

// what() is a C string: it ends at its NUL.
TEST(StdText, ReadsAnExceptionsWordsToTheirEnd)
{
    const std::runtime_error error("鸽舍“甲舍”不在地点库");
    EXPECT_EQ(FromStd(error.what()), QStringLiteral("鸽舍“甲舍”不在地点库"));
}

}  // namespace
}  // namespace kongju

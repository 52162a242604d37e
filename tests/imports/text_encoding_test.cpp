#include "club/book_error.hpp"
#include "imports/text_encoding.hpp"
#include "encoded_text.hpp"
#include "import_faults.hpp"

#include <QStringList>

#include <gtest/gtest.h>

namespace kongju {
namespace {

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

}  // namespace
}  // namespace kongju

/*
 * Builds .xlsx and .xls workbooks in memory and checks what the workbook reader and the row
 * importers make of them. The .xlsx side zips XML parts written as strings; the .xls side packs
 * records into a workbook stream and wraps that in a compound file. Both kinds of bytes then go
 * through ReadWorkbookRecords, ReadPlaceRows, ReadArrivalRows or WorkbookSheetNote, and the tests
 * compare records, notes, or the line, column and reason of the ImportError thrown. The builders
 * depend on one another's numbers: cell styles are positions in a format list, strings are
 * positions in a shared table, and sheet offsets follow from the sizes of what comes before them.
 */
#include "imports/workbook.hpp"

#include "club/book_error.hpp"
#include "imports/place_rows.hpp"
#include "imports/csv_records.hpp"
#include "imports/text_encoding.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QRandomGenerator>
#include <QTime>
#include <QIODevice>
#include <QStringEncoder>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

namespace kongju {
namespace {

using Parts = std::vector<std::pair<const char*, QByteArray>>;

// The parts zipped as Excel zips them (deflated), in memory.
QByteArray Zip(const Parts& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer that libzip grows as it writes, so the archive never touches the disk.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The archive takes over the source it is opened from and drops its reference when it closes.
    // This extra reference keeps the buffer alive so that the finished bytes can be read back;
    // zip_source_free below gives it up.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : parts) {
        // The last argument 0 leaves the bytes in the caller's hands: libzip neither copies nor
        // frees them. They are read only when the archive is closed, so `parts` has to outlive
        // zip_close.
        zip_source_t* part = zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        zip_file_add(archive, name, part, ZIP_FL_OVERWRITE);
    }
    // Compressing and writing happen here, not in zip_file_add. The size and the bytes below exist
    // only after this call.
    zip_close(archive);
    zip_stat_t status;
    zip_source_stat(buffer, &status);
    QByteArray zipped(static_cast<qsizetype>(status.size), Qt::Uninitialized);
    zip_source_open(buffer);
    zip_source_read(buffer, zipped.data(), status.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return zipped;
}

// Each sheet is tied to its part by r:id, which is looked up in kRels. The line break before
// <sheets> and the exact text of the first sheet's tag matter, as tests edit this string by
// replacing pieces of it.
const QByteArray kWorkbook = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="成绩" sheetId="1" r:id="rId1"/><sheet name="另一张" sheetId="2" r:id="rId2"/></sheets></workbook>)";
// The relationships stand in the opposite order to the sheets, and one target is a path from the
// package's root while the other is relative to xl/. A reader that took the first relationship
// instead of following rId1 would read sheet2.xml and fail the tests.
const QByteArray kRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId2" Type="worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId1" Type="worksheet" Target="/xl/worksheets/sheet1.xml"/></Relationships>)";

// Styles: 0 general, 1 date and time (built-in 22), 2 date (built-in 14),
// 3 a custom date-time with milliseconds, 4 a number whose quoted text has
// a "d", 5 Chinese Excel's built-in date 31, 6 a time of day (built-in 21).
const QByteArray kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot; hh:mm:ss.000"/>
<numFmt numFmtId="165" formatCode="0.00&quot; days&quot;;[Red]\-0.00"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>
<cellXfs count="7"><xf numFmtId="0" xfId="0"/><xf numFmtId="22" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="31"/><xf numFmtId="21"/></cellXfs>
</styleSheet>)";

// Takes the <row> elements as raw XML and escapes nothing, so that a test can put in broken or
// hostile markup as it stands.
QByteArray Sheet(const QByteArray& rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
           + rows + "</sheetData></worksheet>";
}

// The claimed count is separate from the items given, so a test can claim 4294967295 strings and
// supply one. A reader that reserves room by the claim would be caught by that.
QByteArray SharedStrings(const QByteArray& items, const char* count = "3")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")"
           + QByteArray(count) + "\" uniqueCount=\"" + QByteArray(count) + "\">" + items + "</sst>";
}

// A workbook whose first sheet has `rows`, with the styles above and
// `strings` shared.
QByteArray Xlsx(const QByteArray& rows, const QByteArray& strings = {}, const QByteArray& workbook = kWorkbook)
{
    // The second sheet holds a text of its own, so reading the wrong sheet shows as a wrong record
    // and not as an empty result.
    Parts parts{{"xl/workbook.xml", workbook},
                {"xl/_rels/workbook.xml.rels", kRels},
                {"xl/styles.xml", kStyles},
                {"xl/worksheets/sheet1.xml", Sheet(rows)},
                {"xl/worksheets/sheet2.xml", Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>第二张</t></is></c></row>)")}};
    // With no strings the part is left out altogether, as in a workbook whose texts are all
    // inline; the reader has to manage without it.
    if (!strings.isEmpty())
        parts.emplace_back("xl/sharedStrings.xml", strings);
    return Zip(parts);
}

// Turns the reader's records into pairs of line and fields, which EXPECT_EQ can compare whole. A
// wrong line number then fails a test just as a wrong text does.
std::vector<std::pair<int, QStringList>> Records(const QByteArray& bytes)
{
    std::vector<std::pair<int, QStringList>> records;
    // The loop keeps the returned records alive until it ends, so their fields can be moved out
    // rather than copied.
    for (CsvRecord& record : ReadWorkbookRecords(bytes))
        records.emplace_back(record.line, std::move(record.fields));
    return records;
}

// Covers the forms a cell's value takes: shared, inline and formula texts, booleans, plain
// numbers, ISO dates and styled serials. It also fixes the shape of a record: a gap between cells
// becomes an empty field, trailing empty cells are cut, and a row left with nothing gives no
// record, as row 8 shows.
TEST(Workbook, FirstSheetCellsReadAsTheCsvImportersReadThem)
{
    // The second string is made of two formatted runs that must be joined with the trailing blank
    // kept, giving "鸽舍 ". The phonetic guide in <rPh> is not part of the text and must not show up
    // in it.
    const QByteArray strings = SharedStrings(
        "<si><t>环号</t></si><si><r><rPr><b/></rPr><t>鸽</t></r><r><t xml:space=\"preserve\">舍 </t></r>"
        "<rPh><t>ゲ</t></rPh></si><si><t>归巢时间</t></si>");
    // Row 3 is missing: Excel leaves out rows with nothing in them.
    const QByteArray rows = R"(
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c r="E1" t="inlineStr"><is><t>备注</t></is></c></row>
<row r="2"><c r="A2"><v>2026010001</v></c><c r="B2" t="str"><f>"王"&amp;"家"</f><v>王家</v></c><c r="C2" s="3"><v>45413.469239722222</v></c><c r="E2" t="b"><v>1</v></c></row>
<row r="4"><c r="A4" t="inlineStr"><is><t>CHN-7</t></is></c><c><v>116.391</v></c><c s="1"><v>45413.5</v></c><c r="E4" t="b"><v>0</v></c></row>
<row r="5"><c r="A5"><v>100000000</v></c><c r="B5"><v>0.30000000000000004</v></c><c r="C5" s="2"><v>45413.75</v></c><c r="D5" t="str"><f>""</f><v></v></c></row>
<row r="6"><c r="A6" s="4"><v>-1.5E-3</v></c><c r="B6" s="5"><v>45413</v></c><c r="C6" s="6"><v>0.25</v></c><c r="D6"><v>1E+22</v></c><c r="E6" t="d"><v>2024-05-01T11:15:42.5</v></c></row>
<row r="7"><c r="A7" s="2"><v>1</v></c><c r="B7" s="1"><v>59.5</v></c><c r="C7" s="1"><v>61</v></c><c r="D7"><v>-0</v></c><c r="E7" t="inlineStr"><is><t>A_x0009_B</t></is></c></row>
<row r="8"><c r="A8" t="inlineStr"><is><t/></is></c></row>
)";
    // Row 2's serial shows the arithmetic: 45413 is 2024-05-01, and 0.469239722222 of 86400
    // seconds is 40542.312 seconds, that is 11:15:42.312. In row 4 two cells carry no reference
    // and take the columns after A, so they land in B and C. In row 6 the format with "days" in
    // quotes is still a number format, so A6 reads as -0.0015 and not as a date.
    const std::vector<std::pair<int, QStringList>> expected{
        {1, {"环号", "鸽舍 ", "归巢时间", "", "备注"}},
        {2, {"2026010001", "王家", "2024-05-01 11:15:42.312", "", "TRUE"}},
        {4, {"CHN-7", "116.391", "2024-05-01 12:00:00", "", "FALSE"}},
        // A text formula's saved value may be the empty text.
        {5, {"100000000", "0.30000000000000004", "2024-05-01"}},
        // A time typed without a date stays one (it was read as 1899-12-31).
        {6, {"-0.0015", "2024-05-01", "06:00:00", "1e+22", "2024-05-01 11:15:42.500"}},
        {7, {"1900-01-01", "1900-02-28 12:00:00", "1900-03-01 00:00:00", "0", "A\tB"}},
    };
    EXPECT_EQ(Records(Xlsx(rows, strings)), expected);
}

// In the 1904 system day numbers are 1462 smaller: 43951 here is the same day as 45413 in the 1900
// system, 2024-05-01. Ignoring the flag would put every date about four years early.
TEST(Workbook, DateSystemOf1904IsHonoured)
{
    // A copy is edited, as kWorkbook is shared by the other tests.
    QByteArray workbook = kWorkbook;
    workbook.replace("<sheets>", "<workbookPr date1904=\"1\"/><sheets>");
    const QByteArray rows = R"(<row r="1"><c r="A1" s="1"><v>43951.469239722222</v></c></row>)";
    EXPECT_EQ(Records(Xlsx(rows, {}, workbook)),
              (std::vector<std::pair<int, QStringList>>{{1, {"2024-05-01 11:15:42.312"}}}));
}

// The importers read workbooks through the table, and their faults name
// the sheet's row and the column's header, as for a CSV file.
TEST(Workbook, ImportFaultsNameTheSheetRowAndHeader)
{
    const QByteArray rows = R"(
<row r="1"><c r="A1" t="inlineStr"><is><t>名称</t></is></c><c r="B1" t="inlineStr"><is><t>经度</t></is></c><c r="C1" t="inlineStr"><is><t>纬度</t></is></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><t>王家鸽舍</t></is></c><c r="B2"><v>116.391</v></c><c r="C2"><v>39.9075</v></c></row>
<row r="5"><c r="A5" t="inlineStr"><is><t>李家鸽舍</t></is></c><c r="B5"><v>116.391</v></c><c r="C5"><v>95</v></c></row>
)";
    try {
        ReadPlaceRows(Xlsx(rows));
        // Reached only when nothing was thrown; without it a reader that accepted the bad row
        // would pass the test silently.
        ADD_FAILURE() << "read without an error";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.line(), 5) << error.what();
        EXPECT_EQ(error.column(), QStringLiteral("纬度")) << error.what();
    }
    // time_only_cell_was_a_bird_clocked_in_1899: refused as a time with no date.
    const QByteArray arrivals = R"(
<row r="1"><c r="A1" t="inlineStr"><is><t>环号</t></is></c><c r="B1" t="inlineStr"><is><t>鸽舍</t></is></c><c r="C1" t="inlineStr"><is><t>归巢时间</t></is></c></row>
<row r="3"><c r="A3" t="inlineStr"><is><t>T1</t></is></c><c r="B3" t="inlineStr"><is><t>王家鸽舍</t></is></c><c r="C3" s="6"><v>0.469</v></c></row>
)";
    // Style 6 is a time of day, so 0.469 reads as a clock time with no day. The arrivals importer
    // has to refuse it in its own column instead of adding a day of its own.
    try {
        ReadArrivalRows(Xlsx(arrivals), QTimeZone(QByteArray("Asia/Shanghai")));
        ADD_FAILURE() << "a time without a date was read";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.line(), 3) << error.what();
        EXPECT_EQ(error.column(), QStringLiteral("归巢时间")) << error.what();
    }
    QByteArray good = rows;
    good.replace("<v>95</v>", "<v>39.9</v>");
    const std::vector<PlaceRow> places = ReadPlaceRows(Xlsx(good));
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1].line, 5);
    EXPECT_EQ(places[1].place.name, QStringLiteral("李家鸽舍"));
    EXPECT_TRUE(places[0].place.coordinates);
}

// An Excel 97-2003 workbook as Excel lays it out: a compound file (one
// FAT sector, one directory sector) holding the BIFF8 "Workbook" stream,
// with the globals (cell formats 16-18: general, date and time 22, date
// 14; the shared strings) and one sheet of `cells`.
// An error value (#N/A is 0x2A), typed or a formula's result.
struct XlsError {
    quint8 code;
    // True writes the error as a formula's cached result, false as a plain error cell. The two are
    // different records in the file, and the reader has to refuse both.
    bool formula;
};

struct XlsCell {
    int row, column, format;
    // An int always means a string's index, so a numeric cell has to be written as a double:
    // 2026010001.0 is a number, while 2026010001 would be looked up as a string.
    std::variant<int, double, XlsError> value;  // a shared string's index, a number, an error
};

// A sheet as the workbook lists it: hidden 0 shown, 1 hidden, 2 very
// hidden; type 0 a worksheet, 2 a chart.
struct XlsSheet {
    QString name;
    quint8 hidden = 0;
    quint8 type = 0;
    // Ignored for a chart, which is written with no cell records.
    std::vector<XlsCell> cells;
};

// A BIFF record is a two-byte type, a two-byte length and then the data. The length has to fit its
// 16 bits, and long data is not split into continuation records here, so the tests keep their
// strings and names short.
QByteArray Record(quint16 type, const QByteArray& data)
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << type << static_cast<quint16>(data.size());
    return record + data;
}

// Writes the values one after another, little-endian and without padding. The width of each comes
// from its C++ type alone, which is why callers cast every literal: quint16(0) takes two bytes,
// while a bare 0 would take four and shift everything after it.
template <typename... Values>
QByteArray Packed(Values... values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    (out << ... << values);
    return bytes;
}

// A compound file of one stream.
QByteArray Compound(const QString& streamName, QByteArray stream)
{
    // At least the mini-stream cutoff, so that it lives in whole sectors.
    stream += QByteArray(std::max<qsizetype>(0, 4096 - stream.size()), '\0');
    // Fills up the last sector: a stream of 5000 bytes becomes 5120, ten sectors of 512. A length
    // that is already a multiple gets nothing, thanks to the outer remainder.
    stream += QByteArray((512 - stream.size() % 512) % 512, '\0');
    // Marks in the sector table: the end of a chain, and a sector or directory link not in use.
    const quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF;
    // The header has to be exactly 512 bytes, as sector 0 starts right after it. The fields here
    // come to 80 bytes, and the last of them, a 0, is already the first slot of the list of FAT
    // sectors: it says that the FAT is sector 0.
    QByteArray file = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0')
                      + Packed(quint16(0x3E), quint16(3), quint16(0xFFFE), quint16(9), quint16(6)) + QByteArray(6, '\0')
                      + Packed(quint32(0), quint32(1), quint32(1), quint32(0), quint32(4096), end, quint32(0), end,
                               quint32(0), quint32(0));
    // The other 108 slots of that list are unused. They add 432 bytes to the 80 above, which makes
    // the 512.
    for (int i = 0; i < 108; ++i)
        file += Packed(free);
    const auto sectors = static_cast<quint32>(stream.size() / 512);
    // The table has one entry per sector of the file, in order, so these two stand for sectors 0
    // and 1 and the stream's chain starts at entry 2.
    QByteArray fat = Packed(quint32(0xFFFFFFFD), end);  // the FAT itself; the directory
    // Piece i of the stream lies in sector i + 2, so its entry names the next one, i + 3. With
    // eight sectors, entries 2 to 8 hold 3 to 9, and entry 9 holds the end mark.
    for (quint32 i = 0; i < sectors; ++i)
        fat += Packed(i + 1 < sectors ? i + 3 : end);
    // One sector holds 128 entries, two of them taken already, so the stream may have at most 126
    // sectors, or 64512 bytes. A bigger one would need a second FAT sector, which the header does
    // not announce.
    while (fat.size() < 512)
        fat += Packed(free);
    // Makes one directory entry of 128 bytes: 64 for the name, 16 for its length, the type, colour
    // and links, 36 zeros, then 12 for the start sector and size. The sibling links are always
    // free, as the root has just one child.
    const auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint64 size) {
        QByteArray bytes = name.isEmpty() ? QByteArray() : QByteArray(reinterpret_cast<const char*>(name.utf16()), (name.size() + 1) * 2);
        // Taken before the name is padded to 64 bytes, and it counts the closing zero: "Root
        // Entry" gives 22 bytes for its ten letters. An unused entry has length 0.
        const auto length = static_cast<quint16>(bytes.size());
        bytes.resize(64, '\0');
        return bytes + Packed(length, type, quint8(1), free, free, child) + QByteArray(36, '\0') + Packed(start, size);
    };
    // Four entries fill the directory's one sector. The root points to entry 1 as its child and
    // has no data of its own, since nothing is kept in a mini stream; the stream's entry says that
    // it starts at sector 2.
    const QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, end, 0)
                                 + entry(streamName, 2, free, 2, static_cast<quint64>(stream.size()))
                                 + entry(QString(), 0, free, 0, 0) + entry(QString(), 0, free, 0, 0);
    // This order is what the sector numbers above rely on: FAT in sector 0, directory in sector 1,
    // stream from sector 2 on.
    return file + fat + directory + stream;
}

// `globalsExtra` goes into the workbook's globals before its sheets: a
// FILEPASS record makes a workbook with a password. `excel95`: the BIFF5
// an Excel 5.0/95 workbook is, in its "Book" stream, its texts in code page
// 936 (GBK) in the cells (LABEL) as it has no shared strings.
QByteArray XlsBook(const QStringList& strings, const std::vector<XlsSheet>& sheets, const QByteArray& globalsExtra = {},
                   bool excel95 = false)
{
    const quint16 version = excel95 ? 0x0500 : 0x0600;
    // Opens each part of the stream. `kind` tells them apart: 0x0005 the globals, 0x0010 a
    // worksheet, 0x0020 a chart. Excel 95's version number goes with the older layouts of the text
    // records chosen below.
    const auto bof = [version](quint16 kind) { return Record(0x0809, Packed(version, kind, quint16(0x0DBB), quint16(0x07CC), quint32(0), quint32(6))); };
    const auto gbk = [](const QString& text) { return QByteArray(QStringEncoder("GB18030").encode(text)); };
    // Each string is listed once, so the total and the unique count are the same number. A cell
    // refers to a string by its position in `strings`.
    QByteArray sst = Packed(quint32(strings.size()), quint32(strings.size()));
    for (const QString& text : strings) {
        // The length counts UTF-16 units, not bytes, and the flag 1 says that each unit takes two
        // bytes.
        sst += Packed(quint16(text.size()), quint8(1));
        sst += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // The sheets are built before the globals because the globals list where each one starts,
    // which depends on the sizes of those before it.
    std::vector<QByteArray> substreams;
    for (const XlsSheet& sheet : sheets) {
        // A chart gets only its opening and closing records, which is enough for it to be listed
        // among the sheets.
        if (sheet.type == 2) {
            substreams.push_back(bof(0x0020) + Record(0x000A, {}));
            continue;
        }
        // The sheet's extent is given as one past the last row and column used, so a cell at row
        // 3, column 2 makes it 4 by 3. A sheet without cells gets 0 by 0.
        int rows = 0, columns = 0;
        for (const XlsCell& cell : sheet.cells) {
            rows = std::max(rows, cell.row + 1);
            columns = std::max(columns, cell.column + 1);
        }
        QByteArray stream = bof(0x0010) + Record(0x0200, Packed(quint32(0), quint32(rows), quint16(0), quint16(columns), quint16(0)));
        for (const XlsCell& cell : sheet.cells) {
            const QByteArray where = Packed(quint16(cell.row), quint16(cell.column), quint16(cell.format));
            // The kind of value picks the record. A string is written out in the cell for Excel 95
            // and as an index into the shared table otherwise; a double becomes a number record;
            // what remains can only be an error, so std::get cannot throw there.
            if (const int* string = std::get_if<int>(&cell.value); string && excel95)
                stream += Record(0x0204, where + Packed(quint16(gbk(strings[*string]).size())) + gbk(strings[*string]));
            else if (string)
                stream += Record(0x00FD, where + Packed(quint32(*string)));
            else if (const double* number = std::get_if<double>(&cell.value))
                stream += Record(0x0203, where + Packed(*number));
            else if (const XlsError error = std::get<XlsError>(cell.value); error.formula)
                // The result, its flags and chain, then the formula #N/A
                // (ptgErr).
                stream += Record(0x0006, where + Packed(quint8(2), quint8(0), error.code, quint8(0), quint16(0),
                                                        quint16(0xFFFF), quint16(0), quint32(0), quint16(2), quint8(0x1C),
                                                        error.code));
            else
                stream += Record(0x0205, where + Packed(error.code, quint8(1)));
        }
        substreams.push_back(stream + Record(0x000A, {}));
    }
    // `sheetAt` is the offset in the stream at which the first sheet starts; the loop below moves
    // it on from sheet to sheet.
    const auto globals = [&](quint32 sheetAt) {
        QByteArray bytes = bof(0x0005) + globalsExtra + Record(0x0042, Packed(quint16(excel95 ? 936 : 1200)))
                           + Record(0x0022, Packed(quint16(0)));
        // A cell's format is its position in this list, counted from zero, so 22 has to stay at
        // position 17 and 14 at 18. Adding or removing an entry before them would turn the tests'
        // date cells into something else.
        for (const quint16 format : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22, 14})
            bytes += Record(0x00E0, Packed(quint16(0), format, quint16(1)) + QByteArray(14, '\0'));
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const QByteArray name(reinterpret_cast<const char*>(sheets[i].name.utf16()), sheets[i].name.size() * 2);
            const QByteArray kind = Packed(sheetAt, sheets[i].hidden, sheets[i].type);
            // Excel 95 gives the name's length in bytes of GBK, the later format in UTF-16 units
            // followed by the two-byte flag. "成绩" has length 4 in the first and 2 in the second.
            bytes += excel95 ? Record(0x0085, kind + Packed(quint8(gbk(sheets[i].name).size())) + gbk(sheets[i].name))
                             : Record(0x0085, kind + Packed(quint8(sheets[i].name.size()), quint8(1)) + name);
            // The next sheet begins where this one ends, as the substreams are joined without gaps
            // and in the same order.
            sheetAt += static_cast<quint32>(substreams[i].size());
        }
        return bytes + (excel95 ? QByteArray() : Record(0x00FC, sst)) + Record(0x000A, {});
    };
    // The globals hold offsets that depend on their own length, so they are built twice: once with
    // 0 to measure them, then with that length as the first sheet's offset. This works because an
    // offset takes four bytes whatever its value.
    QByteArray stream = globals(static_cast<quint32>(globals(0).size()));
    for (const QByteArray& substream : substreams)
        stream += substream;
    return Compound(excel95 ? QStringLiteral("Book") : QStringLiteral("Workbook"), stream);
}

// One visible worksheet named "S", the name that the expected messages of the .xls cases quote.
QByteArray Xls(const QStringList& strings, const std::vector<XlsCell>& cells)
{
    return XlsBook(strings, {{QStringLiteral("S"), 0, 0, cells}});
}

// Row 2 has no cells, so the lines run 1, 2, 4 as for an .xlsx with a missing row. The ring stored
// as the double 2026010001.0 must come back without a decimal point, and 45413.46923611111 in
// format 17 as 11:15:42 without milliseconds.
TEST(Workbook, OldExcelWorkbookReadsAsTheNewOne)
{
    const QByteArray xls = Xls({"环号", "鸽舍", "归巢时间", "CHN-1", "甲舍"},
                               {{0, 0, 16, 0}, {0, 1, 16, 1}, {0, 2, 16, 2},
                                {1, 0, 16, 3}, {1, 1, 16, 4}, {1, 2, 17, 45413.46923611111},
                                {3, 0, 16, 2026010001.0}, {3, 1, 16, 116.391}, {3, 2, 18, 45413.0}});
    ASSERT_EQ(WorkbookFormatOf(xls), WorkbookFormat::Xls);
    const std::vector<std::pair<int, QStringList>> expected{
        {1, {"环号", "鸽舍", "归巢时间"}},
        {2, {"CHN-1", "甲舍", "2024-05-01 11:15:42"}},
        {4, {"2026010001", "116.391", "2024-05-01"}},
    };
    EXPECT_EQ(Records(xls), expected);
}

// Excel 5.0/95 keeps its texts in the workbook's code page.
TEST(Workbook, Excel95WorkbookReadsInItsCodePage)
{
    // The hidden sheet comes first, so this also checks that the older format skips it. The note
    // must still count it, and must give the name decoded from GBK.
    const QByteArray xls = XlsBook({"环号", "鸽舍", "归巢时间", "CHN-1", "甲舍"},
                                   {{QStringLiteral("隐藏"), 1, 0, {{0, 0, 16, 0}}},
                                    {QStringLiteral("成绩"), 0, 0,
                                     {{0, 0, 16, 0}, {0, 1, 16, 1}, {0, 2, 16, 2},
                                      {1, 0, 16, 3}, {1, 1, 16, 4}, {1, 2, 17, 45413.46923611111}}}},
                                   {}, true);
    const std::vector<std::pair<int, QStringList>> expected{
        {1, {"环号", "鸽舍", "归巢时间"}},
        {2, {"CHN-1", "甲舍", "2024-05-01 11:15:42"}},
    };
    EXPECT_EQ(Records(xls), expected);
    EXPECT_EQ(WorkbookSheetNote(xls), QStringLiteral("读的是工作表“成绩”，工作簿里共 2 张表"));
}

// One file that has to be refused, with what the error must say about it. `reasonHas` is only a
// part of the reason, so the wording around it may change without touching the test.
struct Hostile {
    const char* name;
    QByteArray bytes;
    int line;               // 0: the file as a whole
    const char* column;     // "" for none
    const char* reasonHas;
};

QByteArray Header(const QByteArray& more = {})
{
    return R"(<row r="1"><c r="A1" t="inlineStr"><is><t>名称</t></is></c><c r="B1" t="inlineStr"><is><t>经度</t></is></c><c r="C1" t="inlineStr"><is><t>纬度</t></is></c></row>)"
           + more;
}

TEST(Workbook, HostileFilesAreRefusedInOneLine)
{
    const QByteArray good = Xlsx(Header(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>甲</t></is></c></row>)"));
    QByteArray noSheets = kWorkbook;
    noSheets.replace(QByteArray(R"(<sheet name="成绩" sheetId="1" r:id="rId1"/><sheet name="另一张" sheetId="2" r:id="rId2"/>)"), "");
    // Two MiB of blanks deflate to a few kilobytes, yet unpack to twice the limit of 1 MiB that
    // the loop below passes to the reader.
    QByteArray spaces(2 * 1024 * 1024, ' ');
    const Hostile cases[] = {
        {"empty_file", QByteArray(), 1, "", "文件是空的"},
        {"docx_is_a_zip_but_no_workbook", Zip({{"word/document.xml", "<w:document/>"}}), 0, "", "不是 Excel 工作簿"},
        {"empty_zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), 0, "", "不是 Excel 工作簿"},
        {"zip_header_then_garbage", QByteArray("PK\x03\x04\x14\0\x06\0", 8) + QByteArray(100, 'x'), 0, "", "不完整或已损坏"},
        {"truncated_xlsx", good.first(good.size() / 2), 0, "", "不完整或已损坏"},
        {"truncated_xlsx_cut_before_the_directory", good.first(good.size() - 30), 0, "", "不完整或已损坏"},
        {"workbook_without_sheets", Xlsx(Header(), {}, noSheets), 0, "", "没有工作表"},
        {"empty_first_sheet", Xlsx(""), 1, "", "文件是空的"},
        {"sheet_xml_not_well_formed", Xlsx(Header("<row r=\"2\"><c r=\"A2\"><v>1</c></row>")), 0, "", "损坏"},
        {"raw_control_character_in_the_xml", Xlsx(Header("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>\x01</t></is></c></row>")), 0, "", "损坏"},
        {"escaped_control_character_in_a_name",
         Xlsx(Header(R"(<row r="3"><c r="A3" t="inlineStr"><is><t>王家_x0007_鸽舍</t></is></c></row>)")), 3, "名称", ""},
        {"huge_shared_string_count_claimed",
         Xlsx(Header(R"(<row r="2"><c r="A2" t="s"><v>0</v></c></row><row r="3"><c r="A3" t="s"><v>5</v></c></row>)"),
              SharedStrings("<si><t>甲</t></si>", "4294967295")),
         3, "名称", "共享字符串 5"},
        {"cell_reference_out_of_range", Xlsx(Header(R"(<row r="2"><c r="XFD1048577"><v>1</v></c></row>)")), 2, "",
         "XFD1048577"},
        {"cell_column_past_xfd", Xlsx(Header(R"(<row r="2"><c r="XFE2"><v>1</v></c></row>)")), 2, "", "XFE2"},
        {"row_number_past_the_last", Xlsx(Header(R"(<row r="1048577"><c><v>1</v></c></row>)")), 0, "", "1048577"},
        {"cell_right_of_the_header", Xlsx(Header(R"(<row r="2"><c r="XFD2"><v>1</v></c></row>)")), 2, "", "XFD2"},
        {"negative_date_serial", Xlsx(Header(R"(<row r="4"><c r="B4" s="1"><v>-1</v></c></row>)")), 4, "经度",
         "不是 Excel 能表示的日期"},
        {"date_serial_1e308", Xlsx(Header(R"(<row r="4"><c r="C4" s="2"><v>1e308</v></c></row>)")), 4, "纬度",
         "不是 Excel 能表示的日期"},
        {"number_that_is_no_number", Xlsx(Header(R"(<row r="2"><c r="B2"><v>12abc</v></c></row>)")), 2, "经度",
         "不是数值"},
        {"infinite_number", Xlsx(Header(R"(<row r="2"><c r="B2"><v>inf</v></c></row>)")), 2, "经度", "不是数值"},
        {"zip_bomb", Xlsx(Header("<row r=\"2\">" + spaces + "</row>")), 0, "", "压缩炸弹"},
        {"xls_cut_short", Xls({"名称"}, {{0, 0, 16, 0}}).first(1024), 0, "", "Excel 97–2003 工作簿（.xls）读不了"},
        {"xls_freexl_refuses", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x7f'), 0, "",
         "Excel 97–2003 工作簿（.xls）读不了"},
        {"nan_number", Xlsx(Header(R"(<row r="2"><c r="B2"><v>nan</v></c></row>)")), 2, "经度", "不是数值"},
        {"date_serial_1e12", Xlsx(Header(R"(<row r="4"><c r="C4" s="1"><v>1e12</v></c></row>)")), 4, "纬度",
         "不是 Excel 能表示的日期"},
        // Error values are a formula's failure: "#N/A" was a bird's ring.
        {"error_cell_na_was_read_as_a_name", Xlsx(Header(R"(<row r="3"><c r="A3" t="e"><f>VLOOKUP(1,Z:Z,2,0)</f><v>#N/A</v></c></row>)")),
         3, "名称", "工作表“成绩”的 A3 是错误值 #N/A"},
        {"error_cell_ref_in_a_number_column", Xlsx(Header(R"(<row r="2"><c r="B2" t="e"><v>#REF!</v></c></row>)")), 2,
         "经度", "错误值 #REF!"},
        {"error_cell_div0_before_the_header", Xlsx(R"(<row r="1"><c r="B1" t="e"><v>#DIV/0!</v></c></row>)"), 1, "B",
         "错误值 #DIV/0!"},
        // A program's formulas that Excel never worked out: no value to read.
        {"formula_without_saved_value_was_not_a_number",
         Xlsx(Header(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>甲</t></is></c><c r="B2"><f>116+0.391</f><v></v></c></row>)")),
         2, "经度", "是公式，文件里没有存它算出的值"},
        {"formula_without_saved_value_in_a_text_column_was_not_a_number",
         Xlsx(Header(R"(<row r="2"><c r="A2"><f>"王"&amp;"家"</f><v></v></c></row>)")), 2, "名称", "请在 Excel 里打开、保存"},
        {"formula_without_value_element_was_an_empty_cell",
         Xlsx(Header(R"(<row r="2"><c r="A2" t="str"><f>A1</f></c></row>)")), 2, "名称", "没有存它算出的值"},
        // Excel keeps 15 digits: a longer ring typed as a number has lost
        // its last digits.
        {"twenty_digit_ring_read_as_the_doubles_digits",
         Xlsx(Header(R"(<row r="2"><c r="A2"><v>12345678901234567890</v></c></row>)")), 2, "名称", "设成文本格式"},
        {"sixteen_digit_ring_as_excel_saves_it", Xlsx(Header(R"(<row r="2"><c r="A2"><v>1.23456789012345E+15</v></c></row>)")),
         2, "名称", "16 位的数字"},
        {"negative_twenty_digit_number", Xlsx(Header(R"(<row r="2"><c r="B2"><v>-1.2345678901234567E+19</v></c></row>)")),
         2, "经度", "20 位的数字"},
        // The .xls reader refuses as the .xlsx one does.
        {"xls_error_cell_na_was_read", Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {2, 0, 16, XlsError{0x2A, false}}}),
         3, "名称", "工作表“S”的 A3 是错误值 #N/A"},
        {"xls_formula_error_was_read", Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 16, XlsError{0x0F, true}}}),
         2, "经度", "错误值 #VALUE!"},
        {"xls_serial_minus_5_was_1900_01_01", Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 18, -5.0}}), 2,
         "经度", "不是 Excel 能表示的日期"},
        {"xls_serial_nan_was_1900_01_01",
         Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 17, std::numeric_limits<double>::quiet_NaN()}}), 2,
         "经度", "不是数值"},
        {"xls_serial_1e12_was_a_negative_hour", Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 17, 1e12}}), 2,
         "经度", "不是 Excel 能表示的日期"},
        {"xls_infinite_number", Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 16, std::numeric_limits<double>::infinity()}}),
         2, "经度", "不是数值"},
        {"xls_twenty_digit_ring_read_as_the_doubles_digits",
         Xls({"名称"}, {{0, 0, 16, 0}, {1, 0, 16, 12345678901234567890.0}}), 2, "名称", "设成文本格式"},
        // What a cell that is no number holds is named: they were all
        // “…”不是数值, the .xls ones with nothing between the quotes.
        {"nan_cell_not_named", Xlsx(Header(R"(<row r="2"><c r="B2"><v>NaN</v></c></row>)")), 2, "经度",
         "工作表“成绩”的 B2 的值不是数（NaN）"},
        {"infinite_cell_not_named", Xlsx(Header(R"(<row r="2"><c r="B2"><v>inf</v></c></row>)")), 2, "经度",
         "B2 的值是正无穷大"},
        {"negative_infinite_date_cell_not_named", Xlsx(Header(R"(<row r="4"><c r="C4" s="1"><v>-inf</v></c></row>)")), 4,
         "纬度", "C4 的值是负无穷大"},
        {"xls_nan_cell_not_named",
         Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 16, std::numeric_limits<double>::quiet_NaN()}}), 2,
         "经度", "B2 的值不是数（NaN）"},
        {"xls_infinite_date_cell_not_named",
         Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 17, -std::numeric_limits<double>::infinity()}}), 2,
         "经度", "B2 的值是负无穷大"},
        // Serial 60 is the 29 February 1900 only Excel has; it was read as
        // the 28th, the day before.
        {"serial_60_read_as_1900_02_28", Xlsx(Header(R"(<row r="4"><c r="C4" s="2"><v>60</v></c></row>)")), 4, "纬度",
         "C4 是日期 1900-02-29：这一天只有 Excel 有"},
        {"serial_60_with_a_time_read_as_1900_02_28", Xlsx(Header(R"(<row r="4"><c r="B4" s="1"><v>60.75</v></c></row>)")),
         4, "经度", "1900-02-29"},
        {"xls_serial_60_read_as_1900_02_28", Xls({"名称", "经度"}, {{0, 0, 16, 0}, {0, 1, 16, 1}, {1, 1, 17, 60.0}}), 2,
         "经度", "1900-02-29"},
        // A password: the workbook is encrypted, not damaged.
        {"xls_with_a_password_was_called_damaged",
         XlsBook({"名称"}, {{QStringLiteral("S"), 0, 0, {{0, 0, 16, 0}}}}, Record(0x002F, Packed(quint16(0)) + QByteArray(52, '\x11'))),
         0, "", "设了打开密码"},
        {"xlsx_with_a_password_was_called_damaged", Compound(QStringLiteral("EncryptedPackage"), QByteArray(5000, '\x5a')), 0,
         "", "设了打开密码"},
        {"xls_without_sheets", XlsBook({"名称"}, {}), 0, "", "没有工作表"},
        {"line_break_in_a_sheet_name",
         Xlsx(Header(R"(<row r="2"><c r="A2" t="e"><v>#N/A</v></c></row>)"), {},
              QByteArray(kWorkbook).replace(R"(name="成绩")", R"(name="成&#10;绩")")),
         2, "名称", "工作表“成?绩”的 A2 是错误值"},
        {"xls_control_character_in_a_sheet_name",
         XlsBook({"名称"}, {{QStringLiteral("成\x1b[2J绩"), 0, 0, {{0, 0, 16, 0}, {1, 0, 16, XlsError{0x17, false}}}}}), 2,
         "名称", "工作表“成?[2J绩”的 A2 是错误值 #REF!"},
    };
    // A case passes whichever of the two calls refuses it, as the expected line, column and reason
    // are the same for both. Files not recognised as workbooks go straight to the importer.
    for (const Hostile& c : cases) {
        try {
            // The sheet first, with the limit lowered so that the bomb is a
            // small one; then the whole import as a user's file takes it.
            if (WorkbookFormatOf(c.bytes) != WorkbookFormat::None)
                ReadWorkbookRecords(c.bytes, 1024 * 1024);
            ReadPlaceRows(c.bytes);
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.line(), c.line) << c.name << ": " << error.what();
            EXPECT_EQ(error.column().toStdString(), c.column) << c.name << ": " << error.what();
            EXPECT_TRUE(error.reason().contains(QString::fromUtf8(c.reasonHas))) << c.name << ": " << error.what();
            // One sheet name above holds a line break and is expected as "成?绩": text taken from
            // the file must not break the message in two.
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(u'\n')) << c.name;
        }
    }
}

// A workbook of two sheets, whose relationships give each its kind.
QByteArray TwoSheets(const char* firstState, const char* firstType, const char* secondState = "",
                     const char* secondType = "worksheet")
{
    // The states are put into the tags as raw attributes, so state="hidden" is passed whole, and
    // an empty text leaves the attribute out, which means a visible sheet.
    const QByteArray workbook = QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>
<sheet name="旧名单" sheetId="1" )") + firstState + R"( r:id="rId1"/><sheet name="成绩" sheetId="2" )" + secondState
                                + R"( r:id="rId2"/></sheets></workbook>)";
    // The kind of a sheet is given only by the end of its relationship's type. Both parts are
    // written as ordinary worksheets even when declared a chart sheet, so the reader has to go by
    // the relationship and not by the part's content.
    const QByteArray kind = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type=")" + kind + firstType + R"(" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type=")" + kind + secondType + R"(" Target="worksheets/sheet2.xml"/></Relationships>)";
    // The two sheets differ in both text and row, 1 against 2, so a record shows by its line and
    // its field which sheet was read. There are no styles and no shared strings, which the reader
    // has to accept.
    return Zip({{"xl/workbook.xml", workbook},
                {"xl/_rels/workbook.xml.rels", rels},
                {"xl/worksheets/sheet1.xml", Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>隐藏的</t></is></c></row>)")},
                {"xl/worksheets/sheet2.xml", Sheet(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>看得见的</t></is></c></row>)")}});
}

// The .xls twin of TwoSheets, with the same texts on the same rows, so that both formats can be
// held to one expected record.
QByteArray TwoXlsSheets(quint8 firstHidden, quint8 firstType, quint8 secondHidden = 0)
{
    return XlsBook({"隐藏的", "看得见的"}, {{QStringLiteral("旧名单"), firstHidden, firstType, {{0, 0, 16, 0}}},
                                         {QStringLiteral("成绩"), secondHidden, 0, {{1, 0, 16, 1}}}});
}

// The import reads the sheet the secretary sees in Excel, and its summary
// says which one it was when there was more than one.
TEST(Workbook, FirstVisibleWorksheetIsRead)
{
    const std::vector<std::pair<int, QStringList>> visible{{2, {"看得见的"}}};
    // The count of 2 takes in hidden sheets and charts too, not just the worksheets that could be
    // read.
    const QString note = QStringLiteral("读的是工作表“成绩”，工作簿里共 2 张表");
    const struct {
        const char* name;
        QByteArray bytes;
    } read[] = {
        {"hidden_first_sheet_was_imported", TwoSheets(R"(state="hidden")", "worksheet")},
        {"very_hidden_first_sheet_was_imported", TwoSheets(R"(state="veryHidden")", "worksheet")},
        {"chart_sheet_first_said_the_file_was_empty", TwoSheets("", "chartsheet")},
        {"macro_sheet_first", TwoSheets("", "xlMacrosheet")},
        {"xls_hidden_first_sheet_was_imported", TwoXlsSheets(1, 0)},
        {"xls_very_hidden_first_sheet_was_imported", TwoXlsSheets(2, 0)},
        {"xls_chart_sheet_first", TwoXlsSheets(0, 2)},
    };
    for (const auto& row : read) {
        EXPECT_EQ(Records(row.bytes), visible) << row.name;
        EXPECT_EQ(WorkbookSheetNote(row.bytes), note) << row.name;
        // For a workbook the encoding note hands on the sheet note, although CsvEncoding::Guess is
        // given and no encoding is in question.
        EXPECT_EQ(EncodingNote(row.bytes, CsvEncoding::Guess), note) << row.name;
    }
    // Both sheets visible: the first, and still the note.
    EXPECT_EQ(Records(TwoSheets("", "worksheet")), (std::vector<std::pair<int, QStringList>>{{1, {"隐藏的"}}}));
    EXPECT_EQ(WorkbookSheetNote(TwoXlsSheets(0, 0)), QStringLiteral("读的是工作表“旧名单”，工作簿里共 2 张表"));
    // One sheet: nothing to say; nor for a CSV file.
    EXPECT_EQ(WorkbookSheetNote(Xls({"名称"}, {{0, 0, 16, 0}})), QString());
    EXPECT_EQ(WorkbookSheetNote("名称,经度\n"), QString());

    // Nothing here can be read, and the reason names the sheets in question. With a chart and a
    // hidden worksheet, the worksheet is the one named.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reasonHas;
    } refused[] = {
        {"only_hidden_sheets", TwoSheets(R"(state="hidden")", "worksheet", R"(state="veryHidden")"),
         "工作表“旧名单”、“成绩”都隐藏了"},
        {"only_a_chart", TwoSheets("", "chartsheet", "", "chartsheet"), "只有图表“旧名单”、“成绩”，"},
        {"xls_only_hidden_sheets", TwoXlsSheets(1, 0, 2), "都隐藏了"},
        {"xls_hidden_sheet_and_a_chart", TwoXlsSheets(0, 2, 1), "工作表“成绩”都隐藏了"},
    };
    for (const auto& row : refused) {
        for (const bool note : {false, true}) {
            try {
                if (note)
                    WorkbookSheetNote(row.bytes);
                else
                    ReadPlaceRows(row.bytes);
                ADD_FAILURE() << row.name << ": read without an error";
            } catch (const ImportError& error) {
                EXPECT_EQ(error.line(), 0) << row.name;
                EXPECT_TRUE(error.reason().contains(QString::fromUtf8(row.reasonHas))) << row.name << ": " << error.what();
            }
        }
    }
}

// Excel rounds a serial to the millisecond it shows: 23:59:59.5 is half a
// second before midnight, in either format.
TEST(Workbook, SerialsRoundAlikeInBothFormats)
{
    // 86399.5 of the day's 86400 seconds, or 23:59:59.500. It must keep its half second and not be
    // rounded up to a clock reading 24:00:00.
    const double lastHalfSecond = 45413 + (86399.5 / 86400);
    // The second serial is 86399.9999 seconds into the day, 0.1 ms short of midnight, so it rounds
    // to 86400000 ms and moves on to the next day at 00:00:00. The third is about 0.86 ms short of
    // midnight and rounds to 86399999 ms, so its date stays 2024-05-01.
    const QStringList expected{"2024-05-01 23:59:59.500", "2024-05-02 00:00:00", "2024-05-01"};
    const QByteArray xls = Xls({}, {{0, 0, 17, lastHalfSecond}, {0, 1, 17, 45413 + 86399.9999 / 86400}, {0, 2, 18, 45413.99999999}});
    EXPECT_EQ(Records(xls), (std::vector<std::pair<int, QStringList>>{{1, expected}})) << "xls_last_half_second_was_24_00_00";
    // Seventeen digits bring a double back exactly, so the .xlsx cells hold the very values that
    // the .xls cells store in binary.
    const QByteArray xlsx = Xlsx(R"(<row r="1"><c r="A1" s="1"><v>)" + QByteArray::number(lastHalfSecond, 'g', 17)
                                 + R"(</v></c><c r="B1" s="1"><v>)" + QByteArray::number(45413 + 86399.9999 / 86400, 'g', 17)
                                 + R"(</v></c><c r="C1" s="2"><v>45413.99999999</v></c></row>)");
    EXPECT_EQ(Records(xlsx), (std::vector<std::pair<int, QStringList>>{{1, expected}}));
}

// Date cells are written digit by digit: the same text as Qt's own
// formatting of the date and the clock, over serials of every kind (whole
// days, milliseconds, the days before Lotus's leap day).
TEST(Workbook, DateCellsReadAsQtFormatsThem)
{
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    QRandomGenerator random(1900);
    QByteArray rows;
    std::vector<std::pair<int, QStringList>> expected;
    for (int row = 1; row <= 2000; ++row) {
        // Every fifth row takes a day before the leap day, from 1 to 58, as the upper bound is
        // exclusive; the others run from 61 to 2958464. Serial 60 is kept out because the reader
        // refuses it.
        const double day = row % 5 == 0 ? random.bounded(1, 59) : random.bounded(61, 2958465);
        // Every third row is a whole day. The rest add a whole number of milliseconds, at most
        // 86399999, so rounding never carries a serial into the next day.
        const double serial = row % 3 == 0 ? day : day + random.bounded(86400000) / 86400000.0;
        // The fraction is not exact in a double, so the product can fall slightly beside the whole
        // millisecond; cutting it off instead of rounding could lose one.
        const qint64 ms = std::llround(serial * 86400000.0);
        // Excel counts a 29 February 1900 that never was, so days before it start from 1899-12-31
        // and later ones from 1899-12-30. Serial 1 gives 1900-01-01 and serial 61 gives
        // 1900-03-01.
        const QDate date = (ms / 86400000 < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(ms / 86400000);
        const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % 86400000));
        const QString text = QByteArray::number(serial, 'g', 17);
        // The same serial goes into A as date and time and into B as a date alone, so B must drop
        // the clock without shifting the day.
        rows += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row) + "\" s=\"1\"><v>"
                + text.toLatin1() + "</v></c><c r=\"B" + QByteArray::number(row) + "\" s=\"2\"><v>" + text.toLatin1()
                + "</v></c></row>";
        // Milliseconds are written only when there are some: 11:15:42 stands without a fraction,
        // while 11:15:42.312 keeps its three digits.
        expected.push_back({row,
                            {date.toString(u"yyyy-MM-dd ") + time.toString(ms % 1000 == 0 ? u"HH:mm:ss" : u"HH:mm:ss.zzz"),
                             date.toString(u"yyyy-MM-dd")}});
    }
    EXPECT_EQ(Records(Xlsx(rows)), expected);
}

}  // namespace
}  // namespace kongju

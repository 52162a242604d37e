#pragma once
// CSV files as spreadsheets save them: RFC 4180 quoting, UTF-8 with or
// without a byte-order mark, or GB18030 (what Chinese spreadsheet programs
// save as "CSV"), or an encoding the user names; fields separated by commas,
// or by semicolons as Excel writes them where the comma is the decimal
// separator (and by whatever a first line "sep=X" names); headers naming the
// columns in any order.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kongju {

struct CsvRecord {
    int line = 0;  // the file line the record starts on, 1-based
    QStringList fields;
};

// How a file's bytes are text. Guess: a byte-order mark decides; without
// one, UTF-8 when the bytes are UTF-8, else GB18030. Utf16 without a mark is
// little-endian, as Windows writes it.
enum class CsvEncoding { Guess, Utf8, Gb18030, Big5, Utf16 };

// "utf-8", "gb18030", "big5", "utf-16" (any case), as the user names them.
std::optional<CsvEncoding> ReadCsvEncoding(QStringView name);

// The file's text. Throws ImportError naming the line the text stops being
// the encoding: for a guess, the line of the stray bytes of a file that is
// UTF-8 elsewhere, or else the first line that is not GB18030 either.
QString DecodeCsv(const QByteArray& bytes, CsvEncoding encoding = CsvEncoding::Guess);

// A table file's bytes, as ReadWholeFile reads them: CSV text or an Excel
// workbook. A file that shows itself to be something else (a SQLite
// database such as a race book, a PDF) is refused in words, rather than
// read as text in some encoding and refused for a line that is no line.
QByteArray ReadCsvFile(const QString& path);

// Whether the bytes say for themselves how they are text: a UTF-16 mark,
// UTF-8 throughout (with or without its mark), or an Excel workbook, which
// keeps its own text. Anything else is a guess the user may want to see and
// overrule.
bool EncodingIsEvident(const QByteArray& bytes);

// The start of the file as `encoding` reads it: at most `lines` lines from
// about the first 64 KiB, for a preview. Throws ImportError as DecodeCsv
// does when the start is not that encoding.
QStringList DecodeCsvStart(const QByteArray& bytes, CsvEncoding encoding, int lines);

// Something to tell the user about how the file was read, empty when there
// is nothing to tell: a guess of GB18030 for text with characters that
// simplified-Chinese files seldom hold, which is what a Big5 file read as
// GB18030 looks like; for a workbook of several sheets, which one was read
// (WorkbookSheetNote).
QString EncodingNote(const QByteArray& bytes, CsvEncoding encoding);

// Every record of the file, blank lines left out. Fields are as written,
// quotes removed and doubled quotes undone. Throws ImportError for a quote
// in the wrong place or one left open.
std::vector<CsvRecord> ReadCsvRecords(const QByteArray& bytes, CsvEncoding encoding = CsvEncoding::Guess);

// A column an import knows, by the header texts that may name it (matched
// without regard to case or surrounding blanks).
struct CsvColumn {
    QStringList names;
    bool required = true;
};

// A record of a table: its file line and where its fields are kept.
struct CsvRow {
    int line = 0;  // the file line the record starts on, 1-based
    qsizetype first = 0;
    qsizetype count = 0;
};

struct CsvFields;

// A table an import reads, from CSV text or an Excel workbook alike: a
// header line and the records under it. Columns the import does not know
// are passed over. The fields stay in one block of UTF-8, so that a file of
// a hundred thousand records costs no string of its own per field.
class TableFile {
public:
    // Throws ImportError for an empty file, a required column that is
    // missing, a column named twice, or a record with more fields than the
    // header has columns (a stray comma shifts everything after it). Bytes
    // that are an Excel workbook (by their content, see WorkbookFormatOf)
    // are its first visible worksheet, read by ReadWorkbookRecords;
    // `encoding` is then not needed.
    TableFile(const QByteArray& bytes, std::span<const CsvColumn> columns,
             CsvEncoding encoding = CsvEncoding::Guess);
    // The same from records already read, such as a workbook's: their
    // lines name the faults.
    TableFile(const std::vector<CsvRecord>& records, std::span<const CsvColumn> columns);

    // The records under the header, those with every field blank left out.
    const std::vector<CsvRow>& rows() const { return rows_; }

    bool has(int column) const { return index_[static_cast<std::size_t>(column)] >= 0; }
    // The field as QString::fromUtf8(...).trimmed() reads it; empty when the
    // column is absent or the record ends before it. The view lasts as long
    // as the table.
    QByteArrayView utf8(const CsvRow& row, int column) const;
    QString field(const CsvRow& row, int column) const;
    // The header text as the file spells it (the first known name when the
    // column is absent), for messages.
    QString header(int column) const;

private:
    TableFile(CsvFields fields, std::span<const CsvColumn> columns);

    std::vector<CsvColumn> columns_;
    QStringList headers_;
    std::vector<int> index_;  // column -> field index, -1 when absent
    QByteArray text_;         // every field, one after another
    std::vector<std::pair<qsizetype, qsizetype>> fields_;  // start and size in text_
    std::vector<CsvRow> rows_;
};

// `text` without the blanks QString::trimmed would take off either end.
QByteArrayView TrimmedUtf8(QByteArrayView text);

}  // namespace kongju

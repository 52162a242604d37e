#pragma once
// The one table reader for CSV files and Excel workbooks: a header naming
// the columns in any order, and the records under it.

#include "imports/csv_records.hpp"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <span>
#include <utility>
#include <vector>

namespace kongju {

// A column an import knows, by the header texts that may name it (matched
// without regard to case or surrounding blanks).
struct CsvColumn {
    QStringList names;
    bool required = true;
};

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

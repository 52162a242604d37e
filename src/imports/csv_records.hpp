#pragma once
// CSV records as spreadsheets save them: RFC 4180 quoting; fields separated
// by commas, or by semicolons as Excel writes them where the comma is the
// decimal separator (and by whatever a first line "sep=X" names).

#include "imports/text_encoding.hpp"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstddef>
#include <utility>
#include <vector>

namespace kongju {

struct CsvRecord {
    int line = 0;  // the file line the record starts on, 1-based
    QStringList fields;
};

// Every record of the file, blank lines left out. Fields are as written,
// quotes removed and doubled quotes undone. Throws ImportError for a quote
// in the wrong place or one left open.
std::vector<CsvRecord> ReadCsvRecords(const QByteArray& bytes, CsvEncoding encoding = CsvEncoding::Guess);

// A record of a table: its file line and where its fields are kept.
struct CsvRow {
    int line = 0;  // the file line the record starts on, 1-based
    qsizetype first = 0;
    qsizetype count = 0;
};

// Every field of a file in one block of UTF-8, and the records they make.
struct CsvFields {
    QByteArray text;
    std::vector<std::pair<qsizetype, qsizetype>> spans;  // start and size in text
    std::vector<CsvRow> records;

    QByteArrayView at(qsizetype field) const
    {
        const auto [start, size] = spans[static_cast<std::size_t>(field)];
        return QByteArrayView(text.constData() + start, size);
    }
};

// The records of a file as ReadCsvRecords reads them, kept as one block
// rather than a string per field, for a table of a hundred thousand records.
CsvFields ReadFields(const QByteArray& bytes, CsvEncoding encoding);

}  // namespace kongju

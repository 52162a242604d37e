/*
 * Turns the bytes of a CSV file or workbook, or records already read, into a table whose columns
 * are found by their header names. Each source is first brought to one CsvFields block: a single
 * UTF-8 text, the spans of its fields, and rows that point into those spans. The last constructor
 * takes the header from the first record that isn't blank, checks the rows below it and keeps the
 * block. Lookups then go from the caller's column number through index_ to a place in the row, and
 * utf8() returns a view into text_, so the table must outlive it.
 */
#include "imports/table_file.hpp"

#include "club/book_error.hpp"
#include "club/utf8_text.hpp"
#include "imports/workbook.hpp"

#include <cstddef>
#include <utility>

namespace kongju {

namespace {

// Records read some other way, as one block like a file's.
CsvFields FieldsOf(const std::vector<CsvRecord>& records)
{
    CsvFields fields;
    qsizetype count = 0;
    for (const CsvRecord& record : records)
        count += record.fields.size();
    fields.spans.reserve(static_cast<std::size_t>(count));
    fields.records.reserve(records.size());
    for (const CsvRecord& record : records) {
        // A row's first is the span count before its own fields are added: records of 2 and 3
        // fields start at 0 and 2.
        fields.records.push_back({record.line, static_cast<qsizetype>(fields.spans.size()), record.fields.size()});
        for (const QString& field : record.fields) {
            const QByteArray utf8 = field.toUtf8();
            // The start is the text's size so far, so the span has to be noted before the bytes
            // are appended.
            fields.spans.emplace_back(fields.text.size(), utf8.size());
            fields.text += utf8;
        }
    }
    return fields;
}

// A field as UTF-8, reading as QString::fromUtf8(field).trimmed() does: a
// U+FEFF at its very start (a mark left where two files were pasted
// together) is no text.
QByteArrayView FieldUtf8(QByteArrayView field)
{
    const QByteArrayView mark("\xEF\xBB\xBF");
    return TrimmedUtf8(field.startsWith(mark) ? field.sliced(mark.size()) : field);
}

// A record with no fields counts as blank too.
bool IsBlank(const CsvFields& fields, const CsvRow& record)
{
    for (qsizetype field = record.first; field < record.first + record.count; ++field)
        if (!FieldUtf8(fields.at(field)).isEmpty())
            return false;
    return true;
}

bool Names(const CsvColumn& column, const QString& header)
{
    for (const QString& name : column.names)
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The code point that starts at `at` in valid UTF-8, and its length.
std::pair<char32_t, qsizetype> CodePointAt(QByteArrayView text, qsizetype at)
{
    // Plain char may be signed, which would make the comparisons with 0x80 and above fail.
    const auto byte = [&text](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The mask keeps the lead byte's payload bits. For E3 80 80 the length is 3 and the mask 0x0F,
    // leaving 3; two shifts by 6 bits then give U+3000.
    char32_t point = lead & (0x3F >> (length - 1));
    for (qsizetype i = 1; i < length && at + i < text.size(); ++i)
        point = (point << 6) | (byte(at + i) & 0x3F);
    return {point, length};
}

}  // namespace

QByteArrayView TrimmedUtf8(QByteArrayView text)
{
    // Every blank QChar::isSpace knows is a whole code point below U+FFFF;
    // a continuation byte never starts one.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const auto [point, length] = CodePointAt(text, begin);
        if (!QChar::isSpace(point))
            break;
        begin += length;
    }
    while (end > begin) {
        // Walks back over continuation bytes (10xxxxxx) to the lead byte, so that the last code
        // point is tested whole.
        qsizetype start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!QChar::isSpace(CodePointAt(text, start).first))
            break;
        end = start;
    }
    return text.sliced(begin, end - begin);
}

TableFile::TableFile(const QByteArray& bytes, std::span<const CsvColumn> columns, CsvEncoding encoding)
    : TableFile(WorkbookFormatOf(bytes) != WorkbookFormat::None ? FieldsOf(ReadWorkbookRecords(bytes))
                                                                : ReadFields(bytes, encoding),
               columns)
{
}

TableFile::TableFile(const std::vector<CsvRecord>& records, std::span<const CsvColumn> columns)
    : TableFile(FieldsOf(records), columns)
{
}

// An index_ entry stays -1 while no header has matched its column.
TableFile::TableFile(CsvFields fields, std::span<const CsvColumn> columns)
    : columns_(columns.begin(), columns.end()), index_(columns.size(), -1)
{
    const std::vector<CsvRow>& records = fields.records;
    auto record = records.begin();
    while (record != records.end() && IsBlank(fields, *record))
        ++record;
    if (record == records.end())
        throw ImportError(1, QString(), QStringLiteral("文件是空的，没有表头"));

    const int headerLine = record->line;
    for (qsizetype field = record->first; field < record->first + record->count; ++field)
        headers_.append(QString::fromUtf8(fields.at(field)).trimmed());
    for (qsizetype at = 0; at < headers_.size(); ++at) {
        // A header that matches no column stays in headers_ and is otherwise ignored.
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (!Names(columns_[c], headers_[at]))
                continue;
            if (index_[c] >= 0)
                throw ImportError(headerLine, headers_[at], QStringLiteral("这一列重复了"));
            index_[c] = static_cast<int>(at);
        }
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c].required && index_[c] < 0)
            throw ImportError(headerLine, QString(),
                              QStringLiteral("表头缺少“%1”列").arg(columns_[c].names.front() + u'/' + columns_[c].names.back()));
    }

    // An upper bound: it counts the header and any blank rows as well.
    rows_.reserve(static_cast<std::size_t>(records.end() - record));
    for (++record; record != records.end(); ++record) {
        if (IsBlank(fields, *record))
            continue;
        // Surplus fields are allowed while blank: under 3 headers "a,b,c,," passes, but "a,b,c,,d"
        // is refused as having 5 fields.
        for (qsizetype at = headers_.size(); at < record->count; ++at) {
            if (!FieldUtf8(fields.at(record->first + at)).isEmpty())
                throw ImportError(record->line, QString(),
                                  QStringLiteral("有 %1 个字段，表头只有 %2 列（多了逗号？）")
                                      .arg(record->count)
                                      .arg(headers_.size()));
        }
        rows_.push_back(*record);
    }
    // Moved only now, since the checks above read fields; the rows' indexes stay right because the
    // spans move as a whole.
    text_ = std::move(fields.text);
    fields_ = std::move(fields.spans);
}

QByteArrayView TableFile::utf8(const CsvRow& row, int column) const
{
    const int at = index_[static_cast<std::size_t>(column)];
    // An optional column the file lacks and a row too short to reach it both read as empty.
    if (at < 0 || at >= row.count)
        return {};
    const auto [start, size] = fields_[static_cast<std::size_t>(row.first + at)];
    return FieldUtf8(QByteArrayView(text_.constData() + start, size));
}

QString TableFile::field(const CsvRow& row, int column) const
{
    return Utf8String(utf8(row, column));
}

// For a column the file lacks, this falls back to the first of its accepted names.
QString TableFile::header(int column) const
{
    const int at = index_[static_cast<std::size_t>(column)];
    return at < 0 ? columns_[static_cast<std::size_t>(column)].names.front() : headers_[at];
}

}  // namespace kongju

#include "imports/csv_records.hpp"

#include "club/book_error.hpp"

#include <QString>

#include <csv.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kongju {

namespace {

// Where the records start and what separates their fields: Excel writes
// "sep=;" as a first line for the program that reads the file, and in
// locales whose decimal separator is the comma it separates with ";"
// without saying so.
struct Layout {
    std::size_t start = 0;  // the byte the records start at
    int line = 1;           // the file line they start on
    char delimiter = ',';
};

constexpr std::size_t kFieldBlock = 64 * 1024;

// Feeds libcsv one file line at a time, so that every callback knows the
// line it is on, and collects the fields.
class RecordReader {
public:
    RecordReader()
    {
        csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
        // libcsv grows a field by this much at a time, 128 bytes unless told:
        // a field of megabytes was copied over and over, for minutes.
        csv_set_blk_size(&parser_, kFieldBlock);
    }
    ~RecordReader() { csv_free(&parser_); }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    CsvFields Read(const QByteArray& utf8, const Layout& layout)
    {
        csv_set_delim(&parser_, layout.delimiter);
        line_ = layout.line;
        const char* data = utf8.constData();
        const std::size_t size = static_cast<std::size_t>(utf8.size());
        // The fields take no more room than the file: written in place, then
        // cut to what they took.
        fields_.text.resize(utf8.size());
        next_ = fields_.text.data();
        const auto lines = static_cast<std::size_t>(std::count(data, data + size, '\n'));
        fields_.records.reserve(lines + 1);
        std::size_t start = layout.start;
        while (start < size) {
            std::size_t end = start;
            while (end < size && data[end] != '\n' && data[end] != '\r')
                ++end;
            const bool lineEnds = end < size;
            if (lineEnds)
                end += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
            const std::size_t length = end - start;
            if (csv_parse(&parser_, data + start, length, &RecordReader::OnField,
                          &RecordReader::OnRecordEnd, this)
                != length)
                Fail(QStringLiteral("引号的位置不对（字段里的引号要写成两个，整个字段再用引号括起来）"));
            if (lineEnds)
                ++line_;
            start = end;
        }
        if (csv_fini(&parser_, &RecordReader::OnField, &RecordReader::OnRecordEnd, this) != 0) {
            // Name the line the open field started on, not the end of the file.
            line_ -= breaks_ + LineBreaks(parser_.entry_buf, parser_.entry_pos);
            Fail(QStringLiteral("引号没有闭合"));
        }
        fields_.text.truncate(next_ - fields_.text.constData());
        return std::move(fields_);
    }

private:
    static void OnField(void* field, std::size_t size, void* self)
    {
        auto* reader = static_cast<RecordReader*>(self);
        const auto* text = static_cast<const char*>(field);
        reader->breaks_ += LineBreaks(text, size);
        CsvFields& fields = reader->fields_;
        fields.spans.emplace_back(reader->next_ - fields.text.constData(), static_cast<qsizetype>(size));
        // libcsv gives back no more than it was fed.
        Q_ASSERT(reader->next_ + size <= fields.text.constData() + fields.text.size());
        if (size > 0)
            reader->next_ = std::copy_n(text, size, reader->next_);
    }

    static void OnRecordEnd(int, void* self)
    {
        auto* reader = static_cast<RecordReader*>(self);
        CsvFields& fields = reader->fields_;
        const auto count = static_cast<qsizetype>(fields.spans.size()) - reader->first_;
        fields.records.push_back({reader->line_ - reader->breaks_, reader->first_, count});
        reader->first_ += count;
        reader->breaks_ = 0;
    }

    // The column is named by the header, once there is one.
    [[noreturn]] void Fail(const QString& reason) const
    {
        const qsizetype field = static_cast<qsizetype>(fields_.spans.size()) - first_;
        QString column;
        if (!fields_.records.empty() && field < fields_.records.front().count)
            column = QString::fromUtf8(fields_.at(fields_.records.front().first + field)).trimmed();
        throw ImportError(line_, column, reason);
    }

    csv_parser parser_{};
    CsvFields fields_;
    char* next_ = nullptr;  // where the next field goes in fields_.text
    qsizetype first_ = 0;  // the first field of the record being read
    int line_ = 1;         // the file line being fed
    int breaks_ = 0;       // line breaks inside the fields of the record so far
};

Layout LayoutOf(const QByteArray& utf8)
{
    Layout layout;
    const auto lineEnd = [&utf8](qsizetype from) {
        qsizetype end = from;
        while (end < utf8.size() && utf8[end] != '\n' && utf8[end] != '\r')
            ++end;
        return end;
    };
    qsizetype end = lineEnd(0);
    if (end == 5 && QByteArrayView(utf8).first(4).compare("sep=", Qt::CaseInsensitive) == 0
        && static_cast<unsigned char>(utf8[4]) < 0x80 && utf8[4] != '"') {
        layout.delimiter = utf8[4];
        layout.line = 2;
        if (end < utf8.size())
            end += (utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n') ? 2 : 1;
        layout.start = static_cast<std::size_t>(end);
        return layout;
    }
    // The header decides: the first line that is not blank.
    qsizetype start = 0;
    while (end < utf8.size() && QByteArrayView(utf8).sliced(start, end - start).trimmed().isEmpty()) {
        start = end + 1;
        end = lineEnd(start);
    }
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (qsizetype i = start; i < end; ++i) {
        if (utf8[i] == '"')
            quoted = !quoted;
        else if (!quoted && utf8[i] == ',')
            ++commas;
        else if (!quoted && utf8[i] == ';')
            ++semicolons;
    }
    if (semicolons > commas)
        layout.delimiter = ';';
    return layout;
}

}  // namespace

CsvFields ReadFields(const QByteArray& bytes, CsvEncoding encoding)
{
    // libcsv splits bytes; giving it UTF-8 whatever the file was keeps every
    // multi-byte character whole and the fields in one encoding.
    const QByteArray utf8 = CsvUtf8(bytes, encoding);
    return RecordReader().Read(utf8, LayoutOf(utf8));
}

std::vector<CsvRecord> ReadCsvRecords(const QByteArray& bytes, CsvEncoding encoding)
{
    const CsvFields fields = ReadFields(bytes, encoding);
    std::vector<CsvRecord> records;
    records.reserve(fields.records.size());
    for (const CsvRow& row : fields.records) {
        CsvRecord record{row.line, {}};
        record.fields.reserve(row.count);
        for (qsizetype field = row.first; field < row.first + row.count; ++field)
            record.fields.append(QString::fromUtf8(fields.at(field)));
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kongju

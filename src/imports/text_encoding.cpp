#include "imports/table_file.hpp"

#include "club/book_error.hpp"
#include "club/utf8_text.hpp"
#include "imports/whole_file.hpp"
#include "imports/workbook.hpp"

#include <QFileInfo>

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <csv.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace kongju {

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

namespace {

// Line breaks in `text` as the file counts them: "\r\n", a lone "\r" or a
// lone "\n" each end one line.
template <typename Char>
int LineBreaks(const Char* text, std::size_t size)
{
    int breaks = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

// Where the decoder gave up: the line of the first replacement character.
[[noreturn]] void Undecodable(const QString& text, const QString& reason)
{
    const qsizetype at = text.indexOf(QChar::ReplacementCharacter);
    const int line = 1 + LineBreaks(text.constData(), static_cast<std::size_t>(at < 0 ? 0 : at));
    throw ImportError(line, QString(), reason);
}

QString NotGuessed()
{
    return QStringLiteral("文字既不是 UTF-8 也不是 GB18030 编码");
}

// By reference: a moved QStringDecoder over ICU forgets its errors.
QString DecodeAll(QStringDecoder& decoder, QByteArrayView bytes, const QString& reason)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        Undecodable(text, reason);
    return text;
}

// Stateless: a sequence cut off at the end of the file is an error, not
// something held back for more input.
constexpr auto kStateless = QStringConverter::Flag::Stateless;

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes, const QString& reason)
{
    QStringDecoder decoder(encoding, kStateless);
    return DecodeAll(decoder, bytes, reason);
}

QString Decode(const char* name, QByteArrayView bytes, const QString& reason)
{
    QStringDecoder decoder(name, kStateless);
    if (!decoder.isValid())
        throw ImportError(1, QString(), QStringLiteral("这台电脑的 Qt 读不了 %1 编码").arg(QString::fromLatin1(name)));
    return DecodeAll(decoder, bytes, reason);
}

// How much of `bytes` reads as UTF-8: the multi-byte characters that are
// whole, the bytes that belong to none, and where the first of those is.
struct Utf8Evidence {
    qsizetype whole = 0;
    qsizetype stray = 0;
    qsizetype firstStray = -1;
};

Utf8Evidence WeighUtf8(QByteArrayView bytes)
{
    Utf8Evidence evidence;
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4                                  ? 4
                                                                                                 : 0;
        bool whole = length > 0 && i + length <= bytes.size();
        for (qsizetype k = 1; whole && k < length; ++k)
            whole = (byte(i + k) & 0xC0) == 0x80;
        if (whole) {
            ++evidence.whole;
            i += length;
        } else {
            if (evidence.firstStray < 0)
                evidence.firstStray = i;
            ++evidence.stray;
            ++i;
        }
    }
    return evidence;
}

// Bytes that are not UTF-8 are GB18030, unless the file is UTF-8 all but a
// few stray bytes: GB18030 text makes few whole UTF-8 characters by chance,
// and reading a UTF-8 file as GB18030 would only move the fault to some
// line nowhere near it, or turn the whole file to nonsense without one.
QString GuessedText(QByteArrayView bytes)
{
    const Utf8Evidence evidence = WeighUtf8(bytes);
    if (evidence.stray == 0)
        return Decode(QStringConverter::Utf8, bytes, NotGuessed());
    if (evidence.whole > evidence.stray) {
        const int line = 1 + LineBreaks(bytes.data(), static_cast<std::size_t>(evidence.firstStray));
        throw ImportError(line, QString(), QStringLiteral("文字是 UTF-8 编码，但这一行有不成字的字节（文件坏了？）"));
    }
    return Decode("GB18030", bytes, NotGuessed());
}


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

// The file as UTF-8, decoded as DecodeCsv does. Most files are UTF-8
// already and pass through as they are.
QByteArray CsvUtf8(const QByteArray& bytes, CsvEncoding encoding)
{
    if (encoding == CsvEncoding::Guess || encoding == CsvEncoding::Utf8) {
        const QByteArrayView bom("\xEF\xBB\xBF");
        const QByteArray text = bytes.startsWith(bom) ? bytes.sliced(bom.size()) : bytes;
        // A UTF-16 mark, or a second UTF-8 one (which the decoder would drop),
        // takes the long way.
        const bool marked = text.startsWith(bom) || text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF");
        if (!marked && text.isValidUtf8())
            return text;
    }
    return DecodeCsv(bytes, encoding).toUtf8();
}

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
        fields.records.push_back({record.line, static_cast<qsizetype>(fields.spans.size()), record.fields.size()});
        for (const QString& field : record.fields) {
            const QByteArray utf8 = field.toUtf8();
            fields.spans.emplace_back(fields.text.size(), utf8.size());
            fields.text += utf8;
        }
    }
    return fields;
}

CsvFields ReadFields(const QByteArray& bytes, CsvEncoding encoding)
{
    // libcsv splits bytes; giving it UTF-8 whatever the file was keeps every
    // multi-byte character whole and the fields in one encoding.
    const QByteArray utf8 = CsvUtf8(bytes, encoding);
    return RecordReader().Read(utf8, LayoutOf(utf8));
}

// A field as UTF-8, reading as QString::fromUtf8(field).trimmed() does: a
// U+FEFF at its very start (a mark left where two files were pasted
// together) is no text.
QByteArrayView FieldUtf8(QByteArrayView field)
{
    const QByteArrayView mark("\xEF\xBB\xBF");
    return TrimmedUtf8(field.startsWith(mark) ? field.sliced(mark.size()) : field);
}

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
    const auto byte = [&text](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t point = lead & (0x3F >> (length - 1));
    for (qsizetype i = 1; i < length && at + i < text.size(); ++i)
        point = (point << 6) | (byte(at + i) & 0x3F);
    return {point, length};
}

}  // namespace

std::optional<CsvEncoding> ReadCsvEncoding(QStringView name)
{
    const std::pair<const char16_t*, CsvEncoding> names[] = {
        {u"utf-8", CsvEncoding::Utf8}, {u"gb18030", CsvEncoding::Gb18030},
        {u"big5", CsvEncoding::Big5},  {u"utf-16", CsvEncoding::Utf16},
    };
    for (const auto& [text, encoding] : names)
        if (name.trimmed().compare(QStringView(text), Qt::CaseInsensitive) == 0)
            return encoding;
    return std::nullopt;
}

QByteArray ReadCsvFile(const QString& path)
{
    QByteArray bytes = ReadWholeFile(path);
    // The marks these formats begin with, by their own definitions.
    const struct {
        QByteArrayView mark;
        const char16_t* what;
    } kinds[] = {
        {"SQLite format 3", u" SQLite 数据库（比如一本书库）"},
        {"%PDF-", u" PDF 文件"},
    };
    for (const auto& kind : kinds)
        if (bytes.startsWith(kind.mark))
            throw BookError(QStringLiteral("%1 是%2，不是 CSV 表格：请在表格程序里另存为 CSV 再导入")
                                .arg(QFileInfo(path).fileName(), QString::fromUtf16(kind.what)));
    return bytes;
}

QString DecodeCsv(const QByteArray& bytes, CsvEncoding encoding)
{
    const QByteArrayView utf8Mark("\xEF\xBB\xBF");
    const QByteArrayView view(bytes);
    switch (encoding) {
    case CsvEncoding::Utf8:
        return Decode(QStringConverter::Utf8, view.startsWith(utf8Mark) ? view.sliced(3) : view,
                      QStringLiteral("文字不是 UTF-8 编码"));
    case CsvEncoding::Gb18030:
        return Decode("GB18030", view, QStringLiteral("文字不是 GB18030 编码"));
    case CsvEncoding::Big5:
        return Decode("Big5", view, QStringLiteral("文字不是 Big5 编码"));
    case CsvEncoding::Utf16:
        if (view.startsWith("\xFE\xFF"))
            return Decode(QStringConverter::Utf16BE, view.sliced(2), QStringLiteral("文字不是 UTF-16 编码"));
        return Decode(QStringConverter::Utf16LE, view.startsWith("\xFF\xFE") ? view.sliced(2) : view,
                      QStringLiteral("文字不是 UTF-16 编码"));
    case CsvEncoding::Guess:
        break;
    }
    if (view.startsWith("\xFF\xFE"))
        return Decode(QStringConverter::Utf16LE, view.sliced(2), QStringLiteral("文字不是 UTF-16 编码"));
    if (view.startsWith("\xFE\xFF"))
        return Decode(QStringConverter::Utf16BE, view.sliced(2), QStringLiteral("文字不是 UTF-16 编码"));
    // A UTF-8 mark says little: some programs put one before whatever they
    // save, GB18030 too.
    return GuessedText(view.startsWith(utf8Mark) ? view.sliced(3) : view);
}

bool EncodingIsEvident(const QByteArray& bytes)
{
    if (WorkbookFormatOf(bytes) != WorkbookFormat::None)
        return true;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    const QByteArrayView view = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
    return WeighUtf8(view).stray == 0;
}

QStringList DecodeCsvStart(const QByteArray& bytes, CsvEncoding encoding, int lines)
{
    constexpr qsizetype kPreviewBytes = 64 * 1024;
    QByteArray start = bytes;
    if (start.size() > kPreviewBytes) {
        // Cut after a line feed, which no multi-byte character of these
        // encodings holds; in UTF-16 after the whole code unit.
        const bool utf16 = encoding == CsvEncoding::Utf16 || bytes.startsWith("\xFF\xFE")
                           || bytes.startsWith("\xFE\xFF");
        qsizetype cut = start.lastIndexOf('\n', kPreviewBytes - 1);
        if (utf16) {
            const bool bigEndian = bytes.startsWith("\xFE\xFF");
            while (cut > 0 && (bigEndian ? cut % 2 == 0 : cut % 2 == 1))
                cut = start.lastIndexOf('\n', cut - 1);
            if (cut > 0 && !bigEndian)
                ++cut;  // the unit's high byte
        }
        start.truncate(cut > 0 ? cut + 1 : kPreviewBytes);
    }
    QStringList shown = DecodeCsv(start, encoding).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    while (!shown.isEmpty() && shown.back().isEmpty())
        shown.removeLast();
    if (shown.size() > lines)
        shown.resize(lines);
    return shown;
}

QString EncodingNote(const QByteArray& bytes, CsvEncoding encoding)
{
    if (WorkbookFormatOf(bytes) != WorkbookFormat::None)
        return WorkbookSheetNote(bytes);
    if (encoding != CsvEncoding::Guess || EncodingIsEvident(bytes))
        return {};
    const QByteArrayView view = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
    // GB2312 is EUC-CN: rows A1-A9 (symbols) and B0-F7 (characters), each
    // byte A1-FE. Anything else GB18030 has (GBK's extra characters, four
    // byte sequences) is rare in a club's simplified Chinese, and common in
    // Big5 text misread.
    const QString kRare = QStringLiteral("按 GB18030 编码读的，其中有简体中文少见的字；文字不对时请指定文件的编码再导入，"
                                         "繁体文件常是 big5");
    const auto byte = [&view](qsizetype i) { return static_cast<unsigned char>(view[i]); };
    for (qsizetype i = 0; i < view.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= view.size())
            break;
        const unsigned char trail = byte(i + 1);
        if (trail >= 0x30 && trail <= 0x39)
            return kRare;
        const bool gb2312 = ((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)) && trail >= 0xA1
                            && trail <= 0xFE;
        if (!gb2312)
            return kRare;
        i += 2;
    }
    return {};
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

    rows_.reserve(static_cast<std::size_t>(records.end() - record));
    for (++record; record != records.end(); ++record) {
        if (IsBlank(fields, *record))
            continue;
        for (qsizetype at = headers_.size(); at < record->count; ++at) {
            if (!FieldUtf8(fields.at(record->first + at)).isEmpty())
                throw ImportError(record->line, QString(),
                                  QStringLiteral("有 %1 个字段，表头只有 %2 列（多了逗号？）")
                                      .arg(record->count)
                                      .arg(headers_.size()));
        }
        rows_.push_back(*record);
    }
    text_ = std::move(fields.text);
    fields_ = std::move(fields.spans);
}

QByteArrayView TableFile::utf8(const CsvRow& row, int column) const
{
    const int at = index_[static_cast<std::size_t>(column)];
    if (at < 0 || at >= row.count)
        return {};
    const auto [start, size] = fields_[static_cast<std::size_t>(row.first + at)];
    return FieldUtf8(QByteArrayView(text_.constData() + start, size));
}

QString TableFile::field(const CsvRow& row, int column) const
{
    return Utf8String(utf8(row, column));
}

QString TableFile::header(int column) const
{
    const int at = index_[static_cast<std::size_t>(column)];
    return at < 0 ? columns_[static_cast<std::size_t>(column)].names.front() : headers_[at];
}

}  // namespace kongju

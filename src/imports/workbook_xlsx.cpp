// The Office Open XML workbook (.xlsx): a zip of XML parts.

#include "imports/workbook.hpp"

#include "club/book_error.hpp"
#include "imports/sheet_xml.hpp"
#include "imports/workbook_parts.hpp"

#include <QDateTime>
#include <QDir>
#include <QHash>

#include <zip.h>

#include <charconv>
#include <optional>
#include <utility>

namespace kongju::workbook_parts {

namespace {

// Excel's own limits: XFD is column 16384.
constexpr int kLastRow = 1048576;
constexpr int kLastColumn = 16384;

QString Damaged()
{
    return QStringLiteral("Excel 工作簿（.xlsx）不完整或已损坏，请在表格程序里打开后重新保存再导入");
}

// Office Open XML writes a character XML cannot hold, and an underscore
// before an "x", as _xHHHH_.
QString Unescaped(QString text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const auto hex = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' && hex(text[i + 2])
            && hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5])) {
            out += QChar(static_cast<char16_t>(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A zip read from memory.
class Package {
public:
    Package(const QByteArray& bytes, qint64 limit) : bytes_(bytes), left_(limit), limit_(limit)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes_.constData(), static_cast<zip_uint64_t>(bytes_.size()), 0,
                                                        &error);
        if (source)
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (!archive_) {
            if (source)
                zip_source_free(source);
            Refuse(Damaged());
        }
    }
    ~Package() { zip_discard(archive_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const QString& name) const { return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0; }

    // Takes from what may still be unpacked: the size the zip claims first,
    // then what it really gives, which a crafted zip may not have claimed.
    void Spend(qint64 bytes)
    {
        left_ -= bytes;
        if (left_ < 0)
            Refuse(QStringLiteral("工作簿解压后超过 %1 MiB，不像一张正常的表格（压缩炸弹？），没有导入")
                       .arg(limit_ / (1024 * 1024)));
    }

    zip_t* archive() const { return archive_; }

private:
    QByteArray bytes_;  // the zip source reads these in place
    zip_t* archive_ = nullptr;
    qint64 left_;
    qint64 limit_;
};

// One XML part of the package, unpacked a block at a time into the reader,
// so that a sheet of a hundred thousand rows is never whole in memory.
class Part {
public:
    Part(Package& package, const QString& name) : package_(package)
    {
        const QByteArray path = name.toUtf8();
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat(package.archive(), path.constData(), 0, &status) != 0)
            Refuse(Damaged());
        if ((status.valid & ZIP_STAT_SIZE) != 0)
            package_.Spend(static_cast<qint64>(status.size));
        claimed_ = (status.valid & ZIP_STAT_SIZE) != 0 ? static_cast<qint64>(status.size) : 0;
        file_ = zip_fopen(package.archive(), path.constData(), 0);
        if (!file_)
            Refuse(Damaged());
    }
    ~Part() { zip_fclose(file_); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // The next token, with more of the part unpacked when the scanner needs
    // it. Throws for XML that is not well formed, or cut off.
    XmlScanner::Token Next()
    {
        try {
            return xml_.Next();
        } catch (const XmlScanner::Malformed&) {
            Refuse(Damaged());
        }
    }

    // Whether the element just started or ended is `name`, by its local
    // name whatever its prefix.
    bool Is(std::string_view name) const { return xml_.Is(name); }

    // The element just started's attribute of that qualified name, as
    // text; empty when it has none.
    QString Attribute(std::string_view name) const
    {
        const std::optional<std::string_view> value = xml_.attribute(name);
        return value ? Utf8(*value) : QString();
    }
    const XmlScanner& xml() const { return xml_; }

    // The text of the element just started, up to its end, as UTF-8.
    std::string Text()
    {
        std::string text;
        AppendText(text);
        return text;
    }

    // The same, onto `text`: a buffer kept from cell to cell.
    void AppendText(std::string& text)
    {
        for (int depth = 1; depth > 0;) {
            switch (Next()) {
            case XmlScanner::Token::StartElement:
                ++depth;
                break;
            case XmlScanner::Token::EndElement:
                --depth;
                break;
            case XmlScanner::Token::Text:
                text += xml_.text();
                break;
            case XmlScanner::Token::EndDocument:
                Refuse(Damaged());
            }
        }
    }

    // Passes over the element just started.
    void Skip()
    {
        for (int depth = 1; depth > 0;) {
            const auto token = Next();
            if (token == XmlScanner::Token::StartElement)
                ++depth;
            else if (token == XmlScanner::Token::EndElement)
                --depth;
            else if (token == XmlScanner::Token::EndDocument)
                Refuse(Damaged());
        }
    }

private:
    std::size_t Read(char* into, std::size_t room)
    {
        const zip_int64_t read = zip_fread(file_, into, static_cast<zip_uint64_t>(room));
        if (read < 0)
            Refuse(Damaged());
        unpacked_ += read;
        if (unpacked_ > claimed_)
            package_.Spend(read);
        return static_cast<std::size_t>(read);
    }

    Package& package_;
    zip_file_t* file_ = nullptr;
    XmlScanner xml_{[this](char* into, std::size_t room) { return Read(into, room); }};
    qint64 claimed_ = 0;
    qint64 unpacked_ = 0;
};

bool Is(std::string_view text, std::string_view name)
{
    return XmlScanner::SameName(text, name);
}

// Unescaped() of the text, looked over as bytes first: a cell's text seldom
// has an "_x" in it, and those bytes are the same in UTF-8 as in UTF-16.
QString UnescapedUtf8(std::string_view text)
{
    return text.find("_x") == std::string_view::npos ? Utf8(text) : Unescaped(Utf8(text));
}

bool Truthy(QStringView value)
{
    return value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0;
}

// A zip part's name from a relationship's target, which is relative to
// xl/ unless it starts at the package's root.
QString PartName(const QString& target)
{
    const QString path = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    return QDir::cleanPath(path);
}

struct WorkbookInfo {
    QString firstSheet;  // the part's name
    QString sheetName;   // as the workbook's tab shows it
    bool date1904 = false;
    std::vector<SheetEntry> sheets;
};

WorkbookInfo ReadWorkbookInfo(Package& package)
{
    if (!package.has(QStringLiteral("xl/workbook.xml")))
        Refuse(QStringLiteral("是压缩包，但不是 Excel 工作簿（里面没有 xl/workbook.xml）；请给出 .xlsx、.xls 或 CSV 文件"));
    WorkbookInfo info;
    QStringList ids;  // each sheet's relationship, r:id
    {
        Part part(package, QStringLiteral("xl/workbook.xml"));
        for (auto token = part.Next(); token != XmlScanner::Token::EndDocument; token = part.Next()) {
            if (token != XmlScanner::Token::StartElement)
                continue;
            if (part.Is("workbookPr")) {
                info.date1904 = Truthy(part.Attribute("date1904"));
            } else if (part.Is("sheet")) {
                // r:id, in the relationships namespace whatever its prefix.
                QString id;
                for (const auto& [name, value] : part.xml().attributes())
                    if (name.substr(name.find(':') + 1) == "id")
                        id = Utf8(value);
                if (id.isEmpty())
                    Refuse(Damaged());
                ids.append(id);
                const QString state = part.Attribute("state");
                info.sheets.push_back({TabText(part.Attribute("name")), SheetKind::Other,
                                       state == u"hidden" || state == u"veryHidden"});
            }
        }
    }
    if (ids.isEmpty())
        Refuse(QStringLiteral("Excel 工作簿里没有工作表"));
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (!package.has(rels))
        Refuse(Damaged());
    QHash<QString, std::pair<QString, QString>> targets;  // id -> type, part
    {
        Part part(package, rels);
        for (auto token = part.Next(); token != XmlScanner::Token::EndDocument; token = part.Next()) {
            if (token != XmlScanner::Token::StartElement || !part.Is("Relationship"))
                continue;
            targets.insert(part.Attribute("Id"), {part.Attribute("Type"), PartName(part.Attribute("Target"))});
        }
    }
    // The type names the kind in the transitional and the strict namespace
    // alike by its last word.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto target = targets.constFind(ids[i]);
        if (target == targets.constEnd())
            Refuse(Damaged());
        const QString type = target->first.section(u'/', -1);
        info.sheets[static_cast<std::size_t>(i)].kind = type == u"worksheet"    ? SheetKind::Worksheet
                                                        : type == u"chartsheet" ? SheetKind::Chart
                                                                                : SheetKind::Other;
    }
    const std::size_t chosen = ChosenSheet(info.sheets);
    info.firstSheet = targets.value(ids[static_cast<qsizetype>(chosen)]).second;
    info.sheetName = info.sheets[chosen].name;
    if (!package.has(info.firstSheet))
        Refuse(Damaged());
    return info;
}

// How each cell style (the s="…" of a cell) shows numbers.
std::vector<Shown> ReadStyles(Package& package)
{
    std::vector<Shown> styles;
    const QString name = QStringLiteral("xl/styles.xml");
    if (!package.has(name))
        return styles;
    QHash<int, Shown> formats;
    bool inCellXfs = false;
    Part part(package, name);
    for (auto token = part.Next(); token != XmlScanner::Token::EndDocument; token = part.Next()) {
        if (token == XmlScanner::Token::EndElement && part.Is("cellXfs"))
            inCellXfs = false;
        if (token != XmlScanner::Token::StartElement)
            continue;
        if (part.Is("numFmt")) {
            formats.insert(part.Attribute("numFmtId").toInt(), ShownBy(part.Attribute("formatCode")));
        } else if (part.Is("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && part.Is("xf")) {
            const int id = part.Attribute("numFmtId").toInt();
            styles.push_back(formats.value(id, BuiltInShown(id)));
            part.Skip();
        }
    }
    return styles;
}

// The shared strings, in order. The count the part claims is not believed:
// the strings are counted as they come.
QStringList ReadSharedStrings(Package& package)
{
    QStringList strings;
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    if (!package.has(name))
        return strings;
    Part part(package, name);
    std::string text;
    bool inString = false;
    for (auto token = part.Next(); token != XmlScanner::Token::EndDocument; token = part.Next()) {
        if (token == XmlScanner::Token::StartElement) {
            if (part.Is("si")) {
                inString = true;
                text.clear();
            } else if (inString && part.Is("t")) {
                text += part.Text();
            } else if (inString && (part.Is("rPh") || part.Is("phoneticPr"))) {
                part.Skip();  // a reading aid, not the text
            }
        } else if (token == XmlScanner::Token::EndElement && part.Is("si")) {
            inString = false;
            strings.append(UnescapedUtf8(text));
        }
    }
    return strings;
}

// "B3" as its column and row, both 1-based; nullopt when it is no address
// inside Excel's sheet.
std::optional<std::pair<int, int>> CellAddress(std::string_view address)
{
    std::size_t i = 0;
    qint64 column = 0, row = 0;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (; i < address.size() && letter(address[i]); ++i) {
        column = column * 26 + ((address[i] & ~0x20) - 'A' + 1);
        if (column > kLastColumn)
            return std::nullopt;
    }
    if (i == 0 || i == address.size())
        return std::nullopt;
    for (; i < address.size(); ++i) {
        if (address[i] < '0' || address[i] > '9')
            return std::nullopt;
        row = row * 10 + (address[i] - '0');
        if (row > kLastRow)
            return std::nullopt;
    }
    if (row == 0)
        return std::nullopt;
    return std::pair{static_cast<int>(column), static_cast<int>(row)};
}

// A whole number of at most nine plain digits, the way Excel writes its
// rows, styles and string indexes: read without making text of it. Any
// other form is left to Qt's reading, which says what it accepts.
std::optional<int> PlainDigits(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The text of a cell's value as QString::trimmed() leaves it, when it is
// ASCII (the white space trimmed is then the same); nullopt otherwise.
std::optional<std::string_view> TrimmedAscii(std::string_view text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

int IntOf(std::string_view text, bool* ok)
{
    if (const std::optional<int> plain = PlainDigits(text)) {
        *ok = true;
        return *plain;
    }
    return Utf8(text).toInt(ok);
}

// Reads the sheet's rows into records.
class SheetReader {
public:
    SheetReader(const QStringList& strings, const std::vector<Shown>& styles, bool date1904, const QString& sheet)
        : strings_(strings), styles_(styles), date1904_(date1904), sheet_(sheet)
    {
    }

    std::vector<CsvRecord> Read(Part& part)
    {
        int row = 0;
        for (auto token = part.Next(); token != XmlScanner::Token::EndDocument; token = part.Next()) {
            if (token != XmlScanner::Token::StartElement || !part.Is("row"))
                continue;
            const std::string_view number = part.xml().attribute("r").value_or(std::string_view());
            if (number.empty()) {
                ++row;
            } else {
                bool ok = false;
                const int given = IntOf(number, &ok);
                if (!ok || given < 1 || given > kLastRow)
                    Refuse(QStringLiteral("工作表里有行号 %1，超出了 Excel 的范围（1–%2）").arg(Utf8(number)).arg(kLastRow));
                if (given <= row)
                    Refuse(Damaged());
                row = given;
            }
            ReadRow(part, row);
        }
        return std::move(records_);
    }

private:
    void ReadRow(Part& part, int row)
    {
        CsvRecord record{row, {}};
        int column = 0;
        for (auto token = part.Next(); !(token == XmlScanner::Token::EndElement && part.Is("row")); token = part.Next()) {
            if (token == XmlScanner::Token::EndDocument)
                Refuse(Damaged());
            if (token != XmlScanner::Token::StartElement)
                continue;
            if (!part.Is("c")) {
                part.Skip();
                continue;
            }
            const XmlScanner& xml = part.xml();
            const std::string_view address = xml.attribute("r").value_or(std::string_view());
            if (address.empty()) {
                if (++column > kLastColumn)
                    Refuse(Damaged());
            } else {
                const auto at = CellAddress(address);
                if (!at)
                    throw ImportError(row, QString(),
                                      QStringLiteral("单元格地址 %1 超出了 Excel 工作表的范围（最大 XFD%2）")
                                          .arg(Utf8(address))
                                          .arg(kLastRow));
                if (at->second != row || at->first <= column)
                    Refuse(Damaged());
                column = at->first;
            }
            // Copied: the scanner's views last only to its next token.
            const std::string type(xml.attribute("t").value_or(std::string_view()));
            bool ok = false;
            const int style = IntOf(xml.attribute("s").value_or(std::string_view()), &ok);
            const QString text = Cell(part, row, column, type, style);
            if (text.isEmpty())
                continue;
            // Cells right of the header have no column to go in: the table
            // would refuse them, so they are refused before a row of
            // sixteen thousand empty fields is made for them.
            if (headerWidth_ > 0 && column > headerWidth_ && !text.trimmed().isEmpty())
                throw ImportError(row, QString(),
                                  QStringLiteral("%1%2 单元格有内容，但表头只有 %3 列（表头右边还有数据？）")
                                      .arg(ColumnLetters(column))
                                      .arg(row)
                                      .arg(headerWidth_));
            while (record.fields.size() < column - 1)
                record.fields.append(QString());
            record.fields.append(text);
        }
        if (record.fields.isEmpty())
            return;
        if (headerWidth_ == 0) {
            bool blank = true;
            for (const QString& field : record.fields)
                blank = blank && field.trimmed().isEmpty();
            if (!blank) {
                headerWidth_ = static_cast<int>(record.fields.size());
                headers_ = record.fields;
            }
        }
        records_.push_back(std::move(record));
    }

    QString Cell(Part& part, int row, int column, std::string_view type, int style)
    {
        // Kept from cell to cell, so that a value longer than a short string
        // is not a new allocation each time.
        std::string& value = value_;
        std::string& inline_ = inline_text_;
        value.clear();
        inline_.clear();
        bool hasValue = false, formula = false;
        for (auto token = part.Next(); !(token == XmlScanner::Token::EndElement && part.Is("c")); token = part.Next()) {
            if (token == XmlScanner::Token::EndDocument)
                Refuse(Damaged());
            if (token != XmlScanner::Token::StartElement)
                continue;
            if (part.Is("v")) {
                value.clear();
                part.AppendText(value);
                hasValue = true;
            } else if (part.Is("is")) {
                inline_.clear();
                InlineText(part, inline_);
            } else {
                formula = formula || part.Is("f");
                part.Skip();  // the formula itself; its cached value is the cell's
            }
        }
        const CellAt at{sheet_, row, column, headers_};
        if (Is(type, "inlineStr"))
            return UnescapedUtf8(inline_);
        // A program that writes formulas without working them out (openpyxl,
        // a clocking system's export) leaves no value, or an empty one, for
        // Excel to fill in when it opens the file; only a text formula's
        // empty value is a value, the empty text.
        if (formula && (!hasValue || (value.empty() && !Is(type, "str"))))
            RefuseCell(at, QStringLiteral("是公式，文件里没有存它算出的值（文件不是 Excel 存的？）；请在 Excel 里打开、保存后再导入"));
        if (!hasValue)
            return {};
        const std::optional<std::string_view> trimmed = TrimmedAscii(value);
        if (Is(type, "s")) {
            bool ok = false;
            const std::optional<int> plain = trimmed ? PlainDigits(*trimmed) : std::nullopt;
            const qsizetype string = plain ? *plain : Utf8(value).trimmed().toLongLong(&ok);
            if ((!plain && !ok) || string < 0 || string >= strings_.size())
                throw ImportError(row, HeaderOf(headers_, column),
                                  QStringLiteral("引用的共享字符串 %1 在工作簿里没有（文件坏了？）").arg(Utf8(value)));
            return strings_[string];
        }
        if (Is(type, "e"))
            RefuseErrorCell(at, Utf8(value).trimmed());
        if (Is(type, "str"))
            return UnescapedUtf8(value);
        if (Is(type, "b"))
            return Truthy(Utf8(value).trimmed()) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (Is(type, "d")) {
            const QDateTime time = QDateTime::fromString(Utf8(value).trimmed(), Qt::ISODateWithMs);
            if (!time.isValid())
                return Utf8(value);
            return time.toString(time.time().msec() == 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                         : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        }
        // Ascii as it is; other text as toLatin1() made it, which no
        // number reads from.
        const QByteArray latin1 = trimmed ? QByteArray() : Utf8(value).trimmed().toLatin1();
        const std::string_view number = trimmed ? *trimmed : std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size()));
        double parsed = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
        if (error != std::errc() || end != number.data() + number.size())
            throw ImportError(row, HeaderOf(headers_, column), QStringLiteral("“%1”不是数值（文件坏了？）").arg(Utf8(value)));
        const Shown shown = style >= 0 && static_cast<std::size_t>(style) < styles_.size()
                                ? styles_[static_cast<std::size_t>(style)]
                                : Shown::Number;
        return NumberCell(parsed, shown, date1904_, at);
    }

    static void InlineText(Part& part, std::string& text)
    {
        for (int depth = 1; depth > 0;) {
            const auto token = part.Next();
            if (token == XmlScanner::Token::EndDocument)
                Refuse(Damaged());
            if (token == XmlScanner::Token::EndElement) {
                --depth;
            } else if (token == XmlScanner::Token::StartElement) {
                if (part.Is("t"))
                    part.AppendText(text);
                else if (part.Is("rPh"))
                    part.Skip();
                else
                    ++depth;
            }
        }
    }

    std::string value_, inline_text_;
    const QStringList& strings_;
    const std::vector<Shown>& styles_;
    bool date1904_;
    const QString& sheet_;
    int headerWidth_ = 0;
    QStringList headers_;
    std::vector<CsvRecord> records_;
};

}  // namespace

std::vector<CsvRecord> ReadXlsx(const QByteArray& bytes, qint64 limit)
{
    Package package(bytes, limit);
    const WorkbookInfo info = ReadWorkbookInfo(package);
    const std::vector<Shown> styles = ReadStyles(package);
    const QStringList strings = ReadSharedStrings(package);
    Part sheet(package, info.firstSheet);
    return SheetReader(strings, styles, info.date1904, info.sheetName).Read(sheet);
}

QString XlsxSheetNote(const QByteArray& bytes)
{
    Package package(bytes, kLargestUnpackedBytes);
    return SheetNote(ReadWorkbookInfo(package).sheets);
}

}  // namespace kongju::workbook_parts

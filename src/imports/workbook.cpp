#include "imports/workbook.hpp"

#include "calc/flight_time.hpp"
#include "club/book_error.hpp"
#include "imports/compound_file.hpp"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QStringDecoder>
#include <QTime>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace kongju {

namespace {

// Excel's own limits: XFD is column 16384.
constexpr int kLastRow = 1048576;
constexpr int kLastColumn = 16384;

[[noreturn]] void Refuse(const QString& reason)
{
    throw ImportError(0, QString(), reason);
}

QString Damaged()
{
    return QStringLiteral("Excel 工作簿（.xlsx）不完整或已损坏，请在表格程序里打开后重新保存再导入");
}

// "A", "Z", "AA", …: how Excel names a column, 1-based.
QString ColumnLetters(int column)
{
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

// The shortest text that reads back to the same double, as a person would
// have typed it: a ring typed as the number 2026010001 reads "2026010001",
// never "2.026010001e+09".
QString NumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    const double size = std::fabs(value);
    const auto format = size >= 1e-6 && size < 1e21 ? std::chars_format::fixed : std::chars_format::general;
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, format);
    return error == std::errc() ? QString::fromLatin1(text.data(), end - text.data()) : QString::number(value);
}

// A serial rounded to the millisecond, as every reading of it is.
qint64 SerialMs(double serial)
{
    return std::llround(serial * static_cast<double>(kMsPerDay));
}

// Day 60 of the 1900 system is Lotus's 29 February 1900, a day that never
// was: Excel shows it, and no arrival or release can have been on it.
bool InventedDay(double serial, bool date1904)
{
    return !date1904 && std::isfinite(serial) && serial >= 0 && serial < 2958466 && SerialMs(serial) / kMsPerDay == 60;
}

// A serial day number of Excel's as the local time text the importers read.
// The 1900 system counts 1900-01-01 as day 1 and has Lotus's 29 February
// 1900, so days before it count from a day later; 1904 counts from day 0.
std::optional<QString> SerialText(double serial, bool date1904, bool withTime)
{
    // 9999-12-31 is the last day Excel shows.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return std::nullopt;
    const qint64 ms = SerialMs(serial);
    const qint64 days = ms / kMsPerDay;
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QDate date = epoch.addDays(days);
    if (!withTime)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % kMsPerDay));
    // A serial under one day is a time typed without a date (Excel's day 0
    // is no date at all): the clock alone, for the reader to refuse as the
    // date-less time it is, rather than a bird clocked in 1899.
    const QString day = days == 0 ? QString() : date.toString(QStringLiteral("yyyy-MM-dd "));
    return day + time.toString(ms % 1000 == 0 ? QStringLiteral("HH:mm:ss")
                                                                                       : QStringLiteral("HH:mm:ss.zzz"));
}

// How a number format shows its cell.
enum class Shown { Number, Date, DateTime };

// A format code's first section, with what it prints literally taken out
// ("…" texts, [colours] and [elapsed] brackets, \-escapes, the _x padding
// and *x fill characters): what is left shows a date if it has y, m or d,
// and a time if it has h or s (or AM/PM).
Shown ShownBy(QStringView code)
{
    bool date = false, time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = QChar::toLower(code[i].unicode());
        if (c == u';')
            break;
        if (c == u'"') {
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
        } else if (c == u'[') {
            i = code.indexOf(u']', i + 1);
            if (i < 0)
                break;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'y' || c == u'm' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'a' && code.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            time = true;
            i += 4;
        }
    }
    return time ? Shown::DateTime : date ? Shown::Date : Shown::Number;
}

// The formats Excel has built in and does not write into the file: 14-17
// dates, 18-21 times, 22 date and time, 45-47 minutes and seconds; and those
// Chinese Excel adds, 27-31, 36 and 50-58 (dates) and 32-35, 55 and 56
// (times), which a Chinese club's files are full of.
Shown BuiltInShown(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57
        || id == 58)
        return Shown::Date;
    if ((id >= 18 && id <= 22) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return Shown::DateTime;
    return Shown::Number;
}

// The column's header for a message: the first row with anything in it
// names the columns; before there is one, or past it, the column's letters.
QString HeaderOf(const QStringList& headers, int column)
{
    const QString header = column <= headers.size() ? headers[column - 1].trimmed() : QString();
    return header.isEmpty() ? ColumnLetters(column) : header;
}

// A cell refused for its value: the sheet and the cell's own name in the
// reason, with the row and header as every import fault has them.
struct CellAt {
    const QString& sheet;
    int row;
    int column;
    const QStringList& headers;
};

[[noreturn]] void RefuseCell(const CellAt& at, const QString& what)
{
    throw ImportError(at.row, HeaderOf(at.headers, at.column),
                      QStringLiteral("工作表“%1”的 %2%3 %4").arg(at.sheet, ColumnLetters(at.column)).arg(at.row).arg(what));
}

// Excel's error values (#N/A, #REF!, …) are a formula's failure, not data:
// a bird named "#N/A" must not be ranked.
[[noreturn]] void RefuseErrorCell(const CellAt& at, const QString& error)
{
    RefuseCell(at, QStringLiteral("是错误值 %1，不是数据；请在 Excel 里改正这个单元格（或它的公式）后再导入").arg(error));
}

// A number cell as the importers read it, by how its format shows it.
// Excel keeps 15 significant digits: a ring typed as a longer number has
// lost its last digits before it was saved, and only text keeps them. Past
// 1e21 the text has an exponent and reads as no ring's digits.
QString NumberCell(double value, Shown shown, bool date1904, const CellAt& at)
{
    // Excel never stores these; only a damaged file or another program's
    // has them, and the refusal names which it is.
    if (std::isnan(value))
        RefuseCell(at, QStringLiteral("的值不是数（NaN），不是数值（文件坏了？）"));
    if (std::isinf(value))
        RefuseCell(at, QStringLiteral("的值是%1无穷大，不是数值（文件坏了？）")
                           .arg(value < 0 ? QStringLiteral("负") : QStringLiteral("正")));
    if (shown == Shown::Number) {
        if (std::fabs(value) >= 1e15 && std::fabs(value) < 1e21)
            RefuseCell(at, QStringLiteral("是 %1 位的数字，Excel 只存得准 15 位，后面几位已经变了（环号？）；"
                                          "请把这一列设成文本格式，重新输入后再导入")
                               .arg(NumberText(std::fabs(value)).size()));
        return NumberText(value);
    }
    if (InventedDay(value, date1904))
        RefuseCell(at, QStringLiteral("是日期 1900-02-29：这一天只有 Excel 有（1900 年不是闰年），实际上没有这一天；"
                                      "请改成真实的日期后再导入"));
    const std::optional<QString> text = SerialText(value, date1904, shown == Shown::DateTime);
    if (!text)
        RefuseCell(at, QStringLiteral("是日期单元格，它的值 %1 不是 Excel 能表示的日期（1900 年到 9999 年）")
                           .arg(NumberText(value)));
    return *text;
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

// What a workbook's tab is: only worksheets hold rows to import; a chart
// sheet, a macro or dialog sheet does not.
enum class SheetKind { Worksheet, Chart, Other };

struct SheetEntry {
    QString name;
    SheetKind kind = SheetKind::Worksheet;
    bool hidden = false;  // hidden or very hidden
};

// A sheet's name as the messages show it: Excel's 31 characters at most,
// and a control character a crafted file may put in it (a line break would
// break the one line a refusal is) as "?".
QString TabText(QString name)
{
    constexpr qsizetype kExcelLongest = 31;
    if (name.size() > kExcelLongest)
        name = name.left(kExcelLongest) + u'…';
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return name;
}

QString Quoted(const std::vector<SheetEntry>& sheets, bool (*which)(const SheetEntry&))
{
    QStringList names;
    for (const SheetEntry& sheet : sheets)
        if (which(sheet))
            names.append(QStringLiteral("“%1”").arg(sheet.name));
    return names.join(u'、');
}

// The sheet an import reads: the first the secretary sees in Excel, a
// visible worksheet. A hidden one before it holds rows nobody looked at,
// and a chart holds none.
std::size_t ChosenSheet(const std::vector<SheetEntry>& sheets)
{
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].kind == SheetKind::Worksheet && !sheets[i].hidden)
            return i;
    if (sheets.empty())
        Refuse(QStringLiteral("Excel 工作簿里没有工作表"));
    const QString hidden = Quoted(sheets, [](const SheetEntry& s) { return s.kind == SheetKind::Worksheet; });
    if (!hidden.isEmpty())
        Refuse(QStringLiteral("Excel 工作簿里的工作表%1都隐藏了；请在 Excel 里取消隐藏要导入的那张（右键工作表标签 › 取消隐藏），保存后再导入")
                   .arg(hidden));
    const QString charts = Quoted(sheets, [](const SheetEntry& s) { return s.kind == SheetKind::Chart; });
    if (!charts.isEmpty())
        Refuse(QStringLiteral("Excel 工作簿里只有图表%1，没有可导入数据的工作表").arg(charts));
    Refuse(QStringLiteral("Excel 工作簿里只有宏表或对话框表%1，没有可导入数据的工作表")
               .arg(Quoted(sheets, [](const SheetEntry&) { return true; })));
}

// For the summary line: which sheet was read, when there was a choice.
QString SheetNote(const std::vector<SheetEntry>& sheets)
{
    if (sheets.size() < 2)
        return {};
    return QStringLiteral("读的是工作表“%1”，工作簿里共 %2 张表").arg(sheets[ChosenSheet(sheets)].name).arg(sheets.size());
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

    // The next token, with more of the part unpacked when the reader needs
    // it. Throws for XML that is not well formed, or cut off.
    QXmlStreamReader::TokenType Next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (!xml_.hasError())
                return token;
            if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_)
                Refuse(Damaged());
            Feed();
        }
    }

    QXmlStreamReader& xml() { return xml_; }

    // The text of the element just started, up to its end.
    QString Text()
    {
        QString text;
        for (int depth = 1; depth > 0;) {
            switch (Next()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                text += xml_.text();
                break;
            case QXmlStreamReader::EndDocument:
                Refuse(Damaged());
            default:
                break;
            }
        }
        return text;
    }

    // Passes over the element just started.
    void Skip()
    {
        for (int depth = 1; depth > 0;) {
            const auto token = Next();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            else if (token == QXmlStreamReader::EndDocument)
                Refuse(Damaged());
        }
    }

private:
    void Feed()
    {
        constexpr qint64 kBlock = 256 * 1024;
        QByteArray block(kBlock, Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file_, block.data(), static_cast<zip_uint64_t>(kBlock));
        if (read < 0)
            Refuse(Damaged());
        unpacked_ += read;
        if (unpacked_ > claimed_)
            package_.Spend(read);
        if (read == 0) {
            ended_ = true;
            xml_.addData(QByteArray());
            return;
        }
        block.truncate(read);
        xml_.addData(block);
    }

    Package& package_;
    zip_file_t* file_ = nullptr;
    QXmlStreamReader xml_;
    qint64 claimed_ = 0;
    qint64 unpacked_ = 0;
    bool ended_ = false;
};

bool Is(const QXmlStreamReader& xml, QStringView name)
{
    return xml.name() == name;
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
        for (auto token = part.Next(); token != QXmlStreamReader::EndDocument; token = part.Next()) {
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes attributes = part.xml().attributes();
            if (Is(part.xml(), u"workbookPr")) {
                info.date1904 = Truthy(attributes.value(QLatin1StringView("date1904")));
            } else if (Is(part.xml(), u"sheet")) {
                // r:id, in the relationships namespace whatever its prefix.
                QString id;
                for (const QXmlStreamAttribute& attribute : attributes)
                    if (attribute.name() == u"id")
                        id = attribute.value().toString();
                if (id.isEmpty())
                    Refuse(Damaged());
                ids.append(id);
                const QStringView state = attributes.value(QLatin1StringView("state"));
                info.sheets.push_back({TabText(attributes.value(QLatin1StringView("name")).toString()), SheetKind::Other,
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
        for (auto token = part.Next(); token != QXmlStreamReader::EndDocument; token = part.Next()) {
            if (token != QXmlStreamReader::StartElement || !Is(part.xml(), u"Relationship"))
                continue;
            const QXmlStreamAttributes attributes = part.xml().attributes();
            targets.insert(attributes.value(QLatin1StringView("Id")).toString(),
                           {attributes.value(QLatin1StringView("Type")).toString(),
                            PartName(attributes.value(QLatin1StringView("Target")).toString())});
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
    for (auto token = part.Next(); token != QXmlStreamReader::EndDocument; token = part.Next()) {
        QXmlStreamReader& xml = part.xml();
        if (token == QXmlStreamReader::EndElement && Is(xml, u"cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (Is(xml, u"numFmt")) {
            formats.insert(xml.attributes().value(QLatin1StringView("numFmtId")).toInt(), ShownBy(xml.attributes().value(QLatin1StringView("formatCode"))));
        } else if (Is(xml, u"cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && Is(xml, u"xf")) {
            const int id = xml.attributes().value(QLatin1StringView("numFmtId")).toInt();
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
    QString text;
    bool inString = false;
    for (auto token = part.Next(); token != QXmlStreamReader::EndDocument; token = part.Next()) {
        QXmlStreamReader& xml = part.xml();
        if (token == QXmlStreamReader::StartElement) {
            if (Is(xml, u"si")) {
                inString = true;
                text.clear();
            } else if (inString && Is(xml, u"t")) {
                text += part.Text();
            } else if (inString && (Is(xml, u"rPh") || Is(xml, u"phoneticPr"))) {
                part.Skip();  // a reading aid, not the text
            }
        } else if (token == QXmlStreamReader::EndElement && Is(xml, u"si")) {
            inString = false;
            strings.append(Unescaped(text));
        }
    }
    return strings;
}

// "B3" as its column and row, both 1-based; nullopt when it is no address
// inside Excel's sheet.
std::optional<std::pair<int, int>> CellAddress(QStringView address)
{
    qsizetype i = 0;
    qint64 column = 0, row = 0;
    for (; i < address.size() && address[i].isLetter() && address[i].unicode() < 0x80; ++i) {
        column = column * 26 + (address[i].toUpper().unicode() - u'A' + 1);
        if (column > kLastColumn)
            return std::nullopt;
    }
    if (i == 0 || i == address.size())
        return std::nullopt;
    for (; i < address.size(); ++i) {
        if (!address[i].isDigit() || address[i].unicode() >= 0x80)
            return std::nullopt;
        row = row * 10 + address[i].digitValue();
        if (row > kLastRow)
            return std::nullopt;
    }
    if (row == 0)
        return std::nullopt;
    return std::pair{static_cast<int>(column), static_cast<int>(row)};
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
        for (auto token = part.Next(); token != QXmlStreamReader::EndDocument; token = part.Next()) {
            if (token != QXmlStreamReader::StartElement || !Is(part.xml(), u"row"))
                continue;
            const QStringView number = part.xml().attributes().value(QLatin1StringView("r"));
            if (number.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                const int given = number.toInt(&ok);
                if (!ok || given < 1 || given > kLastRow)
                    Refuse(QStringLiteral("工作表里有行号 %1，超出了 Excel 的范围（1–%2）").arg(number).arg(kLastRow));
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
        for (auto token = part.Next(); !(token == QXmlStreamReader::EndElement && Is(part.xml(), u"row"));
             token = part.Next()) {
            if (token == QXmlStreamReader::EndDocument)
                Refuse(Damaged());
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (!Is(part.xml(), u"c")) {
                part.Skip();
                continue;
            }
            const QXmlStreamAttributes attributes = part.xml().attributes();
            const QStringView address = attributes.value(QLatin1StringView("r"));
            if (address.isEmpty()) {
                if (++column > kLastColumn)
                    Refuse(Damaged());
            } else {
                const auto at = CellAddress(address);
                if (!at)
                    throw ImportError(row, QString(),
                                      QStringLiteral("单元格地址 %1 超出了 Excel 工作表的范围（最大 XFD%2）")
                                          .arg(address)
                                          .arg(kLastRow));
                if (at->second != row || at->first <= column)
                    Refuse(Damaged());
                column = at->first;
            }
            const QString type = attributes.value(QLatin1StringView("t")).toString();
            const int style = attributes.value(QLatin1StringView("s")).toInt();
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

    QString Cell(Part& part, int row, int column, const QString& type, int style)
    {
        QString value, inline_;
        bool hasValue = false, formula = false;
        for (auto token = part.Next(); !(token == QXmlStreamReader::EndElement && Is(part.xml(), u"c"));
             token = part.Next()) {
            if (token == QXmlStreamReader::EndDocument)
                Refuse(Damaged());
            if (token != QXmlStreamReader::StartElement)
                continue;
            QXmlStreamReader& xml = part.xml();
            if (Is(xml, u"v")) {
                value = part.Text();
                hasValue = true;
            } else if (Is(xml, u"is")) {
                inline_ = InlineText(part);
            } else {
                formula = formula || Is(xml, u"f");
                part.Skip();  // the formula itself; its cached value is the cell's
            }
        }
        const CellAt at{sheet_, row, column, headers_};
        if (type == u"inlineStr")
            return Unescaped(inline_);
        // A program that writes formulas without working them out (openpyxl,
        // a clocking system's export) leaves no value, or an empty one, for
        // Excel to fill in when it opens the file; only a text formula's
        // empty value is a value, the empty text.
        if (formula && (!hasValue || (value.isEmpty() && type != u"str")))
            RefuseCell(at, QStringLiteral("是公式，文件里没有存它算出的值（文件不是 Excel 存的？）；请在 Excel 里打开、保存后再导入"));
        if (!hasValue)
            return {};
        if (type == u"s") {
            bool ok = false;
            const qsizetype string = value.trimmed().toLongLong(&ok);
            if (!ok || string < 0 || string >= strings_.size())
                throw ImportError(row, HeaderOf(headers_, column),
                                  QStringLiteral("引用的共享字符串 %1 在工作簿里没有（文件坏了？）").arg(value));
            return strings_[string];
        }
        if (type == u"e")
            RefuseErrorCell(at, value.trimmed());
        if (type == u"str")
            return Unescaped(value);
        if (type == u"b")
            return Truthy(value.trimmed()) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type == u"d") {
            const QDateTime time = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
            if (!time.isValid())
                return value;
            return time.toString(time.time().msec() == 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                         : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        }
        const QByteArray number = value.trimmed().toLatin1();
        double parsed = 0;
        const auto [end, error] = std::from_chars(number.constData(), number.constData() + number.size(), parsed);
        if (error != std::errc() || end != number.constData() + number.size())
            throw ImportError(row, HeaderOf(headers_, column), QStringLiteral("“%1”不是数值（文件坏了？）").arg(value));
        const Shown shown = style >= 0 && static_cast<std::size_t>(style) < styles_.size()
                                ? styles_[static_cast<std::size_t>(style)]
                                : Shown::Number;
        return NumberCell(parsed, shown, date1904_, at);
    }

    static QString InlineText(Part& part)
    {
        QString text;
        for (int depth = 1; depth > 0;) {
            const auto token = part.Next();
            if (token == QXmlStreamReader::EndDocument)
                Refuse(Damaged());
            if (token == QXmlStreamReader::EndElement) {
                --depth;
            } else if (token == QXmlStreamReader::StartElement) {
                if (Is(part.xml(), u"t"))
                    text += part.Text();
                else if (Is(part.xml(), u"rPh"))
                    part.Skip();
                else
                    ++depth;
            }
        }
        return text;
    }

    const QStringList& strings_;
    const std::vector<Shown>& styles_;
    bool date1904_;
    const QString& sheet_;
    int headerWidth_ = 0;
    QStringList headers_;
    std::vector<CsvRecord> records_;
};

std::vector<CsvRecord> ReadXlsx(const QByteArray& bytes, qint64 limit)
{
    Package package(bytes, limit);
    const WorkbookInfo info = ReadWorkbookInfo(package);
    const std::vector<Shown> styles = ReadStyles(package);
    const QStringList strings = ReadSharedStrings(package);
    Part sheet(package, info.firstSheet);
    return SheetReader(strings, styles, info.date1904, info.sheetName).Read(sheet);
}

QString Encrypted()
{
    return QStringLiteral("Excel 工作簿设了打开密码，读不了；请在 Excel 里输入密码打开它，"
                          "在“文件 › 信息 › 保护工作簿 › 用密码进行加密”里清空密码，保存后再导入");
}

// BIFF, the records of an Excel 97-2003 (and 5.0/95) workbook stream: a
// type, a size and that many bytes.
class Biff {
public:
    explicit Biff(QByteArrayView stream, qsizetype at = 0) : stream_(stream), at_(at) {}

    // The next record, false at the end of the stream or of a record cut off.
    bool Next()
    {
        if (at_ < 0 || at_ + 4 > stream_.size())
            return false;
        type_ = U16(stream_, at_);
        const quint16 size = U16(stream_, at_ + 2);
        if (at_ + 4 + size > stream_.size())
            return false;
        data_ = stream_.sliced(at_ + 4, size);
        at_ += 4 + size;
        return true;
    }
    quint16 type() const { return type_; }
    QByteArrayView data() const { return data_; }

    static quint16 U16(QByteArrayView bytes, qsizetype at)
    {
        return static_cast<quint16>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    }
    static quint32 U32(QByteArrayView bytes, qsizetype at)
    {
        return U16(bytes, at) | static_cast<quint32>(U16(bytes, at + 2)) << 16;
    }
    static double F64(QByteArrayView bytes, qsizetype at)
    {
        const quint64 bits = U32(bytes, at) | static_cast<quint64>(U32(bytes, at + 4)) << 32;
        return std::bit_cast<double>(bits);
    }

private:
    QByteArrayView stream_;
    qsizetype at_;
    quint16 type_ = 0;
    QByteArrayView data_;
};

// The records read; the rest (fonts, column widths, pictures) are passed over.
constexpr quint16 kBiffBof = 0x0809, kBiffEof = 0x000A, kBiffContinue = 0x003C, kBiffFilePass = 0x002F,
                  kBiffCodePage = 0x0042, kBiffDateMode = 0x0022, kBiffFormat = 0x041E, kBiffXf = 0x00E0,
                  kBiffBoundSheet = 0x0085, kBiffSst = 0x00FC, kBiffNumber = 0x0203, kBiffRk = 0x027E,
                  kBiffMulRk = 0x00BD, kBiffFormula = 0x0006, kBiffString = 0x0207, kBiffBoolErr = 0x0205,
                  kBiffLabelSst = 0x00FD, kBiffLabel = 0x0204, kBiffRString = 0x00D6;

// An RK number: 30 bits of a double's top or of a whole number, perhaps
// divided by 100.
double RkValue(quint32 rk)
{
    const double value = (rk & 2) != 0 ? static_cast<double>(static_cast<qint32>(rk) >> 2)
                                       : std::bit_cast<double>(static_cast<quint64>(rk & 0xFFFFFFFCu) << 32);
    return (rk & 1) != 0 ? value / 100 : value;
}

QString BiffError(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#GETTING_DATA");
    }
}

QString XlsNotRead()
{
    return QStringLiteral("Excel 97–2003 工作簿（.xls）读不了：文件不完整、已损坏或不是 Excel 存的；"
                          "请在表格程序里另存为 .xlsx 或 CSV 再导入");
}

// A BIFF record's data and the CONTINUE records after it, read as one:
// text is cut at a record's end and goes on in the next with a new flags
// byte before its characters.
class BiffText {
public:
    explicit BiffText(std::vector<QByteArrayView> pieces) : pieces_(std::move(pieces)) {}

    bool AtEnd()
    {
        while (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
            ++piece_;
            at_ = 0;
        }
        return piece_ >= pieces_.size();
    }
    quint8 U8()
    {
        if (AtEnd())
            throw Cut();
        return static_cast<quint8>(pieces_[piece_][at_++]);
    }
    quint16 U16() { return static_cast<quint16>(U8() | U8() << 8); }
    quint32 U32() { return U16() | static_cast<quint32>(U16()) << 16; }
    void Skip(quint64 bytes)
    {
        for (; bytes > 0; --bytes)
            U8();
    }
    // `count` characters, one byte each (in `codePage`) or UTF-16.
    QString Characters(quint32 count, bool wide, QStringDecoder* codePage)
    {
        QString text;
        QByteArray narrow;
        for (quint32 i = 0; i < count; ++i) {
            if (i > 0 && piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
                // A continued string: its characters take a new width.
                if (!narrow.isEmpty())
                    text += Narrow(narrow, codePage);
                narrow.clear();
                if (AtEnd())
                    throw Cut();
                wide = (U8() & 1) != 0;
            }
            if (wide)
                text += QChar(static_cast<char16_t>(U16()));
            else
                narrow += static_cast<char>(U8());
        }
        return narrow.isEmpty() ? text : text + Narrow(narrow, codePage);
    }
    // A BIFF8 XLUnicodeString: its count (one byte for a short one), its
    // flags, its rich-text runs and phonetic block passed over.
    QString Unicode(bool shortCount, QStringDecoder* codePage)
    {
        const quint32 count = shortCount ? U8() : U16();
        const quint8 flags = U8();
        const quint16 runs = (flags & 0x08) != 0 ? U16() : 0;
        const quint32 phonetic = (flags & 0x04) != 0 ? U32() : 0;
        QString text = Characters(count, (flags & 0x01) != 0, codePage);
        Skip(4ULL * runs + phonetic);
        return text;
    }
    // A BIFF5 string: its count and that many bytes in the code page.
    QString Narrow(bool shortCount, QStringDecoder* codePage)
    {
        const quint32 count = shortCount ? U8() : U16();
        return Characters(count, false, codePage);
    }

    struct Cut {};  // a string that runs past its records

private:
    static QString Narrow(const QByteArray& bytes, QStringDecoder* codePage)
    {
        return codePage && codePage->isValid() ? codePage->decode(bytes) : QString::fromLatin1(bytes);
    }

    std::vector<QByteArrayView> pieces_;
    std::size_t piece_ = 0;
    qsizetype at_ = 0;
};

// An Excel 97-2003 (or 5.0/95) workbook: its Workbook stream's globals, and
// the records of the sheet an import reads.
class XlsBook {
public:
    explicit XlsBook(const QByteArray& bytes)
    {
        const std::optional<QStringList> streams = CompoundStreamNames(bytes);
        if (!streams)
            Refuse(XlsNotRead());
        // Office wraps an encrypted .xlsx in a compound file of its own.
        if (streams->contains(QStringLiteral("EncryptedPackage")) || streams->contains(QStringLiteral("EncryptionInfo")))
            Refuse(Encrypted());
        std::optional<QByteArray> stream = CompoundStream(bytes, "Workbook");
        if (!stream)
            stream = CompoundStream(bytes, "Book");  // Excel 5.0/95
        if (!stream)
            Refuse(XlsNotRead());
        stream_ = std::move(*stream);
        ReadGlobals();
    }

    const std::vector<SheetEntry>& sheets() const { return sheets_; }

    // The records of the first visible worksheet.
    std::vector<CsvRecord> Records()
    {
        const std::size_t chosen = ChosenSheet(sheets_);
        const QString& sheet = sheets_[chosen].name;
        std::map<quint32, Cell> cells;  // by row << 16 | column, 0-based
        Biff records(stream_, starts_[chosen]);
        if (!records.Next() || records.type() != kBiffBof)
            Refuse(XlsNotRead());
        std::optional<quint32> stringFor;  // a formula's text comes in the next STRING
        while (records.Next() && records.type() != kBiffEof) {
            const QByteArrayView data = records.data();
            if (records.type() == kBiffString && stringFor) {
                cells[*stringFor] = {Cell::Text, 0, Text(data, [&](BiffText& text) {
                                         return biff8_ ? text.Unicode(false, &codePage_) : text.Narrow(false, &codePage_);
                                     })};
                stringFor.reset();
                continue;
            }
            if (data.size() < 6)
                continue;
            const quint32 key = static_cast<quint32>(Biff::U16(data, 0)) << 16 | Biff::U16(data, 2);
            const auto number = [&](double value, quint16 xf) { cells[key] = {ShownOf(xf), value, {}}; };
            switch (records.type()) {
            case kBiffNumber:
                if (data.size() >= 14)
                    number(Biff::F64(data, 6), Biff::U16(data, 4));
                break;
            case kBiffRk:
                if (data.size() >= 10)
                    number(RkValue(Biff::U32(data, 6)), Biff::U16(data, 4));
                break;
            case kBiffMulRk:
                // Row, first column, then a format and an RK for each column.
                for (qsizetype at = 4, column = Biff::U16(data, 2); at + 6 <= data.size() - 2; at += 6, ++column)
                    cells[static_cast<quint32>(Biff::U16(data, 0)) << 16 | static_cast<quint32>(column)] = {
                        ShownOf(Biff::U16(data, at)), RkValue(Biff::U32(data, at + 2)), {}};
                break;
            case kBiffLabelSst:
                if (data.size() >= 10) {
                    const quint32 index = Biff::U32(data, 6);
                    if (index >= static_cast<quint32>(strings_.size()))
                        Refuse(XlsNotRead());
                    cells[key] = {Cell::Text, 0, strings_[static_cast<qsizetype>(index)]};
                }
                break;
            case kBiffLabel:
            case kBiffRString:
                cells[key] = {Cell::Text, 0, Text(data.sliced(6), [&](BiffText& text) {
                                  return biff8_ ? text.Unicode(false, &codePage_) : text.Narrow(false, &codePage_);
                              })};
                break;
            case kBiffFormula:
                // The saved result: a double, or, with its last two bytes
                // FFFF, a string (in the STRING after it), a boolean, an
                // error or the empty string, by its first.
                if (data.size() < 14)
                    break;
                if (Biff::U16(data, 12) != 0xFFFF)
                    number(Biff::F64(data, 6), Biff::U16(data, 4));
                else if (data[6] == 0)
                    stringFor = key;
                else if (data[6] == 1)
                    cells[key] = {Cell::Text, 0, data[8] != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE")};
                else if (data[6] == 2)
                    cells[key] = {Cell::Error, 0, BiffError(static_cast<quint8>(data[8]))};
                break;
            case kBiffBoolErr:
                if (data.size() < 8)
                    break;
                if (data[7] != 0)
                    cells[key] = {Cell::Error, 0, BiffError(static_cast<quint8>(data[6]))};
                else
                    cells[key] = {Cell::Text, 0, data[6] != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE")};
                break;
            default:
                break;
            }
        }
        return Rows(cells, sheet);
    }

private:
    struct Cell {
        enum Kind { Number, Date, DateTime, Text, Error } kind;
        double value;
        QString text;  // text, or the error's name
    };

    void ReadGlobals()
    {
        Biff globals(stream_);
        if (!globals.Next() || globals.type() != kBiffBof || globals.data().size() < 4)
            Refuse(XlsNotRead());
        biff8_ = Biff::U16(globals.data(), 0) == 0x0600;
        while (globals.Next() && globals.type() != kBiffEof) {
            const QByteArrayView data = globals.data();
            switch (globals.type()) {
            case kBiffFilePass:
                Refuse(Encrypted());
            case kBiffCodePage:
                if (data.size() >= 2 && Biff::U16(data, 0) != 1200)
                    codePage_ = QStringDecoder(QStringLiteral("windows-%1").arg(Biff::U16(data, 0)).toLatin1());
                break;
            case kBiffDateMode:
                date1904_ = data.size() >= 2 && Biff::U16(data, 0) == 1;
                break;
            case kBiffFormat:
                if (data.size() >= 3)
                    formats_.insert(Biff::U16(data, 0), ShownBy(Text(data.sliced(2), [&](BiffText& text) {
                                        return biff8_ ? text.Unicode(false, &codePage_) : text.Narrow(true, &codePage_);
                                    })));
                break;
            case kBiffXf:
                if (data.size() >= 4) {
                    const quint16 format = Biff::U16(data, 2);
                    xfs_.push_back(formats_.value(format, BuiltInShown(format)));
                }
                break;
            case kBiffBoundSheet:
                if (data.size() < 7)
                    Refuse(XlsNotRead());
                {
                    // Visibility 0 is shown, 1 hidden, 2 very hidden; type 0
                    // a worksheet, 2 a chart, 1 and 6 macros.
                    const auto state = static_cast<quint8>(data[4]) & 0x03;
                    const auto type = static_cast<quint8>(data[5]);
                    const QString name = Text(data.sliced(6), [&](BiffText& text) {
                        return biff8_ ? text.Unicode(true, &codePage_) : text.Narrow(true, &codePage_);
                    });
                    sheets_.push_back({TabText(name), type == 0 ? SheetKind::Worksheet : type == 2 ? SheetKind::Chart : SheetKind::Other,
                                       state != 0});
                    starts_.push_back(static_cast<qsizetype>(Biff::U32(data, 0)));
                }
                break;
            case kBiffSst:
                ReadStrings(globals);
                break;
            default:
                break;
            }
        }
        if (sheets_.empty())
            Refuse(QStringLiteral("Excel 工作簿里没有工作表"));
    }

    // The shared strings, the SST record's and those of the CONTINUE
    // records after it. The count it claims is not believed.
    void ReadStrings(Biff& globals)
    {
        std::vector<QByteArrayView> pieces{globals.data()};
        Biff ahead = globals;
        while (ahead.Next() && ahead.type() == kBiffContinue) {
            pieces.push_back(ahead.data());
            globals = ahead;
        }
        BiffText text(std::move(pieces));
        try {
            text.Skip(8);  // the counts
            while (!text.AtEnd())
                strings_.append(text.Unicode(false, &codePage_));
        } catch (const BiffText::Cut&) {
            Refuse(XlsNotRead());
        }
    }

    template <typename Read>
    QString Text(QByteArrayView data, Read read)
    {
        BiffText text({data});
        try {
            return read(text);
        } catch (const BiffText::Cut&) {
            Refuse(XlsNotRead());
        }
    }

    Cell::Kind ShownOf(quint16 xf) const
    {
        const Shown shown = xf < xfs_.size() ? xfs_[xf] : Shown::Number;
        return shown == Shown::Date ? Cell::Date : shown == Shown::DateTime ? Cell::DateTime : Cell::Number;
    }

    // The cells row by row as records, the header being the first row with
    // anything in it.
    std::vector<CsvRecord> Rows(const std::map<quint32, Cell>& cells, const QString& sheet) const
    {
        std::vector<CsvRecord> records;
        QStringList headers;
        const auto finish = [&](CsvRecord& record) {
            if (record.fields.isEmpty())
                return;
            if (headers.isEmpty() && std::any_of(record.fields.cbegin(), record.fields.cend(),
                                                 [](const QString& field) { return !field.trimmed().isEmpty(); }))
                headers = record.fields;
            records.push_back(std::move(record));
        };
        CsvRecord record{0, {}};
        for (const auto& [key, cell] : cells) {
            const int row = static_cast<int>(key >> 16) + 1;
            const int column = static_cast<int>(key & 0xFFFF) + 1;
            if (row != record.line) {
                finish(record);
                record = {row, {}};
            }
            const CellAt at{sheet, row, column, headers};
            QString text;
            switch (cell.kind) {
            case Cell::Error:
                RefuseErrorCell(at, cell.text);
            case Cell::Text:
                text = cell.text;
                break;
            case Cell::Number:
                text = NumberCell(cell.value, Shown::Number, date1904_, at);
                break;
            case Cell::Date:
                text = NumberCell(cell.value, Shown::Date, date1904_, at);
                break;
            case Cell::DateTime:
                text = NumberCell(cell.value, Shown::DateTime, date1904_, at);
                break;
            }
            if (text.isEmpty())
                continue;
            while (record.fields.size() < column - 1)
                record.fields.append(QString());
            record.fields.append(text);
        }
        finish(record);
        return records;
    }

    QByteArray stream_;
    bool biff8_ = true;
    bool date1904_ = false;
    QStringDecoder codePage_;
    QHash<quint16, Shown> formats_;
    std::vector<Shown> xfs_;
    QStringList strings_;
    std::vector<SheetEntry> sheets_;
    std::vector<qsizetype> starts_;  // each sheet's BOF in the stream
};

}  // namespace

WorkbookFormat WorkbookFormatOf(QByteArrayView bytes)
{
    // A zip starts with a local file header, or, empty, with the end of its
    // central directory.
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return WorkbookFormat::Xlsx;
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WorkbookFormat::Xls;
    return WorkbookFormat::None;
}

QString WorkbookSheetNote(const QByteArray& bytes)
{
    switch (WorkbookFormatOf(bytes)) {
    case WorkbookFormat::Xlsx: {
        Package package(bytes, kLargestUnpackedBytes);
        return SheetNote(ReadWorkbookInfo(package).sheets);
    }
    case WorkbookFormat::Xls:
        return SheetNote(XlsBook(bytes).sheets());
    case WorkbookFormat::None:
        break;
    }
    return {};
}

std::vector<CsvRecord> ReadWorkbookRecords(const QByteArray& bytes, qint64 unpackedLimit)
{
    switch (WorkbookFormatOf(bytes)) {
    case WorkbookFormat::Xlsx:
        return ReadXlsx(bytes, unpackedLimit);
    case WorkbookFormat::Xls:
        return XlsBook(bytes).Records();
    case WorkbookFormat::None:
        break;
    }
    Refuse(QStringLiteral("不是 Excel 工作簿"));
}

}  // namespace kongju

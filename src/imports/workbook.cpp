#include "imports/workbook.hpp"

#include "club/book_error.hpp"
#include "imports/workbook_parts.hpp"
#include "calc/flight_time.hpp"

#include <QDate>
#include <QTime>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace kongju {

namespace workbook_parts {

[[noreturn]] void Refuse(const QString& reason)
{
    throw ImportError(0, QString(), reason);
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
static qint64 SerialMs(double serial)
{
    return std::llround(serial * static_cast<double>(kMsPerDay));
}

// Day 60 of the 1900 system is Lotus's 29 February 1900, a day that never
// was: Excel shows it, and no arrival or release can have been on it.
static bool InventedDay(double serial, bool date1904)
{
    return !date1904 && std::isfinite(serial) && serial >= 0 && serial < 2958466 && SerialMs(serial) / kMsPerDay == 60;
}

// A serial day number of Excel's as the local time text the importers read.
// The 1900 system counts 1900-01-01 as day 1 and has Lotus's 29 February
// 1900, so days before it count from a day later; 1904 counts from day 0.
static std::optional<QString> SerialText(double serial, bool date1904, bool withTime)
{
    // 9999-12-31 is the last day Excel shows.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return std::nullopt;
    const qint64 ms = SerialMs(serial);
    const qint64 days = ms / kMsPerDay;
    static const qint64 from1904 = QDate(1904, 1, 1).toJulianDay();
    static const qint64 beforeLeapDay = QDate(1899, 12, 31).toJulianDay();
    static const qint64 from1900 = QDate(1899, 12, 30).toJulianDay();
    const QDate date = QDate::fromJulianDay((date1904 ? from1904 : days < 60 ? beforeLeapDay : from1900) + days);
    const int clock = static_cast<int>(ms % kMsPerDay);
    // A serial under one day is a time typed without a date (Excel's day 0
    // is no date at all): the clock alone, for the reader to refuse as the
    // date-less time it is, rather than a bird clocked in 1899.
    const bool withDay = !withTime || days != 0;
    // A four-digit year, as every serial of the 1900 system has, is written
    // digit by digit: a hundred thousand arrivals through QDate::toString's
    // format parser were a tenth of an import. The 1904 system reaches a
    // year past 9999, which Qt writes as it always has.
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);  // one calendar reckoning, not three
    if (year < 1000 || year > 9999) {
        if (!withTime)
            return date.toString(QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromMSecsSinceStartOfDay(clock);
        const QString day = days == 0 ? QString() : date.toString(QStringLiteral("yyyy-MM-dd "));
        return day + time.toString(ms % 1000 == 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm:ss.zzz"));
    }
    std::array<char, 32> text{};
    std::size_t size = 0;
    const auto put = [&](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[size + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        size += static_cast<std::size_t>(digits);
    };
    if (withDay) {
        put(year, 4);
        text[size++] = '-';
        put(month, 2);
        text[size++] = '-';
        put(day, 2);
    }
    if (withTime) {
        if (withDay)
            text[size++] = ' ';
        put(clock / 3600000, 2);
        text[size++] = ':';
        put(clock / 60000 % 60, 2);
        text[size++] = ':';
        put(clock / 1000 % 60, 2);
        if (clock % 1000 != 0) {
            text[size++] = '.';
            put(clock % 1000, 3);
        }
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(size));
}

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

static QString Quoted(const std::vector<SheetEntry>& sheets, bool (*which)(const SheetEntry&))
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

}  // namespace workbook_parts

using namespace workbook_parts;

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
    case WorkbookFormat::Xlsx:
        return XlsxSheetNote(bytes);
    case WorkbookFormat::Xls:
        return XlsSheetNote(bytes);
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
        return ReadXls(bytes);
    case WorkbookFormat::None:
        break;
    }
    Refuse(QStringLiteral("不是 Excel 工作簿"));
}

}  // namespace kongju

#include "results/results_xlsx.hpp"

#include "club/book_error.hpp"
#include "club/utf8_text.hpp"
#include "results/sheet_columns.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

namespace kongju {

namespace {

constexpr int kSheetNameLength = 31;

// The columns a spreadsheet should keep as numbers, each shown to the digits
// the CSV writes; nullptr for a text column.
const char* NumberFormat(const ResultSheet& sheet, ResultColumn column)
{
    switch (column) {
    case ResultColumn::Rank:
        return "0";
    case ResultColumn::Metres:
        return sheet.precision == DistancePrecision::Decimetre ? "0.0" : "0";
    case ResultColumn::Seconds:
        return sheet.milliseconds ? "0.000" : "0";
    case ResultColumn::Speed:
        return "0.0000";
    default:
        return nullptr;
    }
}

// Roughly how many narrow characters wide a text shows: Chinese characters
// take two.
int ShownWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// Formats, made once each: a column's number format, with or without the
// prize fill.
class Formats {
public:
    Formats(lxw_workbook* workbook, const ResultSheet& sheet) : workbook_(workbook), sheet_(sheet)
    {
        header_ = workbook_add_format(workbook);
        format_set_bold(header_);
        format_set_bottom(header_, LXW_BORDER_THIN);
    }

    lxw_format* header() const { return header_; }

    lxw_format* cell(ResultColumn column, bool prize)
    {
        const auto key = std::pair(column, prize);
        if (const auto found = formats_.find(key); found != formats_.end())
            return found->second;
        lxw_format* format = nullptr;
        const char* number = NumberFormat(sheet_, column);
        if (number || prize) {
            format = workbook_add_format(workbook_);
            if (number)
                format_set_num_format(format, number);
            if (prize) {
                format_set_bg_color(format, 0xFFF2CC);
                format_set_pattern(format, LXW_PATTERN_SOLID);
            }
        }
        formats_.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* workbook_;
    const ResultSheet& sheet_;
    lxw_format* header_ = nullptr;
    std::map<std::pair<ResultColumn, bool>, lxw_format*> formats_;
};

}  // namespace

QString SheetName(const QString& race)
{
    QString name;
    for (qsizetype i = 0; i < race.size(); ++i) {
        const QChar c = race[i];
        if (QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control)
            continue;
        // Excel counts UTF-16 units, so a character outside the basic plane
        // (an emoji) takes two, and is kept whole or left out.
        const qsizetype units = c.isHighSurrogate() && i + 1 < race.size() && race[i + 1].isLowSurrogate() ? 2 : 1;
        if (name.size() + units > kSheetNameLength)
            break;
        name += race.mid(i, units);
        i += units - 1;
    }
    while (name.startsWith(u'\'') || name.startsWith(u' '))
        name.remove(0, 1);
    while (name.endsWith(u'\'') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("成绩");
    // Excel keeps "History" for its change tracking and will not open a
    // workbook with a sheet of that name, in any case.
    if (name.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0)
        return name + QStringLiteral(" 成绩");
    return name;
}

QByteArray ResultsXlsx(const ResultSheet& sheet)
{
    // libxlsxwriter writes to a file by name: a private one in the system's
    // temporary folder, read back and then put in place as every output is.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kongju-XXXXXX.xlsx"));
    const auto fail = [] { throw BookError(QStringLiteral("写不了 Excel 工作簿：临时文件夹 %1 写不进去")
                                               .arg(QDir::toNativeSeparators(QDir::tempPath()))); };
    if (!file.open())
        fail();
    const QByteArray path = QFile::encodeName(file.fileName());
    file.close();

    // Row by row, as the rows are written in order: a race of a hundred
    // thousand birds is not held whole a second time, and the texts go in
    // their cells instead of a shared table.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook)
        fail();
    const QByteArray sheetName = SheetName(sheet.race).toUtf8();
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheetName.constData());
    Formats formats(workbook, sheet);

    const QStringList header = SheetHeaders();
    std::vector<int> widths(static_cast<std::size_t>(header.size()), 0);
    const auto widen = [&widths](qsizetype column, const QString& text) {
        int& width = widths[static_cast<std::size_t>(column)];
        width = std::max(width, ShownWidth(text));
    };
    for (qsizetype column = 0; column < header.size(); ++column) {
        worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(column), header[column].toUtf8().constData(),
                               formats.header());
        widen(column, header[column]);
    }
    // One buffer for every text cell's UTF-8, which libxlsxwriter copies.
    QStringEncoder utf8 = Utf8Encoder();
    QByteArray text;
    lxw_row_t at = 1;
    for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked}) {
        for (const SheetRow& row : *rows) {
            for (int column = 0; column < kResultColumnCount; ++column) {
                const auto which = static_cast<ResultColumn>(column);
                lxw_format* format = formats.cell(which, row.prize);
                const auto col = static_cast<lxw_col_t>(column);
                if (IsFigureColumn(which)) {
                    // The number is the CSV's text read back, so that both
                    // hold the same figure to the same digit.
                    char figure[kFigureTextSize + 1];  // and its NUL
                    char* const end = WriteFigureText(figure, sheet, row, which);
                    if (end == figure) {
                        if (format)
                            worksheet_write_blank(worksheet, at, col, format);
                    } else if (NumberFormat(sheet, which)) {
                        double value = 0;  // as QString::toDouble, 0 for text that is no number
                        if (std::from_chars(figure, end, value).ec != std::errc())
                            value = 0;
                        worksheet_write_number(worksheet, at, col, value, format);
                    } else {
                        *end = '\0';
                        worksheet_write_string(worksheet, at, col, figure, format);
                    }
                    int& width = widths[static_cast<std::size_t>(column)];
                    width = std::max(width, static_cast<int>(end - figure));
                    continue;
                }
                const QString cell = ResultCellText(sheet, row, which);
                if (cell.isEmpty()) {
                    if (format)
                        worksheet_write_blank(worksheet, at, col, format);
                } else {
                    text.resize(utf8.requiredSpace(cell.size()) + 1);
                    char* const end = AppendUtf8(utf8, text.data(), cell);
                    *end = '\0';
                    worksheet_write_string(worksheet, at, col, text.constData(), format);
                }
                widen(column, cell);
            }
            ++at;
        }
    }
    for (std::size_t column = 0; column < widths.size(); ++column)
        worksheet_set_column(worksheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                             std::min(widths[column] + 2, 60), nullptr);
    worksheet_freeze_panes(worksheet, 1, 0);

    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        throw BookError(QStringLiteral("写不了 Excel 工作簿：%1").arg(QString::fromUtf8(lxw_strerror(error))));
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        fail();
    return written.readAll();
}

}  // namespace kongju

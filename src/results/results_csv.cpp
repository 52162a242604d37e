#include "results/results_csv.hpp"

#include <csv.h>

#include <cstddef>

namespace kongju {

namespace {

// RFC 4180: a field is quoted (and its quotes doubled) only when it holds a
// comma, a quote or a line break.
void AppendCsvField(QByteArray& csv, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n')) {
        csv += bytes;
        return;
    }
    const auto size = static_cast<std::size_t>(bytes.size());
    const qsizetype at = csv.size();
    csv.resize(at + static_cast<qsizetype>(csv_write(nullptr, 0, bytes.constData(), size)));
    csv_write(csv.data() + at, static_cast<std::size_t>(csv.size() - at), bytes.constData(), size);
}

// A spreadsheet takes a cell that starts with = + - or @ (or a tab or CR,
// which it may drop first) for a formula: a ring or a loft typed or
// imported as "=HYPERLINK(...)" would run on the machine of whoever opens
// the results. A leading ' makes such a cell text (as OWASP advises for
// spreadsheet exports); the book, the table on the terminal and the PDF
// keep the text as it was stored. Only the text columns: the figures are
// the program's own and never start with a sign. Chinese input methods type
// the full-width signs, which spreadsheets in East Asian locales may take
// for their ASCII forms.
QString SpreadsheetText(const QString& text)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r\uFF1D\uFF0B\uFF0D\uFF20");
    return !text.isEmpty() && kFormulaStarts.contains(text.front()) ? u'\'' + text : text;
}

bool IsTextColumn(ResultColumn column)
{
    return column == ResultColumn::Ring || column == ResultColumn::Owner || column == ResultColumn::Loft
           || column == ResultColumn::Remark;
}

}  // namespace

QByteArray ResultsCsv(const ResultSheet& sheet)
{
    QByteArray csv("\xEF\xBB\xBF");
    csv += QString::fromUtf16(kResultsCsvHeader).toUtf8() + "\r\n";
    for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked})
        for (const SheetRow& row : *rows) {
            for (int at = 0; at < kResultColumnCount; ++at) {
                const auto column = static_cast<ResultColumn>(at);
                const QString text = ResultCellText(row, column);
                if (at > 0)
                    csv += ',';
                AppendCsvField(csv, IsTextColumn(column) ? SpreadsheetText(text) : text);
            }
            csv += "\r\n";
        }
    return csv;
}

}  // namespace kongju

#include "results/results_csv.hpp"

#include "club/utf8_text.hpp"

#include <csv.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace kongju {

namespace {

// A spreadsheet takes a cell that starts with = + - or @ (or a tab or CR,
// which it may drop first) for a formula: a ring or a loft typed or
// imported as "=HYPERLINK(...)" would run on the machine of whoever opens
// the results. A leading ' makes such a cell text (as OWASP advises for
// spreadsheet exports); the book, the table on the terminal and the PDF
// keep the text as it was stored. Only the text columns: the figures are
// the program's own and never start with a sign. Chinese input methods type
// the full-width signs, which spreadsheets in East Asian locales may take
// for their ASCII forms.
bool IsFormulaStart(const QString& text)
{
    static constexpr char16_t kFormulaStarts[] = u"=+-@\t\r\uFF1D\uFF0B\uFF0D\uFF20";
    return !text.isEmpty() && std::char_traits<char16_t>::find(kFormulaStarts, std::size(kFormulaStarts) - 1,
                                                                text.front().unicode()) != nullptr;
}

// A row of the CSV, each cell written straight into the file's bytes as
// UTF-8, once, and looked at once for quoting where it was written.
class CsvLine {
public:
    // Room for the row is made first, so that no cell grows the buffer.
    CsvLine(QByteArray& csv, QStringEncoder& utf8, std::initializer_list<const QString*> texts, QByteArrayView prize)
        : csv_(csv), utf8_(utf8)
    {
        qsizetype room = kResultColumnCount + 1 + prize.size() + 5 * kFigureTextSize;
        for (const QString* text : texts)
            room += TextRoom(*text);
        const qsizetype at = csv_.size();
        csv_.resize(at + room);
        out_ = csv_.data() + at;
    }

    ~CsvLine() { csv_.resize(out_ - csv_.data()); }
    CsvLine(const CsvLine&) = delete;
    CsvLine& operator=(const CsvLine&) = delete;

    void Byte(char c) { *out_++ = c; }
    void Bytes(QByteArrayView bytes) { out_ = std::copy(bytes.begin(), bytes.end(), out_); }

    // Figures never need quoting: digits, '.', '-', ':' and a space.
    void Figure(const ResultSheet& sheet, const SheetRow& row, ResultColumn column)
    {
        out_ = WriteFigureText(out_, sheet, row, column);
    }

    // A text cell, guarded against running as a formula. RFC 4180: a field
    // is quoted (and its quotes doubled) only when it holds a comma, a quote
    // or a line break.
    void Text(const QString& text)
    {
        char* const begin = out_;
        if (IsFormulaStart(text))
            *out_++ = '\'';
        out_ = AppendUtf8(utf8_, out_, text);
        const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
        if (std::find_if(begin, out_, special) == out_)
            return;
        const std::string field(begin, out_);
        out_ = begin + csv_write(begin, static_cast<std::size_t>(TextRoom(text)), field.data(), field.size());
    }

private:
    // The most a text cell takes: its quote, its UTF-8 with every byte a
    // doubled quote, and the quotes around it.
    qsizetype TextRoom(const QString& text) const { return 2 * (1 + utf8_.requiredSpace(text.size())) + 2; }

    QByteArray& csv_;
    QStringEncoder& utf8_;
    char* out_ = nullptr;
};

}  // namespace

QByteArray ResultsCsv(const ResultSheet& sheet)
{
    const QByteArray prize = QString::fromUtf16(kPrizeMark).toUtf8();
    QByteArray csv("\xEF\xBB\xBF");
    // About what a row takes, so that the buffer seldom grows.
    csv.reserve(128 * (sheet.ranked.size() + sheet.unranked.size() + 1));
    csv += QString::fromUtf16(kResultsCsvHeader).toUtf8() + "\r\n";
    QStringEncoder utf8 = Utf8Encoder();
    for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked})
        for (const SheetRow& row : *rows) {
            const QString remark = RemarkText(row);
            CsvLine line(csv, utf8, {&row.ring, &row.owner, &row.loft, &remark}, prize);
            for (int at = 0; at < kResultColumnCount; ++at) {
                const auto column = static_cast<ResultColumn>(at);
                if (at > 0)
                    line.Byte(',');
                switch (column) {
                case ResultColumn::Ring:
                    line.Text(row.ring);
                    break;
                case ResultColumn::Owner:
                    line.Text(row.owner);
                    break;
                case ResultColumn::Loft:
                    line.Text(row.loft);
                    break;
                case ResultColumn::Prize:
                    line.Bytes(row.prize ? QByteArrayView(prize) : QByteArrayView());
                    break;
                case ResultColumn::Remark:
                    line.Text(remark);
                    break;
                default:
                    line.Figure(sheet, row, column);
                }
            }
            line.Bytes("\r\n");
        }
    return csv;
}

}  // namespace kongju

#include "book/results_csv.hpp"

#include "book/local_time.hpp"
#include "book/utf8_text.hpp"
#include "text/number_text.hpp"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace kongju {

namespace {

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;
// QDate's Julian day of 1970-01-01.
constexpr qint64 kEpochJulianDay = 2440588;

char* WriteInteger(char* out, qint64 value)
{
    return std::to_chars(out, out + kFigureTextSize, value).ptr;
}

char* WriteLatin1(char* out, const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    return std::copy(ascii.begin(), ascii.end(), out);
}

// The arrival's local date and time, as the zone's offset then makes it:
// the same fields a QDateTime at that offset shows, without making one.
char* WriteArrivalText(char* out, const ResultSheet& sheet, const SheetRow& row)
{
    const qint64 local = row.arrival + qint64{row.arrivalOffset} * 1000;
    const qint64 day = local >= 0 ? local / kMsPerDay : -((-local - 1) / kMsPerDay) - 1;
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + day);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(local - day * kMsPerDay));
    const StampText text(date, time, sheet.milliseconds ? Fraction::Always : Fraction::Never);
    const QByteArrayView bytes = text.utf8();
    return std::copy(bytes.begin(), bytes.end(), out);
}

// The flight time in seconds: 25217312 ms is "25217.312" on a sheet with
// milliseconds.
char* WriteSecondsText(char* out, const ResultSheet& sheet, const SheetRow& row)
{
    if (!sheet.milliseconds)
        return WriteInteger(out, row.effectiveSeconds);
    const qint64 ms = row.effectiveMs;
    if (ms < 0)  // never for a ranked row; written as it always was
        return WriteLatin1(out, QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0')));
    out = WriteInteger(out, ms / 1000);
    *out++ = '.';
    const auto thousandths = static_cast<int>(ms % 1000);
    *out++ = static_cast<char>('0' + thousandths / 100);
    *out++ = static_cast<char>('0' + thousandths / 10 % 10);
    *out++ = static_cast<char>('0' + thousandths % 10);
    return out;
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

bool IsFigureColumn(ResultColumn column)
{
    return column == ResultColumn::Rank || column == ResultColumn::Metres || column == ResultColumn::Arrival
           || column == ResultColumn::Seconds || column == ResultColumn::Speed;
}

char* WriteFigureText(char* out, const ResultSheet& sheet, const SheetRow& row, ResultColumn column)
{
    const bool ranked = row.rank > 0;
    switch (column) {
    case ResultColumn::Rank:
        return ranked ? WriteInteger(out, row.rank) : out;
    case ResultColumn::Metres:
        static_assert(kMetresTextSize <= kFigureTextSize);
        return row.metres ? WriteMetresText(out, *row.metres, sheet.precision) : out;
    case ResultColumn::Arrival:
        return WriteArrivalText(out, sheet, row);
    case ResultColumn::Seconds:
        return ranked ? WriteSecondsText(out, sheet, row) : out;
    case ResultColumn::Speed:
        static_assert(kMeasureTextSize <= kFigureTextSize);
        return ranked ? WriteMeasureText(out, row.speed, '.') : out;
    default:
        return out;
    }
}

QString ResultCellText(const ResultSheet& sheet, const SheetRow& row, ResultColumn column)
{
    switch (column) {
    case ResultColumn::Ring:
        return row.ring;
    case ResultColumn::Owner:
        return row.owner;
    case ResultColumn::Loft:
        return row.loft;
    case ResultColumn::Prize:
        return row.prize ? QString::fromUtf16(kPrizeMark) : QString();
    case ResultColumn::Remark:
        return RemarkText(row);
    default: {
        char text[kFigureTextSize];
        return QString::fromLatin1(text, WriteFigureText(text, sheet, row, column) - text);
    }
    }
}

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

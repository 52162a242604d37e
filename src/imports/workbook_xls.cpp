// The Excel 97-2003 (and 5.0/95) workbook (.xls): BIFF records in an OLE2
// compound file.

#include "imports/workbook.hpp"

#include "imports/compound_file.hpp"
#include "imports/workbook_parts.hpp"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <utility>

namespace kongju::workbook_parts {

namespace {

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

std::vector<CsvRecord> ReadXls(const QByteArray& bytes)
{
    return XlsBook(bytes).Records();
}

QString XlsSheetNote(const QByteArray& bytes)
{
    return SheetNote(XlsBook(bytes).sheets());
}

}  // namespace kongju::workbook_parts

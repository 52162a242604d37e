#include "imports/text_encoding.hpp"

#include "club/book_error.hpp"
#include "imports/whole_file.hpp"
#include "imports/workbook.hpp"

#include <QByteArrayView>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <cstddef>
#include <utility>

namespace kongju {

namespace {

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

}  // namespace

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

}  // namespace kongju

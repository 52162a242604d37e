#pragma once
// How a table file's bytes are text: UTF-8 with or without a byte-order
// mark, or GB18030 (what Chinese spreadsheet programs save as "CSV"), or an
// encoding the user names.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace kongju {

// How a file's bytes are text. Guess: a byte-order mark decides; without
// one, UTF-8 when the bytes are UTF-8, else GB18030. Utf16 without a mark is
// little-endian, as Windows writes it.
enum class CsvEncoding { Guess, Utf8, Gb18030, Big5, Utf16 };

// "utf-8", "gb18030", "big5", "utf-16" (any case), as the user names them.
std::optional<CsvEncoding> ReadCsvEncoding(QStringView name);

// The file's text. Throws ImportError naming the line the text stops being
// the encoding: for a guess, the line of the stray bytes of a file that is
// UTF-8 elsewhere, or else the first line that is not GB18030 either.
QString DecodeCsv(const QByteArray& bytes, CsvEncoding encoding = CsvEncoding::Guess);

// The file as UTF-8, decoded as DecodeCsv does. Most files are UTF-8
// already and pass through as they are.
QByteArray CsvUtf8(const QByteArray& bytes, CsvEncoding encoding);

// A table file's bytes, as ReadWholeFile reads them: CSV text or an Excel
// workbook. A file that shows itself to be something else (a SQLite
// database such as a race book, a PDF) is refused in words, rather than
// read as text in some encoding and refused for a line that is no line.
QByteArray ReadCsvFile(const QString& path);

// Whether the bytes say for themselves how they are text: a UTF-16 mark,
// UTF-8 throughout (with or without its mark), or an Excel workbook, which
// keeps its own text. Anything else is a guess the user may want to see and
// overrule.
bool EncodingIsEvident(const QByteArray& bytes);

// The start of the file as `encoding` reads it: at most `lines` lines from
// about the first 64 KiB, for a preview. Throws ImportError as DecodeCsv
// does when the start is not that encoding.
QStringList DecodeCsvStart(const QByteArray& bytes, CsvEncoding encoding, int lines);

// Something to tell the user about how the file was read, empty when there
// is nothing to tell: a guess of GB18030 for text with characters that
// simplified-Chinese files seldom hold, which is what a Big5 file read as
// GB18030 looks like; for a workbook of several sheets, which one was read
// (WorkbookSheetNote).
QString EncodingNote(const QByteArray& bytes, CsvEncoding encoding);

// Line breaks in `text` as the file counts them: "\r\n", a lone "\r" or a
// lone "\n" each end one line. For the line a fault is on, in decoded text
// and in the records alike.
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

}  // namespace kongju

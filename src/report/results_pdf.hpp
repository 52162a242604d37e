#pragma once
// The printable results sheet: A4 pages with the race's facts, the flying
// windows of a multi-day race, the two pictures, the ranked table (its
// header atop every page it runs on) and the unranked birds with their
// reasons, numbered 第 N 页 / 共 M 页. Figures are the sheet's own texts, so
// the PDF shows the digits the CSV and the terminal do. Needs a
// QGuiApplication (text layout needs fonts); the offscreen platform will do.

#include "report/charts.hpp"
#include "results/result_sheet.hpp"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <stdexcept>
#include <vector>

class QPagedPaintDevice;
class QPdfWriter;

namespace kongju {

// A sheet that could not be made or written. The message is UTF-8 Chinese,
// one line, fit to print as it is.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message);
};

// The type the sheet is set in, both embedded in the PDF: Latin letters and
// figures in Nimbus Sans, Chinese in Noto Sans CJK SC. Noto's figures among
// Latin letters (a ring number, a time zone) are drawn with alternate glyphs
// that a PDF reader cannot turn back into text; Nimbus Sans draws every
// letter and figure with its own glyph, and so copies out as written.
inline constexpr char16_t kSheetLatinFamily[] = u"Nimbus Sans";
inline constexpr char16_t kSheetFamily[] = u"Noto Sans CJK SC";

// The sheet's type at `points`, for the pictures on screen too.
QFont SheetFont(qreal points, bool bold = false);

// The sheet on the pages of `device`, A4 portrait, its margins the sheet's
// own: a PDF writer, or a printer set to paint on the whole paper.
void PaintResultsSheet(const ResultSheet& sheet, QPagedPaintDevice& device);

// The sheet on `writer`, titled after the race. A sheet that cannot be
// painted is refused with its cause: "生成不了 PDF 成绩单：<cause>".
void PaintResultsPdf(const ResultSheet& sheet, QPdfWriter& writer);

// The sheet as a PDF file's bytes (PaintResultsPdf on a writer of its own),
// its ideographs named as a reader copies them out.
QByteArray ResultsPdf(const ResultSheet& sheet);

// Written whole or not at all (a file already there stays as it was when
// this fails); refused as CheckOutputFile refuses when `path` is the book at
// `bookPath`, or something other than a file.
void WriteResultsPdf(const ResultSheet& sheet, const QString& path, const QString& bookPath);

}  // namespace kongju

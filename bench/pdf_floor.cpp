// The floor of `kongju results RACE --pdf FILE`:
//   pdf_floor BOOK RACE FILE        (QT_QPA_PLATFORM=offscreen will do)
// a plain QPdfWriter loop over the same rows: A4 portrait in the sheet's
// type (Nimbus Sans with Noto Sans CJK SC, 8.5 pt, no hinting), its margins,
// row height and padding, so as many rows to a page; the ranked table
// (名次, 环号, 鸽舍, 空距, 归巢时间, 有效飞行时间, 分速) then the unranked one
// (环号, 鸽舍, 空距, 归巢时间, 备注), each page with its header row, stripes,
// running head and page number. Each cell is one drawText at its baseline
// (a figure measured first, to align it right).
#include "bench/floor_race.hpp"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kongju::bench;

constexpr qreal kPageMarginMm = 15;
constexpr qreal kBandMm = 8;

// The families are in order of preference: a character the first lacks, such as a Chinese one, is
// drawn from the second. Both weights come from here, so header and body text differ in nothing
// but boldness.
QFont SheetType(bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(8.5);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Columns and titles run in parallel, so both lists must have the same length and order.
struct Table {
    std::vector<FloorColumn> columns;
    std::vector<QString> titles;
    // The range is half-open: `end` is one past the last row, and equal values mean an empty
    // table.
    std::size_t first = 0, end = 0;  // rows of the race
};

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before any font is measured. It also takes Qt's own options
    // out of argc and argv, so FloorMain counts what is left.
    QGuiApplication app(argc, argv);
    return FloorMain(argc, argv, "pdf_floor", [](const FloorRace& race, const std::string& path) {
        // Ranked rows come first, so the length of the leading run with a positive rank is where
        // the second table begins.
        std::size_t ranked = 0;
        while (ranked < race.rows.size() && race.rows[ranked].rank > 0)
            ++ranked;
        const Table tables[] = {
            {{FloorColumn::Rank, FloorColumn::Ring, FloorColumn::Loft, FloorColumn::Metres, FloorColumn::Arrival,
              FloorColumn::Seconds, FloorColumn::Speed},
             {QStringLiteral("名次"), QStringLiteral("环号"), QStringLiteral("鸽舍"), QStringLiteral("空距(米)"),
              QStringLiteral("归巢时间"), QStringLiteral("有效飞行时间(秒)"), QStringLiteral("分速(米/分)")},
             0, ranked},
            {{FloorColumn::Ring, FloorColumn::Loft, FloorColumn::Metres, FloorColumn::Arrival, FloorColumn::Remark},
             {QStringLiteral("环号"), QStringLiteral("鸽舍"), QStringLiteral("空距(米)"), QStringLiteral("归巢时间"),
              QStringLiteral("备注")},
             ranked, race.rows.size()}};

        // The pages go to a neighbour of the target, which CommitFile renames only once everything
        // has succeeded; a throw before that leaves an existing file at `path` as it was.
        const std::string temporary = path + ".floor";
        QFile file(QString::fromLocal8Bit(temporary));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FloorError("cannot write " + temporary);
        {
            // The inner block destroys the painter and then the writer while the file is still
            // open, so the PDF is complete before the flush below.
            QPdfWriter writer(&file);
            writer.setTitle(QString::fromStdString(race.name) + QStringLiteral(" 比赛成绩"));
            writer.setCreator(QStringLiteral("pdf_floor"));
            // The layout has no margins of its own, which puts the origin at the paper's corner
            // and lets the running head and page number be drawn outside `body`.
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
            QPainter painter(&writer);
            // Device units per millimetre: at 1200 dpi this is about 47.2, so a 15 mm margin is
            // about 709 units.
            const qreal mm = writer.logicalDpiY() / 25.4;
            const QRectF paper = writer.pageLayout().fullRectPixels(writer.logicalDpiY());
            const QRectF body = paper.adjusted(kPageMarginMm * mm, kPageMarginMm * mm, -kPageMarginMm * mm,
                                               -kPageMarginMm * mm);
            const QFont type = SheetType(false), bold = SheetType(true);
            QFont small = type;
            small.setPointSizeF(7.5);
            // The tallest of the two faces sets the line and its baseline.
            qreal line = 0, ascent = 0;
            for (const QString& family : type.families()) {
                QFont face = type;
                face.setFamilies({family});
                const QFontMetricsF metrics(face, &writer);
                // Height and ascent are maximised separately, as the tallest face need not be the
                // one with the highest ascent.
                line = std::max(line, metrics.height());
                ascent = std::max(ascent, metrics.ascent());
            }
            const qreal pad = 1.2 * mm, padY = 0.7 * mm, rowHeight = line + 2 * padY;
            const QFontMetricsF metrics(type, &writer), boldMetrics(bold, &writer);

            // Pages: each table's rows under its header, as many as fit.
            const auto perPage = static_cast<std::size_t>((body.height() - rowHeight) / rowHeight);
            std::size_t pages = 0;
            // Every page prints the total, so it is worked out before the first is drawn. The
            // division rounds up: 101 rows at 50 a page give 150 / 50 = 3, and an empty table
            // gives 0, in step with the loop below that skips it.
            for (const Table& table : tables)
                pages += (table.end - table.first + perPage - 1) / perPage;
            const QString total = QString::number(pages);
            const QString head = QString::fromStdString(race.name) + QStringLiteral(" 比赛成绩");

            std::size_t page = 0;
            std::string cell;
            for (const Table& table : tables) {
                // Besides avoiding a page with only a header, this guards the width pass, which
                // reads row `first` and would run past the range of an empty table.
                if (table.first == table.end)
                    continue;
                // Widths from the header and the first row, spread over the page.
                std::vector<qreal> widths;
                qreal natural = 0;
                // Titles are measured in bold because they are drawn in bold; the padding on both
                // sides is part of each width.
                for (std::size_t column = 0; column < table.columns.size(); ++column) {
                    cell.clear();
                    AppendCell(cell, race, table.first, table.columns[column]);
                    widths.push_back(std::max(boldMetrics.horizontalAdvance(table.titles[column]),
                                              metrics.horizontalAdvance(QString::fromStdString(cell)))
                                     + 2 * pad);
                    natural += widths.back();
                }
                // One common factor makes the widths add up to the body's width: with a natural
                // total of 400 and a body of 500, a column of 40 becomes 50.
                for (qreal& width : widths)
                    width *= body.width() / natural;
                // Each turn draws one page, with `at` as its first row.
                for (std::size_t at = table.first; at < table.end; at += perPage) {
                    // The writer starts with a page already open, so only later pages ask for one.
                    // `page` runs on across both tables, which makes the second table start on a
                    // fresh page.
                    if (page > 0)
                        writer.newPage();
                    ++page;
                    painter.setFont(small);
                    painter.setPen(QColor(0x6B, 0x6B, 0x6B));
                    // The head's text rests on the bottom of an 8 mm band at the top of the paper,
                    // 7 mm above the body.
                    const QRectF band(body.left(), 0, body.width(), kBandMm * mm);
                    painter.drawText(band, Qt::AlignLeft | Qt::AlignBottom, head);
                    painter.drawText(band.translated(0, paper.height() - 2 * band.height()),
                                     Qt::AlignHCenter | Qt::AlignTop,
                                     QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(total));
                    qreal y = body.top();
                    // Backgrounds are filled before their text, since later painting covers
                    // earlier painting.
                    painter.fillRect(QRectF(body.left(), y, body.width(), rowHeight), QColor(0xE4, 0xEA, 0xF2));
                    painter.setFont(bold);
                    painter.setPen(QColor(0x22, 0x22, 0x22));
                    qreal x = body.left();
                    for (std::size_t column = 0; column < widths.size(); ++column) {
                        painter.drawText(QRectF(x + pad, y + padY, widths[column] - 2 * pad, line),
                                         Qt::AlignLeft | Qt::AlignBottom, table.titles[column]);
                        x += widths[column];
                    }
                    y += rowHeight;
                    painter.setFont(type);
                    for (std::size_t row = at; row < std::min(table.end, at + perPage); ++row, y += rowHeight) {
                        // Parity counts from the table's first row, not the page's, so stripes
                        // carry on over a page break: at 51 rows a page, the second page opens
                        // with a striped row.
                        if ((row - table.first) % 2 == 1)
                            painter.fillRect(QRectF(body.left(), y, body.width(), rowHeight), QColor(0xF4, 0xF6, 0xF9));
                        x = body.left();
                        for (std::size_t column = 0; column < widths.size(); ++column) {
                            const FloorColumn which = table.columns[column];
                            // AppendCell adds to the string, so it must be emptied for each cell;
                            // reusing one string keeps its storage.
                            cell.clear();
                            AppendCell(cell, race, row, which);
                            const bool figure = which == FloorColumn::Rank || which == FloorColumn::Metres
                                                || which == FloorColumn::Seconds || which == FloorColumn::Speed;
                            const QString text = QString::fromStdString(cell);
                            // A figure ends one padding short of the column's right edge: with x
                            // 100, width 60, padding 5 and a text 20 wide, it starts at 135 and
                            // ends at 155.
                            const qreal left = figure ? x + widths[column] - pad - metrics.horizontalAdvance(text)
                                                      : x + pad;
                            // This overload takes a point on the baseline, not a box, hence the
                            // ascent added to the top of the text line.
                            painter.drawText(QPointF(left, y + padY + ascent), text);
                            x += widths[column];
                        }
                    }
                }
            }
            // Ended by hand because the destructor would discard the result, and a failed document
            // must not reach the rename.
            if (!painter.end())
                throw FloorError("cannot paint the pages");
        }
        // Pushes out Qt's buffered bytes while an error can still stop the commit.
        if (!file.flush())
            throw FloorError("cannot write " + temporary);
        file.close();
        CommitFile(temporary, path);
    });
}

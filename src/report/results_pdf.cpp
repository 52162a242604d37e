#include "report/results_pdf.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "imports/place_rows.hpp"
#include "imports/whole_file.hpp"
#include "report/charts.hpp"
#include "report/page_layout.hpp"
#include "report/pdf_text_fix.hpp"
#include "report/shaped_lines.hpp"
#include "results/sheet_columns.hpp"
#include "text/race_words.hpp"
#include "text/std_text.hpp"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kongju {

ReportError::ReportError(const QString& message) : std::runtime_error(ToStd(message)) {}

QFont SheetFont(qreal points, bool bold)
{
    QFont font;
    font.setFamilies({QString::fromUtf16(kSheetLatinFamily), QString::fromUtf16(kSheetFamily)});
    font.setPointSizeF(points);
    font.setBold(bold);
    // Metrics that scale with the type, as on paper, not snapped to pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

const QColor kInk(0x22, 0x22, 0x22);
const QColor kMuted(0x6B, 0x6B, 0x6B);
const QColor kRule(0x99, 0x99, 0x99);
const QColor kHeaderFill(0xE4, 0xEA, 0xF2);
const QColor kStripe(0xF4, 0xF6, 0xF9);

constexpr qreal kPageMarginMm = 15;
constexpr qreal kBandMm = 8;  // from the paper's edge to the running head and the page number

struct Fonts {
    QFont body = SheetFont(8.5, false);
    QFont bold = SheetFont(8.5, true);
    QFont small = SheetFont(7.5, false);
    QFont heading = SheetFont(11, true);
    QFont title = SheetFont(16, true);
};

// Words wrap at spaces or between ideographs; a ring number or a name with
// no break in it wraps anywhere rather than run into the next column.
QTextOption Wrapping(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// A name or ring as the sheet lays it out: no longer than the book takes
// one today. A book written before that rule may hold megabytes in one
// field, and laying those out took minutes and gigabytes; the sheet shows
// their start and "…".
// The longest ring the change log keeps on one line: the association's
// ("CHN2024-09-0000002").
constexpr qsizetype kWholeRingCharacters = 18;

QString Elided(const QString& text)
{
    if (text.size() <= kMostNameCharacters)
        return text;
    qsizetype cut = 0;
    for (int kept = 0; kept < kMostNameCharacters - 1 && cut < text.size(); ++kept)
        cut += text[cut].isHighSurrogate() && cut + 1 < text.size() ? 2 : 1;
    return cut >= text.size() ? text : text.left(cut) + u'…';
}

qreal WrappedHeight(const QFont& font, QPaintDevice* device, qreal width, const QString& text)
{
    QTextLayout layout(text, font, device);
    layout.setTextOption(Wrapping(Qt::AlignLeft));
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return std::max(height, QFontMetricsF(font, device).height());
}

// A time of one of the race's days: the clock alone on that day, with the
// date when it falls on another; seconds only when there are some.
QString DayTimeText(const ResultSheet& sheet, const std::optional<EpochMs>& time, QDate day)
{
    if (!time)
        return QStringLiteral("—");
    return ClockOnDay(day, SheetLocal(sheet, *time), DayClock::Sheet);
}

QString OffsetText(const QDateTime& time)
{
    const int minutes = time.offsetFromUtc() / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("−") : QStringLiteral("+"))
        .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
}

struct Column {
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wraps = false;  // words; figures and times never wrap
    // A wrapping column is never made narrower than this text (by default
    // a short name's width), so that a time inside it stays on one line.
    QString narrowest = QStringLiteral("鸽舍名称");
};

// The sheet's column `column`, headed as every table of the results heads
// it (sheet_columns): its words wrap, its figures and times never do.
Column SheetColumn(ResultColumn column)
{
    const QString title = SheetHeaders().at(static_cast<int>(column));
    switch (column) {
    case ResultColumn::Ring:
    case ResultColumn::Owner:
    case ResultColumn::Loft:
    case ResultColumn::Remark:
        return {title, Qt::AlignLeft, true};
    case ResultColumn::Rank:
    case ResultColumn::Metres:
    case ResultColumn::Seconds:
    case ResultColumn::Speed:
        return {title, Qt::AlignRight};
    case ResultColumn::Arrival:
    case ResultColumn::Prize:
        break;
    }
    return {title};
}

std::vector<Column> SheetColumns(const std::vector<ResultColumn>& shown)
{
    std::vector<Column> columns;
    for (const ResultColumn column : shown)
        columns.push_back(SheetColumn(column));
    return columns;
}

// A row's cell as every table of the results shows it, a name too long for
// the page cut short.
QString SheetCell(const ResultSheet& sheet, const SheetRow& row, ResultColumn column)
{
    const QString text = ResultCellText(sheet, row, column);
    return SheetColumn(column).wraps ? Elided(text) : text;
}

// A table's columns and their widths on the page.
struct TableShape {
    std::vector<Column> columns;
    std::vector<qreal> widths;
    qreal pad = 0;   // left and right of a cell's text
    qreal padY = 0;  // above and below it

    // `paint(column, info, box)` for each cell of a row painted in `rect`;
    // `box` is the room for the cell's text.
    template <typename Paint>
    void ForEachCell(const QRectF& rect, Paint paint) const
    {
        qreal x = rect.left();
        for (std::size_t column = 0; column < columns.size(); ++column) {
            paint(column, columns[column],
                  QRectF(x + pad, rect.top() + padY, widths[column] - 2 * pad, rect.height() - 2 * padY));
            x += widths[column];
        }
    }
};

using CellText = std::function<QString(int row, int column)>;
using Painting = std::function<void(QPainter& painter, const QRectF& rect)>;

// The sheet as blocks of known height and how to paint each.
class SheetLayout {
public:
    SheetLayout(const ResultSheet& sheet, QPaintDevice& device, qreal width)
        : sheet_(sheet),
          device_(device),
          width_(width),
          body_(fonts_.body, &device),
          bold_(fonts_.bold, &device),
          cells_(fonts_.body, &device)
    {
        for (const QString& family : fonts_.body.families()) {
            QFont face = fonts_.body;
            face.setFamilies({family});
            const QFontMetricsF metrics(face, &device);
            ascent_ = std::max(ascent_, metrics.ascent());
            line_ = std::max(line_, metrics.height());
        }
        AddTitle();
        AddFacts();
        if (sheet_.multiDay)
            AddWindows();
        AddCharts();
        AddRanked();
        AddUnranked();
        AddChanges();
    }

    const Fonts& fonts() const { return fonts_; }
    const std::vector<FlowBlock>& flow() const { return flow_; }
    void Paint(QPainter& painter, int block, const QRectF& rect) const
    {
        paint_[static_cast<std::size_t>(block)](painter, rect);
    }

    qreal Mm(qreal mm) const { return mm * device_.logicalDpiY() / 25.4; }

private:
    int Add(qreal height, bool keepWithNext, int repeatHeader, Painting paint)
    {
        flow_.push_back({height, keepWithNext, repeatHeader});
        paint_.push_back(std::move(paint));
        return static_cast<int>(flow_.size()) - 1;
    }

    void AddTitle()
    {
        const QString title = QStringLiteral("%1 比赛成绩").arg(Elided(sheet_.race));
        const qreal height = WrappedHeight(fonts_.title, &device_, width_, title);
        Add(height + Mm(3), false, -1, [this, title, height](QPainter& painter, const QRectF& rect) {
            painter.setFont(fonts_.title);
            painter.setPen(kInk);
            painter.drawText(QRectF(rect.topLeft(), QSizeF(rect.width(), height)), title, Wrapping(Qt::AlignLeft));
        });
    }

    void AddFacts()
    {
        std::vector<std::pair<QString, QString>> facts;
        facts.emplace_back(QStringLiteral("司放地"), Elided(sheet_.releasePlace));
        facts.emplace_back(QStringLiteral("司放地坐标"),
                           QStringLiteral("东经 %1，北纬 %2")
                               .arg(AngleText(sheet_.releaseCoordinates.longitude),
                                    AngleText(sheet_.releaseCoordinates.latitude)));
        facts.emplace_back(QStringLiteral("司放时间"), QStringLiteral("%1（%2，%3）")
                                                        .arg(SheetTimeText(sheet_, sheet_.release),
                                                             QString::fromUtf8(sheet_.zone.id()),
                                                             OffsetText(sheet_.release)));
        facts.emplace_back(
            QStringLiteral("比赛类型"),
            sheet_.multiDay
                ? QStringLiteral("多日赛：只计每天飞行窗口（日出前 %1至日落后 %1）内的时间").arg(WindowMarginWords())
                : QStringLiteral("当日赛：有效飞行时间为归巢时间减司放时间"));
        facts.emplace_back(QStringLiteral("参照地"),
                           sheet_.multiDay ? QStringLiteral("%1（日出日落时间以此地为准）").arg(Elided(sheet_.referencePlace))
                                           : Elided(sheet_.referencePlace));
        facts.emplace_back(QStringLiteral("截止时间"),
                           sheet_.closing ? SheetTimeText(sheet_, *sheet_.closing) : QStringLiteral("不设截止时间"));
        facts.emplace_back(QStringLiteral("空距精度"), sheet_.precision == DistancePrecision::Metre
                                                           ? QStringLiteral("整米")
                                                           : QStringLiteral("0.1 米"));
        facts.emplace_back(QStringLiteral("羽数"), QStringLiteral("计名次 %1 羽，不计名次 %2 羽")
                                                     .arg(sheet_.ranked.size())
                                                     .arg(sheet_.unranked.size()));
        if (const QString homed = HomedWords(sheet_.summary); !homed.isEmpty())
            facts.emplace_back(QStringLiteral("参赛归巢"), homed);
        if (const QString prizes = PrizeWords(sheet_.summary, sheet_.prizes); !prizes.isEmpty())
            facts.emplace_back(QStringLiteral("入赏"), prizes);

        qreal labelWidth = 0;
        for (const auto& fact : facts)
            labelWidth = std::max(labelWidth, body_.horizontalAdvance(fact.first));
        labelWidth += Mm(4);
        const qreal spacing = Mm(0.8);
        for (const auto& [label, value] : facts) {
            const qreal height = WrappedHeight(fonts_.body, &device_, width_ - labelWidth, value);
            Add(height + spacing, false, -1,
                [this, label = label, value = value, labelWidth, height](QPainter& painter, const QRectF& rect) {
                    painter.setFont(fonts_.body);
                    painter.setPen(kMuted);
                    painter.drawText(QRectF(rect.left(), rect.top(), labelWidth, height), label,
                                     QTextOption(Qt::AlignLeft));
                    painter.setPen(kInk);
                    painter.drawText(QRectF(rect.left() + labelWidth, rect.top(), rect.width() - labelWidth, height),
                                     value, Wrapping(Qt::AlignLeft));
                });
        }
    }

    void AddWindows()
    {
        AddHeading(QStringLiteral("飞行窗口"));
        if (sheet_.days.isEmpty()) {
            AddNote(QStringLiteral("没有需要计时的日子"));
            return;
        }
        AddTable({{QStringLiteral("日期")},
                  {QStringLiteral("日出"), Qt::AlignRight},
                  {QStringLiteral("日落"), Qt::AlignRight},
                  {QStringLiteral("开窗"), Qt::AlignRight},
                  {QStringLiteral("关窗"), Qt::AlignRight},
                  {QStringLiteral("依据"), Qt::AlignLeft, true}},
                 static_cast<int>(sheet_.days.size()), [this](int row, int column) {
                     const SheetDay& day = sheet_.days[row];
                     switch (column) {
                     case 0: return day.date.toString(Qt::ISODate);
                     case 1: return DayTimeText(sheet_, day.sunrise, day.date);
                     case 2: return DayTimeText(sheet_, day.sunset, day.date);
                     case 3: return DayTimeText(sheet_, day.open, day.date);
                     case 4: return DayTimeText(sheet_, day.close, day.date);
                     default:
                         if (!day.open)
                             return QStringLiteral("当天没有日出日落，不计飞行时间");
                         return day.official ? QStringLiteral("俱乐部公布") : QStringLiteral("按参照地计算");
                     }
                 });
    }

    void AddCharts()
    {
        ArrivalChartData arrivals = ArrivalChartOf(sheet_);
        std::vector<long double> speeds = RankedSpeeds(sheet_);
        const QFont chartFont = fonts_.small;
        AddHeading(QStringLiteral("归巢进度（计名次的鸽子）"));
        Add(Mm(62), false, -1,
            [data = std::move(arrivals), chartFont, this](QPainter& painter, const QRectF& rect) {
                PaintArrivalChart(painter, rect.adjusted(0, Mm(1), 0, -Mm(2)), data, chartFont);
            });
        AddHeading(QStringLiteral("分速分布"));
        Add(Mm(58), false, -1, [speeds = std::move(speeds), chartFont, this](QPainter& painter, const QRectF& rect) {
            PaintSpeedChart(painter, rect.adjusted(0, Mm(1), 0, -Mm(2)), speeds, chartFont);
        });
    }

    void AddRanked()
    {
        AddHeading(QStringLiteral("名次表（%1 羽）").arg(sheet_.ranked.size()));
        if (sheet_.ranked.isEmpty()) {
            AddNote(QStringLiteral("没有计名次的鸽子"));
            return;
        }
        // 入赏 only under a prize rule: a sheet without one keeps the room for
        // names. A ranked bird's remark (its clock's correction) would squeeze
        // every name of the page into two lines; the corrections follow the
        // table instead, by rank.
        const bool prizes = sheet_.prizes.kind != PrizeRule::Kind::None;
        // The owner sits between the ring and the loft, as in every other
        // table of the results.
        std::vector<ResultColumn> shown{ResultColumn::Rank,    ResultColumn::Ring,    ResultColumn::Loft,
                                        ResultColumn::Metres,  ResultColumn::Arrival, ResultColumn::Seconds,
                                        ResultColumn::Speed};
        if (HasOwners())
            shown.insert(shown.begin() + 2, ResultColumn::Owner);
        if (prizes)
            shown.push_back(ResultColumn::Prize);
        AddTable(SheetColumns(shown), static_cast<int>(sheet_.ranked.size()), [this, shown](int row, int column) {
            return SheetCell(sheet_, sheet_.ranked[row], shown[static_cast<std::size_t>(column)]);
        });

        std::vector<const SheetRow*> remarked;
        for (const SheetRow& row : sheet_.ranked)
            if (!row.reason.isEmpty() || row.correctionMs != 0)
                remarked.push_back(&row);
        if (remarked.empty())
            return;
        AddHeading(QStringLiteral("名次表备注（%1 羽）").arg(remarked.size()));
        const std::vector<ResultColumn> remarks{ResultColumn::Rank, ResultColumn::Ring, ResultColumn::Loft,
                                                ResultColumn::Remark};
        AddTable(SheetColumns(remarks), static_cast<int>(remarked.size()), [this, remarked, remarks](int row, int column) {
            return SheetCell(sheet_, *remarked[static_cast<std::size_t>(row)],
                             remarks[static_cast<std::size_t>(column)]);
        });
    }

    void AddUnranked()
    {
        AddHeading(QStringLiteral("不计名次（%1 羽）").arg(sheet_.unranked.size()));
        if (sheet_.unranked.isEmpty()) {
            AddNote(QStringLiteral("没有不计名次的鸽子"));
            return;
        }
        // 备注: the reason, and the clock's correction where there was one.
        std::vector<ResultColumn> shown{ResultColumn::Ring, ResultColumn::Loft, ResultColumn::Metres,
                                        ResultColumn::Arrival, ResultColumn::Remark};
        if (HasOwners())
            shown.insert(shown.begin() + 1, ResultColumn::Owner);
        AddTable(SheetColumns(shown), static_cast<int>(sheet_.unranked.size()), [this, shown](int row, int column) {
            return SheetCell(sheet_, sheet_.unranked[row], shown[static_cast<std::size_t>(column)]);
        });
    }

    // The arrivals added, corrected or removed by hand, after the results
    // they changed; a sheet without any has no such section.
    void AddChanges()
    {
        if (sheet_.changes.isEmpty())
            return;
        AddHeading(QStringLiteral("%1（%2 条）").arg(ChangeLogHeading()).arg(sheet_.changes.size()));
        // The time of the change whole. A ring as long as the book takes
        // would leave the values and the reason a few characters wide, so
        // past the usual length it wraps; a value wraps between its loft,
        // date and clocked time, the time kept whole to its milliseconds,
        // and the reason between words.
        std::vector<Column> columns;
        const QStringList headers = ChangeLogHeaders();
        const QString clocked = QStringLiteral("00:00:00.000");
        // Rings of the usual length stay whole.
        QString ring;
        for (const ArrivalChange& change : sheet_.changes)
            if (const QString start = change.ring.left(kWholeRingCharacters);
                body_.horizontalAdvance(start) > body_.horizontalAdvance(ring))
                ring = start;
        for (qsizetype at = 0; at < headers.size(); ++at)
            columns.push_back({headers[at], Qt::AlignLeft, at > 0,
                               at == 1 ? ring : at == 2 || at == 3 ? clocked : QStringLiteral("鸽舍名称")});
        // The heading, the header and a row alone at the foot of a page read
        // as a log of one change; two rows at least go with them.
        AddTable(
            std::move(columns), static_cast<int>(sheet_.changes.size()),
            [this](int row, int column) {
                const QString cell = ChangeCells(sheet_.changes[row])[column];
                return column == 1 ? Elided(cell) : cell;
            },
            2);
    }

    // The 鸽主 column only when the book knows an owner: a club that keeps
    // none would get an empty column on every page, taking width from the
    // rings and lofts an A4 line is short of already.
    bool HasOwners() const
    {
        const auto owned = [](const SheetRow& row) { return !row.owner.isEmpty(); };
        return std::any_of(sheet_.ranked.begin(), sheet_.ranked.end(), owned)
               || std::any_of(sheet_.unranked.begin(), sheet_.unranked.end(), owned);
    }

    void AddHeading(const QString& text)
    {
        const qreal above = Mm(4);
        const qreal height = WrappedHeight(fonts_.heading, &device_, width_, text);
        Add(above + height + Mm(1.5), true, -1, [this, text, above, height](QPainter& painter, const QRectF& rect) {
            painter.setFont(fonts_.heading);
            painter.setPen(kInk);
            painter.drawText(QRectF(rect.left(), rect.top() + above, rect.width(), height), text,
                             Wrapping(Qt::AlignLeft));
        });
    }

    void AddNote(const QString& text)
    {
        Add(line_ + Mm(1), false, -1, [this, text](QPainter& painter, const QRectF& rect) {
            painter.setFont(fonts_.body);
            painter.setPen(kMuted);
            painter.drawText(rect, text, QTextOption(Qt::AlignLeft));
        });
    }

    // `together`: how many first rows keep with the header (and so with a
    // heading above it) at the foot of a page.
    void AddTable(std::vector<Column> columns, int rows, CellText cell, int together = 1)
    {
        const qreal pad = Mm(1.2);
        const qreal padY = Mm(0.7);
        const std::size_t count = columns.size();

        // The widest text of each column, its header's and its cells'.
        std::vector<qreal> widest(count, 0);
        for (int row = 0; row < rows; ++row)
            for (std::size_t column = 0; column < count; ++column)
                widest[column] = std::max(widest[column], cells_.Width(cell(row, static_cast<int>(column))));
        std::vector<qreal> natural(count), least(count);
        for (std::size_t column = 0; column < count; ++column) {
            natural[column] = std::max(widest[column], bold_.horizontalAdvance(columns[column].title)) + 2 * pad;
            // Words may wrap down to a few characters; figures keep their
            // width and their header wraps instead.
            least[column] = (columns[column].wraps ? body_.horizontalAdvance(columns[column].narrowest) : widest[column]) +
                            2 * pad;
        }
        auto table = std::make_shared<TableShape>();
        table->widths = FitColumns(natural, least, width_);
        table->pad = pad;
        table->padY = padY;

        qreal headerHeight = 0;
        for (std::size_t column = 0; column < count; ++column)
            headerHeight = std::max(headerHeight, WrappedHeight(fonts_.bold, &device_, table->widths[column] - 2 * pad,
                                                                columns[column].title));
        table->columns = std::move(columns);
        const int header = Add(headerHeight + 2 * padY, true, -1, [this, table](QPainter& painter, const QRectF& rect) {
            painter.fillRect(rect, kHeaderFill);
            painter.setFont(fonts_.bold);
            painter.setPen(kInk);
            table->ForEachCell(rect, [&](std::size_t, const Column& info, const QRectF& box) {
                painter.drawText(box, info.title, Wrapping(info.alignment | Qt::AlignBottom));
            });
            painter.setPen(QPen(kRule, Mm(0.2)));
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        });

        for (int row = 0; row < rows; ++row) {
            qreal height = line_;
            for (std::size_t column = 0; column < count; ++column) {
                const qreal room = table->widths[column] - 2 * pad;
                if (table->columns[column].wraps) {
                    const QString text = cell(row, static_cast<int>(column));
                    if (cells_.Width(text) > room)
                        height = std::max(height, WrappedHeight(fonts_.body, &device_, room, text));
                }
            }
            const bool keep = row + 1 < std::min(rows, together);
            Add(height + 2 * padY, keep, header, [this, table, cell, row](QPainter& painter, const QRectF& rect) {
                if (row % 2 == 1)
                    painter.fillRect(rect, kStripe);
                painter.setFont(fonts_.body);
                painter.setPen(kInk);
                table->ForEachCell(rect, [&](std::size_t column, const Column& info, const QRectF& box) {
                    const QString text = cell(row, static_cast<int>(column));
                    const qreal advance = cells_.Width(text);
                    if (advance > box.width()) {
                        painter.drawText(box, text, Wrapping(info.alignment | Qt::AlignTop));
                    } else {
                        // One baseline across the row, whichever face a cell's characters come from.
                        const qreal left = info.alignment & Qt::AlignRight ? box.right() - advance : box.left();
                        cells_.Draw(painter, left, box.top() + ascent_, text);
                    }
                });
            });
        }
    }

    const ResultSheet& sheet_;
    QPaintDevice& device_;
    qreal width_;
    Fonts fonts_;
    QFontMetricsF body_;
    QFontMetricsF bold_;
    // The table cells' text, shaped once for their widths and their painting.
    mutable ShapedLines cells_;
    qreal ascent_ = 0;  // of the body's tallest face
    qreal line_ = 0;
    std::vector<FlowBlock> flow_;
    std::vector<Painting> paint_;
};

}  // namespace

void PaintResultsSheet(const ResultSheet& sheet, QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("成绩单画不到这个设备上"));

    const int resolution = device.logicalDpiY();
    const QRectF paper = device.pageLayout().fullRectPixels(resolution);
    const qreal mm = resolution / 25.4;
    const QRectF body =
        paper.adjusted(kPageMarginMm * mm, kPageMarginMm * mm, -kPageMarginMm * mm, -kPageMarginMm * mm);
    const SheetLayout layout(sheet, device, body.width());
    const std::vector<std::vector<PlacedBlock>> pages = PlanPages(layout.flow(), body.height());
    const QString total = QString::number(pages.size());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0)
            device.newPage();
        painter.setFont(layout.fonts().small);
        painter.setPen(kMuted);
        const QRectF band(body.left(), 0, body.width(), kBandMm * mm);
        if (page > 0) {
            painter.drawText(band, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("%1 比赛成绩").arg(sheet.race));
            painter.drawText(band, Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("司放 %1").arg(SheetTimeText(sheet, sheet.release)));
        }
        painter.drawText(band.translated(0, paper.height() - 2 * band.height()), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(total));
        for (const PlacedBlock& placed : pages[page]) {
            const qreal height = layout.flow()[static_cast<std::size_t>(placed.block)].height;
            layout.Paint(painter, placed.block, QRectF(body.left(), body.top() + placed.top, body.width(), height));
        }
    }
    if (!painter.end())
        throw ReportError(QStringLiteral("成绩单画不到这个设备上"));
}

void PaintResultsPdf(const ResultSheet& sheet, QPdfWriter& writer)
{
    writer.setTitle(QStringLiteral("%1 比赛成绩").arg(sheet.race));
    writer.setCreator(QStringLiteral("kongju"));
    try {
        PaintResultsSheet(sheet, writer);
    } catch (const ReportError& error) {
        // The cause is what the user can act on; "no PDF" alone is not.
        throw ReportError(QStringLiteral("生成不了 PDF 成绩单：%1").arg(FromStd(error.what())));
    }
}

QByteArray ResultsPdf(const ResultSheet& sheet)
{
    QByteArray pdf;
    Fonts fonts;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        PaintResultsPdf(sheet, writer);
    }
    // The Chinese faces, whose glyphs the radicals share.
    QFont chinese = fonts.body;
    chinese.setFamilies({QString::fromUtf16(kSheetFamily)});
    QFont chineseBold = fonts.bold;
    chineseBold.setFamilies({QString::fromUtf16(kSheetFamily)});
    const std::array<QRawFont, 2> embedded{QRawFont::fromFont(chinese), QRawFont::fromFont(chineseBold)};
    return NameIdeographsNotRadicals(std::move(pdf), embedded);
}

void WriteResultsPdf(const ResultSheet& sheet, const QString& path, const QString& bookPath)
{
    try {
        // Before the sheet is laid out, which takes a while for a big race.
        CheckOutputFile(path, bookPath);
        WriteOutputFile(path, ResultsPdf(sheet), bookPath);
    } catch (const BookError& error) {
        throw ReportError(FromStd(error.what()));
    }
}

}  // namespace kongju

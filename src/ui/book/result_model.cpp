#include "ui/book/result_model.hpp"

#include "club/local_time.hpp"
#include "results/book_results.hpp"
#include "results/results_csv.hpp"
#include "text/race_words.hpp"
#include "text/std_text.hpp"
#include "ui/book/day_model.hpp"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace kongju {

namespace {

// Gold, silver and bronze, pale enough to read black text on.
const QColor kPlaceColours[] = {QColor(0xFF, 0xE8, 0x8C), QColor(0xD8, 0xDE, 0xE8), QColor(0xF5, 0xD0, 0xAE)};
const QColor kUnrankedText(0x80, 0x80, 0x80);
const QColor kReasonText(0xA0, 0x30, 0x20);
// Prize rows below the first three: a pale green, and their 入赏 cell in a
// dark green that reads on every background here.
const QColor kPrizeRow(0xE2, 0xF2, 0xDA);
const QColor kPrizeText(0x1E, 0x6B, 0x2A);

}  // namespace

ResultModel::ResultModel(Book& book, ErrorReporter report, QObject* parent)
    : BookTableModel(book, std::move(report), SheetHeaders(), parent),
      watcher_(new QFutureWatcher<Outcome>(this))
{
    connect(watcher_, &QFutureWatcher<Outcome>::finished, this, &ResultModel::Arrived);
}

// A sheet still being worked out is waited for: its connection is in Qt's
// registry of connections, which the application closes, every connection
// in it, as it ends and before it waits for the threads of its pool; a
// connection closed under a running query reads freed memory. Only a sheet
// under way: one whose result was taken leaves a future that never says it
// is finished again.
ResultModel::~ResultModel()
{
    if (running_)
        watcher_->waitForFinished();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : fetched_;
}

int ResultModel::totalRows() const
{
    return sheet_ ? static_cast<int>(sheet_->ranked.size() + sheet_->unranked.size()) : 0;
}

bool ResultModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && fetched_ < totalRows();
}

void ResultModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = std::min(kBatch, totalRows() - fetched_);
    beginInsertRows({}, fetched_, fetched_ + more - 1);
    fetched_ += more;
    endInsertRows();
}

void ResultModel::FetchAll()
{
    // In one insertion: a sorting proxy places each batch it is told of.
    if (fetched_ >= totalRows())
        return;
    beginInsertRows({}, fetched_, totalRows() - 1);
    fetched_ = totalRows();
    endInsertRows();
}

QHash<QString, int> ResultModel::RowsOf(const QSet<QString>& rings) const
{
    QHash<QString, int> rows;
    for (int at = 0; at < totalRows() && rows.size() < rings.size(); ++at)
        if (const QString& ring = row(at).ring; rings.contains(ring))
            rows.insert(ring, at);
    return rows;
}

void ResultModel::FetchTo(int row)
{
    if (row < fetched_ || row >= totalRows())
        return;
    beginInsertRows({}, fetched_, row);
    fetched_ = row + 1;
    endInsertRows();
}

const SheetRow& ResultModel::row(int row) const
{
    const qsizetype ranked = sheet_->ranked.size();
    return row < ranked ? sheet_->ranked[row] : sheet_->unranked[row - ranked];
}

void ResultModel::SetRace(const QString& race)
{
    wanted_ = race;
    Refresh();
}

void ResultModel::Refresh()
{
    ++generation_;
    if (wanted_.isEmpty()) {
        // No race at all, or none selected (after one was deleted).
        again_ = false;
        Show({generation_, {}, {}, {}, {}, QStringLiteral("没有选中比赛：在“比赛”页选一场，或新建一场。")});
        return;
    }
    if (book().path() == QStringLiteral(":memory:")) {
        // A book in memory is seen by its own connection only.
        again_ = false;
        Outcome outcome{generation_, StampNow(), wanted_, {}, {}, {}};
        ++workedOut_;
        try {
            outcome.sheet = ResultsOf(book(), wanted_);
            outcome.charts = std::make_shared<const ChartFigures>(ChartFiguresOf(*outcome.sheet));
        } catch (const std::exception& error) {
            outcome.note = FromStd(error.what());
        }
        Show(std::move(outcome));
        return;
    }
    if (running_) {
        // Worked out when the one under way is done; two at once would hold
        // two big sheets besides the one shown.
        again_ = true;
        return;
    }
    Start();
}

void ResultModel::Start()
{
    running_ = true;
    ++workedOut_;
    emit busyChanged(true);
    watcher_->setFuture(QtConcurrent::run([path = book().path(), file = book().file(), race = wanted_,
                                           generation = generation_, stamp = StampNow(),
                                           dropped = KeepOnlyShownRows()]() mutable {
        // A million rows take a while to free: here, not on the window's
        // thread, and before the next sheet is made.
        dropped = {};
#ifdef __GLIBC__
        // Their many small strings go back to the system, not only to the
        // heap they came from, which the next sheet may not use.
        malloc_trim(0);
#endif
        Outcome outcome{generation, stamp, race, {}, {}, {}};
        // Nothing may be thrown across to the window's thread: a failure
        // goes back as the line the table shows instead of the sheet.
        try {
            // Qt's connections belong to the thread that opened them, so
            // this one reads through its own, closed again before it ends.
            Book book(path, OpenMode::Read);
            // The window's book, not another file put at its path since.
            book.ExpectFile(file);
            outcome.sheet = ResultsOf(book, race);
            // Sorting a million arrivals and speeds for the pictures is
            // work for this thread too, not for the window's.
            outcome.charts = std::make_shared<const ChartFigures>(ChartFiguresOf(*outcome.sheet));
        } catch (const std::exception& error) {
            outcome.note = FromStd(error.what());
        } catch (...) {
            outcome.note = QStringLiteral("成绩没有算出来：请按 F5 再试一次");
        }
        return outcome;
    }));
}

void ResultModel::Arrived()
{
    QFuture<Outcome> future = watcher_->future();
    Outcome outcome = future.takeResult();
    running_ = false;
    if (std::exchange(again_, false))
        Start();
    // A sheet asked for before the newest request is not shown over it.
    if (outcome.generation == generation_)
        Show(std::move(outcome));
    if (!running_)
        emit busyChanged(false);
}

std::optional<ResultModel::Stamp> ResultModel::StampNow()
{
    // A book let go of for a dialog is not opened again behind it: what
    // is read then is not reused.
    if (book().closed())
        return std::nullopt;
    try {
        return Stamp{book().DataVersion(), book().WritesHere()};
    } catch (const std::exception&) {
        // The sheet's own reading says what is wrong with the book.
        return std::nullopt;
    }
}

ResultSheet ResultModel::SheetNow(const QString& race)
{
    // While a sheet is worked out the one shown may keep only its first
    // rows (KeepOnlyShownRows), and a newer request may see a newer book.
    if (sheet_ && race_ == race && !running_ && shownGeneration_ == generation_ && shownStamp_
        && StampNow() == shownStamp_)
        return *sheet_;
    ++workedOut_;
    return ResultsOf(book(), race);
}

ResultModel::Dropped ResultModel::KeepOnlyShownRows()
{
    Dropped dropped;
    if (!sheet_ || fetched_ >= totalRows())
        return dropped;
    // The rows not handed out yet will not be: the next sheet takes their
    // place. Nothing the view knows of changes.
    const qsizetype ranked = std::min<qsizetype>(fetched_, sheet_->ranked.size());
    QList<SheetRow> shownRanked = sheet_->ranked.first(ranked);
    QList<SheetRow> shownUnranked = sheet_->unranked.first(fetched_ - ranked);
    dropped.ranked = std::exchange(sheet_->ranked, std::move(shownRanked));
    dropped.unranked = std::exchange(sheet_->unranked, std::move(shownUnranked));
    return dropped;
}

void ResultModel::Show(Outcome outcome)
{
    beginResetModel();
    // The old sheet goes before the new one is handed out.
    sheet_.reset();
    sheet_ = std::move(outcome.sheet);
    charts_ = std::move(outcome.charts);
    note_ = std::move(outcome.note);
    race_ = std::move(outcome.race);
    shownGeneration_ = outcome.generation;
    shownStamp_ = outcome.stamp;
    fetched_ = whole() ? totalRows() : std::min(kBatch, totalRows());
    ranked_ = sheet_ ? sheet_->ranked.size() : 0;
    endResetModel();
    emit sheetChanged();
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !sheet_)
        return {};
    const SheetRow& shown = row(index.row());
    const int column = index.column();
    const bool ranked = shown.rank > 0;
    switch (role) {
    case Qt::DisplayRole:
        if (column < 0 || column >= kResultColumnCount)
            return {};
        return ResultCellText(*sheet_, shown, static_cast<ResultColumn>(column));
    case kSortRole: {
        constexpr double kLast = std::numeric_limits<double>::infinity();
        switch (column) {
        case kRank:
            return ranked ? shown.rank : std::numeric_limits<int>::max();
        case kMetres:
            return shown.metres ? static_cast<double>(*shown.metres) : kLast;
        case kArrival:
            return qlonglong{shown.arrival};
        case kSeconds:
            return ranked ? static_cast<double>(shown.effectiveMs) : kLast;
        case kSpeed:
            return ranked ? static_cast<double>(shown.speed) : -kLast;
        default:
            return data(index, Qt::DisplayRole);
        }
    }
    case Qt::TextAlignmentRole:
        switch (column) {
        case kRank:
        case kMetres:
        case kSeconds:
        case kSpeed:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::BackgroundRole:
        if (ranked && shown.rank <= 3)
            return QBrush(kPlaceColours[shown.rank - 1]);
        if (shown.prize)
            return QBrush(kPrizeRow);
        return {};
    case Qt::ForegroundRole:
        if (shown.prize && column == kPrize)
            return QBrush(kPrizeText);
        if (ranked)
            return {};
        return QBrush(column == kNote ? kReasonText : kUnrankedText);
    case Qt::FontRole:
        if ((ranked && shown.rank <= 3) || (shown.prize && column == kPrize)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QString SheetSummary(const ResultSheet& sheet, const QLocale& numbers)
{
    const QString zone = QString::fromUtf8(sheet.zone.id());
    QStringList parts{
        QStringLiteral("司放地：%1（%2，%3）")
            .arg(sheet.releasePlace, AngleText(sheet.releaseCoordinates.longitude),
                 AngleText(sheet.releaseCoordinates.latitude)),
        QStringLiteral("司放：%1 %2").arg(LocalDateTimeText(sheet.release), zone),
    };
    if (sheet.closing)
        parts.append(QStringLiteral("截止：%1").arg(LocalDateTimeText(*sheet.closing)));
    parts.append(QStringLiteral("排名 %1 羽，不排名 %2 羽")
                     .arg(numbers.toString(qlonglong(sheet.ranked.size())),
                          numbers.toString(qlonglong(sheet.unranked.size()))));
    for (const QString& counts :
         {HomedWords(sheet.summary, numbers), PrizeWords(sheet.summary, sheet.prizes, numbers)})
        if (!counts.isEmpty())
            parts.append(counts);
    QString summary = parts.join(QStringLiteral("　"));
    if (sheet.multiDay) {
        QStringList windows;
        for (const SheetDay& day : sheet.days) {
            const QString source = day.official ? QStringLiteral("官方") : QStringLiteral("计算");
            windows.append(day.open ? QStringLiteral("%1 %2（%3）")
                                          .arg(day.date.toString(QStringLiteral("M月d日")),
                                               WindowSpanText(day.date, SheetLocal(sheet, *day.open), SheetLocal(sheet, *day.close)), source)
                                    : QStringLiteral("%1 无飞行窗口（%2）")
                                          .arg(day.date.toString(QStringLiteral("M月d日")), source));
        }
        summary += QStringLiteral("\n多日赛，日出日落参照地 %1；飞行窗口：%2")
                       .arg(sheet.referencePlace, windows.join(QStringLiteral("；")));
    }
    return summary;
}

}  // namespace kongju

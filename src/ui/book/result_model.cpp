#include "ui/book/result_model.hpp"

#include "book/local_time.hpp"
#include "book/results_csv.hpp"
#include "text/race_words.hpp"
#include "ui/book/day_model.hpp"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <exception>
#include <limits>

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
    : BookTableModel(book, std::move(report), QString::fromUtf16(kResultsCsvHeader).split(u','), parent)
{
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !sheet_)
        return 0;
    return static_cast<int>(sheet_->ranked.size() + sheet_->unranked.size());
}

const SheetRow& ResultModel::row(int row) const
{
    const qsizetype ranked = sheet_->ranked.size();
    return row < ranked ? sheet_->ranked[row] : sheet_->unranked[row - ranked];
}

void ResultModel::SetRace(const QString& race)
{
    race_ = race;
    Refresh();
}

void ResultModel::Refresh()
{
    std::optional<ResultSheet> sheet;
    QString note;
    if (race_.isEmpty()) {
        // No race at all, or none selected (after one was deleted).
        note = QStringLiteral("没有选中比赛：在“比赛”页选一场，或新建一场。");
    } else {
        // Shown above the table rather than in a box: it stays true until
        // the race or its places are put right.
        try {
            sheet = book().Results(race_);
        } catch (const std::exception& error) {
            note = QString::fromUtf8(error.what());
        }
    }
    beginResetModel();
    sheet_ = std::move(sheet);
    note_ = note;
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
        return ResultCellText(shown, static_cast<ResultColumn>(column));
    case kSortRole: {
        constexpr double kLast = std::numeric_limits<double>::infinity();
        switch (column) {
        case kRank:
            return ranked ? shown.rank : std::numeric_limits<int>::max();
        case kMetres:
            return shown.metres ? static_cast<double>(*shown.metres) : kLast;
        case kArrival:
            return shown.arrival.toMSecsSinceEpoch();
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
                                               WindowSpanText(day.date, *day.open, *day.close), source)
                                    : QStringLiteral("%1 无飞行窗口（%2）")
                                          .arg(day.date.toString(QStringLiteral("M月d日")), source));
        }
        summary += QStringLiteral("\n多日赛，日出日落参照地 %1；飞行窗口：%2")
                       .arg(sheet.referencePlace, windows.join(QStringLiteral("；")));
    }
    return summary;
}

}  // namespace kongju

// The book window's handlers of the 地点 page: a new place, places
// removed, and rows pasted from a spreadsheet.

#include "ui/book/book_window.hpp"

#include "club/book_error.hpp"
#include "imports/import_summary.hpp"
#include "imports/place_rows.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/place_model.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabWidget>

#include <vector>

namespace kongju {

namespace {

QString PlaceNames(const PlaceModel& places, const QList<int>& rows)
{
    QStringList names;
    for (const int row : rows.mid(0, 5))
        names.append(places.place(row).name);
    QString text = names.join(QStringLiteral("、"));
    if (rows.size() > 5)
        text += QStringLiteral(" 等");
    return text;
}

}  // namespace

void BookWindow::AddPlace()
{
    tabs_->setCurrentIndex(kPlacesTab);
    placeFilter_->clear();
    // The editor still open is done with before the new row is made, so
    // that the new row is the one Esc takes back.
    placeTable_->FinishEditing();
    const int row = places_->AddPlace();
    if (row >= 0)
        placeTable_->GoTo(row, PlaceModel::kName, true);
}

void BookWindow::RemovePlaces()
{
    const QList<int> rows = placeTable_->SelectedRows();
    if (rows.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“地点”页选中要删除的地点"));
    QStringList names;
    for (const int row : rows)
        names.append(places_->place(row).name);
    // What cannot go is said before anything is asked.
    book_->CheckRemovePlaces({names.constData(), static_cast<std::size_t>(names.size())});
    if (Ask(QStringLiteral("删除地点"),
            QStringLiteral("删除 %1 个地点：%2？").arg(Count(rows.size()), PlaceNames(*places_, rows)),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    if (places_->RemovePlaces(rows))
        Status(QStringLiteral("已删除 %1 个地点").arg(Count(rows.size())));
}

void BookWindow::PastePlaces()
{
    // Ctrl+V reaches this action from every tab; only 地点 takes pasted
    // rows, and copied results or races are no places.
    if (tabs_->currentIndex() != kPlacesTab) {
        Status(QStringLiteral("这里不能粘贴：粘贴只用于“地点”页，把从电子表格复制的地点行粘贴进书库"));
        return;
    }
    placeTable_->FinishEditing();
    const QString text = QGuiApplication::clipboard()->text();
    // A selection out of a spreadsheet; more than this is a file for
    // 导入地点, with its progress and its cancel.
    constexpr qsizetype kMostPasted = 64 * 1024 * 1024;
    if (text.size() > kMostPasted)
        throw WindowRefusal(QStringLiteral("剪贴板里的内容太大（超过 64 MiB），请存成 CSV 文件后用“导入地点…”"));
    const auto refused = [](const ImportError& error) {
        QString where;
        if (error.line() > 0)
            where = QStringLiteral("第 %1 行").arg(error.line());
        if (!error.column().isEmpty())
            where += QStringLiteral("“%1”列").arg(error.column());
        return WindowRefusal(QStringLiteral("粘贴的地点%1%2%3，一个也没有写入")
                                 .arg(where, where.isEmpty() ? QString() : QStringLiteral("："), error.reason()));
    };
    std::vector<PlaceRow> rows;
    try {
        rows = ReadPastedPlaceRows(text);
    } catch (const ImportError& error) {
        throw refused(error);
    }
    if (rows.empty())
        throw WindowRefusal(QStringLiteral("剪贴板里没有地点：先在电子表格里选中名称、类型、经度、纬度几列的行，复制后再粘贴"));
    ImportSummary summary;
    try {
        summary = places_->PutPlaces(rows);
    } catch (const ImportError& error) {
        throw refused(error);
    }
    Status(QStringLiteral("粘贴 %1 个地点：新增 %2，更新 %3")
               .arg(summary.added + summary.updated)
               .arg(summary.added)
               .arg(summary.updated));
    if (const int at = places_->RowOf(rows.front().place.name); at >= 0)
        placeTable_->GoTo(at, PlaceModel::kName);
}


}  // namespace kongju

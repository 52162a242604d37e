// The book window's handlers of the 成绩 page: the sheet exported and
// printed, and arrivals added, corrected and removed by hand.

#include "ui/book/book_window.hpp"

#include "results/results_csv.hpp"
#include "results/results_xlsx.hpp"
#include "imports/whole_file.hpp"
#include "report/results_pdf.hpp"
#include "ui/book/arrival_dialog.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/closed_book.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"
#include "ui/book/results_page.hpp"

#include <QDir>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabWidget>

#include <memory>

namespace kongju {

ResultSheet BookWindow::CurrentSheet()
{
    if (currentRace_.isEmpty())
        throw WindowRefusal(QStringLiteral("没有选中比赛，没有成绩"));
    // The book as it is now, not as the table was last drawn: the sheet
    // shown only when nothing has been written since it was worked out.
    return results_->SheetNow(currentRace_);
}

void BookWindow::ExportSheet(SheetFile kind)
{
    const ResultSheet sheet = CurrentSheet();
    struct Kind {
        const char16_t* caption;
        const char16_t* suffix;
        const char16_t* filter;
    };
    const Kind what = kind == SheetFile::Csv    ? Kind{u"导出成绩 CSV", u"csv", u"CSV 文件 (*.csv)"}
                      : kind == SheetFile::Xlsx ? Kind{u"导出成绩 Excel", u"xlsx", u"Excel 工作簿 (*.xlsx)"}
                                                : Kind{u"导出成绩 PDF", u"pdf", u"PDF 文件 (*.pdf)"};
    const QString suffix = QString::fromUtf16(what.suffix);
    const QString path = SaveFileName(QString::fromUtf16(what.caption), QStringLiteral("%1成绩.%2").arg(sheet.race, suffix),
                                      QString::fromUtf16(what.filter), suffix);
    if (path.isEmpty())
        return;
    if (kind == SheetFile::Csv)
        WriteOutputFile(path, ResultsCsv(sheet), book_->path());
    else if (kind == SheetFile::Xlsx)
        WriteOutputFile(path, ResultsXlsx(sheet), book_->path());
    else
        WriteResultsPdf(sheet, path, book_->path());
    // What `kongju results` says of either file.
    Status(QStringLiteral("已导出 %1：%2 名排名，%3 条不排名")
               .arg(QDir::toNativeSeparators(path), Count(static_cast<qint64>(sheet.ranked.size())),
                    Count(static_cast<qint64>(sheet.unranked.size()))));
}

void BookWindow::PaintSheet(const ResultSheet& sheet, QPrinter& printer, const QString& bookPath)
{
    // Called from the print dialogs' signals: nothing may be thrown back.
    Guarded(report_, [&] {
        // "Print to file" is a PDF like the exported one: Qt's printer would
        // name the sheet's ideographs by their radicals (比赛 copied out as
        // ⽐赛), and could write over the book.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            WriteResultsPdf(sheet, printer.outputFileName(), bookPath);
        else
            PaintResultsSheet(sheet, printer);
    });
}

void BookWindow::PrintSheet(SheetPrint how)
{
    const ResultSheet sheet = CurrentSheet();
    const QString bookPath = book_->path();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);  // the sheet keeps its own margins
    printer.setDocName(QStringLiteral("%1 比赛成绩").arg(sheet.race));
    std::unique_ptr<QDialog> dialog;
    if (how == SheetPrint::Preview) {
        auto preview = std::make_unique<QPrintPreviewDialog>(&printer, this);
        preview->setWindowTitle(QStringLiteral("打印预览：%1").arg(sheet.race));
        connect(preview.get(), &QPrintPreviewDialog::paintRequested, this,
                [this, &sheet, &bookPath](QPrinter* target) { PaintSheet(sheet, *target, bookPath); });
        preview->resize(900, 760);
        dialog = std::move(preview);
    } else {
        dialog = std::make_unique<QPrintDialog>(&printer, this);
        dialog->setWindowTitle(QStringLiteral("打印成绩单：%1").arg(sheet.race));
    }
    bool accepted = false;
    {
        // Printing to a file offers a file dialog.
        ClosedBook closed(*this);
        accepted = dialog->exec() == QDialog::Accepted;
        closed.Reopen();
    }
    // The preview has printed from its own button, if it was asked to.
    if (accepted && how == SheetPrint::Printer) {
        PaintSheet(sheet, printer, bookPath);
        Status(QStringLiteral("已送去打印：%1").arg(sheet.race));
    }
}

void BookWindow::AddArrival()
{
    ChangeArrival(static_cast<int>(ArrivalDialog::Kind::Add));
}

void BookWindow::EditArrival()
{
    ChangeArrival(static_cast<int>(ArrivalDialog::Kind::Edit));
}

void BookWindow::RemoveArrival()
{
    ChangeArrival(static_cast<int>(ArrivalDialog::Kind::Remove));
}

void BookWindow::ChangeArrival(int which)
{
    if (readOnlyNote_)
        return;
    const auto kind = static_cast<ArrivalDialog::Kind>(which);
    const QString race = currentRace_;
    if (race.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“比赛”页新建一场比赛，再改它的归巢记录"));
    tabs_->setCurrentIndex(kResultsTab);
    std::optional<ArrivalRow> shown;
    if (kind != ArrivalDialog::Kind::Add) {
        // One bird a dialog: with more picked, the dialog would name one
        // and the others would seem to be taken with it.
        if (resultTable_->SelectedRows().size() > 1) {
            Status(kind == ArrivalDialog::Kind::Remove ? QStringLiteral("一次只能删除一羽，请只选中一羽")
                                                       : QStringLiteral("一次只能更正一羽，请只选中一羽"));
            return;
        }
        const int row = resultsPage_->PickedRow();
        if (row < 0)
            throw WindowRefusal(QStringLiteral("先在“成绩”页选中一羽鸽子"));
        // The table may still show the race chosen before this one.
        if (results_->race() != race)
            throw WindowRefusal(QStringLiteral("“%1”的成绩还在计算：等它显示出来再选一羽鸽子").arg(race));
        shown = book_->ArrivalOf(race, results_->row(row).ring);
        if (!shown)
            throw WindowRefusal(QStringLiteral("环号“%1”已不在这场比赛的归巢记录里：按 F5 刷新后再选")
                                    .arg(results_->row(row).ring));
    }
    QStringList lofts;
    for (int row = 0; row < places_->rowCount(); ++row)
        if (places_->place(row).kind == PlaceKind::Loft)
            lofts.append(places_->place(row).name);
    QString done;
    QStringList notes;  // the book's, such as a loft it does not know
    ArrivalDialog dialog(this, kind, race, lofts, book_->Race(race).setup.zone, shown, report_,
                         [&](const HandArrival& typed) {
                             const std::optional<ArrivalRow> before = book_->ArrivalOf(race, typed.ring);
                             if (kind == ArrivalDialog::Kind::Add) {
                                 notes = book_->AddArrival(race, typed.ring, typed.loft, typed.arrival, typed.reason);
                             } else if (kind == ArrivalDialog::Kind::Remove) {
                                 book_->RemoveArrival(race, typed.ring, typed.reason);
                             } else {
                                 // Only what was changed is given: an edit that changes
                                 // nothing is the book's to refuse.
                                 const bool loft = !before || before->loft != typed.loft;
                                 const bool time = !before || before->arrival != typed.arrival;
                                 notes = book_->EditArrival(race, typed.ring,
                                                            loft || !time ? std::optional(typed.loft) : std::nullopt,
                                                            time || !loft ? std::optional(typed.arrival) : std::nullopt,
                                                            typed.reason);
                             }
                             Record(ArrivalChanged(race, typed.ring, before, book_->ArrivalOf(race, typed.ring),
                                                   typed.reason));
                             done = typed.ring;
                         });
    if (dialog.exec() != QDialog::Accepted || done.isEmpty())
        return;
    // The race's count of arrivals (its 归巢记录 cell and the status bar's
    // 本场归巢) is read again with its sheet.
    races_->Refresh();
    SelectRace(race, true);
    const QString verb = kind == ArrivalDialog::Kind::Add    ? QStringLiteral("添加")
                         : kind == ArrivalDialog::Kind::Edit ? QStringLiteral("更正")
                                                             : QStringLiteral("删除");
    notes.prepend(QStringLiteral("已%1环号“%2”的归巢，记入更正记录").arg(verb, done));
    Status(notes.join(u'；'));
}


}  // namespace kongju

// The book window's imports: places, a race's arrivals and entries, and
// the calculator's saved origin, each from a file chosen in its dialog.

#include "ui/book/book_window.hpp"

#include "club/book_error.hpp"
#include "imports/import_summary.hpp"
#include "imports/saved_origin.hpp"
#include "imports/text_encoding.hpp"
#include "text/std_text.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/closed_book.hpp"
#include "ui/book/encoding_dialog.hpp"
#include "ui/book/import_progress.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"

#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTabWidget>

#include <utility>

namespace kongju {

namespace {

// The importers read CSV and Excel alike (by what is in the file): both
// are offered at once, and each alone.
const QString kTableFilter = QStringLiteral(
    "表格文件 (*.csv *.CSV *.txt *.xlsx *.XLSX *.xls *.XLS);;CSV 文件 (*.csv *.CSV *.txt);;"
    "Excel 工作簿 (*.xlsx *.XLSX *.xls *.XLS);;所有文件 (*)");

}  // namespace

struct BookWindow::ChosenFile {
    QString path;
    QByteArray bytes;
    CsvEncoding encoding;
};

std::optional<BookWindow::ChosenFile> BookWindow::ChooseCsv(const QString& caption)
{
    ClosedBook closed(*this);
    const QString path = OpenFileName(caption, kTableFilter);
    if (path.isEmpty())
        return std::nullopt;
    // Read before the book is opened again: the file might be the book.
    QByteArray bytes = ReadCsvFile(path);
    const std::optional<CsvEncoding> encoding = ChooseEncoding(this, QFileInfo(path).fileName(), bytes);
    if (!encoding)
        return std::nullopt;
    closed.Reopen();
    return ChosenFile{path, std::move(bytes), *encoding};
}

std::optional<ImportSummary> BookWindow::Import(
    const ChosenFile& file, const QString& label, int tab,
    const std::function<ImportSummary(Book&, const QByteArray&, const ImportProgress&, CsvEncoding)>& import)
{
    std::optional<ImportSummary> summary;
    // No refresh may read the book while the import's transaction is open:
    // the progress dialog lets the window's events through.
    const QScopedValueRollback importing(importing_, true);
    // A book in memory is seen by its own connection only; any other is
    // written by the import's thread through one of that thread's own (Qt's
    // connections belong to the thread that opened them).
    const bool ownThread = book_->path() != QStringLiteral(":memory:");
    try {
        summary = ImportWithProgress(
            this, label, environment_.progressDelayMs, ownThread,
            [&, path = book_->path(), known = book_->file()](const ImportProgress& progress) {
                if (!ownThread)
                    return import(*book_, file.bytes, progress, file.encoding);
                Book book(path, OpenMode::AsAllowed);
                // The window's book, not another file put at its path since.
                book.ExpectFile(known);
                return import(book, file.bytes, progress, file.encoding);
            },
            [&] {
                // The import has committed. The tables are read again under
                // the same dialog, so that nothing is clicked meanwhile; the
                // results follow on their own thread, the old ones shown
                // until then.
                importing_ = false;
                // An import is no step, and what it replaced no step may
                // put back.
                ClearUndo();
                RefreshAll();
                tabs_->setCurrentIndex(tab);
            });
    } catch (const ImportCancelled& cancelled) {
        Status(FromStd(cancelled.what()));
    } catch (const ImportError& error) {
        throw ImportErrorIn(file.path, error);
    }
    return summary;
}

void BookWindow::ImportPlaces()
{
    const std::optional<ChosenFile> file = ChooseCsv(QStringLiteral("导入地点"));
    if (!file)
        return;
    const auto summary = Import(*file, QStringLiteral("正在导入地点…"), kPlacesTab,
                                [](Book& book, const QByteArray& bytes, const ImportProgress& progress, CsvEncoding encoding) {
                                    return book.ImportPlaces(bytes, progress, encoding);
                                });
    if (summary)
        Status(PlacesImportedText(*summary, locale_));
}

void BookWindow::ImportArrivals()
{
    const QString race = currentRace_;
    if (race.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“比赛”页新建一场比赛，再导入它的归巢记录"));
    const std::optional<ChosenFile> file = ChooseCsv(QStringLiteral("导入“%1”的归巢记录").arg(race));
    if (!file)
        return;
    bool replace = false;
    if (const int clocked = book_->Race(race).arrivals; clocked > 0) {
        // A race with hand changes cannot be replaced whole (the book
        // refuses it): the question says so, and does not offer it.
        const qint64 changes = static_cast<qint64>(book_->ArrivalChanges(race).size());
        QString question = QStringLiteral("比赛“%1”已有 %2 条归巢记录。%3 里的记录：")
                               .arg(race, Count(clocked), QFileInfo(file->path).fileName());
        if (changes > 0)
            question = QStringLiteral("比赛“%1”已有 %2 条归巢记录和 %3 条更正记录，不能整批替换"
                                      "（替换会撤掉这些更正而不留记录）。%4 里的记录：")
                           .arg(race, Count(clocked), Count(changes), QFileInfo(file->path).fileName());
        const int answer = Ask(QStringLiteral("导入归巢记录"), question,
                               {QStringLiteral("替换原有记录(&R)"), QStringLiteral("追加(&A)"), QStringLiteral("取消(&C)")},
                               changes > 0 ? 0 : -1);
        if (answer != 0 && answer != 1)
            return;
        replace = answer == 0;
    }
    const auto summary = Import(*file, QStringLiteral("正在导入“%1”的归巢记录…").arg(race), kResultsTab,
                                [&race, replace](Book& book, const QByteArray& bytes, const ImportProgress& progress,
                                                 CsvEncoding encoding) {
                                    return book.ImportArrivals(race, bytes, replace, progress, encoding);
                                });
    if (!summary)
        return;
    // The status bar has one line for what the command line prints on two.
    Status(ArrivalsImportedLines(*summary, replace, locale_).join(QStringLiteral("；")));
}

void BookWindow::ImportEntries()
{
    const QString race = currentRace_;
    if (race.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“比赛”页新建一场比赛，再导入它的参赛登记"));
    const std::optional<ChosenFile> file = ChooseCsv(QStringLiteral("导入“%1”的参赛登记").arg(race));
    if (!file)
        return;
    bool replace = false;
    if (const int entered = book_->Race(race).entries; entered > 0) {
        const int answer = Ask(QStringLiteral("导入参赛登记"),
                               QStringLiteral("比赛“%1”已登记参赛 %2 羽。%3 里的登记：")
                                   .arg(race, Count(entered), QFileInfo(file->path).fileName()),
                               {QStringLiteral("替换原有登记"), QStringLiteral("追加"), QStringLiteral("取消")});
        if (answer != 0 && answer != 1)
            return;
        replace = answer == 0;
    }
    const auto summary = Import(*file, QStringLiteral("正在导入“%1”的参赛登记…").arg(race), kResultsTab,
                                [&race, replace](Book& book, const QByteArray& bytes, const ImportProgress& progress,
                                                 CsvEncoding encoding) {
                                    return book.ImportEntries(race, bytes, replace, progress, encoding);
                                });
    if (summary)
        Status(EntriesImportedText(*summary, replace, locale_));
}

void BookWindow::ImportOrigin()
{
    // The saved origin first: no name is asked for what is not there.
    Place origin = environment_.savedOrigin ? environment_.savedOrigin(QString()) : SavedOrigin(QString());
    const QString title = QStringLiteral("存入计算窗口的始发地");
    const QString label = QStringLiteral("计算窗口保存的始发地坐标存成鸽舍，名称：");
    const std::optional<QString> typed =
        environment_.askText ? environment_.askText(this, title, label, QStringLiteral("我的鸽舍"))
                             : [&]() -> std::optional<QString> {
            bool ok = false;
            const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal,
                                                       QStringLiteral("我的鸽舍"), &ok);
            return ok ? std::optional(text) : std::nullopt;
        }();
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString name = typed->trimmed();
    origin.name = name;
    if (const int existing = places_->RowOf(name); existing >= 0) {
        // The place keeps its kind: a release point stays one. Only its
        // coordinates change, and the question says what that reaches.
        origin.kind = places_->place(existing).kind;
        const PlaceUse use = book_->CoordinateUse(name);
        QString question = QStringLiteral("地点“%1”已经有了（%2）。把它的坐标换成计算窗口的始发地坐标（%3，%4）吗？它仍是%2。")
                               .arg(name, KindWords(origin.kind), AngleText(origin.coordinates->longitude),
                                    AngleText(origin.coordinates->latitude));
        if (use.races > 0)
            question += QStringLiteral("这会改变 %1 场比赛、%2 条归巢记录的成绩。").arg(Count(use.races), Count(use.arrivals));
        if (Ask(title, question, {QStringLiteral("替换坐标"), QStringLiteral("取消")}) != 0)
            return;
        const Place before = places_->place(existing);
        book_->UpdatePlace(name, origin);
        Record(PlaceEdited(*book_, before, name, QStringLiteral("坐标")));
    } else {
        book_->AddPlace(origin);
        Record(PlaceAdded(*book_, name));
    }
    Status(QStringLiteral("%1“%2”：%3，%4")
               .arg(KindWords(origin.kind), name, AngleText(origin.coordinates->longitude),
                    AngleText(origin.coordinates->latitude)));
    RefreshAll();
    tabs_->setCurrentIndex(kPlacesTab);
    if (const int at = places_->RowOf(name); at >= 0)
        placeTable_->GoTo(at, PlaceModel::kName);
}


}  // namespace kongju

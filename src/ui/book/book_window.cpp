#include "ui/book/book_window.hpp"

#include "ui/book/encoding_dialog.hpp"

#include "book/book_error.hpp"
#include "book/import_summary.hpp"
#include "book/saved_origin.hpp"
#include "book/whole_file.hpp"
#include "report/results_pdf.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/chart_view.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/encoding_dialog.hpp"
#include "ui/book/import_progress.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kongju {

namespace {

const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv *.CSV *.txt);;所有文件 (*)");

enum Tab { kPlacesTab, kRacesTab, kResultsTab };

QLineEdit* FilterBox(const QString& placeholder)
{
    auto* box = new QLineEdit;
    box->setPlaceholderText(placeholder);
    box->setClearButtonEnabled(true);
    box->setMinimumWidth(180);
    box->setMaximumWidth(260);
    return box;
}

QToolButton* Button(QAction* action)
{
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumHeight(28);
    return button;
}

// A row of buttons, then the filter box at the right.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> left, QLineEdit* filter)
{
    auto* row = new QHBoxLayout;
    for (QWidget* widget : left) {
        if (widget)
            row->addWidget(widget);
        else
            row->addSpacing(12);
    }
    row->addStretch(1);
    if (filter) {
        row->addWidget(new QLabel(QStringLiteral("筛选：")));
        row->addWidget(filter);
    }
    return row;
}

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

QPointer<BookWindow>& OpenWindow()
{
    static QPointer<BookWindow> window;
    return window;
}

// The environment's question, or a question box with one button per answer
// (the last one cancels); the index of the answer, -1 when dismissed. Enter
// takes `preferred`, by default the last answer: the one that changes
// nothing, so that no key pressed in haste deletes or replaces.
int AskUser(QWidget* parent, const BookWindowEnvironment& environment, const QString& title,
            const QString& question, const QStringList& answers, qsizetype preferred = -1)
{
    if (environment.ask)
        return environment.ask(parent, title, question, answers);
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const bool last = i + 1 == answers.size() && answers.size() > 1;
        buttons.append(box.addButton(answers[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(preferred < 0 ? buttons.back() : buttons.at(preferred)));
    if (answers.size() > 1)
        box.setEscapeButton(buttons.back());
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

}  // namespace

BookWindow::BookWindow(std::unique_ptr<Book> book, BookWindowEnvironment environment, QWidget* parent)
    : QMainWindow(parent), book_(std::move(book)), environment_(std::move(environment)), folder_(QDir::homePath())
{
    setObjectName(QStringLiteral("BookWindow"));
    setWindowTitle(QStringLiteral("比赛记录"));
    report_ = environment_.reportError ? environment_.reportError : ModalErrorReporter(this);
    {
        // The tables read the book as they are made, and all again below.
        const QScopedValueRollback gather(gathering_, true);
        BuildActions();
        BuildTabs();
        BuildMenus();
        Connect();
        // Han characters in the simplified Chinese forms even where the
        // desktop's language does not ask for them.
        QFont face = font();
        face.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                          QStringLiteral("WenQuanYi Micro Hei"), face.family()});
        setFont(face);
        auto* where = new QLabel(
            QStringLiteral("书库：%1").arg(QDir::toNativeSeparators(QFileInfo(book_->path()).absoluteFilePath())));
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addPermanentWidget(where);
        if (book_->readOnly())
            ShowReadOnly();
        resize(1040, 660);
        Run(&BookWindow::RefreshAll);
    }
    ReportGathered();
}

void BookWindow::ShowReadOnly()
{
    setWindowTitle(QStringLiteral("比赛记录（只读）"));
    readOnlyNote = new QLabel(QStringLiteral("只读：这个书库（或它所在的文件夹）不可写，只能查看、导出和打印；"
                                             "要修改，请先把它改为可写，再打开"));
    readOnlyNote->setObjectName(QStringLiteral("readOnlyNote"));
    readOnlyNote->setStyleSheet(QStringLiteral("color: #a03020;"));
    statusBar()->addWidget(readOnlyNote, 1);
    for (BookTable* table : {placeTable, raceTable, dayTable})
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (QAction* action : WriteActions())
        action->setEnabled(false);
}

QList<QAction*> BookWindow::WriteActions() const
{
    return {importPlacesAction, importArrivalsAction, importOriginAction, addPlaceAction,
            removePlacesAction, addRaceAction,        removeRaceAction,   useComputedAction};
}

BookWindow::~BookWindow() = default;

void BookWindow::BuildActions()
{
    const auto action = [this](const QString& text, const QKeySequence& shortcut, const QString& tip,
                               void (BookWindow::*handler)()) {
        auto* made = new QAction(text, this);
        made->setShortcut(shortcut);
        made->setStatusTip(tip);
        made->setToolTip(tip);
        connect(made, &QAction::triggered, this, [this, handler] { Run(handler); });
        return made;
    };
    importPlacesAction = action(QStringLiteral("导入地点…"), QKeySequence(Qt::CTRL | Qt::Key_I),
                                QStringLiteral("从 CSV 导入鸽舍和司放地（名称,类型,经度,纬度）；同名的地点更新坐标"),
                                &BookWindow::ImportPlaces);
    importArrivalsAction = action(QStringLiteral("导入归巢记录…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
                                  QStringLiteral("从 CSV 导入所选比赛的归巢记录（环号,鸽舍,归巢时间）"),
                                  &BookWindow::ImportArrivals);
    importOriginAction = action(QStringLiteral("存入计算窗口的始发地…"), QKeySequence(),
                                QStringLiteral("把计算窗口保存的始发地坐标存成一个鸽舍"), &BookWindow::ImportOrigin);
    exportCsvAction = action(QStringLiteral("导出成绩 CSV…"), QKeySequence(Qt::CTRL | Qt::Key_E),
                             QStringLiteral("把所选比赛的成绩存成 CSV（UTF-8，电子表格可直接打开）"),
                             &BookWindow::ExportCsv);
    exportPdfAction = action(QStringLiteral("导出成绩 PDF…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                             QStringLiteral("把所选比赛的成绩单存成 PDF"), &BookWindow::ExportPdf);
    printPreviewAction = action(QStringLiteral("打印预览…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                                QStringLiteral("预览所选比赛的成绩单"), &BookWindow::PrintPreview);
    printAction = action(QStringLiteral("打印…"), QKeySequence::Print, QStringLiteral("打印所选比赛的成绩单"),
                         &BookWindow::Print);
    closeAction = new QAction(QStringLiteral("关闭"), this);
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    addPlaceAction = action(QStringLiteral("添加地点"), QKeySequence(Qt::CTRL | Qt::Key_N),
                            QStringLiteral("添加一行地点，直接在表格里填名称和坐标"), &BookWindow::AddPlace);
    removePlacesAction = action(QStringLiteral("删除地点"), QKeySequence(),
                                QStringLiteral("删除选中的地点（比赛用到的不能删）"), &BookWindow::RemovePlaces);
    addRaceAction = action(QStringLiteral("新建比赛"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                           QStringLiteral("添加一场比赛，直接在表格里改司放地和时间"), &BookWindow::AddRace);
    removeRaceAction = action(QStringLiteral("删除比赛"), QKeySequence(),
                              QStringLiteral("删除所选比赛和它的归巢记录"), &BookWindow::RemoveRace);
    useComputedAction = action(QStringLiteral("恢复计算值"), QKeySequence(),
                               QStringLiteral("这一天不用官方时间，改用计算的日出日落"), &BookWindow::UseComputed);
    refreshAction = action(QStringLiteral("刷新"), QKeySequence::Refresh,
                           QStringLiteral("重新读取书库（命令行或别的程序改过之后）"), &BookWindow::RefreshAll);
}

void BookWindow::BuildTabs()
{
    tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    setCentralWidget(tabs);

    const ErrorReporter report = [this](const QString& message) { Report(message); };
    // 地点
    places = new PlaceModel(*book_, report, this);
    placeFilter = FilterBox(QStringLiteral("名称、类型或坐标"));
    placeTable = new BookTable(places, placeFilter);
    placeTable->setObjectName(QStringLiteral("placeTable"));
    auto* placePage = new QWidget;
    auto* placeLayout = new QVBoxLayout(placePage);
    placeLayout->addLayout(ButtonRow({Button(addPlaceAction), Button(removePlacesAction), nullptr,
                                      Button(importPlacesAction), Button(importOriginAction)},
                                     placeFilter));
    placeLayout->addWidget(placeTable);
    tabs->addTab(placePage, QStringLiteral("地点"));

    // 比赛, with the days of the race the 成绩 tab shows
    results = new ResultModel(*book_, report, this);
    races = new RaceModel(*book_, report, this);
    raceFilter = FilterBox(QStringLiteral("比赛、司放地或时间"));
    raceTable = new BookTable(races, raceFilter);
    raceTable->setObjectName(QStringLiteral("raceTable"));
    days = new DayModel(*book_, report, *results, this);
    dayTable = new BookTable(days, nullptr);
    dayTable->setObjectName(QStringLiteral("dayTable"));
    dayTable->setSortingEnabled(false);
    dayNote = new QLabel;
    dayNote->setWordWrap(true);
    auto* dayBox = new QGroupBox(QStringLiteral("日出日落与飞行窗口（多日赛）"));
    auto* dayLayout = new QVBoxLayout(dayBox);
    dayLayout->addWidget(dayNote);
    dayLayout->addWidget(dayTable);
    dayLayout->addLayout(ButtonRow({Button(useComputedAction)}, nullptr));
    auto* raceSplit = new QSplitter(Qt::Vertical);
    raceSplit->addWidget(raceTable);
    raceSplit->addWidget(dayBox);
    raceSplit->setStretchFactor(0, 3);
    raceSplit->setStretchFactor(1, 2);
    auto* racePage = new QWidget;
    auto* raceLayout = new QVBoxLayout(racePage);
    raceLayout->addLayout(
        ButtonRow({Button(addRaceAction), Button(removeRaceAction)}, raceFilter));
    raceLayout->addWidget(raceSplit);
    tabs->addTab(racePage, QStringLiteral("比赛"));

    // 成绩
    resultFilter = FilterBox(QStringLiteral("环号、鸽舍或备注"));
    resultTable = new BookTable(results, resultFilter);
    resultTable->setObjectName(QStringLiteral("resultTable"));
    resultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    raceChoice = new QComboBox;
    raceChoice->setMinimumContentsLength(12);
    raceChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    resultSummary = new QLabel;
    resultSummary->setWordWrap(true);
    resultSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    arrivalChart = new ChartView(QStringLiteral("归巢进度（计名次的鸽子）"));
    speedChart = new ChartView(QStringLiteral("分速分布"));
    auto* charts = new QWidget;
    auto* chartLayout = new QHBoxLayout(charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(arrivalChart);
    chartLayout->addWidget(speedChart);
    auto* resultSplit = new QSplitter(Qt::Vertical);
    resultSplit->addWidget(resultTable);
    resultSplit->addWidget(charts);
    resultSplit->setStretchFactor(0, 3);
    resultSplit->setStretchFactor(1, 2);
    resultSplit->setChildrenCollapsible(true);
    auto* resultPage = new QWidget;
    auto* resultLayout = new QVBoxLayout(resultPage);
    resultLayout->addLayout(ButtonRow({new QLabel(QStringLiteral("比赛：")), raceChoice, nullptr,
                                       Button(importArrivalsAction), Button(exportCsvAction),
                                       Button(exportPdfAction), Button(printPreviewAction), Button(printAction)},
                                      resultFilter));
    resultLayout->addWidget(resultSummary);
    resultLayout->addWidget(resultSplit);
    tabs->addTab(resultPage, QStringLiteral("成绩"));

    // Only the results' last column, 备注, takes the room that is left.
    for (BookTable* table : {placeTable, raceTable, dayTable})
        table->horizontalHeader()->setStretchLastSection(false);
}

void BookWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addActions({importPlacesAction, importArrivalsAction, importOriginAction});
    file->addSeparator();
    file->addActions({exportCsvAction, exportPdfAction, printPreviewAction, printAction});
    file->addSeparator();
    file->addAction(closeAction);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    edit->addActions({addPlaceAction, removePlacesAction});
    edit->addSeparator();
    edit->addActions({addRaceAction, removeRaceAction, useComputedAction});
    edit->addSeparator();
    edit->addAction(refreshAction);
}

void BookWindow::Connect()
{
    places->SetConfirm([this](const QString& question) {
        return Ask(QStringLiteral("改动坐标"), question, {QStringLiteral("保存新坐标"), QStringLiteral("取消")}) == 0;
    });
    // 恢复计算值 only where there is an official time to drop.
    const auto dayActions = [this] {
        const int row = dayTable->CurrentRow();
        useComputedAction->setEnabled(row >= 0 && row < days->rowCount() && days->official(row) && !readOnlyNote);
    };
    connect(dayTable->selectionModel(), &QItemSelectionModel::currentChanged, this, dayActions);
    connect(days, &QAbstractItemModel::modelReset, this, dayActions);
    connect(days, &QAbstractItemModel::dataChanged, this, dayActions);
    dayActions();
    // An edit anywhere may change the race's results.
    connect(places, &BookTableModel::edited, this, [this] {
        races->Refresh();
        FillRaceChoice();
        SelectRace(currentRace_, true);
    });
    connect(races, &RaceModel::renamed, this, [this](const QString& from, const QString& to) {
        if (currentRace_ == from)
            currentRace_ = to;
    });
    connect(races, &BookTableModel::edited, this, [this] {
        FillRaceChoice();
        SelectRace(currentRace_, true);
    });
    connect(days, &DayModel::noteChanged, this, [this](const QString& note) {
        dayNote->setText(note);
        dayNote->setVisible(!note.isEmpty());
        dayTable->setVisible(note.isEmpty());
    });
    connect(results, &ResultModel::sheetChanged, this, &BookWindow::ShowResultsState);
    connect(raceTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    SelectRace(races->race(raceTable->proxy()->mapToSource(current).row()).setup.name);
            });
    connect(raceChoice, &QComboBox::activated, this, [this](int index) { SelectRace(raceChoice->itemText(index)); });
}

void BookWindow::Run(void (BookWindow::*handler)())
{
    const QScopedValueRollback busy(handling_, true);
    Guarded(report_, [this, handler] { (this->*handler)(); });
}

void BookWindow::Status(const QString& message)
{
    statusBar()->showMessage(message, 15000);
}

void BookWindow::Report(const QString& message)
{
    if (!gathering_)
        report_(message);
    else if (gathered_.isEmpty())
        gathered_ = message;
}

void BookWindow::ReportGathered()
{
    if (!gathered_.isEmpty())
        report_(std::exchange(gathered_, QString()));
}

void BookWindow::FillRaceChoice()
{
    const QSignalBlocker quiet(raceChoice);
    raceChoice->clear();
    for (int row = 0; row < races->rowCount(); ++row)
        raceChoice->addItem(races->race(row).setup.name);
    raceChoice->setCurrentIndex(raceChoice->findText(currentRace_));
}

void BookWindow::SelectRace(const QString& race, bool again)
{
    if (race == currentRace_ && !again)
        return;
    currentRace_ = race;
    {
        const QSignalBlocker quiet(raceChoice);
        raceChoice->setCurrentIndex(raceChoice->findText(race));
    }
    const int row = races->RowOf(race);
    if (row >= 0 && raceTable->CurrentRow() != row)
        raceTable->GoTo(row, RaceModel::kName);
    removeRaceAction->setEnabled(row >= 0 && !readOnlyNote);
    results->SetRace(race);
}

void BookWindow::ShowResultsState()
{
    const auto& sheet = results->sheet();
    if (sheet) {
        resultSummary->setStyleSheet(QString());
        resultSummary->setText(SheetSummary(*sheet));
    } else {
        resultSummary->setStyleSheet(results->race().isEmpty() ? QString()
                                                               : QStringLiteral("color: #a03020;"));
        resultSummary->setText(results->note());
    }
    for (QAction* action : {exportCsvAction, exportPdfAction, printPreviewAction, printAction})
        action->setEnabled(sheet.has_value());
    importArrivalsAction->setEnabled(!currentRace_.isEmpty() && !readOnlyNote);
    if (!sheet) {
        arrivalChart->SetPainting(nullptr);
        speedChart->SetPainting(nullptr);
        return;
    }
    const QFont font = SheetFont(8);
    arrivalChart->SetPainting([data = ArrivalChartOf(*sheet), font](QPainter& painter, const QRectF& rect) {
        PaintArrivalChart(painter, rect, data, font);
    });
    speedChart->SetPainting([speeds = RankedSpeeds(*sheet), font](QPainter& painter, const QRectF& rect) {
        PaintSpeedChart(painter, rect, speeds, font);
    });
}

ResultSheet BookWindow::CurrentSheet()
{
    if (currentRace_.isEmpty())
        throw BookError(QStringLiteral("没有选中比赛，没有成绩"));
    // The book as it is now, not as the table was last drawn.
    return book_->Results(currentRace_);
}

void BookWindow::RefreshAll()
{
    if (importing_)
        return;
    // Saving an open editor is the user's edit, not part of the reading.
    for (BookTable* table : {placeTable, raceTable, dayTable})
        table->FinishEditing();
    const bool outermost = !gathering_;
    {
        const QScopedValueRollback gather(gathering_, true);
        Guarded([this](const QString& message) { Report(message); }, [this] {
            seenVersion_ = book_->DataVersion();
            places->Refresh();
            races->Refresh();
            QString race = currentRace_;
            if (races->RowOf(race) < 0)
                race = races->rowCount() > 0 ? races->race(races->rowCount() - 1).setup.name : QString();
            currentRace_ = race;
            FillRaceChoice();
            SelectRace(race, true);
        });
    }
    if (outermost)
        ReportGathered();
}

QString BookWindow::OpenFileName(const QString& caption, const QString& filter)
{
    // The dialog may open the book's own files (Book::Close says why).
    book_->Close();
    const QString path = environment_.openFileName
                             ? environment_.openFileName(this, caption, folder_, filter)
                             : QFileDialog::getOpenFileName(this, caption, folder_, filter);
    if (path.isEmpty())
        Resync();
    else
        folder_ = QFileInfo(path).absolutePath();
    return path;
}

QString BookWindow::SaveFileName(const QString& caption, const QString& suggested, const QString& filter)
{
    const QString start = QDir(folder_).filePath(suggested);
    book_->Close();
    const QString path = environment_.saveFileName ? environment_.saveFileName(this, caption, start, filter)
                                                   : QFileDialog::getSaveFileName(this, caption, start, filter);
    Resync();
    if (path.isEmpty())
        return path;
    folder_ = QFileInfo(path).absolutePath();
    // Before the export is made, as the command line does.
    CheckOutputFile(path, book_->path());
    return path;
}

int BookWindow::Ask(const QString& title, const QString& question, const QStringList& answers)
{
    return AskUser(this, environment_, title, question, answers);
}

std::optional<ImportSummary> BookWindow::Import(
    const QString& path, const QByteArray& bytes, const QString& label, int tab,
    const std::function<ImportSummary(const QByteArray&, const ImportProgress&)>& import)
{
    Resync();
    std::optional<ImportSummary> summary;
    // No refresh may read the book while the import's transaction is open:
    // the progress dialog lets the window's events through.
    const QScopedValueRollback importing(importing_, true);
    try {
        summary = ImportWithProgress(
            this, label, environment_.progressDelayMs,
            [&](const ImportProgress& progress) { return import(bytes, progress); },
            [&] {
                // The import has committed. Shown under the same dialog: the
                // results of a big race take a while, and nothing may be
                // clicked meanwhile.
                importing_ = false;
                RefreshAll();
                tabs->setCurrentIndex(tab);
            });
    } catch (const ImportCancelled& cancelled) {
        Status(QString::fromUtf8(cancelled.what()));
    } catch (const ImportError& error) {
        throw ImportErrorIn(path, error);
    }
    return summary;
}

void BookWindow::ImportPlaces()
{
    const QString path = OpenFileName(QStringLiteral("导入地点"), kCsvFilter);
    if (path.isEmpty())
        return;
    const QByteArray bytes = ReadWholeFile(path);
    const std::optional<CsvEncoding> encoding = ChooseEncoding(this, QFileInfo(path).fileName(), bytes);
    if (!encoding)
        return;
    const auto summary = Import(path, bytes, QStringLiteral("正在导入地点…"), kPlacesTab,
                                [this, encoding](const QByteArray& bytes, const ImportProgress& progress) {
                                    return book_->ImportPlaces(bytes, progress, *encoding);
                                });
    if (summary)
        Status(PlacesImportedText(*summary));
}

void BookWindow::ImportArrivals()
{
    const QString race = currentRace_;
    if (race.isEmpty())
        throw BookError(QStringLiteral("先在“比赛”页新建一场比赛，再导入它的归巢记录"));
    const QString path = OpenFileName(QStringLiteral("导入“%1”的归巢记录").arg(race), kCsvFilter);
    if (path.isEmpty())
        return;
    // Read before the book is opened again: the file might be the book.
    const QByteArray bytes = ReadWholeFile(path);
    const std::optional<CsvEncoding> encoding = ChooseEncoding(this, QFileInfo(path).fileName(), bytes);
    if (!encoding)
        return;
    bool replace = false;
    if (const int clocked = book_->Race(race).arrivals; clocked > 0) {
        const int answer = Ask(QStringLiteral("导入归巢记录"),
                               QStringLiteral("比赛“%1”已有 %2 条归巢记录。%3 里的记录：")
                                   .arg(race)
                                   .arg(clocked)
                                   .arg(QFileInfo(path).fileName()),
                               {QStringLiteral("替换原有记录"), QStringLiteral("追加"), QStringLiteral("取消")});
        if (answer != 0 && answer != 1)
            return;
        replace = answer == 0;
    }
    const auto summary = Import(path, bytes, QStringLiteral("正在导入“%1”的归巢记录…").arg(race), kResultsTab,
                                [this, &race, replace, encoding](const QByteArray& bytes,
                                                                  const ImportProgress& progress) {
                                    return book_->ImportArrivals(race, bytes, replace, progress, *encoding);
                                });
    if (!summary)
        return;
    // The status bar has one line for what the command line prints on two.
    Status(ArrivalsImportedLines(*summary, replace).join(QStringLiteral("；")));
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
    if (const int existing = places->RowOf(name); existing >= 0) {
        // The place keeps its kind: a release point stays one. Only its
        // coordinates change, and the question says what that reaches.
        origin.kind = places->place(existing).kind;
        const PlaceUse use = book_->CoordinateUse(name);
        QString question = QStringLiteral("地点“%1”已经有了（%2）。把它的坐标换成计算窗口的始发地坐标（%3，%4）吗？它仍是%2。")
                               .arg(name, KindWords(origin.kind), AngleText(origin.coordinates->longitude),
                                    AngleText(origin.coordinates->latitude));
        if (use.races > 0)
            question += QStringLiteral("这会改变 %1 场比赛、%2 条归巢记录的成绩。").arg(use.races).arg(use.arrivals);
        if (Ask(title, question, {QStringLiteral("替换坐标"), QStringLiteral("取消")}) != 0)
            return;
        book_->UpdatePlace(name, origin);
    } else {
        book_->AddPlace(origin);
    }
    Status(QStringLiteral("%1“%2”：%3，%4")
               .arg(KindWords(origin.kind), name, AngleText(origin.coordinates->longitude),
                    AngleText(origin.coordinates->latitude)));
    RefreshAll();
    tabs->setCurrentIndex(kPlacesTab);
    if (const int at = places->RowOf(name); at >= 0)
        placeTable->GoTo(at, PlaceModel::kName);
}

void BookWindow::ExportCsv()
{
    const ResultSheet sheet = CurrentSheet();
    const QString path = SaveFileName(QStringLiteral("导出成绩 CSV"),
                                      QStringLiteral("%1成绩.csv").arg(sheet.race),
                                      QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    WriteOutputFile(path, ResultsCsv(sheet), book_->path());
    Status(QStringLiteral("已导出 %1：%2 名排名，%3 条不排名")
               .arg(QDir::toNativeSeparators(path))
               .arg(sheet.ranked.size())
               .arg(sheet.unranked.size()));
}

void BookWindow::ExportPdf()
{
    const ResultSheet sheet = CurrentSheet();
    const QString path = SaveFileName(QStringLiteral("导出成绩 PDF"),
                                      QStringLiteral("%1成绩.pdf").arg(sheet.race),
                                      QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    WriteResultsPdf(sheet, path, book_->path());
    Status(QStringLiteral("已导出 %1").arg(QDir::toNativeSeparators(path)));
}

void BookWindow::PaintSheet(const ResultSheet& sheet, QPagedPaintDevice& device)
{
    // Called from the print dialogs' signals: nothing may be thrown back.
    Guarded(report_, [&] { PaintResultsSheet(sheet, device); });
}

void BookWindow::PrintPreview()
{
    const ResultSheet sheet = CurrentSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);  // the sheet keeps its own margins
    printer.setDocName(QStringLiteral("%1 比赛成绩").arg(sheet.race));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览：%1").arg(sheet.race));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, &sheet](QPrinter* target) { PaintSheet(sheet, *target); });
    // Printing to a file offers a file dialog (Book::Close says why).
    book_->Close();
    preview.resize(900, 760);
    preview.exec();
    Resync();
}

void BookWindow::Print()
{
    const ResultSheet sheet = CurrentSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("%1 比赛成绩").arg(sheet.race));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印成绩单：%1").arg(sheet.race));
    book_->Close();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    Resync();
    if (accepted) {
        PaintSheet(sheet, printer);
        Status(QStringLiteral("已送去打印：%1").arg(sheet.race));
    }
}

void BookWindow::Resync()
{
    seenVersion_ = book_->DataVersion();
}

void BookWindow::AddPlace()
{
    tabs->setCurrentIndex(kPlacesTab);
    placeFilter->clear();
    // The editor still open is done with before the new row is made, so
    // that the new row is the one Esc takes back.
    placeTable->FinishEditing();
    const int row = places->AddPlace();
    if (row >= 0)
        placeTable->GoTo(row, PlaceModel::kName, true);
}

void BookWindow::RemovePlaces()
{
    const QList<int> rows = placeTable->SelectedRows();
    if (rows.isEmpty())
        throw BookError(QStringLiteral("先在“地点”页选中要删除的地点"));
    QStringList names;
    for (const int row : rows)
        names.append(places->place(row).name);
    // What cannot go is said before anything is asked.
    book_->CheckRemovePlaces({names.constData(), static_cast<std::size_t>(names.size())});
    if (Ask(QStringLiteral("删除地点"),
            QStringLiteral("删除 %1 个地点：%2？").arg(rows.size()).arg(PlaceNames(*places, rows)),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    if (places->RemovePlaces(rows))
        Status(QStringLiteral("已删除 %1 个地点").arg(rows.size()));
}

void BookWindow::AddRace()
{
    tabs->setCurrentIndex(kRacesTab);
    raceFilter->clear();
    const int row = races->AddRace();
    if (row < 0)
        return;
    FillRaceChoice();
    SelectRace(races->race(row).setup.name);
    raceTable->GoTo(row, RaceModel::kName, true);
}

void BookWindow::RemoveRace()
{
    const int row = races->RowOf(currentRace_);
    if (row < 0)
        throw BookError(QStringLiteral("先选中要删除的比赛"));
    const RaceInfo& info = races->race(row);
    if (Ask(QStringLiteral("删除比赛"),
            QStringLiteral("删除比赛“%1”和它的 %2 条归巢记录、%3 天的官方日出日落？")
                .arg(info.setup.name)
                .arg(info.arrivals)
                .arg(info.sunTimes.size()),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    const QString name = info.setup.name;
    // No race is selected afterwards: the next 删除比赛 must not find a
    // neighbour ready to go.
    currentRace_.clear();
    raceTable->setCurrentIndex({});
    raceTable->clearSelection();
    if (races->RemoveRace(row))
        Status(QStringLiteral("已删除比赛“%1”").arg(name));
    else
        SelectRace(name, true);
}

void BookWindow::UseComputed()
{
    const int row = dayTable->CurrentRow();
    if (row < 0)
        throw BookError(QStringLiteral("先在日出日落表里选中一天"));
    if (!days->official(row)) {
        Status(QStringLiteral("这一天用的已经是计算值"));
        return;
    }
    days->UseComputed(row);
}

void BookWindow::closeEvent(QCloseEvent* event)
{
    // An editor still open is saved as leaving its cell would save it.
    for (BookTable* table : {placeTable, raceTable, dayTable})
        table->FinishEditing();
    const int placeCells = places->UnsavedCells();
    if (const int unsaved = placeCells + races->UnsavedCells() + days->UnsavedCells(); unsaved > 0) {
        tabs->setCurrentIndex(placeCells > 0 ? kPlacesTab : kRacesTab);
        const int answer =
            Ask(QStringLiteral("比赛记录"),
                QStringLiteral("有 %1 个格子没有保存（红色的有误，黄色的在等经度或纬度的另一半）。"
                               "关闭后这些内容会丢掉。")
                    .arg(unsaved),
                {QStringLiteral("关闭"), QStringLiteral("返回修改")});
        if (answer != 0) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void BookWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Coming back from the command line or another kongju: show what they
    // wrote, unless a cell is being edited or a handler (back from one of
    // its dialogs) is still at work.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || importing_ || handling_)
        return;
    for (BookTable* table : {placeTable, raceTable, dayTable})
        if (table->editing())
            return;
    Guarded(report_, [this] {
        if (book_->DataVersion() != seenVersion_)
            RefreshAll();
    });
}

BookWindow* ShowBookWindow(const QString& path, BookWindowEnvironment environment)
{
    QPointer<BookWindow>& open = OpenWindow();
    if (!open) {
        const ErrorReporter report =
            environment.reportError ? environment.reportError : ModalErrorReporter(nullptr);
        const QString file = path.isEmpty() ? Book::DefaultPath() : path;
        // A book is made only when asked for; a folder that is not there
        // is refused by the book before anything is asked.
        if (!QFileInfo::exists(file)
            && (file == Book::DefaultPath() || QFileInfo(QFileInfo(file).absolutePath()).isDir())) {
            const QString question =
                QStringLiteral("书库 %1 还不存在。要新建一个空书库吗？").arg(QDir::toNativeSeparators(file));
            // Nothing is lost by making a book: Enter makes it.
            if (AskUser(nullptr, environment, QStringLiteral("新建书库"), question,
                        {QStringLiteral("新建"), QStringLiteral("取消")}, 0)
                != 0)
                return nullptr;
        }
        std::unique_ptr<Book> book;
        // A book that may not be written opens read-only, saying so.
        Guarded(report, [&] { book = std::make_unique<Book>(file, OpenMode::AsAllowed); });
        if (!book)
            return nullptr;
        open = new BookWindow(std::move(book), std::move(environment));
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace kongju

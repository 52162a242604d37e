#include "ui/book/book_window.hpp"

#include "ui/book/encoding_dialog.hpp"

#include "book/book_error.hpp"
#include "book/place_rows.hpp"
#include "book/import_summary.hpp"
#include "book/results_csv.hpp"
#include "book/results_xlsx.hpp"
#include "book/saved_origin.hpp"
#include "book/whole_file.hpp"
#include "report/charts.hpp"
#include "report/results_pdf.hpp"
#include "ui/book/book_counts.hpp"
#include "ui/book/arrival_dialog.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/chart_view.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/encoding_dialog.hpp"
#include "ui/book/import_progress.hpp"
#include "ui/book/menu_letters.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/places_page.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/races_page.hpp"
#include "ui/book/result_model.hpp"
#include "ui/book/results_page.hpp"
#include "ui/book/tab_keys.hpp"
#include "ui/book/window_layout.hpp"
#include "ui/book/window_settings.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QUndoStack>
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
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace kongju {

namespace {

// The importers read CSV and Excel alike (by what is in the file): both
// are offered at once, and each alone.
const QString kTableFilter = QStringLiteral(
    "表格文件 (*.csv *.CSV *.txt *.xlsx *.XLSX *.xls *.XLS);;CSV 文件 (*.csv *.CSV *.txt);;"
    "Excel 工作簿 (*.xlsx *.XLSX *.xls *.XLS);;所有文件 (*)");

enum Tab { kPlacesTab, kRacesTab, kResultsTab };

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
// nothing, so that no key pressed in haste deletes or replaces. The answer
// `shut`, when given, is shown but cannot be taken: the question says why.
int AskUser(QWidget* parent, const BookWindowEnvironment& environment, const QString& title,
            const QString& question, const QStringList& answers, qsizetype preferred = -1, qsizetype shut = -1)
{
    if (environment.ask) {
        const int answer = environment.ask(parent, title, question, answers);
        return shut >= 0 && answer == shut ? -1 : answer;
    }
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const bool last = i + 1 == answers.size() && answers.size() > 1;
        buttons.append(box.addButton(answers[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        buttons.back()->setEnabled(i != shut);
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(preferred < 0 ? buttons.back() : buttons.at(preferred)));
    if (answers.size() > 1)
        box.setEscapeButton(buttons.back());
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

}  // namespace

BookWindow::BookWindow(std::unique_ptr<Book> book, BookWindowEnvironment environment, QWidget* parent)
    : QMainWindow(parent), book_(std::move(book)), environment_(std::move(environment))
{
    // The first file dialog opens beside the book, where its imports and
    // copies are kept; a book in memory has no folder.
    folder_ = book_->path() == QStringLiteral(":memory:") ? QDir::homePath() : QFileInfo(book_->path()).absolutePath();
    locale_ = (environment_.readLocale ? environment_.readLocale() : LocaleFormats::System()).locale;
    setObjectName(QStringLiteral("BookWindow"));
    report_ = environment_.reportError ? environment_.reportError : ModalErrorReporter(this);
    {
        // The tables read the book as they are made, and all again below.
        const QScopedValueRollback gather(gathering_, true);
        BuildActions();
        BuildTabs();
        BuildMenus();
        for (BookTableModel* model : {static_cast<BookTableModel*>(places_), static_cast<BookTableModel*>(races_)})
            model->SetCollation(locale_);
        new TabKeys(tabs_);
        NameParts();
        Connect();
        // Han characters in the simplified Chinese forms even where the
        // desktop's language does not ask for them.
        QFont face = font();
        face.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                          QStringLiteral("WenQuanYi Micro Hei"), face.family()});
        setFont(face);
        // Its messages in the room the counts leave, and the book's path
        // gives up its own while one is shown.
        setStatusBar(new MessageBar);
        // A big race is worked out behind the sheet still shown; the status
        // bar says so rather than a box the user has to wait out.
        auto* computing = new QLabel(QStringLiteral("正在计算成绩…"));
        computing->setObjectName(QStringLiteral("resultsBusy"));
        computing->setVisible(results_->busy());
        statusBar()->addWidget(computing);
        connect(results_, &ResultModel::busyChanged, computing, &QWidget::setVisible);
        counts_ = new QLabel;
        counts_->setObjectName(QStringLiteral("bookCounts"));
        statusBar()->addPermanentWidget(counts_);
        bookPlace_ = new ElidedLabel(Qt::ElideMiddle);
        bookPlace_->setObjectName(QStringLiteral("bookPlace"));
        bookPlace_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addPermanentWidget(bookPlace_);
        connect(statusBar(), &QStatusBar::messageChanged, bookPlace_, [this](const QString& message) {
            bookPlace_->setMaximumWidth(message.isEmpty() ? QWIDGETSIZE_MAX : bookPlace_->minimumSizeHint().width());
        });
        ShowBook();
        resize(1040, 660);
        RestoreLayout();
        Run(&BookWindow::RefreshAll);
    }
    ReportGathered();
    Remember();
}

void BookWindow::RestoreLayout()
{
    const WindowLayout layout = WindowSettings::Load(SettingsPath()).layout();
    PlaceWindow(this, layout.geometry);
    // A share the user left is put back as it was.
    if (!resultSplit_->restoreState(layout.resultSplitter)) {
        ShareResultsRoomWhenShown(resultSplit_);
        KeepChartsReadable(resultSplit_);
    }
    ShowCharts(layout.chartsShown);
    if (layout.tab < tabs_->count())
        tabs_->setCurrentIndex(layout.tab);
}

void BookWindow::SaveLayout()
{
    WindowLayout layout;
    layout.geometry = saveGeometry();
    layout.resultSplitter = resultSplit_->saveState();
    layout.chartsShown = showChartsAction_->isChecked();
    layout.tab = tabs_->currentIndex();
    WindowSettings settings = WindowSettings::Load(SettingsPath());
    settings.SetLayout(layout);
    // A window that cannot keep its layout still closes: it opens as new.
    settings.Save();
}

void BookWindow::ShowCharts(bool shown)
{
    {
        const QSignalBlocker quiet(showChartsAction_);
        showChartsAction_->setChecked(shown);
    }
    charts_->setVisible(shown);
    // Dragged shut, the charts come back at the share they start with.
    if (shown && resultSplit_->isVisible() && resultSplit_->sizes().value(1) == 0) {
        const int room = std::max(resultSplit_->height(), 300);
        resultSplit_->setSizes({room * 3 / 5, room * 2 / 5});
    }
}

void BookWindow::ShowCounts()
{
    BookCounts counts;
    counts.places = places_->rowCount();
    counts.races = races_->rowCount();
    if (const int row = races_->RowOf(currentRace_); row >= 0)
        counts.homed = races_->race(row).arrivals;
    if (results_->sheet())
        counts.ranked = static_cast<qint64>(results_->rankedCount());
    counts_->setText(BookCountsText(counts, locale_));
}

void BookWindow::ShowReadOnly()
{
    readOnlyNote_ = new ElidedLabel(Qt::ElideRight);
    readOnlyNote_->setObjectName(QStringLiteral("readOnlyNote"));
    readOnlyNote_->setStyleSheet(QStringLiteral("color: #a03020;"));
    statusBar()->addWidget(readOnlyNote_, 1);
    for (BookTable* table : {placeTable_, raceTable_, dayTable_})
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (QAction* action : WriteActions())
        action->setEnabled(false);
}

QList<QAction*> BookWindow::WriteActions() const
{
    return {importPlacesAction_, importArrivalsAction_, importEntriesAction_, importOriginAction_, addPlaceAction_,
            removePlacesAction_, addRaceAction_,        removeRaceAction_,   useComputedAction_,
            clockCheckAction_,   removeClockAction_,    pasteAction_,        deleteAction_,
            addArrivalAction_,   editArrivalAction_,    removeArrivalAction_};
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
    importPlacesAction_ = action(QStringLiteral("导入地点(&I)…"), QKeySequence(Qt::CTRL | Qt::Key_I),
                                QStringLiteral("从 CSV 或 Excel 表格导入鸽舍和司放地（名称,类型,经度,纬度）；同名的地点更新坐标"),
                                &BookWindow::ImportPlaces);
    importArrivalsAction_ = action(QStringLiteral("导入归巢记录(&H)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
                                  QStringLiteral("从 CSV 或 Excel 表格导入所选比赛的归巢记录（环号,鸽舍,归巢时间）"),
                                  &BookWindow::ImportArrivals);
    importEntriesAction_ = action(QStringLiteral("导入参赛登记(&T)…"), QKeySequence(),
                                 QStringLiteral("从 CSV 或 Excel 表格导入所选比赛的参赛登记（环号,鸽舍，可有鸽主）；"
                                                "有登记的比赛只给登记的鸽子排名"),
                                 &BookWindow::ImportEntries);
    importOriginAction_ = action(QStringLiteral("存入计算窗口的始发地(&L)…"), QKeySequence(),
                                QStringLiteral("把计算窗口保存的始发地坐标存成一个鸽舍"), &BookWindow::ImportOrigin);
    exportCsvAction_ = action(QStringLiteral("导出成绩 CSV(&C)…"), QKeySequence(Qt::CTRL | Qt::Key_E),
                             QStringLiteral("把所选比赛的成绩存成 CSV（UTF-8，电子表格可直接打开）"),
                             &BookWindow::ExportCsv);
    exportXlsxAction_ = action(QStringLiteral("导出成绩 Excel(&X)…"), QKeySequence(),
                              QStringLiteral("把所选比赛的成绩存成 Excel 工作簿（.xlsx），名次、空距、飞行时间和分速是数值"),
                              &BookWindow::ExportXlsx);
    exportPdfAction_ = action(QStringLiteral("导出成绩 PDF(&D)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                             QStringLiteral("把所选比赛的成绩单存成 PDF"), &BookWindow::ExportPdf);
    printPreviewAction_ = action(QStringLiteral("打印预览(&V)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                                QStringLiteral("预览所选比赛的成绩单"), &BookWindow::PrintPreview);
    printAction_ = action(QStringLiteral("打印(&P)…"), QKeySequence::Print, QStringLiteral("打印所选比赛的成绩单"),
                         &BookWindow::Print);
    closeAction_ = new QAction(QStringLiteral("关闭(&W)"), this);
    closeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);

    addPlaceAction_ = action(QStringLiteral("添加地点(&P)"), QKeySequence(Qt::CTRL | Qt::Key_N),
                            QStringLiteral("添加一行地点，直接在表格里填名称和坐标"), &BookWindow::AddPlace);
    removePlacesAction_ = action(QStringLiteral("删除地点(&L)"), QKeySequence(),
                                QStringLiteral("删除选中的地点（比赛用到的不能删）"), &BookWindow::RemovePlaces);
    addRaceAction_ = action(QStringLiteral("新建比赛(&N)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                           QStringLiteral("添加一场比赛，直接在表格里改司放地和时间"), &BookWindow::AddRace);
    removeRaceAction_ = action(QStringLiteral("删除比赛(&M)"), QKeySequence(),
                              QStringLiteral("删除所选比赛和它的归巢记录"), &BookWindow::RemoveRace);
    useComputedAction_ = action(QStringLiteral("恢复计算值(&S)"), QKeySequence(),
                               QStringLiteral("这一天不用官方时间，改用计算的日出日落"), &BookWindow::UseComputed);
    clockCheckAction_ = action(QStringLiteral("时钟核对(&K)…"), QKeySequence(Qt::CTRL | Qt::Key_K),
                              QStringLiteral("添加或修改所选比赛中一个鸽舍的时钟核对（校准、核对时间和快了几秒）"),
                              &BookWindow::EditClockCheck);
    removeClockAction_ = action(QStringLiteral("删除时钟核对(&J)"), QKeySequence(),
                               QStringLiteral("删除所选鸽舍的时钟核对，它的归巢时间不再修正"),
                               &BookWindow::RemoveClockCheck);
    refreshAction_ = action(QStringLiteral("刷新(&F)"), QKeySequence::Refresh,
                           QStringLiteral("重新读取书库（命令行或别的程序改过之后）"), &BookWindow::Reread);
    showChartsAction_ = new QAction(QStringLiteral("显示图表(&C)"), this);
    showChartsAction_->setCheckable(true);
    showChartsAction_->setChecked(true);
    showChartsAction_->setShortcut(QKeySequence(Qt::Key_F8));
    showChartsAction_->setStatusTip(QStringLiteral("在成绩表下面显示归巢进度和分速分布图；不显示时成绩表占满"));
    connect(showChartsAction_, &QAction::toggled, this, &BookWindow::ShowCharts);
    BuildBookActions();
    BuildEntriesAction();

    // Qt's stack keeps the menu's words ("撤销 修改 北京 的经度") and whether
    // there is a step; the step itself is taken by our handler, through the
    // guard, so that a refusal is said and the stack cleared.
    undo_ = new QUndoStack(this);
    undoAction_ = undo_->createUndoAction(this, QStringLiteral("撤销(&U)"));
    redoAction_ = undo_->createRedoAction(this, QStringLiteral("重做(&R)"));
    for (QAction* step : {undoAction_, redoAction_})
        disconnect(step, &QAction::triggered, undo_, nullptr);
    connect(undoAction_, &QAction::triggered, this, [this] { Run(&BookWindow::Undo); });
    connect(redoAction_, &QAction::triggered, this, [this] { Run(&BookWindow::Redo); });
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    pasteAction_ = action(QStringLiteral("粘贴地点(&V)"), QKeySequence::Paste,
                         QStringLiteral("把从电子表格复制的地点（名称、类型、经度、纬度，可有鸽主、棚号）粘贴进书库，"
                                        "像导入一样全部写入或一个也不写"),
                         &BookWindow::PastePlaces);
    addArrivalAction_ = action(QStringLiteral("添加归巢(&A)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
                              QStringLiteral("手工补录一羽鸽子的归巢（鸽钟漏记），写明原因，记入更正记录"),
                              &BookWindow::AddArrival);
    editArrivalAction_ = action(QStringLiteral("更正归巢(&C)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                               QStringLiteral("更正所选鸽子的鸽舍或归巢时间，写明原因，记入更正记录"),
                               &BookWindow::EditArrival);
    removeArrivalAction_ = action(QStringLiteral("删除归巢(&X)…"), QKeySequence(),
                                 QStringLiteral("删除所选鸽子的归巢记录（误记），写明原因，记入更正记录"),
                                 &BookWindow::RemoveArrival);
    deleteAction_ = action(QStringLiteral("删除所选(&D)"), QKeySequence::Delete,
                          QStringLiteral("删除所选的地点、比赛或时钟核对（先问一声，可以撤销）"),
                          &BookWindow::DeleteSelected);
}

void BookWindow::BuildTabs()
{
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    setCentralWidget(tabs_);

    const ErrorReporter report = [this](const QString& message) { Report(message); };
    // 地点
    places_ = new PlaceModel(*book_, report, this);
    auto* placePage = new PlacesPage(
        places_, {addPlaceAction_, removePlacesAction_, importPlacesAction_, importOriginAction_});
    placeFilter_ = placePage->filter();
    placeTable_ = placePage->table();
    tabs_->addTab(placePage, QStringLiteral("地点"));

    // 比赛, with the days of the race the 成绩 tab shows
    results_ = new ResultModel(*book_, report, this);
    races_ = new RaceModel(*book_, report, this);
    days_ = new DayModel(*book_, report, *results_, this);
    clocks_ = new ClockModel(*book_, report, this);
    racesPage_ = new RacesPage(races_, days_, clocks_,
                               {addRaceAction_, removeRaceAction_, useComputedAction_, clockCheckAction_, removeClockAction_});
    raceFilter_ = racesPage_->filter();
    raceTable_ = racesPage_->raceTable();
    dayTable_ = racesPage_->dayTable();
    dayNote_ = racesPage_->dayNote();
    clockTable_ = racesPage_->clockTable();
    tabs_->addTab(racesPage_, QStringLiteral("比赛"));

    // 成绩
    resultsPage_ = new ResultsPage(results_, {importEntriesAction_, entriesAction_, importArrivalsAction_,
                                              addArrivalAction_, editArrivalAction_, removeArrivalAction_,
                                              exportCsvAction_, exportXlsxAction_, exportPdfAction_,
                                              printPreviewAction_, printAction_});
    resultFilter_ = resultsPage_->filter();
    resultTable_ = resultsPage_->table();
    raceChoice_ = resultsPage_->raceChoice();
    resultSummary_ = resultsPage_->summary();
    arrivalChart_ = resultsPage_->arrivalChart();
    speedChart_ = resultsPage_->speedChart();
    charts_ = resultsPage_->charts();
    resultSplit_ = resultsPage_->split();
    changeLogBox_ = resultsPage_->changeLogBox();
    changeLog_ = resultsPage_->changeLog();
    tabs_->addTab(resultsPage_, QStringLiteral("成绩"));

    // Narrow margins around each page: the window's rows and columns go
    // to the tables on a small screen.
    for (QLayout* layout : std::initializer_list<QLayout*>{placePage->pageLayout(), racesPage_->pageLayout(),
                                                           resultsPage_->pageLayout()})
        layout->setContentsMargins(6, 4, 6, 4);
    // The button rows have margins of their own.
    resultsPage_->pageLayout()->setSpacing(2);

    // Only the results' last column, 备注, takes the room that is left.
    for (BookTable* table : {placeTable_, raceTable_, dayTable_})
        table->horizontalHeader()->setStretchLastSection(false);

    // A tab turned to from the keyboard gives the keys to the widget its
    // page last had in focus, at first its table: left to Qt, 成绩 starts on
    // the race chooser and the arrows meant for the birds change the race.
    // 地点 last, so that the window opens with its table in focus.
    for (BookTable* table : {resultTable_, raceTable_, placeTable_})
        table->setFocus();
}

void BookWindow::NameParts()
{
    const std::pair<QObject*, const char*> parts[] = {
        {tabs_, "tabs"},
        {places_, "places"},
        {races_, "races"},
        {days_, "days"},
        {results_, "results"},
        {clocks_, "clocks"},
        {clockTable_, "clockTable"},
        {clockCheckAction_, "clockCheckAction"},
        {removeClockAction_, "removeClockAction"},
        {placeTable_, "placeTable"},
        {raceTable_, "raceTable"},
        {dayTable_, "dayTable"},
        {resultTable_, "resultTable"},
        {placeFilter_, "placeFilter"},
        {raceFilter_, "raceFilter"},
        {resultFilter_, "resultFilter"},
        {raceChoice_, "raceChoice"},
        {dayNote_, "dayNote"},
        {resultSummary_, "resultSummary"},
        {arrivalChart_, "arrivalChart"},
        {speedChart_, "speedChart"},
        {charts_, "charts"},
        {resultSplit_, "resultSplit"},
        {showChartsAction_, "showChartsAction"},
        {importPlacesAction_, "importPlacesAction"},
        {importArrivalsAction_, "importArrivalsAction"},
        {importEntriesAction_, "importEntriesAction"},
        {importOriginAction_, "importOriginAction"},
        {exportCsvAction_, "exportCsvAction"},
        {exportXlsxAction_, "exportXlsxAction"},
        {exportPdfAction_, "exportPdfAction"},
        {printPreviewAction_, "printPreviewAction"},
        {printAction_, "printAction"},
        {closeAction_, "closeAction"},
        {addPlaceAction_, "addPlaceAction"},
        {removePlacesAction_, "removePlacesAction"},
        {addRaceAction_, "addRaceAction"},
        {removeRaceAction_, "removeRaceAction"},
        {useComputedAction_, "useComputedAction"},
        {refreshAction_, "refreshAction"},
        {undoAction_, "undoAction"},
        {redoAction_, "redoAction"},
        {pasteAction_, "pasteAction"},
        {deleteAction_, "deleteAction"},
        {undo_, "undoStack"},
        {addArrivalAction_, "addArrivalAction"},
        {editArrivalAction_, "editArrivalAction"},
        {removeArrivalAction_, "removeArrivalAction"},
        {changeLogBox_, "changeLogBox"},
        {changeLog_, "changeLog"},
    };
    for (const auto& [part, name] : parts)
        part->setObjectName(QLatin1StringView(name));
}

void BookWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    AddBookItems(file);
    file->addActions({importPlacesAction_, importEntriesAction_, importArrivalsAction_, importOriginAction_});
    file->addSeparator();
    file->addActions({exportCsvAction_, exportXlsxAction_, exportPdfAction_, printPreviewAction_, printAction_});
    file->addSeparator();
    file->addAction(closeAction_);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    edit->addActions({undoAction_, redoAction_});
    edit->addSeparator();
    edit->addActions({pasteAction_, deleteAction_});
    edit->addSeparator();
    edit->addActions({addPlaceAction_, removePlacesAction_});
    edit->addSeparator();
    edit->addActions({addRaceAction_, removeRaceAction_, useComputedAction_});
    edit->addActions({clockCheckAction_, removeClockAction_});
    edit->addSeparator();
    edit->addActions({addArrivalAction_, editArrivalAction_, removeArrivalAction_});
    edit->addAction(entriesAction_);
    edit->addSeparator();
    edit->addAction(refreshAction_);
    QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    view->addAction(showChartsAction_);
    AddSettingsMenu();
}

void BookWindow::Connect()
{
    for (BookTableModel* model : std::initializer_list<BookTableModel*>{places_, races_, days_, clocks_})
        model->SetRecorder([this](UndoStep step) { Record(std::move(step)); });
    places_->SetConfirm([this](const QString& question) {
        return Ask(QStringLiteral("改动坐标"), question, {QStringLiteral("保存新坐标"), QStringLiteral("取消")}) == 0;
    });
    races_->SetConfirm([this](const QString& question) {
        return Ask(QStringLiteral("改动时区"), question, {QStringLiteral("保存新时区"), QStringLiteral("取消")}) == 0;
    });
    // 恢复计算值 only where there is an official time to drop.
    const auto dayActions = [this] {
        const int row = dayTable_->CurrentRow();
        useComputedAction_->setEnabled(row >= 0 && row < days_->rowCount() && days_->official(row) && !readOnlyNote_);
    };
    connect(dayTable_->selectionModel(), &QItemSelectionModel::currentChanged, this, dayActions);
    connect(days_, &QAbstractItemModel::modelReset, this, dayActions);
    connect(days_, &QAbstractItemModel::dataChanged, this, dayActions);
    dayActions();
    // An edit anywhere may change the race's results.
    connect(places_, &BookTableModel::edited, this, [this] {
        races_->Refresh();
        FillRaceChoice();
        SelectRace(currentRace_, true);
    });
    connect(races_, &RaceModel::renamed, this, [this](const QString& from, const QString& to) {
        if (currentRace_ == from)
            currentRace_ = to;
    });
    connect(races_, &BookTableModel::edited, this, [this] {
        // A new race taken away again with Esc: none is selected, as after
        // 删除比赛.
        if (races_->RowOf(currentRace_) < 0) {
            currentRace_.clear();
            raceTable_->setCurrentIndex({});
            raceTable_->clearSelection();
        }
        FillRaceChoice();
        SelectRace(currentRace_, true);
    });
    connect(clocks_, &BookTableModel::edited, this, [this] { SelectRace(currentRace_, true); });
    // Why a cell's text was not saved: in the status bar as it is kept, and
    // again whenever the keys come back to the cell.
    for (BookTable* table : {placeTable_, raceTable_, dayTable_}) {
        connect(table->bookModel(), &BookTableModel::unsavedKept, this, &BookWindow::Status);
        // Once no cell is refused, no reason stays in the status bar for a
        // cell already put back.
        connect(table->bookModel(), &BookTableModel::unsavedGone, this, [this] {
            for (BookTable* other : {placeTable_, raceTable_, dayTable_})
                if (other->bookModel()->UnsavedCells() > 0)
                    return;
            if (statusBar()->currentMessage().endsWith(BookTableModel::UnsavedLineEnd()))
                statusBar()->clearMessage();
        });
        connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
            if (const QString why = current.data(Qt::AccessibleDescriptionRole).toString(); !why.isEmpty())
                Status(why);
        });
    }
    // Enter or a double click on a check opens it to be changed.
    connect(clockTable_, &QAbstractItemView::activated, this, [this] { Run(&BookWindow::EditClockCheck); });
    connect(days_, &DayModel::noteChanged, racesPage_, &RacesPage::ShowDayNote);
    // As the window is first laid out: the race's sheet comes after it.
    racesPage_->ShowDayNote(days_->note());
    connect(results_, &ResultModel::sheetChanged, this, &BookWindow::ShowResultsState);
    // After the table's proxy has seen the reset coming, before its
    // selection is dropped.
    connect(results_, &QAbstractItemModel::modelAboutToBeReset, resultsPage_, &ResultsPage::KeepPlace);
    connect(results_, &QAbstractItemModel::modelReset, resultsPage_, &ResultsPage::RestorePlace);
    connect(raceTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    SelectRace(races_->race(raceTable_->proxy()->mapToSource(current).row()).setup.name);
            });
    connect(raceChoice_, &QComboBox::activated, this, [this](int index) { SelectRace(raceChoice_->itemText(index)); });
    // Dragged shut is put away, as from the menu.
    connect(resultSplit_, &QSplitter::splitterMoved, this, [this] {
        const QSignalBlocker quiet(showChartsAction_);
        showChartsAction_->setChecked(charts_->isVisible() && resultSplit_->sizes().value(1) > 0);
    });
    // The counts follow every change of the tables.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(places_), static_cast<QAbstractItemModel*>(races_)}) {
        connect(model, &QAbstractItemModel::modelReset, this, &BookWindow::ShowCounts);
        connect(model, &QAbstractItemModel::rowsInserted, this, &BookWindow::ShowCounts);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &BookWindow::ShowCounts);
    }
    connect(results_, &ResultModel::sheetChanged, this, &BookWindow::ShowCounts);
}

void BookWindow::Run(void (BookWindow::*handler)())
{
    Run([this, handler] { (this->*handler)(); });
}

void BookWindow::Run(const std::function<void()>& handler)
{
    {
        const QScopedValueRollback busy(handling_, true);
        // No other book while a handler (an import under its progress
        // dialog) holds this one.
        ShowBookActions();
        Guarded(report_, handler);
    }
    ShowBookActions();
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
    const QSignalBlocker quiet(raceChoice_);
    raceChoice_->clear();
    QStringList names;
    for (int row = 0; row < races_->rowCount(); ++row)
        names.append(races_->race(row).setup.name);
    std::stable_sort(names.begin(), names.end(),
                     [this](const QString& a, const QString& b) { return races_->collator().compare(a, b) < 0; });
    raceChoice_->addItems(names);
    raceChoice_->setCurrentIndex(raceChoice_->findText(currentRace_));
}

void BookWindow::SelectRace(const QString& race, bool again)
{
    if (race == currentRace_ && !again)
        return;
    // The days of the race left take their typed text with them: asked
    // first, as closing asks; kept, the race stays shown.
    if (race != currentRace_ && !MayLeaveBook(QStringLiteral("换比赛"), true)) {
        const QSignalBlocker quiet(raceChoice_);
        raceChoice_->setCurrentIndex(raceChoice_->findText(currentRace_));
        if (const int row = races_->RowOf(currentRace_); row >= 0)
            raceTable_->GoTo(row, RaceModel::kName);
        return;
    }
    currentRace_ = race;
    {
        const QSignalBlocker quiet(raceChoice_);
        raceChoice_->setCurrentIndex(raceChoice_->findText(race));
    }
    const int row = races_->RowOf(race);
    if (row >= 0 && raceTable_->CurrentRow() != row)
        raceTable_->GoTo(row, RaceModel::kName);
    removeRaceAction_->setEnabled(row >= 0 && !readOnlyNote_);
    results_->SetRace(race);
    clocks_->SetRace(race);
}

void BookWindow::ShowResultsState()
{
    resultsPage_->ShowState(locale_, !currentRace_.isEmpty(), !readOnlyNote_);
}

ResultSheet BookWindow::CurrentSheet()
{
    if (currentRace_.isEmpty())
        throw WindowRefusal(QStringLiteral("没有选中比赛，没有成绩"));
    // The book as it is now, not as the table was last drawn: the sheet
    // shown only when nothing has been written since it was worked out.
    return results_->SheetNow(currentRace_);
}

void BookWindow::RefreshAll()
{
    if (importing_)
        return;
    // Saving an open editor is the user's edit, not part of the reading.
    for (BookTable* table : {placeTable_, raceTable_, dayTable_})
        table->FinishEditing();
    const bool outermost = !gathering_;
    {
        const QScopedValueRollback gather(gathering_, true);
        Guarded([this](const QString& message) { Report(message); }, [this] {
            // Another program has written: the steps would undo over it.
            if (const qint64 version = book_->DataVersion(); version != seenVersion_) {
                ClearUndo();
                seenVersion_ = version;
            }
            places_->Refresh();
            races_->Refresh();
            QString race = currentRace_;
            if (races_->RowOf(race) < 0)
                race = races_->rowCount() > 0 ? races_->race(races_->rowCount() - 1).setup.name : QString();
            currentRace_ = race;
            FillRaceChoice();
            SelectRace(race, true);
        });
    }
    if (outermost)
        ReportGathered();
}

// Lets go of the book for the dialogs of one scope (Book::Close says why)
// and takes it up again however the scope is left.
class BookWindow::ClosedBook {
public:
    explicit ClosedBook(BookWindow& window) : window_(window) { window_.book_->Close(); }
    ClosedBook(const ClosedBook&) = delete;
    ClosedBook& operator=(const ClosedBook&) = delete;
    // On the way out of a throw or an early return: what fails here is
    // said by the next reading of the book, not thrown from a destructor.
    ~ClosedBook()
    {
        if (!open_)
            Guarded([](const QString&) {}, [this] { Reopen(); });
    }

    // Where the book is wanted again at once: a failure is thrown here.
    void Reopen()
    {
        open_ = true;
        window_.Resync();
    }

private:
    BookWindow& window_;
    bool open_ = false;
};

struct BookWindow::ChosenFile {
    QString path;
    QByteArray bytes;
    CsvEncoding encoding;
};

QString BookWindow::OpenFileName(const QString& caption, const QString& filter)
{
    const QString path = environment_.openFileName
                             ? environment_.openFileName(this, caption, folder_, filter)
                             : QFileDialog::getOpenFileName(this, caption, folder_, filter);
    if (!path.isEmpty())
        folder_ = QFileInfo(path).absolutePath();
    return path;
}

QString BookWindow::SaveFileName(const QString& caption, const QString& suggested, const QString& filter,
                                 const QString& suffix)
{
    const QString start = QDir(folder_).filePath(suggested);
    ClosedBook closed(*this);
    // The dialog does not ask about replacing: the name it returns may yet
    // get an ending, or be the book or a folder, and what cannot be written
    // is refused before any question.
    QString path = environment_.saveFileName
                       ? environment_.saveFileName(this, caption, start, filter)
                       : QFileDialog::getSaveFileName(this, caption, start, filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    closed.Reopen();
    if (path.isEmpty())
        return path;
    folder_ = QFileInfo(path).absolutePath();
    // A name that is there already is seen as it was typed: the book, a
    // side file of it or a link to it is refused under any format, not
    // taken for a name to add an ending to.
    if (const QFileInfo typed(path); typed.exists() || typed.isSymLink())
        CheckOutputFile(path, book_->path());
    // A name typed without the format's ending (春季成绩, 成绩2024.5.1) gets
    // it, so that the file opens in the program it is for.
    if (!suffix.isEmpty() && !path.endsWith(u'.' + suffix, Qt::CaseInsensitive)) {
        while (path.endsWith(u'.'))
            path.chop(1);
        path += u'.' + suffix;
    }
    // Before the export is made, as the command line does.
    CheckOutputFile(path, book_->path());
    if (QFileInfo::exists(path)
        && Ask(caption, QStringLiteral("%1 已经存在。要替换它吗？").arg(QDir::toNativeSeparators(path)),
               {QStringLiteral("替换"), QStringLiteral("取消")})
               != 0)
        return {};
    return path;
}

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

int BookWindow::Ask(const QString& title, const QString& question, const QStringList& answers, int shut)
{
    return AskUser(this, environment_, title, question, answers, -1, shut);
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
        Status(QString::fromUtf8(cancelled.what()));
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

void BookWindow::Resync()
{
    results_->ForgetVersion();
    seenVersion_ = book_->DataVersion();
}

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

void BookWindow::AddRace()
{
    // The new race is shown at once: the days of the one shown go first.
    if (!MayLeaveBook(QStringLiteral("新建比赛"), true))
        return;
    tabs_->setCurrentIndex(kRacesTab);
    raceFilter_->clear();
    const int row = races_->AddRace();
    if (row < 0)
        return;
    FillRaceChoice();
    SelectRace(races_->race(row).setup.name);
    raceTable_->GoTo(row, RaceModel::kName, true);
}

void BookWindow::RemoveRace()
{
    const int row = races_->RowOf(currentRace_);
    if (row < 0)
        throw WindowRefusal(QStringLiteral("先选中要删除的比赛"));
    const RaceInfo& info = races_->race(row);
    if (Ask(QStringLiteral("删除比赛"),
            QStringLiteral("删除比赛“%1”和它的 %2 条归巢记录、%3 天的官方日出日落？")
                .arg(info.setup.name, Count(info.arrivals), Count(static_cast<qint64>(info.sunTimes.size()))),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    const QString name = info.setup.name;
    // No race is selected afterwards: the next 删除比赛 must not find a
    // neighbour ready to go.
    currentRace_.clear();
    raceTable_->setCurrentIndex({});
    raceTable_->clearSelection();
    if (races_->RemoveRace(row))
        Status(QStringLiteral("已删除比赛“%1”").arg(name));
    else
        SelectRace(name, true);
}

void BookWindow::UseComputed()
{
    const int row = dayTable_->CurrentRow();
    if (row < 0)
        throw WindowRefusal(QStringLiteral("先在日出日落表里选中一天"));
    if (!days_->official(row)) {
        Status(QStringLiteral("这一天用的已经是计算值"));
        return;
    }
    days_->UseComputed(row);
}

void BookWindow::EditClockCheck()
{
    // Enter on a row of a read-only book's checks: nothing to change.
    if (readOnlyNote_)
        return;
    const QString race = currentRace_;
    if (race.isEmpty())
        throw WindowRefusal(QStringLiteral("先在“比赛”页新建一场比赛，再核对鸽舍的时钟"));
    QStringList lofts;
    for (int row = 0; row < places_->rowCount(); ++row)
        if (places_->place(row).kind == PlaceKind::Loft)
            lofts.append(places_->place(row).name);
    if (lofts.isEmpty() && clocks_->rowCount() == 0)
        throw WindowRefusal(QStringLiteral("先在“地点”页添加鸽舍，再核对它的时钟"));
    std::vector<LoftClockCheck> checks;
    for (int row = 0; row < clocks_->rowCount(); ++row)
        checks.push_back(clocks_->check(row));
    const int current = clockTable_->CurrentRow();
    const QString shown = current >= 0 ? clocks_->check(current).loft : QString();
    tabs_->setCurrentIndex(kRacesTab);
    QString saved;
    ClockCheckDialog dialog(this, race, lofts, std::move(checks), book_->Race(race).setup.zone, shown, report_,
                            [this, &saved](const LoftClockCheck& check) {
                                clocks_->Save(check);
                                saved = check.loft;
                            });
    if (dialog.exec() != QDialog::Accepted || saved.isEmpty())
        return;
    if (const int row = clocks_->RowOf(saved); row >= 0)
        clockTable_->GoTo(row, ClockModel::kLoft);
    Status(QStringLiteral("已保存鸽舍“%1”的时钟核对").arg(saved));
}

void BookWindow::RemoveClockCheck()
{
    const int row = clockTable_->CurrentRow();
    if (row < 0)
        throw WindowRefusal(QStringLiteral("先在“比赛”页的时钟核对表里选中一个鸽舍"));
    const QString loft = clocks_->check(row).loft;
    if (Ask(QStringLiteral("删除时钟核对"),
            QStringLiteral("删除鸽舍“%1”的时钟核对？它的归巢时间不再修正。").arg(loft),
            {QStringLiteral("删除"), QStringLiteral("取消")})
        != 0)
        return;
    if (clocks_->Remove(row))
        Status(QStringLiteral("已删除鸽舍“%1”的时钟核对").arg(loft));
}

void BookWindow::ClearUndo()
{
    undo_->clear();
}

void BookWindow::Record(UndoStep step)
{
    // A step that withdraws the last one merges with it, and both go.
    undo_->push(new BookCommand([this]() -> Book& { return *book_; }, std::move(step), undoFailure_));
}

void BookWindow::TakeStep(bool again)
{
    // Text still being typed is saved first, as leaving the cell would: it
    // is then the step taken back.
    for (BookTable* table : {placeTable_, raceTable_, dayTable_})
        table->FinishEditing();
    const int at = again ? undo_->index() : undo_->index() - 1;
    if (at < 0 || at >= undo_->count())
        return;
    const UndoStep& step = static_cast<const BookCommand*>(undo_->command(at))->step();
    const QString text = step.text;
    const QString race = again ? step.raceAfterRedo : step.raceAfterUndo;
    const QString verb = again ? QStringLiteral("重做") : QStringLiteral("撤销");
    undoFailure_.clear();
    if (again)
        undo_->redo();
    else
        undo_->undo();
    const QString failure = std::exchange(undoFailure_, QString());
    if (!failure.isEmpty())
        ClearUndo();
    else if (!race.isEmpty())
        currentRace_ = race;
    RefreshAll();
    if (!failure.isEmpty())
        throw WindowRefusal(
            QStringLiteral("不能%1“%2”：%3；书库没有改动，撤销记录已清空").arg(verb, text, failure));
    Status(QStringLiteral("已%1：%2").arg(verb, text));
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

void BookWindow::DeleteSelected()
{
    switch (tabs_->currentIndex()) {
    case kPlacesTab:
        RemovePlaces();
        return;
    case kRacesTab:
        if (clockTable_->hasFocus())
            RemoveClockCheck();
        else if (dayTable_->hasFocus())
            UseComputed();
        else
            RemoveRace();
        return;
    default:
        RemoveArrival();
        return;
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

void BookWindow::closeEvent(QCloseEvent* event)
{
    // An editor still open is saved as leaving its cell would save it.
    if (!MayLeaveBook(QStringLiteral("关闭"))) {
        event->ignore();
        return;
    }
    DropUntouchedRows();
    SaveLayout();
    event->accept();
}

void BookWindow::DropUntouchedRows()
{
    for (BookTableModel* model : std::initializer_list<BookTableModel*>{places_, races_})
        for (int row = model->rowCount() - 1; row >= 0; --row)
            model->setData(model->index(row, 0), QVariant(), kDropNewRole);
}

bool BookWindow::MayLeaveBook(const QString& leaving, bool daysOnly)
{
    if (daysOnly) {
        dayTable_->FinishEditing();
    } else {
        for (BookTable* table : {placeTable_, raceTable_, dayTable_})
            table->FinishEditing();
    }
    const int placeCells = daysOnly ? 0 : places_->UnsavedCells();
    const int unsaved = placeCells + (daysOnly ? 0 : races_->UnsavedCells()) + days_->UnsavedCells();
    if (unsaved == 0)
        return true;
    tabs_->setCurrentIndex(placeCells > 0 ? kPlacesTab : kRacesTab);
    if (Ask(QStringLiteral("比赛记录"),
            QStringLiteral("有 %1 个格子没有保存（红色的有误，黄色的在等经度或纬度的另一半）。"
                           "%2后这些内容会丢掉。")
                .arg(Count(unsaved), leaving),
            {leaving, QStringLiteral("返回修改")})
        != 0)
        return false;
    // What the question said would go, goes.
    days_->ForgetUnsaved();
    if (!daysOnly) {
        places_->ForgetUnsaved();
        races_->ForgetUnsaved();
    }
    return true;
}

void BookWindow::Reread()
{
    if (!BookStillThere(true))
        return;
    if (!MayLeaveBook(QStringLiteral("刷新")))
        return;
    RefreshAll();
}

void BookWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Coming back from the command line or another kongju: show what they
    // wrote, unless a cell is being edited or a handler (back from one of
    // its dialogs) is still at work.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || importing_ || handling_)
        return;
    for (BookTable* table : {placeTable_, raceTable_, dayTable_})
        if (table->editing())
            return;
    Run([this] {
        if (BookStillThere(false) && book_->DataVersion() != seenVersion_)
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
        open->show();
        // Its frame is known once it is shown, or once the window manager
        // has put one round it: the whole of it on the screen.
        KeepOnScreen(open);
        KeepOnScreenOnceFramed(open);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace kongju

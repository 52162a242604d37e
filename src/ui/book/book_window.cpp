#include "ui/book/book_window.hpp"

#include "imports/whole_file.hpp"
#include "ui/book/book_counts.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/chart_view.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/closed_book.hpp"
#include "ui/book/day_model.hpp"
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
#include <QUndoStack>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace kongju {

namespace {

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

int BookWindow::Ask(const QString& title, const QString& question, const QStringList& answers, int shut)
{
    return AskUser(this, environment_, title, question, answers, -1, shut);
}

void BookWindow::Resync()
{
    results_->ForgetVersion();
    seenVersion_ = book_->DataVersion();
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

// The book window's books: 新建书库…, 打开书库…, 最近的书库, 另存副本…,
// 压缩书库 in the 文件 menu, the 设置 menu's distance precision, and what the
// window remembers of them. The window keeps one Book; another one opened
// takes its place in the same window.

#include "ui/book/book_window.hpp"

#include "club/book_error.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/clock_model.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"
#include "ui/book/window_settings.hpp"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <initializer_list>

namespace kongju {

namespace {

const QString kBookFilter = QStringLiteral("书库 (*.sqlite *.db);;所有文件 (*)");

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The book's file with its write-ahead log: what it takes on the disk.
qint64 BookBytes(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

QString Bytes(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

// Why a remembered book cannot be opened as one from the recent list, or
// "" when it can be tried: gone, a folder now, or no file at all (a pipe,
// a device), which opening would hang on or refuse.
QString WhyNotOpened(const QFileInfo& file)
{
    if (!file.exists())
        return QStringLiteral("已不在");
    if (file.isDir())
        return QStringLiteral("现在是文件夹");
    if (!file.isFile())
        return QStringLiteral("不是普通文件");
    return {};
}

// The wait cursor for as long as the scope runs, however it is left.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

QString BookWindow::SettingsPath() const
{
    return environment_.settingsPath.isEmpty() ? WindowSettings::DefaultPath() : environment_.settingsPath;
}

void BookWindow::BuildBookActions()
{
    const auto action = [this](const QString& text, const QKeySequence& shortcut, const QString& tip,
                               void (BookWindow::*handler)(), const char* name) {
        auto* made = new QAction(text, this);
        made->setShortcut(shortcut);
        made->setStatusTip(tip);
        made->setToolTip(tip);
        made->setObjectName(QLatin1StringView(name));
        connect(made, &QAction::triggered, this, [this, handler] { Run(handler); });
        return made;
    };
    newBookAction_ = action(QStringLiteral("新建书库(&N)…"), QKeySequence(),
                            QStringLiteral("在选定的位置新建一个空书库，在这个窗口里打开"), &BookWindow::NewBook,
                            "newBookAction");
    openBookAction_ = action(QStringLiteral("打开书库(&O)…"), QKeySequence::Open,
                             QStringLiteral("在这个窗口里打开另一个书库"), &BookWindow::OpenBook, "openBookAction");
    saveCopyAction_ = action(QStringLiteral("另存副本(&A)…"), QKeySequence(),
                             QStringLiteral("把书库此刻的内容完整地存成另一个文件（这个书库仍然打开着）"),
                             &BookWindow::SaveCopy, "saveCopyAction");
    compactAction_ = action(QStringLiteral("压缩书库(&M)"), QKeySequence(),
                            QStringLiteral("把删掉的内容占的磁盘空间还给系统"), &BookWindow::CompactBook,
                            "compactAction");
    clearRecentAction_ = action(QStringLiteral("清除列表(&C)"), QKeySequence(),
                                QStringLiteral("忘掉最近打开过的书库（书库文件不动）"), &BookWindow::ClearRecentBooks,
                                "clearRecentAction");
    metreAction_ = action(QStringLiteral("米(&M)"), QKeySequence(), QStringLiteral("空距算到整米，成绩随之重算"),
                          &BookWindow::UseMetres, "metreAction");
    decimetreAction_ = action(QStringLiteral("分米(&D)"), QKeySequence(),
                              QStringLiteral("空距算到 0.1 米，成绩随之重算"), &BookWindow::UseDecimetres,
                              "decimetreAction");
    auto* precision = new QActionGroup(this);
    for (QAction* choice : {metreAction_, decimetreAction_}) {
        choice->setCheckable(true);
        precision->addAction(choice);
    }
}

void BookWindow::AddBookItems(QMenu* file)
{
    file->addActions({newBookAction_, openBookAction_});
    recentMenu_ = file->addMenu(QStringLiteral("最近的书库(&R)"));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    // Read again each time it opens: another kongju may have opened a book
    // since, or a file may have gone.
    connect(recentMenu_, &QMenu::aboutToShow, this, &BookWindow::FillRecentMenu);
    file->addActions({saveCopyAction_, compactAction_});
    file->addSeparator();
}

void BookWindow::AddSettingsMenu()
{
    QMenu* settings = menuBar()->addMenu(QStringLiteral("设置(&S)"));
    settings->addSection(QStringLiteral("距离精度"));
    settings->addActions({metreAction_, decimetreAction_});
    // Whatever reads the book again (F5, another program's change, another
    // book) shows the precision it holds.
    connect(races_, &QAbstractItemModel::modelReset, this, &BookWindow::ShowPrecision);
}

bool BookWindow::BookStillThere(bool asked)
{
    if (!book_->MovedAway()) {
        if (movedAway_) {
            // Put back where it was: the book may be written again.
            movedAway_ = false;
            ShowBook();
        }
        return true;
    }
    if (movedAway_ && !asked)
        return false;
    if (!movedAway_) {
        movedAway_ = true;
        ShowBook();
    }
    const QString path = book_->path();
    const QString keep = QStringLiteral("保留原来的（只读）");
    if (!QFileInfo(path).isFile()) {
        Ask(QStringLiteral("比赛记录"),
            QStringLiteral("书库 %1 已被删除：窗口里仍是原来的内容，只读；要修改，请把书库放回原处再按 F5").arg(Shown(path)),
            {keep});
        return false;
    }
    if (Ask(QStringLiteral("比赛记录"),
            QStringLiteral("书库 %1 已换成了别的文件：要打开现在的这个文件，还是保留窗口里原来的内容（只读）？").arg(Shown(path)),
            {QStringLiteral("打开现在的文件"), keep})
        != 0)
        return false;
    // Opened before anything is dropped: a file that is no book is refused
    // with the old one still shown.
    auto book = std::make_unique<Book>(path, OpenMode::AsAllowed);
    book->CheckWhole();
    if (!MayLeaveBook(QStringLiteral("打开现在的文件")))
        return false;
    movedAway_ = false;
    UseBook(std::move(book));
    Status(QStringLiteral("已打开书库 %1 现在的文件").arg(Shown(path)));
    return false;
}

void BookWindow::ShowBook()
{
    const bool readOnly = book_->readOnly() || movedAway_;
    setWindowTitle(QStringLiteral("%1 — %2").arg(readOnly ? QStringLiteral("比赛记录（只读）") : QStringLiteral("比赛记录"),
                                                 QFileInfo(book_->path()).fileName()));
    bookPlace_->setText(QStringLiteral("书库：%1").arg(Shown(book_->path())));
    if (readOnly && !readOnlyNote_) {
        ShowReadOnly();
    } else if (!readOnly && readOnlyNote_) {
        // What ShowReadOnly took away; the actions that depend on the race
        // or the row shown are set again as the book is read.
        statusBar()->removeWidget(readOnlyNote_);
        delete readOnlyNote_;
        readOnlyNote_ = nullptr;
        for (BookTable* table : {placeTable_, raceTable_, dayTable_})
            table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
        for (QAction* action : WriteActions())
            action->setEnabled(true);
    }
    if (readOnlyNote_)
        readOnlyNote_->setText(movedAway_ ? QStringLiteral("只读：书库已被删除或换成了别的文件，这里是原来的内容，只能查看、导出和打印")
                                          : QStringLiteral("只读：这个书库（或它所在的文件夹）不可写，只能查看、导出和打印；"
                                                           "要修改，请先把它改为可写，再打开"));
    ShowBookActions();
}

void BookWindow::ShowBookActions()
{
    // Another book only once no handler holds this one.
    for (QAction* action : {newBookAction_, openBookAction_, saveCopyAction_, clearRecentAction_})
        action->setEnabled(!handling_);
    if (recentMenu_)
        recentMenu_->menuAction()->setEnabled(!handling_);
    compactAction_->setEnabled(!handling_ && !readOnlyNote_);
    metreAction_->setEnabled(!handling_ && !readOnlyNote_);
    decimetreAction_->setEnabled(!handling_ && !readOnlyNote_);
}

void BookWindow::ShowPrecision()
{
    std::optional<DistancePrecision> precision;
    Guarded([this](const QString& message) { Report(message); }, [&] { precision = book_->Precision(); });
    metreAction_->setChecked(precision == DistancePrecision::Metre);
    decimetreAction_->setChecked(precision == DistancePrecision::Decimetre);
}

void BookWindow::FillRecentMenu()
{
    if (!recentMenu_)
        return;
    // Later, not now: this may run from one of these items' own signal.
    for (QAction* old : recentMenu_->actions()) {
        if (old == clearRecentAction_)
            continue;
        recentMenu_->removeAction(old);
        old->deleteLater();
    }
    const QStringList books = WindowSettings::Load(SettingsPath()).recentBooks();
    int number = 0;
    for (const QString& book : books) {
        // Greyed only when it cannot be opened as a book file, with the
        // words that say why; any other file is offered, and opening it
        // says in one line what it is.
        const QString why = WhyNotOpened(QFileInfo(book));
        const bool there = why.isEmpty();
        QString text = QStringLiteral("&%1 %2").arg(++number).arg(QString(Shown(book)).replace(u'&', QStringLiteral("&&")));
        if (!there)
            text += QStringLiteral("（%1）").arg(why);
        auto* item = new QAction(text, recentMenu_);
        item->setData(book);
        item->setEnabled(there);
        connect(item, &QAction::triggered, this, [this, book] { Run([this, book] { OpenOther(book); }); });
        recentMenu_->insertAction(clearRecentAction_, item);
    }
    recentMenu_->insertSeparator(clearRecentAction_);
    recentMenu_->removeAction(clearRecentAction_);
    recentMenu_->addAction(clearRecentAction_);
    clearRecentAction_->setEnabled(!books.isEmpty() && !handling_);
}

void BookWindow::Remember()
{
    // A book in memory is nothing to come back to.
    if (book_->path() == QStringLiteral(":memory:"))
        return;
    WindowSettings settings = WindowSettings::Load(SettingsPath());
    const QString path = QFileInfo(book_->path()).absoluteFilePath();
    settings.AddRecentBook(path);
    settings.SetLastBook(path);
    // Not written (a read-only folder): the window works as well without.
    settings.Save();
    FillRecentMenu();
}

void BookWindow::ClearRecentBooks()
{
    WindowSettings settings = WindowSettings::Load(SettingsPath());
    settings.ClearRecentBooks();
    settings.Save();
    FillRecentMenu();
    Status(QStringLiteral("已清除最近的书库列表"));
}

void BookWindow::UseBook(std::unique_ptr<Book> book)
{
    // The steps were taken on the old book.
    ClearUndo();
    for (BookTableModel* model : std::initializer_list<BookTableModel*>{places_, races_, days_, results_, clocks_})
        model->SetBook(*book);
    book_.swap(book);
    // The old book is let go of before the new one is read.
    book.reset();
    currentRace_.clear();
    folder_ = QFileInfo(book_->path()).absolutePath();
    ShowBook();
    RefreshAll();
    Remember();
}

void BookWindow::OpenOther(const QString& path)
{
    const QFileInfo file(path);
    // Opening never makes a book: that is 新建书库's to do.
    if (!file.exists())
        throw WindowRefusal(QStringLiteral("书库 %1 不存在：请检查路径，或用“新建书库…”新建").arg(Shown(path)));
    if (file.isFile() && file.size() == 0)
        throw WindowRefusal(
            QStringLiteral("%1 是空文件，不是书库：要在这里新建书库，请用“新建书库…”").arg(Shown(path)));
    if (SameFileKey(path) == SameFileKey(book_->path())) {
        RefreshAll();
        Remember();
        Status(QStringLiteral("书库 %1 已经打开着").arg(Shown(path)));
        return;
    }
    // Opened before anything is asked: a file that is no book is refused
    // with this window still on its own.
    auto book = std::make_unique<Book>(path, OpenMode::AsAllowed);
    book->CheckWhole();
    if (!MayLeaveBook(QStringLiteral("换书库")))
        return;
    UseBook(std::move(book));
    Status(QStringLiteral("已打开书库 %1").arg(Shown(path)));
}

void BookWindow::OpenBook()
{
    // Let go of while the dialog looks into the folder (Book::Close).
    book_->Close();
    const QString path = OpenFileName(QStringLiteral("打开书库"), kBookFilter);
    Resync();
    if (!path.isEmpty())
        OpenOther(path);
}

void BookWindow::NewBook()
{
    const QString caption = QStringLiteral("新建书库");
    const QString start = QDir(folder_).filePath(QStringLiteral("新书库.sqlite"));
    // Let go of while the dialog looks into the folder (Book::Close).
    book_->Close();
    // Nothing is written over: a file that is there is opened when it is a
    // book, and refused otherwise, so Qt need not ask.
    QString path = environment_.saveFileName ? environment_.saveFileName(this, caption, start, kBookFilter)
                                             : QFileDialog::getSaveFileName(this, caption, start, kBookFilter, nullptr,
                                                                            QFileDialog::DontConfirmOverwrite);
    Resync();
    if (path.isEmpty())
        return;
    folder_ = QFileInfo(path).absolutePath();
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QStringLiteral(".sqlite");
    if (SameFileKey(path) == SameFileKey(book_->path())) {
        Status(QStringLiteral("书库 %1 已经打开着").arg(Shown(path)));
        return;
    }
    const bool made = !QFileInfo::exists(path) || QFileInfo(path).size() == 0;
    // A file with anything in it that is not a book is refused here,
    // untouched.
    auto book = std::make_unique<Book>(path, OpenMode::AsAllowed);
    book->CheckWhole();
    if (!MayLeaveBook(QStringLiteral("换书库")))
        return;
    UseBook(std::move(book));
    Status(made ? QStringLiteral("已新建书库 %1").arg(Shown(path))
                : QStringLiteral("%1 已经是书库，已打开它").arg(Shown(path)));
}

void BookWindow::SaveCopy()
{
    const QFileInfo book(book_->path());
    // SaveFileName refuses the book's own files by any name.
    const QString path = SaveFileName(QStringLiteral("另存副本"),
                                      QStringLiteral("%1-副本.%2").arg(book.completeBaseName(), book.suffix()),
                                      kBookFilter);
    if (path.isEmpty())
        return;
    {
        const WaitCursor wait;
        book_->CopyTo(path);
    }
    Status(QStringLiteral("已另存副本：%1").arg(Shown(path)));
}

void BookWindow::CompactBook()
{
    const qint64 before = BookBytes(book_->path());
    {
        const WaitCursor wait;
        book_->Compact();
    }
    Status(QStringLiteral("压缩书库：%1 → %2").arg(Bytes(before), Bytes(BookBytes(book_->path()))));
}

void BookWindow::UseMetres()
{
    ChangePrecision(DistancePrecision::Metre);
}

void BookWindow::UseDecimetres()
{
    ChangePrecision(DistancePrecision::Decimetre);
}

void BookWindow::ChangePrecision(DistancePrecision precision)
{
    try {
        if (book_->Precision() == precision) {
            ShowPrecision();
            return;
        }
        book_->SetPrecision(precision);
    } catch (...) {
        // The menu shows what the book holds, not what was clicked.
        ShowPrecision();
        throw;
    }
    // Every distance, and so every result, moves with it.
    RefreshAll();
    Status(QStringLiteral("距离精度：%1，成绩已重算")
               .arg(precision == DistancePrecision::Metre ? QStringLiteral("米") : QStringLiteral("分米")));
}

}  // namespace kongju

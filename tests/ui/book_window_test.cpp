// The book window as a whole, on the offscreen platform over a temporary
// book: one window at a time, nothing half-written when it closes mid-edit,
// imports that write all or (cancelled) nothing, the results export.

#include "book_fixture.hpp"
#include "book/book_error.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace kongju;

namespace {

std::optional<Place> PlaceNamed(Book& book, const QString& name)
{
    for (const Place& place : book.Places())
        if (place.name == name)
            return place;
    return std::nullopt;
}

int RowOf(const PlaceModel& places, const QString& name)
{
    for (int row = 0; row < places.rowCount(); ++row)
        if (places.place(row).name == name)
            return row;
    return -1;
}

// Deletes what close() left to be deleted later.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Cancels every progress dialog the moment it is shown.
class CancelOnShow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                ++cancelled;
                dialog->cancel();
            }
        return false;
    }
    int cancelled = 0;
};

}  // namespace

class BookWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<BookFixture> fixture_;
    QStringList reports_;
    QStringList asked_;
    int answer_ = 0;
    QString fileToOpen_;
    QString fileToSave_;
    std::function<void()> whileDialogIsOpen_;

    BookWindowEnvironment Environment()
    {
        BookWindowEnvironment environment;
        environment.reportError = [this](const QString& message) { reports_ << message; };
        environment.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            if (whileDialogIsOpen_)
                whileDialogIsOpen_();
            return fileToOpen_;
        };
        environment.saveFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return fileToSave_;
        };
        environment.ask = [this](QWidget*, const QString&, const QString& question, const QStringList&) {
            asked_ << question;
            return answer_;
        };
        environment.progressDelayMs = 0;
        return environment;
    }

    BookWindow* Open() { return ShowBookWindow(fixture_->path, Environment()); }

    // What the sqlite3 program prints for `sql` over the book.
    QString OtherProgram(const char* sql) const
    {
        QProcess other;
        other.start(QStringLiteral("sqlite3"), {fixture_->path, QString::fromUtf8(sql)});
        if (!other.waitForFinished(10000) || other.exitCode() != 0)
            return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(other.readAllStandardError());
        return QString::fromUtf8(other.readAllStandardOutput()).trimmed();
    }

    // Types `text` into a fresh editor on the model's (row, column).
    static void EditUnfinished(BookTable* table, int row, int column, const QString& text)
    {
        table->GoTo(row, column, true);
        auto* editor = qobject_cast<QLineEdit*>(table->openEditor());
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(text);  // as typed: QTest has no keys for Chinese
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

    void init()
    {
        fixture_ = std::make_unique<BookFixture>();
        reports_.clear();
        asked_.clear();
        answer_ = 0;
        fileToOpen_.clear();
        fileToSave_.clear();
        whileDialogIsOpen_ = nullptr;
    }

    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<BookWindow*>(window))
                window->close();
        Settle();
        fixture_.reset();
    }

    void oneWindowAtATime()
    {
        BookWindow* first = Open();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("比赛记录"));
        QCOMPARE(Open(), first);
        QCOMPARE(ShowBookWindow(), first);  // the open one, whatever the path

        QPointer<BookWindow> closed = first;
        first->close();
        Settle();
        QVERIFY(!closed);
        BookWindow* second = Open();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QVERIFY(reports_.isEmpty());
    }

    // Opening a book that is not a plain writable book: the files are left
    // as they were unless the user asked for a new book; a read-only book
    // opens read-only, saying so, with nothing that would write.
    void openingTheBook_data()
    {
        QTest::addColumn<QString>("file");  // under the fixture's folder; "" for its book
        QTest::addColumn<QString>("make");  // text | readOnlyBook | readOnlyFolder | nothing
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("reportHas");  // "" for no report
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("file_that_is_no_book")
            << "notes.sqlite" << "text" << 0 << false << 0 << "不是 kongju 的书库" << false;
        QTest::newRow("missing_book_was_created_silently") << "new.sqlite" << "nothing" << 1 << false << 1 << ""
                                                           << false;
        QTest::newRow("missing_book_made_when_asked") << "new.sqlite" << "nothing" << 0 << true << 1 << "" << false;
        QTest::newRow("missing_folder_refused_before_asking")
            << "typo/x/new.sqlite" << "nothing" << 0 << false << 0 << "文件夹" << false;
        QTest::newRow("read_only_book_opened_with_a_fatal_english_box")
            << "" << "readOnlyBook" << 0 << true << 0 << "" << true;
        QTest::newRow("read_only_folder_opened_with_a_fatal_english_box")
            << "" << "readOnlyFolder" << 0 << true << 0 << "" << true;
    }

    void openingTheBook()
    {
        QFETCH(QString, file);
        QFETCH(QString, make);
        QFETCH(int, answer);
        QFETCH(bool, opens);
        QFETCH(int, questions);
        QFETCH(QString, reportHas);
        QFETCH(bool, readOnly);
        const QString path = file.isEmpty() ? fixture_->path : fixture_->dir.filePath(file);
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (make == QStringLiteral("text"))
            fixture_->Write(file, "not a database at all, just text");
        if (make == QStringLiteral("readOnlyBook"))
            QVERIFY(QFile::setPermissions(path, readable));
        if (make == QStringLiteral("readOnlyFolder"))
            QVERIFY(QFile::setPermissions(fixture_->dir.path(), readable | QFile::ExeOwner));
        const QStringList before = QDir(fixture_->dir.path()).entryList(QDir::Files | QDir::Hidden);
        QFile old(path);
        const QByteArray bytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
        old.close();

        answer_ = answer;
        BookWindow* window = ShowBookWindow(path, Environment());
        QCOMPARE(window != nullptr, opens);
        QCOMPARE(asked_.size(), questions);
        if (questions > 0)
            QVERIFY2(asked_[0].contains(QDir::toNativeSeparators(path)), qPrintable(asked_[0]));
        if (reportHas.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(path) && reports_[0].contains(reportHas), qPrintable(reports_[0]));
        }
        QCOMPARE(QFileInfo::exists(path), opens || !make.contains(QStringLiteral("nothing")));
        QVERIFY(!QFileInfo::exists(fixture_->dir.filePath(QStringLiteral("typo"))));
        if (window) {
            QCOMPARE(window->book().readOnly(), readOnly);
            QCOMPARE(window->readOnlyNote != nullptr, readOnly);
        }
        if (window && readOnly) {
            QVERIFY(window->readOnlyNote->isVisible());
            QVERIFY(window->windowTitle().contains(QStringLiteral("只读")));
            QCOMPARE(window->places->rowCount(), 5);
            window->SelectRace(QStringLiteral("五一赛"));
            for (QAction* action : {window->importPlacesAction, window->importArrivalsAction,
                                    window->importOriginAction, window->addPlaceAction, window->removePlacesAction,
                                    window->addRaceAction, window->removeRaceAction, window->useComputedAction})
                QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
            // Keys that would start editing a cell do not.
            window->tabs->setCurrentIndex(0);
            window->placeTable->GoTo(RowOf(*window->places, QStringLiteral("王家")), PlaceModel::kName, false);
            window->placeTable->setFocus();
            QTest::keyClick(window->placeTable, Qt::Key_F2);
            QTest::keyClicks(window->placeTable, QStringLiteral("x"));
            QVERIFY(!window->placeTable->editing());
            QVERIFY(window->exportCsvAction->isEnabled());
            window->close();
            Settle();
        }
        if (!opens || readOnly) {
            QCOMPARE(QDir(fixture_->dir.path()).entryList(QDir::Files | QDir::Hidden), before);
            QFile now(path);
            QCOMPARE(now.open(QIODevice::ReadOnly) ? now.readAll() : QByteArray(), bytes);
        }
        QFile::setPermissions(fixture_->dir.path(), readable | QFile::WriteOwner | QFile::ExeOwner);
    }

    void closeMidEditSavesTheOpenEditor()
    {
        BookWindow* window = Open();
        const int row = RowOf(*window->places, QStringLiteral("王家"));
        EditUnfinished(window->placeTable, row, PlaceModel::kName, QStringLiteral("王家鸽舍"));
        QVERIFY(window->close());
        QVERIFY(asked_.isEmpty());
        const auto book = fixture_->Reopened();
        QVERIFY(PlaceNamed(*book, QStringLiteral("王家鸽舍")));
        QVERIFY(!PlaceNamed(*book, QStringLiteral("王家")));
    }

    void closeMidEditWithUnreadableTextAsksAndSavesNothing()
    {
        BookWindow* window = Open();
        const int row = RowOf(*window->places, QStringLiteral("王家"));
        EditUnfinished(window->placeTable, row, PlaceModel::kLongitude, QStringLiteral("117°W"));
        answer_ = 1;  // 返回修改
        QVERIFY(!window->close());
        QCOMPARE(asked_.size(), 1);
        QVERIFY(window->isVisible());
        QVERIFY(!window->placeTable->editing());
        // The typed text is still in its marked cell, not in the book.
        QCOMPARE(window->places->index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("117°W"));
        answer_ = 0;  // 关闭
        QVERIFY(window->close());
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->longitude.degrees,
                 QStringLiteral("116"));
        QVERIFY(reports_.isEmpty());
    }

    void importedArrivalsShowRankedOnTheResultsTab()
    {
        BookWindow* window = Open();
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        window->importArrivalsAction->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(window->tabs->currentIndex(), 2);
        const QAbstractItemModel* shown = window->resultTable->model();
        QCOMPARE(shown->rowCount(), 5);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(shown->index(row, ResultModel::kRing).data().toString(), kFixtureRanking[row]);
        QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("导入 5 条")));

        // Exported as the book has it.
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.csv"));
        window->exportCsvAction->trigger();
        QFile csv(fileToSave_);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), ResultsCsv(fixture_->Reopened()->Results(QStringLiteral("五一赛"))));

        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.pdf"));
        window->exportPdfAction->trigger();
        QFile pdf(fileToSave_);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");

        // Importing again asks whether to replace; a dismissed question
        // imports nothing.
        answer_ = -1;
        window->importArrivalsAction->trigger();
        QCOMPARE(asked_.size(), 1);
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 5);
        QVERIFY(reports_.isEmpty());
    }

    void faultyFileIsReportedWithItsLineAndWritesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("places.csv"), "名称,经度,纬度\n新舍,101,1\n坏舍,117°W,1\n");
        window->importPlacesAction->trigger();
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].startsWith(QStringLiteral("places.csv：第 3 行“经度”列：")), qPrintable(reports_[0]));
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("新舍")));
    }

    void cancelledImportWritesNothing()
    {
        BookWindow* window = Open();
        QByteArray csv("环号,鸽舍,归巢时间\n");
        for (int ring = 0; ring < 300; ++ring)
            csv += QStringLiteral("R%1,王家,2024-05-01 11:%2:00\n").arg(ring).arg(ring % 60, 2, 10, QChar(u'0')).toUtf8();
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), csv);
        CancelOnShow cancel;
        qApp->installEventFilter(&cancel);
        window->importArrivalsAction->trigger();
        qApp->removeEventFilter(&cancel);
        QCOMPARE(cancel.cancelled, 1);
        QVERIFY(reports_.isEmpty());
        QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("取消")));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 0);
        QCOMPARE(window->resultTable->model()->rowCount(), 0);
    }

    void originSavedByTheCalculatorBecomesALoft()
    {
        BookWindowEnvironment environment = Environment();
        environment.askText = [](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("我的鸽舍"));
        };
        environment.savedOrigin = [](const QString& name) {
            return Place{name, PlaceKind::Loft, PlaceCoordinates{{"117", "33", "27.5"}, {"36", "40", "0"}}};
        };
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        window->importOriginAction->trigger();
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("我的鸽舍"));
        QVERIFY(saved);
        QCOMPARE(saved->coordinates->longitude.seconds, QStringLiteral("27.5"));
        QCOMPARE(window->tabs->currentIndex(), 0);
        QCOMPARE(window->placeTable->CurrentRow(), RowOf(*window->places, QStringLiteral("我的鸽舍")));
        // A second time over an existing place asks first.
        answer_ = 1;
        window->importOriginAction->trigger();
        QCOMPARE(asked_.size(), 1);
        QVERIFY(reports_.isEmpty());
    }

    void fileDialogLookingIntoTheBooksFolderLosesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), kFixtureArrivals);
        whileDialogIsOpen_ = [this] {
            // The dialog lists the book's folder and reads each file's first
            // bytes to tell its type...
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                QFile file(fixture_->path + suffix);
                if (file.open(QIODevice::ReadOnly))
                    file.read(64);
            }
            // ...while another program writes and, the last one out as far
            // as it can tell, folds the write-ahead log in and removes it.
            QCOMPARE(OtherProgram("INSERT INTO settings (key, value) VALUES ('other', 'program');"), QString());
        };
        window->importArrivalsAction->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // Seen by another program while the window still has the book open.
        QCOMPARE(OtherProgram("SELECT count(*) FROM arrivals;"), QStringLiteral("5"));
    }

    void resultsAreNeverWrittenOverTheBook()
    {
        BookWindow* window = Open();
        fileToSave_ = fixture_->path + QStringLiteral("-wal");
        window->exportCsvAction->trigger();
        QCOMPARE(reports_.size(), 1);
        fileToSave_ = fixture_->path;
        window->exportCsvAction->trigger();
        QCOMPARE(reports_.size(), 2);
        // Nor through a link to it, nor as the PDF.
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("link.csv"));
        QVERIFY(QFile::link(fixture_->path, fileToSave_));
        window->exportCsvAction->trigger();
        QCOMPARE(reports_.size(), 3);
        window->exportPdfAction->trigger();
        QCOMPARE(reports_.size(), 4);
        QVERIFY2(reports_.back().contains(QStringLiteral("书库")), qPrintable(reports_.back()));
        QVERIFY(QFileInfo(fileToSave_).isSymLink());
        QCOMPARE(fixture_->Reopened()->Races().size(), 1u);
    }

    void printPreviewPaintsTheSheet()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        int pages = 0;
        QTimer::singleShot(0, [&pages] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            if (auto* shown = preview->findChild<QPrintPreviewWidget*>())
                pages = shown->pageCount();
            preview->reject();
        });
        window->printPreviewAction->trigger();
        QVERIFY(pages >= 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void renamedRaceStaysShownWithItsResults()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        window->races->setData(window->races->index(0, RaceModel::kName), QStringLiteral("劳动节赛"));
        QCOMPARE(window->currentRace(), QStringLiteral("劳动节赛"));
        QCOMPARE(window->raceChoice->currentText(), QStringLiteral("劳动节赛"));
        QVERIFY(window->results->sheet());
        QCOMPARE(window->results->rowCount(), 5);
        // A loft renamed on the 地点 tab shows on the 成绩 tab at once.
        const int row = RowOf(*window->places, QStringLiteral("张家"));
        window->places->setData(window->places->index(row, PlaceModel::kName), QStringLiteral("张家鸽舍"));
        QCOMPARE(window->results->row(0).loft, QStringLiteral("张家鸽舍"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    void changesFromAnotherProgramShowOnRefresh()
    {
        BookWindow* window = Open();
        fixture_->Reopened()->AddPlace({QStringLiteral("新来的"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(RowOf(*window->places, QStringLiteral("新来的")), -1);
        window->refreshAction->trigger();
        QVERIFY(RowOf(*window->places, QStringLiteral("新来的")) >= 0);
    }
};

QTEST_MAIN(BookWindowTest)
#include "book_window_test.moc"

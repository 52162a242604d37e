// The book window's files: opening, other books, new books, copies and
// compacting, the recent books and the settings, imports that write all
// or (cancelled) nothing, a book moved away while open, and exports that
// never write over the book.

#include "results/book_results.hpp"
#include "book_window_bench.hpp"

class BookWindowFilesTest : public QObject, BookWindowBench {
    Q_OBJECT

private slots:
    void initTestCase() { InitTestCase(); }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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
            QCOMPARE(window->findChild<QLabel*>(QStringLiteral("readOnlyNote")) != nullptr, readOnly);
        }
        if (window && readOnly) {
            QVERIFY(Find<QLabel>(window, "readOnlyNote")->isVisible());
            QVERIFY(window->windowTitle().contains(QStringLiteral("只读")));
            QCOMPARE(Places(window)->rowCount(), 5);
            window->SelectRace(QStringLiteral("五一赛"));
            for (const char* name : {"importPlacesAction", "importArrivalsAction", "importOriginAction",
                                     "addPlaceAction", "removePlacesAction", "addRaceAction", "removeRaceAction",
                                     "useComputedAction", "metreAction", "decimetreAction", "compactAction"})
                QVERIFY2(!Action(window, name)->isEnabled(), name);
            // A copy is reading, and so is another book.
            for (const char* name : {"saveCopyAction", "openBookAction", "newBookAction"})
                QVERIFY2(Action(window, name)->isEnabled(), name);
            // Keys that would start editing a cell do not.
            Tabs(window)->setCurrentIndex(0);
            PlaceTable(window)->GoTo(Places(window)->RowOf(QStringLiteral("王家")), PlaceModel::kName, false);
            PlaceTable(window)->setFocus();
            QTest::keyClick(PlaceTable(window), Qt::Key_F2);
            QTest::keyClicks(PlaceTable(window), QStringLiteral("x"));
            QVERIFY(!PlaceTable(window)->editing());
            QVERIFY(Action(window, "exportCsvAction")->isEnabled());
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

    // A file that is not UTF-8 is imported only in the encoding the user
    // picks, from the shortcut inside the running window, after a preview.
    void encodingIsAskedWithAPreviewWhenTheFileDoesNotSayIt_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("pick");  // the row of the choice; -1 cancels
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asked");
        QTest::addRow("big5_read_silently_as_gb18030") << "Big5" << 1 << "臺灣鴿舍" << true;
        QTest::addRow("gb18030_kept_as_guessed") << "GB18030" << 0 << "臺灣鴿舍" << true;
        QTest::addRow("cancelled_writes_nothing") << "Big5" << -1 << "" << true;
        QTest::addRow("utf8_file_asks_nothing") << "UTF-8" << 0 << "臺灣鴿舍" << false;
    }

    void encodingIsAskedWithAPreviewWhenTheFileDoesNotSayIt()
    {
        QFETCH(QString, encoding);
        QFETCH(int, pick);
        QFETCH(QString, stored);
        QFETCH(bool, asked);
        QStringEncoder encoder(encoding.toLatin1().constData());
        QVERIFY(encoder.isValid());
        const QByteArray csv = encoder.encode(QStringLiteral("name,longitude,latitude\n臺灣鴿舍,121,25\n"));
        QVERIFY(!encoder.hasError());
        fileToOpen_ = fixture_->Write(QStringLiteral("places.csv"), csv);
        BookWindow* window = OpenAsked();

        int seen = 0;
        QString previewed;
        QTimer watcher;
        watcher.setInterval(5);
        connect(&watcher, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<EncodingDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watcher.stop();
            ++seen;
            if (pick < 0) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            dialog->encodingChoice->setCurrentIndex(pick);
            previewed = dialog->preview->toPlainText();
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        watcher.start();
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        QTRY_VERIFY(seen > 0 || !asked);
        QTest::qWait(20);
        QCOMPARE(seen, asked ? 1 : 0);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const auto book = fixture_->Reopened();
        if (stored.isEmpty()) {
            QVERIFY(!PlaceNamed(*book, QStringLiteral("臺灣鴿舍")));
            return;
        }
        QVERIFY(PlaceNamed(*book, stored));
        if (asked)
            QVERIFY2(previewed.contains(stored), qPrintable(previewed));
    }

    void encodingPreviewSaysWhenTheChoiceCannotReadTheFile()
    {
        QStringEncoder big5("Big5");
        const QByteArray csv = big5.encode(QStringLiteral("name,longitude,latitude\n臺灣鴿舍,121,25\n"));
        EncodingDialog dialog(nullptr, QStringLiteral("places.csv"), csv);
        dialog.encodingChoice->setCurrentIndex(dialog.encodingChoice->findText(QStringLiteral("UTF-8")));
        QVERIFY(dialog.preview->toPlainText().startsWith(QStringLiteral("按这种编码读不了")));
        QVERIFY(!dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
        dialog.encodingChoice->setCurrentIndex(1);
        QVERIFY(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(dialog.preview->toPlainText().contains(QStringLiteral("臺灣鴿舍")));
    }

    void faultyFileIsReportedWithItsLineAndWritesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("places.csv"), "名称,经度,纬度\n新舍,101,1\n坏舍,117°W,1\n");
        Action(window, "importPlacesAction")->trigger();
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].startsWith(QStringLiteral("places.csv：第 3 行“经度”列：")), qPrintable(reports_[0]));
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("新舍")));
    }

    void cancelledImportWritesNothing()
    {
        BookWindow* window = Open();
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), WangArrivals(300));
        CancelOnShow cancel;
        qApp->installEventFilter(&cancel);
        Action(window, "importArrivalsAction")->trigger();
        qApp->removeEventFilter(&cancel);
        QCOMPARE(cancel.cancelled, 1);
        QVERIFY(reports_.isEmpty());
        QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("取消")));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 0);
        QVERIFY(WaitForResults(window));
        QCOMPARE(ResultTable(window)->model()->rowCount(), 0);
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
            QCOMPARE(fixture_->OtherProgram("INSERT INTO settings (key, value) VALUES ('other', 'program');"), QString());
        };
        Action(window, "importArrivalsAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        // Seen by another program while the window still has the book open.
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM arrivals;"), QStringLiteral("5"));
    }

    void resultsAreNeverWrittenOverTheBook()
    {
        BookWindow* window = Open();
        fileToSave_ = fixture_->path + QStringLiteral("-wal");
        Action(window, "exportCsvAction")->trigger();
        QCOMPARE(reports_.size(), 1);
        fileToSave_ = fixture_->path;
        Action(window, "exportCsvAction")->trigger();
        QCOMPARE(reports_.size(), 2);
        // Nor through a link to it, nor as the PDF.
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("link.csv"));
        QVERIFY(QFile::link(fixture_->path, fileToSave_));
        Action(window, "exportCsvAction")->trigger();
        QCOMPARE(reports_.size(), 3);
        Action(window, "exportPdfAction")->trigger();
        QCOMPARE(reports_.size(), 4);
        QVERIFY2(reports_.back().contains(QStringLiteral("书库")), qPrintable(reports_.back()));
        QVERIFY(QFileInfo(fileToSave_).isSymLink());
        QCOMPARE(fixture_->Reopened()->Races().size(), 1u);
    }

    // The book's file deleted, or another put in its place, while the
    // window has it open: a typed cell went into a file nobody could find
    // again. Now it is one line, nothing written, and the window goes on.
    void bookDeletedOrReplacedWhileOpen_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted_book_took_the_edit_into_the_unlinked_file") << false;
        QTest::newRow("replaced_book_took_the_edit_into_the_old_file") << true;
    }

    void bookDeletedOrReplacedWhileOpen()
    {
        QFETCH(bool, replaced);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(0);
        if (replaced) {
            const QString aside = fixture_->dir.filePath(QStringLiteral("aside.sqlite"));
            QVERIFY(QFile::copy(fixture_->path, aside));
            QCOMPARE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fixture_->path).constData()), 0);
        } else {
            QVERIFY(QFile::remove(fixture_->path));
        }
        const int row = Places(window)->RowOf(QStringLiteral("张家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kOwner, QStringLiteral("张三"));
        QTest::keyClick(PlaceTable(window)->openEditor(), Qt::Key_Return);
        QCoreApplication::processEvents();  // Enter commits from the event queue
        // As any refusal of typed text: the text stays in its cell, marked,
        // with the book's one line as its tooltip.
        const QModelIndex cell = Places(window)->index(row, PlaceModel::kOwner);
        QCOMPARE(cell.data(Qt::EditRole).toString(), QStringLiteral("张三"));
        const QString line = cell.data(Qt::ToolTipRole).toString();
        QVERIFY2(line.startsWith(QStringLiteral("书库 %1 已被删除或换成了别的文件：").arg(fixture_->path)), qPrintable(line));
        QCOMPARE(line.count(u'\n'), 1);  // then the window's own: not saved, Esc for the old value
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (replaced) {
            QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("张家"))->owner, QString());
        } else {
            QVERIFY(!QFileInfo::exists(fixture_->path));
        }
        // Still there to be read, and closed without a question or a crash.
        QVERIFY(Places(window)->RowOf(QStringLiteral("王家")) >= 0);
    }

    // The book's file replaced by another (a copy moved over it) or deleted
    // under the open window: F5 and coming back to the window read it as
    // if nothing had happened. Now the secretary is told in one line and
    // offered the file now at the path, or the old one kept read-only.
    void bookMovedAwayIsToldOnF5AndOnComingBack_data()
    {
        QTest::addColumn<QString>("change");  // replaced | deleted
        QTest::addColumn<bool>("byF5");       // else: by coming back to the window
        QTest::addColumn<int>("answer");      // 0: open the file now there; 1: keep the old
        QTest::addColumn<QString>("said");    // what the line says of the path
        const QString replaced = QStringLiteral("已换成了别的文件");
        const QString deleted = QStringLiteral("已被删除");
        QTest::newRow("replaced_book_read_as_if_nothing_happened_on_f5_opens_the_new")
            << "replaced" << true << 0 << replaced;
        QTest::newRow("replaced_book_read_as_if_nothing_happened_on_f5_kept_read_only")
            << "replaced" << true << 1 << replaced;
        QTest::newRow("replaced_book_unnoticed_on_coming_back_opens_the_new") << "replaced" << false << 0 << replaced;
        QTest::newRow("replaced_book_unnoticed_on_coming_back_kept_read_only") << "replaced" << false << 1 << replaced;
        QTest::newRow("deleted_book_unnoticed_on_f5") << "deleted" << true << 0 << deleted;
        QTest::newRow("deleted_book_unnoticed_on_coming_back") << "deleted" << false << 0 << deleted;
    }

    void bookMovedAwayIsToldOnF5AndOnComingBack()
    {
        QFETCH(QString, change);
        QFETCH(bool, byF5);
        QFETCH(int, answer);
        QFETCH(QString, said);
        BookWindow* window = Open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Tabs(window)->setCurrentIndex(0);
        const int places = Places(window)->rowCount();
        const QString aside = fixture_->dir.filePath(QStringLiteral("aside.sqlite"));
        if (change == QStringLiteral("replaced")) {
            QVERIFY(QFile::copy(fixture_->path, aside));
            Book(aside).AddPlace({QStringLiteral("新来的"), PlaceKind::Loft, std::nullopt});
            QCOMPARE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fixture_->path).constData()), 0);
        } else {
            QVERIFY(QFile::remove(fixture_->path));
        }
        answer_ = answer;
        asked_.clear();
        const auto notice = [&] {
            if (byF5) {
                QTest::keyClick(window, Qt::Key_F5);
                return;
            }
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        };
        notice();
        QCOMPARE(asked_.size(), 1);
        QVERIFY2(asked_.value(0).contains(fixture_->path) && asked_.value(0).contains(said), qPrintable(asked_.value(0)));
        QVERIFY(!asked_.value(0).contains(u'\n'));
        const bool opened = change == QStringLiteral("replaced") && answer == 0;
        QTRY_COMPARE_WITH_TIMEOUT(Places(window)->RowOf(QStringLiteral("新来的")) >= 0, opened, 5000);
        QCOMPARE(Places(window)->rowCount(), places + (opened ? 1 : 0));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("readOnlyNote")) != nullptr, !opened);
        QCOMPARE(window->windowTitle().contains(QStringLiteral("只读")), !opened);
        QCOMPARE(Action(window, "addPlaceAction")->isEnabled(), opened);
        // Told once: coming back again asks nothing more.
        if (!opened) {
            asked_.clear();
            byF5 = false;
            notice();
            QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join(u'\n')));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // The same by the keys, with the window's own question box: F5, the
    // old book kept (Esc); F5 again, the file now there opened.
    void bookMovedAwayAskedInItsOwnBox()
    {
        BookWindow* window = OpenAsked();
        const QString aside = fixture_->dir.filePath(QStringLiteral("aside.sqlite"));
        QVERIFY(QFile::copy(fixture_->path, aside));
        Book(aside).AddPlace({QStringLiteral("新来的"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fixture_->path).constData()), 0);
        {
            BoxAnswer keep([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
            QTest::keyClick(window, Qt::Key_F5);
            QCOMPARE(keep.seen, 1);
        }
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("readOnlyNote")));
        QCOMPARE(Places(window)->RowOf(QStringLiteral("新来的")), -1);
        ActivateAgain(window);
        {
            BoxAnswer open([](QMessageBox* box) { ButtonNamed(box, QStringLiteral("打开现在的文件"))->click(); });
            QTest::keyClick(window, Qt::Key_F5);
            QCOMPARE(open.seen, 1);
        }
        QTRY_VERIFY(Places(window)->RowOf(QStringLiteral("新来的")) >= 0);
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("readOnlyNote")));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // 文件's export and print items taken from the menu with the keys inside
    // the running event loop, their dialogs accepted or dismissed; the book
    // is the window's again afterwards, whichever way a dialog was left.
    void fileMenuExportsAndPrintsFromTheEventLoop_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("file");    // written when accepted; "" for none
        QTest::addColumn<QString>("status");  // what the status bar then says
        QTest::addColumn<bool>("printing");   // one print dialog, shown with the book let go of
        QTest::addColumn<bool>("preview");    // the preview painted the sheet
        QTest::newRow("csv_export_accepted")
            << "导出成绩 CSV…" << true << "成绩.csv" << "3 名排名，2 条不排名" << false << false;
        QTest::newRow("csv_export_dismissed") << "导出成绩 CSV…" << false << "" << "" << false << false;
        QTest::newRow("xlsx_export_accepted")
            << "导出成绩 Excel…" << true << "成绩.xlsx" << "3 名排名，2 条不排名" << false << false;
        QTest::newRow("xlsx_export_dismissed") << "导出成绩 Excel…" << false << "" << "" << false << false;
        QTest::newRow("pdf_export_said_nothing_of_the_ranked_and_unranked")
            << "导出成绩 PDF…" << true << "成绩.pdf" << "3 名排名，2 条不排名" << false << false;
        QTest::newRow("pdf_export_dismissed") << "导出成绩 PDF…" << false << "" << "" << false << false;
        QTest::newRow("print_preview_closed") << "打印预览…" << false << "" << "" << true << true;
        QTest::newRow("print_dialog_accepted_to_a_file")
            << "打印…" << true << "打印.pdf" << "已送去打印：五一赛" << true << false;
        QTest::newRow("print_dialog_dismissed") << "打印…" << false << "" << "" << true << false;
    }

    void fileMenuExportsAndPrintsFromTheEventLoop()
    {
        QFETCH(QString, item);
        QFETCH(bool, accept);
        QFETCH(QString, file);
        QFETCH(QString, status);
        QFETCH(bool, printing);
        QFETCH(bool, preview);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        const QString written = file.isEmpty() ? QString() : fixture_->dir.filePath(file);
        if (item.startsWith(QStringLiteral("导出")))
            fileToSave_ = accept ? written : QString();

        int pages = 0;
        QStringList dialogs;
        bool heldWhileOpen = true;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || qobject_cast<QMessageBox*>(modal))
                return;
            answer.stop();
            dialogs << QString::fromLatin1(modal->metaObject()->className());
            // The window has let go of the book while its dialog is open: the
            // last connection gone, SQLite has folded its log away.
            heldWhileOpen = QFileInfo::exists(fixture_->path + QStringLiteral("-wal"));
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
                if (auto* shown = preview->findChild<QPrintPreviewWidget*>())
                    pages = shown->pageCount();
                QTest::keyClick(preview, Qt::Key_Escape);
                return;
            }
            if (accept) {
                // No printer here: to the file the dialog offers instead.
                if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("filename")))
                    name->setText(written);
                QTest::keyClick(modal, Qt::Key_Return);
            } else {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
            if (modal->isVisible())
                qobject_cast<QDialog*>(modal)->reject();
        });
        answer.start();

        QCOMPARE(TakeFromMenu(window, Qt::Key_F, item), item);
        answer.stop();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (printing) {
            QCOMPARE(dialogs.size(), 1);
            QVERIFY(!heldWhileOpen);
        }
        if (preview)
            QVERIFY(pages >= 1);
        QCOMPARE(!written.isEmpty() && QFileInfo(written).size() > 0, !written.isEmpty());
        if (written.endsWith(QStringLiteral(".xlsx"))) {
            QFile xlsx(written);
            QVERIFY(xlsx.open(QIODevice::ReadOnly));
            QCOMPARE(xlsx.read(4), QByteArray("PK\x03\x04"));
        }
        if (written.endsWith(QStringLiteral(".pdf"))) {
            QFile pdf(written);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            QVERIFY(bytes.startsWith("%PDF-"));
            // Printed to a file, the sheet's 比 was copied out as the radical
            // ⽐ (U+2F50): the printer named glyphs as the export does not.
            QVERIFY(!bytes.contains("<2F50>"));
            QVERIFY(bytes.contains("<6BD4>"));
        }
        const QString said = window->statusBar()->currentMessage();
        if (status.isEmpty())
            QVERIFY2(!said.contains(QStringLiteral("已导出")) && !said.contains(QStringLiteral("已送去打印")),
                     qPrintable(said));
        else
            QVERIFY2(said.contains(status), qPrintable(said));
        // The book is the window's again: it writes, and another program
        // sees what it wrote.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM places;"), QStringLiteral("6"));
    }

    // Taken from the menu inside the running event loop, as a person does.
    void workbookImportedFromTheFileMenu_data()
    {
        QTest::addColumn<QString>("file");      // "" for a dismissed dialog
        QTest::addColumn<int>("arrivals");      // in the book afterwards
        QTest::addColumn<QString>("reported");  // the error box's words; "" for none
        QTest::addColumn<QString>("sheetNote");  // in the status bar's summary
        QTest::newRow("xlsx_accepted") << "归巢.xlsx" << 5 << "" << "";
        QTest::newRow("workbook_named_csv_read_by_its_content") << "归巢.csv" << 5 << "" << "";
        QTest::newRow("hidden_first_sheet_was_imported")
            << "隐藏.xlsx" << 5 << "" << "（读的是工作表“归巢”，工作簿里共 2 张表）";
        QTest::newRow("damaged_workbook_refused") << "坏.xlsx" << 0 << "坏.xlsx：Excel 工作簿（.xlsx）不完整或已损坏" << "";
        QTest::newRow("dialog_dismissed") << "" << 0 << "" << "";
    }

    void workbookImportedFromTheFileMenu()
    {
        QFETCH(QString, file);
        QFETCH(int, arrivals);
        QFETCH(QString, reported);
        QFETCH(QString, sheetNote);
        if (file.startsWith(QStringLiteral("坏"))) {
            QFile made(ArrivalsWorkbook(QStringLiteral("good.xlsx")));
            QVERIFY(made.open(QIODevice::ReadOnly));
            fileToOpen_ = fixture_->Write(file, made.readAll().first(200));
        } else if (!file.isEmpty()) {
            fileToOpen_ = ArrivalsWorkbook(file, !sheetNote.isEmpty());
        }
        BookWindow* window = OpenAsked();
        const QString item = QStringLiteral("导入归巢记录…");
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, item), item);
        QVERIFY(offeredFilter_.startsWith(QStringLiteral("表格文件 (*.csv")));
        QVERIFY(offeredFilter_.contains(QStringLiteral("*.xlsx *.XLSX *.xls")));
        QVERIFY(offeredFilter_.contains(QStringLiteral(";;CSV 文件 (")));
        QVERIFY(offeredFilter_.contains(QStringLiteral(";;Excel 工作簿 (")));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, arrivals);
        if (reported.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].startsWith(reported), qPrintable(reports_[0]));
        }
        QVERIFY(WaitForResults(window));
        if (arrivals > 0) {
            QCOMPARE(window->statusBar()->currentMessage(),
                     QStringLiteral("导入 5 条归巢记录%1；注意：1 条记录的鸽舍不在地点库，成绩里不排名").arg(sheetNote));
            for (int row = 0; row < 3; ++row)
                QCOMPARE(ResultTable(window)->model()->index(row, ResultModel::kRing).data().toString(),
                         kFixtureRanking[row]);
        }
    }

    void importPastItsLastRowCannotBeCancelled()
    {
        BookWindow* window = Open();
        constexpr int rows = 20000;
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), WangArrivals(rows));
        // Whenever the window's events are handled during the import: the
        // bar's place, and Cancel (clicked, and Esc) once it is disabled.
        int full = 0, disabledClicks = 0, samples = 0;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(top);
                if (!dialog || !dialog->isVisible())
                    continue;
                ++samples;
                auto* cancel = dialog->findChild<QPushButton*>();
                if (cancel && cancel->isEnabled() && dialog->value() >= dialog->maximum())
                    ++full;
                if (cancel && !cancel->isEnabled()) {
                    ++disabledClicks;
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    QTest::keyClick(dialog, Qt::Key_Escape);
                }
            }
        });
        watch.start();
        Action(window, "importArrivalsAction")->trigger();
        watch.stop();
        QVERIFY(samples > 0);
        QCOMPARE(full, 0);
        QVERIFY(disabledClicks > 0);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, rows);
        // The results are worked out behind the table, on their own thread.
        QVERIFY(WaitForResults(window));
        // Handed to the view a batch at a time.
        QCOMPARE(Results(window)->totalRows(), rows);
        QCOMPARE(Results(window)->rowCount(), int(ResultModel::kBatch));
    }

    // Another book opened from the 文件 menu takes the window's place of
    // the first, and the first comes back from 最近的书库.
    void otherBookAndBackFromTheFileMenu()
    {
        const QString other = OtherBook(QStringLiteral("别处/其他.sqlite"));
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        QCOMPARE(Results(window)->rowCount(), 5);

        fileToOpen_ = other;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(offeredFilter_, QStringLiteral("书库 (*.sqlite *.db);;所有文件 (*)"));
        QCOMPARE(window->book().path(), other);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — 其他.sqlite"));
        QCOMPARE(Places(window)->rowCount(), 2);
        QCOMPARE(Places(window)->RowOf(QStringLiteral("王家")), -1);
        QCOMPARE(Races(window)->rowCount(), 1);
        QCOMPARE(window->currentRace(), QStringLiteral("秋赛"));
        QCOMPARE(Find<QComboBox>(window, "raceChoice")->currentText(), QStringLiteral("秋赛"));
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 1);
        QCOMPARE(Results(window)->row(0).ring, QStringLiteral("Q-1"));
        QCOMPARE(Find<QLabel>(window, "bookPlace")->text(),
                 QStringLiteral("书库：%1").arg(QDir::toNativeSeparators(other)));
        // The file dialogs start beside the book shown.
        fileToOpen_.clear();
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("导入地点…")), QStringLiteral("导入地点…"));
        QCOMPARE(offeredFolder_, QFileInfo(other).absolutePath());
        // The window writes to the book it now shows, and only there.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Book(other).Places().size(), std::size_t(3));
        QCOMPARE(fixture_->Reopened()->Places().size(), std::size_t(5));
        QCOMPARE(RecentItems(window), (QStringList{other, fixture_->path}));
        QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), other);

        // Back: the second item, the first book.
        QCOMPARE(TakeFromRecent(window, 1), QStringLiteral("&2 %1").arg(QDir::toNativeSeparators(fixture_->path)));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(window->book().path(), fixture_->path);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — book.sqlite"));
        QCOMPARE(Places(window)->rowCount(), 5);
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 5);
        QCOMPARE(Results(window)->row(0).ring, kFixtureRanking[0]);
        QCOMPARE(RecentItems(window), (QStringList{fixture_->path, other}));
        QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), fixture_->path);
        window->close();
        Settle();
    }

    // The window closed, or another book opened, while its sheet is worked
    // out: nothing crashes, nothing is shown in the wrong place, and the
    // sanitizers stay quiet.
    void goneOrOtherBookWhileResultsAreWorkedOut_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("window_closed_during_f5") << true;
        QTest::newRow("other_book_opened_during_f5") << false;
    }

    void goneOrOtherBookWhileResultsAreWorkedOut()
    {
        QFETCH(bool, close);
        QByteArray csv("环号,鸽舍,归巢时间\n");
        for (int ring = 0; ring < 3000; ++ring)
            csv += QStringLiteral("R%1,王家,2024-05-01 11:%2:00\n").arg(ring).arg(ring % 60, 2, 10, QChar(u'0')).toUtf8();
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), csv, false);
        const QString other = OtherBook();
        BookWindow* window = OpenAsked();
        QPointer<BookWindow> alive(window);
        window->RefreshAll();
        QVERIFY(Results(window)->busy());
        if (close) {
            QVERIFY(window->close());
            Settle();
            QVERIFY(!alive);
        } else {
            fileToOpen_ = other;
            QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
            QVERIFY(WaitForResults(window));
            QCOMPARE(window->currentRace(), QStringLiteral("秋赛"));
            QCOMPARE(Results(window)->race(), QStringLiteral("秋赛"));
            QCOMPARE(Results(window)->totalRows(), 1);
        }
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        if (!close) {
            QCOMPARE(Results(window)->race(), QStringLiteral("秋赛"));
            QCOMPARE(Results(window)->totalRows(), 1);
            window->close();
            Settle();
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // Typed text the book did not take is asked about before another book
    // takes the window, as before closing it; the book itself is no other.
    void unsavedCellsAskedAboutBeforeAnotherBook()
    {
        const QString other = OtherBook();
        BookWindow* window = Open();
        fileToOpen_ = fixture_->path;
        Action(window, "openBookAction")->trigger();
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("已经打开着")),
                 qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(asked_.size(), 0);

        const int row = Places(window)->RowOf(QStringLiteral("王家"));
        EditUnfinished(PlaceTable(window), row, PlaceModel::kLongitude, QStringLiteral("117°W"));
        fileToOpen_ = other;
        answer_ = 1;  // 返回修改
        Action(window, "openBookAction")->trigger();
        QCOMPARE(asked_.size(), 1);
        QVERIFY2(asked_[0].contains(QStringLiteral("换书库后")), qPrintable(asked_[0]));
        QCOMPARE(window->book().path(), fixture_->path);
        QCOMPARE(Places(window)->index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("117°W"));
        answer_ = 0;  // 换书库
        Action(window, "openBookAction")->trigger();
        QCOMPARE(asked_.size(), 2);
        QCOMPARE(window->book().path(), other);
        QCOMPARE(Places(window)->UnsavedCells(), 0);
        // Nothing is asked on closing: what was typed went with its book.
        QVERIFY(window->close());
        QCOMPARE(asked_.size(), 2);
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->longitude.degrees,
                 QStringLiteral("116"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // What is no book is refused in one line, and the window stays on its
    // own book, which is written to as before; the file is left as it was.
    void refusedBookLeavesTheWindowOnItsOwn_data()
    {
        QTest::addColumn<QString>("file");     // "" for a dismissed dialog
        QTest::addColumn<QByteArray>("bytes");  // written first; null for none
        QTest::addColumn<QString>("reportHas");
        QTest::newRow("text_file") << "notes.db" << QByteArray("名称,类型\n王家,鸽舍\n") << "不是 kongju 的书库";
        QByteArray damaged("SQLite format 3");
        damaged.append('\0');
        damaged.append(QByteArray(8192, '\x5a'));
        QTest::newRow("damaged_database") << "damaged.sqlite" << damaged << "damaged.sqlite";
        // A book whose first page reads well opened, and its tables failed
        // only when the window read them, after it had switched.
        QByteArray brokenPages;
        {
            QTemporaryDir dir;
            const QString made = dir.filePath(QStringLiteral("made.sqlite"));
            {
                Book book(made);
                for (int i = 0; i < 200; ++i)
                    book.AddPlace({QStringLiteral("鸽舍%1").arg(i), PlaceKind::Loft, std::nullopt});
            }
            QFile file(made);
            QVERIFY(file.open(QIODevice::ReadOnly));
            brokenPages = file.readAll();
        }
        QVERIFY(brokenPages.size() > 3 * 4096);
        for (qsizetype i = 4096; i < brokenPages.size(); i += 7)
            brokenPages[i] = char(0xa5);
        QTest::newRow("damaged_table_pages_switched_the_window")
            << "pages.sqlite" << brokenPages << "已损坏";
        // Marked with the version this program writes, it opened, and its
        // first write or read of the table said "SQLite 错误 1".
        QByteArray tableDropped;
        {
            QTemporaryDir dir;
            const QString made = dir.filePath(QStringLiteral("made.sqlite"));
            {
                Book book(made);
                book.AddPlace({QStringLiteral("鸽舍"), PlaceKind::Loft, std::nullopt});
            }
            {
                SqlConnection db(made);
                db.Run(QStringLiteral("DROP TABLE clock_checks"));
            }
            QFile file(made);
            QVERIFY(file.open(QIODevice::ReadOnly));
            tableDropped = file.readAll();
        }
        QTest::newRow("current_book_without_a_table_was_opened")
            << "dropped.sqlite" << tableDropped << "不是 kongju 的书库";
        QTest::newRow("missing_file_was_made_into_a_book") << "gone.sqlite" << QByteArray() << "不存在";
        QTest::newRow("empty_file_was_made_into_a_book") << "empty.sqlite" << QByteArray("") << "空文件";
        QTest::newRow("ini_file") << "settings.ini" << QByteArray("[books]\nlast=x\n")
                                                  << "不是 kongju 的书库";
        QTest::newRow("dialog_dismissed") << "" << QByteArray() << "";
    }

    void refusedBookLeavesTheWindowOnItsOwn()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reportHas);
        const QString path = file.isEmpty() ? QString() : fixture_->dir.filePath(file);
        BookWindow* window = OpenAsked();
        if (!bytes.isNull())
            fixture_->Write(file, bytes);
        const QByteArray before = path.isEmpty() ? QByteArray() : Bytes(path);
        const QStringList recent = RecentItems(window);
        fileToOpen_ = path;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        if (reportHas.isEmpty()) {
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        } else {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(reportHas) && reports_[0].contains(file), qPrintable(reports_[0]));
            QVERIFY2(!reports_[0].contains(u'\n'), qPrintable(reports_[0]));
        }
        if (!path.isEmpty()) {
            QCOMPARE(QFileInfo::exists(path), !bytes.isNull());
            QCOMPARE(Bytes(path), before);
        }
        QCOMPARE(window->book().path(), fixture_->path);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — book.sqlite"));
        QCOMPARE(Places(window)->rowCount(), 5);
        QCOMPARE(window->currentRace(), QStringLiteral("五一赛"));
        QCOMPARE(RecentItems(window), recent);
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(fixture_->OtherProgram("SELECT count(*) FROM places;"), QStringLiteral("6"));
    }

    // 新建书库 makes an empty book where none is, opens a book that is
    // there, and writes over nothing else.
    void newBookFromTheFileMenu_data()
    {
        QTest::addColumn<QString>("file");      // "" for a dismissed dialog
        QTest::addColumn<QString>("make");      // nothing | text | book | empty
        QTest::addColumn<QString>("opened");    // the window's book afterwards; "" for the fixture's
        QTest::addColumn<int>("places");        // the window shows
        QTest::addColumn<QString>("said");      // the status bar or, refused, the report
        QTest::newRow("new_path") << "新.sqlite" << "nothing" << "新.sqlite" << 0 << "已新建书库";
        QTest::newRow("name_without_suffix") << "新" << "nothing" << "新.sqlite" << 0 << "已新建书库";
        QTest::newRow("empty_file_becomes_the_book") << "空.db" << "empty" << "空.db" << 0 << "已新建书库";
        QTest::newRow("book_that_is_there_is_opened") << "其他.sqlite" << "book" << "其他.sqlite" << 2 << "已经是书库";
        QTest::newRow("text_file_refused_byte_identical") << "notes.sqlite" << "text" << "" << 5 << "不是 kongju 的书库";
        QTest::newRow("missing_folder_refused") << "typo/新.sqlite" << "nothing" << "" << 5 << "文件夹";
        QTest::newRow("dialog_dismissed") << "" << "nothing" << "" << 5 << "";
    }

    void newBookFromTheFileMenu()
    {
        QFETCH(QString, file);
        QFETCH(QString, make);
        QFETCH(QString, opened);
        QFETCH(int, places);
        QFETCH(QString, said);
        const QString path = file.isEmpty() ? QString() : fixture_->dir.filePath(file);
        if (make == QStringLiteral("text"))
            fixture_->Write(file, "not a database at all, just text");
        if (make == QStringLiteral("empty"))
            fixture_->Write(file, "");
        if (make == QStringLiteral("book"))
            OtherBook(file);
        const QByteArray before = path.isEmpty() ? QByteArray() : Bytes(path);
        BookWindow* window = OpenAsked();
        fileToSave_ = path;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("新建书库…")), QStringLiteral("新建书库…"));
        const QString expected = opened.isEmpty() ? fixture_->path : fixture_->dir.filePath(opened);
        QCOMPARE(window->book().path(), expected);
        QCOMPARE(window->windowTitle(), QStringLiteral("比赛记录 — %1").arg(QFileInfo(expected).fileName()));
        QCOMPARE(Places(window)->rowCount(), places);
        if (opened.isEmpty()) {
            if (said.isEmpty()) {
                QVERIFY(reports_.isEmpty());
            } else {
                QCOMPARE(reports_.size(), 1);
                QVERIFY2(reports_[0].contains(said), qPrintable(reports_[0]));
            }
            if (!path.isEmpty()) {
                QCOMPARE(Bytes(path), before);
                QCOMPARE(QFileInfo::exists(path), make != QStringLiteral("nothing"));
            }
            QVERIFY(!QFileInfo::exists(fixture_->dir.filePath(QStringLiteral("typo"))));
            QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), fixture_->path);
            return;
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(window->statusBar()->currentMessage().contains(said), qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(window->currentRace(), places > 0 ? QStringLiteral("秋赛") : QString());
        // A book another program reads as one, and the window writes to it.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Book(expected, OpenMode::Read).Places().size(), std::size_t(places + 1));
        QCOMPARE(RecentItems(window).value(0), expected);
        QCOMPARE(WindowSettings::Load(SettingsFile()).lastBook(), expected);
    }

    // No other book while a handler holds this one: the import's file
    // dialog is open.
    void noOtherBookWhileAHandlerRuns()
    {
        BookWindow* window = OpenAsked();
        QStringList enabledDuring;
        whileDialogIsOpen_ = [&] {
            for (const char* name : {"newBookAction", "openBookAction", "saveCopyAction", "compactAction"})
                if (Action(window, name)->isEnabled())
                    enabledDuring << QLatin1StringView(name);
            if (Find<QMenu>(window, "recentMenu")->menuAction()->isEnabled())
                enabledDuring << QStringLiteral("recentMenu");
        };
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("导入地点…")), QStringLiteral("导入地点…"));
        QCOMPARE(enabledDuring, QStringList());
        for (const char* name : {"newBookAction", "openBookAction", "saveCopyAction", "compactAction"})
            QVERIFY2(Action(window, name)->isEnabled(), name);
        QVERIFY(Find<QMenu>(window, "recentMenu")->menuAction()->isEnabled());
    }

    // 最近的书库: five at most, the newest first, one file once however it
    // is named, a file that has gone shown but not taken.
    void recentBooksKeepFiveByTheirFile()
    {
        QStringList books;
        for (int i = 0; i < 6; ++i)
            books << OtherBook(QStringLiteral("书库%1.sqlite").arg(i));
        BookWindow* window = OpenAsked();
        for (const QString& book : books) {
            fileToOpen_ = book;
            QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(RecentItems(window), (QStringList{books[5], books[4], books[3], books[2], books[1]}));
        // The third again, by a link and by a path through "..": moved up,
        // not added.
        const QString link = fixture_->dir.filePath(QStringLiteral("链接.sqlite"));
        QVERIFY(QFile::link(books[3], link));
        fileToOpen_ = link;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        fileToOpen_ = fixture_->dir.filePath(QStringLiteral("sub/../书库2.sqlite"));
        QVERIFY(QDir(fixture_->dir.path()).mkdir(QStringLiteral("sub")));
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QStringList recent = RecentItems(window);
        QCOMPARE(recent.size(), 5);
        QCOMPARE(SameFileKey(recent[0]), SameFileKey(books[2]));
        QCOMPARE(SameFileKey(recent[1]), SameFileKey(books[3]));
        QCOMPARE(recent.mid(2), (QStringList{books[5], books[4], books[1]}));

        // A book that has gone: shown, not taken; the keys pass over it.
        QVERIFY(QFile::remove(books[5]));
        QList<bool> enabled;
        QCOMPARE(RecentItems(window, &enabled).size(), 5);
        QCOMPARE(enabled, (QList<bool>{true, true, false, true, true}));
        const QString third = TakeFromRecent(window, 2);
        QVERIFY2(third.contains(QDir::toNativeSeparators(books[4])), qPrintable(third));
        QCOMPARE(window->book().path(), books[4]);

        // 清除列表: only the book shown comes back when another is opened.
        QCOMPARE(TakeFromRecent(window, 4), QStringLiteral("清除列表(&C)"));
        QCOMPARE(RecentItems(window), QStringList());
        QVERIFY(!Action(window, "clearRecentAction")->isEnabled());
        fileToOpen_ = fixture_->path;
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("打开书库…")), QStringLiteral("打开书库…"));
        QCOMPARE(RecentItems(window), QStringList{fixture_->path});
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // What the window remembers never stops it: a settings file it cannot
    // read opens the window as if there were none.
    void unreadableSettingsReadAsNone_data()
    {
        QTest::addColumn<QString>("make");  // garbage | huge | folder | wrongTypes | notUtf8
        QTest::addColumn<bool>("rewritten");  // the window's own keys are there afterwards
        QTest::newRow("garbage") << "garbage" << true;
        QTest::newRow("huge") << "huge" << true;
        QTest::newRow("a_folder_where_the_file_goes") << "folder" << false;
        QTest::newRow("values_of_the_wrong_type") << "wrongTypes" << true;
        QTest::newRow("paths_not_utf8") << "notUtf8" << true;
    }

    void unreadableSettingsReadAsNone()
    {
        QFETCH(QString, make);
        QFETCH(bool, rewritten);
        const QString file = SettingsFile();
        const auto write = [&file](const QByteArray& bytes) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        if (make == QStringLiteral("garbage")) {
            QByteArray bytes;
            for (int i = 0; i < 4096; ++i)
                bytes.append(char((i * 131 + 7) % 256));
            write(bytes);
        } else if (make == QStringLiteral("huge")) {
            write("[books]\nrecent=" + QByteArray(3 << 20, 'x') + "\n");
        } else if (make == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(file));
        } else if (make == QStringLiteral("wrongTypes")) {
            write("[books]\nrecent=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nlast=@Rect(1 2 3 4)\n");
        } else {
            write("[books]\nrecent=/tmp/\xff\xfe.sqlite\nlast=\xc3\x28\n");
        }
        BookWindow* window = OpenAsked();
        QVERIFY(window);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Places(window)->rowCount(), 5);
        const QStringList recent = RecentItems(window);
        QVERIFY(recent.size() <= 2);
        if (rewritten) {
            QCOMPARE(recent.value(0), fixture_->path);
            QCOMPARE(WindowSettings::Load(file).lastBook(), fixture_->path);
            QVERIFY(QFileInfo(file).size() < 4096);
        } else {
            QCOMPARE(recent, QStringList());
            QVERIFY(QFileInfo(file).isDir());
        }
    }

    // The window writes its own keys and leaves the others (a later
    // version's, or another part's) as they were.
    void settingsKeepKeysTheWindowDoesNotKnow()
    {
        {
            QFile out(SettingsFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("[window]\nsize=@Size(1200 700)\n[books]\nlast=/nowhere/gone.sqlite\n");
        }
        BookWindow* window = OpenAsked();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QSettings written(SettingsFile(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("window/size")).toSize(), QSize(1200, 700));
        QCOMPARE(written.value(QStringLiteral("books/last")).toString(), fixture_->path);
        QCOMPARE(RecentItems(window), QStringList{fixture_->path});
    }

    // 设置 → 距离精度: the book's precision, the results worked out again at
    // once; the menu shows what the book holds.
    void precisionFromTheSettingsMenu()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = OpenAsked();
        QVERIFY(Action(window, "metreAction")->isChecked());
        QVERIFY(!Action(window, "decimetreAction")->isChecked());
        const auto metres = [window] { return double(*Results(window)->row(0).metres); };
        const double whole = metres();
        QCOMPARE(whole, std::round(whole));

        QCOMPARE(TakeFromMenu(window, Qt::Key_S, QStringLiteral("分米")), QStringLiteral("分米"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(fixture_->Reopened()->Precision(), DistancePrecision::Decimetre);
        QVERIFY(Action(window, "decimetreAction")->isChecked());
        QVERIFY(!Action(window, "metreAction")->isChecked());
        QVERIFY(WaitForResults(window));
        // 张家's distance is 350374 m to the metre and not whole to the tenth.
        QCOMPARE(Results(window)->row(0).ring, kFixtureRanking[0]);
        QVERIFY(std::abs(metres() - whole) <= 0.5);
        QVERIFY(metres() != std::round(metres()));
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("分米")),
                 qPrintable(window->statusBar()->currentMessage()));

        QCOMPARE(TakeFromMenu(window, Qt::Key_S, QStringLiteral("米")), QStringLiteral("米"));
        QCOMPARE(fixture_->Reopened()->Precision(), DistancePrecision::Metre);
        QVERIFY(WaitForResults(window));
        QCOMPARE(metres(), whole);

        // Changed by another program: shown once the book is read again.
        fixture_->Reopened()->SetPrecision(DistancePrecision::Decimetre);
        window->RefreshAll();
        QVERIFY(Action(window, "decimetreAction")->isChecked());
        QVERIFY(WaitForResults(window));
        QVERIFY(metres() != whole);
    }

    // 另存副本: a whole copy while the book is open; never over the book.
    void copySavedFromTheFileMenu_data()
    {
        QTest::addColumn<QString>("file");  // "" for a dismissed dialog; "=" for the book itself
        QTest::addColumn<QString>("reportHas");
        QTest::newRow("accepted") << "副本.sqlite" << "";
        QTest::newRow("onto_the_book_itself") << "=" << "book.sqlite";
        QTest::newRow("onto_the_books_log") << "=-wal" << "book.sqlite";
        QTest::newRow("dismissed") << "" << "";
    }

    void copySavedFromTheFileMenu()
    {
        QFETCH(QString, file);
        QFETCH(QString, reportHas);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        const QByteArray book = Bytes(fixture_->path);
        BookWindow* window = OpenAsked();
        fileToSave_ = file.startsWith(u'=') ? fixture_->path + file.mid(1)
                      : file.isEmpty()      ? QString()
                                            : fixture_->dir.filePath(file);
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("另存副本…")), QStringLiteral("另存副本…"));
        QCOMPARE(window->book().path(), fixture_->path);
        if (!reportHas.isEmpty()) {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(reportHas), qPrintable(reports_[0]));
            QCOMPARE(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛")).ranked.size(), std::size_t(3));
            return;
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        if (file.isEmpty()) {
            QCOMPARE(QDir(fixture_->dir.path()).entryList({QStringLiteral("*副本*")}, QDir::Files), QStringList());
            return;
        }
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("已另存副本")),
                 qPrintable(window->statusBar()->currentMessage()));
        const ResultSheet copied = [this] {
            Book copy(fileToSave_, OpenMode::Read);
            return ResultsOf(copy, QStringLiteral("五一赛"));
        }();
        const ResultSheet original = ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛"));
        QCOMPARE(ResultsCsv(copied), ResultsCsv(original));
        // The window stays on its book and writes to it alone.
        window->book().AddPlace({QStringLiteral("新舍"), PlaceKind::Loft, std::nullopt});
        QCOMPARE(Book(fileToSave_, OpenMode::Read).Places().size(), std::size_t(5));
    }

    // 压缩书库: the room of a removed race given back, the results as they
    // were, and the status bar says how much.
    void compactFromTheFileMenu()
    {
        {
            const auto book = fixture_->Reopened();
            book->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
            RaceSetup big;
            big.name = QStringLiteral("大赛");
            big.releasePlace = QStringLiteral("济南");
            big.release = QDateTime(QDate(2024, 6, 1), QTime(7, 0), big.zone);
            book->NewRace(big);
            QByteArray csv("环号,鸽舍,归巢时间\n");
            for (int ring = 0; ring < 20000; ++ring)
                csv += QStringLiteral("BIG-%1-一个很长的环号,王家,2024-06-01 11:%2:00\n")
                           .arg(ring)
                           .arg(ring % 60, 2, 10, QChar(u'0'))
                           .toUtf8();
            book->ImportArrivals(big.name, csv, false);
            book->RemoveRace(big.name);
        }
        const QByteArray results = ResultsCsv(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛")));
        const auto size = [this] {
            return QFileInfo(fixture_->path).size() + QFileInfo(fixture_->path + QStringLiteral("-wal")).size();
        };
        BookWindow* window = OpenAsked();
        const qint64 before = size();
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, QStringLiteral("压缩书库")), QStringLiteral("压缩书库"));
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(size() < before / 2, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(size())));
        QCOMPARE(ResultsCsv(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛"))), results);
        QVERIFY(WaitForResults(window));
        QCOMPARE(Results(window)->rowCount(), 5);
        const QString said = window->statusBar()->currentMessage();
        QVERIFY2(said.startsWith(QStringLiteral("压缩书库：")) && said.contains(QStringLiteral(" → ")), qPrintable(said));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // The first file dialog of each kind starts in the book's folder, where
    // its files are kept, not in the home folder.
    void firstFileDialogStartsBesideTheBook_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("offered");  // the file a save dialog suggests; "" for an open dialog
        QTest::newRow("open_book_first_dialog_was_in_home") << "打开书库…" << "";
        QTest::newRow("new_book_first_dialog_was_in_home") << "新建书库…" << "新书库.sqlite";
        QTest::newRow("copy_first_dialog_was_in_home") << "另存副本…" << "book-副本.sqlite";
        QTest::newRow("import_first_dialog_was_in_home") << "导入地点…" << "";
    }

    void firstFileDialogStartsBesideTheBook()
    {
        QFETCH(QString, item);
        QFETCH(QString, offered);
        BookWindow* window = OpenAsked();
        QCOMPARE(TakeFromMenu(window, Qt::Key_F, item), item);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const QString folder = QFileInfo(fixture_->path).absolutePath();
        if (offered.isEmpty())
            QCOMPARE(offeredFolder_, folder);
        else
            QCOMPARE(offeredSave_, QDir(folder).filePath(offered));
        QCOMPARE(window->book().path(), fixture_->path);
    }

    // 最近的书库 greys an entry only when it cannot be opened as a book
    // file, and says why: gone, a folder now, no regular file.
    void recentBookSaysWhatItIsNow_data()
    {
        QTest::addColumn<QString>("make");  // book | gone | folder | fifo
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("offered");
        QTest::newRow("book_there_offered") << "book" << "" << true;
        QTest::newRow("gone_book_greyed_as_gone") << "gone" << "（已不在）" << false;
        QTest::newRow("folder_was_said_to_be_gone") << "folder" << "（现在是文件夹）" << false;
        QTest::newRow("fifo_was_said_to_be_gone") << "fifo" << "（不是普通文件）" << false;
    }

    void recentBookSaysWhatItIsNow()
    {
        QFETCH(QString, make);
        QFETCH(QString, note);
        QFETCH(bool, offered);
        const QString path = OtherBook(QStringLiteral("别的书库.sqlite"));
        if (make != QStringLiteral("book"))
            QVERIFY(QFile::remove(path));
        if (make == QStringLiteral("folder"))
            QVERIFY(QDir().mkdir(path));
        if (make == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        {
            WindowSettings settings = WindowSettings::Load(SettingsFile());
            settings.AddRecentBook(path);
            QVERIFY(settings.Save());
        }
        BookWindow* window = OpenAsked();
        auto* menu = Find<QMenu>(window, "recentMenu");
        emit menu->aboutToShow();
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->data().toString() == path)
                item = action;
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("&2 %1%2").arg(QDir::toNativeSeparators(path), note));
        QCOMPARE(item->isEnabled(), offered);
        if (offered) {
            QCOMPARE(TakeFromRecent(window, 1), item->text());
            QCOMPARE(window->book().path(), path);
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    }

    // A name typed without an ending is written with the chosen format's;
    // one with it is written as typed, and a file already under the full
    // name is asked about (the dialog asked about the bare name only).
    // Export takes the sheet the 成绩 tab shows when the book has not moved
    // since it was worked out, and works it out again when another program
    // has written since: what is written is the book as it is now, either way.
    void exportReusesTheShownSheetUntilTheBookMoves_data()
    {
        QTest::addColumn<QByteArray>("otherArrivals");  // another program's import after F5, "" none
        QTest::addColumn<int>("workedOut");             // sheets the export asked of the book
        QTest::newRow("nothing_written_after_f5_is_not_worked_out_again") << QByteArray() << 0;
        QTest::newRow("another_program_wrote_is_worked_out_again")
            << QByteArray("环号,鸽舍,归巢时间\nR-555,王家,2024-05-01 11:40:00\n") << 1;
    }

    void exportReusesTheShownSheetUntilTheBookMoves()
    {
        QFETCH(QByteArray, otherArrivals);
        QFETCH(int, workedOut);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        Action(window, "refreshAction")->trigger();
        QVERIFY(WaitForResults(window));
        const QByteArray shown = ResultsCsv(*Results(window)->sheet());
        const int before = Results(window)->workedOut();
        if (!otherArrivals.isEmpty())
            fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), otherArrivals, false);
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("成绩.csv"));
        Action(window, "exportCsvAction")->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(Results(window)->workedOut() - before, workedOut);
        const QByteArray now = ResultsCsv(ResultsOf(*fixture_->Reopened(), QStringLiteral("五一赛")));
        QCOMPARE(Bytes(fileToSave_), now);
        QCOMPARE(now == shown, otherArrivals.isEmpty());
    }

    void exportTypedWithoutAnEndingGetsTheFormats_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("there");  // a file under the written name before
        QTest::addColumn<int>("answer");  // to the question about it
        QTest::newRow("csv_typed_bare_was_written_bare") << "exportCsvAction" << "春季成绩" << "春季成绩.csv" << false << 0;
        QTest::newRow("xlsx_typed_bare_was_written_bare") << "exportXlsxAction" << "春季成绩" << "春季成绩.xlsx" << false << 0;
        QTest::newRow("pdf_typed_bare_was_written_bare") << "exportPdfAction" << "春季成绩" << "春季成绩.pdf" << false << 0;
        QTest::newRow("trailing_dot_is_no_ending") << "exportCsvAction" << "春季成绩." << "春季成绩.csv" << false << 0;
        QTest::newRow("ending_in_capitals_kept") << "exportCsvAction" << "春季成绩.CSV" << "春季成绩.CSV" << false << 0;
        QTest::newRow("name_with_a_dot_got_no_ending") << "exportCsvAction" << "成绩2024.5.1" << "成绩2024.5.1.csv" << false << 0;
        QTest::newRow("another_formats_ending_was_taken_for_this_one")
            << "exportXlsxAction" << "春季成绩.csv" << "春季成绩.csv.xlsx" << false << 0;
        QTest::newRow("full_name_there_replaced_when_asked") << "exportCsvAction" << "春季成绩" << "春季成绩.csv" << true << 0;
        QTest::newRow("full_name_there_kept_when_cancelled") << "exportCsvAction" << "春季成绩" << "" << true << 1;
    }

    void exportTypedWithoutAnEndingGetsTheFormats()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, there);
        QFETCH(int, answer);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        const QString full = fixture_->dir.filePath(QStringLiteral("春季成绩.csv"));
        if (there)
            fixture_->Write(QStringLiteral("春季成绩.csv"), "kept\n");
        fileToSave_ = fixture_->dir.filePath(typed);
        answer_ = answer;
        Action(window, action.toLatin1().constData())->trigger();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(asked_.size(), there ? 1 : 0);
        if (there)
            QVERIFY2(asked_[0].contains(QStringLiteral("春季成绩.csv")), qPrintable(asked_[0]));
        QVERIFY2(!QFileInfo(fixture_->dir.filePath(QStringLiteral("春季成绩"))).exists(), "written without an ending");
        QVERIFY(!QFileInfo(fixture_->dir.filePath(QStringLiteral("春季成绩..csv"))).exists());
        if (written.isEmpty()) {
            QCOMPARE(Bytes(full), QByteArray("kept\n"));
            return;
        }
        const QString path = fixture_->dir.filePath(written);
        QVERIFY2(QFileInfo(path).size() > 16, qPrintable(path));
        QVERIFY2(window->statusBar()->currentMessage().contains(written), qPrintable(window->statusBar()->currentMessage()));
    }

    // The full name a bare one is given may be no file to write: a folder
    // there is refused in one line, before any question (it once asked
    // whether to replace it), and stays a folder.
    void exportBareNameOverAFolderIsRefused()
    {
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindow* window = Open();
        const QString folder = fixture_->dir.filePath(QStringLiteral("春季成绩.csv"));
        QVERIFY(QDir().mkpath(folder));
        fileToSave_ = fixture_->dir.filePath(QStringLiteral("春季成绩"));
        answer_ = 0;  // 替换
        Action(window, "exportCsvAction")->trigger();
        QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join(u'\n')));
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(!reports_[0].contains(u'\n'), qPrintable(reports_[0]));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(fileToSave_));
    }

    // Esc while an import runs cancels it, whether it lands on the
    // progress dialog or, before the dialog has the keys, on the window
    // under it (where it once reached the table, and the import went on);
    // and while the file is still being read, before any row is written
    // (it once waited for the whole file: a file refused at its last row
    // was refused, not cancelled).
    void escCancelsARunningImport_data()
    {
        QTest::addColumn<bool>("toDialog");
        QTest::addColumn<bool>("whileRead");
        QTest::newRow("esc_on_the_window_under_the_dialog_went_unheard") << false << false;
        QTest::newRow("esc_on_the_dialog") << true << false;
        QTest::newRow("esc_while_the_file_was_read_waited_for_the_whole_file") << false << true;
    }

    void escCancelsARunningImport()
    {
        QFETCH(bool, toDialog);
        QFETCH(bool, whileRead);
        BookWindow* window = Open();
        Tabs(window)->setCurrentIndex(2);
        ResultTable(window)->setFocus();
        // Enough rows for the dialog to be up, and to let events through,
        // before the last one; read to its end, the file is refused.
        QByteArray csv = WangArrivals(20000);
        if (whileRead)
            csv += "R-last,王家,2024-05-01 25:00:00\n";
        fileToOpen_ = fixture_->Write(QStringLiteral("arrivals.csv"), csv);
        // Typed the moment the file is chosen, waiting for the window's
        // next look at its events.
        if (whileRead)
            whileDialogIsOpen_ = [&] {
                QCoreApplication::postEvent(ResultTable(window),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            };
        // Typed the moment the dialog shows; handled when the import next
        // lets the window's events through.
        int typed = 0;
        struct EscOnShow : QObject {
            std::function<void(QProgressDialog*)> act;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show)
                    if (auto* dialog = qobject_cast<QProgressDialog*>(watched))
                        act(dialog);
                return false;
            }
        } esc;
        esc.act = [&](QProgressDialog* dialog) {
            if (typed++ > 0 || whileRead)
                return;
            QWidget* target = toDialog ? static_cast<QWidget*>(dialog) : static_cast<QWidget*>(ResultTable(window));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
        qApp->installEventFilter(&esc);
        if (whileRead)
            PressInLoop(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        else
            Action(window, "importArrivalsAction")->trigger();
        qApp->removeEventFilter(&esc);
        QCOMPARE(typed, 1);
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("取消")),
                 qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).arrivals, 0);
    }

    // Qt's own save dialog, as the user meets it: a name typed that cannot
    // be written is refused in one line before any question, Qt's "已存在"
    // included; a name that can is asked about once, in Chinese.
    void exportRefusedBeforeAnyQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made");  // folder | link | file: what is there before
        QTest::addColumn<bool>("refused");
        QTest::newRow("folder_under_the_full_name_asked_before_refused") << "exportCsvAction" << "目录" << "folder" << true;
        QTest::newRow("book_itself_in_excel_asked_by_qt_before_refused") << "exportXlsxAction" << "书库.xlsx" << "link" << true;
        QTest::newRow("existing_file_asked_once_with_a_chinese_mark") << "exportCsvAction" << "旧成绩.csv" << "file" << false;
    }

    void exportRefusedBeforeAnyQuestion()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, made);
        QFETCH(bool, refused);
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        BookWindowEnvironment environment = Environment();
        environment.saveFileName = nullptr;
        environment.ask = nullptr;
        BookWindow* window = ShowBookWindow(fixture_->path, environment);
        QVERIFY(WaitForResults(window));
        const QString there = fixture_->dir.filePath(made == QLatin1StringView("folder") ? typed + QStringLiteral(".csv") : typed);
        if (made == QLatin1StringView("folder"))
            QVERIFY(QDir().mkpath(there));
        else if (made == QLatin1StringView("link"))
            QVERIFY(QFile::link(fixture_->path, there));
        else
            fixture_->Write(typed, "old\n");
        const QByteArray book = Bytes(fixture_->path);
        ModalAnswer<QFileDialog> save([&](QFileDialog* dialog) {
            dialog->setDirectory(fixture_->dir.path());
            dialog->selectFile(typed);
            // As the 保存 button does, Qt's checks of the name with it.
            static_cast<QDialog*>(dialog)->accept();
        });
        QStringList asked;
        BoxAnswer box([&](QMessageBox* question) {
            asked << question->text();
            question->reject();
        });
        TriggerInLoop(Action(window, action.toLatin1().constData()));
        QCOMPARE(save.seen, 1);
        if (refused) {
            QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u'\n')));
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(!reports_[0].contains(u'\n'), qPrintable(reports_[0]));
        } else {
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].endsWith(QStringLiteral("要替换它吗？")), qPrintable(asked[0]));
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
            QCOMPARE(Bytes(there), QByteArray("old\n"));
        }
        QCOMPARE(Bytes(fixture_->path), book);
        QCOMPARE(QFileInfo(there).isDir(), made == QLatin1StringView("folder"));
    }
};

QTEST_MAIN(BookWindowFilesTest)
#include "book_window_files_test.moc"

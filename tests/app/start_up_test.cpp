// What start-up gives the application before the window is built, and what
// it gives the window.
#include "app/start_up.hpp"

#include "ui/artwork.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/window_settings.hpp"
#include "ui/unit1.hpp"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QIcon>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class StartUpTest : public QObject {
    Q_OBJECT

    // Where the book window remembers its books: never the user's own.
    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    // Qt's own buttons and file dialogs speak the user's language.
    void qtSpeaksChineseUnderAChineseLocale()
    {
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        if (!QFileInfo::exists(file))
            QSKIP("qt6-translations-l10n is not installed (scripts/install-deps installs it)");
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        kongju::SetUpApplication(*qApp);
        kongju::SetUpApplication(*qApp);  // once is enough, twice does no harm
        QCOMPARE(qApp->findChildren<QTranslator*>().size(), 1);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QLocale::setDefault(before);
    }

    // The calculator's doors open the book the book window opened last,
    // and the default book once that has gone; the calculator alone writes
    // nothing there.
    void doorsFollowTheBookLastOpenedInTheWindow()
    {
        QTemporaryDir folder;
        const QString book = folder.filePath(QStringLiteral("俱乐部.sqlite"));
        kongju::Book(book).AddPlace({QStringLiteral("甲舍"), kongju::PlaceKind::Loft, std::nullopt});
        const kongju::FormEnvironment environment = kongju::MainWindowEnvironment();
        QVERIFY(environment.rememberedBook);
        QCOMPARE(environment.rememberedBook(), QString());
        QVERIFY(!QFileInfo::exists(kongju::WindowSettings::DefaultPath()));
        QCOMPARE(kongju::WindowSettings::DefaultPath(),
                 config_.filePath(QStringLiteral("kongju/book-window.ini")));

        kongju::WindowSettings settings = kongju::WindowSettings::Load();
        settings.SetLastBook(book);
        QVERIFY(settings.Save());
        QCOMPARE(environment.rememberedBook(), book);
        QVERIFY(QFile::remove(book));
        QCOMPARE(environment.rememberedBook(), QString());
        QVERIFY(QFile::remove(kongju::WindowSettings::DefaultPath()));
    }

    void windowIconHoldsEverySizeAsPainted()
    {
        kongju::SetUpApplication(*qApp);
        const QIcon icon = QApplication::windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (const int size : kongju::kWindowIconSizes)
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        QCOMPARE(sizes.size(), qsizetype(kongju::kWindowIconSizes.size()));
        // The compiled-in file is the painting itself, pixel for pixel.
        for (const int size : kongju::kWindowIconSizes) {
            const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown, kongju::DoveIcon(size).convertToFormat(QImage::Format_ARGB32));
        }
    }

    void titleComesFromTheExecutable()
    {
        kongju::SetUpApplication(*qApp);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("app_start_up_test"));
    }

    void raceBookItemOpensTheOneBookWindow()
    {
        QTemporaryDir folder;
        kongju::FormEnvironment environment = kongju::MainWindowEnvironment();
        environment.bookPath = folder.filePath(QStringLiteral("book.sqlite"));
        // A book that is there: a missing one is asked about first.
        kongju::Book(environment.bookPath).AddPlace({QStringLiteral("甲舍"), kongju::PlaceKind::Loft, std::nullopt});
        environment.openSettings = [&folder](QChar separator) {
            return std::make_unique<kongju::SettingsFile>(folder.filePath(QStringLiteral("set.ini")), separator);
        };
        QStringList errors;
        environment.reportError = [&errors](const QString& message) { errors << message; };
        kongju::TForm1 form(environment);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        const auto bookWindows = [] {
            QList<kongju::BookWindow*> shown;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<kongju::BookWindow*>(widget); window && window->isVisible())
                    shown << window;
            return shown;
        };
        for (int time = 0; time < 2; ++time) {
            // A right click on the window's free area, as the mouse gives it.
            QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, QPoint(500, 245));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* item = menu->actions().value(0);
            QVERIFY(item);
            QCOMPARE(item->text(), QStringLiteral("比赛记录…"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            // The item runs from the event loop once the menu has closed.
            QTRY_COMPARE(bookWindows().size(), 1);  // the second time, the same one again
        }
        kongju::BookWindow* book = bookWindows().value(0);
        QCOMPARE(book->book().path(), environment.bookPath);
        QCOMPARE(errors, QStringList());
        // The book window remembers the book it opened.
        QCOMPARE(kongju::RememberedBook(), environment.bookPath);
        book->close();
        QTRY_VERIFY(bookWindows().isEmpty());
    }
};

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"

// What start-up gives the application before the window is built, and what
// it gives the window.
#include "app/start_up.hpp"

#include "ui/artwork.hpp"
#include "ui/book/book_window.hpp"
#include "ui/unit1.hpp"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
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
        book->close();
        QTRY_VERIFY(bookWindows().isEmpty());
    }
};

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"

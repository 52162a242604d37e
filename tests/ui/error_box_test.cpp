/*
 * Checks how an error travels from a thrown exception to a message box. Guarded turns an exception
 * into one call of an ErrorReporter; ModalErrorReporter makes a reporter that shows the message in
 * a box, and BuildErrorBox and ErrorBoxText settle the box's look and wording. The wording and
 * title rules are data tables: each _data slot fills the rows, and its namesake runs once per row.
 */
#include "ui/error_box.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace kongju;

class ErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void applicationTitleFromExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain name") << "/usr/bin/kongju" << "kongju";
        QTest::newRow("first letter keeps its case") << "/opt/Kongju" << "Kongju";
        // The directory goes first, then the extension, and only letters after the first are
        // lower-cased: KONGJU.EXE gives KONGJU, then Kongju.
        QTest::newRow("rest lower-cased, extension cut") << "C:/Games/KONGJU.EXE" << "Kongju";
        // Directory removal must come before the cut, or the dot in ./ would leave an empty title.
        QTest::newRow("cut at the first dot") << "./kong.ju.bin" << "kong";
        QTest::newRow("chinese name") << QStringLiteral("/x/空距计算.exe") << QStringLiteral("空距计算");
    }
    void applicationTitleFromExecutable()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a stop") << "Floating point overflow" << "Floating point overflow.";
        QTest::newRow("path gets a stop") << "Unable to write to /a/set.ini" << "Unable to write to /a/set.ini.";
        QTest::newRow("stop kept single") << "Done." << "Done.";
        // Here the last character's code decides: ! is 0x21 and the comma 0x2C, both below the
        // stop's 0x2E, so nothing is added.
        QTest::newRow("character below the stop kept") << "Really!" << "Really!";
        QTest::newRow("comma is below the stop") << "a," << "a,";
        QTest::newRow("empty stays empty") << "" << "";
        QTest::newRow("chinese_message_got_an_ascii_stop")
            << QStringLiteral("先选中要删除的比赛") << QStringLiteral("先选中要删除的比赛。");
        // The last character is an ASCII v, yet 。 is expected: Chinese text elsewhere in the
        // message selects the stop.
        QTest::newRow("chinese_ending_in_a_path_got_an_ascii_stop")
            << QStringLiteral("无法写入 /tmp/成绩.csv") << QStringLiteral("无法写入 /tmp/成绩.csv。");
        QTest::newRow("chinese_ending_in_a_bracket_gets_the_stop_after_it")
            << QStringLiteral("导入失败（第 3 行）") << QStringLiteral("导入失败（第 3 行）。");
        QTest::newRow("chinese_question_kept") << QStringLiteral("删除比赛？") << QStringLiteral("删除比赛？");
        QTest::newRow("chinese_stop_kept_single") << QStringLiteral("已保存。") << QStringLiteral("已保存。");
        // The trailing space is dropped, and the ASCII stop is replaced, not followed, by 。.
        QTest::newRow("chinese_ascii_stop_becomes_a_chinese_one")
            << QStringLiteral("书库不可写. ") << QStringLiteral("书库不可写。");
    }
    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void boxHasStopIconOkAndTitle()
    {
        QApplication::setApplicationName(QStringLiteral("kongju"));
        std::unique_ptr<QMessageBox> box(BuildErrorBox(QStringLiteral("Floating point division by zero"), nullptr));
        // The unique_ptr owns the box, so closing must not delete it too.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(box->text(), QStringLiteral("Floating point division by zero."));
        QCOMPARE(box->windowTitle(), QStringLiteral("kongju"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    }

    void guardTurnsExceptionsIntoOneReport()
    {
        QStringList reports;
        const ErrorReporter record = [&](const QString& m) { reports << m; };
        Guarded(record, [] { throw std::runtime_error("Floating point overflow"); });
        Guarded(record, [] {});
        // An int carries no message, so a fixed text is reported; the normal return above adds no
        // report.
        Guarded(record, [] { throw 42; });
        QCOMPARE(reports, (QStringList{"Floating point overflow", "Unexpected error"}));
    }

    void modalBoxIsNotStackedWhileOpen()
    {
        QWidget owner;
        const ErrorReporter report = ModalErrorReporter(&owner);
        int boxesSeen = 0;
        // Queued before the first report because that call has to block until the box closes; the
        // lambda runs while it waits.
        QTimer::singleShot(50, [&] {
            // A second error while the first box is open must not open another.
            report(QStringLiteral("Floating point division by zero"));
            const auto boxes = QApplication::topLevelWidgets();
            for (QWidget* w : boxes)
                if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                    ++boxesSeen;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The first message must survive the second report.
            QCOMPARE(box->text(), QStringLiteral("Floating point overflow."));
            // Closing the box lets the outer report return.
            box->button(QMessageBox::Ok)->click();
        });
        report(QStringLiteral("Floating point overflow"));
        QCOMPARE(boxesSeen, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(ErrorBoxTest)
#include "error_box_test.moc"

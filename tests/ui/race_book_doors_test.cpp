// The window's doors to the race book, driven as a fancier drives them: a
// right click (or Shift+F10) on a coordinate group, a place picked from the
// book, the fields stored as one, coordinates pasted from a map or a list.
#include "ui/unit1.hpp"

#include "book/book.hpp"
#include "calc/air_distance.hpp"
#include "club/book_error.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/window_settings.hpp"
#include "ui/glyph_button.hpp"
#include "ui/numeric_edit.hpp"
#include "ui/place_chooser.hpp"
#include "ui/race_book_doors.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace kongju;

namespace {

const QString kPickLoft = QStringLiteral("从地点库选择鸽舍…");
const QString kPickRelease = QStringLiteral("从地点库选择司放地…");
const QString kStore = QStringLiteral("存入地点库…");
const QString kPaste = QStringLiteral("粘贴坐标");
const QString kRaceBook = QStringLiteral("比赛记录…");

Place MakePlace(const QString& name, PlaceKind kind, const QString& lon, const QString& lat)
{
    return {name, kind,
            PlaceCoordinates{SplitCoordinate(lon, CoordinateAxis::Longitude),
                             SplitCoordinate(lat, CoordinateAxis::Latitude)}};
}

QStringList Items(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action->text();
    return items;
}

// Chinese is typed through an input method, which hands the field the
// finished characters.
void TypeChinese(QWidget* field, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// The same long double, bit for bit (NaNs and signed zeros included).
bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

}  // namespace

class RaceBookDoorsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    QString bookPath;
    LocaleFormats locale;
    QStringList errors;
    QStringList raceBookOpened;
    std::function<QString()> remembered;  // the book window's last book
    bool withRaceBook = true;
    // The program's own error boxes and book window instead of the lists.
    bool asTheProgramRuns = false;
    std::unique_ptr<TForm1> form;

    // Modal dialogs answered as a user answers them, in the order they open.
    QList<std::function<bool(QWidget*)>> answers;
    QStringList unanswered;  // dialogs an answer left open
    QStringList unexpected;  // dialogs no answer was waiting for, closed
    QTimer dialogWatch;

    std::unique_ptr<TForm1> NewWindow()
    {
        FormEnvironment environment;
        environment.readLocale = [this] { return locale; };
        environment.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(7, 0)); };
        environment.openSettings = [this](QChar separator) {
            return std::make_unique<SettingsFile>(folder->filePath(QStringLiteral("set.ini")), separator);
        };
        environment.bookPath = bookPath;
        environment.rememberedBook = remembered;
        if (asTheProgramRuns) {
            environment.openRaceBook = [](const QString& path) { ShowBookWindow(path); };
        } else {
            environment.reportError = [this](const QString& message) { errors << message; };
            if (withRaceBook)
                environment.openRaceBook = [this](const QString& path) { raceBookOpened << path; };
        }
        auto window = std::make_unique<TForm1>(environment);
        window->show();
        window->activateWindow();  // no window manager does it on a bare X server
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the window did not become active");
        return window;
    }

    void Open() { form = NewWindow(); }

    template <class Dialog>
    void Answer(std::function<void(Dialog*)> answer)
    {
        answers << [this, answer](QWidget* modal) {
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (!dialog || !dialog->isVisible())
                return false;
            answer(dialog);
            // An answer that does not close the dialog is a fault, not a
            // test that waits for ever.
            if (dialog->isVisible()) {
                unanswered << QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
            return true;
        };
    }

    // A right click as the mouse gives it, through the window system, which
    // turns it into the context menu event; the menu that opened, if any.
    static QMenu* RightClick(QWidget* widget, QPoint at)
    {
        QWidget* window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    static QMenu* ShiftF10(QWidget* focus)
    {
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // The menu key: the platform sends the focused widget a context menu
    // event of its own.
    static QMenu* MenuKey(QWidget* focus)
    {
        focus->setFocus(Qt::TabFocusReason);
        const QPoint at = focus->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        QApplication::sendEvent(focus, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Clicks the item as the mouse does and lets the event loop run the
    // item's work; whatever it opens is answered through `answers`.
    static void Choose(QMenu* menu, const QString& item)
    {
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                QCoreApplication::sendPostedEvents();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no item ") + item));
    }

    // A free spot of each coordinate group, away from its labels and fields.
    QMenu* OriginMenu() { return RightClick(form->rzgrpbx2, QPoint(8, 112)); }
    QMenu* DestinationMenu() { return RightClick(form->rzgrpbx1, QPoint(8, 112)); }

    std::array<NumericEdit*, 6> Origin() const
    {
        return {form->edt1, form->edt2, form->edt3, form->edt4, form->edt5, form->edt6};
    }
    std::array<NumericEdit*, 6> Destination() const
    {
        return {form->edt7, form->edt8, form->edt9, form->edt10, form->edt11, form->edt12};
    }
    static TGeoPoint PointOf(const std::array<NumericEdit*, 6>& e)
    {
        return {{e[0]->Value(), e[1]->Value(), e[2]->Value()}, {e[3]->Value(), e[4]->Value(), e[5]->Value()}};
    }
    static QStringList Texts(const std::array<NumericEdit*, 6>& edits)
    {
        QStringList texts;
        for (const NumericEdit* edit : edits)
            texts << edit->text();
        return texts;
    }

    // Click into the field and type over it, as a user does.
    static void Type(QLineEdit* field, const QString& keys)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, keys);
    }
    static void TypeAll(const std::array<NumericEdit*, 6>& edits, const QStringList& texts)
    {
        for (std::size_t i = 0; i < edits.size(); ++i)
            Type(edits[i], texts[qsizetype(i)]);
    }

    static bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // A book whose header and schema read, but whose other pages are
    // overwritten: every table fails as soon as it is read.
    bool DamageBook()
    {
        {
            Book book(bookPath);
            RaceSetup race;
            race.name = QStringLiteral("五一赛");
            race.releasePlace = QStringLiteral("郑州");
            race.release = QDateTime(QDate(2024, 5, 1), QTime(7, 30), race.zone);
            book.NewRace(race);
        }
        QFile file(bookPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = file.readAll();
        file.close();
        const int pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
        if (bytes.size() <= pageSize)
            return false;
        for (qsizetype at = pageSize; at < bytes.size(); ++at)
            bytes[at] = static_cast<char>(0xA5);
        return WriteFile(bookPath, bytes);
    }

    void FillBook(std::initializer_list<Place> places)
    {
        Book book(bookPath);
        for (const Place& place : places)
            book.AddPlace(place);
    }

    std::optional<Place> Stored(const QString& name)
    {
        Book book(bookPath);
        for (const Place& place : book.Places())
            if (place.name == name)
                return place;
        return std::nullopt;
    }

    // Names the place in the store dialog by typing it and pressing Enter.
    void AnswerName(const QString& name)
    {
        Answer<QInputDialog>([name](QInputDialog* ask) {
            auto* field = ask->findChild<QLineEdit*>();
            TypeChinese(field, name);
            QTest::keyClick(field, Qt::Key_Return);
        });
    }

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        bookPath = folder->filePath(QStringLiteral("book.sqlite"));
        locale = LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN")));
        errors.clear();
        raceBookOpened.clear();
        remembered = nullptr;
        // The book window opened as the program opens it remembers its book
        // here, not in the user's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(QStringLiteral("config"))));
        withRaceBook = true;
        asTheProgramRuns = false;
        answers.clear();
        unanswered.clear();
        unexpected.clear();
        dialogWatch.setInterval(10);
        connect(&dialogWatch, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (answers.isEmpty()) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                unexpected << (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
                modal->close();
            } else if (answers.front()(modal)) {
                answers.removeFirst();
            }
        });
        dialogWatch.start();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        QCOMPARE(unanswered, QStringList());
        QCOMPARE(unexpected, QStringList());
        dialogWatch.stop();
        dialogWatch.disconnect();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<BookWindow*>(window))
                window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.reset();
        QGuiApplication::clipboard()->clear();
    }

    void pickedPlaceGivesTheTypedDistance_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QStringList>("shown");  // also what the user types in the second window
        QTest::newRow("degrees minutes seconds")
            << "zh_CN" << "117°33′43.79″" << "36°40′12″" << QStringList{"117", "33", "43.79", "36", "40", "12"};
        QTest::newRow("decimal degrees with eight decimals")
            << "zh_CN" << "117.56774832" << "36.12345678"
            << QStringList{"117.56774832", "0", "0", "36.12345678", "0", "0"};
        QTest::newRow("ninth decimal rounded away as the field rounds it")
            << "zh_CN" << "117.123456785" << "36.5" << QStringList{"117.12345679", "0", "0", "36.5", "0", "0"};
        QTest::newRow("decimal comma locale shows the comma")
            << "de_DE" << "117°45.7823′" << "36°40′12.5″" << QStringList{"117", "45,7823", "0", "36", "40", "12,5"};
    }
    void pickedPlaceGivesTheTypedDistance()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, lon);
        QFETCH(QString, lat);
        QFETCH(QStringList, shown);
        locale = LocaleFormats::FromLocale(QLocale(localeName));
        FillBook({MakePlace(QStringLiteral("王家鸽舍"), PlaceKind::Loft, lon, lat),
                  MakePlace(QStringLiteral("李家鸽舍"), PlaceKind::Loft, QStringLiteral("116"), QStringLiteral("39")),
                  MakePlace(QStringLiteral("王庄"), PlaceKind::Release, QStringLiteral("115"), QStringLiteral("38")),
                  {QStringLiteral("王某无坐标"), PlaceKind::Loft, std::nullopt}});
        const QStringList destination{"113", "16", "0", "34", "16", "0"};

        Open();
        QMenu* menu = OriginMenu();
        QVERIFY(menu);
        QCOMPARE(Items(menu), (QStringList{kPickLoft, kStore, kPaste}));
        int listed = -1, narrowed = -1;
        Answer<PlaceChooser>([&](PlaceChooser* chooser) {
            listed = chooser->list()->model()->rowCount();
            TypeChinese(chooser->filter(), QStringLiteral("王"));
            narrowed = chooser->list()->model()->rowCount();
            QTest::keyClick(chooser->filter(), Qt::Key_Return);
        });
        Choose(menu, kPickLoft);
        QVERIFY(answers.isEmpty());
        // Lofts with coordinates only: no release point, no loft without them.
        QCOMPARE(listed, 2);
        QCOMPARE(narrowed, 1);
        QCOMPARE(Texts(Origin()), shown);
        TypeAll(Destination(), destination);
        QTest::mouseClick(form->rzbtbtn1, Qt::LeftButton);

        // The same numbers typed by hand into a window of their own.
        std::unique_ptr<TForm1> typed = NewWindow();
        TypeAll({typed->edt1, typed->edt2, typed->edt3, typed->edt4, typed->edt5, typed->edt6}, shown);
        TypeAll({typed->edt7, typed->edt8, typed->edt9, typed->edt10, typed->edt11, typed->edt12}, destination);
        QTest::mouseClick(typed->rzbtbtn1, Qt::LeftButton);

        QCOMPARE(form->edt_km->text(), typed->edt_km->text());
        const TGeoPoint picked = PointOf(Origin());
        const TGeoPoint byHand =
            PointOf({typed->edt1, typed->edt2, typed->edt3, typed->edt4, typed->edt5, typed->edt6});
        const TDmsAngle reference[2] = {CoordinateValue(SplitCoordinate(lon, CoordinateAxis::Longitude)),
                                        CoordinateValue(SplitCoordinate(lat, CoordinateAxis::Latitude))};
        const TDmsAngle* angles[2][3] = {{&picked.longitude, &byHand.longitude, &reference[0]},
                                         {&picked.latitude, &byHand.latitude, &reference[1]}};
        for (const auto& axis : angles)
            for (int i = 1; i < 3; ++i) {
                QVERIFY(SameBits(axis[0]->degrees, axis[i]->degrees));
                QVERIFY(SameBits(axis[0]->minutes, axis[i]->minutes));
                QVERIFY(SameBits(axis[0]->seconds, axis[i]->seconds));
            }
        const TGeoPoint to =
            PointOf({typed->edt7, typed->edt8, typed->edt9, typed->edt10, typed->edt11, typed->edt12});
        const float a = AirDistanceKm(picked, to), b = AirDistanceKm(byHand, to);
        QCOMPARE(std::memcmp(&a, &b, sizeof a), 0);
        QCOMPARE(errors, QStringList());
    }

    void releasePointsFillTheDestinationAndEscapeChangesNothing()
    {
        FillBook({MakePlace(QStringLiteral("郑州"), PlaceKind::Release, QStringLiteral("113°37′"),
                            QStringLiteral("34°45′")),
                  MakePlace(QStringLiteral("我家"), PlaceKind::Loft, QStringLiteral("117"), QStringLiteral("36"))});
        Open();
        const QStringList origin = Texts(Origin());
        Type(form->edt7, QStringLiteral("99"));

        QMenu* menu = DestinationMenu();
        QVERIFY(menu);
        QCOMPARE(Items(menu), (QStringList{kPickRelease, kStore, kPaste}));
        int listed = -1;
        Answer<PlaceChooser>([&](PlaceChooser* chooser) {
            listed = chooser->list()->model()->rowCount();
            QTest::keyClick(chooser->filter(), Qt::Key_Escape);
        });
        Choose(menu, kPickRelease);
        QVERIFY(answers.isEmpty());
        QCOMPARE(listed, 1);
        QCOMPARE(form->edt7->text(), QStringLiteral("99"));

        // A double click picks.
        Answer<PlaceChooser>([](PlaceChooser* chooser) {
            QTreeView* list = chooser->list();
            const QRect row = list->visualRect(list->model()->index(0, 0));
            // Through the window system, which makes two clicks a double click.
            QTest::mouseDClick(chooser->windowHandle(), Qt::LeftButton, {},
                               list->viewport()->mapTo(chooser, row.center()));
        });
        Choose(DestinationMenu(), kPickRelease);
        QVERIFY(answers.isEmpty());
        QCOMPARE(Texts(Destination()), (QStringList{"113", "37", "0", "34", "45", "0"}));
        QCOMPARE(Texts(Origin()), origin);
        QCOMPARE(errors, QStringList());
    }

    void bookIsOpenedOnlyWhenADoorIsUsed()
    {
        Open();
        OriginMenu()->close();
        QGuiApplication::clipboard()->setText(QStringLiteral("117.5 36.5"));
        Choose(OriginMenu(), kPaste);
        QVERIFY(!QFile::exists(bookPath));

        // A look-up makes no book: there is none to pick from, and it says so.
        Choose(OriginMenu(), kPickLoft);
        QVERIFY(!QFile::exists(bookPath));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("不存在")), qPrintable(errors[0]));
        errors.clear();

        // Neither does a store taken back at its name.
        Answer<QInputDialog>([](QInputDialog* ask) { ask->reject(); });
        Choose(OriginMenu(), kStore);
        QVERIFY(!QFile::exists(bookPath));
        QCOMPARE(errors, QStringList());
    }

    void storeKeepsTheFieldsAsTheyShow_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("lon");  // as the book keeps them
        QTest::addColumn<QString>("lat");
        QTest::newRow("origin as a loft")
            << "origin" << "zh_CN" << QStringList{"117", "33", "27.5", "36", "40", "0"} << "117 33 27.5" << "36 40 0";
        QTest::newRow("a ninth decimal is stored rounded away as the field shows it")
            << "origin" << "zh_CN" << QStringList{"117.5", "0", "0", "36", "0", "12.123456785"} << "117.5 0 0"
            << "36 0 12.12345679";
        QTest::newRow("decimal comma locale stores a point")
            << "origin" << "de_DE" << QStringList{"117,25", "0", "0", "36", "40,5", "0"} << "117.25 0 0" << "36 40.5 0";
        QTest::newRow("destination as a release point")
            << "destination" << "zh_CN" << QStringList{"113", "37.25", "0", "34", "45", "0"} << "113 37.25 0"
            << "34 45 0";
    }
    void storeKeepsTheFieldsAsTheyShow()
    {
        QFETCH(QString, group);
        QFETCH(QString, localeName);
        QFETCH(QStringList, typed);
        QFETCH(QString, lon);
        QFETCH(QString, lat);
        locale = LocaleFormats::FromLocale(QLocale(localeName));
        Open();
        const bool origin = group == QStringLiteral("origin");
        const auto edits = origin ? Origin() : Destination();
        TypeAll(edits, typed);
        AnswerName(QStringLiteral(" 张三鸽舍 "));
        Choose(origin ? OriginMenu() : DestinationMenu(), kStore);
        QVERIFY(answers.isEmpty());
        QCOMPARE(errors, QStringList());
        const std::optional<Place> stored = Stored(QStringLiteral("张三鸽舍"));
        QVERIFY(stored);
        QCOMPARE(stored->kind, origin ? PlaceKind::Loft : PlaceKind::Release);
        QVERIFY(stored->coordinates);
        QCOMPARE(stored->coordinates->longitude, SplitCoordinate(lon, CoordinateAxis::Longitude));
        QCOMPARE(stored->coordinates->latitude, SplitCoordinate(lat, CoordinateAxis::Latitude));
        QCOMPARE(Texts(edits).mid(1, 4), typed.mid(1, 4));  // storing changes no field
    }

    void storeUnderANameAlreadyThereAsksFirst_data()
    {
        QTest::addColumn<PlaceKind>("existingKind");
        QTest::addColumn<bool>("raced");  // a race is released from it, or a bird clocked at it
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("refusal");  // said instead of asking; "" when asked
        QTest::newRow("loft replaced") << PlaceKind::Loft << false << "替换" << true << "";
        QTest::newRow("loft kept") << PlaceKind::Loft << false << "取消" << false << "";
        QTest::newRow("release point of that name becomes the loft") << PlaceKind::Release << false << "替换" << true
                                                                     << "";
        QTest::newRow("raced_loft_replaced_without_saying_the_results_change")
            << PlaceKind::Loft << true << "替换" << true << "";
        QTest::newRow("race_release_point_offered_as_a_loft_then_refused")
            << PlaceKind::Release << true << "替换" << false << "比赛“五一赛”从“老家”司放，它不能改成鸽舍";
    }
    void storeUnderANameAlreadyThereAsksFirst()
    {
        QFETCH(PlaceKind, existingKind);
        QFETCH(bool, raced);
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        QFETCH(QString, refusal);
        const Place before = MakePlace(QStringLiteral("老家"), existingKind, QStringLiteral("116"), QStringLiteral("39"));
        FillBook({before, MakePlace(QStringLiteral("郑州"), PlaceKind::Release, QStringLiteral("113"),
                                    QStringLiteral("34"))});
        if (raced) {
            Book book(bookPath);
            RaceSetup race;
            race.name = QStringLiteral("五一赛");
            race.releasePlace = existingKind == PlaceKind::Release ? QStringLiteral("老家") : QStringLiteral("郑州");
            race.release = QDateTime(QDate(2024, 5, 1), QTime(7, 30), race.zone);
            book.NewRace(race);
            book.ImportArrivals(race.name, "环号,鸽舍,归巢时间\nA1,老家,2024-05-01 09:00:00\n", false);
        }
        Open();
        TypeAll(Origin(), {"117", "33", "0", "36", "40", "0"});
        AnswerName(QStringLiteral("老家"));
        QString question;
        Answer<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer)
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        Choose(OriginMenu(), kStore);
        const std::optional<Place> stored = Stored(QStringLiteral("老家"));
        QVERIFY(stored);
        if (!refusal.isEmpty()) {
            QVERIFY2(question.isEmpty(), qPrintable(question));
            QCOMPARE(errors, QStringList{refusal});
        } else {
            QVERIFY(answers.isEmpty());
            QVERIFY2(question.contains(QStringLiteral("“老家”")), qPrintable(question));
            QCOMPARE(question.contains(QStringLiteral("改为鸽舍")), existingKind != PlaceKind::Loft);
            QVERIFY2(question.contains(QStringLiteral("这会改变 1 场比赛、1 条归巢记录的成绩")) == raced,
                     qPrintable(question));
            QCOMPARE(errors, QStringList());
        }
        const Place after = replaced ? MakePlace(QStringLiteral("老家"), PlaceKind::Loft, QStringLiteral("117 33 0"),
                                                 QStringLiteral("36 40 0"))
                                     : before;
        QCOMPARE(stored->kind, after.kind);
        QCOMPARE(stored->coordinates->longitude, after.coordinates->longitude);
        QCOMPARE(stored->coordinates->latitude, after.coordinates->latitude);
    }

    void storeRefusesWhatNoCoordinateHolds()
    {
        Open();
        TypeAll(Origin(), {"117", "-5", "0", "36", "0", "0"});
        QString expected;
        try {
            SplitCoordinate(QStringLiteral("东经117°-5′0″"), CoordinateAxis::Longitude);
        } catch (const CoordinateError& error) {
            expected = error.message();
        }
        QVERIFY(!expected.isEmpty());
        Choose(OriginMenu(), kStore);  // no name is asked for: nothing is answered
        QCOMPARE(errors, QStringList{expected});
        QVERIFY(Book(bookPath).Places().empty());
    }

    void pasteCoordinates_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("shown");  // empty: refused, fields unchanged
        QTest::newRow("markers and marks") << "origin" << "zh_CN" << "东经117°33′43.79″ 北纬36°40′12″"
                                           << QStringList{"117", "33", "43.79", "36", "40", "12"};
        QTest::newRow("two comma forms") << "origin" << "zh_CN" << "116,37,21.73 23,38,2.52"
                                         << QStringList{"116", "37", "21.73", "23", "38", "2.52"};
        QTest::newRow("decimal degrees, one comma") << "destination" << "zh_CN" << "117.56774832, 36.12345678"
                                                    << QStringList{"117.56774832", "0", "0", "36.12345678", "0", "0"};
        QTest::newRow("one angle a line, letters behind") << "destination" << "zh_CN" << "117 33 43.79E\n36 40 12N"
                                                          << QStringList{"117", "33", "43.79", "36", "40", "12"};
        QTest::newRow("decimal comma locale") << "origin" << "de_DE" << "E117°33.5′ N36°40′12.25″"
                                              << QStringList{"117", "33,5", "0", "36", "40", "12,25"};
        QTest::newRow("west longitude") << "origin" << "zh_CN" << "西经117°33′ 北纬36°40′" << QStringList();
        QTest::newRow("one angle only") << "destination" << "zh_CN" << "117.5" << QStringList();
        QTest::newRow("prose") << "origin" << "zh_CN" << "鸽舍在村东头" << QStringList();
        QTest::newRow("empty clipboard") << "origin" << "zh_CN" << "" << QStringList();
    }
    void pasteCoordinates()
    {
        QFETCH(QString, group);
        QFETCH(QString, localeName);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, shown);
        locale = LocaleFormats::FromLocale(QLocale(localeName));
        Open();
        const bool origin = group == QStringLiteral("origin");
        const auto edits = origin ? Origin() : Destination();
        const auto others = origin ? Destination() : Origin();
        TypeAll(edits, {"1", "2", "3", "4", "5", "6"});
        const QStringList before = Texts(edits), othersBefore = Texts(others);
        QGuiApplication::clipboard()->setText(clipboard);

        Choose(origin ? OriginMenu() : DestinationMenu(), kPaste);
        if (shown.isEmpty()) {
            QString expected;
            try {
                SplitCoordinatePair(clipboard);
            } catch (const CoordinateError& error) {
                expected = error.message();
            }
            QVERIFY(!expected.isEmpty());
            QCOMPARE(errors, QStringList{expected});
            QCOMPARE(Texts(edits), before);
        } else {
            QCOMPARE(errors, QStringList());
            QCOMPARE(Texts(edits), shown);
        }
        QCOMPARE(Texts(others), othersBefore);
        QVERIFY(!QFile::exists(bookPath));
    }

    void menusOpenByMouseAndKeyboard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("where");  // object name
        QTest::addColumn<QStringList>("items");
        const QStringList origin{kPickLoft, kStore, kPaste}, destination{kPickRelease, kStore, kPaste};
        QTest::newRow("right click on the origin's label") << "right click" << "lbl1" << origin;
        QTest::newRow("right click on the destination's label") << "right click" << "lbl11" << destination;
        QTest::newRow("Shift+F10 in an origin field") << "Shift+F10" << "edt3" << origin;
        QTest::newRow("Shift+F10 in a destination field") << "Shift+F10" << "edt12" << destination;
        QTest::newRow("menu key in an origin field") << "menu key" << "edt5" << origin;
        QTest::newRow("right click on the window") << "right click" << "Form1" << QStringList{kRaceBook};
        QTest::newRow("right click on the help") << "right click" << "lbl5" << QStringList{kRaceBook};
        QTest::newRow("Shift+F10 on a button") << "Shift+F10" << "rzbtbtn1" << QStringList{kRaceBook};
    }
    void menusOpenByMouseAndKeyboard()
    {
        QFETCH(QString, how);
        QFETCH(QString, where);
        QFETCH(QStringList, items);
        Open();
        QWidget* widget = where == QStringLiteral("Form1") ? form.get() : form->findChild<QWidget*>(where);
        QVERIFY(widget);
        QMenu* menu = nullptr;
        if (how == QStringLiteral("right click"))
            menu = RightClick(widget, widget == form.get() ? QPoint(500, 245) : QPoint(2, 2));
        else if (how == QStringLiteral("Shift+F10"))
            menu = ShiftF10(widget);
        else
            menu = MenuKey(widget);
        QVERIFY(menu);
        QCOMPARE(Items(menu), items);
        // From the keyboard the first item stands ready for Enter.
        QCOMPARE(menu->activeAction(), how == QStringLiteral("right click") ? nullptr : menu->actions().constFirst());
    }

    void fieldsKeepTheirOwnMenuAndCtrlV()
    {
        Open();
        // A right click into a field gives the field's own menu.
        QMenu* menu = RightClick(form->edt2, QPoint(5, 5));
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("qt_edit_menu"));
        menu->close();

        // Ctrl+V pastes the text as it is, unfiltered, into that field only.
        const QString pair = QStringLiteral("117.5 36.5");
        QGuiApplication::clipboard()->setText(pair);
        form->edt1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->edt1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->edt1->text(), pair);
        QCOMPARE(Texts(Origin()).mid(1), (QStringList{"0", "0", "0", "0", "0"}));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void raceBookItemOpensTheBookWindow()
    {
        Open();
        Choose(RightClick(form.get(), QPoint(500, 245)), kRaceBook);
        QCOMPARE(raceBookOpened, QStringList{bookPath});

        // Without a book window to open, the window has no menu of its own.
        form.reset();
        withRaceBook = false;
        Open();
        QCOMPARE(RightClick(form.get(), QPoint(500, 245)), nullptr);
        QVERIFY(OriginMenu());
    }

    // Without a book of its own the calculator follows the book window: the
    // book it last opened, and the default book once that has gone.
    void doorsOpenTheBookTheBookWindowRemembers()
    {
        const QString settingsFile = folder->filePath(QStringLiteral("book-window.ini"));
        const QString club = folder->filePath(QStringLiteral("俱乐部.sqlite"));
        Book(club).AddPlace({QStringLiteral("远方舍"), PlaceKind::Loft, std::nullopt});
        WindowSettings settings = WindowSettings::Load(settingsFile);
        settings.SetLastBook(club);
        QVERIFY(settings.Save());
        bookPath.clear();
        remembered = [settingsFile] { return RememberedBook(settingsFile); };
        Open();
        Choose(RightClick(form.get(), QPoint(500, 245)), kRaceBook);
        QCOMPARE(raceBookOpened, QStringList{club});

        QVERIFY(QFile::remove(club));
        Choose(RightClick(form.get(), QPoint(500, 245)), kRaceBook);
        QCOMPARE(raceBookOpened, (QStringList{club, Book::DefaultPath()}));
        // Nothing the doors did wrote what the book window remembers.
        QCOMPARE(WindowSettings::Load(settingsFile).lastBook(), club);
        QVERIFY(!QFileInfo::exists(folder->filePath(QStringLiteral("config"))));
    }

    void bookFaultsGoToTheErrorBox()
    {
        // A plain file where the book's folder should be.
        QFile blocker(folder->filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        bookPath = blocker.fileName() + QStringLiteral("/book.sqlite");
        // A look-up reads the book; a store, once named, writes it.
        const auto faultOf = [this](OpenMode mode) {
            try {
                Book book(bookPath, mode);
            } catch (const BookError& error) {
                return QString::fromUtf8(error.what());
            }
            return QString();
        };
        const QString reading = faultOf(OpenMode::Read);
        const QString writing = faultOf(OpenMode::AsAllowed);
        QVERIFY(!reading.isEmpty() && !writing.isEmpty());
        Open();
        const QStringList before = Texts(Origin());
        Choose(OriginMenu(), kPickLoft);
        AnswerName(QStringLiteral("王家"));
        Choose(OriginMenu(), kStore);
        QCOMPARE(errors, (QStringList{reading, writing}));
        QCOMPARE(Texts(Origin()), before);
    }

    // Every door as the running program meets it: the menu opened by
    // Shift+F10 and its item taken by the arrow keys and Enter, all from the
    // event loop, with the item's dialog (or error box) open in a loop of its
    // own and closed from a timer. A menu deleted by that inner loop while
    // its own key handling still ran aborted the program as the dialog
    // closed, and the fields typed before were lost with it.
    void doorsRunTheirDialogsInsideTheEventLoop_data()
    {
        QTest::addColumn<QString>("where");   // the focused widget's object name
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accept");     // Enter, or Escape, in the dialog
        QTest::addColumn<QString>("book");    // "places", "no book" or "damaged"
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("shown");  // the group afterwards; empty: as typed
        QTest::addColumn<QString>("stored");     // a place the book then holds
        QTest::addColumn<int>("boxes");          // error boxes
        const QStringList loft{"117", "33", "43.79", "36", "40", "12"};
        const QStringList release{"113", "37", "0", "34", "45", "0"};
        const QString prose = QStringLiteral("鸽舍在村东头");
        QTest::newRow("origin_pick_accepted_freed_its_menu_mid_key")
            << "edt3" << kPickLoft << true << "places" << "" << loft << "" << 0;
        QTest::newRow("origin_pick_escaped_freed_its_menu_mid_key")
            << "edt3" << kPickLoft << false << "places" << "" << QStringList() << "" << 0;
        QTest::newRow("origin_store_accepted_freed_its_menu_mid_key")
            << "edt1" << kStore << true << "places" << "" << QStringList() << "新鸽舍" << 0;
        QTest::newRow("origin_store_escaped_freed_its_menu_mid_key")
            << "edt6" << kStore << false << "places" << "" << QStringList() << "" << 0;
        QTest::newRow("origin_paste_error_box_freed_its_menu_mid_key")
            << "edt2" << kPaste << true << "places" << prose << QStringList() << "" << 1;
        QTest::newRow("destination_pick_accepted_freed_its_menu_mid_key")
            << "edt9" << kPickRelease << true << "places" << "" << release << "" << 0;
        QTest::newRow("destination_pick_escaped_freed_its_menu_mid_key")
            << "edt12" << kPickRelease << false << "places" << "" << QStringList() << "" << 0;
        QTest::newRow("destination_store_accepted_freed_its_menu_mid_key")
            << "edt7" << kStore << true << "places" << "" << QStringList() << "新司放地" << 0;
        QTest::newRow("destination_store_escaped_freed_its_menu_mid_key")
            << "edt8" << kStore << false << "places" << "" << QStringList() << "" << 0;
        QTest::newRow("destination_paste_error_box_freed_its_menu_mid_key")
            << "edt10" << kPaste << false << "places" << prose << QStringList() << "" << 1;
        QTest::newRow("window_menu_freed_while_the_unopenable_book_box_was_open")
            << "rzbtbtn1" << kRaceBook << true << "no book" << "" << QStringList() << "" << 1;
        QTest::newRow("window_menu_damaged_book_gave_a_box_per_table")
            << "rzbtbtn3" << kRaceBook << false << "damaged" << "" << QStringList() << "" << 1;
    }
    void doorsRunTheirDialogsInsideTheEventLoop()
    {
        QFETCH(QString, where);
        QFETCH(QString, item);
        QFETCH(bool, accept);
        QFETCH(QString, book);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, shown);
        QFETCH(QString, stored);
        QFETCH(int, boxes);
        FillBook({MakePlace(QStringLiteral("王家鸽舍"), PlaceKind::Loft, QStringLiteral("117°33′43.79″"),
                            QStringLiteral("36°40′12″")),
                  MakePlace(QStringLiteral("郑州"), PlaceKind::Release, QStringLiteral("113°37′"),
                            QStringLiteral("34°45′"))});
        if (book == QStringLiteral("no book"))
            QVERIFY(WriteFile(bookPath, "not a database at all, just text"));
        else if (book == QStringLiteral("damaged"))
            QVERIFY(DamageBook());
        QGuiApplication::clipboard()->setText(clipboard);
        asTheProgramRuns = true;
        Open();
        const QStringList typed{"1", "2", "3", "4", "5", "6"};
        TypeAll(Origin(), typed);
        TypeAll(Destination(), typed);
        const auto originEdits = Origin();
        const bool origin = std::find(originEdits.begin(), originEdits.end(), form->findChild<QWidget*>(where))
                            != originEdits.end();

        QStringList shownBoxes;
        if (item == kPickLoft || item == kPickRelease) {
            Answer<PlaceChooser>([accept](PlaceChooser* chooser) {
                QTest::keyClick(chooser->filter(), accept ? Qt::Key_Return : Qt::Key_Escape);
            });
        } else if (item == kStore) {
            Answer<QInputDialog>([accept, stored](QInputDialog* ask) {
                auto* field = ask->findChild<QLineEdit*>();
                if (accept)
                    TypeChinese(field, stored);
                QTest::keyClick(field, accept ? Qt::Key_Return : Qt::Key_Escape);
            });
        }
        for (int i = 0; i < boxes; ++i)
            Answer<QMessageBox>([accept, &shownBoxes](QMessageBox* box) {
                shownBoxes << box->text();
                QTest::keyClick(box, accept ? Qt::Key_Return : Qt::Key_Escape);
            });

        QEventLoop loop;
        QPointer<QMenu> menu;
        QString taken;
        bool pressed = false;
        bool inKey = false, freedMidKey = false;
        QTimer::singleShot(0, &loop, [&] {
            menu = ShiftF10(form->findChild<QWidget*>(where));
            for (int down = 0; menu && menu->activeAction() && menu->activeAction()->text() != item && down < 4;
                 ++down)
                QTest::keyClick(menu, Qt::Key_Down);
            if (menu && menu->activeAction())
                taken = menu->activeAction()->text();
            if (taken != item) {
                pressed = true;
                return;
            }
            // QMenu still runs on itself until the key's handling returns
            // (and writes to itself then, in code no sanitizer watches). The
            // key goes to the menu itself: QTest's keys for a window run the
            // event loop before they return.
            inKey = true;
            connect(menu, &QObject::destroyed, &loop, [&] { freedMidKey = inKey; });
            QTest::keyClick(menu, Qt::Key_Return);
            inKey = false;
            pressed = true;
        });
        // Over once the item's work is done: nothing modal and no popup left.
        QTimer done;
        connect(&done, &QTimer::timeout, &loop, [&] {
            if (pressed && answers.isEmpty() && !QApplication::activeModalWidget()
                && !QApplication::activePopupWidget())
                loop.quit();
        });
        done.start(20);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a hang fails below
        loop.exec();

        QCOMPARE(taken, item);
        QVERIFY2(!freedMidKey, "the menu was deleted while it still handled the key that chose its item");
        QVERIFY(answers.isEmpty());
        QCOMPARE(unexpected, QStringList());
        QCOMPARE(shownBoxes.size(), boxes);
        if (item == kPaste) {
            QString expected;
            try {
                SplitCoordinatePair(clipboard);
            } catch (const CoordinateError& error) {
                expected = error.message();
            }
            QCOMPARE(shownBoxes, QStringList{ErrorBoxText(expected)});
        }
        if (book == QStringLiteral("no book")) {
            QString expected;
            try {
                Book unopenable(bookPath);
            } catch (const BookError& error) {
                expected = QString::fromUtf8(error.what());
            }
            QCOMPARE(shownBoxes, QStringList{ErrorBoxText(expected)});
        }
        if (book == QStringLiteral("damaged")) {
            // The book opened: its tables failed, in the book window.
            const auto windows = QApplication::topLevelWidgets();
            QVERIFY(std::any_of(windows.begin(), windows.end(), [](QWidget* window) {
                return qobject_cast<BookWindow*>(window) && window->isVisible();
            }));
        }
        // The menu is gone once it has closed, and the window is whole.
        QTRY_VERIFY(!menu);
        const auto edits = origin ? Origin() : Destination();
        QCOMPARE(Texts(edits), shown.isEmpty() ? typed : shown);
        QCOMPARE(Texts(origin ? Destination() : Origin()), typed);
        if (book == QStringLiteral("places")) {
            const std::vector<Place> places = Book(bookPath).Places();
            QCOMPARE(places.size(), stored.isEmpty() ? 2u : 3u);
            if (!stored.isEmpty()) {
                const std::optional<Place> place = Stored(stored);
                QVERIFY(place);
                QCOMPARE(place->kind, origin ? PlaceKind::Loft : PlaceKind::Release);
                QCOMPARE(place->coordinates->longitude,
                         SplitCoordinate(QStringLiteral("1 2 3"), CoordinateAxis::Longitude));
            }
        }
    }
};

QTEST_MAIN(RaceBookDoorsTest)
#include "race_book_doors_test.moc"

// The book window's tables over a real book in a temporary folder: sorting
// and filtering as shown, edits that reach the book whole or not at all.

#include "results/book_results.hpp"
#include "text/race_words.hpp"
#include "ui/book/book_table.hpp"
#include "ui/book/day_model.hpp"
#include "ui/book/place_model.hpp"
#include "ui/book/race_model.hpp"
#include "ui/book/result_model.hpp"
#include "book_fixture.hpp"
#include "window_parts.hpp"

#include <QBrush>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>

using namespace kongju;

namespace {

// The column's texts in the order the view shows them.
QStringList Shown(const BookTable& table, int column)
{
    QStringList texts;
    const QAbstractItemModel* shown = table.model();
    for (int row = 0; row < shown->rowCount(); ++row)
        texts.append(shown->index(row, column).data().toString());
    return texts;
}

// `count` birds of the fixture's three ranked lofts, a second apart from
// 11:00:00, so that each has a speed of its own.
QByteArray ManyArrivals(int count)
{
    QByteArray csv = "环号,鸽舍,归巢时间\n";
    const char* lofts[] = {"王家", "李家", "张家"};
    const QTime first(11, 0);
    for (int bird = 0; bird < count; ++bird)
        csv += QStringLiteral("R-%1,%2,2024-05-01 %3\n")
                   .arg(bird, 5, 10, QLatin1Char('0'))
                   .arg(QString::fromUtf8(lofts[bird % 3]), first.addSecs(bird).toString(QStringLiteral("HH:mm:ss")))
                   .toUtf8();
    return csv;
}

std::optional<Place> PlaceNamed(Book& book, const QString& name)
{
    return book.PlaceNamed(name);
}

QString CoordinateMessage(const QString& text, CoordinateAxis axis)
{
    try {
        SplitBookCoordinate(text, axis);
    } catch (const CoordinateError& error) {
        return error.message();
    }
    return QString();
}

}  // namespace

class BookModelsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<BookFixture> fixture_;
    std::unique_ptr<Book> book_;
    QStringList reports_;
    ErrorReporter Record()
    {
        return [this](const QString& message) { reports_ << message; };
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

    void init()
    {
        fixture_ = std::make_unique<BookFixture>();
        book_ = std::make_unique<Book>(fixture_->path);
        reports_.clear();
    }

    void cleanup()
    {
        book_.reset();
        fixture_.reset();
    }

    void coordinatesSortAsNumbersPlacesWithoutThemLast()
    {
        PlaceModel places(*book_, Record());
        BookTable table(&places, nullptr);
        // As text "116.5" < "116°20′5.5″" < "116°23′17″" < "117°"; as
        // numbers 116.3348 < 116.3881 < 116.5 < 117.
        table.sortByColumn(PlaceModel::kLongitude, Qt::AscendingOrder);
        QCOMPARE(Shown(table, PlaceModel::kName),
                 (QStringList{"李家", "王家", "张家", "济南", "刘家"}));
        table.sortByColumn(PlaceModel::kLatitude, Qt::DescendingOrder);
        QCOMPARE(Shown(table, PlaceModel::kName).mid(1), (QStringList{"李家", "王家", "张家", "济南"}));
        QVERIFY(reports_.isEmpty());
    }

    // Names in the user's order, not by character code: the 地点 table as
    // read, its 名称 header clicked, and the places a race's cell offers.
    void namesSortInTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("zh_CN_pinyin_was_character_code") << "zh_CN" << QStringList{"安阳", "北京", "长沙", "郑州"};
        QTest::newRow("C_character_code") << "C" << QStringList{"北京", "安阳", "郑州", "长沙"};
    }
    void namesSortInTheLocalesOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, order);
        for (const char* name : {"郑州", "长沙", "北京", "安阳"})
            book_->AddPlace({QString::fromUtf8(name), PlaceKind::Loft, std::nullopt});
        const auto only = [&order](const QStringList& names) {
            QStringList kept;
            for (const QString& name : names)
                if (order.contains(name))
                    kept.append(name);
            return kept;
        };
        PlaceModel places(*book_, Record());
        places.SetCollation(QLocale(locale));
        places.Refresh();
        QStringList read;
        for (int row = 0; row < places.rowCount(); ++row)
            read.append(places.place(row).name);
        QCOMPARE(read.first(), QStringLiteral("济南"));  // release points first, as ever
        QCOMPARE(only(read), order);
        BookTable table(&places, nullptr);
        table.sortByColumn(PlaceModel::kName, Qt::AscendingOrder);
        QCOMPARE(only(Shown(table, PlaceModel::kName)), order);
        table.sortByColumn(PlaceModel::kName, Qt::DescendingOrder);
        QStringList reversed = order;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(only(Shown(table, PlaceModel::kName)), reversed);

        RaceModel races(*book_, Record());
        races.SetCollation(QLocale(locale));
        races.Refresh();
        QCOMPARE(only(races.index(0, RaceModel::kReference).data(kChoicesRole).toStringList()), order);
        QVERIFY(reports_.isEmpty());
    }

    void filterMatchesAnyColumn_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("kind") << "司放" << QStringList{"济南"};
        QTest::newRow("coordinate text") << "116°2" << QStringList{"王家", "李家"};
        QTest::newRow("name") << "家" << QStringList{"刘家", "张家", "李家", "王家"};
        QTest::newRow("nothing") << "上海" << QStringList{};
    }
    void filterMatchesAnyColumn()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        PlaceModel places(*book_, Record());
        QLineEdit box;
        BookTable table(&places, &box);
        box.setText(filter);
        QStringList shown = Shown(table, PlaceModel::kName);
        shown.sort();
        names.sort();
        QCOMPARE(shown, names);
    }

    // The 地点 table shows a typed angle as places list, the PDF and the
    // place chooser do.
    void typedCoordinateShownAsEveryListShowsIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("angle_shown_without_seconds_in_the_places_table") << "39 54 00" << "39°54′00″";
        QTest::newRow("zero_seconds_left_off") << "39 54 0" << "39°54′";
        QTest::newRow("decimal_degrees") << "39.9" << "39.9°";
        QTest::newRow("all_three") << "39°54′27.5″" << "39°54′27.5″";
    }
    void typedCoordinateShownAsEveryListShowsIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        PlaceModel places(*book_, Record());
        const int row = places.RowOf(QStringLiteral("王家"));
        QVERIFY(places.setData(places.index(row, PlaceModel::kLatitude), typed));
        QCOMPARE(places.index(places.RowOf(QStringLiteral("王家")), PlaceModel::kLatitude).data().toString(), shown);
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"));
        QCOMPARE(AngleText(saved->coordinates->latitude), shown);
        QVERIFY(reports_.isEmpty());
    }

    void badCoordinateStaysMarkedAndSavesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("west longitude") << "117°W";
        QTest::newRow("decimal comma") << "117,5";
        QTest::newRow("fraction_of_a_degree_then_minutes_was_saved_as_typed") << "116.5°30′";
        QTest::newRow("not a number") << "东经一百度";
        QTest::newRow("waiting_half_retyped_as_it_was_never_saved") << "1a7";
    }
    void badCoordinateStaysMarkedAndSavesNothing()
    {
        QFETCH(QString, typed);
        PlaceModel places(*book_, Record());
        const int row = places.RowOf(QStringLiteral("王家"));
        const QModelIndex cell = places.index(row, PlaceModel::kLongitude);
        const QString stored = cell.data().toString();
        places.setData(cell, typed);

        QCOMPARE(cell.data().toString(), typed);
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD6, 0xD6));
        const QString message = CoordinateMessage(typed, CoordinateAxis::Longitude);
        QVERIFY(!message.isEmpty());
        QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains(message),
                 qPrintable(cell.data(Qt::ToolTipRole).toString()));
        QCOMPARE(places.UnsavedCells(), 1);
        // A good latitude next to it waits for the longitude rather than
        // saving half a change.
        places.setData(places.index(row, PlaceModel::kLatitude), QStringLiteral("40"));

        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"));
        QCOMPARE(saved->coordinates->longitude.degrees, QStringLiteral("116"));
        QCOMPARE(saved->coordinates->latitude.degrees, QStringLiteral("39"));
        QVERIFY(reports_.isEmpty());

        // Esc drops what was typed.
        places.setData(cell, QVariant(), kRevertRole);
        QCOMPARE(cell.data().toString(), stored);
        QVERIFY(!cell.data(Qt::BackgroundRole).isValid());

        // The latitude still waits, yellow; typed again as it is, it is
        // saved with the stored longitude.
        const QModelIndex latitude = places.index(row, PlaceModel::kLatitude);
        QCOMPARE(latitude.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xF1, 0xC2));
        places.setData(latitude, QStringLiteral("40"));
        QCOMPARE(places.UnsavedCells(), 0);
        QCOMPARE(PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"))->coordinates->latitude.degrees,
                 QStringLiteral("40"));
        QVERIFY(reports_.isEmpty());
    }

    void goodCoordinateEditIsSaved()
    {
        PlaceModel places(*book_, Record());
        const int row = places.RowOf(QStringLiteral("王家"));
        places.setData(places.index(row, PlaceModel::kLongitude), QStringLiteral("东经 116 24 1.5"));
        QCOMPARE(places.UnsavedCells(), 0);
        QCOMPARE(places.index(row, PlaceModel::kLongitude).data().toString(), QStringLiteral("116°24′1.5″"));
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"));
        QCOMPARE(saved->coordinates->longitude, (CoordinateText{"116", "24", "1.5"}));
        QCOMPARE(saved->coordinates->latitude, (CoordinateText{"39", "54", "27"}));
        QVERIFY(reports_.isEmpty());
    }

    void placeWithoutCoordinatesWaitsForBothHalves()
    {
        PlaceModel places(*book_, Record());
        const int row = places.RowOf(QStringLiteral("刘家"));
        places.setData(places.index(row, PlaceModel::kLatitude), QStringLiteral("40°1′"));
        QCOMPARE(places.UnsavedCells(), 1);
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("刘家"))->coordinates);
        places.setData(places.index(row, PlaceModel::kLongitude), QStringLiteral("116.25"));
        QCOMPARE(places.UnsavedCells(), 0);
        const auto saved = PlaceNamed(*fixture_->Reopened(), QStringLiteral("刘家"));
        QVERIFY(saved->coordinates);
        QCOMPARE(saved->coordinates->longitude.degrees, QStringLiteral("116.25"));
        QCOMPARE(saved->coordinates->latitude.minutes, QStringLiteral("1"));
        // Both cleared: no coordinates again.
        places.setData(places.index(row, PlaceModel::kLongitude), QString());
        QCOMPARE(places.UnsavedCells(), 1);
        places.setData(places.index(row, PlaceModel::kLatitude), QString());
        QCOMPARE(places.UnsavedCells(), 0);
        QVERIFY(!PlaceNamed(*fixture_->Reopened(), QStringLiteral("刘家"))->coordinates);
    }

    void renameReachesTheBookAndATakenNameIsRefused()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        PlaceModel places(*book_, Record());
        int edits = 0;
        connect(&places, &BookTableModel::edited, this, [&edits] { ++edits; });
        const int row = places.RowOf(QStringLiteral("王家"));
        const QModelIndex name = places.index(row, PlaceModel::kName);
        places.setData(name, QStringLiteral("张家"));
        // Refused in its cell, marked red with the reason, as a bad
        // coordinate is; no box.
        QVERIFY(reports_.isEmpty());
        QCOMPARE(name.data().toString(), QStringLiteral("张家"));
        QCOMPARE(name.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD6, 0xD6));
        QVERIFY2(name.data(Qt::ToolTipRole).toString().contains(QStringLiteral("已经有了")),
                 qPrintable(name.data(Qt::ToolTipRole).toString()));
        QCOMPARE(places.place(row).name, QStringLiteral("王家"));
        QCOMPARE(edits, 0);

        places.setData(name, QStringLiteral("王家鸽舍"));
        QCOMPARE(edits, 1);
        QCOMPARE(places.UnsavedCells(), 0);
        const auto reopened = fixture_->Reopened();
        QVERIFY(PlaceNamed(*reopened, QStringLiteral("王家鸽舍")));
        QVERIFY(!PlaceNamed(*reopened, QStringLiteral("王家")));
        // The loft's bird is still ranked under the new name.
        QCOMPARE(ResultsOf(*reopened, QStringLiteral("五一赛")).ranked[2].loft, QStringLiteral("王家鸽舍"));
    }

    // 鸽主 and 棚号 typed as a name is: saved, read back, or refused in the
    // cell with the book left as it was.
    void ownerAndNumberAreTypedLikeNames_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: saved
        QTest::newRow("owner") << int(PlaceModel::kOwner) << "王大明" << "";
        QTest::newRow("number") << int(PlaceModel::kNumber) << "A-012" << "";
        QTest::newRow("owner_emptied") << int(PlaceModel::kOwner) << "" << "";
        QTest::newRow("number_emptied") << int(PlaceModel::kNumber) << "" << "";
        QTest::newRow("owner_with_a_line_break") << int(PlaceModel::kOwner) << "王\n大明" << "控制字符 U+000A";
        QTest::newRow("number_with_a_zero_width_space")
            << int(PlaceModel::kNumber) << QStringLiteral("A\u200B012") << "U+200B";
        QTest::newRow("owner_too_long") << int(PlaceModel::kOwner) << QString(65, u'王') << "最多 64";
    }
    void ownerAndNumberAreTypedLikeNames()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Place before = *book_->PlaceNamed(QStringLiteral("王家"));
        before.owner = QStringLiteral("王老汉");
        before.number = QStringLiteral("007");
        book_->UpdatePlace(before.name, before);
        PlaceModel places(*book_, Record());
        const int row = places.RowOf(QStringLiteral("王家"));
        const QModelIndex cell = places.index(row, column);
        QCOMPARE(places.headerData(column, Qt::Horizontal).toString(),
                 column == PlaceModel::kOwner ? QStringLiteral("鸽主") : QStringLiteral("棚号"));
        QCOMPARE(places.setData(cell, typed), refusal.isEmpty());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        const Place saved = *PlaceNamed(*fixture_->Reopened(), QStringLiteral("王家"));
        const QString& stored = column == PlaceModel::kOwner ? saved.owner : saved.number;
        const QString& other = column == PlaceModel::kOwner ? saved.number : saved.owner;
        QCOMPARE(other, column == PlaceModel::kOwner ? before.number : before.owner);
        QCOMPARE(saved.coordinates->longitude, before.coordinates->longitude);
        if (refusal.isEmpty()) {
            QCOMPARE(stored, typed);
            QCOMPARE(cell.data().toString(), typed);
            QCOMPARE(places.UnsavedCells(), 0);
            return;
        }
        QCOMPARE(stored, column == PlaceModel::kOwner ? before.owner : before.number);
        QCOMPARE(cell.data().toString(), typed);
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD6, 0xD6));
        QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains(refusal),
                 qPrintable(cell.data(Qt::ToolTipRole).toString()));
        // Esc brings back what the book has.
        places.setData(cell, QVariant(), kRevertRole);
        QCOMPARE(cell.data().toString(), stored);
    }

    void ownerAndNumberSortFilterAndCopy()
    {
        for (const auto& [name, owner, number] : {std::tuple{"王家", "王大明", "3"}, std::tuple{"李家", "李四", "12"},
                                                  std::tuple{"张家", "", "1"}}) {
            Place place = *book_->PlaceNamed(QString::fromUtf8(name));
            place.owner = QString::fromUtf8(owner);
            place.number = QString::fromUtf8(number);
            book_->UpdatePlace(place.name, place);
        }
        PlaceModel places(*book_, Record());
        QLineEdit box;
        BookTable table(&places, &box);
        table.sortByColumn(PlaceModel::kOwner, Qt::AscendingOrder);
        QCOMPARE(Shown(table, PlaceModel::kOwner).mid(3), (QStringList{"李四", "王大明"}));
        // 棚号 as numbers where they are: 3 before 12.
        table.sortByColumn(PlaceModel::kNumber, Qt::AscendingOrder);
        QCOMPARE(Shown(table, PlaceModel::kNumber).mid(2), (QStringList{"1", "3", "12"}));
        box.setText(QStringLiteral("大明"));
        QCOMPARE(Shown(table, PlaceModel::kName), QStringList{"王家"});
        table.selectAll();
        // Whole rows (Ctrl+A) come with their header line.
        QCOMPARE(table.SelectedText(),
                 QStringLiteral("名称\t类型\t鸽主\t棚号\t经度\t纬度\n王家\t鸽舍\t王大明\t3\t116°23′17″\t39°54′27″"));
        QVERIFY(reports_.isEmpty());
    }

    // Each rule of the race typed into its cell: saved and shown as the
    // command line shows it, or refused in the cell with the book unchanged.
    void raceRulesAreTypedCheckedAndSaved_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("before");  // stored first; "" for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");    // what the cell then shows, from the book
        QTest::addColumn<QString>("refusal");  // empty: saved
        const int prizes = RaceModel::kPrizes, slowest = RaceModel::kSlowestSpeed, tie = RaceModel::kTieBreak,
                  closes = RaceModel::kClosesAfter;
        QTest::newRow("prize_share") << prizes << "" << "20%" << "20 %" << "";
        QTest::newRow("prize_places") << prizes << "" << "300名" << "300 名" << "";
        QTest::newRow("prize_cleared") << prizes << "20%" << "" << "" << "";
        QTest::newRow("prize_over_all_birds") << prizes << "" << "150%" << "" << "超过 100 %";
        QTest::newRow("prize_unreadable") << prizes << "20%" << "二十%" << "20 %" << "写百分比如 20%";
        QTest::newRow("slowest_speed") << slowest << "" << "800" << "800" << "";
        QTest::newRow("slowest_speed_cleared") << slowest << "800" << "" << "" << "";
        QTest::newRow("slowest_speed_zero") << slowest << "" << "0" << "" << "1 到 4000";
        QTest::newRow("slowest_speed_with_a_fraction") << slowest << "" << "800.5" << "" << "整数";
        QTest::newRow("tie_longer_distance") << tie << "" << "空距长者先" << "空距长者先" << "";
        QTest::newRow("tie_back_to_earlier") << tie << "空距长者先" << "先到先排" << "先到先排" << "";
        QTest::newRow("tie_unknown") << tie << "" << "抽签" << "先到先排" << "同速写";
        QTest::newRow("closing_hours") << closes << "" << "1.5" << "1.5" << "";
        QTest::newRow("closing_hours_cleared") << closes << "2" << "" << "" << "";
        QTest::newRow("closing_hours_zero") << closes << "" << "0" << "" << "大于零";
        QTest::newRow("closing_hours_past_the_longest_race") << closes << "2" << "10000" << "2" << "不超过";
    }
    void raceRulesAreTypedCheckedAndSaved()
    {
        QFETCH(int, column);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        RaceModel races(*book_, Record());
        const QModelIndex cell = races.index(0, column);
        if (!before.isEmpty())
            QVERIFY(races.setData(cell, before));
        if (column == RaceModel::kTieBreak)
            QCOMPARE(cell.data(kChoicesRole).toStringList(), (QStringList{"先到先排", "空距长者先"}));
        const RaceSetup stored = fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup;
        QCOMPARE(races.setData(cell, typed), refusal.isEmpty());
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));

        // The book as another program reads it.
        auto reopened = fixture_->Reopened();
        RaceModel again(*reopened, Record());
        QCOMPARE(again.index(0, column).data().toString(), shown);
        if (refusal.isEmpty()) {
            QCOMPARE(cell.data().toString(), shown);
            QCOMPARE(races.UnsavedCells(), 0);
            return;
        }
        const RaceSetup after = reopened->Race(QStringLiteral("五一赛")).setup;
        QCOMPARE(PrizeRuleWords(after.prizes), PrizeRuleWords(stored.prizes));
        QCOMPARE(after.slowestSpeed, stored.slowestSpeed);
        QCOMPARE(after.tieBreak, stored.tieBreak);
        QCOMPARE(after.closesAfterFirstMs, stored.closesAfterFirstMs);
        QCOMPARE(cell.data().toString(), typed);
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD6, 0xD6));
        QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains(refusal),
                 qPrintable(cell.data(Qt::ToolTipRole).toString()));
        races.setData(cell, QVariant(), kRevertRole);
        QCOMPARE(cell.data().toString(), shown);
    }

    void raceEditsAreCheckedAndSaved()
    {
        RaceModel races(*book_, Record());
        QCOMPARE(races.rowCount(), 1);
        // A race flies from a release point, never from a loft.
        QCOMPARE(races.index(0, RaceModel::kReleasePlace).data(kChoicesRole).toStringList(), QStringList{"济南"});
        const QModelIndex release = races.index(0, RaceModel::kRelease);
        // An electronic clock's release, to the millisecond.
        races.setData(release, QStringLiteral("2024/5/1 8:05:00.5"));
        QCOMPARE(release.data().toString(), QStringLiteral("2024-05-01 08:05:00.500"));
        QCOMPARE(fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup.release.time(), QTime(8, 5, 0, 500));
        races.setData(release, QStringLiteral("2024/5/1 8:05"));
        QCOMPARE(release.data().toString(), QStringLiteral("2024-05-01 08:05:00"));

        // Each refusal stays in its cell, red, the reason in its tooltip; no
        // box, and nothing saved.
        const QModelIndex closing = races.index(0, RaceModel::kClosing);
        const QModelIndex zone = races.index(0, RaceModel::kZone);
        const QModelIndex releasePlace = races.index(0, RaceModel::kReleasePlace);
        struct Refused {
            QModelIndex cell;
            QString text;
            QString reason;
        };
        const QList<Refused> refused{
            {release, QStringLiteral("2024-13-01 08:00"), QStringLiteral("2024-13-01")},
            {release, QStringLiteral("2024-05-01 08:00:00.1234"), QStringLiteral("小数点后最多 3 位")},
            {closing, QStringLiteral("2024-05-01 08:00"), QStringLiteral("不晚于")},
            {zone, QStringLiteral("Mars/Olympus"), QStringLiteral("Mars/Olympus")},
            // Refused here as the command line refuses it, by the book.
            {releasePlace, QStringLiteral("王家"), QStringLiteral("“王家”是鸽舍")},
            {closing, QStringLiteral("2025-05-01 08:00"), QStringLiteral("31")},
        };
        for (const Refused& typed : refused) {
            races.setData(typed.cell, typed.text);
            QCOMPARE(typed.cell.data().toString(), typed.text);
            QCOMPARE(typed.cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD6, 0xD6));
            QVERIFY2(typed.cell.data(Qt::ToolTipRole).toString().contains(typed.reason),
                     qPrintable(typed.cell.data(Qt::ToolTipRole).toString()));
        }
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
        QCOMPARE(races.UnsavedCells(), 4);
        const RaceSetup unchanged = fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup;
        QCOMPARE(unchanged.release.time(), QTime(8, 5));
        QCOMPARE(unchanged.releasePlace, QStringLiteral("济南"));
        QVERIFY(!unchanged.closing);
        races.setData(closing, QVariant(), kRevertRole);
        QCOMPARE(closing.data().toString(), QString());
        races.setData(releasePlace, QVariant(), kRevertRole);
        QCOMPARE(releasePlace.data().toString(), QStringLiteral("济南"));

        // A new zone keeps the wall-clock times.
        races.setData(zone, QStringLiteral("Asia/Urumqi"));
        races.setData(races.index(0, RaceModel::kMultiDay), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(reports_.isEmpty());
        QCOMPARE(races.UnsavedCells(), 1);  // the release time, still wrong
        const RaceSetup saved = fixture_->Reopened()->Race(QStringLiteral("五一赛")).setup;
        QCOMPARE(saved.zone.id(), QByteArray("Asia/Urumqi"));
        QCOMPARE(saved.release.time(), QTime(8, 5));
        QVERIFY(saved.multiDay);
        QVERIFY(!saved.closing);
    }

    void typedSunTimeBecomesTheDaysOfficialOneUntilDropped()
    {
        RaceSetup race = book_->Race(QStringLiteral("五一赛")).setup;
        race.multiDay = true;
        race.closing = QDateTime(QDate(2024, 5, 2), QTime(19, 0), race.zone);
        book_->UpdateRace(race.name, race, ChangedResults);
        ResultModel results(*book_, Record());
        DayModel days(*book_, Record(), results);
        results.SetRace(race.name);
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(days.rowCount(), 2);
        const QString computedSunset = days.index(1, DayModel::kSunset).data().toString();
        QCOMPARE(days.index(1, DayModel::kSource).data().toString(), QStringLiteral("计算"));

        days.setData(days.index(1, DayModel::kSunrise), QStringLiteral("5:12"));
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(days.index(1, DayModel::kSource).data().toString(), QStringLiteral("官方"));
        QCOMPARE(days.index(1, DayModel::kSunrise).data().toString(), QStringLiteral("05:12:00"));
        // Written as the 成绩 tab's header and the command line write it: the
        // days table once put spaces round the dash.
        const QString window = days.index(1, DayModel::kWindow).data().toString();
        QVERIFY2(window.startsWith(QStringLiteral("04:42:00–")), qPrintable(window));
        // The results count the new window too.
        QCOMPARE(SheetLocal(*results.sheet(), *results.sheet()->days[1].open).time(), QTime(4, 42));
        const auto official = fixture_->Reopened()->Race(race.name).sunTimes;
        QCOMPARE(official.size(), 1u);
        QCOMPARE(official[0].date, QDate(2024, 5, 2));
        QCOMPARE(official[0].sunrise, QTime(5, 12));
        // The sunset shown before is kept, to the second.
        QCOMPARE(official[0].sunset.toString(QStringLiteral("HH:mm:ss")), computedSunset);

        // A bad time stays in its cell, marked, as a bad coordinate does.
        const QModelIndex sunset = days.index(1, DayModel::kSunset);
        days.setData(sunset, QStringLiteral("25:00"));
        QVERIFY(reports_.isEmpty());
        QCOMPARE(sunset.data().toString(), QStringLiteral("25:00"));
        QCOMPARE(sunset.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD6, 0xD6));
        QVERIFY2(sunset.data(Qt::ToolTipRole).toString().contains(QStringLiteral("25:00")),
                 qPrintable(sunset.data(Qt::ToolTipRole).toString()));
        QCOMPARE(days.UnsavedCells(), 1);
        QCOMPARE(fixture_->Reopened()->Race(race.name).sunTimes[0].sunset.toString(QStringLiteral("HH:mm:ss")),
                 computedSunset);
        days.setData(sunset, QVariant(), kRevertRole);
        QCOMPARE(sunset.data().toString(), computedSunset);
        QVERIFY(days.UseComputed(1));
        QVERIFY(testing::WaitForResults(results));
        QVERIFY(fixture_->Reopened()->Race(race.name).sunTimes.empty());
        QCOMPARE(days.index(1, DayModel::kSource).data().toString(), QStringLiteral("计算"));
    }

    void copiedCellsPasteIntoASpreadsheetInTheOrderShown()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        BookTable table(&results, nullptr);
        table.sortByColumn(ResultModel::kRing, Qt::AscendingOrder);
        table.selectionModel()->select(QItemSelection(table.model()->index(0, ResultModel::kRank),
                                                      table.model()->index(1, ResultModel::kLoft)),
                                       QItemSelectionModel::Select);
        QCOMPARE(table.SelectedText(), QStringLiteral("3\tR-123\t\t王家\n1\tR-321\t\t张家"));
    }

    void resultsRankFirstUnrankedBelowTopThreeStandOut()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        BookTable table(&results, nullptr);
        QCOMPARE(Shown(table, ResultModel::kRing), kFixtureRanking + QStringList({"R-987", "R-789"}));
        QCOMPARE(Shown(table, ResultModel::kRank), (QStringList{"1", "2", "3", "", ""}));
        QCOMPARE(Shown(table, ResultModel::kSpeed).mid(0, 3),
                 (QStringList{"1628.3842", "1611.0784", "1610.6114"}));
        QCOMPARE(Shown(table, ResultModel::kNote).mid(3), (QStringList{"鸽舍没有坐标", "鸽舍不在地点库"}));
        for (int row = 0; row < 3; ++row)
            QVERIFY(results.index(row, ResultModel::kRing).data(Qt::BackgroundRole).isValid());
        QVERIFY(!results.index(3, ResultModel::kRing).data(Qt::BackgroundRole).isValid());
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        for (const int column : {ResultModel::kRank, ResultModel::kMetres, ResultModel::kSeconds, ResultModel::kSpeed})
            QCOMPARE(results.index(0, column).data(Qt::TextAlignmentRole).toInt(), right);

        // Numbers sort as numbers; unranked rows stay below the ranked ones.
        table.sortByColumn(ResultModel::kMetres, Qt::AscendingOrder);
        QCOMPARE(Shown(table, ResultModel::kMetres).mid(0, 3), (QStringList{"350374", "363515", "370736"}));
        table.sortByColumn(ResultModel::kRank, Qt::AscendingOrder);
        QCOMPARE(Shown(table, ResultModel::kRank), (QStringList{"1", "2", "3", "", ""}));
        QVERIFY(reports_.isEmpty());
    }

    // The prize rows stand out: the first three keep their medal colours,
    // the rest a green of their own, and every 入赏 cell says so in green.
    void prizeRowsAreMarkedAndCounted()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"),
                              QByteArray(kFixtureArrivals) + "R-555,王家,2024-05-01 11:40:00\n"
                                                             "R-556,王家,2024-05-01 11:50:00\n",
                              false);
        RaceSetup race = book_->Race(QStringLiteral("五一赛")).setup;
        race.prizes = PrizeRule::Count(4);
        book_->UpdateRace(race.name, race, ChangedResults);
        ResultModel results(*book_, Record());
        results.SetRace(race.name);
        QVERIFY(testing::WaitForResults(results));
        BookTable table(&results, nullptr);
        QCOMPARE(Shown(table, ResultModel::kRank), (QStringList{"1", "2", "3", "4", "5", "", ""}));
        QCOMPARE(Shown(table, ResultModel::kPrize), (QStringList{"入赏", "入赏", "入赏", "入赏", "", "", ""}));
        const QColor green(0xE2, 0xF2, 0xDA);
        QCOMPARE(results.index(3, ResultModel::kRing).data(Qt::BackgroundRole).value<QBrush>().color(), green);
        QVERIFY(results.index(0, ResultModel::kRing).data(Qt::BackgroundRole).value<QBrush>().color() != green);
        QVERIFY(!results.index(4, ResultModel::kRing).data(Qt::BackgroundRole).isValid());
        for (const int row : {0, 3}) {
            QCOMPARE(results.index(row, ResultModel::kPrize).data(Qt::ForegroundRole).value<QBrush>().color(),
                     QColor(0x1E, 0x6B, 0x2A));
            QVERIFY(results.index(row, ResultModel::kPrize).data(Qt::FontRole).value<QFont>().bold());
        }
        QVERIFY(!results.index(4, ResultModel::kPrize).data(Qt::ForegroundRole).isValid());
        const QString summary = SheetSummary(*results.sheet());
        QVERIFY2(summary.contains(QStringLiteral("入赏 4 羽（4 名）")), qPrintable(summary));
        // No entries: nothing said of the entered and homed.
        QVERIFY2(!summary.contains(QStringLiteral("参赛")), qPrintable(summary));
        // With entries, the line says them too.
        ResultSheet entered = *results.sheet();
        entered.summary.entered = 8;
        entered.summary.homed = 5;
        entered.summary.homedPermille = 625;
        const QString withEntries = SheetSummary(entered);
        QVERIFY2(withEntries.contains(QStringLiteral("参赛 8 羽，归巢 5 羽（归巢率 62.5 %）")), qPrintable(withEntries));
        QVERIFY2(withEntries.contains(QStringLiteral("入赏 4 羽")), qPrintable(withEntries));
        QVERIFY(reports_.isEmpty());
    }

    // A clock that gives milliseconds: the tab shows them on every time of
    // the race, and the flight time sorts by them.
    void resultsShowTheClocksMilliseconds()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"),
                              "环号,鸽舍,归巢时间\nR-321,张家,2024-05-01 11:05:10.250\nR-456,李家,2024-05-01 11:20:07\n",
                              false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        BookTable table(&results, nullptr);
        QCOMPARE(Shown(table, ResultModel::kRing), (QStringList{"R-321", "R-456"}));
        QCOMPARE(Shown(table, ResultModel::kArrival),
                 (QStringList{"2024-05-01 11:05:10.250", "2024-05-01 11:20:07.000"}));
        // From 07:30: 3:35:10.250 and 3:50:07.
        QCOMPARE(Shown(table, ResultModel::kSeconds), (QStringList{"12910.250", "13807.000"}));
        table.sortByColumn(ResultModel::kSeconds, Qt::DescendingOrder);
        QCOMPARE(Shown(table, ResultModel::kRing), (QStringList{"R-456", "R-321"}));
        QVERIFY(reports_.isEmpty());
    }

    // The sheet is worked out on a thread of its own: until it is there the
    // table keeps the rows it had, and then takes the new ones at once.
    void refreshShowsTheOldRowsUntilTheNewSheetArrives()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(results.rowCount(), 5);
        // Another program clocks a bird.
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), "环号,鸽舍,归巢时间\nR-555,王家,2024-05-01 11:40:00\n",
                                             false);
        QSignalSpy shown(&results, &ResultModel::sheetChanged);
        QSignalSpy resets(&results, &QAbstractItemModel::modelReset);
        results.Refresh();
        QVERIFY(results.busy());
        QCOMPARE(results.rowCount(), 5);
        QCOMPARE(results.index(0, ResultModel::kRing).data().toString(), kFixtureRanking[0]);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(!results.busy());
        QCOMPARE(results.rowCount(), 6);
        QCOMPARE(results.sheet()->ranked.size(), 4);
        QVERIFY(reports_.isEmpty());
    }

    // Requests that come while a sheet is worked out: only the newest is
    // shown, once, and never a sheet asked for before it.
    void onlyTheNewestRequestIsShown_data()
    {
        QTest::addColumn<QStringList>("requests");  // races asked for, one after another; "=" refreshes
        QTest::addColumn<QString>("race");
        QTest::addColumn<int>("rows");
        QTest::newRow("two_refreshes") << QStringList{"=", "="} << "五一赛" << 6;
        QTest::newRow("race_switch_during_refresh") << QStringList{"=", "六一赛"} << "六一赛" << 0;
        QTest::newRow("switch_and_back") << QStringList{"六一赛", "五一赛"} << "五一赛" << 6;
        QTest::newRow("old_sheet_shown_over_no_race") << QStringList{"=", ""} << "" << 0;
        QTest::newRow("three_quick_switches") << QStringList{"六一赛", "五一赛", "六一赛"} << "六一赛" << 0;
    }
    void onlyTheNewestRequestIsShown()
    {
        QFETCH(QStringList, requests);
        QFETCH(QString, race);
        QFETCH(int, rows);
        book_->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        RaceSetup other = book_->Race(QStringLiteral("五一赛")).setup;
        other.name = QStringLiteral("六一赛");
        other.release = QDateTime(QDate(2024, 6, 1), QTime(7, 30), other.zone);
        book_->NewRace(other);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        fixture_->Reopened()->ImportArrivals(QStringLiteral("五一赛"), "环号,鸽舍,归巢时间\nR-555,王家,2024-05-01 11:40:00\n",
                                             false);
        QSignalSpy shown(&results, &ResultModel::sheetChanged);
        QStringList seen;
        connect(&results, &ResultModel::sheetChanged, this, [&] { seen.append(results.race()); });
        for (const QString& request : requests) {
            if (request == QStringLiteral("="))
                results.Refresh();
            else
                results.SetRace(request);
        }
        QVERIFY(testing::WaitForResults(results));
        // Anything still on its way would come now.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);
        QCOMPARE(seen, QStringList{race});
        QCOMPARE(shown.count(), 1);
        QCOMPARE(results.race(), race);
        QCOMPARE(results.rowCount(), rows);
        QCOMPARE(results.sheet().has_value(), !race.isEmpty());
        QVERIFY(reports_.isEmpty());
    }

    // What goes wrong on the worker's thread comes back as the one line the
    // table shows in place of the sheet, and nothing is thrown.
    void workersFailureIsTheTablesNote_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("note");
        QTest::newRow("race_removed_by_another_program") << "remove race" << "五一赛";
        QTest::newRow("book_file_gone") << "remove book" << "book.sqlite";
    }
    void workersFailureIsTheTablesNote()
    {
        QFETCH(QString, change);
        QFETCH(QString, note);
        book_->ImportArrivals(QStringLiteral("五一赛"), kFixtureArrivals, false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        QVERIFY(results.sheet());
        if (change == QStringLiteral("remove race")) {
            fixture_->Reopened()->RemoveRace(QStringLiteral("五一赛"));
        } else {
            // Deleted under the open window: the worker's own connection
            // finds no book.
            for (const char* side : {"", "-wal", "-shm"})
                QFile::remove(fixture_->path + QString::fromLatin1(side));
        }
        QSignalSpy shown(&results, &ResultModel::sheetChanged);
        results.Refresh();
        QTRY_COMPARE(shown.count(), 1);
        QVERIFY(!results.sheet());
        QCOMPARE(results.rowCount(), 0);
        QVERIFY2(results.note().contains(note) && !results.note().contains(u'\n'), qPrintable(results.note()));
        QVERIFY(reports_.isEmpty());
    }

    // A model that goes while its sheet is worked out (the window closed,
    // another book opened, the program ended by a signal) waits for the
    // work, which has nothing to hand its sheet to: nothing of it is left
    // running, nor its connection open, for the application's end to close
    // under a running query.
    void modelGoneWhileItsSheetIsWorkedOut()
    {
        book_->ImportArrivals(QStringLiteral("五一赛"), ManyArrivals(3000), false);
        QStringList connections = QSqlDatabase::connectionNames();
        {
            ResultModel results(*book_, Record());
            results.SetRace(QStringLiteral("五一赛"));
            QVERIFY(results.busy());
        }
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QStringList left = QSqlDatabase::connectionNames();
        left.sort();
        connections.sort();
        QCOMPARE(left, connections);
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QVERIFY(reports_.isEmpty());
    }

    // While the next sheet is worked out the old one keeps only the rows
    // the view has, so that a big race is not held twice; a sorted table
    // has them all and keeps them.
    void oldSheetKeepsOnlyTheShownRowsWhileTheNextIsWorkedOut()
    {
        const int all = ResultModel::kBatch + 700;
        book_->ImportArrivals(QStringLiteral("五一赛"), ManyArrivals(all), false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(results.rankedCount(), all);
        const QString lastShown = results.index(ResultModel::kBatch - 1, ResultModel::kRing).data().toString();
        results.Refresh();
        QVERIFY(results.busy());
        QCOMPARE(results.totalRows(), int(ResultModel::kBatch));
        QCOMPARE(results.rowCount(), int(ResultModel::kBatch));
        QVERIFY(!results.canFetchMore({}));
        QCOMPARE(results.rankedCount(), all);
        QCOMPARE(results.index(ResultModel::kBatch - 1, ResultModel::kRing).data().toString(), lastShown);
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(results.totalRows(), all);
        QVERIFY(results.canFetchMore({}));

        BookTable table(&results, nullptr);
        table.sortByColumn(ResultModel::kSpeed, Qt::DescendingOrder);
        results.Refresh();
        QVERIFY(results.busy());
        QCOMPARE(results.totalRows(), all);
        QCOMPARE(table.model()->rowCount(), all);
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(table.model()->rowCount(), all);
        QVERIFY(reports_.isEmpty());
    }

    // The rows reach the view a batch at a time; a sort or a filter works
    // on all of them, also after the sheet is worked out again.
    void sortAndFilterSeeEveryRowOfALazyTable_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QString>("first");  // ring on top: the fastest, the slowest or one named
        QTest::addColumn<int>("shown");
        const int all = ResultModel::kBatch + 700;
        const QString last = QStringLiteral("R-%1").arg(all - 1, 5, 10, QLatin1Char('0'));
        QTest::newRow("speed_descending_sorted_only_the_first_batch")
            << int(ResultModel::kSpeed) << int(Qt::DescendingOrder) << QString() << false << "fastest" << all;
        QTest::newRow("speed_ascending_slowest_was_beyond_the_first_batch")
            << int(ResultModel::kSpeed) << int(Qt::AscendingOrder) << QString() << false << "slowest" << all;
        QTest::newRow("rank_descending_after_refresh")
            << int(ResultModel::kRank) << int(Qt::DescendingOrder) << QString() << true << "slowest" << all;
        QTest::newRow("filter_found_only_the_first_batch") << -1 << int(Qt::AscendingOrder) << last << false << last << 1;
        QTest::newRow("filter_after_refresh") << -1 << int(Qt::AscendingOrder) << last << true << last << 1;
    }
    void sortAndFilterSeeEveryRowOfALazyTable()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, filter);
        QFETCH(bool, refresh);
        QFETCH(QString, first);
        QFETCH(int, shown);
        const int all = ResultModel::kBatch + 700;
        book_->ImportArrivals(QStringLiteral("五一赛"), ManyArrivals(all), false);
        ResultModel results(*book_, Record());
        results.SetRace(QStringLiteral("五一赛"));
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(results.totalRows(), all);
        QCOMPARE(results.rowCount(), int(ResultModel::kBatch));
        QVERIFY(results.canFetchMore({}));
        QLineEdit filterBox;
        BookTable table(&results, &filterBox);
        QCOMPARE(table.model()->rowCount(), int(ResultModel::kBatch));
        if (column >= 0)
            table.sortByColumn(column, Qt::SortOrder(order));
        filterBox.setText(filter);
        if (refresh) {
            results.Refresh();
            QVERIFY(testing::WaitForResults(results));
        }
        QCOMPARE(table.model()->rowCount(), shown);
        // Every bird is ranked; the slowest was handed out last.
        QVERIFY(results.sheet()->unranked.isEmpty());
        const QString top = first == QStringLiteral("fastest")   ? results.sheet()->ranked.constFirst().ring
                            : first == QStringLiteral("slowest") ? results.sheet()->ranked.constLast().ring
                                                                 : first;
        QCOMPARE(Shown(table, ResultModel::kRing).constFirst(), top);
        if (column == ResultModel::kSpeed && order == Qt::DescendingOrder) {
            // Rank order, all of it.
            const QStringList ranks = Shown(table, ResultModel::kRank);
            for (int row = 0; row < ranks.size(); ++row)
                QCOMPARE(ranks[row], QString::number(row + 1));
        }
        // Back to the book's order with neither: lazy again after the next sheet.
        table.sortByColumn(-1, Qt::AscendingOrder);
        filterBox.clear();
        results.Refresh();
        QVERIFY(testing::WaitForResults(results));
        QCOMPARE(table.model()->rowCount(), int(ResultModel::kBatch));
        QCOMPARE(Shown(table, ResultModel::kRank).constFirst(), QStringLiteral("1"));
        QVERIFY(reports_.isEmpty());
    }
};

QTEST_MAIN(BookModelsTest)
#include "book_models_test.moc"

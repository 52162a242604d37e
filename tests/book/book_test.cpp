#include "book/book.hpp"
#include "club/book_error.hpp"
#include "imports/import_summary.hpp"
#include "imports/whole_file.hpp"
#include "results/book_results.hpp"
#include "results/sheet_columns.hpp"
#include "text/race_words.hpp"
#include "import_faults.hpp"
#include "refusals.hpp"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kongju {
namespace {

const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

Place Loft(const char* name, const char* longitude, const char* latitude)
{
    return {QString::fromUtf8(name), PlaceKind::Loft,
            PlaceCoordinates{SplitCoordinate(QString::fromUtf8(longitude), CoordinateAxis::Longitude),
                             SplitCoordinate(QString::fromUtf8(latitude), CoordinateAxis::Latitude)}};
}

QDateTime Local(int day, int hour, int minute, int second = 0)
{
    return {QDate(2024, 5, day), QTime(hour, minute, second), kShanghai};
}

// What the sqlite3 program prints for `sql` over the book: another process.
QString OtherProgram(const QString& path, const char* sql)
{
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {path, QString::fromUtf8(sql)});
    if (!other.waitForFinished(10000) || other.exitCode() != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(other.readAllStandardError());
    return QString::fromUtf8(other.readAllStandardOutput()).trimmed();
}

// A refusal that names files: `form` with {file} and {book} in their places.
QString Said(const char* form, const QString& file, const QString& book)
{
    return QString::fromUtf8(form).replace(QStringLiteral("{file}"), file).replace(QStringLiteral("{book}"), book);
}

class BookTest : public testing::Test {
protected:
    BookTest() { Open(); }

    void Open() { book_ = std::make_unique<Book>(path_); }
    // The book's bytes now, checked again at the end of the scope.
    BookBytesKept KeepBytes() { return BookBytesKept(book_, path_); }

    static void AddRace(Book& book, const QString& name, const QDateTime& release, bool multiDay = false)
    {
        RaceSetup race;
        race.name = name;
        race.releasePlace = QStringLiteral("司放地");
        race.release = release;
        race.multiDay = multiDay;
        book.NewRace(race);
    }
    static void AddRace(Book& book, const char* name = "春季赛")
    {
        AddRace(book, QString::fromUtf8(name), Local(1, 6, 0));
    }
    void AddRace(const char* name = "春季赛") { AddRace(*book_, name); }
    void AddRace(const QString& name, const QDateTime& release, bool multiDay = false)
    {
        AddRace(*book_, name, release, multiDay);
    }

    static void Seed(Book& book)
    {
        Place release = Loft("司放地", "100", "0");
        release.kind = PlaceKind::Release;
        book.AddPlace(release);
        book.AddPlace(Loft("甲舍", "101", "0"));
        book.AddPlace({QStringLiteral("无坐标舍"), PlaceKind::Loft, std::nullopt});
    }
    void Seed() { Seed(*book_); }

    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("book.sqlite"));
    std::unique_ptr<Book> book_;
};

TEST_F(BookTest, ImportedPlacesReadBackAsTyped)
{
    const ImportSummary summary = book_->ImportPlaces("名称,类型,经度,纬度\n"
                                                      "乙舍,鸽舍,117°33′27.5″,36°40′0.25″\n"
                                                      "济南,司放地,117.00000001,36.6\n"
                                                      "丙舍,,,\n");
    EXPECT_EQ(summary.added, 3);
    const std::vector<Place> places = book_->Places();
    ASSERT_EQ(places.size(), 3u);
    // Release points first, then lofts by name.
    EXPECT_EQ(places[0].name, QStringLiteral("济南"));
    EXPECT_EQ(places[0].kind, PlaceKind::Release);
    EXPECT_EQ(places[0].coordinates->longitude.degrees,
              SplitCoordinate(u"117.00000001", CoordinateAxis::Longitude).degrees);
    EXPECT_FALSE(places[1].coordinates);
    const Place& loft = places[2];
    EXPECT_EQ(loft.name, QStringLiteral("乙舍"));
    const CoordinateText typed = SplitCoordinate(u"36°40′0.25″", CoordinateAxis::Latitude);
    EXPECT_EQ(loft.coordinates->latitude.degrees, typed.degrees);
    EXPECT_EQ(loft.coordinates->latitude.minutes, typed.minutes);
    EXPECT_EQ(loft.coordinates->latitude.seconds, typed.seconds);
}

TEST_F(BookTest, ImportUpdatesPlacesByNameAndAddRefusesThem)
{
    Seed();
    const ImportSummary summary = book_->ImportPlaces("name,longitude,latitude\n甲舍,102,0\n丁舍,103,0\n");
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.updated, 1);
    for (const Place& place : book_->Places()) {
        if (place.name == QStringLiteral("甲舍")) {
            EXPECT_EQ(place.coordinates->longitude.degrees, QStringLiteral("102"));
        }
    }
    EXPECT_THROW(book_->AddPlace(Loft("甲舍", "1", "1")), BookError);
    EXPECT_THROW(book_->AddPlace({QStringLiteral(" "), PlaceKind::Loft, std::nullopt}), BookError);
}

TEST_F(BookTest, ImportFailingOnItsLastRowLeavesTheFileByteForByte)
{
    Seed();
    AddRace();
    book_->ImportArrivals(QStringLiteral("春季赛"), "ring,loft,arrival\nA0,甲舍,2024-05-01 07:00:00\n", false);
    const BookBytesKept kept = KeepBytes();
    ExpectRefused(
        "west_longitude",
        [this] { book_->ImportPlaces("名称,经度,纬度\n新舍一,101,1\n新舍二,101,2\n甲舍,102,1\n新舍三,117°W,3\n"); },
        QStringLiteral("第 5 行“经度”列：坐标“117°W”不是东经：标的是西经（只能输入东经和北纬）"), 5);
    // Replacing drops A0 first; the failure must bring it back.
    ExpectRefused(
        "hour_25",
        [this] {
            book_->ImportArrivals(QStringLiteral("春季赛"),
                                  "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 07:00:00\nA2,甲舍,2024-05-01 25:00:00\n",
                                  true);
        },
        QStringLiteral("第 3 行“归巢时间”列：时间“2024-05-01 25:00:00”不存在（时 0–23，分和秒 0–59）"), 3);
}

TEST_F(BookTest, ArrivalsImportReplacesOrRefusesRingsAlreadyClocked)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    ImportSummary summary = book_->ImportArrivals(
        race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nA2,外来舍,2024-05-01 07:01:00\n", false);
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(summary.unknownLofts, 1);
    EXPECT_THROW(book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:05:00\n", false),
                 ImportError);
    summary = book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:05:00\n", true);
    EXPECT_EQ(summary.removed, 2);
    EXPECT_EQ(book_->Race(race).arrivals, 1);
    EXPECT_THROW(book_->ImportArrivals(QStringLiteral("没有这场"), "ring,loft,arrival\n", false), BookError);
}

TEST_F(BookTest, ArrivalsWithControlCharactersOrHugeRingsAreRefused)
{
    Seed();
    AddRace();
    const BookBytesKept kept = KeepBytes();
    const QString race = QStringLiteral("春季赛");
    // A NUL went as it was into the results CSV.
    static const char kNul[] = "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nA\0B,甲舍,2024-05-01 07:01:00\n";
    const QByteArray nul(kNul, sizeof kNul - 1);
    ASSERT_TRUE(nul.contains('\0'));
    ExpectRefused(
        "nul_in_a_ring_went_into_the_results_csv", [&] { book_->ImportArrivals(race, nul, false); },
        QStringLiteral("第 3 行“ring”列：有控制字符 U+0000（换行、制表符之类不能用）"), 3);
    // A six-megabyte ring took minutes to lay out on the sheet.
    const QByteArray huge = "ring,loft,arrival\n" + QByteArray(6 << 20, 'R') + ",甲舍,2024-05-01 07:00:00\n";
    ExpectRefused(
        "six_megabyte_ring_made_the_pdf_take_minutes", [&] { book_->ImportArrivals(race, huge, false); },
        QStringLiteral("第 2 行“ring”列：有 6291456 个字，最多 64 个"), 2);
}

TEST_F(BookTest, EntriesImportAddsReplacesOrRefusesRingsAlreadyEntered)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    ImportSummary summary = book_->ImportEntries(
        race, "环号,鸽舍,鸽主,羽色,性别,眼砂\nA1,甲舍,张三,灰,雄,黄眼\nA2,外来舍,,,,\nA3,甲舍,,雨点,雌,\n", false);
    EXPECT_EQ(summary.added, 3);
    EXPECT_EQ(summary.unknownLofts, 1);
    EXPECT_EQ(EntriesImportedText(summary, false),
              QStringLiteral("已登记参赛 3 羽（其中 1 羽的鸽舍不在地点库，成绩里不排名）"));
    EXPECT_EQ(book_->Race(race).entries, 3);
    std::vector<Entry> entries = book_->Entries(race);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].ring, QStringLiteral("A1"));
    EXPECT_EQ(entries[0].owner, QStringLiteral("张三"));
    EXPECT_EQ(entries[0].eye, QStringLiteral("黄眼"));
    EXPECT_EQ(entries[1].loft, QStringLiteral("外来舍"));
    EXPECT_EQ(entries[2].colour, QStringLiteral("雨点"));

    // A second file adds to the first, in the order they came.
    book_->ImportEntries(race, "ring,loft\nB1,甲舍\n", false);
    EXPECT_EQ(book_->Entries(race).back().ring, QStringLiteral("B1"));

    {
        const BookBytesKept kept = KeepBytes();
        ExpectRefused(
            "ring_entered_twice_for_the_race",
            [&] { book_->ImportEntries(race, "ring,loft\nC1,甲舍\nA2,甲舍\n", false); },
            QStringLiteral("第 3 行“ring”列：“A2”这场比赛已经登记参赛了（要整批重来请加 --replace）"), 3);
        // Replacing drops the old entries first; a fault brings them back.
        ExpectRefused(
            "entry_without_a_loft_on_replacing", [&] { book_->ImportEntries(race, "ring,loft\nC1,甲舍\nC2,\n", true); },
            QStringLiteral("第 3 行“loft”列：是空的"), 3);
    }

    summary = book_->ImportEntries(race, "ring,loft\nA2,甲舍\n", true);
    EXPECT_EQ(summary.removed, 4);
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(EntriesImportedText(summary, true), QStringLiteral("已登记参赛 1 羽（替换了原有的 4 羽）"));
    entries = book_->Entries(race);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].loft, QStringLiteral("甲舍"));

    EXPECT_EQ(book_->RemoveEntries(race), 1);
    EXPECT_EQ(book_->Race(race).entries, 0);
    EXPECT_THROW(book_->ImportEntries(QStringLiteral("没有这场"), "ring,loft\nA1,甲舍\n", false), BookError);
    EXPECT_THROW(book_->Entries(QStringLiteral("没有这场")), BookError);
}

// Every file an entries import must refuse leaves the book byte for byte.
TEST_F(BookTest, HostileEntriesFilesChangeNothing)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportEntries(race, "ring,loft\nA1,甲舍\n", false);
    static const char kNul[] = "ring,loft\nB1,甲舍\nB\0" "2,甲舍\n";
    const QByteArray nul(kNul, sizeof kNul - 1);
    ASSERT_TRUE(nul.contains('\0'));
    const QByteArray huge = "ring,loft\n" + QByteArray(6 << 20, 'R') + ",甲舍\n";
    const auto entries = [&race](QByteArray csv, bool replace) {
        return [&race, csv = std::move(csv), replace](Book& book) { book.ImportEntries(race, csv, replace); };
    };
    const Refusal cases[] = {
        {"empty_file", entries("", true), QStringLiteral("第 1 行：文件是空的，没有表头"), 1},
        {"missing_ring_column", entries("鸽舍,鸽主\n甲舍,张三\n", true), QStringLiteral("第 1 行：表头缺少“环号/ring”列"), 1},
        {"nul_in_a_ring", entries(nul, false), QStringLiteral("第 3 行“ring”列：有控制字符 U+0000（换行、制表符之类不能用）"), 3},
        {"six_megabyte_ring", entries(huge, true), QStringLiteral("第 2 行“ring”列：有 6291456 个字，最多 64 个"), 2},
        {"gb18030_bytes_that_are_not_gb18030", entries("ring,loft\nB1,甲舍\nB2,\xff\xfe\n", false),
         QStringLiteral("第 3 行：文字既不是 UTF-8 也不是 GB18030 编码"), 3},
        {"ring_twice_in_one_file", entries("ring,loft\nB1,甲舍\nB2,甲舍\nB1,甲舍\n", true),
         QStringLiteral("第 4 行“ring”列：“B1”在第 2 行已经有了"), 4},
    };
    ExpectRefusals(cases, [&race](Book& book) {
        Seed(book);
        AddRace(book);
        book.ImportEntries(race, "ring,loft\nA1,甲舍\n", false);
    });
    // A header alone enters nothing, and changes nothing.
    const BookBytesKept kept = KeepBytes();
    EXPECT_EQ(book_->ImportEntries(race, "环号,鸽舍\n", false).added, 0);
}

TEST_F(BookTest, ResultsRankOnlyBirdsEnteredForTheirLoft)
{
    Seed();
    book_->AddPlace({QStringLiteral("乙舍"), PlaceKind::Loft,
                     PlaceCoordinates{SplitCoordinate(u"102", CoordinateAxis::Longitude),
                                      SplitCoordinate(u"0", CoordinateAxis::Latitude)},
                     QStringLiteral("李四"), QStringLiteral("02")});
    book_->ImportPlaces("名称,经度,纬度,鸽主\n甲舍,101,0,甲主\n");
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportEntries(race, "环号,鸽舍,鸽主\nA1,甲舍,张三\nA2,乙舍,\nA3,甲舍,\n", false);
    book_->ImportArrivals(race,
                          "ring,loft,arrival\n"
                          "A1,甲舍,2024-05-01 07:00:00\n"
                          "A2,乙舍,2024-05-01 09:00:00\n"
                          "X9,甲舍,2024-05-01 07:10:00\n"
                          "A3,乙舍,2024-05-01 07:20:00\n",
                          false);
    const ResultSheet sheet = ResultsOf(*book_, race);
    ASSERT_EQ(sheet.ranked.size(), 2);
    EXPECT_EQ(sheet.ranked[0].ring, QStringLiteral("A1"));
    // The entry's owner beats the loft's; without one the loft's stands.
    EXPECT_EQ(sheet.ranked[0].owner, QStringLiteral("张三"));
    EXPECT_EQ(sheet.ranked[1].ring, QStringLiteral("A2"));
    EXPECT_EQ(sheet.ranked[1].owner, QStringLiteral("李四"));
    ASSERT_EQ(sheet.unranked.size(), 2);
    EXPECT_EQ(sheet.unranked[0].ring, QStringLiteral("X9"));
    EXPECT_EQ(sheet.unranked[0].reason, QStringLiteral("未登记参赛"));
    EXPECT_EQ(sheet.unranked[1].ring, QStringLiteral("A3"));
    EXPECT_EQ(sheet.unranked[1].reason, QStringLiteral("鸽舍与集鸽登记不符"));
    EXPECT_EQ(HomedWords(sheet.summary), QStringLiteral("参赛 3 羽，归巢 2 羽（归巢率 66.7 %）"));

    // Without entries every bird counts again.
    book_->RemoveEntries(race);
    EXPECT_EQ(ResultsOf(*book_, race).ranked.size(), 4);
    EXPECT_TRUE(HomedWords(ResultsOf(*book_, race).summary).isEmpty());
}

struct OwnerImport {
    const char* name;
    const char* csv;
    const char* owner;
    const char* number;
};

void PrintTo(const OwnerImport& c, std::ostream* out) { *out << c.name; }

class PlaceOwners : public testing::TestWithParam<OwnerImport> {
protected:
    QTemporaryDir dir_;
};

TEST_P(PlaceOwners, ImportKeepsWhatAFileLeavesOut)
{
    Book book(dir_.filePath(QStringLiteral("book.sqlite")));
    book.AddPlace({QStringLiteral("甲舍"), PlaceKind::Loft, std::nullopt, QStringLiteral("张三"), QStringLiteral("07")});
    book.ImportPlaces(GetParam().csv);
    const std::optional<Place> place = book.PlaceNamed(QStringLiteral("甲舍"));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->owner, QString::fromUtf8(GetParam().owner));
    EXPECT_EQ(place->number, QString::fromUtf8(GetParam().number));
    ASSERT_TRUE(place->coordinates);
    EXPECT_EQ(place->coordinates->longitude.degrees, QStringLiteral("101"));
}

INSTANTIATE_TEST_SUITE_P(
    Book, PlaceOwners,
    testing::Values(
        OwnerImport{"places_import_without_owner_column_cleared_owners", "名称,经度,纬度\n甲舍,101,0\n", "张三", "07"},
        OwnerImport{"blank_cells_clear_owner_and_number", "名称,经度,纬度,鸽主,棚号\n甲舍,101,0,,\n", "", ""},
        OwnerImport{"owner_column_alone_keeps_the_number", "name,longitude,latitude,owner\n甲舍,101,0, 王五 \n", "王五",
                    "07"},
        OwnerImport{"traditional_headers", "名稱,經度,緯度,鴿主,棚號\n甲舍,101,0,陳六,12\n", "陳六", "12"}),
    [](const testing::TestParamInfo<OwnerImport>& info) { return std::string(info.param.name); });

TEST_F(BookTest, TypedOwnersAndNumbersFollowTheNameRule)
{
    book_->AddPlace({QStringLiteral("甲舍"), PlaceKind::Loft, std::nullopt, QStringLiteral(" 张三 "), QStringLiteral("07")});
    std::optional<Place> place = book_->PlaceNamed(QStringLiteral("甲舍"));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->owner, QStringLiteral("张三"));
    EXPECT_EQ(place->number, QStringLiteral("07"));
    // calculator_origin_cleared_the_lofts_owner: a row that says nothing of
    // owners, as the calculator's saved origin, keeps them.
    const PlaceRow origin{0, Loft("甲舍", "101", "1")};
    book_->PutPlaces({&origin, 1});
    place = book_->PlaceNamed(QStringLiteral("甲舍"));
    ASSERT_TRUE(place && place->coordinates);
    EXPECT_EQ(place->coordinates->latitude.degrees, QStringLiteral("1"));
    EXPECT_EQ(place->owner, QStringLiteral("张三"));
    EXPECT_EQ(place->number, QStringLiteral("07"));
    const auto added = [](QString owner, QString number) {
        return [=](Book& book) { book.AddPlace({QStringLiteral("乙舍"), PlaceKind::Loft, std::nullopt, owner, number}); };
    };
    const auto updated = [](QString owner, QString number) {
        return [=](Book& book) {
            book.UpdatePlace(QStringLiteral("甲舍"),
                             {QStringLiteral("甲舍"), PlaceKind::Loft, std::nullopt, owner, number});
        };
    };
    const Refusal cases[] = {
        {"line_feed_in_an_owner_added", added(QStringLiteral("张\n三"), QString()),
         QStringLiteral("鸽主有控制字符 U+000A（换行、制表符之类不能用）")},
        {"line_feed_in_an_owner_updated", updated(QStringLiteral("张\n三"), QString()),
         QStringLiteral("鸽主有控制字符 U+000A（换行、制表符之类不能用）")},
        {"escape_in_a_number_added", added(QString(), QStringLiteral("\x1b[2J")),
         QStringLiteral("棚号有控制字符 U+001B（换行、制表符之类不能用）")},
        {"escape_in_a_number_updated", updated(QString(), QStringLiteral("\x1b[2J")),
         QStringLiteral("棚号有控制字符 U+001B（换行、制表符之类不能用）")},
        {"owner_of_65_characters_added", added(QString(65, u'主'), QString()), QStringLiteral("鸽主有 65 个字，最多 64 个")},
        {"owner_of_65_characters_updated", updated(QString(65, u'主'), QString()), QStringLiteral("鸽主有 65 个字，最多 64 个")},
    };
    ExpectRefusals(cases, [&origin](Book& book) {
        book.AddPlace(
            {QStringLiteral("甲舍"), PlaceKind::Loft, std::nullopt, QStringLiteral(" 张三 "), QStringLiteral("07")});
        book.PutPlaces({&origin, 1});
    });
}

// A book written while every name Qt took was a zone may hold one that is
// none: Qt flew "CST" or a path as UTC, hours off, and a two-day race's
// speed with it. The race is still shown as it was stored, but neither its
// results nor another change to it are made until its zone is put right,
// and the refusal says how.
TEST_F(BookTest, RaceInAZoneThatIsNoneRefusesItsResultsUntilItIsPutRight)
{
    Seed();
    struct Case {
        const char* name;
        const char* race;
        const char* stored;
        const char* shown;    // the zone the race shows
        const char* command;  // what the refusal asks for
    };
    const Case cases[] = {
        {"cst_flown_as_utc", "春季赛", "CST", "CST", "kongju race set 春季赛 --zone Asia/Shanghai 改正"},
        {"path_read_as_a_zone_file", "路径赛", "../../../../etc/localtime", "../../../../etc/localtime",
         "kongju race set 路径赛 --zone Asia/Shanghai 改正"},
        {"lower_case_id_named_in_its_spelling", "小写赛", "asia/tokyo", "asia/tokyo",
         "kongju race set 小写赛 --zone Asia/Tokyo 改正"},
        {"qt_offset_id", "偏移赛", "UTC+08:00", "UTC+08:00", "kongju race set 偏移赛 --zone Asia/Shanghai 改正"},
        {"empty_zone", "空区赛", "", "（空）", "kongju race set 空区赛 --zone Asia/Shanghai 改正"},
        {"race_name_quoted_for_the_shell", "春 赛's", "XYZ", "XYZ",
         "kongju race set '春 赛'\\''s' --zone Asia/Shanghai 改正"},
    };
    for (const Case& c : cases) {
        const QString race = QString::fromUtf8(c.race);
        AddRace(race, Local(1, 15, 0), true);
        book_->ImportArrivals(race, "ring,loft,arrival\nA0,甲舍,2024-05-02 08:00:00\n", false);
        const long double speed = ResultsOf(*book_, race).ranked.at(0).speed;
        const QByteArray quotedRace = QByteArray(c.race).replace("'", "''");
        ASSERT_EQ(OtherProgram(path_, "UPDATE races SET time_zone = '" + QByteArray(c.stored) + "' WHERE name = '"
                                          + quotedRace + "'"),
                  QString())
            << c.name;

        EXPECT_EQ(book_->Race(race).setup.zone.id().toStdString(), c.shown) << c.name;
        const QString refusal =
            QStringLiteral("比赛“%1”的时区“%2”不是时区库里的名称，按它算的时间会差几个小时：请用 %3（或在比赛页改时区）")
                .arg(race, QString::fromUtf8(c.shown), QString::fromUtf8(c.command));
        ExpectRefused(std::string(c.name) + "_results", [&] { ResultsOf(*book_, race); }, refusal);
        ExpectRefused(
            std::string(c.name) + "_changed",
            [&] { book_->ChangeRace(race, [](RaceSetup& changed) { changed.slowestSpeed = 100; }, ChangedResults); }, refusal);
        EXPECT_EQ(OtherProgram(path_, "SELECT time_zone FROM races WHERE name = '" + quotedRace + "'").toUtf8(),
                  QByteArray(c.stored))
            << c.name;
        EXPECT_FALSE(book_->Race(race).setup.slowestSpeed) << c.name;

        book_->ChangeRace(race, [](RaceSetup& changed) { SetRaceZone(changed, ReadTimeZone(u"Asia/Shanghai")); }, ChangedResults);
        EXPECT_EQ(book_->Race(race).setup.zone, kShanghai) << c.name;
        EXPECT_EQ(book_->Race(race).setup.release, Local(1, 15, 0)) << c.name;
        EXPECT_EQ(ResultsOf(*book_, race).ranked.at(0).speed, speed) << c.name;
    }
    // Nothing but the list's zones is stored, however the setup was made.
    RaceSetup made;
    made.name = QStringLiteral("新赛");
    made.releasePlace = QStringLiteral("司放地");
    made.zone = QTimeZone(QByteArrayLiteral("CST"));
    made.release = QDateTime(QDate(2024, 5, 1), QTime(6, 0), made.zone);
    EXPECT_THROW(book_->NewRace(made), BookError);
    EXPECT_THROW(book_->Race(made.name), BookError);
}

// A race whose stored zone is none of the list takes no change until its
// zone is put right: every time read for it would be hours off, and a hand
// change's log would keep them so. Each write is refused with the line that
// says how, and the book stays as it was; the zone's correction and the
// race's removal are the two ways on.
TEST_F(BookTest, EveryChangeToARaceInAZoneThatIsNoneIsRefused)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA0,甲舍,2024-05-01 09:00:00\n", false);
    book_->ImportEntries(race, "ring,loft\nA0,甲舍\n", false);
    book_->SetSunTimes(race, QDate(2024, 5, 1), QTime(5, 0), QTime(19, 0));
    book_->SetClockCheck(race, {QStringLiteral("甲舍"), Local(1, 5, 0), Local(1, 20, 0), 1000});
    ASSERT_EQ(OtherProgram(path_, "UPDATE races SET time_zone = 'CST'"), QString());
    const QString before = OtherProgram(path_, ".dump");

    const QDateTime cst = book_->Race(race).setup.release.addSecs(3 * 3600);
    struct Write {
        const char* name;
        std::function<void()> write;
    };
    const Write writes[] = {
        {"arrival_added_eight_hours_off",
         [&] { book_->AddArrival(race, QStringLiteral("B1"), QStringLiteral("甲舍"), cst, QStringLiteral("漏记")); }},
        {"arrival_edited_eight_hours_off",
         [&] { book_->EditArrival(race, QStringLiteral("A0"), std::nullopt, cst, QStringLiteral("按纸条")); }},
        {"arrival_removed", [&] { book_->RemoveArrival(race, QStringLiteral("A0"), QStringLiteral("误记")); }},
        {"arrivals_imported_eight_hours_off",
         [&] { book_->ImportArrivals(race, "ring,loft,arrival\nC1,甲舍,2024-05-01 10:00:00\n", false); }},
        {"arrivals_replaced", [&] { book_->ImportArrivals(race, "ring,loft,arrival\nC1,甲舍,2024-05-01 10:00:00\n", true); }},
        {"entries_imported", [&] { book_->ImportEntries(race, "ring,loft\nC1,甲舍\n", false); }},
        {"entries_cleared", [&] { book_->RemoveEntries(race); }},
        {"clock_check_set_eight_hours_off",
         [&] { book_->SetClockCheck(race, {QStringLiteral("甲舍"), cst.addSecs(-3600), cst.addSecs(3600), 0}); }},
        {"clock_check_removed", [&] { book_->RemoveClockCheck(race, QStringLiteral("甲舍")); }},
        {"sun_times_set", [&] { book_->SetSunTimes(race, QDate(2024, 5, 2), QTime(5, 0), QTime(19, 0)); }},
        {"sun_times_removed", [&] { book_->RemoveSunTimes(race, QDate(2024, 5, 1)); }},
        {"rule_changed", [&] { book_->ChangeRace(race, [](RaceSetup& changed) { changed.slowestSpeed = 100; }, ChangedResults); }},
    };
    for (const Write& write : writes)
        ExpectRefused(write.name, write.write,
                      QStringLiteral("比赛“春季赛”的时区“CST”不是时区库里的名称，按它算的时间会差几个小时："
                                     "请用 kongju race set 春季赛 --zone Asia/Shanghai 改正（或在比赛页改时区）"));
    EXPECT_EQ(OtherProgram(path_, ".dump"), before);

    // The ways on: its zone put right, or the race removed.
    const RemovedRace removed = book_->TakeRace(race);
    book_->RestoreRace(removed);
    EXPECT_EQ(book_->ChangeRace(race, [](RaceSetup& changed) { SetRaceZone(changed, ReadTimeZone(u"Asia/Shanghai")); }, ChangedResults),
              std::optional(1));
    book_->AddArrival(race, QStringLiteral("B1"), QStringLiteral("甲舍"), Local(1, 9, 30), QStringLiteral("漏记"));
    EXPECT_EQ(ResultsOf(*book_, race).ranked.size(), 1);
    EXPECT_EQ(ResultsOf(*book_, race).unranked.size(), 1);
}

// A zone that skips a local time the race keeps as text would leave its
// results never to be worked out again: the change is refused, naming the
// time and whose it is, and the race keeps its zone. A book that holds such
// a zone already says whose arrival it is.
TEST_F(BookTest, ZoneThatSkipsAStoredTimeIsRefusedNamingIt)
{
    Seed();
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // 2024-03-31 02:00 to 03:00 does not exist in Berlin.
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute), kShanghai);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> keep;
        const char* named;  // what the refusal names
    };
    const Case cases[] = {
        {"arrival_in_the_gap_taken",
         [&](const QString& race) {
             book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-03-31 01:30:00\nB2,甲舍,2024-03-31 02:40:00\n",
                                   false);
         },
         "环号“B2”的归巢时间 2024-03-31 02:40:00 在时区 Europe/Berlin 里不存在"},
        {"clock_check_in_the_gap_taken",
         [&](const QString& race) {
             book_->SetClockCheck(race, {QStringLiteral("甲舍"), at(30, 10, 0), at(31, 2, 15), 0});
         },
         "鸽舍“甲舍”的时钟核对时间 2024-03-31 02:15:00 在时区 Europe/Berlin 里不存在"},
        {"sun_time_in_the_gap_taken",
         [&](const QString& race) { book_->SetSunTimes(race, QDate(2024, 3, 31), QTime(2, 30), QTime(19, 0)); },
         "官方日出 2024-03-31 02:30:00 在时区 Europe/Berlin 里不存在"},
        {"time_in_the_change_log_taken",
         [&](const QString& race) {
             book_->AddArrival(race, QStringLiteral("H1"), QStringLiteral("甲舍"), at(31, 2, 40), QStringLiteral("漏记"));
             book_->EditArrival(race, QStringLiteral("H1"), std::nullopt, at(31, 4, 0), QStringLiteral("按纸条"));
         },
         "更正记录里环号“H1”的时间 2024-03-31 02:40:00 在时区 Europe/Berlin 里不存在"},
        {"closing_in_the_gap",
         [&](const QString& race) {
             book_->ChangeRace(race, [&](RaceSetup& changed) { changed.closing = at(31, 2, 30); }, ChangedResults);
         },
         "截止时间 2024-03-31 02:30:00 在时区 Europe/Berlin 里不存在"},
    };
    for (const Case& c : cases) {
        const QString race = QString::fromUtf8(c.name);
        AddRace(race, at(30, 8, 0));
        c.keep(race);
        const QString before = OtherProgram(path_, ".dump");
        const QString refusal = QString::fromUtf8(c.named) + QStringLiteral("（夏令时开始时时钟拨快，跳过了这个时刻）：请检查这个时间");
        ExpectRefused(
            std::string(c.name) + "_changed",
            [&] { book_->ChangeRace(race, [&](RaceSetup& changed) { SetRaceZone(changed, berlin); }, ChangedResults); }, refusal);
        ExpectRefused(std::string(c.name) + "_reach", [&] { ZoneReach(*book_, race, berlin); }, refusal);
        EXPECT_EQ(OtherProgram(path_, ".dump"), before) << c.name;
        EXPECT_EQ(book_->Race(race).setup.zone, kShanghai) << c.name;
    }

    // Written by another program, the zone stops the results; they say
    // which bird's time it skips.
    ASSERT_EQ(OtherProgram(path_, "UPDATE races SET time_zone = 'Europe/Berlin' "
                                  "WHERE name = 'arrival_in_the_gap_taken'"),
              QString());
    ExpectRefused(
        "results_worked_out", [this] { ResultsOf(*book_, QStringLiteral("arrival_in_the_gap_taken")); },
        QStringLiteral("环号“B2”的归巢时间 2024-03-31 02:40:00 在时区 Europe/Berlin 里不存在（夏令时开始时时钟拨快，跳过了这个时刻）：请检查这个时间"));
}

// A new zone moves only the results it moves: the same offset moves none; a
// change of the clocks between two birds' arrivals moves the later one's
// flight time alone. The count is the same before the change and after it.
TEST_F(BookTest, ZoneChangeCountsTheArrivalsWhoseResultsMove)
{
    Seed();
    const QString race = QStringLiteral("跨夜赛");
    AddRace(race, QDateTime(QDate(2024, 3, 30), QTime(20, 0), kShanghai));
    book_->ImportArrivals(race,
                          "ring,loft,arrival\nA1,甲舍,2024-03-31 01:30:00\nB2,甲舍,2024-03-31 04:00:00\n"
                          "C3,无坐标舍,2024-03-31 05:00:00\n",
                          false);
    const auto zoneIs = [&](const char* zone) {
        return book_->ChangeRace(race, [zone](RaceSetup& changed) {
            SetRaceZone(changed, ReadTimeZone(QString::fromUtf8(zone)));
        }, ChangedResults);
    };
    struct Step {
        const char* name;
        const char* zone;
        int changed;
    };
    const Step steps[] = {
        {"same_offset_counted_every_arrival", "Asia/Hong_Kong", 0},
        {"clocks_put_forward_between_birds_counted_every_arrival", "Europe/Berlin", 1},
        {"back_over_the_change", "Asia/Shanghai", 1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(ZoneReach(*book_, race, ReadTimeZone(QString::fromUtf8(step.zone))), step.changed) << step.name;
        EXPECT_EQ(zoneIs(step.zone), std::optional(step.changed)) << step.name;
    }
    // The zone it has already: nothing to count.
    EXPECT_EQ(zoneIs("Asia/Shanghai"), std::nullopt);
    EXPECT_EQ(book_->ChangeRace(race, [](RaceSetup& changed) { changed.slowestSpeed = 100; }, ChangedResults), std::nullopt);
}

TEST_F(BookTest, RacesKeepTheirSetup)
{
    Seed();
    RaceSetup race;
    race.name = QStringLiteral("纽约多日赛");
    race.releasePlace = QStringLiteral("司放地");
    race.zone = QTimeZone(QByteArrayLiteral("America/New_York"));
    race.release = QDateTime(QDate(2024, 5, 1), QTime(6, 30), race.zone);
    race.multiDay = true;
    race.referencePlace = QStringLiteral("甲舍");
    race.closing = QDateTime(QDate(2024, 5, 3), QTime(18, 0, 0, 500), race.zone);
    book_->NewRace(race);
    book_->SetSunTimes(race.name, QDate(2024, 5, 2), QTime(5, 50), QTime(20, 1));
    book_->SetSunTimes(race.name, QDate(2024, 5, 2), QTime(5, 51), QTime(20, 2));

    book_.reset();
    Open();
    const RaceInfo info = book_->Race(race.name);
    EXPECT_EQ(info.setup.zone, race.zone);
    EXPECT_EQ(info.setup.release, race.release);
    EXPECT_EQ(info.setup.release.timeZone(), race.zone);
    EXPECT_TRUE(info.setup.multiDay);
    EXPECT_EQ(info.setup.referencePlace, QStringLiteral("甲舍"));
    EXPECT_EQ(info.setup.closing, race.closing);
    ASSERT_EQ(info.sunTimes.size(), 1u);
    EXPECT_EQ(info.sunTimes[0].sunrise, QTime(5, 51));
    EXPECT_EQ(info.sunTimes[0].sunset, QTime(20, 2));
    EXPECT_EQ(book_->Races().size(), 1u);
}

// The window's race table reads every race at once; each must come back
// with its own sun times and arrival count, as Race gives them one by one.
TEST_F(BookTest, RaceInfosGiveEveryRaceWhatRaceGivesIt)
{
    Seed();
    EXPECT_TRUE(book_->RaceInfos().empty());
    AddRace("春季赛");
    AddRace("秋季赛");
    RaceSetup early = book_->Race(QStringLiteral("秋季赛")).setup;
    early.name = QStringLiteral("早场");
    early.release = Local(1, 5, 0);
    early.multiDay = true;
    early.closing = Local(3, 19, 0);
    book_->NewRace(early);
    book_->SetSunTimes(early.name, QDate(2024, 5, 2), QTime(5, 10), QTime(19, 5));
    book_->SetSunTimes(early.name, QDate(2024, 5, 1), QTime(5, 12), QTime(19, 4));
    book_->SetSunTimes(QStringLiteral("秋季赛"), QDate(2024, 5, 1), QTime(5, 0), QTime(19, 0));
    book_->ImportArrivals(QStringLiteral("秋季赛"),
                          "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nA2,甲舍,2024-05-01 07:01:00\n", false);
    book_->ImportArrivals(early.name, "ring,loft,arrival\nB1,甲舍,2024-05-02 07:00:00\n", false);

    const std::vector<RaceInfo> all = book_->RaceInfos();
    const std::vector<RaceSetup> setups = book_->Races();
    ASSERT_EQ(all.size(), setups.size());
    const std::pair<const char*, int> expected[] = {{"早场", 1}, {"春季赛", 0}, {"秋季赛", 2}};
    for (std::size_t at = 0; at < all.size(); ++at) {
        const RaceInfo& info = all[at];
        SCOPED_TRACE(info.setup.name.toStdString());
        EXPECT_EQ(info.setup.name, QString::fromUtf8(expected[at].first)) << "not_in_release_order";
        EXPECT_EQ(info.setup.name, setups[at].name);
        EXPECT_EQ(info.arrivals, expected[at].second) << "arrivals_counted_for_another_race";
        const RaceInfo one = book_->Race(info.setup.name);
        EXPECT_EQ(info.setup.release, one.setup.release);
        EXPECT_EQ(info.setup.closing, one.setup.closing);
        EXPECT_EQ(info.setup.multiDay, one.setup.multiDay);
        EXPECT_EQ(info.arrivals, one.arrivals);
        ASSERT_EQ(info.sunTimes.size(), one.sunTimes.size()) << "sun_times_given_to_another_race";
        for (std::size_t day = 0; day < info.sunTimes.size(); ++day) {
            EXPECT_EQ(info.sunTimes[day].date, one.sunTimes[day].date) << "sun_times_out_of_date_order";
            EXPECT_EQ(info.sunTimes[day].sunrise, one.sunTimes[day].sunrise);
            EXPECT_EQ(info.sunTimes[day].sunset, one.sunTimes[day].sunset);
        }
    }
    EXPECT_EQ(all[0].sunTimes.size(), 2u);
    EXPECT_EQ(all[0].sunTimes[0].date, QDate(2024, 5, 1));
}

// A race's rules as the book gives them back, however it is read.
std::string RulesText(const RaceSetup& race)
{
    std::string text = "prizes " + std::to_string(static_cast<int>(race.prizes.kind)) + ":"
                       + std::to_string(race.prizes.value);
    text += " speed " + (race.slowestSpeed ? std::to_string(*race.slowestSpeed) : std::string("-"));
    text += race.tieBreak == TieBreak::LongerDistance ? " ties distance" : " ties arrival";
    text += " after " + (race.closesAfterFirstMs ? std::to_string(*race.closesAfterFirstMs) : std::string("-"));
    return text;
}

// Every rule is kept through NewRace, read back by Race, Races and RaceInfos
// from the file, and ChangeRace changing one leaves the others as they were.
TEST_F(BookTest, RaceRulesAreKeptAndChangedOneAtATime)
{
    Seed();
    struct Case {
        const char* name;
        std::function<void(RaceSetup&)> set;
        std::string stored;
    };
    const Case cases[] = {
        {"none", [](RaceSetup&) {}, "prizes 0:0 speed - ties arrival after -"},
        {"share", [](RaceSetup& r) { r.prizes = PrizeRule::Share(1234); }, "prizes 1:1234 speed - ties arrival after -"},
        {"whole_field", [](RaceSetup& r) { r.prizes = PrizeRule::Share(10000); }, "prizes 1:10000 speed - ties arrival after -"},
        {"count", [](RaceSetup& r) { r.prizes = PrizeRule::Count(300); }, "prizes 2:300 speed - ties arrival after -"},
        {"slowest_lowest", [](RaceSetup& r) { r.slowestSpeed = 1; }, "prizes 0:0 speed 1 ties arrival after -"},
        {"slowest_fastest", [](RaceSetup& r) { r.slowestSpeed = 4000; }, "prizes 0:0 speed 4000 ties arrival after -"},
        {"ties_distance", [](RaceSetup& r) { r.tieBreak = TieBreak::LongerDistance; },
         "prizes 0:0 speed - ties distance after -"},
        {"closing_after_one_ms", [](RaceSetup& r) { r.closesAfterFirstMs = 1; }, "prizes 0:0 speed - ties arrival after 1"},
        {"closing_after_31_days", [](RaceSetup& r) { r.closesAfterFirstMs = 2678400000; },
         "prizes 0:0 speed - ties arrival after 2678400000"},
        {"all", [](RaceSetup& r) {
             r.prizes = PrizeRule::Share(2000);
             r.slowestSpeed = 800;
             r.tieBreak = TieBreak::LongerDistance;
             r.closesAfterFirstMs = 7200000;
         },
         "prizes 1:2000 speed 800 ties distance after 7200000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceSetup race;
        race.name = QString::fromUtf8(c.name);
        race.releasePlace = QStringLiteral("司放地");
        race.release = Local(1, 6, 0);
        c.set(race);
        book_->NewRace(race);
    }
    book_.reset();
    Open();
    const std::vector<RaceInfo> infos = book_->RaceInfos();
    const std::vector<RaceSetup> setups = book_->Races();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(RulesText(book_->Race(name).setup), c.stored);
        for (const RaceInfo& info : infos) {
            if (info.setup.name == name) {
                EXPECT_EQ(RulesText(info.setup), c.stored) << "race_infos";
            }
        }
        for (const RaceSetup& setup : setups) {
            if (setup.name == name) {
                EXPECT_EQ(RulesText(setup), c.stored) << "races";
            }
        }
    }

    const QString all = QStringLiteral("all");
    book_->ChangeRace(all, [](RaceSetup& r) { r.slowestSpeed.reset(); }, ChangedResults);
    EXPECT_EQ(RulesText(book_->Race(all).setup), "prizes 1:2000 speed - ties distance after 7200000");
    book_->ChangeRace(all, [](RaceSetup& r) { r.prizes = PrizeRule::Count(3); }, ChangedResults);
    EXPECT_EQ(RulesText(book_->Race(all).setup), "prizes 2:3 speed - ties distance after 7200000");
    book_->ChangeRace(all, [](RaceSetup& r) { r.tieBreak = TieBreak::EarlierArrival; }, ChangedResults);
    book_->ChangeRace(all, [](RaceSetup& r) { r.closesAfterFirstMs.reset(); }, ChangedResults);
    EXPECT_EQ(RulesText(book_->Race(all).setup), "prizes 2:3 speed - ties arrival after -");
    EXPECT_EQ(book_->Race(all).setup.release, Local(1, 6, 0)) << "change_touched_the_release";
    EXPECT_THROW(book_->ChangeRace(QStringLiteral("没有这场"), [](RaceSetup&) {}, ChangedResults), BookError);
}

// Rules no race can have are refused in the race layer's words, and neither
// a new race nor a change leaves a trace in the file.
TEST_F(BookTest, ImpossibleRulesLeaveTheBookByteIdentical)
{
    Seed();
    AddRace();
    const BookBytesKept kept = KeepBytes();
    struct Case {
        const char* name;
        std::function<void(RaceSetup&)> set;
        const char* words;
    };
    const Case cases[] = {
        {"share_100_01_percent", [](RaceSetup& r) { r.prizes = PrizeRule::Share(10001); }, "入赏比例超过 100 %"},
        {"slowest_zero", [](RaceSetup& r) { r.slowestSpeed = 0; }, "最低分速须在 1 到 4000 米/分之间"},
        {"slowest_4001", [](RaceSetup& r) { r.slowestSpeed = 4001; }, "最低分速须在 1 到 4000 米/分之间"},
        {"slowest_negative", [](RaceSetup& r) { r.slowestSpeed = -800; }, "最低分速须在 1 到 4000 米/分之间"},
        {"closing_after_zero", [](RaceSetup& r) { r.closesAfterFirstMs = 0; },
         "首羽归巢后截止的时长须大于零、不超过 31 天"},
        {"closing_after_32_days", [](RaceSetup& r) { r.closesAfterFirstMs = 32LL * 24 * 3600 * 1000; },
         "首羽归巢后截止的时长须大于零、不超过 31 天"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceSetup race;
        race.name = QStringLiteral("新赛");
        race.releasePlace = QStringLiteral("司放地");
        race.release = Local(1, 6, 0);
        c.set(race);
        ExpectRefused("new_race", [&] { book_->NewRace(race); }, QString::fromUtf8(c.words));
        ExpectRefused("change", [&] { book_->ChangeRace(QStringLiteral("春季赛"), c.set, ChangedResults); }, QString::fromUtf8(c.words));
    }
}

// A loft's clock check: refused when no clock could have run so, or when
// one of the loft's birds was clocked outside it (the book left byte for
// byte); kept, replaced and removed otherwise; carried by a rename.
TEST_F(BookTest, ClockChecksAreRefusedKeptRemovedAndRenamed)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
    std::optional<BookBytesKept> kept;
    kept.emplace(book_, path_);
    const QString loft = QStringLiteral("甲舍");
    struct Case {
        const char* name;
        LoftClockCheck check;
        const char* words;
    };
    const Case refused[] = {
        {"checked_before_set", {loft, Local(1, 12, 0), Local(1, 5, 0), 1400}, "鸽舍“甲舍”的时钟：核对时间不晚于校准时间"},
        {"checked_when_set", {loft, Local(1, 5, 0), Local(1, 5, 0), 0}, "鸽舍“甲舍”的时钟：核对时间不晚于校准时间"},
        {"error_as_large_as_the_span", {loft, Local(1, 5, 0), Local(1, 5, 0, 2), 2000},
         "鸽舍“甲舍”的时钟误差不小于从校准到核对的时长，这样的钟不会走；请检查误差的秒数"},
        {"slow_error_as_large_as_the_span", {loft, Local(1, 5, 0), Local(1, 5, 0, 2), -2000},
         "鸽舍“甲舍”的时钟误差不小于从校准到核对的时长，这样的钟不会走；请检查误差的秒数"},
        {"lowest_int64_error", {loft, Local(1, 5, 0), Local(1, 12, 0), std::numeric_limits<qint64>::min()},
         "鸽舍“甲舍”的时钟误差不小于从校准到核对的时长，这样的钟不会走；请检查误差的秒数"},
        {"arrival_before_set", {loft, Local(1, 7, 0, 1), Local(1, 12, 0), 1400},
         "鸽舍“甲舍”的 A1 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"},
        {"arrival_after_check", {loft, Local(1, 5, 0), Local(1, 6, 59, 59), 1400},
         "鸽舍“甲舍”的 A1 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"},
        {"empty_loft", {QString(), Local(1, 5, 0), Local(1, 12, 0), 1400}, "鸽舍名称是空的"},
        {"loft_not_in_the_book_was_recorded", {QStringLiteral("不存在"), Local(1, 5, 0), Local(1, 12, 0), 1400},
         "地点库里没有“不存在”"},
        {"release_point_was_recorded_as_a_loft", {QStringLiteral("司放地"), Local(1, 5, 0), Local(1, 12, 0), 1400},
         "“司放地”是司放地，不是鸽舍；时钟核对只记鸽舍的钟"},
        {"check_a_mistyped_year_later_was_taken", {loft, Local(1, 5, 0), Local(1, 12, 0).addYears(75), 1000},
         "时钟校准 2024-05-01 05:00:00 到核对 2099-05-01 12:00:00 超过 32 天；请检查年月日"},
    };
    for (const Case& c : refused)
        ExpectRefused(c.name, [&] { book_->SetClockCheck(race, c.check); }, QString::fromUtf8(c.words));
    EXPECT_THROW(book_->SetClockCheck(QStringLiteral("没有这场"), {loft, Local(1, 5, 0), Local(1, 12, 0), 1}), BookError);
    EXPECT_FALSE(book_->RemoveClockCheck(race, loft)) << "nothing_to_remove";
    kept.reset();

    // The arrival itself at either end is inside.
    book_->SetClockCheck(race, {loft, Local(1, 7, 0), Local(1, 12, 0), 1400});
    book_->SetClockCheck(race, {QStringLiteral(" 甲舍 "), Local(1, 5, 0), Local(1, 7, 0), -250});
    book_->SetClockCheck(race, {QStringLiteral("无坐标舍"), Local(1, 5, 0), Local(1, 12, 0).addMSecs(500), 1});
    book_.reset();
    Open();
    const RaceInfo info = book_->Race(race);
    ASSERT_EQ(info.clocks.size(), 2u) << "second_check_did_not_replace_the_first";
    EXPECT_EQ(info.clocks[0].loft, QStringLiteral("无坐标舍"));
    EXPECT_EQ(info.clocks[0].checked, Local(1, 12, 0).addMSecs(500));
    EXPECT_EQ(info.clocks[1].loft, loft);
    EXPECT_EQ(info.clocks[1].set, Local(1, 5, 0));
    EXPECT_EQ(info.clocks[1].checked, Local(1, 7, 0));
    EXPECT_EQ(info.clocks[1].fastMs, -250);
    const std::vector<RaceInfo> infos = book_->RaceInfos();
    ASSERT_EQ(infos.size(), 1u);
    ASSERT_EQ(infos[0].clocks.size(), 2u);
    EXPECT_EQ(infos[0].clocks[1].set, info.clocks[1].set);
    EXPECT_EQ(infos[0].clocks[1].fastMs, -250);

    // arrival_outside_a_clock_check_stopped_the_results: an import is
    // refused as the clock check itself is, naming the line.
    {
        const BookBytesKept withCheck = KeepBytes();
        ExpectRefused(
            "arrival_outside_the_clock_check_imported",
            [&] {
                book_->ImportArrivals(
                    race, "ring,loft,arrival\nA2,甲舍,2024-05-01 06:00:00\nA3,甲舍,2024-05-01 08:00:00\n", false);
            },
            QStringLiteral("第 3 行“arrival”列：鸽舍“甲舍”的 A3 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"), 3);
    }
    book_->ImportArrivals(race, "ring,loft,arrival\nA2,甲舍,2024-05-01 06:00:00\n", false);
    EXPECT_NO_THROW(ResultsOf(*book_, race));

    // A renamed loft keeps its clock's correction.
    book_->UpdatePlace(loft, Loft("甲家鸽舍", "101", "0"));
    const RaceInfo renamed = book_->Race(race);
    ASSERT_EQ(renamed.clocks.size(), 2u);
    EXPECT_TRUE(std::any_of(renamed.clocks.begin(), renamed.clocks.end(),
                            [](const LoftClockCheck& check) {
                                return check.loft == QStringLiteral("甲家鸽舍") && check.fastMs == -250;
                            }))
        << "rename_dropped_the_clock_check";
    ASSERT_EQ(ResultsOf(*book_, race).ranked.size(), 1);
    EXPECT_EQ(ResultsOf(*book_, race).ranked[0].correctionMs, 250);

    EXPECT_TRUE(book_->RemoveClockCheck(race, QStringLiteral("甲家鸽舍")));
    EXPECT_FALSE(book_->RemoveClockCheck(race, QStringLiteral("甲家鸽舍")));
    EXPECT_EQ(ResultsOf(*book_, race).ranked[0].correctionMs, 0);
    ASSERT_EQ(book_->Race(race).clocks.size(), 1u);
    // Removing the race takes its checks along.
    book_->RemoveRace(race);
    EXPECT_EQ(OtherProgram(path_, "SELECT count(*) FROM clock_checks"), QStringLiteral("0"));
}

// A race with entries shares its prizes out of the birds entered, not the
// birds home: 20 % of 10 entered is 2 places, though only 3 came home.
TEST_F(BookTest, PrizeShareCountsTheEntries)
{
    Seed();
    RaceSetup race;
    race.name = QStringLiteral("登记赛");
    race.releasePlace = QStringLiteral("司放地");
    race.release = Local(1, 6, 0);
    race.prizes = PrizeRule::Share(2000);
    book_->NewRace(race);
    book_->ImportArrivals(race.name,
                          "ring,loft,arrival\nE1,甲舍,2024-05-01 09:00:00\nE2,甲舍,2024-05-01 09:00:01\n"
                          "E3,甲舍,2024-05-01 09:00:02\n",
                          false);
    book_.reset();
    // The entries' import is its own command; the table is filled here as it would be.
    EXPECT_EQ(OtherProgram(path_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                                  "INSERT INTO entries (race, ring, import_order, loft) "
                                  "SELECT (SELECT id FROM races), 'E' || i, i, '甲舍' FROM n; "
                                  "SELECT count(*) FROM entries"),
              QStringLiteral("10"));
    Open();
    const ResultSheet sheet = ResultsOf(*book_, race.name);
    ASSERT_EQ(sheet.ranked.size(), 3);
    EXPECT_TRUE(sheet.ranked[0].prize);
    EXPECT_TRUE(sheet.ranked[1].prize);
    EXPECT_FALSE(sheet.ranked[2].prize) << "share_taken_of_the_arrivals";
    EXPECT_EQ(sheet.summary.prizeRows, 2u);
    EXPECT_EQ(sheet.summary.prizePlaces, 2u);
}

TEST_F(BookTest, PlaceNamedFindsOnePlaceOrNone)
{
    Seed();
    const std::optional<Place> loft = book_->PlaceNamed(QStringLiteral("甲舍"));
    ASSERT_TRUE(loft);
    EXPECT_EQ(loft->kind, PlaceKind::Loft);
    ASSERT_TRUE(loft->coordinates);
    EXPECT_EQ(loft->coordinates->longitude.degrees, QStringLiteral("101"));
    const std::optional<Place> release = book_->PlaceNamed(QStringLiteral("司放地"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->kind, PlaceKind::Release);
    const std::optional<Place> bare = book_->PlaceNamed(QStringLiteral("无坐标舍"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->coordinates);
    // Found as stored: blanks at the ends are no part of a name.
    EXPECT_TRUE(book_->PlaceNamed(QStringLiteral("甲舍 ")));
    const char* const missing[] = {"", "乙舍", "甲", "甲 舍", "%"};
    for (const char* name : missing)
        EXPECT_FALSE(book_->PlaceNamed(QString::fromUtf8(name))) << "found_a_place_for: " << name;
}

TEST_F(BookTest, RefusesRacesThatCannotBeTimed)
{
    Seed();
    AddRace();
    book_->AddPlace({QStringLiteral("无坐标司放地"), PlaceKind::Release, std::nullopt});
    struct Case {
        const char* name;
        RaceSetup race;
        const char* message;
    };
    RaceSetup base;
    base.name = QStringLiteral("另一场");
    base.releasePlace = QStringLiteral("司放地");
    base.release = Local(1, 6, 0);
    const auto with = [&base](auto change) {
        RaceSetup race = base;
        change(race);
        return race;
    };
    const Case cases[] = {
        {"name_taken", with([](RaceSetup& r) { r.name = QStringLiteral("春季赛"); }), "比赛“春季赛”已经有了"},
        {"unknown_release_point", with([](RaceSetup& r) { r.releasePlace = QStringLiteral("火星"); }), "地点库里没有“火星”"},
        {"release_point_without_coordinates",
         with([](RaceSetup& r) { r.releasePlace = QStringLiteral("无坐标司放地"); }), "司放地“无坐标司放地”没有坐标"},
        {"unknown_reference", with([](RaceSetup& r) { r.referencePlace = QStringLiteral("火星"); }), "地点库里没有“火星”"},
        {"closing_before_release", with([](RaceSetup& r) { r.closing = Local(1, 5, 59); }),
         "截止时间 2024-05-01 05:59:00 不晚于司放时间 2024-05-01 06:00:00"},
        {"loft_as_release_point_was_accepted", with([](RaceSetup& r) { r.releasePlace = QStringLiteral("甲舍"); }),
         "“甲舍”是鸽舍，不是司放地；请选一个司放地，或先把它的类型改成司放地"},
        {"closing_years_after_release_was_accepted",
         with([](RaceSetup& r) { r.closing = QDateTime(QDate(2042, 5, 1), QTime(18, 0), kShanghai); }),
         "截止时间 2042-05-01 18:00:00 比司放时间 2024-05-01 06:00:00 晚了 6574 天，一场比赛最多 31 天；请检查截止时间的年月日"},
        {"closing_a_moment_past_the_longest_race",
         with([](RaceSetup& r) { r.closing = Local(1, 6, 0).addDays(kLongestRaceDays).addSecs(1); }),
         "截止时间 2024-06-01 06:00:01 比司放时间 2024-05-01 06:00:00 晚了 31 天，一场比赛最多 31 天；请检查截止时间的年月日"},
    };
    for (const Case& c : cases) {
        ExpectRefused(c.name, [&] { book_->NewRace(c.race); }, QString::fromUtf8(c.message));
        // Changing a race is checked the same way.
        if (c.race.name != QStringLiteral("春季赛")) {
            RaceSetup changed = c.race;
            changed.name = QStringLiteral("春季赛");
            EXPECT_THROW(book_->UpdateRace(QStringLiteral("春季赛"), changed, ChangedResults), BookError) << c.name;
        }
    }
    EXPECT_EQ(book_->Races().size(), 1u);
    EXPECT_EQ(book_->Race(QStringLiteral("春季赛")).setup.releasePlace, QStringLiteral("司放地"));
    EXPECT_THROW(book_->SetSunTimes(QStringLiteral("春季赛"), QDate(2024, 5, 1), QTime(19, 0), QTime(5, 0)),
                 BookError);

    // The longest race itself is fine.
    RaceSetup longest = base;
    longest.closing = Local(1, 6, 0).addDays(kLongestRaceDays);
    book_->NewRace(longest);

    // Official sun times only for the race's own dates: from the release
    // date to the closing date, or the longest race without a closing.
    struct SunCase {
        const char* name;
        const char* race;
        QDate date;
        bool taken;
    };
    const SunCase sunCases[] = {
        {"release_date", "另一场", QDate(2024, 5, 1), true},
        {"closing_date", "另一场", QDate(2024, 6, 1), true},
        {"sun_times_before_the_release_were_accepted", "另一场", QDate(2024, 4, 30), false},
        {"sun_times_after_the_closing_were_accepted", "另一场", QDate(2024, 6, 2), false},
        {"sun_times_years_away_were_accepted", "春季赛", QDate(2034, 5, 1), false},
        {"last_day_of_the_longest_race_without_closing", "春季赛", QDate(2024, 6, 1), true},
        {"a_day_past_the_longest_race_without_closing", "春季赛", QDate(2024, 6, 2), false},
    };
    for (const SunCase& c : sunCases) {
        const QString race = QString::fromUtf8(c.race);
        if (c.taken) {
            EXPECT_NO_THROW(book_->SetSunTimes(race, c.date, QTime(5, 0), QTime(19, 0))) << c.name;
        } else {
            EXPECT_THROW(book_->SetSunTimes(race, c.date, QTime(5, 0), QTime(19, 0)), BookError) << c.name;
        }
    }
    EXPECT_EQ(book_->Race(QStringLiteral("另一场")).sunTimes.size(), 2u);
    EXPECT_EQ(book_->Race(QStringLiteral("春季赛")).sunTimes.size(), 1u);
}

TEST_F(BookTest, PlacesInUseCannotBeRemoved)
{
    Seed();
    AddRace();
    book_->ImportArrivals(QStringLiteral("春季赛"), "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
    EXPECT_THROW(book_->RemovePlace(QStringLiteral("司放地")), BookError);
    EXPECT_THROW(book_->RemovePlace(QStringLiteral("甲舍")), BookError);
    EXPECT_THROW(book_->RemovePlace(QStringLiteral("火星")), BookError);
    // One in use among several: none goes.
    const QString names[] = {QStringLiteral("无坐标舍"), QStringLiteral("甲舍")};
    EXPECT_THROW(book_->RemovePlaces(names), BookError);
    EXPECT_EQ(book_->Places().size(), 3u);
    // The window checks before it asks: the same refusal, and nothing goes.
    EXPECT_THROW(book_->CheckRemovePlaces(names), BookError);
    EXPECT_THROW(book_->CheckRemovePlaces({&names[1], 1}), BookError);
    book_->CheckRemovePlaces({&names[0], 1});
    EXPECT_EQ(book_->Places().size(), 3u);
    book_->RemovePlace(QStringLiteral("无坐标舍"));
    EXPECT_EQ(book_->Places().size(), 2u);
    // A loft with birds entered but none home yet is in use all the same.
    book_->AddPlace({QStringLiteral("乙舍"), PlaceKind::Loft, std::nullopt});
    book_->ImportEntries(QStringLiteral("春季赛"), "ring,loft\nB1,乙舍\n", false);
    ExpectRefused(
        "removed_a_loft_with_entries", [this] { book_->RemovePlace(QStringLiteral("乙舍")); },
        QStringLiteral("比赛“春季赛”有鸽舍“乙舍”的参赛登记，不能删除"));
    EXPECT_EQ(book_->Places().size(), 3u);
}

TEST_F(BookTest, CoordinateUseCountsTheRacesAndArrivalsAPlacesCoordinatesMove)
{
    Seed();
    book_->AddPlace(Loft("乙舍", "102", "0"));
    AddRace("春季赛");
    AddRace("秋季赛");
    book_->ImportArrivals(QStringLiteral("春季赛"),
                          "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nA2,乙舍,2024-05-01 07:01:00\n", false);
    book_->ImportArrivals(QStringLiteral("秋季赛"), "ring,loft,arrival\nB1,甲舍,2024-05-01 07:00:00\n", false);
    struct Case {
        const char* name;
        const char* place;
        int races;
        int arrivals;
    };
    const Case cases[] = {
        {"release_point_moves_every_arrival_of_its_races", "司放地", 2, 3},
        {"loft_moves_only_its_own_birds", "甲舍", 2, 2},
        {"loft_clocked_in_one_race", "乙舍", 1, 1},
        {"place_nobody_uses", "无坐标舍", 0, 0},
    };
    for (const Case& c : cases) {
        const PlaceUse use = book_->CoordinateUse(QString::fromUtf8(c.place));
        EXPECT_EQ(use.races, c.races) << c.name;
        EXPECT_EQ(use.arrivals, c.arrivals) << c.name;
    }
    // A reference place times a multi-day race only.
    RaceSetup race = book_->Race(QStringLiteral("秋季赛")).setup;
    race.referencePlace = QStringLiteral("乙舍");
    book_->UpdateRace(race.name, race, ChangedResults);
    EXPECT_EQ(book_->CoordinateUse(QStringLiteral("乙舍")).races, 1);
    race.multiDay = true;
    book_->UpdateRace(race.name, race, ChangedResults);
    EXPECT_EQ(book_->CoordinateUse(QStringLiteral("乙舍")).races, 2);
    EXPECT_EQ(book_->CoordinateUse(QStringLiteral("乙舍")).arrivals, 2);
    EXPECT_THROW(book_->CoordinateUse(QStringLiteral("火星")), BookError);
}

TEST_F(BookTest, RenamedLoftKeepsItsBirdsInTheResults)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
    book_->ImportEntries(race, "ring,loft\nA1,甲舍\n", false);
    Place renamed = Loft("甲家鸽舍", "101", "0.5");
    book_->UpdatePlace(QStringLiteral("甲舍"), renamed);

    book_.reset();
    Open();
    // The entry follows the loft: left behind, the bird would be clocked
    // for a loft it was not entered for.
    ASSERT_EQ(book_->Entries(race).size(), 1u);
    EXPECT_EQ(book_->Entries(race)[0].loft, QStringLiteral("甲家鸽舍"));
    const ResultSheet sheet = ResultsOf(*book_, race);
    ASSERT_EQ(sheet.ranked.size(), 1);
    EXPECT_EQ(sheet.ranked[0].loft, QStringLiteral("甲家鸽舍"));
    bool found = false;
    for (const Place& place : book_->Places()) {
        EXPECT_NE(place.name, QStringLiteral("甲舍"));
        if (place.name == renamed.name) {
            found = true;
            EXPECT_EQ(place.coordinates->latitude.degrees, QStringLiteral("0.5"));
        }
    }
    EXPECT_TRUE(found);
    // The same name kept, only the kind changed: nothing to carry.
    renamed.kind = PlaceKind::Release;
    book_->UpdatePlace(renamed.name, renamed);
    // Release points come first, by name.
    EXPECT_EQ(book_->Places()[1].name, renamed.name);
    EXPECT_EQ(book_->Places()[1].kind, PlaceKind::Release);
}

TEST_F(BookTest, PlaceUpdatesThatWouldBreakTheBookAreRefusedWhole)
{
    struct Case {
        const char* name;
        const char* place;
        Place changed;
        const char* message;
    };
    Place noCoordinates{QStringLiteral("司放地"), PlaceKind::Release, std::nullopt};
    const Case cases[] = {
        {"name_of_another_place", "甲舍", Loft("无坐标舍", "1", "1"), "地点“无坐标舍”已经有了"},
        {"empty_name", "甲舍", {QStringLiteral("  "), PlaceKind::Loft, std::nullopt}, "地点名称是空的"},
        {"unknown_place", "火星", Loft("火星", "1", "1"), "地点库里没有“火星”"},
        {"release_point_of_a_race_loses_its_coordinates", "司放地", noCoordinates, "比赛“春季赛”从“司放地”司放，它的坐标不能清空"},
        {"release_point_of_a_race_became_a_loft", "司放地", Loft("司放地", "100", "0"), "比赛“春季赛”从“司放地”司放，它不能改成鸽舍"},
        {"escape_sequence_in_a_name_reached_the_terminal", "甲舍", Loft("甲\x1b]0;x\x07舍", "101", "0"),
         "地点名称有控制字符 U+001B（换行、制表符之类不能用）"},
        {"line_feed_in_a_name_broke_the_text_table", "甲舍", Loft("甲\n舍", "101", "0"), "地点名称有控制字符 U+000A（换行、制表符之类不能用）"},
        {"c1_control_in_a_name", "甲舍", Loft("甲\u009b舍", "101", "0"), "地点名称有控制字符 U+009B（换行、制表符之类不能用）"},
        {"zero_width_space_made_a_second_loft", "甲舍", Loft("甲\u200b舍", "101", "0"),
         "地点名称第 2 个字是看不见的字符 U+200B（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"soft_hyphen_made_a_second_loft", "甲舍", Loft("甲\u00ad舍", "101", "0"),
         "地点名称第 2 个字是看不见的字符 U+00AD（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"hangul_filler_as_the_whole_name", "甲舍", Loft("\u3164", "101", "0"),
         "地点名称第 1 个字是看不见的字符 U+3164（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"variation_selector_made_a_second_loft", "甲舍", Loft("甲舍\uFE0F", "101", "0"),
         "地点名称第 3 个字是看不见的字符 U+FE0F（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"no_break_space_made_a_second_loft", "甲舍", Loft("甲\u00A0舍", "101", "0"),
         "地点名称第 2 个字是特殊空格 U+00A0（不间断空格之类，请换成普通空格）"},
        {"name_of_65_characters", "甲舍", {QString(65, u'甲'), PlaceKind::Loft, std::nullopt}, "地点名称有 65 个字，最多 64 个"},
        {"out_of_range_coordinates_typed_in_the_window", "甲舍", {QStringLiteral("甲舍"), PlaceKind::Loft,
                                                                  PlaceCoordinates{{"300", "0", "0"}, {"0", "0", "0"}}},
         "地点“甲舍”的坐标“300°0′0″”超出范围：经度最大是 180°"},
    };
    std::vector<Refusal> refusals;
    for (const Case& c : cases)
        refusals.push_back({c.name, [&c](Book& book) { book.UpdatePlace(QString::fromUtf8(c.place), c.changed); },
                            QString::fromUtf8(c.message)});
    ExpectRefusals(refusals, [](Book& book) {
        Seed(book);
        AddRace(book);
    });
}

TEST_F(BookTest, RenameNeverMergesAnotherLoftsArrivals)
{
    Seed();
    AddRace();
    book_->ImportArrivals(QStringLiteral("春季赛"),
                          "ring,loft,arrival\nA0,甲舍,2024-05-01 07:00:00\nZ0,赵家,2024-05-01 07:10:00\n", false);
    {
        const BookBytesKept kept = KeepBytes();
        ExpectRefused(
            "rename_onto_an_unknown_lofts_arrivals_merged_them",
            [this] { book_->UpdatePlace(QStringLiteral("甲舍"), Loft("赵家", "101", "0")); },
            QStringLiteral("已有 1 条归巢记录记在“赵家”名下：改名会把它们并进“甲舍”，再也分不开；"
                           "请换一个名字，或为“赵家”另加一个地点"));
    }
    // Adding the loft those birds were clocked at is how they get ranked.
    book_->AddPlace(Loft("赵家", "101", "0.5"));
}

// Typed on the command line, in the window or stored from the calculator:
// names go through the same rule as a file's fields, and a race's release
// point keeps what its races need whichever way it is changed.
TEST_F(BookTest, TypedNamesAndPlacesFollowTheImportsRules)
{
    Seed();
    AddRace();
    // Trimmed as a file's fields are: arrivals for 王家 find the loft typed "王家 ".
    book_->AddPlace(Loft("\u3000王家 ", "101", "0.5"));
    RaceSetup race = book_->Race(QStringLiteral("春季赛")).setup;
    race.name = QStringLiteral(" 秋季赛\t");
    race.releasePlace = QStringLiteral("司放地 ");
    book_->NewRace(race);
    EXPECT_EQ(book_->Race(QStringLiteral("秋季赛")).setup.releasePlace, QStringLiteral("司放地"));
    book_->ImportArrivals(QStringLiteral("秋季赛"), "ring,loft,arrival\nA1,王家,2024-05-01 07:00:00\n", false);
    const ResultSheet sheet = ResultsOf(*book_, QStringLiteral("秋季赛"));
    ASSERT_EQ(sheet.ranked.size(), 1) << "loft_typed_with_a_blank_was_not_in_the_book";
    EXPECT_EQ(sheet.ranked[0].loft, QStringLiteral("王家"));
    // 64 characters fit, whatever their bytes.
    book_->AddPlace({QString(64, u'鸽'), PlaceKind::Loft, std::nullopt});

    const BookBytesKept kept = KeepBytes();
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* message;
    };
    const PlaceRow releaseAsLoft{0, Loft("司放地", "100", "0")};
    const PlaceRow nulInName{0, {QStringLiteral("乙") + QChar(0) + u'舍', PlaceKind::Loft, std::nullopt}};
    RaceSetup longName = race;
    longName.name = QString(65, u'赛');
    RaceSetup escName = race;
    escName.name = QStringLiteral("赛\x1b[2J");
    const Case cases[] = {
        {"stored_from_the_calculator_turned_a_release_point_into_a_loft",
         [&] { book_->PutPlaces({&releaseAsLoft, 1}); }, "比赛“春季赛”从“司放地”司放，它不能改成鸽舍"},
        {"nul_in_a_stored_name", [&] { book_->PutPlaces({&nulInName, 1}); }, "地点名称有控制字符 U+0000（换行、制表符之类不能用）"},
        {"added_name_with_escape_sequence", [&] { book_->AddPlace(Loft("丙\x1b[2J", "101", "0")); },
         "地点名称有控制字符 U+001B（换行、制表符之类不能用）"},
        {"added_name_of_65_characters", [&] { book_->AddPlace({QString(65, u'x'), PlaceKind::Loft, std::nullopt}); },
         "地点名称有 65 个字，最多 64 个"},
        {"race_name_of_65_characters", [&] { book_->NewRace(longName); }, "比赛名称有 65 个字，最多 64 个"},
        {"race_name_with_escape_sequence", [&] { book_->UpdateRace(QStringLiteral("秋季赛"), escName, ChangedResults); },
         "比赛名称有控制字符 U+001B（换行、制表符之类不能用）"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.name, c.change, QString::fromUtf8(c.message));
}

TEST_F(BookTest, ReimportKeepsARaceReleasePointWhole)
{
    Seed();
    AddRace();
    // A file without the 类型 column, or with it blank, leaves the kind as it is.
    book_->ImportPlaces("名称,经度,纬度\n司放地,100,0.5\n新舍,102,0\n");
    book_->ImportPlaces("名称,类型,经度,纬度\n司放地,,100,0.25\n");
    for (const Place& place : book_->Places()) {
        if (place.name == QStringLiteral("司放地")) {
            EXPECT_EQ(place.kind, PlaceKind::Release) << "reimport_without_kind_turned_a_release_point_into_a_loft";
            EXPECT_EQ(place.coordinates->latitude.degrees, QStringLiteral("0.25"));
        }
        if (place.name == QStringLiteral("新舍")) {
            EXPECT_EQ(place.kind, PlaceKind::Loft);
        }
    }

    const BookBytesKept kept = KeepBytes();
    const ImportFault cases[] = {
        {"empty_coordinates_cleared_a_race_release_point", "名称,经度,纬度\n甲舍,101,1\n司放地,,\n", 3, "",
         "坐标不能清空"},
        {"kind_loft_turned_a_race_release_point_into_a_loft", "名称,类型,经度,纬度\n司放地,鸽舍,100,0\n", 2, "",
         "不能改成鸽舍"},
    };
    ExpectImportFaults(cases, [this](const QByteArray& csv) { book_->ImportPlaces(csv); });
}

// Text the book took before today's rules: the results stop, naming the
// place, rather than read it as 0 or let it win.
TEST_F(BookTest, StoredCoordinatesThatNoLongerReadStopTheResults)
{
    Seed();
    AddRace();
    book_->ImportArrivals(QStringLiteral("春季赛"), "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
    book_.reset();
    const struct {
        const char* name;
        const char* sql;
        const char* message;
    } cases[] = {
        {"stored_longitude_300_won_the_race", "UPDATE places SET lon_degrees = '300' WHERE name = '甲舍';",
         "鸽舍“甲舍”的坐标“300°0′0″”超出范围：经度最大是 180°，请在地点库里改正"},
        {"stored_garbage_read_as_0", "UPDATE places SET lat_minutes = 'x' WHERE name = '甲舍';",
         "鸽舍“甲舍”的坐标“0°x′0″”中的“x”认不出：坐标只能有数字、度分秒符号和东经、北纬标记，请在地点库里改正"},
        {"stored_release_point_latitude_95", "UPDATE places SET lat_degrees = '95' WHERE name = '司放地';",
         "司放地“司放地”的坐标“95°0′0″”超出范围：纬度最大是 90°，请在地点库里改正"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(OtherProgram(path_, "UPDATE places SET lon_degrees = '100', lat_minutes = '0', lat_degrees = '0' "
                                      "WHERE name = '司放地'; UPDATE places SET lon_degrees = '101', "
                                      "lat_minutes = '0', lat_degrees = '0' WHERE name = '甲舍';"),
                  QString());
        ASSERT_EQ(OtherProgram(path_, c.sql), QString());
        Open();
        ExpectRefused(c.name, [this] { ResultsOf(*book_, QStringLiteral("春季赛")); }, QString::fromUtf8(c.message));
        book_.reset();
    }
}

TEST_F(BookTest, RaceUpdatesKeepArrivalsAndSunTimesAndAreCheckedAsNewRaces)
{
    Seed();
    AddRace();
    AddRace("秋季赛");
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
    book_->SetSunTimes(race, QDate(2024, 5, 1), QTime(5, 0), QTime(19, 0));

    RaceSetup changed = book_->Race(race).setup;
    changed.name = QStringLiteral("春季多日赛");
    changed.multiDay = true;
    changed.closing = Local(3, 18, 0);
    book_->UpdateRace(race, changed, ChangedResults);
    const RaceInfo info = book_->Race(changed.name);
    EXPECT_TRUE(info.setup.multiDay);
    EXPECT_EQ(info.setup.closing, changed.closing);
    EXPECT_EQ(info.arrivals, 1);
    ASSERT_EQ(info.sunTimes.size(), 1u);
    EXPECT_THROW(book_->Race(race), BookError);

    RaceSetup taken = changed;
    taken.name = QStringLiteral("秋季赛");
    EXPECT_THROW(book_->UpdateRace(changed.name, taken, ChangedResults), BookError);
    RaceSetup early = changed;
    early.closing = Local(1, 5, 0);
    EXPECT_THROW(book_->UpdateRace(changed.name, early, ChangedResults), BookError);
    EXPECT_EQ(book_->Race(changed.name).setup.closing, changed.closing);

    book_->RemoveSunTimes(changed.name, QDate(2024, 5, 1));
    book_->RemoveSunTimes(changed.name, QDate(2024, 5, 2));  // none entered: nothing to do
    EXPECT_TRUE(book_->Race(changed.name).sunTimes.empty());

    // Removing takes the arrivals along: a new race of the same name starts empty.
    book_->RemoveRace(changed.name);
    EXPECT_EQ(book_->Races().size(), 1u);
    AddRace("春季多日赛");
    EXPECT_EQ(book_->Race(changed.name).arrivals, 0);
    EXPECT_THROW(book_->RemoveRace(QStringLiteral("没有这场")), BookError);
}

TEST_F(BookTest, ImportsTellTheirProgressAndCancelWritesNothing)
{
    Seed();
    AddRace();
    book_->ImportArrivals(QStringLiteral("春季赛"), "ring,loft,arrival\nA0,甲舍,2024-05-01 07:00:00\n", false);
    std::optional<BookBytesKept> kept;
    kept.emplace(book_, path_);

    // Told after every row; stopped as the last one is written.
    std::vector<std::pair<int, int>> told;
    const auto stopAtTheLast = [&told](int done, int total) {
        told.emplace_back(done, total);
        return done < total;
    };
    EXPECT_THROW(book_->ImportPlaces("名称,经度,纬度\n新舍一,101,1\n甲舍,102,1\n新舍三,103,3\n", stopAtTheLast),
                 ImportCancelled);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    // Replacing drops A0 first; the cancel must bring it back.
    EXPECT_THROW(book_->ImportArrivals(QStringLiteral("春季赛"),
                                       "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 07:00:00\nA2,甲舍,2024-05-01 07:01:00\n",
                                       true, stopAtTheLast),
                 ImportCancelled);
    // Cancelled before the first row.
    EXPECT_THROW(book_->ImportPlaces("名称,经度,纬度\n新舍一,101,1\n", [](int, int) { return false; }),
                 ImportCancelled);
    kept.reset();

    int calls = 0;
    const ImportSummary summary = book_->ImportPlaces("名称,经度,纬度\n新舍一,101,1\n", [&calls](int, int) {
        ++calls;
        return true;
    });
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(BookTest, DataVersionMovesOnlyForOtherWriters)
{
    Seed();
    const qint64 first = book_->DataVersion();
    book_->AddPlace(Loft("乙舍", "102", "0"));
    EXPECT_EQ(book_->DataVersion(), first);
    Book other(path_);
    other.AddPlace(Loft("丙舍", "103", "0"));
    EXPECT_NE(book_->DataVersion(), first);
}

TEST_F(BookTest, ClosedBookKeepsItsWritesWhenADialogHasLookedAtItsFiles)
{
    Seed();
    book_->Close();
    // A file dialog showing the book's folder reads each file's first bytes
    // to tell its type; in this process that drops the locks of any open
    // connection on them.
    for (const QString& name : {path_, path_ + QStringLiteral("-wal"), path_ + QStringLiteral("-shm")}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            file.read(64);
    }
    // Another program writes and, when it believes it is the last one out,
    // folds the write-ahead log into the file and removes it.
    ASSERT_EQ(OtherProgram(path_, "INSERT INTO settings (key, value) VALUES ('other', 'program');"), QString());

    // Had this connection stayed open, it would write into the removed log,
    // where no other program finds it.
    book_->AddPlace(Loft("乙舍", "102", "0"));
    EXPECT_EQ(OtherProgram(path_, "SELECT count(*) FROM places;"), QStringLiteral("4"));
}

// What happens to the book's path while a window (or a long command) keeps
// it open.
struct PathChange {
    const char* name;
    enum class Kind { Deleted, ReplacedByItsCopy, ReplacedByAnotherBook, RenamedAway } kind;
};

void PrintTo(const PathChange& change, std::ostream* out)
{
    *out << change.name;
}

// Does to the book at `path` what `kind` says; `aside` is where a file put
// in its place is made, or where it is renamed to.
void ChangePath(PathChange::Kind kind, const QString& path, const QString& aside)
{
    switch (kind) {
    case PathChange::Kind::Deleted:
        ASSERT_TRUE(QFile::remove(path));
        break;
    case PathChange::Kind::ReplacedByItsCopy:
        // A backup put back over it: the same bytes, another file.
        ASSERT_TRUE(QFile::copy(path, aside));
        ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()), 0);
        break;
    case PathChange::Kind::ReplacedByAnotherBook:
        Book(aside).AddPlace(Loft("别的书库的鸽舍", "120", "30"));
        ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()), 0);
        break;
    case PathChange::Kind::RenamedAway:
        ASSERT_TRUE(QFile::rename(path, aside));
        break;
    }
}

// A book deleted while open and then closed (the window ended by SIGTERM
// after an `rm`): its -wal and -shm go with it, while side files put at
// those names by something else since stay as they are.
TEST_F(BookTest, DeletedBookTakesItsSideFilesAtClose)
{
    struct Case {
        const char* name;
        bool othersPutThere;  // the side files replaced by others' before the close
    };
    const Case cases[] = {
        {"deleted_book_left_its_wal_and_shm_at_the_path", false},
        {"side_files_put_there_since_are_not_ours_to_remove", true},
    };
    for (const Case& c : cases) {
        Seed();
        const QString wal = path_ + QStringLiteral("-wal");
        const QString shm = path_ + QStringLiteral("-shm");
        ASSERT_TRUE(QFile::exists(wal) && QFile::exists(shm)) << c.name;
        ASSERT_TRUE(QFile::remove(path_)) << c.name;
        if (c.othersPutThere) {
            for (const QString& side : {wal, shm}) {
                ASSERT_TRUE(QFile::remove(side)) << c.name;
                QFile other(side);
                ASSERT_TRUE(other.open(QIODevice::WriteOnly)) << c.name;
                other.write("another book's");
            }
        }
        book_.reset();
        for (const QString& side : {wal, shm}) {
            EXPECT_EQ(QFile::exists(side), c.othersPutThere) << c.name << ": " << side.toStdString();
            if (c.othersPutThere) {
                QFile other(side);
                EXPECT_TRUE(other.open(QIODevice::ReadOnly) && other.readAll() == "another book's") << c.name;
            }
        }
        for (const QString& side : {wal, shm})
            QFile::remove(side);
        Open();
    }
}

class BookPathChanges : public BookTest, public testing::WithParamInterface<PathChange> {};

TEST_P(BookPathChanges, RefuseEveryWriteAndLetReadsGoOn)
{
    Seed();
    const QString aside = dir_.filePath(QStringLiteral("aside.sqlite"));
    ChangePath(GetParam().kind, path_, aside);
    const QByteArray there = [this] {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }();
    const QString refusal = QStringLiteral("书库 %1 已被删除或换成了别的文件：这次的改动没有写入，"
                                           "请把书库放回原处，或重新打开它（窗口里用 文件 → 打开书库）再改")
                                .arg(path_);
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"AddPlace", [this] { book_->AddPlace(Loft("乙舍", "102", "0")); }},
        {"NewRace", [this] { AddRace(); }},
        {"SetPrecision", [this] { book_->SetPrecision(DistancePrecision::Decimetre); }},
        {"Compact", [this] { book_->Compact(); }},
        {"CopyTo", [this] { book_->CopyTo(dir_.filePath(QStringLiteral("copy.sqlite"))); }},
    };
    for (const auto& [name, write] : writes)
        ExpectRefused(std::string(name) + "_wrote_to_a_book_nobody_can_find_again", write, refusal);
    // What the window shows stays readable from the file it has open.
    EXPECT_EQ(book_->Places().size(), 3U);
    QFile file(path_);
    EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)"), there);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("copy.sqlite"))));
    // Let go of around a file dialog and taken up again, the book is still
    // the file it had: what the path names now is neither read, written,
    // nor made.
    book_->Close();
    ExpectRefused(
        "opened_again_over_what_the_path_names_now", [this] { book_->AddPlace(Loft("乙舍", "102", "0")); }, refusal);
    QFile after(path_);
    EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray("(none)"), there)
        << "copy_of_a_deleted_book_made_an_empty_book_at_its_path";
    // A book opened anew over the path is whatever the path names now.
    if (GetParam().kind == PathChange::Kind::ReplacedByAnotherBook) {
        Book other(path_);
        other.AddPlace(Loft("乙舍", "102", "0"));
        EXPECT_EQ(other.Places().size(), 2U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BookPathChanges,
    testing::Values(PathChange{"deleted_book_took_writes_into_the_unlinked_file", PathChange::Kind::Deleted},
                    PathChange{"restored_backup_lost_the_writes_made_after", PathChange::Kind::ReplacedByItsCopy},
                    PathChange{"another_book_put_in_its_place_lost_writes", PathChange::Kind::ReplacedByAnotherBook},
                    PathChange{"book_renamed_away_kept_taking_writes", PathChange::Kind::RenamedAway}),
    [](const testing::TestParamInfo<PathChange>& info) { return std::string(info.param.name); });

// The same changes while a write is under way: an import, its progress
// called from inside its transaction, had begun on the file and went on
// into it after it had gone from its path, reporting every row imported.
TEST_F(BookTest, WriteWhoseBookMovesBeforeItsCommitIsRolledBack)
{
    struct Import {
        const char* name;
        std::function<void(Book&, const ImportProgress&)> run;
    };
    const Import imports[] = {
        {"places",
         [](Book& book, const ImportProgress& progress) {
             book.ImportPlaces("名称,经度,纬度\n乙舍,102,0\n丙舍,103,0\n", progress);
         }},
        {"arrivals",
         [](Book& book, const ImportProgress& progress) {
             book.ImportArrivals(QStringLiteral("春季赛"),
                                 "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 08:00:00\nA2,甲舍,2024-05-01 08:01:00\n",
                                 false, progress);
         }},
        {"entries",
         [](Book& book, const ImportProgress& progress) {
             book.ImportEntries(QStringLiteral("春季赛"), "环号,鸽舍\nA1,甲舍\nA2,甲舍\n", false, progress);
         }},
    };
    const PathChange changes[] = {
        {"import_reported_done_into_a_deleted_book", PathChange::Kind::Deleted},
        {"import_reported_done_into_the_book_a_backup_replaced", PathChange::Kind::ReplacedByItsCopy},
        {"import_reported_done_into_the_book_another_replaced", PathChange::Kind::ReplacedByAnotherBook},
        {"import_reported_done_into_a_book_renamed_away", PathChange::Kind::RenamedAway},
    };
    // What a book holds, read by a connection of its own; "(none)" when the
    // path names nothing.
    const auto contents = [](const QString& path) {
        if (!QFileInfo::exists(path))
            return std::string("(none)");
        Book book(path, OpenMode::Read);
        const RaceInfo race = book.Races().empty() ? RaceInfo{} : book.Race(QStringLiteral("春季赛"));
        return std::to_string(book.Places().size()) + " places, " + std::to_string(race.arrivals) + " arrivals, "
               + std::to_string(race.entries) + " entries";
    };
    const auto bytesAt = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    for (const Import& import : imports)
        for (const PathChange& change : changes) {
            const std::string name = std::string(change.name) + "_" + import.name;
            SCOPED_TRACE(name);
            const QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("book.sqlite"));
            const QString aside = dir.filePath(QStringLiteral("aside.sqlite"));
            auto book = std::make_unique<Book>(path);
            Seed(*book);
            AddRace(*book);
            // Closed and opened again, the file is the whole book, and a
            // copy of it is a copy of the book.
            book.reset();
            book = std::make_unique<Book>(path);
            const std::string before = contents(path);
            QByteArray there;  // the bytes the path named once it had changed
            bool changed = false;
            const ImportProgress progress = [&](int done, int total) {
                if (done == total && !changed) {
                    changed = true;
                    ChangePath(change.kind, path, aside);
                    there = bytesAt(path);
                }
                return true;
            };
            ExpectRefused(name, [&] { import.run(*book, progress); }, MovedBookMessage(path));
            ASSERT_TRUE(changed);
            // Still the book it had open, to be read as it was.
            EXPECT_EQ(book->Places().size(), 3U);
            book.reset();
            // Neither the file at the path nor the one that was the book
            // took any of it, nor did the log left at the path reach the
            // file now there.
            EXPECT_EQ(bytesAt(path), there);
            switch (change.kind) {
            case PathChange::Kind::Deleted:
                EXPECT_EQ(contents(path), "(none)");
                break;
            case PathChange::Kind::ReplacedByItsCopy:
                EXPECT_EQ(contents(path), before);
                break;
            case PathChange::Kind::ReplacedByAnotherBook:
                EXPECT_EQ(contents(path), "1 places, 0 arrivals, 0 entries");
                break;
            case PathChange::Kind::RenamedAway:
                EXPECT_EQ(contents(path), "(none)");
                EXPECT_EQ(contents(aside), before);
                break;
            }
        }
}

TEST_F(BookTest, ExportsNeverLandOnTheBookOrOnWhatIsNotAFile)
{
    Seed();
    const QString folder = QFileInfo(path_).absolutePath();
    const auto at = [&folder](const char* name) { return folder + u'/' + QString::fromUtf8(name); };
    ASSERT_TRUE(QFile::link(path_, at("link.csv")));
    ASSERT_TRUE(QFile::link(at("nowhere"), at("dangling.csv")));
    ASSERT_EQ(::link(QFile::encodeName(path_).constData(), QFile::encodeName(at("hard.csv")).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(at("folder")));
    struct Case {
        const char* name;
        QString path;
        const char* message;  // as Said() fills it in
    };
    const Case cases[] = {
        {"the_book_was_replaced", path_, "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"the_book_by_a_dotted_path_was_replaced",
         folder + QStringLiteral("/../") + QFileInfo(folder).fileName() + QStringLiteral("/./")
             + QFileInfo(path_).fileName(),
         "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"a_link_to_the_book_was_followed", at("link.csv"), "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"a_hard_link_to_the_book_was_followed", at("hard.csv"), "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"the_write_ahead_log_was_replaced", path_ + QStringLiteral("-wal"), "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"the_shared_memory_file_was_replaced", path_ + QStringLiteral("-shm"),
         "不能写到 {file}：那是书库 {book} 的共享内存文件，请换一个文件名"},
        {"a_rollback_journal_not_there_yet", path_ + QStringLiteral("-journal"),
         "不能写到 {file}：那是书库 {book} 的回滚日志，请换一个文件名"},
        {"a_folder_was_replaced", at("folder"), "不能写到 {file}：那是一个文件夹，请给文件名"},
        {"a_device_was_replaced", QStringLiteral("/dev/null"), "不能写到 {file}：那不是普通文件（是设备、管道或套接字），请换一个文件名"},
        {"a_dangling_link_was_followed", at("dangling.csv"), "不能写到 {file}：那是一个指向不存在的文件的链接，请换一个文件名"},
        {"no_name", QString(), "没有给输出文件名"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.name, [&] { WriteOutputFile(c.path, "名次\r\n", path_); }, Said(c.message, c.path, path_));
    EXPECT_EQ(book_->Places().size(), 3u);
    EXPECT_TRUE(QFileInfo(at("link.csv")).isSymLink());
    EXPECT_TRUE(QFileInfo(at("folder")).isDir());
    EXPECT_FALSE(QFile::exists(path_ + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(at("nowhere")));

    // A folder that is not there: the reason in words, not the system's English.
    ExpectRefused(
        "written_into_a_folder_that_is_not_there", [&] { WriteOutputFile(at("没有这个文件夹/成绩.csv"), "x", path_); },
        QStringLiteral("写不了 %1：文件夹不存在").arg(at("没有这个文件夹/成绩.csv")));

    // An ordinary file is replaced, keeping its mode, and its owner when
    // root writes over someone else's file.
    const QString csv = at("成绩.csv");
    WriteOutputFile(csv, "old", path_);
    ASSERT_EQ(::chmod(QFile::encodeName(csv).constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(csv).constData(), 4321, 4322), 0);
    }
    WriteOutputFile(csv, "new", path_);
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(csv).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4322u);
    }
}

// A book opened through a link: SQLite keeps its -wal, -shm and -journal
// beside the file the link points to, and an output there replaced the log
// of the open book (its commits lost, its readers given I/O errors) or was
// written, said to be, and then deleted by SQLite.
TEST_F(BookTest, ExportsNeverLandOnTheSideFilesOfABookOpenedThroughALink)
{
    Seed();
    const QString folder = QFileInfo(path_).absolutePath();
    const auto at = [&folder](const char* name) { return folder + u'/' + QString::fromUtf8(name); };
    ASSERT_TRUE(QFile::link(path_, at("link.sqlite")));
    ASSERT_TRUE(QFile::link(folder, at("linked folder")));
    const QString real = path_;
    const struct {
        const char* name;
        QString book;  // the path the book was opened by
        QString path;
        const char* message;  // as Said() fills it in
    } cases[] = {
        {"log_of_the_linked_books_real_file_replaced", at("link.sqlite"), real + QStringLiteral("-wal"),
         "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"shared_memory_of_the_linked_books_real_file_replaced", at("link.sqlite"), real + QStringLiteral("-shm"),
         "不能写到 {file}：那是书库 {book} 的共享内存文件，请换一个文件名"},
        {"journal_of_the_linked_books_real_file_written_then_deleted", at("link.sqlite"),
         real + QStringLiteral("-journal"), "不能写到 {file}：那是书库 {book} 的回滚日志，请换一个文件名"},
        {"log_of_the_linked_books_real_file_by_a_linked_folder_replaced", at("link.sqlite"),
         at("linked folder/book.sqlite-wal"), "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"log_of_the_linked_books_real_file_by_a_hard_link_replaced", at("link.sqlite"), at("hard-wal.csv"),
         "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"log_of_a_book_opened_by_a_linked_folder_replaced", at("linked folder/book.sqlite"),
         real + QStringLiteral("-wal"), "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"the_linked_books_real_file_replaced", at("link.sqlite"), real,
         "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        // Another program may have the book open by another of its names:
        // its side files go by that name.
        {"log_of_the_book_by_another_hard_linked_name_replaced", at("hard.sqlite"), real + QStringLiteral("-wal"),
         "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"shared_memory_of_the_book_by_another_hard_linked_name_replaced", real, at("hard.sqlite-shm"),
         "不能写到 {file}：那是书库 {book} 的共享内存文件，请换一个文件名"},
        {"journal_of_the_book_by_another_hard_linked_name_written_then_deleted", real, at("hard.sqlite-journal"),
         "不能写到 {file}：那是书库 {book} 的回滚日志，请换一个文件名"},
    };
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(at("hard.sqlite")).constData()), 0);
    for (const auto& c : cases) {
        // SQLite refuses a second name of a file one process has open in
        // write-ahead mode; the check itself needs only the book's path.
        std::optional<Book> linked;
        if (!c.book.endsWith(QStringLiteral("hard.sqlite"))) {
            linked.emplace(c.book);
            linked->Places();
        }
        ASSERT_TRUE(QFile::exists(real + QStringLiteral("-wal"))) << c.name;
        QFile::remove(at("hard-wal.csv"));
        ASSERT_EQ(::link(QFile::encodeName(real + QStringLiteral("-wal")).constData(),
                         QFile::encodeName(at("hard-wal.csv")).constData()),
                  0);
        ExpectRefused(c.name, [&] { WriteOutputFile(c.path, "名次\r\n", c.book); }, Said(c.message, c.path, c.book));
    }
    QFile::remove(at("hard-wal.csv"));
    EXPECT_FALSE(QFile::exists(real + QStringLiteral("-journal")));
    EXPECT_EQ(book_->Places().size(), 3u);
    EXPECT_EQ(Book(at("link.sqlite"), OpenMode::Read).Places().size(), 3u);
}

// Another kongju importing holds the write lock for as long as the import
// runs; under write-ahead logging that keeps no reader waiting, and a
// writer that waits in vain says so in one line.
TEST_F(BookTest, AnotherProgramsImportBlocksNoReader)
{
    Seed();
    AddRace();
    QStringList seen;
    QElapsedTimer readers;
    const auto whileImporting = [&](int done, int) {
        if (done != 1)
            return true;
        readers.start();
        try {
            Book reader(path_, OpenMode::Read);
            seen << QString::number(reader.Places().size());
            seen << QString::number(ResultsOf(reader, QStringLiteral("春季赛")).unranked.size());
            Book window(path_, OpenMode::AsAllowed);
            seen << QString::number(window.Races().size());
        } catch (const BookError& error) {
            seen << QString::fromUtf8(error.what());
        }
        seen << (readers.elapsed() < 2000 ? QStringLiteral("at once") : QStringLiteral("waited"));
        try {
            Book writer(path_);
            writer.AddPlace(Loft("乙舍", "102", "0"));
            seen << QStringLiteral("wrote");
        } catch (const BookError& error) {
            seen << QString::fromUtf8(error.what());
        }
        return true;
    };
    book_->ImportArrivals(QStringLiteral("春季赛"),
                          "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nA2,甲舍,2024-05-01 07:01:00\n", false,
                          whileImporting);
    // The readers saw the book as it was before the import.
    ASSERT_EQ(seen.size(), 5) << seen.join(u'|').toStdString();
    EXPECT_EQ(seen.first(4), (QStringList{QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"),
                                          QStringLiteral("at once")}))
        << "another_import_blocked_readers_for_five_seconds: " << seen.join(u'|').toStdString();
    EXPECT_EQ(seen[4], QStringLiteral("书库 %1 正被另一个 kongju 使用：请等它做完（或关掉它）再试一次").arg(path_))
        << "waiting_writer_said_database_is_locked: " << seen[4].toStdString();
    EXPECT_EQ(book_->Places().size(), 3U);
    EXPECT_EQ(book_->Race(QStringLiteral("春季赛")).arrivals, 2);
}

// What may happen to the file when it is opened, for the commands that
// only read (Read), those that write (Create) and the window (AsAllowed).
// Tests run as root, whom file modes do not stop: a book is read-only when
// its owner's mode says so, whoever opens it.
// Arrivals by hand. Each change shows in the results and in the log with
// what the bird had before and after, the reason and the pinned time.
const QDateTime kLoggedAt(QDate(2024, 5, 2), QTime(1, 2, 3, 456), Qt::UTC);

struct HandChange {
    const char* name;
    std::function<QStringList(Book& book, const QString& race)> change;  // gives what the book says besides
    const char* ring;
    std::optional<std::pair<const char*, const char*>> result;  // loft, arrival text; empty: not in the results
    std::optional<std::pair<const char*, QDateTime>> before, after;
    const char* reason = "纸条上的时间抄错了";
    const char* note = nullptr;  // what the change says besides
};

void PrintTo(const HandChange& change, std::ostream* out)
{
    *out << change.name;
}

class HandChanges : public BookTest, public testing::WithParamInterface<HandChange> {
protected:
    // 甲舍's A1 imported at 07:00; 乙舍 in the book too.
    QString Race()
    {
        Seed();
        book_->AddPlace(Loft("乙舍", "102", "0"));
        AddRace();
        const QString race = QStringLiteral("春季赛");
        book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
        book_->SetClock([] { return kLoggedAt; });
        return race;
    }
};

TEST_P(HandChanges, ShowInTheResultsAndTheLog)
{
    const HandChange& c = GetParam();
    const QString race = Race();
    EXPECT_EQ(c.change(*book_, race), c.note ? QStringList{QString::fromUtf8(c.note)} : QStringList());
    // What another kongju reads from the file.
    book_.reset();
    Open();
    const ResultSheet sheet = ResultsOf(*book_, race);
    std::optional<SheetRow> found;
    for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked})
        for (const SheetRow& row : *rows)
            if (row.ring == QString::fromUtf8(c.ring))
                found = row;
    ASSERT_EQ(found.has_value(), c.result.has_value());
    if (found) {
        EXPECT_EQ(found->loft, QString::fromUtf8(c.result->first));
        EXPECT_EQ(ResultCellText(sheet, *found, ResultColumn::Arrival), QString::fromUtf8(c.result->second));
    }
    const std::vector<ArrivalChange> log = book_->ArrivalChanges(race);
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(sheet.changes.size(), 1);
    for (const ArrivalChange& change : {log[0], sheet.changes[0]}) {
        EXPECT_EQ(change.changed, kLoggedAt);
        EXPECT_EQ(change.changed.timeSpec(), Qt::UTC);
        EXPECT_EQ(change.ring, QString::fromUtf8(c.ring));
        EXPECT_EQ(change.reason, QString::fromUtf8(c.reason).trimmed());
        EXPECT_EQ(change.oldLoft.has_value(), c.before.has_value());
        EXPECT_EQ(change.oldArrival.has_value(), c.before.has_value());
        if (c.before && change.oldLoft && change.oldArrival) {
            EXPECT_EQ(*change.oldLoft, QString::fromUtf8(c.before->first));
            EXPECT_EQ(*change.oldArrival, c.before->second);
            EXPECT_EQ(change.oldArrival->time().msec(), c.before->second.time().msec());
        }
        EXPECT_EQ(change.newLoft.has_value(), c.after.has_value());
        EXPECT_EQ(change.newArrival.has_value(), c.after.has_value());
        if (c.after && change.newLoft && change.newArrival) {
            EXPECT_EQ(*change.newLoft, QString::fromUtf8(c.after->first));
            EXPECT_EQ(*change.newArrival, c.after->second);
            EXPECT_EQ(change.newArrival->time().msec(), c.after->second.time().msec());
        }
    }
    // ArrivalOf gives the window what the results give.
    const std::optional<ArrivalRow> stored = book_->ArrivalOf(race, QString::fromUtf8(c.ring));
    ASSERT_EQ(stored.has_value(), c.after.has_value());
    if (stored) {
        EXPECT_EQ(stored->loft, QString::fromUtf8(c.after->first));
        EXPECT_EQ(stored->arrival, c.after->second);
    }
}

QDateTime LocalMs(int hour, int minute, int second, int ms)
{
    return {QDate(2024, 5, 1), QTime(hour, minute, second, ms), kShanghai};
}

// The changes the table makes, each with the reason it gives.
using Change = std::function<QStringList(Book& book, const QString& race)>;

Change Adding(const char* ring, const char* loft, const QDateTime& at, const char* reason = "纸条上的时间抄错了")
{
    return [=](Book& book, const QString& race) {
        return book.AddArrival(race, QString::fromUtf8(ring), QString::fromUtf8(loft), at, QString::fromUtf8(reason));
    };
}

Change Editing(const char* loft, const std::optional<QDateTime>& at)
{
    return [=](Book& book, const QString& race) {
        return book.EditArrival(race, QStringLiteral("A1"), loft ? std::optional(QString::fromUtf8(loft)) : std::nullopt,
                                at, QStringLiteral("纸条上的时间抄错了"));
    };
}


INSTANTIATE_TEST_SUITE_P(
    Cases, HandChanges,
    testing::Values(
        HandChange{"added_with_ms", Adding(" B2 ", "乙舍", LocalMs(8, 0, 0, 250)), "B2",
                   std::pair("乙舍", "2024-05-01 08:00:00.250"), std::nullopt, std::pair("乙舍", LocalMs(8, 0, 0, 250))},
        HandChange{"added_at_a_loft_not_in_the_book_stays_unranked",
                   Adding("C3", "外来舍", Local(1, 9, 0), "  纸条上的时间抄错了 "), "C3",
                   std::pair("外来舍", "2024-05-01 09:00:00"), std::nullopt, std::pair("外来舍", Local(1, 9, 0)),
                   " 纸条上的时间抄错了 ", "注意：鸽舍“外来舍”不在地点库，这羽鸽子成绩里不排名"},
        HandChange{"added_in_another_zone_is_kept_in_the_races",
                   Adding("B2", "乙舍", QDateTime(QDate(2024, 5, 1), QTime(0, 30), Qt::UTC)), "B2",
                   std::pair("乙舍", "2024-05-01 08:30:00"), std::nullopt, std::pair("乙舍", Local(1, 8, 30))},
        HandChange{"edit_loft", Editing("乙舍", std::nullopt), "A1", std::pair("乙舍", "2024-05-01 07:00:00"),
                   std::pair("甲舍", Local(1, 7, 0)), std::pair("乙舍", Local(1, 7, 0))},
        HandChange{"edit_to_a_loft_not_in_the_book_said_nothing", Editing("外来舍", std::nullopt), "A1",
                   std::pair("外来舍", "2024-05-01 07:00:00"), std::pair("甲舍", Local(1, 7, 0)),
                   std::pair("外来舍", Local(1, 7, 0)), "纸条上的时间抄错了",
                   "注意：鸽舍“外来舍”不在地点库，这羽鸽子成绩里不排名"},
        HandChange{"edit_time_with_ms", Editing(nullptr, LocalMs(7, 0, 0, 123)), "A1",
                   std::pair("甲舍", "2024-05-01 07:00:00.123"), std::pair("甲舍", Local(1, 7, 0)),
                   std::pair("甲舍", LocalMs(7, 0, 0, 123))},
        HandChange{"edit_both", Editing(" 乙舍", Local(1, 7, 30)), "A1", std::pair("乙舍", "2024-05-01 07:30:00"),
                   std::pair("甲舍", Local(1, 7, 0)), std::pair("乙舍", Local(1, 7, 30))},
        HandChange{"edit_giving_the_same_loft_and_a_new_time", Editing("甲舍", Local(1, 7, 1)), "A1",
                   std::pair("甲舍", "2024-05-01 07:01:00"), std::pair("甲舍", Local(1, 7, 0)),
                   std::pair("甲舍", Local(1, 7, 1))},
        HandChange{"removed",
                   [](Book& book, const QString& race) {
                       book.RemoveArrival(race, QStringLiteral("A1"), QStringLiteral("纸条上的时间抄错了"));
                       return QStringList();
                   },
                   "A1", std::nullopt, std::pair("甲舍", Local(1, 7, 0)), std::nullopt}),
    [](const testing::TestParamInfo<HandChange>& info) { return std::string(info.param.name); });

// The log keeps every change in the order made, across the three kinds;
// removing the race takes it along.
TEST_F(BookTest, ArrivalChangesGrowInTheOrderMadeAndGoWithTheirRace)
{
    Seed();
    AddRace();
    AddRace("秋季赛");
    const QString race = QStringLiteral("春季赛");
    int tick = 0;
    book_->SetClock([&tick] { return kLoggedAt.addMSecs(++tick); });
    const QString why = QStringLiteral("漏记");
    book_->AddArrival(race, QStringLiteral("A1"), QStringLiteral("甲舍"), Local(1, 7, 0), why);
    book_->EditArrival(race, QStringLiteral("A1"), std::nullopt, Local(1, 7, 5), why);
    book_->AddArrival(QStringLiteral("秋季赛"), QStringLiteral("A1"), QStringLiteral("甲舍"), Local(1, 7, 0), why);
    book_->RemoveArrival(race, QStringLiteral("A1"), why);
    book_->AddArrival(race, QStringLiteral("A1"), QStringLiteral("甲舍"), Local(1, 7, 9), why);
    const std::vector<ArrivalChange> log = book_->ArrivalChanges(race);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].changed, kLoggedAt.addMSecs(1));
    EXPECT_EQ(log[1].changed, kLoggedAt.addMSecs(2));
    EXPECT_EQ(log[2].changed, kLoggedAt.addMSecs(4));
    EXPECT_FALSE(log[2].newLoft);
    EXPECT_EQ(log[3].newArrival, Local(1, 7, 9));
    EXPECT_EQ(book_->ArrivalChanges(QStringLiteral("秋季赛")).size(), 1u);
    // A bird added by hand comes after the imported ones, as a later file's would.
    book_->ImportArrivals(QStringLiteral("秋季赛"), "ring,loft,arrival\nZ9,外来舍,2024-05-01 07:00:00\n", false);
    book_->AddArrival(QStringLiteral("秋季赛"), QStringLiteral("Y8"), QStringLiteral("外来舍"), Local(1, 7, 0), why);
    const ResultSheet autumn = ResultsOf(*book_, QStringLiteral("秋季赛"));
    ASSERT_EQ(autumn.unranked.size(), 2);
    EXPECT_EQ(autumn.unranked[0].ring, QStringLiteral("Z9"));
    EXPECT_EQ(autumn.unranked[1].ring, QStringLiteral("Y8"));
    EXPECT_THROW(book_->ArrivalChanges(QStringLiteral("没有这场")), BookError);
    book_->RemoveRace(race);
    EXPECT_EQ(OtherProgram(path_, "SELECT count(*) FROM arrival_changes"), QStringLiteral("2"));
}

// A hand change the book cannot take is refused in one line and changes
// nothing, the log included.
TEST_F(BookTest, RefusedHandChangesLeaveTheBookByteIdentical)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00.500\n", false);
    book_->SetClockCheck(race, {QStringLiteral("甲舍"), Local(1, 5, 0), Local(1, 12, 0), 1400});
    book_->AddArrival(race, QStringLiteral("B1"), QStringLiteral("乙舍"), Local(1, 7, 0), QStringLiteral("漏记"));
    std::optional<BookBytesKept> kept;
    kept.emplace(book_, path_);
    const QString why = QStringLiteral("漏记");
    const QString ring = QStringLiteral("A1");
    const QString loft = QStringLiteral("甲舍");
    struct Case {
        const char* name;
        std::function<void(Book&)> change;
        const char* words;  // the whole line
    };
    const Case refused[] = {
        {"no_reason", [&](Book& book) { book.AddArrival(race, QStringLiteral("C1"), loft, Local(1, 8, 0), {}); },
         "须写明更正原因"},
        {"blank_reason",
         [&](Book& book) { book.RemoveArrival(race, ring, QStringLiteral(" \u3000 ")); }, "须写明更正原因"},
        {"reason_with_a_line_break",
         [&](Book& book) { book.RemoveArrival(race, ring, QStringLiteral("漏记\n第二行")); },
         "更正原因有控制字符 U+000A（换行、制表符之类不能用）"},
        {"reason_with_an_escape",
         [&](Book& book) { book.EditArrival(race, ring, std::nullopt, Local(1, 8, 0), QStringLiteral("\x1b[2J")); },
         "更正原因有控制字符 U+001B（换行、制表符之类不能用）"},
        {"reason_with_a_line_separator_was_taken",
         [&](Book& book) { book.RemoveArrival(race, ring, QStringLiteral("漏记\u2028第二行")); },
         "更正原因有控制字符 U+2028（换行、制表符之类不能用）"},
        {"replacing_import_would_undo_logged_changes_silently",
         [&](Book& book) { book.ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", true); },
         "比赛“春季赛”已有 1 条更正记录，不能整批替换它的归巢记录：替换会撤掉这些更正而不留记录。"
         "请逐条更正，或不替换、只导入新的环号"},
        {"reason_of_201_characters",
         [&](Book& book) { book.RemoveArrival(race, ring, QString(201, u'因')); }, "更正原因有 201 个字，最多 200 个"},
        {"edit_of_a_ring_not_clocked",
         [&](Book& book) { book.EditArrival(race, QStringLiteral("Z9"), loft, std::nullopt, why); },
         "比赛“春季赛”没有环号“Z9”的归巢记录"},
        {"remove_of_a_ring_not_clocked",
         [&](Book& book) { book.RemoveArrival(race, QStringLiteral("Z9"), why); },
         "比赛“春季赛”没有环号“Z9”的归巢记录"},
        {"add_of_a_ring_already_clocked",
         [&](Book& book) { book.AddArrival(race, QStringLiteral(" A1"), loft, Local(1, 8, 0), why); },
         "比赛“春季赛”已有环号“A1”的归巢记录；要改它请更正，不要再添加"},
        {"add_before_the_release",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("C1"), loft, Local(1, 5, 59, 59), why); },
         "归巢时间 2024-05-01 05:59:59 早于比赛“春季赛”的司放时间 2024-05-01 06:00:00；请检查归巢时间"},
        {"edit_to_before_the_release",
         [&](Book& book) { book.EditArrival(race, QStringLiteral("B1"), std::nullopt, Local(1, 5, 0), why); },
         "归巢时间 2024-05-01 05:00:00 早于比赛“春季赛”的司放时间 2024-05-01 06:00:00；请检查归巢时间"},
        {"add_outside_the_lofts_clock_check",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("C1"), loft, Local(1, 12, 0, 1), why); },
         "鸽舍“甲舍”的 C1 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"},
        {"edit_onto_a_loft_whose_check_the_time_is_outside",
         [&](Book& book) { book.EditArrival(race, QStringLiteral("B1"), loft, Local(1, 13, 0), why); },
         "鸽舍“甲舍”的 B1 归巢时间不在时钟校准和核对之间，修正不了；请检查校准和核对时间"},
        {"unknown_race",
         [&](Book& book) { book.AddArrival(QStringLiteral("没有这场"), QStringLiteral("C1"), loft, Local(1, 8, 0), why); },
         "没有比赛“没有这场”"},
        {"edit_with_no_change",
         [&](Book& book) { book.EditArrival(race, ring, QStringLiteral(" 甲舍 "), LocalMs(7, 0, 0, 500), why); },
         "环号“A1”的鸽舍和归巢时间都和原来一样，没有改动"},
        {"edit_with_nothing_given",
         [&](Book& book) { book.EditArrival(race, ring, std::nullopt, std::nullopt, why); },
         "环号“A1”的鸽舍和归巢时间都和原来一样，没有改动"},
        {"ring_with_a_control_character",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("C\t1"), loft, Local(1, 8, 0), why); },
         "环号有控制字符 U+0009（换行、制表符之类不能用）"},
        // Printed exactly as the A1 entered, yet another bird.
        {"ring_with_a_soft_hyphen_was_another_bird",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("A\u00AD1"), loft, Local(1, 8, 0), why); },
         "环号第 2 个字是看不见的字符 U+00AD（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"ring_with_a_mongolian_vowel_separator",
         [&](Book& book) { book.RemoveArrival(race, QStringLiteral("A1\u180E"), why); },
         "环号第 3 个字是看不见的字符 U+180E（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"loft_with_an_arabic_letter_mark",
         [&](Book& book) { book.EditArrival(race, ring, QStringLiteral("甲舍\u061C"), std::nullopt, why); },
         "鸽舍名称第 3 个字是看不见的字符 U+061C（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"reason_of_a_hangul_filler_alone",
         [&](Book& book) { book.RemoveArrival(race, ring, QStringLiteral("\u3164")); },
         "更正原因第 1 个字是看不见的字符 U+3164（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"loft_with_a_no_break_space_printed_as_another",
         [&](Book& book) { book.EditArrival(race, ring, QStringLiteral("甲\u00A0舍"), std::nullopt, why); },
         "鸽舍名称第 2 个字是特殊空格 U+00A0（不间断空格之类，请换成普通空格）"},
        {"ring_with_a_combining_grapheme_joiner",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("A\u034F1"), loft, Local(1, 8, 0), why); },
         "环号第 2 个字是看不见的字符 U+034F（软连字符、零宽空格、文字方向符、韩文填充符之类不能用）"},
        {"add_of_a_full_width_ring_already_clocked",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("\uFF21\uFF11"), loft, Local(1, 8, 0), why); },
         "比赛“春季赛”已有环号“A1”的归巢记录；要改它请更正，不要再添加"},
        {"empty_loft",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("C1"), QStringLiteral("  "), Local(1, 8, 0), why); },
         "鸽舍名称是空的"},
        {"loft_of_65_characters",
         [&](Book& book) { book.EditArrival(race, ring, QString(65, u'舍'), std::nullopt, why); },
         "鸽舍名称有 65 个字，最多 64 个"},
        {"invalid_time",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("C1"), loft, QDateTime(), why); },
         "归巢时间无效；请写成 yyyy-MM-dd HH:mm:ss"},
        {"year_beyond_what_a_time_is_read_as", [&](Book& book) {
             book.AddArrival(race, QStringLiteral("C1"), loft, QDateTime(QDate(12024, 5, 1), QTime(7, 0), kShanghai), why);
         }, "“12024-05-01 07:00:00”不是日期时间（写作 yyyy-MM-dd HH:mm:ss 或 yyyy/M/d H:mm:ss）"},
    };
    for (const Case& c : refused)
        ExpectRefused(c.name, [&] { c.change(*book_); }, QString::fromUtf8(c.words));
    // Two hundred characters is a reason.
    EXPECT_EQ(book_->ArrivalChanges(race).size(), 1u);
    kept.reset();
    book_->RemoveArrival(race, ring, QString(200, u'因'));
    EXPECT_EQ(book_->ArrivalChanges(race).back().reason.size(), 200);

    // A read-only book: every hand change refused, and compacting it too.
    book_.reset();
    kept.emplace(book_, path_);
    ASSERT_TRUE(QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        Book readOnly(path_, OpenMode::AsAllowed);
        ASSERT_TRUE(readOnly.readOnly());
        const QString refusal =
            QStringLiteral("书库 %1 是只读的，不能修改：请把它和它所在的文件夹改为可写，再试一次").arg(path_);
        const std::function<void()> writes[] = {
            [&] { readOnly.AddArrival(race, QStringLiteral("C1"), loft, Local(1, 8, 0), why); },
            [&] { readOnly.EditArrival(race, QStringLiteral("B1"), loft, std::nullopt, why); },
            [&] { readOnly.RemoveArrival(race, QStringLiteral("B1"), why); },
            [&] { readOnly.Compact(); },
        };
        for (const auto& write : writes)
            ExpectRefused("wrote_to_a_read_only_book", write, refusal);
        EXPECT_EQ(readOnly.ArrivalChanges(race).size(), 2u);
        EXPECT_TRUE(readOnly.ArrivalOf(race, QStringLiteral("B1")));
        // A read-only book can still be copied, to a book that may be written.
        const QString copy = dir_.filePath(QStringLiteral("可写副本.sqlite"));
        readOnly.CopyTo(copy);
        Book copied(copy);
        EXPECT_EQ(copied.ArrivalChanges(race).size(), 2u);
        copied.RemoveArrival(race, QStringLiteral("B1"), why);
    }
    kept.reset();
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

// Every file in `folder` by name.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::Dirs);
}

// A copy taken while the book is open is a whole book with the same
// results; a copy that cannot be made leaves nothing behind.
TEST_F(BookTest, CopyIsAWholeBookOrNothing)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00.250\n", false);
    book_->AddArrival(race, QStringLiteral("B1"), QStringLiteral("甲舍"), Local(1, 7, 1), QStringLiteral("漏记"));
    const QString copy = dir_.filePath(QStringLiteral("副本.sqlite"));
    // A new file gets a new file's mode; one that was there keeps its own.
    const QString fresh = dir_.filePath(QStringLiteral("新副本.sqlite"));
    const mode_t mask = ::umask(022);
    book_->CopyTo(fresh);
    ::umask(mask);
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0644u) << "copy_kept_the_private_mode_of_its_temporary_file";
    QFile::remove(fresh);
    WriteWholeFile(copy, "old");
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    book_->CopyTo(copy);
    const auto texts = [](const ResultSheet& sheet) {
        QStringList rows;
        for (const SheetRow& row : sheet.ranked)
            rows << row.ring + u' ' + ResultCellText(sheet, row, ResultColumn::Arrival) + u' '
                 + ResultCellText(sheet, row, ResultColumn::Speed);
        for (const ArrivalChange& change : sheet.changes)
            rows << ChangeCells(change).join(u'|');
        return rows;
    };
    {
        Book copied(copy, OpenMode::Read);
        EXPECT_EQ(texts(ResultsOf(copied, race)), texts(ResultsOf(*book_, race)));
        EXPECT_EQ(ResultsOf(copied, race).ranked.size(), 2);
    }
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const QString sub = dir_.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString readOnlyFolder = dir_.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(readOnlyFolder));
    ASSERT_TRUE(QFile::setPermissions(readOnlyFolder, QFile::ReadOwner | QFile::ExeOwner));
    const QString link = dir_.filePath(QStringLiteral("link.sqlite"));
    ASSERT_TRUE(QFile::link(path_, link));
    const struct {
        const char* name;
        QString target;
        const char* message;  // as Said() fills it in
    } refused[] = {
        {"the_book_itself", path_, "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"the_book_through_a_link", link, "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"the_book_spelled_with_dots", dir_.path() + QStringLiteral("/./folder/../book.sqlite"),
         "不能写到 {file}：那是书库 {book} 本身，请换一个文件名"},
        {"the_books_write_ahead_log", path_ + QStringLiteral("-wal"), "不能写到 {file}：那是书库 {book} 的预写日志，请换一个文件名"},
        {"a_folder", sub, "不能写到 {file}：那是一个文件夹，请给文件名"},
        {"a_read_only_folder", readOnlyFolder + QStringLiteral("/副本.sqlite"), "不能复制到 {file}：文件夹不可写，请换一个文件夹"},
        {"a_folder_not_there", dir_.filePath(QStringLiteral("没有/副本.sqlite")), "不能复制到 {file}：文件夹不存在"},
        {"a_place_the_system_lets_nobody_write", QStringLiteral("/proc/kongju-副本.sqlite"),
         "不能复制到 {file}：文件夹不可写，请换一个文件夹"},
        {"no_name", QString(), "没有给输出文件名"},
    };
    std::optional<BookBytesKept> kept;
    kept.emplace(book_, path_);
    const QStringList files = FilesIn(dir_.path());
    for (const auto& c : refused) {
        ExpectRefused(c.name, [&] { book_->CopyTo(c.target); }, Said(c.message, c.target, path_));
        EXPECT_EQ(FilesIn(dir_.path()), files) << c.name;
        EXPECT_TRUE(FilesIn(readOnlyFolder).isEmpty()) << c.name;
    }
    QFile::setPermissions(readOnlyFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kept.reset();
}

// A big race removed leaves its pages free in the file until the book is
// compacted; the other races keep their results.
TEST_F(BookTest, CompactGivesBackWhatARemovedRaceTook)
{
    Seed();
    AddRace();
    AddRace("大赛");
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false);
    book_->AddArrival(race, QStringLiteral("B1"), QStringLiteral("甲舍"), Local(1, 7, 1), QStringLiteral("漏记"));
    QByteArray csv = "ring,loft,arrival\n";
    for (int i = 0; i < 5000; ++i)
        csv += "CHN2024-01-" + QByteArray::number(100000 + i) + ",某个很远的鸽舍,2024-05-01 09:00:00\n";
    book_->ImportArrivals(QStringLiteral("大赛"), csv, false);
    book_->RemoveRace(QStringLiteral("大赛"));
    const ResultSheet sheet = ResultsOf(*book_, race);
    book_.reset();
    const qint64 removed = ClosedBookBytes(path_).size();
    Open();
    book_->Compact();
    book_.reset();
    const qint64 compacted = ClosedBookBytes(path_).size();
    EXPECT_LT(compacted * 2, removed) << compacted << " of " << removed;
    Open();
    const ResultSheet after = ResultsOf(*book_, race);
    ASSERT_EQ(after.ranked.size(), sheet.ranked.size());
    EXPECT_EQ(ResultCellText(after, after.ranked[1], ResultColumn::Arrival),
              ResultCellText(sheet, sheet.ranked[1], ResultColumn::Arrival));
    EXPECT_EQ(after.changes.size(), 1);
}

struct Opening {
    const char* name;
    enum class Disk {
        Nothing,
        EmptyFile,
        Book,
        ReadOnlyBook,
        BookInReadOnlyFolder,
        Fifo,
        Folder,
        LinkToBook,    // the path is a link to a book beside it, real.sqlite
        DanglingLink,  // the path is a link to real.sqlite, which is not there
    } disk;
    const char* path;
    OpenMode mode;
    const char* errorHas;  // nullptr: opens
    bool readOnly = false;
};

void PrintTo(const Opening& opening, std::ostream* out)
{
    *out << opening.name;
}

class OpeningTheBook : public testing::TestWithParam<Opening> {
protected:
    void TearDown() override
    {
        QFile::setPermissions(dir_.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Every file under the folder with its bytes.
    QMap<QString, QByteArray> Disk() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            // Opening a pipe to read it would wait for a writer.
            if (!QFileInfo(name).isFile() && !QFileInfo(name).isDir()) {
                files.insert(name, QByteArray("(no file)"));
                continue;
            }
            QFile file(name);
            files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)"));
        }
        return files;
    }

    QTemporaryDir dir_;
};

TEST_P(OpeningTheBook, ChangesNothingItMayNot)
{
    const Opening& c = GetParam();
    // A device is named by its own path.
    const QString path = c.path[0] == '/' ? QString::fromUtf8(c.path) : dir_.filePath(QString::fromUtf8(c.path));
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QString real = dir_.filePath(QStringLiteral("real.sqlite"));
    switch (c.disk) {
    case Opening::Disk::Nothing:
        break;
    case Opening::Disk::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Opening::Disk::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Opening::Disk::LinkToBook:
        Book(real).AddPlace(Loft("甲舍", "101", "0"));
        ASSERT_TRUE(QFile::link(real, path));
        break;
    case Opening::Disk::DanglingLink:
        ASSERT_TRUE(QFile::link(real, path));
        break;
    case Opening::Disk::EmptyFile:
        QFile(path).open(QIODevice::WriteOnly);
        break;
    case Opening::Disk::Book:
    case Opening::Disk::ReadOnlyBook:
    case Opening::Disk::BookInReadOnlyFolder: {
        QDir().mkpath(QFileInfo(path).absolutePath());
        Book(path).AddPlace(Loft("甲舍", "101", "0"));
        if (c.disk == Opening::Disk::ReadOnlyBook) {
            ASSERT_TRUE(QFile::setPermissions(path, readOnly));
        }
        if (c.disk == Opening::Disk::BookInReadOnlyFolder) {
            ASSERT_TRUE(QFile::setPermissions(QFileInfo(path).absolutePath(), readOnly | QFile::ExeOwner));
        }
        break;
    }
    }
    const QMap<QString, QByteArray> before = Disk();
    const bool hadBook = c.disk == Opening::Disk::Book || c.disk == Opening::Disk::ReadOnlyBook
                         || c.disk == Opening::Disk::BookInReadOnlyFolder || c.disk == Opening::Disk::LinkToBook;
    try {
        Book book(path, c.mode);
        EXPECT_EQ(c.errorHas, nullptr) << "opened";
        EXPECT_EQ(book.readOnly(), c.readOnly);
        if (hadBook) {
            ASSERT_EQ(book.Places().size(), 1U);
            EXPECT_EQ(book.Places()[0].name, QStringLiteral("甲舍"));
        }
        if (c.readOnly) {
            ExpectRefused(
                "wrote_to_a_read_only_book", [&] { book.AddPlace(Loft("乙舍", "102", "0")); },
                QStringLiteral("书库 %1 是只读的，不能修改：请把它和它所在的文件夹改为可写，再试一次").arg(path));
        } else if (c.mode != OpenMode::Read) {
            book.AddPlace(Loft("乙舍", "102", "0"));
            EXPECT_EQ(book.Places().size(), hadBook ? 2U : 1U);
        }
    } catch (const BookError& error) {
        ASSERT_NE(c.errorHas, nullptr) << error.what();
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(path) && message.contains(QString::fromUtf8(c.errorHas))) << error.what();
    }
    // Only a writer changes anything, and a read-only file not even that:
    // no folder, no file, no write-ahead log or its index left beside it.
    if (c.mode == OpenMode::Read || c.readOnly || c.errorHas) {
        EXPECT_EQ(Disk(), before);
    }
    // Nor beside a path outside the folder, such as a device's.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        EXPECT_FALSE(QFileInfo::exists(path + QString::fromUtf8(side))) << side;
    }
    // Through a link the book itself is written, and the link stays a link.
    if (c.disk == Opening::Disk::LinkToBook) {
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(Book(real, OpenMode::Read).Places().size(), c.mode == OpenMode::Read ? 1U : 2U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningTheBook,
    testing::Values(
        Opening{"missing_book_path_was_created_silently", Opening::Disk::Nothing, "typo/x/b.sqlite", OpenMode::Read,
                "不存在"},
        Opening{"missing_book_in_its_folder_read", Opening::Disk::Nothing, "b.sqlite", OpenMode::Read, "不存在"},
        Opening{"missing_folder_was_made_for_a_write", Opening::Disk::Nothing, "typo/x/b.sqlite", OpenMode::Create,
                "文件夹"},
        Opening{"missing_folder_was_made_for_the_window", Opening::Disk::Nothing, "typo/x/b.sqlite",
                OpenMode::AsAllowed, "文件夹"},
        Opening{"new_book_in_its_folder", Opening::Disk::Nothing, "b.sqlite", OpenMode::Create, nullptr},
        Opening{"empty_file_read", Opening::Disk::EmptyFile, "b.sqlite", OpenMode::Read, "空文件"},
        Opening{"empty_file_written", Opening::Disk::EmptyFile, "b.sqlite", OpenMode::Create, nullptr},
        Opening{"book_read", Opening::Disk::Book, "b.sqlite", OpenMode::Read, nullptr},
        Opening{"read_only_book_could_not_be_listed", Opening::Disk::ReadOnlyBook, "b.sqlite", OpenMode::Read, nullptr,
                true},
        Opening{"read_only_folder_could_not_be_listed", Opening::Disk::BookInReadOnlyFolder, "ro/b.sqlite",
                OpenMode::Read, nullptr, true},
        Opening{"read_only_book_written", Opening::Disk::ReadOnlyBook, "b.sqlite", OpenMode::Create, "只读"},
        Opening{"read_only_folder_written", Opening::Disk::BookInReadOnlyFolder, "ro/b.sqlite", OpenMode::Create,
                "只读"},
        Opening{"read_only_book_in_the_window", Opening::Disk::ReadOnlyBook, "b.sqlite", OpenMode::AsAllowed,
                nullptr, true},
        Opening{"read_only_folder_in_the_window", Opening::Disk::BookInReadOnlyFolder, "ro/b.sqlite",
                OpenMode::AsAllowed, nullptr, true},
        Opening{"writable_book_in_the_window", Opening::Disk::Book, "b.sqlite", OpenMode::AsAllowed, nullptr},
        Opening{"device_as_book_left_a_journal_beside_it", Opening::Disk::Nothing, "/dev/full", OpenMode::Create,
                "不是普通文件"},
        Opening{"device_read_as_book", Opening::Disk::Nothing, "/dev/null", OpenMode::Read, "不是普通文件"},
        Opening{"fifo_as_book_was_opened_by_sqlite", Opening::Disk::Fifo, "p.sqlite", OpenMode::Create,
                "不是普通文件"},
        Opening{"fifo_in_the_window", Opening::Disk::Fifo, "p.sqlite", OpenMode::AsAllowed, "不是普通文件"},
        Opening{"folder_as_book", Opening::Disk::Folder, "d.sqlite", OpenMode::Create, "文件夹"},
        Opening{"link_to_the_book_written", Opening::Disk::LinkToBook, "link.sqlite", OpenMode::Create, nullptr},
        Opening{"link_to_the_book_read", Opening::Disk::LinkToBook, "link.sqlite", OpenMode::Read, nullptr},
        Opening{"dangling_link_made_a_book_where_it_pointed", Opening::Disk::DanglingLink, "link.sqlite",
                OpenMode::Create, "不存在"},
        Opening{"dangling_link_read", Opening::Disk::DanglingLink, "link.sqlite", OpenMode::Read, "不存在"}),
    [](const testing::TestParamInfo<Opening>& info) { return std::string(info.param.name); });

// A race in a zone with summer time, on the night the clocks go back: a
// local time of the hour that comes twice is its first coming wherever it
// enters the book (Qt's own QDateTime gives the second), and an imported
// time the clocks skip is refused naming it.
struct TwiceTime {
    const char* name;
    enum class Where { Release, Closing, Import, Hand } where;
    const char* text;
    const char* utc;  // nullptr: refused
};

void PrintTo(const TwiceTime& time, std::ostream* out)
{
    *out << time.name;
}

class ClockChangeNight : public BookTest, public testing::WithParamInterface<TwiceTime> {};

TEST_P(ClockChangeNight, TakesTheFirstComingAndRefusesSkippedTimes)
{
    const TwiceTime& c = GetParam();
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const LocalStamp stamp = ReadLocalStamp(c.text);
    // What a window's date and time field gives: Qt's reading of the text.
    const QDateTime typed(stamp.date, stamp.time, berlin);
    Seed();
    RaceSetup race;
    race.name = QStringLiteral("秋季赛");
    race.releasePlace = QStringLiteral("司放地");
    race.zone = berlin;
    race.release = c.where == TwiceTime::Where::Release ? typed : QDateTime({2026, 10, 25}, {0, 30}, berlin);
    if (c.where == TwiceTime::Where::Closing)
        race.closing = typed;
    book_->NewRace(race);
    const QString file = QStringLiteral("环号,鸽舍,归巢时间\nA1,甲舍,%1\n").arg(QString::fromUtf8(c.text));
    if (!c.utc) {
        const BookBytesKept kept = KeepBytes();
        ExpectRefused(
            "imported", [&] { book_->ImportArrivals(race.name, file.toUtf8(), false); },
            QStringLiteral("第 2 行“归巢时间”列：%1 在时区 Europe/Berlin 里不存在（夏令时开始时时钟拨快，跳过了这个时刻）："
                           "请检查这个时间")
                .arg(QString::fromUtf8(c.text)),
            2);
        return;
    }
    if (c.where == TwiceTime::Where::Import)
        book_->ImportArrivals(race.name, file.toUtf8(), false);
    else if (c.where == TwiceTime::Where::Hand)
        book_->AddArrival(race.name, QStringLiteral("A1"), QStringLiteral("甲舍"), typed, QStringLiteral("漏记"));
    const ResultSheet sheet = ResultsOf(*book_, race.name);
    const qint64 expected = QDateTime::fromString(QString::fromUtf8(c.utc), Qt::ISODate).toMSecsSinceEpoch();
    switch (c.where) {
    case TwiceTime::Where::Release:
        EXPECT_EQ(sheet.release.toMSecsSinceEpoch(), expected);
        EXPECT_EQ(book_->Race(race.name).setup.release.toMSecsSinceEpoch(), expected);
        break;
    case TwiceTime::Where::Closing:
        ASSERT_TRUE(sheet.closing.has_value());
        EXPECT_EQ(sheet.closing->toMSecsSinceEpoch(), expected);
        break;
    case TwiceTime::Where::Import:
    case TwiceTime::Where::Hand:
        ASSERT_EQ(sheet.ranked.size(), 1);
        EXPECT_EQ(sheet.ranked[0].arrival, expected);
        EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Arrival), QString::fromUtf8(c.text));
        // From 00:30 summer time, 22:30 UTC the day before.
        EXPECT_EQ(ResultCellText(sheet, sheet.ranked[0], ResultColumn::Seconds),
                  QString::number((expected - QDateTime::fromString(QStringLiteral("2026-10-24T22:30:00Z"), Qt::ISODate)
                                                  .toMSecsSinceEpoch())
                                  / 1000));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockChangeNight,
    testing::Values(
        TwiceTime{"release_in_the_hour_that_comes_twice_was_its_second_coming", TwiceTime::Where::Release,
                  "2026-10-25 02:30:00", "2026-10-25T00:30:00Z"},
        TwiceTime{"closing_in_the_hour_that_comes_twice_was_its_second_coming", TwiceTime::Where::Closing,
                  "2026-10-25 02:30:00", "2026-10-25T00:30:00Z"},
        TwiceTime{"imported_arrival_in_the_hour_that_comes_twice_was_its_second_coming", TwiceTime::Where::Import,
                  "2026-10-25 02:30:00", "2026-10-25T00:30:00Z"},
        TwiceTime{"hand_arrival_in_the_hour_that_comes_twice_was_its_second_coming", TwiceTime::Where::Hand,
                  "2026-10-25 02:30:00", "2026-10-25T00:30:00Z"},
        TwiceTime{"imported_arrival_after_the_hour_comes_once", TwiceTime::Where::Import, "2026-10-25 03:30:00",
                  "2026-10-25T02:30:00Z"},
        TwiceTime{"imported_arrival_the_clocks_skip", TwiceTime::Where::Import, "2026-03-29 02:30:00", nullptr}),
    [](const testing::TestParamInfo<TwiceTime>& info) { return std::string(info.param.name); });

TEST_F(BookTest, DistancePrecisionIsKeptInTheBook)
{
    EXPECT_EQ(book_->Precision(), DistancePrecision::Metre);
    book_->SetPrecision(DistancePrecision::Decimetre);
    book_.reset();
    Open();
    EXPECT_EQ(book_->Precision(), DistancePrecision::Decimetre);
    EXPECT_EQ(book_->schemaVersion(), static_cast<int>(BookSchema().size()));

    // Another program wrote what this one cannot read: refused in one line,
    // and the refused read leaves no transaction open behind it.
    book_.reset();
    ASSERT_EQ(OtherProgram(path_, "UPDATE settings SET value = 'furlong'"), QString());
    Open();
    ExpectRefused(
        "unknown_precision_read_as_a_known_one", [this] { book_->Precision(); },
        QStringLiteral("书库里的空距精度“furlong”无法识别"));
    book_->SetPrecision(DistancePrecision::Metre);
    EXPECT_EQ(book_->Precision(), DistancePrecision::Metre) << "failed_precision_read_kept_its_transaction_open";
}

// What an import tells the user, the same words on the command line and in
// the window (which joins the lines with "；").
struct Summarised {
    const char* name;
    ImportSummary summary;
    bool replaced;
    QStringList lines;
};

void PrintTo(const Summarised& row, std::ostream* out)
{
    *out << row.name;
}

class ImportSummaryWords : public testing::TestWithParam<Summarised> {};

TEST_P(ImportSummaryWords, ArrivalsSayWhatWasReplacedAndWhatStaysUnranked)
{
    EXPECT_EQ(ArrivalsImportedLines(GetParam().summary, GetParam().replaced), GetParam().lines);
}

const QString kRareNote = QStringLiteral("按 GB18030 编码读的");

INSTANTIATE_TEST_SUITE_P(
    Rows, ImportSummaryWords,
    testing::Values(
        Summarised{"all_ranked", {3, 0, 0, 0, {}}, false, {QStringLiteral("导入 3 条归巢记录")}},
        Summarised{"replaced_says_how_many_went",
                   {3, 0, 2, 0, {}},
                   true,
                   {QStringLiteral("导入 3 条归巢记录（替换了原有的 2 条）")}},
        Summarised{"appended_says_nothing_of_the_old_ones", {3, 0, 2, 0, {}}, false, {QStringLiteral("导入 3 条归巢记录")}},
        Summarised{"window_said_unknown_lofts_in_other_words_than_the_command_line",
                   {3, 0, 0, 1, {}},
                   false,
                   {QStringLiteral("导入 3 条归巢记录"), QStringLiteral("注意：1 条记录的鸽舍不在地点库，成绩里不排名")}},
        Summarised{"window_put_the_encoding_note_after_a_semicolon",
                   {3, 0, 1, 1, kRareNote},
                   true,
                   {QStringLiteral("导入 3 条归巢记录（替换了原有的 1 条）（按 GB18030 编码读的）"),
                    QStringLiteral("注意：1 条记录的鸽舍不在地点库，成绩里不排名")}}),
    [](const testing::TestParamInfo<Summarised>& info) { return std::string(info.param.name); });

// What the window's undo of a deleted race puts back: the race with every
// row that was its own, or, when the book has moved on, nothing at all.
TEST_F(BookTest, TakenRaceComesBackWholeOrNotAtAll)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 08:00:00\nA2,无坐标舍,2024-05-01 08:10:00\n",
                          false);
    book_->ImportEntries(race, "环号,鸽舍\nA1,甲舍\n", false);
    book_->SetSunTimes(race, QDate(2024, 5, 1), QTime(5, 1), QTime(19, 2));
    book_->SetClockCheck(race, {QStringLiteral("甲舍"), Local(1, 5, 0), Local(1, 20, 0), 1200});
    book_->AddArrival(race, QStringLiteral("A3"), QStringLiteral("甲舍"), Local(1, 8, 20, 30).addMSecs(500), QStringLiteral("漏记"));
    const auto shown = [&] {
        const RaceInfo info = book_->Race(race);
        const ResultSheet sheet = ResultsOf(*book_, race);
        QStringList lines{info.setup.releasePlace, info.setup.release.toString(Qt::ISODateWithMs),
                          QString::number(info.arrivals), QString::number(info.entries),
                          QString::number(info.sunTimes.size()), QString::number(info.clocks.size()),
                          QString::number(sheet.changes.size())};
        for (const SheetRow& row : sheet.ranked)
            lines << row.ring + ResultCellText(sheet, row, ResultColumn::Speed);
        return lines;
    };
    const QStringList before = shown();

    RemovedRace removed = book_->TakeRace(race);
    EXPECT_THROW(book_->Race(race), BookError);
    book_->RestoreRace(removed);
    EXPECT_EQ(shown(), before);

    // A race of that name made since, or its release point gone: refused,
    // the book as it was.
    removed = book_->TakeRace(race);
    AddRace();
    {
        const BookBytesKept withOther = KeepBytes();
        ExpectRefused(
            "restored_over_a_race_of_that_name", [&] { book_->RestoreRace(removed); },
            QStringLiteral("比赛“春季赛”已经有了"));
    }
    book_->RemoveRace(race);
    Place renamed = *book_->PlaceNamed(QStringLiteral("司放地"));
    renamed.name = QStringLiteral("新司放地");
    book_->UpdatePlace(QStringLiteral("司放地"), renamed);
    const BookBytesKept moved = KeepBytes();
    ExpectRefused(
        "restored_without_its_release_point", [&] { book_->RestoreRace(removed); },
        QStringLiteral("比赛“春季赛”的地点“司放地”已不在书库里"));
}

TEST(ImportSummaryWords, PlacesSayWhatWasAddedAndUpdated)
{
    EXPECT_EQ(PlacesImportedText({2, 1, 0, 0, {}}), QStringLiteral("导入 3 个地点：新增 2，更新 1"));
    EXPECT_EQ(PlacesImportedText({0, 0, 0, 0, {}}), QStringLiteral("导入 0 个地点：新增 0，更新 0"));
    EXPECT_EQ(PlacesImportedText({1, 0, 0, 0, kRareNote}), QStringLiteral("导入 1 个地点：新增 1，更新 0（按 GB18030 编码读的）"));
}

TEST(ImportSummaryWords, ErrorNamesTheFileNotItsFolder)
{
    const ImportError error(7, QStringLiteral("经度"), QStringLiteral("不是坐标"));
    const QString said = QString::fromUtf8(ImportErrorIn(QStringLiteral("/home/王/下载/地点.csv"), error).what());
    EXPECT_EQ(said, QStringLiteral("地点.csv：") + QString::fromUtf8(error.what()));
    EXPECT_FALSE(said.contains(QStringLiteral("下载")));
}

// A Chinese input method in its full-width mode types "Ａ1" for the A1 on
// the bird's ring: the bird its entry names, however it comes in.
TEST_F(BookTest, FullWidthRingIsTheBirdItsAsciiEntryNames)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportEntries(race, "ring,loft\nA1,甲舍\nB2,甲舍\nc3,甲舍\n", false);
    book_->ImportArrivals(race, "ring,loft,arrival\n\uFF21\uFF11,甲舍,2024-05-01 07:00:00\n", false);
    book_->AddArrival(race, QStringLiteral("\uFF22\uFF12"), QStringLiteral("甲舍"), Local(1, 7, 1), QStringLiteral("漏记"));
    // Case as typed: a full-width c is c, not C.
    book_->AddArrival(race, QStringLiteral("\uFF43\uFF13"), QStringLiteral("甲舍"), Local(1, 7, 2), QStringLiteral("漏记"));
    const ResultSheet sheet = ResultsOf(*book_, race);
    struct Case {
        const char* name;
        const char* ring;
    };
    const Case cases[] = {
        {"full_width_imported_ring_was_not_entered", "A1"},
        {"full_width_typed_ring_was_not_entered", "B2"},
        {"full_width_lower_case_ring_was_not_entered", "c3"},
    };
    ASSERT_EQ(sheet.ranked.size(), 3) << (sheet.unranked.isEmpty() ? "" : sheet.unranked[0].reason.toStdString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::any_of(sheet.ranked.begin(), sheet.ranked.end(),
                                [&c](const auto& row) { return row.ring == QString::fromUtf8(c.ring); }));
    }
    // Looked up by either form, for the window's next correction.
    ASSERT_TRUE(book_->ArrivalOf(race, QStringLiteral("\uFF21\uFF11")));
    EXPECT_EQ(book_->ArrivalOf(race, QStringLiteral("\uFF21\uFF11"))->ring, QStringLiteral("A1"));
    book_->RemoveArrival(race, QStringLiteral("\uFF22\uFF12"), QStringLiteral("误记"));
    EXPECT_FALSE(book_->ArrivalOf(race, QStringLiteral("B2")));
    EXPECT_EQ(OtherProgram(path_, "SELECT group_concat(ring, ' ') FROM (SELECT ring FROM arrivals ORDER BY ring)"),
              QStringLiteral("A1 c3"));
}

// A book written before rings were folded may hold a full-width ring: it is
// the bird an ASCII entry or file names, found by either form, and changed
// where it is stored.
TEST_F(BookTest, FullWidthRingsAnOlderBookKeptAreFoundByEitherForm)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportEntries(race, "ring,loft\nA1,甲舍\nC3,甲舍\n", false);
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nC3,甲舍,2024-05-01 07:01:00\n", false);
    book_.reset();
    ASSERT_EQ(OtherProgram(path_, "UPDATE arrivals SET ring = 'Ａ1' WHERE ring = 'A1'; "
                                  "UPDATE entries SET ring = 'Ｃ３' WHERE ring = 'C3'; SELECT changes()"),
              QStringLiteral("1"));
    Open();
    const ResultSheet sheet = ResultsOf(*book_, race);
    EXPECT_EQ(sheet.ranked.size(), 2) << "full_width_ring_of_an_older_book_was_not_entered";
    struct Case {
        const char* name;
        std::function<void(Book&)> change;
        const char* words;
    };
    const QString why = QStringLiteral("漏记");
    const Case refused[] = {
        {"ascii_import_of_a_stored_full_width_ring_made_a_second_bird",
         [&](Book& book) { book.ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:05:00\n", false); },
         "第 2 行“ring”列：“A1”这场比赛已经登记过了（要整批重来请加 --replace）"},
        {"ascii_entry_of_a_stored_full_width_ring_was_entered_twice",
         [&](Book& book) { book.ImportEntries(race, "ring,loft\nC3,甲舍\n", false); },
         "第 2 行“ring”列：“C3”这场比赛已经登记参赛了（要整批重来请加 --replace）"},
        {"ascii_hand_add_of_a_stored_full_width_ring_made_a_second_bird",
         [&](Book& book) { book.AddArrival(race, QStringLiteral("A1"), QStringLiteral("甲舍"), Local(1, 7, 5), why); },
         "比赛“春季赛”已有环号“A1”的归巢记录；要改它请更正，不要再添加"},
    };
    for (const Case& c : refused)
        ExpectRefused(c.name, [&] { c.change(*book_); }, QString::fromUtf8(c.words));
    ASSERT_TRUE(book_->ArrivalOf(race, QStringLiteral("A1"))) << "stored_full_width_ring_not_found_by_ascii";
    ASSERT_TRUE(book_->ArrivalOf(race, QStringLiteral("Ａ1")));
    book_->EditArrival(race, QStringLiteral("A1"), std::nullopt, Local(1, 7, 3), why);
    EXPECT_EQ(OtherProgram(path_, "SELECT ring || ' ' || arrival_local FROM arrivals WHERE ring <> 'C3'"),
              QStringLiteral("Ａ1 2024-05-01 07:03:00"));
    book_->RemoveArrival(race, QStringLiteral("Ａ1"), why);
    EXPECT_EQ(OtherProgram(path_, "SELECT count(*) FROM arrivals"), QStringLiteral("1"));
}

// A no-break space prints as a space: in a ring it is the space, so a ring an
// older book kept with one is the bird its entry names; a name keeps being
// found as it was stored, to be renamed, and a new one with it is refused.
TEST_F(BookTest, NoBreakSpacesAnOlderBookKeptAreFoundAndCorrected)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    const QString nbspRing = QStringLiteral("A\u00A01");
    const QString nbspName = QStringLiteral("新\u00A0鸽舍");
    book_->AddPlace(Loft("新鸽舍", "101", "0.5"));
    book_->ImportEntries(race, "ring,loft\nA 1,甲舍\n", false);
    book_->ImportArrivals(race, "ring,loft,arrival\nA 1,甲舍,2024-05-01 07:00:00\n", false);
    book_.reset();
    ASSERT_EQ(OtherProgram(path_, "UPDATE arrivals SET ring = 'A' || char(160) || '1'; "
                                  "UPDATE places SET name = '新' || char(160) || '鸽舍' WHERE name = '新鸽舍'; "
                                  "SELECT total_changes()"),
              QStringLiteral("2"));
    Open();
    const ResultSheet sheet = ResultsOf(*book_, race);
    ASSERT_EQ(sheet.ranked.size(), 1) << "no_break_space_ring_of_an_older_book_was_not_entered";
    EXPECT_EQ(sheet.ranked[0].ring, QStringLiteral("A 1"));
    ASSERT_TRUE(book_->ArrivalOf(race, QStringLiteral("A 1"))) << "stored_no_break_space_ring_not_found_by_a_space";
    ASSERT_TRUE(book_->ArrivalOf(race, nbspRing));
    const QString why = QStringLiteral("误记");
    EXPECT_THROW(book_->AddArrival(race, QStringLiteral("A 1"), QStringLiteral("甲舍"), Local(1, 7, 5), why),
                 BookError)
        << "space_hand_add_of_a_stored_no_break_space_ring_made_a_second_bird";
    book_->EditArrival(race, QStringLiteral("A 1"), std::nullopt, Local(1, 7, 3), why);
    EXPECT_EQ(OtherProgram(path_, "SELECT count(*) || ' ' || max(arrival_local) FROM arrivals"),
              QStringLiteral("1 2024-05-01 07:03:00"));

    ExpectRefused(
        "no_break_space_in_a_new_name_made_a_look_alike", [this] { book_->AddPlace(Loft("乙\u00A0舍", "101", "0.5")); },
        QStringLiteral("地点名称第 2 个字是特殊空格 U+00A0（不间断空格之类，请换成普通空格）"));
    ASSERT_TRUE(book_->PlaceNamed(nbspName)) << "stored_no_break_space_name_not_found_as_stored";
    book_->UpdatePlace(nbspName, Loft("新 鸽舍", "101", "0.5"));
    ASSERT_TRUE(book_->PlaceNamed(QStringLiteral("新 鸽舍")));
    book_->RemovePlace(QStringLiteral("新 鸽舍"));
    EXPECT_EQ(OtherProgram(path_, "SELECT count(*) FROM places WHERE name LIKE '新%'"), QStringLiteral("0"));
}

// An older book could clock both forms in one race: two rows, each shown and
// corrected as stored, neither taken for the other.
TEST_F(BookTest, BothFormsAnOlderBookClockedStayApart)
{
    Seed();
    AddRace();
    const QString race = QStringLiteral("春季赛");
    book_->ImportArrivals(race, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\nB2,甲舍,2024-05-01 07:01:00\n", false);
    book_.reset();
    ASSERT_EQ(OtherProgram(path_, "UPDATE arrivals SET ring = 'Ａ1' WHERE ring = 'B2'; SELECT changes()"),
              QStringLiteral("1"));
    Open();
    const ResultSheet sheet = ResultsOf(*book_, race);
    ASSERT_EQ(sheet.ranked.size(), 2);
    EXPECT_EQ(sheet.ranked[0].ring, QStringLiteral("A1"));
    EXPECT_EQ(sheet.ranked[1].ring, QStringLiteral("Ａ1")) << "two_rows_merged_into_one_ring";
    ASSERT_TRUE(book_->ArrivalOf(race, QStringLiteral("Ａ1")));
    EXPECT_EQ(book_->ArrivalOf(race, QStringLiteral("Ａ1"))->ring, QStringLiteral("Ａ1"));
    EXPECT_EQ(book_->ArrivalOf(race, QStringLiteral("Ａ1"))->arrival, Local(1, 7, 1));
    book_->RemoveArrival(race, QStringLiteral("Ａ1"), QStringLiteral("重复"));
    EXPECT_EQ(OtherProgram(path_, "SELECT group_concat(ring) FROM arrivals"), QStringLiteral("A1"))
        << "removed_the_ascii_row_for_the_full_width_one";
}

// A name is found as it was stored: with the blanks at its ends off, as the
// book took them off when it kept it.
TEST_F(BookTest, NamesAreFoundTrimmedAsTheyAreStored)
{
    Seed();
    AddRace();
    book_->AddPlace({QStringLiteral("新鸽舍"), PlaceKind::Loft, std::nullopt});
    const QString padded = QStringLiteral(" 春季赛\u3000");
    RaceSetup setup = book_->Race(QStringLiteral("春季赛")).setup;
    struct Case {
        const char* name;
        std::function<void(Book&)> lookUp;
    };
    const Case cases[] = {
        {"race_show_of_a_padded_name_said_no_such_race", [&](Book& book) { book.Race(padded); }},
        {"results_of_a_padded_name_said_no_such_race", [&](Book& book) { ResultsOf(book, padded); }},
        {"entries_list_of_a_padded_name_said_no_such_race", [&](Book& book) { book.Entries(padded); }},
        {"entries_import_into_a_padded_name",
         [&](Book& book) { book.ImportEntries(padded, "ring,loft\nA1,甲舍\n", false); }},
        {"arrivals_import_into_a_padded_name",
         [&](Book& book) { book.ImportArrivals(padded, "ring,loft,arrival\nA1,甲舍,2024-05-01 07:00:00\n", false); }},
        {"hand_change_in_a_padded_race",
         [&](Book& book) { book.EditArrival(padded, QStringLiteral(" A1 "), std::nullopt, Local(1, 7, 1), QStringLiteral("误")); }},
        {"sun_times_of_a_padded_race",
         [&](Book& book) { book.SetSunTimes(padded, QDate(2024, 5, 1), QTime(5, 0), QTime(19, 0)); }},
        {"clock_check_of_a_padded_loft",
         [&](Book& book) { book.SetClockCheck(padded, {QStringLiteral(" 甲舍 "), Local(1, 5, 0), Local(1, 12, 0), 0}); }},
        {"clock_check_removed_by_a_padded_loft",
         [&](Book& book) { EXPECT_TRUE(book.RemoveClockCheck(padded, QStringLiteral("甲舍 "))); }},
        {"race_set_of_a_padded_name_said_it_was_there_already",
         [&](Book& book) { book.UpdateRace(padded, setup, ChangedResults); }},
        {"race_change_of_a_padded_name", [&](Book& book) { book.ChangeRace(padded, [](RaceSetup&) {}, ChangedResults); }},
        {"coordinate_use_of_a_padded_place",
         [&](Book& book) { EXPECT_EQ(book.CoordinateUse(QStringLiteral(" 甲舍 ")).arrivals, 1); }},
        {"place_update_of_a_padded_name",
         [&](Book& book) { book.UpdatePlace(QStringLiteral("甲舍 "), Loft("甲舍", "101", "0")); }},
        {"places_remove_of_a_padded_name_said_no_such_place",
         [&](Book& book) { book.RemovePlace(QStringLiteral(" 新鸽舍 ")); }},
        {"entries_clear_of_a_padded_name", [&](Book& book) { EXPECT_EQ(book.RemoveEntries(padded), 1); }},
        {"race_remove_of_a_padded_name", [&](Book& book) { book.RemoveRace(padded); }},
    };
    for (const Case& c : cases) {
        try {
            c.lookUp(*book_);
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
    }
    EXPECT_FALSE(book_->PlaceNamed(QStringLiteral("新鸽舍")));
    EXPECT_TRUE(book_->Races().empty());
    // A name that is not there is told as the book would keep it.
    ExpectRefused("removed_race_found", [&] { book_->Race(padded); }, QStringLiteral("没有比赛“春季赛”"));
}

}  // namespace
}  // namespace kongju

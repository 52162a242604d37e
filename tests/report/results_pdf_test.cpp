// The printed results sheet, read back as its reader would: the text
// pdftotext extracts, page by page.

#include "report/results_pdf.hpp"

#include "pdf_text.hpp"
#include "text/number_text.hpp"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kongju {
namespace {

const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

// Seconds east of UTC Shanghai is at all year.
constexpr int kShanghaiOffset = 8 * 60 * 60;

QDateTime Shanghai(int day, int hour, int minute, int second = 0)
{
    return {QDate(2024, 5, day), QTime(hour, minute, second), kShanghai};
}

// Bird i (from 1) flew 300,000 - 10 i metres and was clocked 4 h + 7 i s
// after the 06:30 release: 14,400 + 7 i seconds, so speeds fall with i.
SheetRow Ranked(int i)
{
    SheetRow row;
    row.rank = i;
    row.ring = QStringLiteral("CHN2024-01-%1").arg(i, 7, 10, QLatin1Char('0'));
    row.loft = QStringLiteral("飞翔鸽舍%1").arg(i);
    row.metres = 300000 - 10 * i;
    row.arrival = Shanghai(1, 10, 30).addSecs(7 * i).toMSecsSinceEpoch();
    row.arrivalOffset = kShanghaiOffset;
    row.effectiveSeconds = 14400 + 7 * i;
    row.effectiveMs = row.effectiveSeconds * 1000;
    row.speed = *row.metres / (static_cast<long double>(row.effectiveSeconds) / 60);
    return row;
}

// What the sheet should show of bird i's figures, worked out here.
struct Shown {
    QString metres, arrival, seconds, speed;
};

Shown ShownOf(int i)
{
    const SheetRow row = Ranked(i);
    return {QString::number(300000 - 10 * i),
            Shanghai(1, 10, 30).addSecs(7 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QString::number(row.effectiveSeconds), FormatDisplay(row.speed, DisplayFormat::Measure, u'.')};
}

ResultSheet Sheet(int ranked)
{
    ResultSheet sheet;
    sheet.race = QStringLiteral("春季三百公里大奖赛");
    sheet.releasePlace = QStringLiteral("北京司放站");
    sheet.releaseCoordinates = {{QStringLiteral("116"), QStringLiteral("23"), QStringLiteral("17.5")},
                                {QStringLiteral("39"), QStringLiteral("54"), QStringLiteral("27")}};
    sheet.zone = kShanghai;
    sheet.release = Shanghai(1, 6, 30);
    sheet.referencePlace = sheet.releasePlace;
    sheet.closing = Shanghai(1, 19, 0);
    for (int i = 1; i <= ranked; ++i)
        sheet.ranked.append(Ranked(i));
    SheetRow lost;
    lost.ring = QStringLiteral("CHN2024-09-0000001");
    lost.loft = QStringLiteral("无坐标鸽舍");
    lost.arrival = Shanghai(1, 11, 2, 3).toMSecsSinceEpoch();
    lost.arrivalOffset = kShanghaiOffset;
    lost.reason = QStringLiteral("鸽舍没有坐标");
    sheet.unranked.append(lost);
    return sheet;
}

// The row of bird i as pdftotext lays it out: its seven figures in order on
// one line.
QRegularExpression RowLine(int i)
{
    const SheetRow row = Ranked(i);
    const Shown shown = ShownOf(i);
    QStringList cells{QString::number(i), row.ring, row.loft, shown.metres, shown.arrival, shown.seconds, shown.speed};
    for (QString& cell : cells)
        cell = QRegularExpression::escape(cell);
    return QRegularExpression(QStringLiteral("^ *%1 *$").arg(cells.join(QStringLiteral(" +"))),
                              QRegularExpression::MultilineOption);
}

// 第 N 页 / 共 M 页, however pdftotext spaces it.
QRegularExpression PageNumber(qsizetype page, qsizetype pages)
{
    return QRegularExpression(QStringLiteral("第 *%1 *页 */ *共 *%2 *页").arg(page).arg(pages));
}

const QRegularExpression kRankedHeader(QStringLiteral("名次 +环号 +鸽舍 +空距\\(米\\) +归巢时间"));
const QRegularExpression kRadicals(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"));
const QRegularExpression kRankedRow(QStringLiteral("^ *(\\d+) +CHN2024-01-"), QRegularExpression::MultilineOption);

TEST(ResultsPdf, SmallSheetIsOnePageWithTheRaceTheRowsAndTheReasons)
{
    const QStringList pages = PdfPages(ResultsPdf(Sheet(3)));
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    EXPECT_TRUE(page.contains(QStringLiteral("春季三百公里大奖赛 比赛成绩"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("东经 116°23′17.5″，北纬 39°54′27″")));
    EXPECT_TRUE(page.contains(QStringLiteral("2024-05-01 06:30:00（Asia/Shanghai，UTC+08:00）")));
    EXPECT_TRUE(page.contains(QStringLiteral("2024-05-01 19:00:00")));
    EXPECT_TRUE(page.contains(QStringLiteral("当日赛")));
    EXPECT_TRUE(page.contains(kRankedHeader));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(page.contains(RowLine(i))) << "row " << i << " in\n" << page.toStdString();
    EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("CHN2024-09-0000001 +无坐标鸽舍 +2024-05-01 11:02:03 +鸽舍没有坐标"))));
    EXPECT_TRUE(page.contains(PageNumber(1, 1)));
    // Both pictures are there, with their axes.
    EXPECT_TRUE(page.contains(QStringLiteral("累计归巢（羽）")));
    EXPECT_TRUE(page.contains(QStringLiteral("分速（米/分）")));
    // Regression: Qt names 比, 米, 飞 ... by their Kangxi radicals.
    EXPECT_FALSE(page.contains(kRadicals)) << page.toStdString();
}

// A race with entries: the owner column beside the loft in both tables, and
// the 参赛/归巢 line among the facts. Without any owner the column stays
// off, as the sheet above shows.
TEST(ResultsPdf, SheetWithEntriesShowsOwnersAndTheHomedLine)
{
    ResultSheet sheet = Sheet(3);
    sheet.ranked[0].owner = QStringLiteral("张小三");
    sheet.unranked[0].owner = QStringLiteral("李四");
    sheet.summary.entered = 3;
    sheet.summary.homed = 2;
    sheet.summary.homedPermille = 667;
    const QStringList pages = PdfPages(ResultsPdf(sheet));
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    EXPECT_TRUE(page.contains(QStringLiteral("参赛 3 羽，归巢 2 羽（归巢率 66.7 %）"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("名次 +环号 +鸽主 +鸽舍 +空距\\(米\\)"))))
        << page.toStdString();
    const SheetRow first = Ranked(1);
    EXPECT_TRUE(page.contains(QRegularExpression(
        QStringLiteral("^ *1 +%1 +张小三 +%2 +%3 ")
            .arg(QRegularExpression::escape(first.ring), QRegularExpression::escape(first.loft), ShownOf(1).metres),
        QRegularExpression::MultilineOption)))
        << page.toStdString();
    EXPECT_TRUE(page.contains(
        QRegularExpression(QStringLiteral("CHN2024-09-0000001 +李四 +无坐标鸽舍 +2024-05-01 11:02:03 +鸽舍没有坐标"))))
        << page.toStdString();

    const QString without = PdfPages(ResultsPdf(Sheet(3)))[0];
    EXPECT_FALSE(without.contains(QStringLiteral("鸽主")));
    EXPECT_FALSE(without.contains(QStringLiteral("归巢率")));
}

// A race clocked to the millisecond: the facts and every row show ".zzz",
// and the wider cells still fit their columns, each row on one line.
TEST(ResultsPdf, MillisecondSheetShowsEveryTimeToTheMillisecond)
{
    ResultSheet sheet = Sheet(3);
    sheet.milliseconds = true;
    sheet.release = sheet.release.addMSecs(250);
    for (SheetRow& row : sheet.ranked) {
        row.arrival += 312;
        row.effectiveMs = (row.effectiveSeconds - 1) * 1000 + 62;
    }
    const QStringList pages = PdfPages(ResultsPdf(sheet));
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    EXPECT_TRUE(page.contains(QStringLiteral("2024-05-01 06:30:00.250（Asia/Shanghai，UTC+08:00）"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("2024-05-01 19:00:00.000"))) << page.toStdString();
    for (const SheetRow& row : sheet.ranked) {
        const Shown shown = ShownOf(row.rank);
        const QRegularExpression line(QStringLiteral("^ *%1 +%2 +%3 +%4 +%5 +%6 +%7 *$")
                                          .arg(row.rank)
                                          .arg(row.ring, row.loft, shown.metres,
                                               QRegularExpression::escape(shown.arrival + QStringLiteral(".312")),
                                               QRegularExpression::escape(QString::number(row.effectiveSeconds - 1)
                                                                          + QStringLiteral(".062")),
                                               QRegularExpression::escape(shown.speed)),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(page.contains(line)) << row.rank << " in\n" << page.toStdString();
    }
    EXPECT_TRUE(page.contains(QStringLiteral("2024-05-01 11:02:03.000"))) << page.toStdString();
}

// The club's prize places and a loft's clock correction: the prize line
// among the facts, 入赏 at the end of a prize row, and the remark (the
// correction, after the reason of an unranked row) where the CSV has it.
TEST(ResultsPdf, PrizeRowsAreMarkedAndRemarksShowTheClockCorrection)
{
    ResultSheet sheet = Sheet(3);
    sheet.prizes = PrizeRule::Share(2000);
    sheet.summary.prizeRows = 1;
    sheet.ranked[0].prize = true;
    sheet.ranked[1].correctionMs = -1400;
    sheet.unranked[0].correctionMs = 250;
    const QString page = PdfPages(ResultsPdf(sheet)).join(u'\f');
    EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("入赏 +入赏 1 羽（20 %）")))) << page.toStdString();
    EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("分速\\(米/分\\) +入赏"))));
    const auto line = [&sheet](int at, const QString& tail) {
        const SheetRow& row = sheet.ranked[at];
        return QRegularExpression(QStringLiteral("^ *%1 +%2 +%3 .* %4 +%5 *$")
                                      .arg(row.rank)
                                      .arg(row.ring, row.loft, QRegularExpression::escape(ShownOf(row.rank).speed), tail),
                                  QRegularExpression::MultilineOption);
    };
    EXPECT_TRUE(page.contains(line(0, QStringLiteral("入赏")))) << page.toStdString();
    EXPECT_FALSE(page.contains(line(1, QStringLiteral("入赏"))));
    // Each ranked row on one line still; the correction by rank after them.
    EXPECT_TRUE(page.contains(RowLine(3))) << page.toStdString();
    EXPECT_TRUE(page.contains(QRegularExpression(
        QStringLiteral("^ *2 +%1 +%2 +时钟修正 −1\\.400 秒 *$").arg(sheet.ranked[1].ring, sheet.ranked[1].loft),
        QRegularExpression::MultilineOption)))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("鸽舍没有坐标；时钟修正 +0.250 秒"))) << page.toStdString();
}

// Hand changes follow the results, one row each: when (local time), the
// ring, the value before and after ("—" for none) and the reason. A sheet
// without any has no such section.
TEST(ResultsPdf, HandChangesFollowTheResultsOnlyWhenThereAreAny)
{
    ResultSheet sheet = Sheet(3);
    EXPECT_FALSE(PdfPages(ResultsPdf(sheet)).join(u'\f').contains(QStringLiteral("更正记录")));

    const QDateTime at(QDate(2024, 5, 2), QTime(9, 15, 30, 789), Qt::LocalTime);
    ArrivalChange added;
    added.changed = at.toUTC();
    added.ring = sheet.ranked[1].ring;
    added.newLoft = sheet.ranked[1].loft;
    added.newArrival = Shanghai(1, 10, 30, 14);
    added.reason = QStringLiteral("电子钟漏记，据纸条补记");
    ArrivalChange edited = added;
    edited.changed = at.addSecs(60).toUTC();
    edited.oldLoft = edited.newLoft;
    edited.oldArrival = edited.newArrival;
    edited.newArrival = Shanghai(1, 10, 30, 14).addMSecs(250);
    edited.reason = QStringLiteral("按电子钟更正到毫秒");
    ArrivalChange removed;
    removed.changed = at.addSecs(120).toUTC();
    removed.ring = QStringLiteral("CHN2024-09-0000002");
    removed.oldLoft = QStringLiteral("误记鸽舍");
    removed.oldArrival = Shanghai(1, 11, 0);
    removed.reason = QStringLiteral("环号抄错");
    sheet.changes = {added, edited, removed};
    const QString text = PdfPages(ResultsPdf(sheet)).join(u'\f');
    EXPECT_TRUE(text.contains(QStringLiteral("更正记录（3 条）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("时间 +环号 +原值 +新值 +原因"))));
    // A row's first line: its time and ring whole, then the start of each
    // value and of the reason (a value wraps between its loft and its time).
    const auto row = [](const QStringList& cells) {
        QStringList escaped;
        for (const QString& cell : cells)
            escaped << QRegularExpression::escape(cell);
        return QRegularExpression(QStringLiteral("^ *%1 +%2 +%3.* +%4.* +%5").arg(escaped[0], escaped[1], escaped[2],
                                                                                 escaped[3], escaped[4]),
                                  QRegularExpression::MultilineOption);
    };
    const QString ring = sheet.ranked[1].ring;
    const QString loft = sheet.ranked[1].loft;
    EXPECT_TRUE(text.contains(row({QStringLiteral("2024-05-02 09:15:30"), ring, QStringLiteral("—"), loft,
                                   QStringLiteral("电子钟漏记")})))
        << text.toStdString();
    EXPECT_TRUE(text.contains(row({QStringLiteral("2024-05-02 09:16:30"), ring, loft, loft,
                                   QStringLiteral("按电子钟更正")})))
        << text.toStdString();
    EXPECT_TRUE(text.contains(row({QStringLiteral("2024-05-02 09:17:30"), removed.ring, QStringLiteral("误记鸽舍"),
                                   QStringLiteral("—"), QStringLiteral("环号抄错")})))
        << text.toStdString();
    // The times to the millisecond where they have any.
    EXPECT_TRUE(text.contains(QStringLiteral("10:30:14.250")));
    EXPECT_TRUE(text.contains(QStringLiteral("11:00:00")));
    // After the results, not among them.
    EXPECT_GT(text.indexOf(QStringLiteral("更正记录")), text.indexOf(QStringLiteral("不计名次")));
}

// A ring as long as the book takes left the values and the reason about
// three characters wide: a log of a dozen lines ran over five pages, its
// clocked times broken inside their milliseconds.
TEST(ResultsPdf, LongRingsAndReasonsLeaveTheChangeLogReadable)
{
    ResultSheet sheet = Sheet(3);
    for (int i = 0; i < 12; ++i) {
        ArrivalChange change;
        change.changed = QDateTime(QDate(2024, 5, 2), QTime(9, 0, i), QTimeZone::utc());
        change.ring = QStringLiteral("CHN2024-%1-").arg(i, 2, 10, QChar(u'0')).leftJustified(64, u'9');
        change.oldLoft = QStringLiteral("王家");
        change.oldArrival = Shanghai(1, 10, 30, 14).addMSecs(250);
        change.newLoft = QStringLiteral("李家");
        change.newArrival = Shanghai(1, 10, 31, 15).addMSecs(500);
        change.reason = QString(200, u'因');
        sheet.changes.push_back(change);
    }
    const QStringList pages = PdfPages(ResultsPdf(sheet));
    const QString text = pages.join(u'\f');
    EXPECT_LE(pages.size(), 4) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("10:30:14.250")), 12) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("10:31:15.500")), 12) << text.toStdString();
}

// The log's heading was left alone at the foot of a page with its rows on
// the next. Whatever the length of the results before it, the heading
// shares its page with the log's header and first two rows.
TEST(ResultsPdf, ChangeLogHeadingWasLeftAloneAtTheFootOfAPage)
{
    for (int ranked = 36; ranked <= 62; ++ranked) {
        ResultSheet sheet = Sheet(ranked);
        for (int i = 0; i < 4; ++i) {
            ArrivalChange change;
            change.changed = QDateTime(QDate(2024, 5, 2), QTime(9, 0, i), QTimeZone::utc());
            change.ring = QStringLiteral("CHN2024-77-000000%1").arg(i);
            change.newLoft = QStringLiteral("李家");
            change.newArrival = Shanghai(1, 10, 31, 15);
            change.reason = QStringLiteral("补记");
            sheet.changes.push_back(change);
        }
        const QStringList pages = PdfPages(ResultsPdf(sheet));
        const auto pageOf = [&pages](const QString& text) {
            for (qsizetype page = 0; page < pages.size(); ++page)
                if (pages[page].contains(text))
                    return page;
            return qsizetype(-1);
        };
        const qsizetype heading = pageOf(QStringLiteral("更正记录（4 条）"));
        ASSERT_GE(heading, 0) << ranked;
        EXPECT_EQ(pageOf(QStringLiteral("CHN2024-77-0000000")), heading) << ranked << " ranked";
        EXPECT_EQ(pageOf(QStringLiteral("CHN2024-77-0000001")), heading) << ranked << " ranked";
    }
}

// A book written before names had a limit may hold a ring of megabytes;
// laid out whole it took minutes and gigabytes. The sheet shows its start.
TEST(ResultsPdf, SixMegabyteRingTookMinutesAndIsCutShort)
{
    ResultSheet sheet = Sheet(2);
    sheet.ranked[0].ring = QString(6 << 20, u'R');
    sheet.unranked[0].loft = QString(1 << 20, u'舍');
    sheet.race = QString(1 << 20, u'赛');
    const QStringList pages = PdfPages(ResultsPdf(sheet));
    ASSERT_LE(pages.size(), 2);
    const QString page = pages.join(u'\n');
    // The cut cells may wrap: count what is left of them.
    EXPECT_EQ(page.count(u'R'), 63) << page.left(3000).toStdString();
    EXPECT_EQ(page.count(u'…'), 3);
    EXPECT_LT(page.count(u'舍'), 63 + 20);
    EXPECT_TRUE(page.contains(Ranked(2).ring));
    EXPECT_TRUE(page.contains(ShownOf(2).speed));
}

// A loft's name longer than its column, Chinese and Latin mixed, wraps
// between words and ideographs under its column while the row's figures stay
// on its first line; so does a long remark. Every word copies out as written.
TEST(ResultsPdf, LongMixedNamesAndRemarksWrapUnderTheirColumns)
{
    ResultSheet sheet = Sheet(4);
    sheet.ranked[1].loft = QStringLiteral("北京市朝阳区望京飞翔赛鸽俱乐部 Wangjing Flying Loft 第三分会");
    sheet.ranked[2].loft = QStringLiteral("鸽舍 10 Loft-10 (Müller & Søn)");
    sheet.unranked[0].reason =
        QStringLiteral("鸽舍没有坐标；the loft has no coordinates, so the bird is not ranked at all (时钟修正 +0.250 秒)");
    const QStringList pages = PdfPages(ResultsPdf(sheet));
    const QString page = pages.join(u'\f');
    const auto lines = [&page](const QStringList& lines) {
        return page.contains(QRegularExpression(lines.join(QStringLiteral(" *\n")), QRegularExpression::MultilineOption));
    };
    EXPECT_TRUE(lines({QStringLiteral("^ *2 +CHN2024-01-000 +北京市朝阳区望京飞翔赛鸽俱乐部 Wangjing +299980 +"
                                      "2024-05-01 10:30:14 +14414 +1248\\.7027"),
                       QStringLiteral("^ +0002 +Flying Loft 第三分会$")}))
        << page.toStdString();
    EXPECT_TRUE(lines({QStringLiteral("^ *3 +CHN2024-01-000 +鸽舍 10 Loft-10 \\(Müller & Søn\\) +299970 .* 1248\\.0549"),
                       QStringLiteral("^ +0003$")}))
        << page.toStdString();
    EXPECT_TRUE(lines({QStringLiteral("^CHN2024-09-00000 +无坐标鸽 +2024-05-01 11:02:03 +"
                                      "鸽舍没有坐标；the loft has no coordinates, so the bird is not"),
                       QStringLiteral("^01 +舍 +ranked a…$")}))
        << page.toStdString();
    EXPECT_FALSE(page.contains(kRadicals)) << page.toStdString();
}

TEST(ResultsPdf, LongSheetRepeatsTheHeaderOnEveryPageAndNumbersThePages)
{
    const QStringList pages = PdfPages(ResultsPdf(Sheet(500)));
    ASSERT_GE(pages.size(), 8);
    QList<int> ranks;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const QString& text = pages[page];
        EXPECT_TRUE(text.contains(PageNumber(page + 1, pages.size()))) << page + 1;
        auto rows = kRankedRow.globalMatch(text);
        const bool hasRows = rows.hasNext();
        while (rows.hasNext())
            ranks.append(rows.next().captured(1).toInt());
        if (hasRows) {
            // The header comes before the page's first row.
            const qsizetype header = text.indexOf(kRankedHeader);
            EXPECT_GE(header, 0) << "page " << page + 1;
            EXPECT_LT(header, text.indexOf(kRankedRow)) << "page " << page + 1;
        }
        if (page > 0) {
            EXPECT_TRUE(text.contains(QStringLiteral("春季三百公里大奖赛 比赛成绩"))) << "running head, page " << page + 1;
        }
    }
    // Every row once, in rank order, none lost or doubled at a page break.
    ASSERT_EQ(ranks.size(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(ranks[i], i + 1);
    EXPECT_TRUE(pages.back().contains(QStringLiteral("鸽舍没有坐标")));
    EXPECT_TRUE(pages.back().contains(RowLine(500)));
}

TEST(ResultsPdf, MultiDaySheetListsEveryDaysWindowAndWhereItCameFrom)
{
    ResultSheet sheet = Sheet(3);
    sheet.multiDay = true;
    sheet.closing = Shanghai(3, 19, 0);
    sheet.referencePlace = QStringLiteral("济南参照点");
    const auto Ms = [](int day, int hour, int minute) { return Shanghai(day, hour, minute).toMSecsSinceEpoch(); };
    SheetDay official{QDate(2024, 5, 1), true, Ms(1, 5, 0), Ms(1, 19, 0), Ms(1, 4, 30),
                      Ms(1, 19, 30)};
    SheetDay computed{QDate(2024, 5, 2), false, Ms(2, 5, 1), Ms(2, 18, 59), Ms(2, 4, 31),
                      Ms(2, 19, 29)};
    SheetDay dark{QDate(2024, 5, 3), false, {}, {}, {}, {}};
    sheet.days = {official, computed, dark};

    const QStringList pages = PdfPages(ResultsPdf(sheet));
    const QString text = pages.join(u'\f');
    EXPECT_TRUE(text.contains(QStringLiteral("多日赛")));
    EXPECT_TRUE(text.contains(QStringLiteral("济南参照点（日出日落时间以此地为准）")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("日期 +日出 +日落 +开窗 +关窗 +依据"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2024-05-01 +05:00 +19:00 +04:30 +19:30 +俱乐部公布"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2024-05-02 +05:01 +18:59 +04:31 +19:29 +按参照地计算"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2024-05-03 +— +— +— +— +当天没有日出日落"))));
}

TEST(ResultsPdf, SheetWithoutBirdsSaysSo)
{
    ResultSheet sheet = Sheet(0);
    sheet.unranked.clear();
    const QStringList pages = PdfPages(ResultsPdf(sheet));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("没有计名次的鸽子")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("没有不计名次的鸽子")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("没有归巢记录")));
}

// A sheet that cannot be made says why, not only that it was not.
TEST(PaintResultsPdf, RefusalKeepsItsCause)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter busy(&writer);  // a device takes one painter at a time
    try {
        PaintResultsPdf(Sheet(3), writer);
        FAIL() << "painted on a writer another painter holds";
    } catch (const ReportError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("生成不了 PDF 成绩单：成绩单画不到这个设备上"))
            << "pdf_failure_lost_its_cause";
    }
}

TEST(WriteResultsPdf, WritesTheFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("成绩.pdf"));
    const QString book = dir.filePath(QStringLiteral("book.sqlite"));
    WriteResultsPdf(Sheet(3), path, book);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(PdfPages(pdf).value(0).contains(RowLine(3)));

    const QString nowhere = dir.filePath(QStringLiteral("没有这个文件夹/成绩.pdf"));
    try {
        WriteResultsPdf(Sheet(3), nowhere, book);
        FAIL() << "wrote into a folder that is not there";
    } catch (const ReportError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("写不了 %1：").arg(QDir::toNativeSeparators(nowhere))))
            << message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(nowhere));

    // The book's write-ahead log, even while there is none, is no place for a PDF.
    const QString wal = book + QStringLiteral("-wal");
    EXPECT_THROW(WriteResultsPdf(Sheet(3), wal, book), ReportError);
    EXPECT_FALSE(QFile::exists(wal));
}

}  // namespace
}  // namespace kongju

// The built kongju binary run as a user runs it: a subprocess with its own
// data and configuration folders and no display at all.

#include "book/sql_connection.hpp"
#include "calc/air_distance.hpp"
#include "cli/command_line.hpp"
#include "imports/csv_records.hpp"
#include "imports/whole_file.hpp"
#include "report/pdf_text.hpp"
#include "text/number_text.hpp"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <grp.h>
#include <unistd.h>

#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace kongju {
namespace {

struct Outcome {
    int code = -1;
    QString out;
    QStringList errLines;
};

// A command refused for what it was given: `errorHas` is in its one line.
struct Refusal {
    const char* name;
    QStringList arguments;
    const char* errorHas;
};

class Cli : public testing::Test {
protected:
    // `stdoutFile`: where the command's output goes instead of a pipe.
    // `asNobody`: run by an ordinary user when the tests run as root, whom
    // file modes do not stop.
    Outcome Kongju(const QStringList& arguments, const QString& stdoutFile = {}, bool asNobody = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir_.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        // The window's set.ini is read with the locale's decimal separator.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // A command that reached for a display would fail on these.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
        QProcess process;
        QString binary = QStringLiteral(KONGJU_BINARY);
        if (asNobody && ::getuid() == 0) {
            QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::ExeOther);
            // The build folder may lie under one only root can enter (a
            // clone in `mktemp -d`): the ordinary user runs the program
            // from the test's own folder, linked there, or copied.
            binary = dir_.filePath(QStringLiteral("kongju-for-nobody"));
            // A link keeps the program's own modes, which let anyone run it.
            if (!QFileInfo::exists(binary) && ::link(KONGJU_BINARY, QFile::encodeName(binary).constData()) != 0) {
                EXPECT_TRUE(QFile::copy(QStringLiteral(KONGJU_BINARY), binary)) << binary.toStdString();
                QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther);
            }
            process.setChildProcessModifier([] {
                constexpr unsigned kNobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    ::_exit(125);
            });
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir_.path());
        if (!stdoutFile.isEmpty())
            process.setStandardOutputFile(stdoutFile);
        process.start(binary, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
        Outcome run;
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        run.errLines = err.split(u'\n', Qt::SkipEmptyParts);
        return run;
    }

    // Succeeds, says nothing on stderr.
    QString Ok(const QStringList& arguments)
    {
        const Outcome run = Kongju(arguments);
        EXPECT_EQ(run.code, 0) << arguments.join(u' ').toStdString() << ": "
                               << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines.isEmpty()) << run.errLines.join(u'\n').toStdString();
        return run.out;
    }

    // Each refused with exit 1, in one line on stderr and nothing on
    // stdout, the book untouched.
    void ExpectRefusedInOneLine(std::span<const Refusal> cases)
    {
        const QString book = QStringLiteral("data/kongju/book.sqlite");
        const QByteArray before = Read(book);
        for (const Refusal& c : cases) {
            const Outcome run = Kongju(c.arguments);
            EXPECT_EQ(run.code, 1) << c.name;
            ASSERT_EQ(run.errLines.size(), 1) << c.name << ": " << run.errLines.join(u'\n').toStdString();
            EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(c.errorHas)))
                << c.name << ": " << run.errLines[0].toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << c.name;
        }
        EXPECT_EQ(Read(book), before);
    }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QByteArray Read(const QString& name)
    {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // xlsx_tool.py, making a workbook or reading one back: its output.
    QByteArray Python(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(KONGJU_PYTHON), QStringList{QStringLiteral(KONGJU_XLSX_TOOL)} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QTemporaryDir dir_;
};

QByteArray Gb18030(const char* text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(QString::fromUtf8(text));
}

// The fixture lies on the equator and the 100th meridian, where the calc
// layer's distances are round: 1 degree of longitude is 111.3200144 km, as a
// single 111.32001495 km, so 111320 m; half a degree 55.66000748 km, so
// 55660 m; 1 degree of latitude 110.9481458 km, as a single 110.94814301 km,
// so 110948 m (110948.1 m under decimetre precision).
TEST_F(Cli, RoundTripFromCsvFilesToResultsCsv)
{
    // What a Chinese spreadsheet program saves: GB18030, CRLF, Chinese headers.
    Write(QStringLiteral("places.csv"), Gb18030("名称,类型,经度,纬度\r\n"
                                                "司放地,司放地,100,0\r\n"
                                                "甲舍,鸽舍,101,0\r\n"
                                                "乙舍,鸽舍,100,1\r\n"
                                                "\"张,李合舍\",鸽舍,100.5,0\r\n"
                                                "丁舍,鸽舍,,\r\n"));
    // A clocking system's export: UTF-8 with a mark, English headers in
    // another order, both date forms.
    Write(QStringLiteral("arrivals.csv"), QByteArray("\xEF\xBB\xBF"
                                                     "arrival,ring,loft\n"
                                                     "2024/5/1 7:32:46,CHN2024-0001,甲舍\n"
                                                     "2024/5/1 7:35:00,CHN2024-0002,乙舍\n"
                                                     "2024-05-01 06:46:23,CHN2024-0003,\"张,李合舍\"\n"
                                                     "2024/5/1 7:40:00,CHN2024-0004,丁舍\n"
                                                     "2024/5/1 7:41:00,CHN2024-0005,戊舍\n"
                                                     "2024/5/1 5:59:59,CHN2024-0006,甲舍\n"));

    EXPECT_TRUE(Ok({"places", "import", "places.csv"}).contains(QStringLiteral("新增 5")));
    Ok({"race", "new", "春季赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    EXPECT_TRUE(Ok({"arrivals", "import", "春季赛", "arrivals.csv"}).contains(QStringLiteral("1 条记录的鸽舍不在地点库")));
    Ok({"results", "春季赛", "--csv", "results.csv"});

    // Released 06:00:00. Effective seconds and speeds (m/min = m * 60 / s):
    //   0003  55660 m, 06:46:23 -> 2783 s, 3339600 / 2783 = 1200 exactly
    //   0001 111320 m, 07:32:46 -> 5566 s, 6679200 / 5566 = 1200 exactly
    //        (a tie: the earlier arrival ranks first)
    //   0002 110948 m, 07:35:00 -> 5700 s, 6656880 / 5700 = 1167.873684...
    // Unranked, in arrival order: 0006 came before the release, 丁舍 has no
    // coordinates, 戊舍 is not in the book.
    const QByteArray header = "\xEF\xBB\xBF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n";
    const QByteArray unranked = ",CHN2024-0006,,甲舍,111320,2024-05-01 05:59:59,,,,归巢早于司放时间\r\n"
                                ",CHN2024-0004,,丁舍,,2024-05-01 07:40:00,,,,鸽舍没有坐标\r\n"
                                ",CHN2024-0005,,戊舍,,2024-05-01 07:41:00,,,,鸽舍不在地点库\r\n";
    EXPECT_EQ(Read(QStringLiteral("results.csv")),
              header + "1,CHN2024-0003,,\"张,李合舍\",55660,2024-05-01 06:46:23,2783,1200.0000,,\r\n"
                       "2,CHN2024-0001,,甲舍,111320,2024-05-01 07:32:46,5566,1200.0000,,\r\n"
                       "3,CHN2024-0002,,乙舍,110948,2024-05-01 07:35:00,5700,1167.8737,,\r\n"
                  + unranked);

    // Decimetres: 110948.1 * 60 / 5700 = 6656886 / 5700 = 1167.874736...
    EXPECT_EQ(Ok({"settings", "distance-precision", "decimetre"}).trimmed(), QStringLiteral("decimetre"));
    Ok({"results", "春季赛", "--csv", "results.csv"});
    const QByteArray decimetres = Read(QStringLiteral("results.csv"));
    EXPECT_TRUE(decimetres.contains("3,CHN2024-0002,,乙舍,110948.1,2024-05-01 07:35:00,5700,1167.8747,,\r\n"))
        << decimetres.toStdString();
    EXPECT_TRUE(decimetres.contains("2,CHN2024-0001,,甲舍,111320.0,")) << decimetres.toStdString();

    const QString table = Ok({"results", "春季赛"});
    EXPECT_TRUE(table.contains(QStringLiteral("1167.8747"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("鸽舍不在地点库"))) << table.toStdString();
}

// Clubs enter each bird for its loft before the race; a bird clocked
// without an entry, or for another loft, is not ranked.
TEST_F(Cli, EntriesWithOwnersRoundTripToResultsCsv)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度,鸽主,棚号\n"
                                        "司放地,司放地,100,0,,\n"
                                        "甲舍,鸽舍,101,0,张三,01\n"
                                        "乙舍,鸽舍,100,1,李四,02\n");
    Write(QStringLiteral("entries.csv"), "环号,鸽舍,鸽主,羽色\n"
                                         "CHN-1,甲舍,张小三,灰\n"
                                         "CHN-2,乙舍,,雨点\n"
                                         "CHN-3,丙舍,,\n"
                                         "CHN-4,甲舍,,\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\n"
                                          "CHN-1,甲舍,2024-05-01 07:32:46\n"
                                          "CHN-9,甲舍,2024-05-01 07:33:00\n"
                                          "CHN-2,乙舍,2024-05-01 07:35:00\n"
                                          "CHN-3,甲舍,2024-05-01 07:40:00\n");
    Ok({"places", "import", "places.csv"});
    EXPECT_EQ(Ok({"places", "add", "丙舍", "--lon", "100.5", "--lat", "0", "--owner", "王五", "--number", "03"}),
              QStringLiteral("已添加鸽舍“丙舍”：100.5°, 0°\n"));
    EXPECT_EQ(Ok({"places", "list"}), QStringLiteral("名称    类型    经度    纬度  鸽主  棚号\n"
                                                     "司放地  司放地  100°    0°\n"
                                                     "丙舍    鸽舍    100.5°  0°    王五  03\n"
                                                     "乙舍    鸽舍    100°    1°    李四  02\n"
                                                     "甲舍    鸽舍    101°    0°    张三  01\n"));
    Ok({"race", "new", "春季赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    EXPECT_TRUE(Ok({"race", "show", "春季赛"}).contains(QStringLiteral("参赛：未登记")));
    EXPECT_EQ(Ok({"entries", "import", "春季赛", "entries.csv"}), QStringLiteral("已登记参赛 4 羽\n"));
    EXPECT_TRUE(Ok({"race", "show", "春季赛"}).contains(QStringLiteral("参赛：4 羽\n")));
    EXPECT_EQ(Ok({"entries", "list", "春季赛"}), QStringLiteral("环号   鸽舍  鸽主    羽色  性别  眼砂\n"
                                                              "CHN-1  甲舍  张小三  灰\n"
                                                              "CHN-2  乙舍          雨点\n"
                                                              "CHN-3  丙舍\n"
                                                              "CHN-4  甲舍\n"));
    Ok({"arrivals", "import", "春季赛", "arrivals.csv"});
    EXPECT_TRUE(Ok({"race", "show", "春季赛"})
                    .endsWith(QStringLiteral("归巢记录：4 条\n参赛 4 羽，归巢 2 羽（归巢率 50.0 %）\n")));
    Ok({"results", "春季赛", "--csv", "results.csv"});
    // The entry's owner beats the loft's (张小三 over 张三).
    EXPECT_EQ(Read(QStringLiteral("results.csv")),
              "\xEF\xBB\xBF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
              "1,CHN-1,张小三,甲舍,111320,2024-05-01 07:32:46,5566,1200.0000,,\r\n"
              "2,CHN-2,李四,乙舍,110948,2024-05-01 07:35:00,5700,1167.8737,,\r\n"
              ",CHN-9,张三,甲舍,111320,2024-05-01 07:33:00,,,,未登记参赛\r\n"
              ",CHN-3,张三,甲舍,111320,2024-05-01 07:40:00,,,,鸽舍与集鸽登记不符\r\n");
    const QString table = Ok({"results", "春季赛"});
    EXPECT_TRUE(table.contains(QStringLiteral("\n参赛 4 羽，归巢 2 羽（归巢率 50.0 %）\n"))) << table.toStdString();

    // Replacing the entries drops the old ones; clearing ranks every bird.
    Write(QStringLiteral("more.csv"), "ring,loft\nCHN-1,甲舍\n");
    const Outcome twice = Kongju({"entries", "import", "春季赛", "more.csv"});
    EXPECT_EQ(twice.code, 1);
    EXPECT_EQ(twice.errLines, QStringList{QStringLiteral("kongju: more.csv：第 2 行“ring”列：“CHN-1”这场比赛已经登记参赛了（要整批重来请加 --replace）")});
    EXPECT_EQ(Ok({"entries", "import", "春季赛", "more.csv", "--replace"}),
              QStringLiteral("已登记参赛 1 羽（替换了原有的 4 羽）\n"));
    EXPECT_EQ(Ok({"entries", "clear", "春季赛"}), QStringLiteral("已删除比赛“春季赛”的 1 羽参赛登记\n"));
    EXPECT_FALSE(Ok({"results", "春季赛"}).contains(QStringLiteral("参赛")));
}

// The same race from workbooks: the importers read .xlsx as they read CSV,
// and `results --xlsx` holds what the CSV holds, figures as numbers.
TEST_F(Cli, RoundTripFromWorkbooksToResultsXlsx)
{
    const auto python = [this](const QStringList& arguments) { return Python(arguments); };
    python({QStringLiteral("places"), QStringLiteral("places.xlsx")});
    python({QStringLiteral("arrivals"), QStringLiteral("arrivals.xlsx")});
    // Recognised by what is in it, not by its name.
    ASSERT_TRUE(QFile::rename(dir_.filePath(QStringLiteral("places.xlsx")), dir_.filePath(QStringLiteral("places.csv"))));
    EXPECT_TRUE(Ok({"places", "import", "places.csv"}).contains(QStringLiteral("新增 4")));
    Ok({"race", "new", "春季赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    // The first two places win a prize; set in the book as the race's rule
    // stores it.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dir_.filePath(QStringLiteral("data/kongju/book.sqlite")),
                                             QStringLiteral("UPDATE races SET prize_kind = 'count', prize_value = 2")});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    EXPECT_TRUE(Ok({"arrivals", "import", "春季赛", "arrivals.xlsx"}).contains(QStringLiteral("导入 4 条归巢记录")));
    EXPECT_EQ(Ok({"results", "春季赛", "--csv", "results.csv", "--xlsx", "results.xlsx"}),
              QStringLiteral("已写入 results.csv：3 名排名，1 条不排名\n已写入 results.xlsx：3 名排名，1 条不排名\n"));

    // The ring typed as a number is the ring, and the clock's milliseconds
    // came through the date-time cell.
    const std::vector<CsvRecord> csv = ReadCsvRecords(Read(QStringLiteral("results.csv")));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[2].fields.mid(0, 6), (QStringList{"2", "2026010001", "", "甲舍", "111320", "2024-05-01 07:32:46.312"}));

    const QJsonObject book = QJsonDocument::fromJson(python({QStringLiteral("read"), QStringLiteral("results.xlsx")})).object();
    EXPECT_EQ(book.value("sheets").toInt(), 1);
    EXPECT_EQ(book.value("title").toString(), QStringLiteral("春季赛"));
    EXPECT_EQ(book.value("freeze").toString(), QStringLiteral("A2"));
    const QJsonArray rows = book.value("rows").toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(csv.size()));
    // Which columns are numbers, and how they are shown, on a sheet with
    // milliseconds and whole metres.
    const QStringList formats{"0", "General", "General", "General", "0", "General", "0.000", "0.0000", "General", "General"};
    int filled = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonArray cells = rows[r].toArray();
        const QStringList& fields = csv[static_cast<std::size_t>(r)].fields;
        ASSERT_EQ(cells.size(), fields.size()) << r;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QJsonArray cell = cells[c].toArray();
            EXPECT_EQ(cell[0].toString(), fields[c]) << "row " << r << " column " << c;
            // A row within the prize places is filled, as its 入赏 says.
            if (r > 0) {
                EXPECT_EQ(!cell[3].toString().isEmpty(), fields[8] == QStringLiteral("入赏")) << "row " << r;
                filled += cell[3].toString().isEmpty() ? 0 : 1;
            }
            if (r == 0 || fields[c].isEmpty())
                continue;
            EXPECT_EQ(cell[1].toString(), formats[c]) << "row " << r << " column " << c;
            EXPECT_EQ(cell[2].toBool(), formats[c] != QStringLiteral("General")) << "row " << r << " column " << c;
        }
    }
    EXPECT_GT(filled, 0);
}

// Workbooks as a club's secretary is handed them, made by openpyxl and xlwt
// as other programs make them: a hidden sheet of old rows first, an .xls of
// thousands of arrivals, an error value, formulas never worked out; and a
// race named as Excel's own sheet.
TEST_F(Cli, WorkbooksAsTheSecretaryGetsThem)
{
    Python({QStringLiteral("places"), QStringLiteral("places.xlsx")});
    Ok({"places", "import", "places.xlsx"});
    Ok({"race", "new", "春季赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    for (const char* tool : {"hidden", "errors", "formulas"})
        Python({QString::fromLatin1(tool), QString::fromLatin1(tool) + QStringLiteral(".xlsx")});
    Python({QStringLiteral("xls"), QStringLiteral("arrivals.xls")});

    // hidden_first_sheet_was_imported: the sheet shown, and the summary says so.
    EXPECT_EQ(Ok({"arrivals", "import", "春季赛", "hidden.xlsx"}),
              QStringLiteral("导入 1 条归巢记录（读的是工作表“导出”，工作簿里共 2 张表）\n"));
    EXPECT_EQ(Ok({"arrivals", "import", "春季赛", "arrivals.xls", "--replace"}),
              QStringLiteral("导入 3000 条归巢记录（替换了原有的 1 条）（读的是工作表“导出”，工作簿里共 2 张表）\n"));
    Ok({"results", "春季赛", "--csv", "results.csv"});
    const QByteArray results = Read(QStringLiteral("results.csv"));
    EXPECT_FALSE(results.contains("OLD-1"));
    // xls_last_half_second_was_24_00_00: half a second before midnight.
    EXPECT_TRUE(results.contains("3000,CHN2024-00001,,甲舍,111320,2024-05-01 23:59:59.500,64799.500,"))
        << results.right(200).toStdString();
    EXPECT_TRUE(results.contains(",CHN2024-03000,,乙舍,110948,2024-05-01 07:50:00.000,"));

    const struct {
        const char* name;
        const char* file;
        const char* error;
    } refused[] = {
        {"error_cell_na_was_ranked", "errors.xlsx",
         "kongju: errors.xlsx：第 3 行“环号”列：工作表“导出”的 A3 是错误值 #N/A，不是数据；请在 Excel 里改正这个单元格（或它的公式）后再导入"},
        {"formula_without_saved_value_was_not_a_number", "formulas.xlsx",
         "kongju: formulas.xlsx：第 2 行“鸽舍”列：工作表“导出”的 B2 是公式，文件里没有存它算出的值（文件不是 Excel 存的？）；"
         "请在 Excel 里打开、保存后再导入"},
    };
    for (const auto& row : refused) {
        const Outcome run = Kongju({"arrivals", "import", "春季赛", row.file, "--replace"});
        EXPECT_EQ(run.code, 1) << row.name;
        EXPECT_EQ(run.errLines, QStringList{QString::fromUtf8(row.error)}) << row.name;
    }
    // Refused, it changed nothing.
    Ok({"results", "春季赛", "--csv", "results.csv"});
    EXPECT_EQ(Read(QStringLiteral("results.csv")), results);

    // race_history_named_the_sheet_excel_reserves
    Ok({"race", "new", "History", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Ok({"results", "History", "--xlsx", "history.xlsx"});
    const QJsonObject book = QJsonDocument::fromJson(Python({QStringLiteral("read"), QStringLiteral("history.xlsx")})).object();
    EXPECT_EQ(book.value("title").toString(), QStringLiteral("History 成绩"));
}

TEST_F(Cli, MillisecondArrivalsRankAndPrintToTheMillisecond)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,101,0\n");
    // Two birds of one loft in the same second; the later ring first.
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\n"
                                          "CHN-1,甲舍,2024-05-01 07:32:46.800\n"
                                          "CHN-9,甲舍,2024/5/1 7:32:46.312\n");
    Write(QStringLiteral("fine.csv"), "环号,鸽舍,归巢时间\nCHN-5,甲舍,2024-05-01 07:40:00.0001\n");
    Ok({"places", "import", "places.csv"});
    Ok({"race", "new", "赛", "--release-point", "司放地", "--release", "2024-05-01 06:00", "--closing",
        "2024-05-01 18:00:00.5"});
    Ok({"arrivals", "import", "赛", "arrivals.csv"});

    // A fourth digit is refused where it stands, and nothing is imported.
    const Outcome refused = Kongju({"arrivals", "import", "赛", "fine.csv"});
    EXPECT_EQ(refused.code, 1);
    ASSERT_EQ(refused.errLines.size(), 1) << refused.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(refused.errLines[0].contains(QStringLiteral("第 2 行“归巢时间”列"))) << refused.errLines[0].toStdString();
    EXPECT_TRUE(refused.errLines[0].contains(QStringLiteral("小数点后最多 3 位"))) << refused.errLines[0].toStdString();

    // 111320 m from 06:00: 5566.312 s is 1199.9327 m/min, 5566.800 s 1199.8275.
    Ok({"results", "赛", "--csv", "results.csv"});
    EXPECT_EQ(Read(QStringLiteral("results.csv")),
              "\xEF\xBB\xBF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
              "1,CHN-9,,甲舍,111320,2024-05-01 07:32:46.312,5566.312,1199.9327,,\r\n"
              "2,CHN-1,,甲舍,111320,2024-05-01 07:32:46.800,5566.800,1199.8275,,\r\n");
    const QString table = Ok({"results", "赛"});
    EXPECT_TRUE(table.contains(QStringLiteral("截止时间：2024-05-01 18:00:00.500"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("2024-05-01 07:32:46.312  5566.312"))) << table.toStdString();
}

// Arrivals by hand from the command line: each change shows in the results
// and under them in the correction log; a bad command line (exit 2) or
// bad data (exit 1) leaves the book byte for byte as it was.
TEST_F(Cli, HandArrivalsRoundTripWithTheirCorrectionLog)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,101,0\n乙舍,鸽舍,102,0\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 07:32:46\nC3,甲舍,2024-05-01 07:40:00\n");
    Ok({"places", "import", "places.csv"});
    Ok({"race", "new", "赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Ok({"arrivals", "import", "赛", "arrivals.csv"});
    EXPECT_EQ(Ok({"arrivals", "changes", "赛"}), QStringLiteral("比赛“赛”没有更正记录\n"));
    EXPECT_FALSE(Ok({"results", "赛"}).contains(QStringLiteral("更正记录")));

    EXPECT_EQ(Ok({"arrivals", "add", "赛", "B2", "--loft", "乙舍", "--time", "2024-05-01 08:00:00.5", "--reason",
                  "电子钟漏记，据纸条补记"}),
              QStringLiteral("已添加环号“B2”的归巢记录\n"));
    EXPECT_EQ(Ok({"arrivals", "edit", "赛", "A1", "--loft", "乙舍", "--reason", "鸽舍抄错"}),
              QStringLiteral("已更正环号“A1”的归巢记录\n"));
    Ok({"arrivals", "edit", "赛", "B2", "--time", "2024/5/1 8:01:02", "--reason", "  时间抄错 "});
    EXPECT_EQ(Ok({"arrivals", "remove", "赛", "C3", "--reason", "环号不是这场的"}),
              QStringLiteral("已删除环号“C3”的归巢记录\n"));

    const QString log = Ok({"arrivals", "changes", "赛"});
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << log.toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("^时间 +环号 +原值 +新值 +原因$"))));
    const QString when = QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +");
    const std::pair<int, const char*> rows[] = {
        {1, "B2 +— +乙舍 2024-05-01 08:00:00\\.500 +电子钟漏记，据纸条补记$"},
        {2, "A1 +甲舍 2024-05-01 07:32:46 +乙舍 2024-05-01 07:32:46 +鸽舍抄错$"},
        {3, "B2 +乙舍 2024-05-01 08:00:00\\.500 +乙舍 2024-05-01 08:01:02 +时间抄错$"},
        {4, "C3 +甲舍 2024-05-01 07:40:00 +— +环号不是这场的$"},
    };
    for (const auto& [at, pattern] : rows)
        EXPECT_TRUE(lines[at].contains(QRegularExpression(when + QString::fromUtf8(pattern)))) << lines[at].toStdString();

    // The terminal's results end with the same log; the CSV keeps its columns.
    const QString table = Ok({"results", "赛"});
    const qsizetype heading = table.indexOf(QStringLiteral("\n\n更正记录\n"));
    ASSERT_GT(heading, table.indexOf(QStringLiteral("A1"))) << table.toStdString();
    EXPECT_TRUE(table.endsWith(log)) << table.toStdString();
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("^2 +B2 +乙舍 +222640 +2024-05-01 08:01:02"),
                                                  QRegularExpression::MultilineOption)))
        << table.toStdString();
    EXPECT_FALSE(table.contains(QRegularExpression(QStringLiteral("^—? *C3"), QRegularExpression::MultilineOption)));
    Ok({"results", "赛", "--csv", "results.csv"});
    EXPECT_EQ(Read(QStringLiteral("results.csv")).toStdString(),
              std::string("\xEF\xBB\xBF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
              "1,A1,,乙舍,222640,2024-05-01 07:32:46,5566,2400.0000,,\r\n"
              "2,B2,,乙舍,222640,2024-05-01 08:01:02,7262,1839.4933,,\r\n"));

    const QString book = QStringLiteral("data/kongju/book.sqlite");
    const QByteArray before = Read(book);
    ASSERT_FALSE(before.isEmpty());
    struct Case {
        const char* name;
        QStringList arguments;
        int code;
        const char* errorHas;
    };
    const Case refused[] = {
        {"add_without_a_reason", {"arrivals", "add", "赛", "D4", "--loft", "甲舍", "--time", "2024-05-01 08:00"},
         kExitUsage, "缺少选项 --reason"},
        {"remove_without_a_reason", {"arrivals", "remove", "赛", "A1"}, kExitUsage, "缺少选项 --reason"},
        {"edit_without_a_reason", {"arrivals", "edit", "赛", "A1", "--loft", "甲舍"}, kExitUsage, "缺少选项 --reason"},
        {"edit_without_loft_or_time", {"arrivals", "edit", "赛", "A1", "--reason", "x"}, kExitUsage,
         "至少要给 --loft 或 --time 之一"},
        {"add_without_a_time", {"arrivals", "add", "赛", "D4", "--loft", "甲舍", "--reason", "x"}, kExitUsage,
         "缺少选项 --time"},
        {"reason_without_its_text", {"arrivals", "remove", "赛", "A1", "--reason"}, kExitUsage, "--reason 后面缺少值"},
        {"changes_of_no_race", {"arrivals", "changes"}, kExitUsage, "缺少"},
        {"blank_reason", {"arrivals", "remove", "赛", "A1", "--reason", "  "}, kExitData, "须写明更正原因"},
        {"reason_with_a_line_break", {"arrivals", "remove", "赛", "A1", "--reason", "误记\n二"}, kExitData,
         "更正原因有控制字符 U+000A"},
        {"reason_of_201_characters", {"arrivals", "remove", "赛", "A1", "--reason", QString(201, u'因')}, kExitData,
         "最多 200 个"},
        {"unknown_race", {"arrivals", "add", "没有这场", "D4", "--loft", "甲舍", "--time", "2024-05-01 08:00",
                          "--reason", "x"}, kExitData, "没有比赛“没有这场”"},
        {"ring_not_clocked", {"arrivals", "edit", "赛", "Z9", "--loft", "甲舍", "--reason", "x"}, kExitData,
         "没有环号“Z9”的归巢记录"},
        {"ring_already_clocked", {"arrivals", "add", "赛", "A1", "--loft", "甲舍", "--time", "2024-05-01 08:00",
                                  "--reason", "x"}, kExitData, "已有环号“A1”的归巢记录"},
        {"time_before_the_release", {"arrivals", "add", "赛", "D4", "--loft", "甲舍", "--time", "2024-05-01 05:00",
                                     "--reason", "x"}, kExitData, "早于比赛“赛”的司放时间"},
        {"time_that_does_not_read", {"arrivals", "add", "赛", "D4", "--loft", "甲舍", "--time", "2024-05-01 25:00",
                                     "--reason", "x"}, kExitUsage, "选项 --time 不接受“2024-05-01 25:00”"},
        {"time_with_a_fourth_digit", {"arrivals", "edit", "赛", "A1", "--time", "2024-05-01 08:00:00.1234",
                                      "--reason", "x"}, kExitUsage, "小数点后最多 3 位"},
        {"edit_that_changes_nothing", {"arrivals", "edit", "赛", "A1", "--loft", "乙舍", "--reason", "x"}, kExitData,
         "没有改动"},
        {"loft_with_an_escape", {"arrivals", "edit", "赛", "A1", "--loft", "\x1b[2J", "--reason", "x"}, kExitData,
         "U+001B"},
    };
    for (const Case& c : refused) {
        const Outcome run = Kongju(c.arguments);
        EXPECT_EQ(run.code, c.code) << c.name;
        ASSERT_EQ(run.errLines.size(), 1) << c.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(c.errorHas))) << c.name << ": "
                                                                             << run.errLines[0].toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_EQ(Read(book), before) << c.name;
    }
    EXPECT_EQ(Ok({"arrivals", "changes", "赛"}), log);
}

// The night the clocks go back and the night they go forward in a zone
// with summer time, and hand arrivals at a loft the book does not know, as
// the secretary types them, in order.
TEST_F(Cli, HandArrivalsSayWhatAnImportSaysAndTimesOnClockChangeNights)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,100.1,0\n");
    Ok({"places", "import", "places.csv"});
    struct Case {
        const char* name;
        QStringList arguments;
        int code;
        const char* has;  // on stdout when it succeeds, on stderr when not
    };
    const QStringList berlin{"--zone", "Europe/Berlin"};
    const Case cases[] = {
        {"race_released_at_a_time_the_clocks_skip", QStringList{"race", "new", "春", "--release-point", "司放地",
                                                               "--release", "2026-03-29 02:30"} + berlin,
         kExitData, "2026-03-29 02:30:00 在时区 Europe/Berlin 里不存在（夏令时"},
        {"race_released_in_the_hour_that_comes_twice", QStringList{"race", "new", "秋", "--release-point", "司放地",
                                                                  "--release", "2026-10-25 02:30"} + berlin,
         kExitOk, "已新建比赛“秋”"},
        {"closing_at_a_time_the_clocks_skip", {"race", "set", "秋", "--closing", "2027-03-28 02:15"}, kExitData,
         "夏令时"},
        {"hand_arrival_at_a_time_the_clocks_skip",
         {"arrivals", "add", "秋", "A0", "--loft", "甲舍", "--time", "2027-03-28 02:15", "--reason", "补记"}, kExitData,
         "2027-03-28 02:15:00 在时区 Europe/Berlin 里不存在（夏令时"},
        {"hand_arrival_in_the_hour_that_comes_twice",
         {"arrivals", "add", "秋", "A1", "--loft", "甲舍", "--time", "2026-10-25 02:45", "--reason", "补记"}, kExitOk,
         "已添加环号“A1”的归巢记录\n"},
        {"hand_arrival_after_the_hour_that_comes_twice",
         {"arrivals", "add", "秋", "C3", "--loft", "甲舍", "--time", "2026-10-25 03:30", "--reason", "补记"}, kExitOk,
         "已添加环号“C3”的归巢记录\n"},
        {"hand_arrival_at_unknown_loft_gave_no_note",
         {"arrivals", "add", "秋", "B2", "--loft", "外来舍", "--time", "2026-10-25 03:30", "--reason", "补记"}, kExitOk,
         "已添加环号“B2”的归巢记录\n注意：鸽舍“外来舍”不在地点库，这羽鸽子成绩里不排名\n"},
        {"hand_edit_to_unknown_loft_gave_no_note",
         {"arrivals", "edit", "秋", "A1", "--loft", "别处舍", "--reason", "抄错"}, kExitOk,
         "已更正环号“A1”的归巢记录\n注意：鸽舍“别处舍”不在地点库，这羽鸽子成绩里不排名\n"},
        {"hand_edit_back_to_a_known_loft_says_nothing_more",
         {"arrivals", "edit", "秋", "A1", "--loft", "甲舍", "--reason", "又抄错"}, kExitOk,
         "已更正环号“A1”的归巢记录\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = Kongju(c.arguments);
        EXPECT_EQ(run.code, c.code) << c.name << ": " << run.errLines.join(u'\n').toStdString();
        if (c.code == kExitOk) {
            EXPECT_TRUE(run.errLines.isEmpty()) << c.name;
            EXPECT_TRUE(run.out.startsWith(QString::fromUtf8(c.has))) << c.name << ": " << run.out.toStdString();
            if (QByteArray(c.has).endsWith('\n')) {
                EXPECT_EQ(run.out, QString::fromUtf8(c.has)) << c.name;
            }
        } else {
            ASSERT_EQ(run.errLines.size(), 1) << c.name;
            EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(c.has))) << c.name << ": "
                                                                          << run.errLines[0].toStdString();
        }
    }
    // Released at the first 02:30 (00:30 UTC): home at the first 02:45 in
    // 15 minutes, and at 03:30 (02:30 UTC) in two hours, not one.
    const QString table = Ok({"results", "秋"});
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("^1 +A1 +甲舍 +\\d+ +2026-10-25 02:45:00 +900 "),
                                                  QRegularExpression::MultilineOption)))
        << table.toStdString();
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("^2 +C3 +甲舍 +\\d+ +2026-10-25 03:30:00 +7200 "),
                                                  QRegularExpression::MultilineOption)))
        << table.toStdString();
    EXPECT_TRUE(Ok({"race", "show", "秋"}).contains(QStringLiteral("司放时间：2026-10-25 02:30:00 Europe/Berlin")));
}

// A club's rules and a loft's clock check from the command line to the
// CSV. 甲舍 is 111320 m from the release point, 乙舍 222640 m, 丙舍 55660 m:
// A1 at 02:46:40 and B1 at 05:33:20 both fly 667.92 m/min exactly.
TEST_F(Cli, RaceRulesAndClockChecksFromTheCommandLineToTheCsv)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,101,0\n乙舍,鸽舍,102,0\n"
                                        "丙舍,鸽舍,100.5,0\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\n"
                                          "A1,甲舍,2024-05-01 02:46:40\n"
                                          "C1,丙舍,2024-05-01 02:00:00\n"
                                          "A2,甲舍,2024-05-01 05:00:00\n"
                                          "B1,乙舍,2024-05-01 05:33:20\n"
                                          "A3,甲舍,2024-05-01 15:00:00\n");
    Ok({"places", "import", "places.csv"});
    EXPECT_EQ(Ok({"race", "new", "规则赛", "--release-point", "司放地", "--release", "2024-05-01 00:00", "--prizes",
                  "50%", "--min-speed", "400", "--ties", "distance", "--closing-after", "12"}),
              QStringLiteral("已新建比赛“规则赛”\n"));
    Ok({"arrivals", "import", "规则赛", "arrivals.csv"});
    EXPECT_EQ(Ok({"clock", "规则赛", "丙舍", "--set", "2024-04-30 23:00", "--check", "2024-05-01 05:00", "--fast",
                  "1.4"}),
              QStringLiteral("已记下鸽舍“丙舍”的时钟核对：快 1.400 秒\n"));

    const QString shown = Ok({"race", "show", "规则赛"});
    EXPECT_TRUE(shown.contains(QStringLiteral("截止时间：（无）\n入赏：50 %\n最低分速：400 米/分\n同速：空距长者先\n"
                                              "首羽后截止：12 小时\n参赛：未登记（归巢的鸽子都排名）\n归巢记录：5 条\n"
                                              "鸽舍 丙舍：校准 2024-04-30 23:00:00，核对 2024-05-01 05:00:00，快 1.400 秒\n")))
        << shown.toStdString();

    // 50 % of 5 arrivals: 2 places. Equal speeds, the longer distance first.
    // C1's clock ran 0.700 s fast by 02:00, halfway from set to check:
    // 55660 m in 7199.300 s is 463.8784 m/min. A2 flew 371.0667 m/min; A3
    // came after the race closed, 12 hours after A1.
    Ok({"results", "规则赛", "--csv", "results.csv"});
    EXPECT_EQ(Read(QStringLiteral("results.csv")),
              QStringLiteral("\uFEFF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
                             "1,B1,,乙舍,222640,2024-05-01 05:33:20.000,20000.000,667.9200,入赏,\r\n"
                             "2,A1,,甲舍,111320,2024-05-01 02:46:40.000,10000.000,667.9200,入赏,\r\n"
                             "3,C1,,丙舍,55660,2024-05-01 01:59:59.300,7199.300,463.8784,,时钟修正 \u2212" "0.700 秒\r\n"
                             ",A2,,甲舍,111320,2024-05-01 05:00:00.000,,,,分速低于 400 米/分\r\n"
                             ",A3,,甲舍,111320,2024-05-01 15:00:00.000,,,,超过比赛截止时间\r\n")
                  .toUtf8());
    const QString table = Ok({"results", "规则赛"});
    EXPECT_TRUE(table.contains(QStringLiteral("入赏 2 羽（50 %）\n"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("时钟修正 \u2212" "0.700 秒"))) << table.toStdString();

    // Refusals change nothing in the file.
    const QByteArray before = Read(QStringLiteral("data/kongju/book.sqlite"));
    struct Refusal {
        const char* name;
        QStringList arguments;
        int code;
        const char* error;
    };
    const Refusal refusals[] = {
        {"share_over_100", {"race", "set", "规则赛", "--prizes", "100.01%"}, kExitUsage,
         "选项 --prizes 不接受“100.01%”：入赏比例超过 100 %"},
        {"share_zero", {"race", "set", "规则赛", "--prizes", "0%"}, kExitUsage, "入赏须大于零"},
        {"share_words", {"race", "set", "规则赛", "--prizes", "abc"}, kExitUsage, "写百分比如 20%"},
        {"share_negative", {"race", "set", "规则赛", "--prizes", "-5"}, kExitUsage, "“-5”"},
        {"share_exponent", {"race", "set", "规则赛", "--prizes", "1e3"}, kExitUsage, "“1e3”"},
        {"share_huge", {"race", "set", "规则赛", "--prizes", "99999999999999999999999"}, kExitUsage, "最多 4294967295"},
        {"speed_zero", {"race", "set", "规则赛", "--min-speed", "0"}, kExitUsage, "最低分速须在 1 到 4000 米/分之间"},
        {"speed_4001", {"race", "set", "规则赛", "--min-speed", "4001"}, kExitUsage, "最低分速须在 1 到 4000 米/分之间"},
        {"closing_after_zero", {"race", "set", "规则赛", "--closing-after", "0"}, kExitUsage, "须大于零"},
        {"closing_after_32_days", {"race", "set", "规则赛", "--closing-after", "768"}, kExitUsage, "不超过 31 天"},
        {"ties_unknown", {"race", "set", "规则赛", "--ties", "speed"}, kExitUsage, "同速写 arrival"},
        {"rule_and_its_removal", {"race", "set", "规则赛", "--prizes", "10%", "--no-prizes"}, kExitUsage,
         "--prizes 和 --no-prizes 只能给一个"},
        {"set_without_a_change", {"race", "set", "规则赛"}, kExitUsage, "race set 没有要改的"},
        {"new_race_refused_as_set_is", {"race", "new", "赛2", "--release-point", "司放地", "--release",
                                         "2024-05-01 00:00", "--min-speed", "800.5"}, kExitUsage, "写整数米/分"},
        {"set_unknown_race", {"race", "set", "无此赛", "--prizes", "10%"}, kExitData, "无此赛"},
        {"set_closing_before_release", {"race", "set", "规则赛", "--closing", "2024-04-30 23:00"}, kExitData, "不晚于"},
        {"clock_half_given", {"clock", "规则赛", "丙舍", "--set", "2024-04-30 23:00"}, kExitUsage,
         "要同时给出 --set、--check 和 --fast"},
        {"clock_remove_with_times", {"clock", "规则赛", "丙舍", "--remove", "--fast", "1"}, kExitUsage, "--remove 不能"},
        {"clock_four_decimals", {"clock", "规则赛", "丙舍", "--set", "2024-04-30 23:00", "--check", "2024-05-01 05:00",
                                 "--fast", "1.4000"}, kExitUsage, "最多 3 位小数"},
        {"clock_nan", {"clock", "规则赛", "丙舍", "--set", "2024-04-30 23:00", "--check", "2024-05-01 05:00", "--fast",
                       "nan"}, kExitUsage, "时钟误差写秒数"},
        {"clock_huge", {"clock", "规则赛", "丙舍", "--set", "2024-04-30 23:00", "--check", "2024-05-01 05:00", "--fast",
                        "1e400"}, kExitUsage, "时钟误差写秒数"},
        {"clock_checked_before_set", {"clock", "规则赛", "丙舍", "--set", "2024-05-01 05:00", "--check",
                                      "2024-04-30 23:00", "--fast", "1"}, kExitData, "核对时间不晚于校准时间"},
        {"clock_error_too_large", {"clock", "规则赛", "丙舍", "--set", "2024-05-01 01:00", "--check",
                                   "2024-05-01 03:00", "--fast", "7200"}, kExitData, "这样的钟不会走"},
        {"clock_error_as_long_as_the_span", {"clock", "规则赛", "丙舍", "--set", "2024-05-01 01:00", "--check",
                                             "2024-05-01 03:00", "--fast", "-7200"}, kExitData, "这样的钟不会走"},
        {"clock_arrival_outside", {"clock", "规则赛", "丙舍", "--set", "2024-05-01 02:00:01", "--check",
                                   "2024-05-01 05:00", "--fast", "1"}, kExitData, "C1 归巢时间不在时钟校准和核对之间"},
        {"clock_time_not_a_time", {"clock", "规则赛", "丙舍", "--set", "昨天", "--check", "2024-05-01 05:00", "--fast",
                                   "1"}, kExitUsage, "选项 --set 不接受“昨天”"},
        {"clock_unknown_race", {"clock", "无此赛", "丙舍", "--remove"}, kExitData, "无此赛"},
    };
    for (const Refusal& refusal : refusals) {
        const Outcome run = Kongju(refusal.arguments);
        EXPECT_EQ(run.code, refusal.code) << refusal.name;
        ASSERT_EQ(run.errLines.size(), 1) << refusal.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(refusal.error)))
            << refusal.name << ": " << run.errLines[0].toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << refusal.name;
    }
    EXPECT_EQ(Read(QStringLiteral("data/kongju/book.sqlite")), before);

    // race set changes only what it is given.
    EXPECT_EQ(Ok({"race", "set", "规则赛", "--no-min-speed", "--prizes", "1"}), QStringLiteral("已修改比赛“规则赛”\n"));
    const QString changed = Ok({"race", "show", "规则赛"});
    EXPECT_TRUE(changed.contains(QStringLiteral("截止时间：（无）\n入赏：1 名\n同速：空距长者先\n首羽后截止：12 小时\n")))
        << changed.toStdString();
    Ok({"race", "set", "规则赛", "--ties", "arrival", "--no-closing-after", "--no-prizes", "--closing",
        "2024-05-01 16:00"});
    const QString plain = Ok({"race", "show", "规则赛"});
    EXPECT_TRUE(plain.contains(QStringLiteral("截止时间：2024-05-01 16:00:00\n同速：先到先排\n参赛"))) << plain.toStdString();

    // A slow clock, given as a negative number, then no check at all.
    Ok({"clock", "规则赛", "丙舍", "--set", "2024-04-30 23:00", "--check", "2024-05-01 05:00", "--fast", "-1.4"});
    EXPECT_TRUE(Ok({"results", "规则赛"}).contains(QStringLiteral("时钟修正 +0.700 秒")));
    EXPECT_EQ(Ok({"clock", "规则赛", "丙舍", "--remove"}), QStringLiteral("已删除鸽舍“丙舍”的时钟核对\n"));
    EXPECT_EQ(Ok({"clock", "规则赛", "丙舍", "--remove"}),
              QStringLiteral("鸽舍“丙舍”在比赛“规则赛”没有时钟核对，没有改动\n"));
    EXPECT_FALSE(Ok({"results", "规则赛"}).contains(QStringLiteral("时钟修正")));
}

// A race's zone is one of the system's zone list, spelt as it spells it,
// on race new and race set alike; race set --zone says first how many
// arrivals' results it moves. A book that holds another (written when Qt
// took any name, and flew "CST" as UTC) shows it, and its results say how
// to put it right.
TEST_F(Cli, ZonesAreTheListsAndAnOldBooksZoneIsPutRightByRaceSet)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,101,0\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-02 08:00:00\nA2,甲舍,2024-05-02 09:00:00\n");
    Ok({"places", "import", "places.csv"});
    Ok({"race", "new", "二日赛", "--release-point", "司放地", "--release", "2024-05-01 15:00", "--multi-day"});
    Ok({"arrivals", "import", "二日赛", "arrivals.csv"});
    const QString results = Ok({"results", "二日赛"});

    const QByteArray before = Read(QStringLiteral("data/kongju/book.sqlite"));
    const QStringList newRace{"race", "new", "赛2", "--release-point", "司放地", "--release", "2024-05-01 15:00", "--zone"};
    const QStringList setZone{"race", "set", "二日赛", "--zone"};
    struct Refusal {
        const char* name;
        QStringList arguments;
        const char* error;
    };
    const Refusal refusals[] = {
        {"cst_flown_as_utc", newRace + QStringList{"CST"}, "时区“CST”不是时区库里的名称：请用 Asia/Shanghai"},
        {"bjt_flown_as_utc", newRace + QStringList{"BJT"}, "时区“BJT”不是时区库里的名称：请用 Asia/Shanghai"},
        {"beijing_time_in_chinese", newRace + QStringList{"北京时间"}, "请用 Asia/Shanghai"},
        {"offset_of_beijing_time", newRace + QStringList{"UTC+8"}, "请用 Asia/Shanghai"},
        {"city_in_capitals", newRace + QStringList{"SHANGHAI"}, "请用 Asia/Shanghai"},
        {"lower_case_id", newRace + QStringList{"asia/shanghai"}, "时区“asia/shanghai”不是时区库里的名称：请用 Asia/Shanghai"},
        {"unknown_letters", newRace + QStringList{"XYZ"}, "请写 Asia/Shanghai 这样的“地区/城市”名称"},
        {"path_to_the_systems_zone_file", newRace + QStringList{"../../../../etc/localtime"}, "时区“../../../../etc/localtime”"},
        {"escape_sequence", newRace + QStringList{"\x1b]0;x\x07"}, "U+001B"},
        {"huge", newRace + QStringList{QString(5000, u'Z')}, "最多 64 个"},
        {"set_to_cst", setZone + QStringList{"CST"}, "时区“CST”不是时区库里的名称：请用 Asia/Shanghai"},
        {"set_to_empty", setZone + QStringList{""}, "时区是空的"},
        {"set_to_a_path", setZone + QStringList{"/usr/share/zoneinfo/Asia/Tokyo"}, "请用 Asia/Tokyo"},
        {"set_without_its_value", setZone, "--zone 后面缺少值"},
    };
    for (const Refusal& refusal : refusals) {
        const Outcome run = Kongju(refusal.arguments);
        // A bad zone is a bad option value, named as a bad --release is.
        EXPECT_EQ(run.code, kExitUsage) << refusal.name;
        ASSERT_EQ(run.errLines.size(), 1) << refusal.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QStringLiteral("--zone"))) << refusal.name;
        // "huge": a pasted page is named by its start, not echoed whole.
        EXPECT_LT(run.errLines[0].size(), 300) << refusal.name;
        EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(refusal.error)))
            << refusal.name << ": " << run.errLines[0].toStdString();
        EXPECT_FALSE(run.errLines[0].contains(QChar(0x1b))) << refusal.name;
        EXPECT_TRUE(run.out.isEmpty()) << refusal.name;
    }
    EXPECT_EQ(Read(QStringLiteral("data/kongju/book.sqlite")), before);

    // The same zone again moves nothing and says so by saying nothing more.
    EXPECT_EQ(Ok(setZone + QStringList{"Asia/Shanghai"}), QStringLiteral("已修改比赛“二日赛”\n"));

    // A book written by the old program, which stored "CST".
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dir_.filePath(QStringLiteral("data/kongju/book.sqlite")),
                                             QStringLiteral("UPDATE races SET time_zone = 'CST'")});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    EXPECT_TRUE(Ok({"race", "show", "二日赛"}).contains(QStringLiteral("司放时间：2024-05-01 15:00:00 CST\n")));
    EXPECT_TRUE(Ok({"race", "list"}).contains(QStringLiteral("CST")));
    for (const QStringList& refused : {QStringList{"results", "二日赛"}, QStringList{"results", "二日赛", "--csv", "r.csv"},
                                       QStringList{"race", "set", "二日赛", "--prizes", "10%"}}) {
        const Outcome run = Kongju(refused);
        EXPECT_EQ(run.code, kExitData) << refused.join(u' ').toStdString();
        ASSERT_EQ(run.errLines.size(), 1) << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QStringLiteral("比赛“二日赛”的时区“CST”不是时区库里的名称")))
            << run.errLines[0].toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QStringLiteral("请用 kongju race set 二日赛 --zone Asia/Shanghai 改正")))
            << run.errLines[0].toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("r.csv"))));

    // The command the refusal gives puts it right, saying first what moves.
    EXPECT_EQ(Ok(setZone + QStringList{"Asia/Shanghai"}),
              QStringLiteral("时区由 CST 改为 Asia/Shanghai：2 条归巢记录的成绩随之改变（已经公布的成绩也会变）\n"
                             "已修改比赛“二日赛”\n"));
    EXPECT_EQ(Ok({"results", "二日赛"}), results);

    // Another zone keeps the wall-clock times; a race without arrivals
    // has no results to move.
    EXPECT_EQ(Ok({"race", "set", "二日赛", "--zone", "Asia/Tokyo", "--release", "2024-05-01 16:00"}),
              QStringLiteral("时区由 Asia/Shanghai 改为 Asia/Tokyo：2 条归巢记录的成绩随之改变（已经公布的成绩也会变）\n"
                             "已修改比赛“二日赛”\n"));
    EXPECT_TRUE(Ok({"race", "show", "二日赛"}).contains(QStringLiteral("司放时间：2024-05-01 16:00:00 Asia/Tokyo\n")));
    Ok({"race", "new", "空赛", "--release-point", "司放地", "--release", "2024-05-01 15:00", "--zone", "UTC"});
    EXPECT_EQ(Ok({"race", "set", "空赛", "--zone", "Europe/Berlin"}),
              QStringLiteral("时区由 UTC 改为 Europe/Berlin\n已修改比赛“空赛”\n"));
}

// A book written by an older kongju that holds a zone of no place takes
// no change to the race until the zone is put right: each command that
// writes is refused in the line that says how, and the book stays as it was.
TEST_F(Cli, EveryWriteToARaceInAnOldBooksZoneIsRefused)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,101,0\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 09:00:00\n");
    Write(QStringLiteral("more.csv"), "环号,鸽舍,归巢时间\nB2,甲舍,2024-05-01 10:00:00\n");
    Write(QStringLiteral("entries.csv"), "环号,鸽舍\nA1,甲舍\n");
    Ok({"places", "import", "places.csv"});
    Ok({"race", "new", "旧赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Ok({"arrivals", "import", "旧赛", "arrivals.csv"});
    Ok({"entries", "import", "旧赛", "entries.csv"});
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dir_.filePath(QStringLiteral("data/kongju/book.sqlite")),
                                             QStringLiteral("UPDATE races SET time_zone = 'CST'")});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    const QByteArray before = Read(QStringLiteral("data/kongju/book.sqlite"));

    struct Refusal {
        const char* name;
        QStringList arguments;
    };
    const Refusal refusals[] = {
        {"arrival_added_eight_hours_off",
         {"arrivals", "add", "旧赛", "C3", "--loft", "甲舍", "--time", "2024-05-01 11:00:00", "--reason", "漏记"}},
        {"arrival_edited_eight_hours_off",
         {"arrivals", "edit", "旧赛", "A1", "--time", "2024-05-01 09:30:00", "--reason", "按纸条"}},
        {"arrival_removed", {"arrivals", "remove", "旧赛", "A1", "--reason", "误记"}},
        {"arrivals_imported_eight_hours_off", {"arrivals", "import", "旧赛", "more.csv"}},
        {"entries_imported", {"entries", "import", "旧赛", "entries.csv", "--replace"}},
        {"entries_cleared", {"entries", "clear", "旧赛"}},
        {"clock_checked_eight_hours_off",
         {"clock", "旧赛", "甲舍", "--set", "2024-05-01 05:00", "--check", "2024-05-01 13:00", "--fast", "1"}},
        {"sun_times_set", {"sun", "set", "旧赛", "2024-05-01", "5:00", "19:00"}},
    };
    for (const Refusal& refusal : refusals) {
        const Outcome run = Kongju(refusal.arguments);
        EXPECT_EQ(run.code, kExitData) << refusal.name;
        ASSERT_EQ(run.errLines.size(), 1) << refusal.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QStringLiteral("比赛“旧赛”的时区“CST”不是时区库里的名称")))
            << refusal.name << ": " << run.errLines[0].toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QStringLiteral("请用 kongju race set 旧赛 --zone Asia/Shanghai 改正")))
            << refusal.name << ": " << run.errLines[0].toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << refusal.name;
    }
    EXPECT_EQ(Read(QStringLiteral("data/kongju/book.sqlite")), before);

    // Put right as the line says, the race takes changes again.
    EXPECT_EQ(Ok({"race", "set", "旧赛", "--zone", "Asia/Shanghai"}),
              QStringLiteral("时区由 CST 改为 Asia/Shanghai：1 条归巢记录的成绩随之改变（已经公布的成绩也会变）\n"
                             "已修改比赛“旧赛”\n"));
    Ok({"arrivals", "import", "旧赛", "more.csv"});
}

// race set --zone counts the arrivals whose results move, not every
// arrival; it refuses a zone that skips a stored arrival's time, naming the
// bird; and it takes the database's own zones as they are spelt.
TEST_F(Cli, RaceSetZoneCountsWhatMovesAndRefusesAZoneThatSkipsAnArrival)
{
    Write(QStringLiteral("places.csv"), "名称,类型,经度,纬度\n司放地,司放地,100,0\n甲舍,鸽舍,101,0\n");
    Write(QStringLiteral("day.csv"),
          "环号,鸽舍,归巢时间\nA1,甲舍,2024-05-01 09:00:00\nA2,甲舍,2024-05-01 09:30:00\nA3,甲舍,2024-05-01 10:00:00\n");
    Write(QStringLiteral("night.csv"), "环号,鸽舍,归巢时间\nA1,甲舍,2024-03-31 01:30:00\nB2,甲舍,2024-03-31 02:40:00\n");
    Ok({"places", "import", "places.csv"});
    Ok({"race", "new", "五一赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Ok({"arrivals", "import", "五一赛", "day.csv"});
    Ok({"results", "五一赛", "--csv", "before.csv"});

    // The same offset, or a day's wall-clock times kept: no result moves.
    EXPECT_EQ(Ok({"race", "set", "五一赛", "--zone", "Asia/Hong_Kong"}),
              QStringLiteral("时区由 Asia/Shanghai 改为 Asia/Hong_Kong：成绩不变\n已修改比赛“五一赛”\n"));
    EXPECT_EQ(Ok({"race", "set", "五一赛", "--zone", "Etc/UTC"}),
              QStringLiteral("时区由 Asia/Hong_Kong 改为 Etc/UTC：成绩不变\n已修改比赛“五一赛”\n"));
    Ok({"results", "五一赛", "--csv", "after.csv"});
    EXPECT_EQ(Read(QStringLiteral("after.csv")), Read(QStringLiteral("before.csv")));
    const Outcome offset = Kongju({"race", "set", "五一赛", "--zone", "Etc/GMT-8"});
    EXPECT_EQ(offset.code, kExitUsage);
    ASSERT_EQ(offset.errLines.size(), 1);
    EXPECT_TRUE(offset.errLines[0].contains(QStringLiteral("时区“Etc/GMT-8”不是时区库里的名称：请用 Asia/Shanghai")))
        << offset.errLines[0].toStdString();

    // 02:40 on the night Berlin's clocks go forward is no time there.
    Ok({"race", "new", "夜赛", "--release-point", "司放地", "--release", "2024-03-30 20:00"});
    Ok({"arrivals", "import", "夜赛", "night.csv"});
    const QByteArray before = Read(QStringLiteral("data/kongju/book.sqlite"));
    const Outcome gap = Kongju({"race", "set", "夜赛", "--zone", "Europe/Berlin"});
    EXPECT_EQ(gap.code, kExitData);
    ASSERT_EQ(gap.errLines.size(), 1) << gap.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(gap.errLines[0].contains(
        QStringLiteral("环号“B2”的归巢时间 2024-03-31 02:40:00 在时区 Europe/Berlin 里不存在")))
        << gap.errLines[0].toStdString();
    EXPECT_TRUE(gap.out.isEmpty());
    EXPECT_EQ(Read(QStringLiteral("data/kongju/book.sqlite")), before);

    // Written so by another program, the results say whose time it is.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dir_.filePath(QStringLiteral("data/kongju/book.sqlite")),
                                             QStringLiteral("UPDATE races SET time_zone = 'Europe/Berlin' "
                                                            "WHERE name = '夜赛'")});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    const Outcome results = Kongju({"results", "夜赛"});
    EXPECT_EQ(results.code, kExitData);
    ASSERT_EQ(results.errLines.size(), 1) << results.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(results.errLines[0].contains(QStringLiteral("环号“B2”的归巢时间 2024-03-31 02:40:00")))
        << results.errLines[0].toStdString();
}

// Bytes that are not UTF-8 were read as U+FFFD: a new book beside the one
// named, an existing file not found, two names stored as one.
TEST_F(Cli, ArgumentsThatAreNotUtf8AreRefusedBeforeAnythingIsTouched)
{
    const std::string book = QFile::encodeName(dir_.filePath(QStringLiteral("b"))).toStdString() + "\xff.sqlite";
    const std::vector<std::vector<std::string>> cases{
        {"--book", book, "places", "add", "T"},
        {"--book", book, "places", "add", "\xff\xfe"},
        {"--book", book, "places", "import", "\xffp.csv"},
        {"--book", book, "race", "new", "\xc3", "--release-point", "x", "--release", "2024-05-01 06:00"},
    };
    for (const auto& arguments : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunCommand(arguments, out, err), kExitUsage) << arguments[3];
        EXPECT_TRUE(out.str().empty());
        const QStringList lines = QString::fromStdString(err.str()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << err.str();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("不是 UTF-8"))) << err.str();
    }
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(Cli, FailuresExitWithOneLineOnStderr)
{
    Write(QStringLiteral("bad.csv"), "名称,经度,纬度\n甲,117,36\n乙,117°W,36\n");
    const QByteArray notes = "not a database at all, just text";
    Write(QStringLiteral("notes.sqlite"), notes);
    Ok({"places", "add", "司放地", "--kind", "司放地", "--lon", "117", "--lat", "36"});
    Ok({"places", "add", "王家", "--lon", "116", "--lat", "39"});
    Ok({"race", "new", "赛", "--release-point", "司放地", "--release", "2024-05-01 06:00", "--closing",
        "2024-05-03 18:00"});
    // A table longer than the output's buffer, which fails while printing.
    QByteArray many = "环号,鸽舍,归巢时间\n";
    for (int i = 0; i < 300; ++i)
        many += "CHN2024-" + QByteArray::number(i) + ",王家,2024-05-01 07:00:00\n";
    Write(QStringLiteral("many.csv"), many);
    Ok({"race", "new", "长赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Ok({"arrivals", "import", "长赛", "many.csv"});
    // What an output may not land on: the book by other names, and things
    // that are not files.
    const QString book = dir_.filePath(QStringLiteral("data/kongju/book.sqlite"));
    ASSERT_TRUE(QFile::link(book, dir_.filePath(QStringLiteral("link.csv"))));
    ASSERT_EQ(::link(QFile::encodeName(book).constData(), QFile::encodeName(dir_.filePath(QStringLiteral("hard.csv"))).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(book, dir_.filePath(QStringLiteral("booklink.sqlite"))));
    {
        // Sparse: as large as the check needs without the disk it would take.
        QFile huge(dir_.filePath(QStringLiteral("huge.csv")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(kLargestInputBytes + 1));
    }
    Write(QStringLiteral("copy-of-a-book.csv"), QByteArray("SQLite format 3\0\x10\0\x02\x02", 21) + QByteArray(4000, '\0'));
    Write(QStringLiteral("workbook.csv"), QByteArray("PK\x03\x04\x14\0\x06\0", 8) + QByteArray(100, 'x'));
    // A compound file whose one FAT sector lies past its end, which libgsf
    // warns of on stderr.
    {
        QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        ole += QByteArray(16, '\0');
        QDataStream header(&ole, QIODevice::Append);
        header.setByteOrder(QDataStream::LittleEndian);
        header << quint16(0x3E) << quint16(3) << quint16(0xFFFE) << quint16(9) << quint16(6);
        header << quint16(0) << quint32(0) << quint32(0) << quint32(1) << quint32(1) << quint32(0) << quint32(4096)
               << quint32(0xFFFFFFFE) << quint32(0) << quint32(0xFFFFFFFE) << quint32(0) << quint32(0xF3FFFFFF);
        Write(QStringLiteral("damaged.xls"), ole + QByteArray(4 * 108, '\xFF') + QByteArray(1024, '\0'));
    }
    Write(QStringLiteral("entries.csv"), "环号,鸽舍\nA1,王家\n");
    Write(QStringLiteral("twice.csv"), "环号,鸽舍\nA1,王家\nA2,王家\nA1,王家\n");
    Write(QStringLiteral("no-ring.csv"), "鸽舍,鸽主\n王家,王\n");
    Write(QStringLiteral("huge-line.csv"), "ring,loft\n" + QByteArray(1 << 20, 'R') + ",王家\n");
    Write(QStringLiteral("decimal-commas.csv"), "名称;类型;经度;纬度\n甲;鸽舍;116,5;39,5\n");
    Write(QStringLiteral("fraction-then-minutes.csv"), "名称,经度,纬度\n甲,117.5°30′,36\n");
    // The book with a version it never had: PRAGMA user_version is the
    // header's four bytes at 60, big-endian.
    QByteArray relabelled = Read(QStringLiteral("data/kongju/book.sqlite"));
    ASSERT_GT(relabelled.size(), 100);
    relabelled.replace(60, 4, QByteArray("\0\0\0\x01", 4));
    Write(QStringLiteral("version-1.sqlite"), relabelled);
    relabelled.replace(60, 4, QByteArray("\0\0\0\x03", 4));
    Write(QStringLiteral("version-3.sqlite"), relabelled);
    // The book of this version changed by hand, as a user's SQLite tool
    // would change it.
    const std::pair<QString, QString> changedByHand[] = {
        {QStringLiteral("no-clock-checks.sqlite"), QStringLiteral("DROP TABLE clock_checks")},
        {QStringLiteral("no-loft-number.sqlite"), QStringLiteral("ALTER TABLE places DROP COLUMN loft_number")},
        {QStringLiteral("trigger.sqlite"),
         QStringLiteral("CREATE TRIGGER t AFTER INSERT ON places BEGIN DELETE FROM arrivals; END")},
    };
    QList<QByteArray> changedBytes;
    for (const auto& [file, change] : changedByHand) {
        Write(file, Read(QStringLiteral("data/kongju/book.sqlite")));
        {
            SqlConnection db(dir_.filePath(file));
            db.Run(change);
        }
        changedBytes.append(Read(file));
    }
    struct Case {
        const char* name;
        QStringList arguments;
        int code;
        const char* errorHas;
        bool stdoutToFullDisk = false;
    };
    const Case cases[] = {
        {"no_subcommand", {"places"}, kExitUsage, "kongju places 后面要跟一个命令"},
        {"book_read_as_a_gb18030_table_said_its_line_4_was_broken", {"places", "import", "copy-of-a-book.csv"},
         kExitData, "copy-of-a-book.csv 是 SQLite 数据库（比如一本书库），不是 CSV 表格"},
        {"damaged_workbook_named_csv_known_by_its_content", {"arrivals", "import", "赛", "workbook.csv"}, kExitData,
         "workbook.csv：Excel 工作簿（.xlsx）不完整或已损坏"},
        {"damaged_xls_let_the_library_warn_on_stderr", {"arrivals", "import", "赛", "damaged.xls"}, kExitData,
         "damaged.xls：Excel 97–2003 工作簿（.xls）读不了"},
        // Inputs that are no table, and names that are no name.
        {"device_input_was_read_until_memory_ran_out", {"places", "import", "/dev/zero"}, kExitData, "不是普通文件"},
        {"pipe_input_blocked_the_open", {"arrivals", "import", "赛", "pipe"}, kExitData, "不是普通文件"},
        {"input_past_the_largest_file", {"places", "import", "huge.csv"}, kExitData, "超过 512 MiB"},
        {"empty_book_name_used_the_default_book", {"--book", "", "places", "add", "空"}, kExitUsage, "书库文件名是空的"},
        {"empty_zone_stored_as_utc",
         {"race", "new", "赛3", "--release-point", "司放地", "--release", "2024-05-01 06:00", "--zone", ""}, kExitUsage,
         "--zone"},
        {"csv_and_pdf_to_one_file_lost_the_csv", {"results", "赛", "--csv", "same.out", "--pdf", "./same.out"},
         kExitData, "后写的会盖掉先写的"},
        {"csv_and_xlsx_to_one_file_lost_the_csv", {"results", "赛", "--csv", "same.out", "--xlsx", "./same.out"},
         kExitData, "--csv 和 --xlsx 都写到 ./same.out"},
        {"the_book_itself_imported_as_a_table", {"places", "import", "data/kongju/book.sqlite"}, kExitData,
         "book.sqlite 是 SQLite 数据库"},
        {"encoding_refused_in_english", {"places", "import", "bad.csv", "--encoding", "latin1"}, kExitUsage,
         "--encoding 不接受“latin1”"},
        {"unknown_command", {"placse", "list"}, kExitUsage, "没有命令“placse”"},
        {"missing_required_option", {"race", "new", "赛", "--release", "2024-05-01 06:00"}, kExitUsage,
         "缺少选项 --release-point"},
        {"longitude_without_latitude", {"places", "add", "甲", "--lon", "117"}, kExitUsage, "--lat"},
        {"unknown_precision", {"settings", "distance-precision", "furlong"}, kExitUsage, "furlong"},
        {"unknown_kind", {"places", "add", "甲", "--kind", "pigeon"}, kExitUsage, "pigeon"},
        {"missing_file", {"places", "import", "nowhere.csv"}, kExitData, "nowhere.csv"},
        {"missing_file_said_no_such_file_or_directory", {"places", "import", "nowhere.csv"}, kExitData,
         "打不开 nowhere.csv：文件不存在，请检查路径"},
        {"bad_row_named", {"places", "import", "bad.csv"}, kExitData, "bad.csv：第 3 行“经度”列"},
        {"unknown_race", {"race", "show", "无此赛"}, kExitData, "无此赛"},
        {"release_not_a_time", {"race", "new", "赛", "--release-point", "司放地", "--release", "明天早上"}, kExitUsage,
         "选项 --release 不接受“明天早上”"},
        // A time that does not read is the command line's fault, named as
        // --fast and --prizes name theirs, before the book is opened.
        {"race_set_release_not_a_time_exited_1_unnamed", {"race", "set", "赛", "--release", "6点"}, kExitUsage,
         "选项 --release 不接受“6点”"},
        {"race_set_closing_not_a_time_exited_1_unnamed", {"race", "set", "赛", "--closing", "2024-05-03 24:00"},
         kExitUsage, "选项 --closing 不接受“2024-05-03 24:00”"},
        {"race_new_closing_not_a_date_exited_1_unnamed",
         {"race", "new", "赛2", "--release-point", "司放地", "--release", "2024-05-01 06:00", "--closing",
          "2024-02-30 18:00"},
         kExitUsage, "选项 --closing 不接受“2024-02-30 18:00”"},
        {"clock_check_not_a_time_exited_1_unnamed",
         {"clock", "赛", "王家", "--set", "2024-05-01 05:00", "--check", "晚上", "--fast", "1"}, kExitUsage,
         "选项 --check 不接受“晚上”"},
        {"clock_set_empty_exited_1_unnamed",
         {"clock", "赛", "王家", "--set", "", "--check", "2024-05-01 20:00", "--fast", "1"}, kExitUsage,
         "选项 --set 不接受“”"},
        {"release_with_a_control_character_exited_1_unnamed",
         {"race", "set", "赛", "--release", "2024-05-01\x01 06:00"}, kExitUsage, "选项 --release 不接受"},
        {"release_in_full_width_digits_exited_1_unnamed", {"race", "set", "赛", "--release", "２０２４-05-01 06:00"},
         kExitUsage, "选项 --release 不接受“２０２４-05-01 06:00”"},
        {"release_of_ten_thousand_digits_exited_1_unnamed", {"race", "set", "赛", "--release", QString(10000, u'9')},
         kExitUsage, "选项 --release 不接受"},
        {"arrival_time_with_a_year_of_five_digits_exited_1_unnamed",
         {"arrivals", "add", "赛", "A9", "--loft", "王家", "--time", "20245-05-01 07:00:00", "--reason", "x"},
         kExitUsage, "选项 --time 不接受“20245-05-01 07:00:00”"},
        {"version_with_an_extra_word_exited_0", {"--version", "extra"}, kExitUsage, "--version 不和别的参数一起用"},
        {"version_after_a_command_printed_the_version", {"places", "list", "--version"}, kExitUsage,
         "--version 不和别的参数一起用"},
        {"version_given_twice_printed_it", {"--version", "--version"}, kExitUsage, "--version 不和别的参数一起用"},
        {"west_longitude", {"distance", "117°W", "36", "118", "37"}, kExitData, "117°W"},
        {"place_taken", {"places", "add", "司放地", "--lon", "1", "--lat", "1"}, kExitData, "司放地"},
        // Only `kongju` and `kongju --book [FILE]` open a window.
        {"mistyped_book_option_opened_the_window", {"--bok", "b.sqlite", "places", "list"}, kExitUsage, "--bok"},
        {"single_dash_book_opened_the_window", {"-book", "b.sqlite", "places", "list"}, kExitUsage, "-book"},
        {"toolkit_option_before_a_command_opened_the_window", {"-platform", "xcb", "places", "list"}, kExitUsage,
         "-platform"},
        // Usage errors in the user's words, with the word that was wrong.
        {"missing_subcommand_said_in_english", {"race"}, kExitUsage, "kongju race 后面要跟一个命令：new、set、list、show"},
        {"extra_arguments_said_backwards_in_english", {"places", "list", "c", "b"}, kExitUsage, "多出来的参数“c”"},
        {"book_given_twice_said_in_english", {"--book", "a.sqlite", "--book", "b.sqlite", "places", "list"},
         kExitUsage, "--book 只能给一次"},
        {"option_without_its_value_said_in_english", {"places", "list", "--book"}, kExitUsage, "--book 后面缺少值"},
        {"switch_given_a_value_said_in_english",
         {"race", "new", "赛2", "--release-point", "司放地", "--release", "2024-05-01 06:00", "--multi-day=maybe"},
         kExitUsage, "--multi-day"},
        {"option_of_another_command_said_in_english", {"race", "list", "--csv", "x.csv"}, kExitUsage,
         "kongju race list 没有选项“--csv”"},
        {"missing_argument_said_in_english", {"race", "show"}, kExitUsage, "缺少比赛名称"},
        {"escape_sequence_in_a_word_reached_the_terminal", {"pla\x1b]0;x\x07" "ces", "list"}, kExitUsage, "pla"},
        // Outputs that would have replaced the book, or what is not a file.
        {"csv_over_the_book_replaced_it", {"results", "赛", "--csv", "data/kongju/book.sqlite"}, kExitData, "书库"},
        {"xlsx_over_the_book_replaced_it", {"results", "赛", "--xlsx", "data/kongju/book.sqlite"}, kExitData, "书库"},
        {"csv_over_the_book_named_by_book_option", {"--book", "b.sqlite", "results", "赛", "--csv", "b.sqlite"},
         kExitData, "书库"},
        {"pdf_over_the_book_by_another_path_replaced_it",
         {"results", "赛", "--pdf", "./data/../data/kongju/book.sqlite"}, kExitData, "书库"},
        {"csv_through_a_link_to_the_book_replaced_it", {"results", "赛", "--csv", "link.csv"}, kExitData, "书库"},
        {"csv_through_a_hard_link_to_the_book_replaced_it", {"results", "赛", "--csv", "hard.csv"}, kExitData, "书库"},
        {"csv_over_the_write_ahead_log", {"results", "赛", "--csv", "data/kongju/book.sqlite-wal"}, kExitData,
         "预写日志"},
        {"csv_over_the_rollback_journal", {"results", "赛", "--csv", "data/kongju/book.sqlite-journal"}, kExitData,
         "回滚日志"},
        // SQLite keeps the side files of a book opened through a link beside
        // the file the link points to.
        {"csv_over_the_log_of_the_book_a_link_points_to",
         {"--book", "booklink.sqlite", "results", "赛", "--csv", "data/kongju/book.sqlite-wal"}, kExitData,
         "不能写到 data/kongju/book.sqlite-wal：那是书库 booklink.sqlite 的预写日志"},
        {"pdf_over_the_journal_of_the_book_a_link_points_to",
         {"--book", "booklink.sqlite", "results", "赛", "--pdf", "data/kongju/book.sqlite-journal"}, kExitData,
         "回滚日志"},
        // Every output checked before the first is written.
        {"refused_pdf_left_the_csv_written_before_it",
         {"results", "赛", "--csv", "written-first.csv", "--pdf", "nowhere/x.pdf"}, kExitData,
         "写不了 nowhere/x.pdf：文件夹不存在"},
        {"refused_xlsx_left_the_csv_written_before_it",
         {"results", "赛", "--csv", "written-first.csv", "--xlsx", "pipe/x.xlsx"}, kExitData,
         "写不了 pipe/x.xlsx：路径中有一段不是文件夹"},
        {"csv_over_a_folder", {"results", "赛", "--csv", "data"}, kExitData, "文件夹"},
        {"csv_over_a_pipe", {"results", "赛", "--csv", "pipe"}, kExitData, "不是普通文件"},
        {"pdf_over_a_device", {"results", "赛", "--pdf", "/dev/null"}, kExitData, "不是普通文件"},
        // A full disk is a failure, whatever was being written.
        {"full_disk_under_a_list_said_success", {"places", "list"}, kExitData, "磁盘已满", true},
        {"full_disk_under_results_said_success", {"results", "赛"}, kExitData, "磁盘已满", true},
        {"full_disk_under_help_said_success", {"--help"}, kExitData, "磁盘已满", true},
        {"full_disk_under_a_long_table_gave_no_reason", {"results", "长赛"}, kExitData, "磁盘已满", true},
        {"full_disk_under_an_add_said_it_failed_after_storing_it", {"places", "add", "满舍"}, kExitData,
         "写不了输出：磁盘已满（命令已经做完，改动已存入书库）", true},
        // A race is refused when set up, not when its results are asked for.
        {"loft_as_release_point_was_accepted",
         {"race", "new", "赛2", "--release-point", "王家", "--release", "2024-05-01 06:00"}, kExitData, "“王家”是鸽舍"},
        {"closing_years_away_was_accepted",
         {"race", "new", "赛2", "--release-point", "司放地", "--release", "2024-05-01 06:00", "--closing",
          "2042-05-01 18:00"},
         kExitData, "最多 31 天"},
        {"sun_times_before_the_race_were_accepted", {"sun", "set", "赛", "2024-04-30", "5:00", "19:00"}, kExitData,
         "2024-04-30 不在比赛“赛”的日期内"},
        {"sun_times_after_the_closing_were_accepted", {"sun", "set", "赛", "2024-05-04", "5:00", "19:00"}, kExitData,
         "2024-05-04 不在比赛“赛”的日期内"},
        {"missing_book_path_was_created_silently", {"--book", "typo/x/b.sqlite", "results", "R"}, kExitData,
         "书库 typo/x/b.sqlite 不存在"},
        {"missing_book_folder_was_made_for_a_write", {"--book", "typo/x/b.sqlite", "places", "add", "甲"}, kExitData,
         "文件夹"},
        {"text_file_said_file_is_not_a_database_unable_to_execute_statement",
         {"--book", "notes.sqlite", "places", "list"}, kExitData, "notes.sqlite 不是 kongju 的书库"},
        {"text_file_written", {"--book", "notes.sqlite", "places", "add", "甲"}, kExitData,
         "notes.sqlite 不是 kongju 的书库"},
        {"book_labelled_version_1_said_sqlite_error_1", {"--book", "version-1.sqlite", "places", "list"}, kExitData,
         "version-1.sqlite 不是 kongju 的书库：它标着第 1 版，里面的表却不是这一版的样子，是旧版或别的程序写的"},
        {"book_labelled_version_1_written_said_sqlite_error_1", {"--book", "version-1.sqlite", "places", "add", "甲"},
         kExitData, "它标着第 1 版"},
        {"book_labelled_version_3_said_sqlite_error_1", {"--book", "version-3.sqlite", "race", "list"}, kExitData,
         "它标着第 3 版"},
        // Marked with this version, the books opened: the add was written
        // and the next clock command said "SQLite 错误 1"; the list said
        // it at once; the trigger ran on the program's own insert.
        {"current_book_without_a_table_wrote_then_said_sqlite_error_1",
         {"--book", "no-clock-checks.sqlite", "places", "add", "Q", "--lon", "116", "--lat", "39"}, kExitData,
         "no-clock-checks.sqlite 不是 kongju 的书库：它标着第 "},
        {"current_book_without_a_column_listed_sqlite_error_1", {"--book", "no-loft-number.sqlite", "places", "list"},
         kExitData, "no-loft-number.sqlite 不是 kongju 的书库"},
        {"current_book_with_a_foreign_trigger_ran_it_on_our_insert",
         {"--book", "trigger.sqlite", "places", "add", "Q", "--lon", "116", "--lat", "39"}, kExitData,
         "trigger.sqlite 不是 kongju 的书库"},
        // Coordinates the book would have had to guess at.
        {"decimal_commas_refused_without_saying_why", {"places", "import", "decimal-commas.csv"}, kExitData,
         "decimal-commas.csv：第 2 行“经度”列：坐标“116,5”读不准：逗号不当小数点用，这可能是 116.5°，也可能是 "
         "116°5′；小数度写“116.5”，度分写“116°5′”"},
        {"fraction_of_a_degree_then_minutes_imported_as_typed", {"places", "import", "fraction-then-minutes.csv"},
         kExitData, "第 2 行“经度”列：坐标“117.5°30′”读不准：度带小数，后面又有分"},
        // A coordinate option's value that does not read is a usage error
        // naming the option, as a bad --release is; it exited 1 unnamed.
        {"fraction_of_a_degree_then_minutes_added_as_typed", {"places", "add", "甲", "--lon", "117.5°30′", "--lat", "36"},
         kExitUsage, "选项 --lon 不接受“117.5°30′”：坐标“117.5°30′”读不准"},
        {"fraction_of_a_minute_then_seconds_added_as_typed",
         {"places", "add", "甲", "--lon", "117", "--lat", "36°30.5′12″"}, kExitUsage, "--lat 不接受“36°30.5′12″”"},
        {"longitude_300_latitude_95_ranked_first", {"places", "add", "X", "--lon", "300", "--lat", "95"}, kExitUsage,
         "180°"},
        {"decimal_comma_longitude_exited_1_without_naming_the_option",
         {"places", "add", "甲", "--lon", "116,5", "--lat", "39"}, kExitUsage,
         "选项 --lon 不接受“116,5”：坐标“116,5”读不准：逗号不当小数点用"},
        {"latitude_95_exited_1_without_naming_the_option", {"places", "add", "甲", "--lon", "116", "--lat", "95"},
         kExitUsage, "选项 --lat 不接受“95”"},
        {"empty_longitude_exited_1_without_naming_the_option", {"places", "add", "甲", "--lon", "", "--lat", "39"},
         kExitUsage, "选项 --lon 不接受"},
        {"control_character_in_a_latitude_exited_1_without_naming_the_option",
         {"places", "add", "甲", "--lon", "116", "--lat", "39\x07"}, kExitUsage, "选项 --lat 不接受"},
        {"page_of_text_as_a_longitude_exited_1_without_naming_the_option",
         {"places", "add", "甲", "--lon", QString(5000, u'9'), "--lat", "39"}, kExitUsage, "选项 --lon 不接受“9999"},
        {"distance_latitude_270_gave_25629_km", {"distance", "117", "270", "116", "39"}, kExitData, "90°"},
        {"escape_sequence_in_a_name_reached_the_terminal", {"places", "add", "甲\x1b]0;x\x07"}, kExitData, "U+001B"},
        {"name_of_65_characters", {"places", "add", QString(65, u'鸽')}, kExitData, "最多 64 个"},
        // Printed as 甲舍, yet another place.
        {"soft_hyphen_in_a_name_made_a_second_place", {"places", "add", "甲\u00AD舍"}, kExitData,
         "地点名称第 2 个字是看不见的字符 U+00AD"},
        {"hangul_filler_as_a_whole_name", {"places", "add", "\u3164"}, kExitData, "地点名称第 1 个字是看不见的字符 U+3164"},
        {"arabic_letter_mark_in_an_owner", {"places", "add", "甲", "--owner", "张三\u061C"}, kExitData,
         "鸽主第 3 个字是看不见的字符 U+061C"},
        {"mongolian_vowel_separator_in_a_race_name",
         {"race", "new", "赛\u180E", "--release-point", "司放地", "--release", "2024-05-01 06:00"}, kExitData,
         "比赛名称第 2 个字是看不见的字符 U+180E"},
        {"line_feed_in_an_owner", {"places", "add", "甲", "--owner", "张\n三"}, kExitData, "鸽主有控制字符"},
        {"number_of_65_characters", {"places", "add", "甲", "--number", QString(65, u'0')}, kExitData,
         "棚号有 65 个字"},
        // Entries, read as every other table is.
        {"entries_from_the_book_itself", {"entries", "import", "赛", "data/kongju/book.sqlite"}, kExitData,
         "book.sqlite 是 SQLite 数据库"},
        {"entries_for_no_such_race", {"entries", "import", "无此赛", "entries.csv"}, kExitData, "无此赛"},
        {"entries_ring_twice_names_both_lines", {"entries", "import", "赛", "twice.csv"}, kExitData,
         "twice.csv：第 4 行“环号”列：“A1”在第 2 行已经有了"},
        {"entries_without_the_ring_column", {"entries", "import", "赛", "no-ring.csv"}, kExitData, "环号/ring"},
        {"entries_header_only_then_a_huge_line", {"entries", "import", "赛", "huge-line.csv"}, kExitData,
         "最多 64 个"},
        {"entries_without_a_race", {"entries", "import"}, kExitUsage, "缺少比赛名称"},
        {"entries_list_of_no_such_race", {"entries", "list", "无此赛"}, kExitData, "无此赛"},
        {"encoding_not_known", {"places", "import", "bad.csv", "--encoding", "latin-1"}, kExitUsage, "latin-1"},
    };
    // CLI11's own words, which a user should never see.
    const QRegularExpression english(QStringLiteral(
        "\\b(required|expected|subcommand|arguments?|allowed|convert|received|missing|Should|Could|Requires?)\\b"));
    for (const Case& c : cases) {
        const Outcome run = Kongju(c.arguments, c.stdoutToFullDisk ? QStringLiteral("/dev/full") : QString());
        EXPECT_EQ(run.code, c.code) << c.name;
        ASSERT_EQ(run.errLines.size(), 1) << c.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(c.errorHas)))
            << c.name << ": " << run.errLines[0].toStdString();
        EXPECT_FALSE(run.errLines[0].contains(english)) << c.name << ": " << run.errLines[0].toStdString();
        EXPECT_FALSE(run.errLines[0].contains(QChar(0x1b))) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name << ": " << run.out.toStdString();
    }
    // The failed import wrote nothing, the book is still the book, and what
    // the outputs were refused on is as it was.
    EXPECT_FALSE(Ok({"places", "list"}).contains(QStringLiteral("甲")));
    EXPECT_TRUE(Read(QStringLiteral("data/kongju/book.sqlite")).startsWith("SQLite format 3"));
    EXPECT_TRUE(Ok({"race", "list"}).contains(QStringLiteral("赛")));
    EXPECT_FALSE(Ok({"race", "list"}).contains(QStringLiteral("赛2")));
    EXPECT_TRUE(Ok({"race", "show", "赛"}).contains(QStringLiteral("归巢记录：0 条")));
    EXPECT_TRUE(Ok({"race", "show", "赛"}).contains(QStringLiteral("参赛：未登记")));
    EXPECT_FALSE(Ok({"race", "show", "赛"}).contains(QStringLiteral("官方日出日落")));
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("link.csv"))).isSymLink());
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("data/kongju/book.sqlite-journal"))));
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("written-first.csv"))));
    struct stat fifo {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.filePath(QStringLiteral("pipe"))).constData(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("typo"))));
    EXPECT_EQ(Read(QStringLiteral("notes.sqlite")), notes);
    EXPECT_EQ(Read(QStringLiteral("version-3.sqlite")), relabelled);
    relabelled.replace(60, 4, QByteArray("\0\0\0\x01", 4));
    EXPECT_EQ(Read(QStringLiteral("version-1.sqlite")), relabelled);
    for (qsizetype at = 0; at < changedBytes.size(); ++at)
        EXPECT_EQ(Read(changedByHand[at].first), changedBytes[at]) << changedByHand[at].first.toStdString();
}

// A book nobody may write, or one in a folder nobody may write, is read as
// it is and refused to every writer, and nothing is left beside it: a
// read-only index of the write-ahead log left there once stopped every
// later writer even after the book was made writable again.
TEST_F(Cli, ReadOnlyBookIsReadAndNeverWritten)
{
    struct Case {
        const char* name;
        bool bookReadOnly;
        bool folderReadOnly;
    };
    const Case cases[] = {
        {"read_only_book_could_not_be_listed", true, false},
        {"read_only_folder_could_not_be_listed", false, true},
        {"read_only_book_and_folder", true, true},
    };
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto writable = all | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const auto folderModes = all | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    for (const Case& c : cases) {
        const QString folder = QString::fromUtf8(c.name);
        const QString book = folder + QStringLiteral("/book.sqlite");
        ASSERT_TRUE(QDir(dir_.path()).mkdir(folder));
        Ok({"--book", book, "places", "add", "甲舍", "--lon", "117", "--lat", "36"});
        // Writable for the ordinary user but for what the case makes read-only.
        QFile::setPermissions(dir_.filePath(book), c.bookReadOnly ? all : writable);
        QFile::setPermissions(dir_.filePath(folder),
                              c.folderReadOnly ? folderModes : folderModes | QFile::WriteOwner | QFile::WriteGroup
                                                                   | QFile::WriteOther);
        const QByteArray before = Read(book);
        const QStringList files = QDir(dir_.filePath(folder)).entryList(QDir::Files | QDir::Hidden);

        const Outcome list = Kongju({"--book", book, "places", "list"}, {}, true);
        EXPECT_EQ(list.code, 0) << c.name << ": " << list.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(list.out.contains(QStringLiteral("甲舍"))) << c.name;
        const Outcome add = Kongju({"--book", book, "places", "add", "乙舍"}, {}, true);
        EXPECT_EQ(add.code, kExitData) << c.name;
        ASSERT_EQ(add.errLines.size(), 1) << c.name << ": " << add.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(add.errLines[0].contains(book) && add.errLines[0].contains(QStringLiteral("只读")))
            << c.name << ": " << add.errLines[0].toStdString();
        EXPECT_EQ(Read(book), before) << c.name;
        EXPECT_EQ(QDir(dir_.filePath(folder)).entryList(QDir::Files | QDir::Hidden), files) << c.name;

        // Made writable again, it takes writes.
        QFile::setPermissions(dir_.filePath(folder), folderModes | QFile::WriteOwner | QFile::WriteGroup
                                                         | QFile::WriteOther);
        QFile::setPermissions(dir_.filePath(book), writable);
        const Outcome again = Kongju({"--book", book, "places", "add", "乙舍"}, {}, true);
        EXPECT_EQ(again.code, 0) << c.name << ": " << again.errLines.join(u'\n').toStdString();
    }
}

// A refused command leaves the disk as it found it: no empty book where
// there was none, no journal beside a device, no folder of the default book.
TEST_F(Cli, RefusedCommandsOnAMissingBookOrNoFileLeaveTheDiskAsItWas)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("x")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("pipe.sqlite"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("x/gone.sqlite")), dir_.filePath(QStringLiteral("dangling.sqlite"))));
    const auto listing = [this] {
        QStringList names;
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(it.next());
        names.sort();
        return names;
    };
    struct Case {
        const char* name;
        const char* book;  // nullptr: the default book, whose folder is not there yet
        QStringList arguments;
        const char* errorHas;
    };
    const char* const missing = "x/new.sqlite";
    const Case cases[] = {
        {"race_show_on_a_missing_book", missing, {"race", "show", "R"}, "不存在"},
        {"results_on_a_missing_book", missing, {"results", "R"}, "不存在"},
        {"changes_on_a_missing_book", missing, {"arrivals", "changes", "R"}, "不存在"},
        {"entries_list_on_a_missing_book", missing, {"entries", "list", "R"}, "不存在"},
        {"precision_read_on_a_missing_book", missing, {"settings", "distance-precision"}, "不存在"},
        {"refused_race_set_left_an_empty_book", missing, {"race", "set", "R", "--prizes", "3"}, "没有比赛“R”"},
        {"refused_hand_arrival_left_an_empty_book", missing,
         {"arrivals", "add", "R", "A1", "--loft", "L", "--time", "2024-05-01 08:00", "--reason", "漏记"}, "没有比赛“R”"},
        {"refused_sun_times_left_an_empty_book", missing, {"sun", "set", "R", "2024-05-01", "05:00", "19:00"},
         "没有比赛“R”"},
        {"refused_place_removal_left_an_empty_book", missing, {"places", "remove", "X"}, "X"},
        {"refused_race_new_left_an_empty_book", missing,
         {"race", "new", "R", "--release-point", "无此地", "--release", "2024-05-01 06:00"}, "无此地"},
        {"refused_clock_check_left_the_default_book_and_its_folder", nullptr, {"clock", "R", "L", "--remove"},
         "没有比赛“R”"},
        {"device_book_left_a_journal_beside_it", "/dev/full", {"places", "add", "甲"}, "不是普通文件"},
        {"pipe_book_was_opened_by_sqlite", "pipe.sqlite", {"places", "add", "甲"}, "不是普通文件"},
        {"pipe_book_read", "pipe.sqlite", {"places", "list"}, "不是普通文件"},
        {"dangling_link_made_a_book_where_it_pointed", "dangling.sqlite", {"places", "add", "甲"}, "不存在"},
    };
    for (const Case& c : cases) {
        const QStringList before = listing();
        QStringList arguments = c.arguments;
        if (c.book)
            arguments = QStringList{"--book", QString::fromUtf8(c.book)} + arguments;
        const Outcome run = Kongju(arguments);
        EXPECT_EQ(run.code, kExitData) << c.name;
        ASSERT_EQ(run.errLines.size(), 1) << c.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(c.errorHas))) << c.name << ": " << run.errLines[0].toStdString();
        EXPECT_EQ(listing().join(u'\n').toStdString(), before.join(u'\n').toStdString()) << c.name;
        for (const char* side : {"-journal", "-wal", "-shm"}) {
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/full") + QString::fromUtf8(side))) << c.name;
        }
    }
    // A write that is done makes the book, there and through a link.
    Ok({"--book", "x/new.sqlite", "places", "add", "甲", "--lon", "117", "--lat", "36"});
    EXPECT_TRUE(Ok({"--book", "x/new.sqlite", "places", "list"}).contains(QStringLiteral("甲")));
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("x/new.sqlite")), dir_.filePath(QStringLiteral("link.sqlite"))));
    Ok({"--book", "link.sqlite", "places", "add", "乙", "--lon", "117", "--lat", "37"});
    EXPECT_TRUE(Ok({"--book", "x/new.sqlite", "places", "list"}).contains(QStringLiteral("乙")));
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("link.sqlite"))).isSymLink());
}

TEST_F(Cli, NamesAndEncodingsAsTheUserGivesThem)
{
    // Typed with a blank, the loft is the 王家 the clocking file names.
    Ok({"places", "add", "司放地", "--kind", "release", "--lon", "100", "--lat", "0"});
    Ok({"places", "add", "王家 ", "--lon", "101", "--lat", "0"});
    Ok({"race", "new", "春季赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Write(QStringLiteral("arrivals.csv"), "sep=;\r\n环号;鸽舍;归巢时间\r\nCHN-1;王家;2024-05-01 07:32:46\r\n"
                                          "CHN-2;司放地;2024-05-01 07:40:00\r\n");
    EXPECT_EQ(Ok({"arrivals", "import", "春季赛", "arrivals.csv"}), QStringLiteral("导入 2 条归巢记录\n"));
    const QString table = Ok({"results", "春季赛"});
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("1 +CHN-1 +王家 +111320"))))
        << "loft_typed_with_a_blank_was_not_in_the_book\n" << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("归巢地点是司放地，不是鸽舍"))) << table.toStdString();

    // A Big5 file: guessed, it reads as GB18030 and the summary says so;
    // named, it reads as written.
    QStringEncoder big5("Big5");
    Write(QStringLiteral("big5.csv"), big5.encode(QStringLiteral("name,longitude,latitude\r\n臺灣鴿舍,121,25\r\n")));
    const QString note = Ok({"places", "import", "big5.csv"});
    EXPECT_TRUE(note.startsWith(QStringLiteral("导入 1 个地点：新增 1，更新 0（按 GB18030"))) << note.toStdString();
    EXPECT_EQ(note.count(u'\n'), 1) << note.toStdString();
    EXPECT_FALSE(Ok({"places", "list"}).contains(QStringLiteral("臺灣鴿舍")));
    EXPECT_EQ(Ok({"places", "import", "big5.csv", "--encoding", "big5"}),
              QStringLiteral("导入 1 个地点：新增 1，更新 0\n"));
    EXPECT_TRUE(Ok({"places", "list"}).contains(QStringLiteral("臺灣鴿舍")));
}

// One rule for a name, stored or looked up: the blanks at its ends are no
// part of it. A ring typed full-width by a Chinese input method is its
// ASCII ring; one with a character that shows nothing is refused.
TEST_F(Cli, NamesAndRingsAreFoundAsTheyAreKept)
{
    Ok({"places", "add", "司放地", "--kind", "release", "--lon", "100", "--lat", "0"});
    Ok({"places", "add", "甲舍", "--lon", "101", "--lat", "0"});
    Ok({"places", "add", "新鸽舍"});
    EXPECT_EQ(Ok({"race", "new", " sp ", "--release-point", " 司放地", "--release", "2024-05-01 06:00"}),
              QStringLiteral("已新建比赛“sp”\n"));
    Write(QStringLiteral("entries.csv"), "环号,鸽舍\nA1,甲舍\nB2,甲舍\nC3,甲舍\n");
    // Full width, as an input method types it in its full-width mode.
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\n\uFF21\uFF11,甲舍,2024-05-01 07:32:46\n");
    struct Case {
        const char* name;
        QStringList arguments;
        const char* outHas;
    };
    const Case cases[] = {
        {"entries_import_of_a_padded_race", {"entries", "import", " sp ", "entries.csv"}, "已登记参赛 3 羽"},
        {"race_show_of_a_padded_name_said_no_such_race", {"race", "show", " sp "}, "比赛：sp\n"},
        {"entries_list_of_a_padded_name_said_no_such_race", {"entries", "list", " sp "}, "A1"},
        {"full_width_import_ring_was_not_entered", {"arrivals", "import", "sp ", "arrivals.csv"}, "导入 1 条归巢记录"},
        {"full_width_typed_ring_was_not_entered",
         {"arrivals", "add", "\u3000sp", "\uFF22\uFF12", "--loft", " 甲舍", "--time", "2024-05-01 08:01:02", "--reason",
          "漏记"},
         "已添加环号“B2”的归巢记录"},
        {"full_width_ring_edited_by_its_ascii_form",
         {"arrivals", "edit", "sp", "\uFF22\uFF12", "--time", "2024-05-01 08:01:03", "--reason", "抄错"},
         "已更正环号“B2”的归巢记录"},
        {"results_of_a_padded_name_said_no_such_race", {"results", " sp "}, "B2"},
        {"places_remove_of_a_padded_name_said_no_such_place", {"places", "remove", " 新鸽舍 "}, "已删除“新鸽舍”\n"},
        {"sun_set_printed_the_name_with_its_spaces", {"sun", "set", " sp\u3000", "2024-05-01", "05:00", "19:00"},
         "已记下“sp” 2024-05-01 的官方日出日落\n"},
        {"clock_of_a_padded_loft_prints_it_as_stored",
         {"clock", " sp", " 甲舍 ", "--set", "2024-05-01 05:00", "--check", "2024-05-01 12:00", "--fast", "0"},
         "已记下鸽舍“甲舍”的时钟核对"},
        {"entries_clear_of_a_padded_name", {"entries", "clear", " sp"}, "已删除比赛“sp”的 3 羽参赛登记"},
    };
    for (const Case& c : cases) {
        const Outcome run = Kongju(c.arguments);
        EXPECT_EQ(run.code, 0) << c.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.outHas))) << c.name << ": " << run.out.toStdString();
    }
    EXPECT_FALSE(Ok({"places", "list"}).contains(QStringLiteral("新鸽舍")));
}

// Entered and clocked with one form or the other, the bird is ranked.
TEST_F(Cli, FullWidthRingsRankAsTheirEntries)
{
    Ok({"places", "add", "司放地", "--kind", "release", "--lon", "100", "--lat", "0"});
    Ok({"places", "add", "甲舍", "--lon", "101", "--lat", "0"});
    Ok({"race", "new", "赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Write(QStringLiteral("entries.csv"), "环号,鸽舍\nA1,甲舍\n\uFF42\uFF12,甲舍\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\n\uFF21\uFF11,甲舍,2024-05-01 07:32:46\nb2,甲舍,2024-05-01 07:40:00\n");
    Ok({"entries", "import", "赛", "entries.csv"});
    Ok({"arrivals", "import", "赛", "arrivals.csv"});
    Ok({"results", "赛", "--csv", "results.csv"});
    EXPECT_EQ(Read(QStringLiteral("results.csv")),
              "\xEF\xBB\xBF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
              "1,A1,,甲舍,111320,2024-05-01 07:32:46,5566,1200.0000,,\r\n"
              "2,b2,,甲舍,111320,2024-05-01 07:40:00,6000,1113.2000,,\r\n")
        << "full_width_ring_was_not_entered";

    // What shows nothing is refused wherever a ring or reason comes in, in
    // one line, the book untouched.
    Write(QStringLiteral("hidden.csv"), "环号,鸽舍\nC\u00AD3,甲舍\n");
    const Refusal refused[] = {
        {"soft_hyphen_in_an_entries_file_was_another_bird", {"entries", "import", "赛", "hidden.csv"},
         "hidden.csv：第 2 行“环号”列：第 2 个字是看不见的字符 U+00AD"},
        {"soft_hyphen_in_a_typed_ring_was_another_bird",
         {"arrivals", "add", "赛", "A\u00AD1", "--loft", "甲舍", "--time", "2024-05-01 08:00", "--reason", "漏记"},
         "环号第 2 个字是看不见的字符 U+00AD"},
        {"hangul_filler_as_a_reason",
         {"arrivals", "remove", "赛", "A1", "--reason", "\u3164"}, "更正原因第 1 个字是看不见的字符 U+3164"},
        {"halfwidth_hangul_filler_in_a_loft",
         {"arrivals", "edit", "赛", "A1", "--loft", "甲舍\uFFA0", "--reason", "抄错"}, "U+FFA0"},
        {"full_width_ring_already_clocked",
         {"arrivals", "add", "赛", "\uFF21\uFF11", "--loft", "甲舍", "--time", "2024-05-01 08:00", "--reason", "漏记"},
         "已有环号“A1”的归巢记录"},
    };
    ExpectRefusedInOneLine(refused);
}

// A no-break space prints as a space: in a ring, typed or imported, it is
// the space, so the bird is its entry; in a name it is refused, as is what
// shows nothing beyond the format characters.
TEST_F(Cli, NoBreakSpacesInRingsRankAsTheirEntries)
{
    Ok({"places", "add", "司放地", "--kind", "release", "--lon", "100", "--lat", "0"});
    Ok({"places", "add", "甲舍", "--lon", "101", "--lat", "0"});
    Ok({"race", "new", "赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Write(QStringLiteral("entries.csv"), "环号,鸽舍\nA 1,甲舍\nB 2,甲舍\n");
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\nB\u202F2,甲舍,2024-05-01 07:40:00\n");
    Ok({"entries", "import", "赛", "entries.csv"});
    Ok({"arrivals", "import", "赛", "arrivals.csv"});
    EXPECT_EQ(Ok({"arrivals", "add", "赛", "A\u00A01", "--loft", "甲舍", "--time", "2024-05-01 07:32:46", "--reason",
                  "漏记\u00A0补"}),
              QStringLiteral("已添加环号“A 1”的归巢记录\n"));
    Ok({"results", "赛", "--csv", "results.csv"});
    EXPECT_EQ(Read(QStringLiteral("results.csv")),
              "\xEF\xBB\xBF名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注\r\n"
              "1,A 1,,甲舍,111320,2024-05-01 07:32:46,5566,1200.0000,,\r\n"
              "2,B 2,,甲舍,111320,2024-05-01 07:40:00,6000,1113.2000,,\r\n")
        << "no_break_space_ring_was_not_entered";
    EXPECT_TRUE(Ok({"arrivals", "changes", "赛"}).contains(QStringLiteral("漏记 补")))
        << "no_break_space_in_a_reason_was_kept";

    const Refusal refused[] = {
        {"no_break_space_in_a_name_made_a_second_place", {"places", "add", "甲\u00A0舍"},
         "地点名称第 2 个字是特殊空格 U+00A0（不间断空格之类，请换成普通空格）"},
        {"em_space_in_a_race_name",
         {"race", "new", "春\u2003赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"},
         "比赛名称第 2 个字是特殊空格 U+2003"},
        {"variation_selector_in_a_name_made_a_second_place", {"places", "add", "甲舍\uFE0F"},
         "地点名称第 3 个字是看不见的字符 U+FE0F"},
        {"braille_blank_as_a_ring",
         {"arrivals", "add", "赛", "\u2800", "--loft", "甲舍", "--time", "2024-05-01 08:00", "--reason", "漏记"},
         "环号第 1 个字是看不见的字符 U+2800"},
        {"variation_selector_supplement_in_a_loft",
         {"arrivals", "edit", "赛", "A 1", "--loft", "甲舍\U000E0100", "--reason", "抄错"},
         "鸽舍名称第 3 个字是看不见的字符 U+E0100"},
        {"combining_grapheme_joiner_in_a_reason", {"arrivals", "remove", "赛", "A 1", "--reason", "抄\u034F错"},
         "更正原因第 2 个字是看不见的字符 U+034F"},
    };
    ExpectRefusedInOneLine(refused);
}

TEST_F(Cli, DistanceIsTheWindowsFigure)
{
    // The window with 117° 33′ 27.5″ / 36.6 in the origin fields and
    // 118.25 / 37° 5′ in the destination fields.
    const TGeoPoint from{{117, 33, 27.5L}, {36.6L, 0, 0}};
    const TGeoPoint to{{118.25L, 0, 0}, {37, 5, 0}};
    const QString window = FormatDisplay(AirDistanceKm(from, to), DisplayFormat::Measure, u'.');
    EXPECT_EQ(Ok({"distance", "117°33′27.5″", "36.6", "118.25", "37°5′"}), window + u'\n');
}

TEST_F(Cli, OriginSavedByTheWindowBecomesALoft)
{
    Write(QStringLiteral("config/kongju/set.ini"), "[坐标]\nJD=117\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n");
    Ok({"places", "add", "我的鸽舍", "--owner", "王五", "--number", "09"});
    Ok({"places", "import-origin", "我的鸽舍"});
    const QString list = Ok({"places", "list"});
    // The window's origin knows no owner: it updated the coordinates and
    // had cleared the owner and number with them.
    EXPECT_TRUE(list.contains(QStringLiteral("王五  09"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("我的鸽舍"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("117°33′27.5″"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("36°40′"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("36°40′0″"))) << list.toStdString();

    // The window reads what it cannot use as 0; the book must not store it.
    struct Case {
        const char* name;
        const char* ini;
        const char* errorHas;
    };
    const Case cases[] = {
        {"empty_file_stored_zero_zero", "", "JD"},
        {"other_section_stored_zero_zero", "[窗口]\nJD=117\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n", "JD"},
        {"missing_key_stored_zero", "[坐标]\nJD=117\nJF=33\nJM=27.5\nWD=36\nWF=40\n", "WM"},
        {"empty_value_stored_zero", "[坐标]\nJD=117\nJF=33\nJM=27.5\nWD=\nWF=40\nWM=0\n", "WD"},
        {"word_stored_zero", "[坐标]\nJD=东经\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n", "JD"},
        {"negative_degrees_stored_west", "[坐标]\nJD=-116\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n", "JD"},
        {"sixty_minutes_stored", "[坐标]\nJD=117\nJF=60\nJM=27.5\nWD=36\nWF=40\nWM=0\n", "JF"},
        {"latitude_beyond_the_pole_stored", "[坐标]\nJD=117\nJF=33\nJM=27.5\nWD=95\nWF=0\nWM=0\n", "纬度"},
        {"longitude_beyond_180_stored", "[坐标]\nJD=180\nJF=30\nJM=0\nWD=36\nWF=40\nWM=0\n", "经度"},
        {"beyond_a_double_stored", "[坐标]\nJD=1e400\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n", "JD"},
    };
    for (const Case& c : cases) {
        Write(QStringLiteral("config/kongju/set.ini"), c.ini);
        const Outcome run = Kongju({"places", "import-origin", "我的鸽舍"});
        EXPECT_EQ(run.code, kExitData) << c.name;
        ASSERT_EQ(run.errLines.size(), 1) << c.name << ": " << run.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QString::fromUtf8(c.errorHas))) << c.name << ": "
                                                                             << run.errLines[0].toStdString();
        EXPECT_TRUE(run.errLines[0].contains(QStringLiteral("set.ini"))) << c.name;
        EXPECT_EQ(Ok({"places", "list"}), list) << c.name;
    }
}

TEST_F(Cli, BookOptionAndHelp)
{
    // A book is made in a folder that is there, never in one typed wrong.
    const QStringList add{"--book", "elsewhere/my.sqlite", "places", "add", "甲", "--lon", "117", "--lat", "36"};
    const Outcome typo = Kongju(add);
    EXPECT_EQ(typo.code, kExitData);
    ASSERT_EQ(typo.errLines.size(), 1);
    EXPECT_TRUE(typo.errLines[0].contains(QStringLiteral("文件夹"))) << typo.errLines[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("elsewhere")));
    Ok(add);
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("elsewhere/my.sqlite"))));
    EXPECT_TRUE(Ok({"places", "list", "--book", "elsewhere/my.sqlite"}).contains(QStringLiteral("甲")));

    // The default book: reading it before anything was written says so;
    // the first write makes it, folders and all.
    const Outcome none = Kongju({"race", "list"});
    EXPECT_EQ(none.code, kExitData);
    ASSERT_EQ(none.errLines.size(), 1);
    EXPECT_TRUE(none.errLines[0].contains(QStringLiteral("data/kongju/book.sqlite 不存在")))
        << none.errLines[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("data"))));
    Ok({"places", "add", "乙"});
    EXPECT_FALSE(Ok({"places", "list"}).contains(QStringLiteral("甲")));

    const QString help = Ok({"--help"});
    for (const char* command : {"places", "race", "sun", "arrivals", "results", "distance", "settings"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(command))) << command;
    for (const char* command : {"arrivals add", "arrivals edit", "arrivals remove", "arrivals changes"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(command))) << "help_left_out_" << command;
}

// The lines of a help under `heading` ("命令:", "选项:"), up to the blank
// line that ends them.
QStringList HelpSection(const QString& help, const QString& heading)
{
    const QStringList lines = help.split(u'\n');
    const qsizetype at = lines.indexOf(heading);
    QStringList section;
    for (qsizetype i = at + 1; at >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
        section.append(lines[i]);
    return section;
}

// The names a help's section starts its lines with: "places", "--csv".
QStringList HelpNames(const QString& help, const QString& heading)
{
    static const QRegularExpression first(QStringLiteral("^  (\\S+)"));
    QStringList names;
    for (const QString& line : HelpSection(help, heading))
        if (const QRegularExpressionMatch match = first.match(line); match.hasMatch())
            names.append(match.captured(1).split(u','));
    return names;
}

// A command's entry in the overview: its first line, "  kongju PATH ...",
// and the lines that carry it on.
QString OverviewEntry(const QString& overview, const QString& path)
{
    const QString start = QStringLiteral("  kongju ") + path;
    QString entry;
    bool in = false;
    for (const QString& line : overview.split(u'\n')) {
        if (line.startsWith(QStringLiteral("  kongju")))
            in = line == start || line.startsWith(start + u' ');
        else if (!line.startsWith(QStringLiteral("    ")))
            in = false;
        if (in)
            entry += line + u'\n';
    }
    return entry;
}

// The overview --help ends with is made from the commands the parser has:
// every one of them is in it with every option it takes, found by walking
// each command's own help rather than from a list kept here.
TEST_F(Cli, HelpOverviewHasEveryCommandWithItsOptions)
{
    const QString help = Ok({"--help"});
    const QString overview = help.mid(help.indexOf(QStringLiteral("命令一览：")));
    ASSERT_TRUE(overview.startsWith(QStringLiteral("命令一览："))) << help.toStdString();

    int leaves = 0;
    QList<QStringList> paths;
    for (const QString& top : HelpNames(help, QStringLiteral("命令:")))
        paths.append({top});
    ASSERT_GE(paths.size(), 9) << help.toStdString();
    while (!paths.isEmpty()) {
        const QStringList path = paths.takeFirst();
        const QString own = Ok(path + QStringList{QStringLiteral("--help")});
        const QStringList subcommands = HelpNames(own, QStringLiteral("命令:"));
        for (const QString& sub : subcommands)
            paths.append(path + QStringList{sub});
        if (!subcommands.isEmpty())
            continue;
        ++leaves;
        const QString entry = OverviewEntry(overview, path.join(u' '));
        EXPECT_FALSE(entry.isEmpty()) << "left_out: kongju " << path.join(u' ').toStdString();
        for (const QString& option : HelpNames(own, QStringLiteral("选项:"))) {
            if (!option.startsWith(QStringLiteral("--")) || option == QStringLiteral("--help"))
                continue;
            const QRegularExpression word(QStringLiteral("[ \\[]%1[ \\]\\n]").arg(QRegularExpression::escape(option)));
            EXPECT_TRUE(word.match(entry).hasMatch()) << "kongju " << path.join(u' ').toStdString() << " "
                                                      << option.toStdString() << " left out of: " << entry.toStdString();
        }
    }
    EXPECT_GE(leaves, 20);
    const QString global = overview.mid(overview.indexOf(QStringLiteral("全局选项：")));
    for (const QString& option : HelpNames(help, QStringLiteral("选项:"))) {
        if (!option.startsWith(QStringLiteral("--")) || option == QStringLiteral("--help"))
            continue;
        EXPECT_TRUE(global.contains(option)) << option.toStdString() << " left out of: " << global.toStdString();
    }

    // What the overview written by hand once left out.
    const struct {
        const char* name;
        QString path;
        QString option;
    } rows[] = {
        {"entries_import_left_out", QStringLiteral("entries import"), QStringLiteral("--replace")},
        {"entries_list_left_out", QStringLiteral("entries list"), QStringLiteral("RACE")},
        {"entries_clear_left_out", QStringLiteral("entries clear"), QStringLiteral("RACE")},
        {"results_xlsx_left_out", QStringLiteral("results"), QStringLiteral("[--xlsx FILE]")},
        {"places_owner_left_out", QStringLiteral("places add"), QStringLiteral("[--owner")},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(OverviewEntry(overview, row.path).contains(row.option)) << row.name;
    }

    // Every import takes an Excel workbook as well as a CSV file.
    const struct {
        const char* name;
        QStringList path;
    } imports[] = {
        {"places_import_said_csv_only", {QStringLiteral("places"), QStringLiteral("import")}},
        {"arrivals_import_said_csv_only", {QStringLiteral("arrivals"), QStringLiteral("import")}},
        {"entries_import_said_csv_only", {QStringLiteral("entries"), QStringLiteral("import")}},
    };
    for (const auto& row : imports) {
        const QString own = Ok(row.path + QStringList{QStringLiteral("--help")});
        EXPECT_TRUE(own.contains(QStringLiteral("从 CSV 或 Excel 导入")) && own.contains(QStringLiteral("Excel 表格（.xlsx、.xls）")))
            << row.name << ": " << own.toStdString();
    }
    EXPECT_FALSE(help.contains(QStringLiteral("从 CSV 导入"))) << "overview_said_csv_only: " << help.toStdString();
}

// The PDF needs fonts but never a display: the fixture's environment has no
// DISPLAY and the platform "none", which any reach for a screen would fail on.
TEST_F(Cli, ResultsPdfIsWrittenWithoutADisplay)
{
    // A ring a spreadsheet would run as a formula.
    Write(QStringLiteral("arrivals.csv"), "环号,鸽舍,归巢时间\n"
                                          "CHN2024-0001,甲舍,2024-05-01 07:32:46\n"
                                          "CHN2024-0002,丁舍,2024-05-01 07:40:00\n"
                                          "@SUM(1+1),甲舍,2024-05-01 07:50:00\n");
    Ok({"places", "add", "司放地", "--kind", "release", "--lon", "100", "--lat", "0"});
    Ok({"places", "add", "甲舍", "--lon", "101", "--lat", "0"});
    Ok({"places", "add", "丁舍"});
    Ok({"race", "new", "秋季赛", "--release-point", "司放地", "--release", "2024-05-01 06:00"});
    Ok({"arrivals", "import", "秋季赛", "arrivals.csv"});
    const QString said = Ok({"results", "秋季赛", "--pdf", "秋季赛.pdf", "--csv", "秋季赛.csv"});
    EXPECT_TRUE(said.contains(QStringLiteral("已写入 秋季赛.pdf：2 名排名，1 条不排名"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("已写入 秋季赛.csv"))) << said.toStdString();

    const QStringList pages = PdfPages(Read(QStringLiteral("秋季赛.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("秋季赛 比赛成绩"))) << pages[0].toStdString();
    // 111320 m in 5566 s: 1200 m/min, as in the CSV.
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("1 +CHN2024-0001 +甲舍 +111320 .* 5566 +1200.0000"))))
        << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("鸽舍没有坐标")));

    // Formula injection: the CSV neutralises the cell, the sheet and the
    // table show the ring as stored.
    const QByteArray csv = Read(QStringLiteral("秋季赛.csv"));
    EXPECT_TRUE(csv.contains("\n2,'@SUM(1+1),,甲舍,")) << csv.toStdString();
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("2 +@SUM\\(1\\+1\\) +甲舍")))) << pages[0].toStdString();
    const QString table = Ok({"results", "秋季赛"});
    EXPECT_TRUE(table.contains(QStringLiteral(" @SUM(1+1) "))) << table.toStdString();

    const Outcome unwritable = Kongju({"results", "秋季赛", "--pdf", "no/such/folder/x.pdf"});
    EXPECT_EQ(unwritable.code, kExitData);
    ASSERT_EQ(unwritable.errLines.size(), 1);
    EXPECT_TRUE(unwritable.errLines[0].contains(QStringLiteral("no/such/folder/x.pdf"))) << unwritable.errLines[0].toStdString();
}

TEST(WantsPdf, OnlyAPdfOptionAsksForTheGuiApplication)
{
    struct Case {
        std::vector<const char*> arguments;
        bool pdf;
    };
    const Case cases[] = {
        {{"kongju", "results", "赛"}, false},
        {{"kongju", "results", "赛", "--csv", "r.csv"}, false},
        {{"kongju", "results", "赛", "--pdf", "r.pdf"}, true},
        {{"kongju", "results", "--pdf=r.pdf", "赛"}, true},
        {{"kongju", "race", "show", "--pdfx"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WantsPdf(static_cast<int>(c.arguments.size()), c.arguments.data()), c.pdf) << c.arguments.back();
    const std::vector<const char*> argv{"kongju", "results", "赛"};
    EXPECT_EQ(CommandArguments(3, argv.data()), (std::vector<std::string>{"results", "赛"}));
}

TEST(WantsCommandLine, WordsAndOwnOptionsOnlyToolkitOptionsGoToTheWindow)
{
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        bool command;
    };
    const Case cases[] = {
        {"plain_window", {"kongju"}, false},
        {"toolkit_option", {"kongju", "-platform", "offscreen"}, false},
        {"toolkit_option_with_equals", {"kongju", "--style=fusion"}, false},
        {"toolkit_switch", {"kongju", "-reverse"}, false},
        {"command", {"kongju", "places", "list"}, true},
        {"typo_of_a_command", {"kongju", "typo"}, true},
        {"book_option_then_command", {"kongju", "--book", "b.sqlite", "race", "list"}, true},
        {"book_equals_then_command", {"kongju", "--book=b.sqlite", "race", "list"}, true},
        {"help", {"kongju", "--help"}, true},
        {"short_help", {"kongju", "-h"}, true},
        {"book_window_default", {"kongju", "--book"}, false},
        {"book_window_file", {"kongju", "--book", "b.sqlite"}, false},
        {"help_after_the_book", {"kongju", "--book", "b.sqlite", "--help"}, true},
        {"mistyped_book_option_opened_the_window", {"kongju", "--bok", "b.sqlite", "places", "list"}, true},
        {"single_dash_book_opened_the_window", {"kongju", "-book", "b.sqlite", "places", "list"}, true},
        {"unknown_option_alone_opened_the_window", {"kongju", "--verbose"}, true},
        {"toolkit_option_then_a_command_opened_the_window", {"kongju", "-platform", "xcb", "places", "list"}, true},
        {"toolkit_option_without_its_value_opened_the_window", {"kongju", "-platform"}, true},
        {"value_given_to_a_toolkit_switch_opened_the_window", {"kongju", "-reverse=yes"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WantsCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data()), c.command) << c.name;
}

TEST(BookWindowFile, BookOptionWithoutACommandOpensTheBookWindow)
{
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"default_book", {"kongju", "--book"}, ""},
        {"given_file", {"kongju", "--book", "b.sqlite"}, "b.sqlite"},
        {"equals_form", {"kongju", "--book=b.sqlite"}, "b.sqlite"},
        {"toolkit_options_after_the_file", {"kongju", "--book", "b.sqlite", "-platform", "xcb"}, "b.sqlite"},
        {"toolkit_options_without_a_file", {"kongju", "--book", "-platform", "xcb"}, ""},
        {"plain_window", {"kongju"}, std::nullopt},
        {"toolkit_option_first", {"kongju", "-platform", "xcb", "--book"}, std::nullopt},
        {"command_after_the_file", {"kongju", "--book", "b.sqlite", "race", "list"}, std::nullopt},
        {"command_after_the_equals_form", {"kongju", "--book=b.sqlite", "places", "list"}, std::nullopt},
        {"help_after_the_file", {"kongju", "--book", "b.sqlite", "--help"}, std::nullopt},
        {"book_given_twice", {"kongju", "--book", "a.sqlite", "--book", "b.sqlite"}, std::nullopt},
        {"command_first", {"kongju", "places", "list", "--book", "b.sqlite"}, std::nullopt},
        {"mistyped_option_after_the_file_opened_the_window", {"kongju", "--book", "b.sqlite", "--bok"}, std::nullopt},
        {"word_after_toolkit_options_opened_the_window", {"kongju", "--book", "-platform", "xcb", "list"}, std::nullopt},
        {"empty_name_opened_the_default_book", {"kongju", "--book", ""}, std::nullopt},
        {"empty_equals_form_opened_the_default_book", {"kongju", "--book="}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookWindowFile(static_cast<int>(c.arguments.size()), c.arguments.data()), c.file) << c.name;
}

}  // namespace
}  // namespace kongju

// kongju results RACE [--csv FILE] [--xlsx FILE] [--pdf FILE]

#include "cli/command_session.hpp"
#include "cli/text_table.hpp"
#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "imports/whole_file.hpp"
#include "results/book_results.hpp"
#include "results/results_csv.hpp"
#include "results/results_xlsx.hpp"
#include "text/race_words.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct ResultsOptions {
    std::string race;
    std::optional<std::string> csv;
    std::optional<std::string> xlsx;
    std::optional<std::string> pdf;
};

void PrintResults(std::ostream& out, const ResultSheet& sheet)
{
    Print(out, QStringLiteral("比赛：%1").arg(sheet.race));
    Print(out, QStringLiteral("司放地：%1（%2）").arg(sheet.releasePlace, CoordinatesText(sheet.releaseCoordinates)));
    Print(out, QStringLiteral("司放时间：%1 %2").arg(LocalDateTimeText(sheet.release), ZoneText(sheet.zone)));
    if (sheet.closing)
        Print(out, QStringLiteral("截止时间：%1").arg(LocalDateTimeText(*sheet.closing)));
    if (sheet.multiDay) {
        Print(out, QStringLiteral("多日赛，日出日落参照地：%1").arg(sheet.referencePlace));
        for (const SheetDay& day : sheet.days) {
            const QString source = day.official ? QStringLiteral("官方") : QStringLiteral("计算");
            if (day.open)
                Print(out, QStringLiteral("  %1 日出 %2 日落 %3（%4） 飞行窗口 %5")
                               .arg(day.date.toString(Qt::ISODate), ClockOnDay(day.date, SheetLocal(sheet, *day.sunrise)),
                                    ClockOnDay(day.date, SheetLocal(sheet, *day.sunset)), source,
                                    WindowSpanText(day.date, SheetLocal(sheet, *day.open),
                                                   SheetLocal(sheet, *day.close))));
            else
                Print(out, QStringLiteral("  %1 无日出日落（%2），不计飞行时间").arg(day.date.toString(Qt::ISODate), source));
        }
    }
    for (const QString& counts : {HomedWords(sheet.summary), PrizeWords(sheet.summary, sheet.prizes)})
        if (!counts.isEmpty())
            Print(out, counts);
    Print(out, QString());
    QList<QStringList> rows{SheetHeaders()};
    for (const QList<SheetRow>* list : {&sheet.ranked, &sheet.unranked})
        for (const SheetRow& row : *list) {
            QStringList cells;
            for (int at = 0; at < kResultColumnCount; ++at)
                cells.append(ResultCellText(sheet, row, static_cast<ResultColumn>(at)));
            if (row.rank == 0)
                cells[0] = QStringLiteral("—");
            rows.append(cells);
        }
    PrintLines(out, AlignColumns(rows));
    // Hand changes under the table they changed, so that nobody reads the
    // results without seeing them.
    if (!sheet.changes.isEmpty()) {
        Print(out, QString());
        Print(out, ChangeLogHeading());
        PrintLines(out, ChangeLogLines(sheet.changes));
    }
}

void RunResults(Session& session, const ResultsOptions& options, const PdfMaker& makePdf)
{
    if (options.pdf && !makePdf)
        throw BookError(QStringLiteral("这个程序不会写 PDF 成绩单，请用 --csv"));
    Book& book = session.book(OpenMode::Read);
    // Refused before the results are worked out, which may take a while.
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--csv", &options.csv}, {"--xlsx", &options.xlsx}, {"--pdf", &options.pdf}};
    for (const auto& [option, path] : outputs)
        if (*path)
            CheckOutputFile(FromStd(**path), book.path());
    for (std::size_t a = 0; a < std::size(outputs); ++a)
        for (std::size_t b = a + 1; b < std::size(outputs); ++b)
            if (*outputs[a].second && *outputs[b].second
                && SameOutputFile(FromStd(**outputs[a].second), FromStd(**outputs[b].second)))
                throw BookError(QStringLiteral("%1 和 %2 都写到 %3：后写的会盖掉先写的，请给不同的文件名")
                                    .arg(QString::fromLatin1(outputs[a].first), QString::fromLatin1(outputs[b].first),
                                         FromStd(**outputs[b].second)));
    // A run refused for its last output writes none: each one's folder
    // checked before the first is written.
    for (const auto& [option, path] : outputs)
        if (*path)
            CheckOutputFolder(FromStd(**path));
    const ResultSheet sheet = ResultsOf(book, FromStd(options.race));
    std::ostream& out = session.out();
    if (!options.csv && !options.xlsx && !options.pdf) {
        PrintResults(out, sheet);
        return;
    }
    const auto written = [&](const std::string& path) {
        Print(out, QStringLiteral("已写入 %1：%2 名排名，%3 条不排名")
                       .arg(FromStd(path))
                       .arg(sheet.ranked.size())
                       .arg(sheet.unranked.size()));
    };
    if (options.csv) {
        WriteOutputFile(FromStd(*options.csv), ResultsCsv(sheet), book.path());
        written(*options.csv);
    }
    if (options.xlsx) {
        WriteOutputFile(FromStd(*options.xlsx), ResultsXlsx(sheet), book.path());
        written(*options.xlsx);
    }
    if (options.pdf) {
        WriteOutputFile(FromStd(*options.pdf), makePdf(sheet), book.path());
        written(*options.pdf);
    }
}

}  // namespace

void SetupResults(CLI::App& app, Session& session, const PdfMaker& makePdf)
{
    auto options = std::make_shared<ResultsOptions>();
    auto csv = std::make_shared<std::string>();
    auto xlsx = std::make_shared<std::string>();
    auto pdf = std::make_shared<std::string>();
    CLI::App* results = app.add_subcommand("results", "成绩：不带 --csv、--xlsx、--pdf 时打印到终端");
    results->add_option("RACE", options->race, "比赛名称")->required();
    CLI::Option* csvOption = results->add_option("--csv", *csv, "写成 CSV 文件（UTF-8 带 BOM）")->type_name("FILE");
    CLI::Option* xlsxOption =
        results->add_option("--xlsx", *xlsx, "写成 Excel 工作簿（.xlsx），名次、空距、飞行时间和分速是数值")
            ->type_name("FILE");
    CLI::Option* pdfOption = results->add_option("--pdf", *pdf, "写成可打印的 A4 PDF 成绩单")->type_name("FILE");
    results->callback([&session, &makePdf, options, csv, xlsx, pdf, csvOption, xlsxOption, pdfOption] {
        if (csvOption->count() > 0)
            options->csv = *csv;
        if (xlsxOption->count() > 0)
            options->xlsx = *xlsx;
        if (pdfOption->count() > 0)
            options->pdf = *pdf;
        session.action = [&session, &makePdf, options] { RunResults(session, *options, makePdf); };
    });
}

}  // namespace kongju

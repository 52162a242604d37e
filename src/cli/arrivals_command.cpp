// kongju arrivals import

#include "book/import_summary.hpp"
#include "cli/command_session.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct ArrivalsImportOptions {
    std::string race;
    std::string file;
    bool replace = false;
    std::string encoding;
};

void RunArrivalsImport(Session& session, const ArrivalsImportOptions& options)
{
    const ImportSummary summary = ImportFile(options.file, [&](const QByteArray& bytes) {
        return session.book().ImportArrivals(Text(options.race), bytes, options.replace, {},
                                             FileEncoding(options.encoding));
    });
    PrintLines(session.out(), ArrivalsImportedLines(summary, options.replace));
}

}  // namespace

void SetupArrivals(CLI::App& app, Session& session)
{
    CLI::App* arrivals = app.add_subcommand("arrivals", "归巢记录");
    arrivals->require_subcommand(1);

    auto import = std::make_shared<ArrivalsImportOptions>();
    CLI::App* importCommand =
        arrivals->add_subcommand("import", "从 CSV 导入一场比赛的归巢记录：环号/ring, 鸽舍/loft, 归巢时间/arrival");
    importCommand->add_option("RACE", import->race, "比赛名称")->required();
    importCommand->add_option("FILE", import->file, "CSV 文件（UTF-8 或 GB18030）")->required();
    importCommand->add_flag("--replace", import->replace, "先删掉这场比赛已有的归巢记录");
    AddEncodingOption(importCommand, import->encoding);
    importCommand->callback(
        [&session, import] { session.action = [&session, import] { RunArrivalsImport(session, *import); }; });
}

}  // namespace kongju

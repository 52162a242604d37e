// kongju entries import|list|clear

#include "cli/command_session.hpp"
#include "cli/text_table.hpp"
#include "club/name_text.hpp"
#include "imports/import_summary.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct EntriesImportOptions {
    std::string race;
    std::string file;
    bool replace = false;
    std::string encoding;
};

struct EntriesRaceOptions {
    std::string race;
};

void RunEntriesImport(Session& session, const EntriesImportOptions& options)
{
    const ImportSummary summary = ImportFile(options.file, [&](const QByteArray& bytes) {
        return session.book().ImportEntries(FromStd(options.race), bytes, options.replace, {},
                                            FileEncoding(options.encoding));
    });
    Print(session.out(), EntriesImportedText(summary, options.replace));
}

void RunEntriesList(Session& session, const EntriesRaceOptions& options)
{
    QList<QStringList> rows{{QStringLiteral("环号"), QStringLiteral("鸽舍"), QStringLiteral("鸽主"),
                             QStringLiteral("羽色"), QStringLiteral("性别"), QStringLiteral("眼砂")}};
    for (const Entry& entry : session.book(OpenMode::Read).Entries(FromStd(options.race)))
        rows.append({entry.ring, entry.loft, entry.owner, entry.colour, entry.sex, entry.eye});
    PrintLines(session.out(), AlignColumns(rows));
}

void RunEntriesClear(Session& session, const EntriesRaceOptions& options)
{
    const int removed = session.book().RemoveEntries(FromStd(options.race));
    Print(session.out(), QStringLiteral("已删除比赛“%1”的 %2 羽参赛登记").arg(NameKey(FromStd(options.race))).arg(removed));
}

}  // namespace

void SetupEntries(CLI::App& app, Session& session)
{
    CLI::App* entries = app.add_subcommand("entries", "参赛登记（集鸽）");
    entries->require_subcommand(1);

    auto import = std::make_shared<EntriesImportOptions>();
    CLI::App* importCommand = entries->add_subcommand(
        "import", "从 CSV 或 Excel 导入一场比赛的参赛登记：环号/ring, 鸽舍/loft, 鸽主/owner, 羽色/colour, 性别/sex, 眼砂/eye");
    importCommand->add_option("RACE", import->race, "比赛名称")->required();
    importCommand->add_option("FILE", import->file, "CSV 文件（UTF-8 或 GB18030）或 Excel 表格（.xlsx、.xls）")->required();
    importCommand->add_flag("--replace", import->replace, "先删掉这场比赛已有的参赛登记");
    AddEncodingOption(importCommand, import->encoding);
    importCommand->callback(
        [&session, import] { session.action = [&session, import] { RunEntriesImport(session, *import); }; });

    auto list = std::make_shared<EntriesRaceOptions>();
    CLI::App* listCommand = entries->add_subcommand("list", "列出一场比赛的参赛登记");
    listCommand->add_option("RACE", list->race, "比赛名称")->required();
    listCommand->callback([&session, list] { session.action = [&session, list] { RunEntriesList(session, *list); }; });

    auto clear = std::make_shared<EntriesRaceOptions>();
    CLI::App* clearCommand = entries->add_subcommand("clear", "删掉一场比赛的全部参赛登记");
    clearCommand->add_option("RACE", clear->race, "比赛名称")->required();
    clearCommand->callback(
        [&session, clear] { session.action = [&session, clear] { RunEntriesClear(session, *clear); }; });
}

}  // namespace kongju

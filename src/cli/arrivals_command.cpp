// kongju arrivals import|add|edit|remove|changes

#include "cli/command_session.hpp"
#include "cli/text_table.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "imports/import_summary.hpp"
#include "text/race_words.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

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
        return session.book().ImportArrivals(FromStd(options.race), bytes, options.replace, {},
                                             FileEncoding(options.encoding));
    });
    PrintLines(session.out(), ArrivalsImportedLines(summary, options.replace));
}

// A bird by hand: add, edit and remove share the race, the ring and the
// reason; --loft and --time only where they belong.
struct HandOptions {
    std::string race;
    std::string ring;
    std::string loft;
    std::string time;
    std::string reason;
    bool loftGiven = false;
    bool timeGiven = false;
};

// --time in the race's zone, read as an arrivals file's times are.
QDateTime HandTime(Book& book, const HandOptions& options)
{
    return ReadLocalDateTime(FromStd(options.time), book.Race(FromStd(options.race)).setup.zone);
}

void RunArrivalsAdd(Session& session, const HandOptions& options)
{
    Book& book = session.book();
    const QStringList notes = book.AddArrival(FromStd(options.race), FromStd(options.ring), FromStd(options.loft),
                                              HandTime(book, options), FromStd(options.reason));
    Print(session.out(), QStringLiteral("已添加环号“%1”的归巢记录").arg(RingKey(FromStd(options.ring))));
    PrintLines(session.out(), notes);
}

void RunArrivalsEdit(Session& session, const HandOptions& options)
{
    Book& book = session.book();
    const std::optional<QString> loft = options.loftGiven ? std::optional(FromStd(options.loft)) : std::nullopt;
    const std::optional<QDateTime> time = options.timeGiven ? std::optional(HandTime(book, options)) : std::nullopt;
    const QStringList notes = book.EditArrival(FromStd(options.race), FromStd(options.ring), loft, time, FromStd(options.reason));
    Print(session.out(), QStringLiteral("已更正环号“%1”的归巢记录").arg(RingKey(FromStd(options.ring))));
    PrintLines(session.out(), notes);
}

void RunArrivalsRemove(Session& session, const HandOptions& options)
{
    session.book().RemoveArrival(FromStd(options.race), FromStd(options.ring), FromStd(options.reason));
    Print(session.out(), QStringLiteral("已删除环号“%1”的归巢记录").arg(RingKey(FromStd(options.ring))));
}

void RunArrivalsChanges(Session& session, const std::string& race)
{
    const std::vector<ArrivalChange> changes = session.book(OpenMode::Read).ArrivalChanges(FromStd(race));
    if (changes.empty()) {
        Print(session.out(), QStringLiteral("比赛“%1”没有%2").arg(NameKey(FromStd(race)), ChangeLogHeading()));
        return;
    }
    PrintLines(session.out(), ChangeLogLines(QList<ArrivalChange>(changes.begin(), changes.end())));
}

CLI::App* HandCommand(CLI::App* arrivals, const char* name, const char* about, HandOptions& options)
{
    CLI::App* command = arrivals->add_subcommand(name, about);
    command->add_option("RACE", options.race, "比赛名称")->required();
    command->add_option("RING", options.ring, "环号")->required();
    return command;
}

void AddReason(CLI::App* command, HandOptions& options)
{
    command->add_option("--reason", options.reason, "更正原因（必填，最多 200 字），记入更正记录")->required();
}

}  // namespace

QStringList ChangeLogLines(const QList<ArrivalChange>& changes)
{
    QList<QStringList> rows{ChangeLogHeaders()};
    for (const ArrivalChange& change : changes)
        rows.append(ChangeCells(change));
    return AlignColumns(rows);
}

void SetupArrivals(CLI::App& app, Session& session)
{
    CLI::App* arrivals = app.add_subcommand("arrivals", "归巢记录");
    arrivals->require_subcommand(1);

    auto import = std::make_shared<ArrivalsImportOptions>();
    CLI::App* importCommand =
        arrivals->add_subcommand("import", "从 CSV 或 Excel 导入一场比赛的归巢记录：环号/ring, 鸽舍/loft, 归巢时间/arrival");
    importCommand->add_option("RACE", import->race, "比赛名称")->required();
    importCommand->add_option("FILE", import->file, "CSV 文件（UTF-8 或 GB18030）或 Excel 表格（.xlsx、.xls）")->required();
    importCommand->add_flag("--replace", import->replace, "先删掉这场比赛已有的归巢记录");
    AddEncodingOption(importCommand, import->encoding);
    importCommand->callback(
        [&session, import] { session.action = [&session, import] { RunArrivalsImport(session, *import); }; });

    const char* const timeWords = "归巢时间 'yyyy-MM-dd HH:mm:ss[.zzz]'（比赛时区的本地时间）";
    auto add = std::make_shared<HandOptions>();
    CLI::App* addCommand = HandCommand(arrivals, "add", "补记一羽的归巢记录（记入更正记录）", *add);
    addCommand->add_option("--loft", add->loft, "鸽舍名称")->required();
    addCommand->add_option("--time", add->time, timeWords)
        ->required()
        ->check(CheckedLocalTime("--time", kMillisecondForm));
    AddReason(addCommand, *add);
    addCommand->callback([&session, add] { session.action = [&session, add] { RunArrivalsAdd(session, *add); }; });

    auto edit = std::make_shared<HandOptions>();
    CLI::App* editCommand =
        HandCommand(arrivals, "edit", "更正一羽的鸽舍或归巢时间（至少给 --loft、--time 之一；记入更正记录）", *edit);
    CLI::Option* loft = editCommand->add_option("--loft", edit->loft, "新的鸽舍名称");
    CLI::Option* time =
        editCommand->add_option("--time", edit->time, timeWords)->check(CheckedLocalTime("--time", kMillisecondForm));
    AddReason(editCommand, *edit);
    editCommand->callback([&session, edit, loft, time] {
        edit->loftGiven = loft->count() > 0;
        edit->timeGiven = time->count() > 0;
        if (!edit->loftGiven && !edit->timeGiven)
            throw CLI::ValidationError("--loft", "arrivals edit 至少要给 --loft 或 --time 之一");
        session.action = [&session, edit] { RunArrivalsEdit(session, *edit); };
    });

    auto remove = std::make_shared<HandOptions>();
    CLI::App* removeCommand = HandCommand(arrivals, "remove", "删除一羽的归巢记录（记入更正记录）", *remove);
    AddReason(removeCommand, *remove);
    removeCommand->callback(
        [&session, remove] { session.action = [&session, remove] { RunArrivalsRemove(session, *remove); }; });

    auto changes = std::make_shared<std::string>();
    CLI::App* changesCommand = arrivals->add_subcommand("changes", "列出一场比赛的更正记录，按更正的先后");
    changesCommand->add_option("RACE", *changes, "比赛名称")->required();
    changesCommand->callback(
        [&session, changes] { session.action = [&session, changes] { RunArrivalsChanges(session, *changes); }; });
}

}  // namespace kongju

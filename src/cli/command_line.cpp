#include "cli/command_line.hpp"

#include "cli/cli11_words.hpp"
#include "cli/command_session.hpp"
#include "imports/whole_file.hpp"
#include "text/std_text.hpp"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string_view>
#include <utility>

namespace kongju {

namespace {

// Every failure is one line on stderr, and a word quoted from the command
// line or a file sends no control sequence to the terminal.
void PrintError(std::ostream& err, std::string message)
{
    for (char& c : message)
        if ((c >= 0 && c < ' ') || c == '\x7f')
            c = ' ';
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    err << "kongju: " << message << '\n';
}

// How an option's value is written in the overview: the form its check
// shows ("20%|300", a time's pattern), a type name given to it, or else its
// own name in capitals (--loft LOFT).
std::string ValueName(const CLI::Option* option)
{
    const std::string type = option->get_type_name();
    const std::size_t form = type.find(':');
    if (form != std::string::npos && form + 1 < type.size())
        return type.substr(form + 1);
    if (!type.empty() && type != "TEXT")
        return type;
    std::string name = option->get_positional() ? option->get_name(true) : option->get_lnames().front();
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// An option as it is typed: NAME, --opt VALUE or --switch.
std::string OptionWord(const CLI::Option* option)
{
    if (option->get_positional())
        return option->get_type_name().find(':') != std::string::npos ? ValueName(option) : option->get_name(true);
    const std::string name = "--" + option->get_lnames().front();
    return option->get_expected_max() == 0 ? name : name + ' ' + ValueName(option);
}

// One word of a command's usage, in brackets when it may be left out.
std::string UsageWord(const CLI::Option* option)
{
    const std::string word = OptionWord(option);
    return option->get_required() ? word : '[' + word + ']';
}

// "  kongju race new NAME --release-point RELEASE-POINT ...", cut into lines
// no wider than a terminal's 100 columns, and then what the command does.
void OverviewEntry(std::string& overview, const std::string& usage, const std::string& about)
{
    constexpr std::size_t kWidth = 100, kAboutColumn = 50;
    constexpr char kContinued[] = "                  ";
    std::string line = "  kongju";
    std::size_t from = 0;
    while (from < usage.size()) {
        // A bracketed word stays whole: "[--closing 'yyyy-MM-dd HH:mm[:ss]']".
        std::size_t end = from;
        for (int depth = 0; end < usage.size() && (depth > 0 || usage[end] != ' '); ++end)
            depth += usage[end] == '[' ? 1 : usage[end] == ']' ? -1 : 0;
        const std::string word = usage.substr(from, end - from);
        if (line.size() + 1 + word.size() > kWidth) {
            overview += line + '\n';
            line = kContinued;
            line += word;
        } else {
            line += ' ' + word;
        }
        from = end + 1;
    }
    if (line.size() + 1 <= kAboutColumn) {
        overview += line + std::string(kAboutColumn - line.size(), ' ') + about + '\n';
    } else {
        overview += line + '\n';
        overview += std::string(kAboutColumn, ' ') + about + '\n';
    }
}

// The overview every --help ends with, made from the commands as they are
// registered: a command or option added is in it with no list to keep up.
std::string Overview(const CLI::App& app)
{
    std::string overview = "命令一览：\n";
    OverviewEntry(overview, "", "打开计算窗口");
    OverviewEntry(overview, "--book [FILE]", "打开比赛记录窗口（书库，表格里查看和修改）");
    const std::function<void(const CLI::App*, const std::string&)> add = [&](const CLI::App* command,
                                                                             const std::string& path) {
        const std::vector<const CLI::App*> subs = command->get_subcommands([](const CLI::App*) { return true; });
        if (!subs.empty()) {
            for (const CLI::App* sub : subs)
                add(sub, path + (path.empty() ? "" : " ") + sub->get_name());
            return;
        }
        std::string usage = path;
        // Words first, as they are typed: kongju results RACE --csv FILE.
        for (const bool positional : {true, false})
            for (const CLI::Option* option : command->get_options([&](const CLI::Option* o) {
                     return o->get_positional() == positional && o != command->get_help_ptr();
                 }))
                usage += ' ' + UsageWord(option);
        OverviewEntry(overview, usage, command->get_description());
    };
    add(&app, "");
    std::string global;
    for (const CLI::Option* option :
         app.get_options([&app](const CLI::Option* o) { return o != app.get_help_ptr() && !o->get_positional(); }))
        global += (global.empty() ? "" : "；") + OptionWord(option) + ' ' + option->get_description();
    overview += "全局选项：" + global + "。\n退出码：0 成功，1 数据有误（书库未改动），2 命令行用法有误。\n";
    return overview;
}

}  // namespace

namespace {

// Qt's own options, as QGuiApplication, QApplication and the X11 platform
// take them (with one dash or two; a value after '=' or as the next word).
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
};

constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true}, {"geometry", true},    {"qwindowicon", true},
    {"icon", true},       {"qwindowtitle", true},       {"title", true},         {"name", true},
    {"display", true},    {"session", true},            {"style", true},         {"stylesheet", true},
    {"visual", true},     {"reverse", false},           {"widgetcount", false},  {"sync", false},
    {"nograb", false},    {"dograb", false},
};

// How many arguments from `at` one toolkit option takes; 0 when argv[at] is
// none.
int ToolkitOptionLength(int argc, const char* const* argv, int at)
{
    std::string_view argument = argv[at];
    if (argument.size() < 2 || argument[0] != '-')
        return 0;
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.name != name)
            continue;
        if (equals != std::string_view::npos)
            return option.takesValue ? 1 : 0;
        if (!option.takesValue)
            return 1;
        return at + 1 < argc ? 2 : 0;
    }
    return 0;
}

// Whether everything from `from` on is toolkit options, which the window
// takes; anything else (a typo of --book, say) is the command line's to
// refuse, not a reason to open a window.
bool OnlyToolkitOptions(int argc, const char* const* argv, int from)
{
    for (int at = from; at < argc;) {
        const int length = ToolkitOptionLength(argc, argv, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> BookWindowFile(int argc, const char* const* argv)
{
    if (argc < 2)
        return std::nullopt;
    const char* first = argv[1];
    std::string file;
    int next = 2;
    if (std::strcmp(first, "--book") == 0) {
        if (argc > 2 && argv[2][0] == '\0')
            return std::nullopt;
        if (argc > 2 && argv[2][0] != '-') {
            file = argv[2];
            next = 3;
        }
    } else if (std::strncmp(first, "--book=", 7) == 0) {
        file = first + 7;
        // An empty name is a mistake the command line explains.
        if (file.empty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!OnlyToolkitOptions(argc, argv, next))
        return std::nullopt;
    return file;
}

bool WantsCommandLine(int argc, const char* const* argv)
{
    return argc >= 2 && !BookWindowFile(argc, argv) && !OnlyToolkitOptions(argc, argv, 1);
}

bool WantsPdf(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0)
            return true;
    return false;
}

std::vector<std::string> CommandArguments(int argc, const char* const* argv)
{
    return {argv + std::min(argc, 1), argv + argc};
}

int RunCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const PdfMaker& makePdf)
{
    // Every name and path is read as UTF-8. Bytes that are not would become
    // U+FFFD: another file than the one named, or two names stored as one.
    for (const std::string& argument : arguments) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString read = utf8(QByteArrayView(argument.data(), static_cast<qsizetype>(argument.size())));
        if (utf8.hasError()) {
            PrintError(err, ToStd(QStringLiteral("参数“%1”不是 UTF-8 文字：kongju 的名称和文件名都按 UTF-8 读，"
                                                 "请把文件改成 UTF-8 的名字再用")
                                      .arg(read)));
            return kExitUsage;
        }
    }
    Session session(out);

    CLI::App app(
        "kongju 空距计算：不带参数时打开计算窗口；带命令时在终端里管理比赛书库（地点、比赛、归巢记录）并出成绩。",
        "kongju");
    app.fallthrough();
    app.require_subcommand(1);
    // CLI11's help in the user's words; the commands made below take them
    // from `app`.
    UseOwnHelpWords(app);
    app.option_defaults()->group("选项");
    app.set_help_flag("-h,--help", "显示这份说明");
    app.set_version_flag("--version", std::string("kongju ") + KONGJU_VERSION, "显示版本");
    app.add_option("--book", session.bookPath, "书库文件（默认 $XDG_DATA_HOME/kongju/book.sqlite）")
        ->type_name("FILE")
        ->check(CLI::Validator(
            // An empty name would quietly mean the default book.
            [](std::string& value) {
                return FromStd(value).trimmed().isEmpty() ? std::string("--book 后面的书库文件名是空的：写出文件名，"
                                                                     "或去掉 --book 用默认书库")
                                                       : std::string();
            },
            ""));

    SetupPlaces(app, session);
    SetupRace(app, session);
    SetupSun(app, session);
    SetupEntries(app, session);
    SetupArrivals(app, session);
    SetupClock(app, session);
    SetupResults(app, session, makePdf);
    SetupDistance(app, session);
    SetupSettings(app, session);

    // Made when a help is shown, once every command is there.
    const auto overview = [&app] { return Overview(app); };
    app.footer(overview);
    const std::function<void(CLI::App*)> groupCommands = [&groupCommands, &overview](CLI::App* command) {
        for (CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; })) {
            sub->group("命令");
            sub->footer(overview);
            // Made with the command, before it took the group above.
            if (CLI::Option* help = sub->get_help_ptr())
                help->group("选项");
            groupCommands(sub);
        }
    };
    groupCommands(&app);

    int code = kExitOk;
    OutputError() = 0;
    try {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
        session.action();
    } catch (const CLI::CallForVersion& version) {
        // The version is asked alone: `kongju --version extra` has a word
        // nothing takes, as any other command line would.
        if (arguments.size() != 1) {
            PrintError(err, "--version 不和别的参数一起用：只写 kongju --version；用 kongju --help 查看用法");
            return kExitUsage;
        }
        code = app.exit(version, out, err);
    } catch (const CLI::Success& success) {
        code = app.exit(success, out, err);
    } catch (const CLI::ParseError& error) {
        PrintError(err, UsageMessage(app, error, arguments));
        return kExitUsage;
    } catch (const std::exception& error) {
        session.Refused();
        PrintError(err, error.what());
        return kExitData;
    }
    // A help longer than the output's buffer fails while it is printed, as
    // a long table does (Print).
    if (!out && OutputError() == 0)
        OutputError() = errno;
    // A full disk under a redirected stdout shows only here, when what was
    // printed is flushed.
    errno = 0;
    out.flush();
    if (!out) {
        const int error = OutputError() != 0 ? OutputError() : errno;
        // A closed stdout fails with EBADF, or EINVAL once the stream gave up.
        const QString reason = error == EBADF || error == EINVAL ? QStringLiteral("标准输出已关闭")
                                                                   : SystemReason(error);
        // Exit 1 must not read as "nothing was done" when the book changed.
        const QString done = session.changesBook() ? QStringLiteral("（命令已经做完，改动已存入书库）") : QString();
        PrintError(err, ToStd(QStringLiteral("写不了输出：%1%2").arg(reason, done)));
        return kExitData;
    }
    return code;
}

int RunCommandLine(int argc, char** argv)
{
    // No display, no widgets: the book needs only Qt Core's event-free parts
    // and the SQL driver plugin.
    const std::vector<std::string> arguments = CommandArguments(argc, argv);
    QCoreApplication application(argc, argv);
    return RunCommand(arguments, std::cout, std::cerr);
}

}  // namespace kongju

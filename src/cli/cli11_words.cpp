#include "cli/cli11_words.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace kongju {

namespace {

// The command the words reached before the fault: "kongju places import".
const CLI::App* CommandReached(const CLI::App& app)
{
    const CLI::App* at = &app;
    for (std::vector<CLI::App*> parsed = at->get_subcommands(); !parsed.empty(); parsed = at->get_subcommands())
        at = parsed.front();
    return at;
}

std::string CommandPath(const CLI::App* command)
{
    std::string path = command->get_name();
    for (const CLI::App* parent = command->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + ' ' + path;
    return path;
}

std::string SubcommandNames(const CLI::App* command)
{
    std::string names;
    for (const CLI::App* sub : command->get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : "、") + sub->get_name();
    return names;
}

// What CLI11 says before its first ": " (the option's name), or after it.
std::string Before(const std::string& text, const std::string& mark)
{
    return text.substr(0, text.find(mark));
}

std::string After(const std::string& text, const std::string& mark)
{
    const std::size_t at = text.find(mark);
    return at == std::string::npos ? std::string() : text.substr(at + mark.size());
}

// How an option or argument is called in a message: its description for an
// argument (NAME is "比赛名称"), its name for an option.
std::string Called(const CLI::App* command, const std::string& name)
{
    for (const CLI::App* at = command; at; at = at->get_parent())
        if (const CLI::Option* option = at->get_option_no_throw(name))
            return option->get_positional() ? option->get_description() : name;
    return name;
}

}  // namespace

// A parse failure in the user's words, naming the word that was wrong, and
// where to read more. CLI11's own messages are English; they are taken
// apart here, in the forms of the CLI11 this program is built with (the
// tests hold every kind a user can reach).
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments)
{
    const CLI::App* command = CommandReached(app);
    const std::string path = CommandPath(command);
    const std::string message = error.what();
    std::string said;

    // Words nothing took, in the order they were typed. A typo is the first
    // of them, even when it left something required unset.
    const std::vector<std::string> left = app.remaining(true);
    const auto unused = std::find_if(arguments.begin(), arguments.end(), [&left](const std::string& word) {
        return std::find(left.begin(), left.end(), word) != left.end();
    });
    const bool extras = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    if ((extras || dynamic_cast<const CLI::RequiredError*>(&error)) && unused != arguments.end()) {
        const std::string& word = *unused;
        const bool wantsCommand = command->get_require_subcommand_min() > 0 && command->get_subcommands().empty();
        if (word.size() > 1 && word[0] == '-')
            said = path + " 没有选项“" + Before(word, "=") + "”";
        else if (wantsCommand)
            said = path + " 没有命令“" + word + "”，可用的有 " + SubcommandNames(command);
        else
            said = path + " 用不上多出来的参数“" + word + "”";
    } else if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        if (message.find(" is required") != std::string::npos && message.find("subcommand") == std::string::npos) {
            const std::string name = Before(message, " is required");
            said = path + " 缺少" + (name.starts_with('-') ? "选项 " : "") + Called(command, name);
        } else {
            said = path + " 后面要跟一个命令：" + SubcommandNames(command);
        }
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        const std::string name = message.starts_with("Expected") ? Before(After(message, " arguments to "), ",")
                                                                 : Before(Before(message, ": "), " was given");
        if (message.find("At Most") != std::string::npos)
            said = "选项 " + name + " 只能给一次";
        else if (message.find("flag override") != std::string::npos)
            said = "选项 " + name + " 是开关，后面不带值";
        else
            said = "选项 " + name + " 后面缺少值";
    } else if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        if (message.starts_with("The value ")) {
            said = "选项 " + After(message, " is not an allowed value for ") + " 不接受“"
                   + Before(After(message, "The value "), " is not an allowed value") + "”";
        } else if (message.starts_with("Could not convert: ")) {
            const std::string rest = After(message, "Could not convert: ");
            said = "选项 " + Before(rest, " = ") + " 不接受“" + After(rest, " = ") + "”";
        } else {
            said = "选项 " + Before(message, ": ") + " 是开关，后面不带值";
        }
    } else if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        // The program's own checks say it in Chinese; CLI11 puts the name first.
        const std::string reason = After(message, ": ");
        said = reason.empty() ? message : reason;
    } else {
        said = path + " 的参数不对";
    }
    return said + "；用 " + path + " --help 查看用法";
}

void UseOwnHelpWords(CLI::App& app)
{
    for (const auto& [key, label] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Usage", "用法"},
             {"OPTIONS", "选项"},
             {"SUBCOMMAND", "命令"},
             {"SUBCOMMANDS", "命令"},
             {"Positionals", "参数"}})
        app.get_formatter()->label(key, label);
}

}  // namespace kongju

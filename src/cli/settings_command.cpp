// kongju settings distance-precision [metre|decimetre]

#include "cli/command_session.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace kongju {

namespace {

struct PrecisionOptions {
    std::optional<std::string> value;  // none: show the setting
};

void RunDistancePrecision(Session& session, const PrecisionOptions& options)
{
    Book& book = session.book(options.value ? OpenMode::Create : OpenMode::Read);
    if (options.value)
        book.SetPrecision(*ReadPrecision(FromStd(*options.value)));
    Print(session.out(), PrecisionKey(book.Precision()));
}

}  // namespace

void SetupSettings(CLI::App& app, Session& session)
{
    CLI::App* settings = app.add_subcommand("settings", "书库设置");
    settings->require_subcommand(1);

    auto precision = std::make_shared<PrecisionOptions>();
    auto typed = std::make_shared<std::string>();
    CLI::App* precisionCommand =
        settings->add_subcommand("distance-precision", "空距精度：metre（整米，默认）或 decimetre（0.1 米）");
    CLI::Option* value = precisionCommand->add_option("VALUE", *typed, "metre 或 decimetre；不写则显示当前设置")
                             ->check(CLI::Validator(
                                 [](std::string& value) {
                                     return ReadPrecision(FromStd(value))
                                                ? std::string()
                                                : "空距精度不接受“" + value + "”：写 metre 或 decimetre";
                                 },
                                 "metre|decimetre"));
    precisionCommand->callback([&session, precision, typed, value] {
        if (value->count() > 0)
            precision->value = *typed;
        session.action = [&session, precision] { RunDistancePrecision(session, *precision); };
    });
}

}  // namespace kongju

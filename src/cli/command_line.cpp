#include "cli/command_line.hpp"

#include "book/book.hpp"
#include "book/book_error.hpp"
#include "book/local_time.hpp"
#include "book/results_csv.hpp"
#include "book/saved_origin.hpp"
#include "book/whole_file.hpp"
#include "calc/air_distance.hpp"
#include "cli/text_table.hpp"
#include "text/coordinate_text.hpp"
#include "text/number_text.hpp"
#include "text/race_words.hpp"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

namespace kongju {

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Why the command's output first failed (errno), 0 while it has not: the
// stream keeps only that it failed, and a long table fails long before the
// end of the command, when errno has moved on.
int& OutputError()
{
    static int error = 0;
    return error;
}

void Print(std::ostream& out, const QString& line)
{
    out << line.toStdString() << '\n';
    if (!out && OutputError() == 0)
        OutputError() = errno;
}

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

// An import's error names the file as well as the line.
template <typename Import>
ImportSummary FromFile(const QString& path, Import&& import)
{
    const QByteArray bytes = ReadWholeFile(path);
    try {
        return import(bytes);
    } catch (const ImportError& error) {
        throw BookError(QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), QString::fromUtf8(error.what())));
    }
}

// An import's summary line, with how the file was read when the book has
// something to say about it.
QString WithNote(const QString& line, const ImportSummary& summary)
{
    return summary.encodingNote.isEmpty() ? line : line + QStringLiteral("（") + summary.encodingNote + u'）';
}

QString CoordinatesText(const std::optional<PlaceCoordinates>& coordinates)
{
    if (!coordinates)
        return QStringLiteral("（无坐标）");
    return AngleText(coordinates->longitude) + QStringLiteral(", ") + AngleText(coordinates->latitude);
}

QString ZoneText(const QTimeZone& zone)
{
    return QString::fromUtf8(zone.id());
}

void PrintLines(std::ostream& out, const QStringList& lines)
{
    for (const QString& line : lines)
        Print(out, line);
}

// What every command needs: where the book is, opened on first use.
class Session {
public:
    explicit Session(std::ostream& out) : out_(out) {}

    std::string bookPath;

    std::ostream& out() { return out_; }
    // Commands that only read ask for OpenMode::Read: they never make the
    // book, and they work on a read-only one.
    Book& book(OpenMode mode = OpenMode::Create)
    {
        if (!book_)
            book_ = std::make_unique<Book>(bookPath.empty() ? Book::DefaultPath() : Text(bookPath), mode);
        return *book_;
    }

private:
    std::ostream& out_;
    std::unique_ptr<Book> book_;
};

void ListPlaces(Session& session)
{
    QList<QStringList> rows{{QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("经度"),
                             QStringLiteral("纬度")}};
    for (const Place& place : session.book(OpenMode::Read).Places()) {
        QStringList row{place.name, KindWords(place.kind)};
        if (place.coordinates)
            row << AngleText(place.coordinates->longitude) << AngleText(place.coordinates->latitude);
        else
            row << QStringLiteral("—") << QStringLiteral("—");
        rows.append(row);
    }
    PrintLines(session.out(), AlignColumns(rows));
}

void ShowRace(Session& session, const QString& name)
{
    const RaceInfo info = session.book(OpenMode::Read).Race(name);
    const RaceSetup& race = info.setup;
    std::ostream& out = session.out();
    Print(out, QStringLiteral("比赛：%1").arg(race.name));
    Print(out, QStringLiteral("司放地：%1").arg(race.releasePlace));
    Print(out, QStringLiteral("司放时间：%1 %2").arg(LocalDateTimeText(race.release), ZoneText(race.zone)));
    Print(out, QStringLiteral("多日赛：%1").arg(race.multiDay ? QStringLiteral("是") : QStringLiteral("否")));
    Print(out, QStringLiteral("日出日落参照地：%1")
                   .arg(race.referencePlace.isEmpty() ? race.releasePlace : race.referencePlace));
    Print(out, QStringLiteral("截止时间：%1")
                   .arg(race.closing ? LocalDateTimeText(*race.closing) : QStringLiteral("（无）")));
    for (const OfficialSunTimes& sun : info.sunTimes)
        Print(out, QStringLiteral("官方日出日落：%1 %2 %3")
                       .arg(sun.date.toString(Qt::ISODate), ClockText(sun.sunrise), ClockText(sun.sunset)));
    Print(out, QStringLiteral("归巢记录：%1 条").arg(info.arrivals));
}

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
                Print(out, QStringLiteral("  %1 日出 %2 日落 %3（%4） 飞行窗口 %5–%6")
                               .arg(day.date.toString(Qt::ISODate), ClockOnDay(day.date, *day.sunrise),
                                    ClockOnDay(day.date, *day.sunset), source, ClockOnDay(day.date, *day.open),
                                    ClockOnDay(day.date, *day.close)));
            else
                Print(out, QStringLiteral("  %1 无日出日落（%2），不计飞行时间").arg(day.date.toString(Qt::ISODate), source));
        }
    }
    Print(out, QString());
    QList<QStringList> rows{QString::fromUtf16(kResultsCsvHeader).split(u',')};
    for (const QList<SheetRow>* list : {&sheet.ranked, &sheet.unranked})
        for (const SheetRow& row : *list)
            rows.append({row.rank > 0 ? QString::number(row.rank) : QStringLiteral("—"), row.ring, row.loft,
                         row.metresText, row.arrivalText, row.secondsText, row.speedText, row.reason});
    PrintLines(out, AlignColumns(rows));
}

QString DistanceText(const std::array<std::string, 4>& texts)
{
    const TGeoPoint from{ReadCoordinate(Text(texts[0]), CoordinateAxis::Longitude),
                         ReadCoordinate(Text(texts[1]), CoordinateAxis::Latitude)};
    const TGeoPoint to{ReadCoordinate(Text(texts[2]), CoordinateAxis::Longitude),
                       ReadCoordinate(Text(texts[3]), CoordinateAxis::Latitude)};
    return FormatDisplay(AirDistanceKm(from, to), DisplayFormat::Measure, u'.');
}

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
        // The checks below say it in Chinese; CLI11 puts the name first.
        const std::string reason = After(message, ": ");
        said = reason.empty() ? message : reason;
    } else {
        said = path + " 的参数不对";
    }
    return said + "；用 " + path + " --help 查看用法";
}

constexpr char kFooter[] = R"(命令一览：
  kongju                                          打开计算窗口
  kongju --book [FILE]                            打开比赛记录窗口（书库，表格里查看和修改）
  kongju places import FILE [--encoding E]        从 CSV 导入地点（名称,类型,经度,纬度）
  kongju places import-origin NAME                把窗口保存的始发地坐标存成鸽舍 NAME
  kongju places add NAME [--kind loft|release] [--lon TEXT --lat TEXT]
  kongju places list | remove NAME
  kongju race new NAME --release-point P --release 'yyyy-MM-dd HH:mm[:ss]'
                  [--multi-day] [--reference P] [--zone Asia/Shanghai] [--closing 'yyyy-MM-dd HH:mm[:ss]']
  kongju race list | show NAME
  kongju sun set RACE DATE SUNRISE SUNSET         官方日出日落（优先于计算值）
  kongju arrivals import RACE FILE [--replace] [--encoding E]
                                                  从 CSV 导入归巢记录（环号,鸽舍,归巢时间）
  kongju results RACE [--csv FILE] [--pdf FILE]   成绩
  kongju distance FROM_LON FROM_LAT TO_LON TO_LAT 空距（公里，与窗口相同）
  kongju settings distance-precision [metre|decimetre]
全局选项 --book FILE 指定书库文件（默认 $XDG_DATA_HOME/kongju/book.sqlite）。
退出码：0 成功，1 数据有误（书库未改动），2 命令行用法有误。
)";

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
    Session session(out);
    std::function<void()> action;

    CLI::App app(
        "kongju 空距计算：不带参数时打开计算窗口；带命令时在终端里管理比赛书库（地点、比赛、归巢记录）并出成绩。",
        "kongju");
    app.fallthrough();
    app.require_subcommand(1);
    app.footer(kFooter);
    // CLI11's help in the user's words; the commands made below take these
    // from `app`.
    for (const auto& [key, label] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Usage", "用法"},
             {"OPTIONS", "选项"},
             {"SUBCOMMAND", "命令"},
             {"SUBCOMMANDS", "命令"},
             {"Positionals", "参数"}})
        app.get_formatter()->label(key, label);
    app.option_defaults()->group("选项");
    app.set_help_flag("-h,--help", "显示这份说明");
    app.set_version_flag("--version", std::string("kongju ") + KONGJU_VERSION, "显示版本");
    app.add_option("--book", session.bookPath, "书库文件（默认 $XDG_DATA_HOME/kongju/book.sqlite）")
        ->check(CLI::Validator(
            // An empty name would quietly mean the default book.
            [](std::string& value) {
                return Text(value).trimmed().isEmpty() ? std::string("--book 后面的书库文件名是空的：写出文件名，"
                                                                     "或去掉 --book 用默认书库")
                                                       : std::string();
            },
            ""));

    // places
    CLI::App* places = app.add_subcommand("places", "地点库：鸽舍和司放地");
    places->require_subcommand(1);
    std::string file, name, kind = "loft", longitude, latitude;

    std::string encoding;
    const auto encodingOption = [&encoding](CLI::App* import) {
        import->add_option("--encoding", encoding, "文件的编码（默认自动识别 UTF-8 或 GB18030）")
            ->check(CLI::Validator(
                [](std::string& value) {
                    return ReadCsvEncoding(Text(value)) ? std::string()
                                                        : "--encoding 不接受“" + value
                                                              + "”：写 utf-8、gb18030、big5 或 utf-16";
                },
                "utf-8|gb18030|big5|utf-16"));
    };
    const auto fileEncoding = [&encoding] {
        return encoding.empty() ? CsvEncoding::Guess : *ReadCsvEncoding(Text(encoding));
    };

    CLI::App* placesImport = places->add_subcommand("import", "从 CSV 导入地点：名称/name, 类型/kind, 经度/longitude, 纬度/latitude");
    placesImport->add_option("FILE", file, "CSV 文件（UTF-8 或 GB18030）")->required();
    encodingOption(placesImport);
    placesImport->callback([&] {
        action = [&] {
            const ImportSummary summary = FromFile(Text(file), [&](const QByteArray& bytes) {
                return session.book().ImportPlaces(bytes, {}, fileEncoding());
            });
            Print(out, WithNote(QStringLiteral("导入 %1 个地点：新增 %2，更新 %3")
                                    .arg(summary.added + summary.updated)
                                    .arg(summary.added)
                                    .arg(summary.updated),
                                summary));
        };
    });

    CLI::App* placesOrigin = places->add_subcommand("import-origin", "把计算窗口保存的始发地坐标（set.ini）存成鸽舍");
    placesOrigin->add_option("NAME", name, "鸽舍名称")->required();
    placesOrigin->callback([&] {
        action = [&] {
            const PlaceRow row{0, SavedOrigin(Text(name))};
            const ImportSummary summary = session.book().PutPlaces({&row, 1});
            Print(out, QStringLiteral("%1鸽舍“%2”：%3")
                           .arg(summary.added > 0 ? QStringLiteral("新增") : QStringLiteral("更新"), row.place.name,
                                CoordinatesText(row.place.coordinates)));
        };
    });

    CLI::App* placesAdd = places->add_subcommand("add", "添加一个地点");
    placesAdd->add_option("NAME", name, "名称")->required();
    placesAdd->add_option("--kind", kind, "loft/鸽舍（默认）或 release/司放地")
        ->check(CLI::Validator(
            [](std::string& value) {
                return ReadKind(Text(value)) ? std::string()
                                             : "--kind 不接受“" + value + "”：写 loft（鸽舍）或 release（司放地）";
            },
            "loft|release"));
    CLI::Option* lonOption = placesAdd->add_option("--lon", longitude, "东经，如 117.5 或 117°33′27.5″");
    CLI::Option* latOption = placesAdd->add_option("--lat", latitude, "北纬，如 36°40′");
    placesAdd->callback([&] {
        if (lonOption->count() != latOption->count())
            throw CLI::ValidationError("--lon", "--lon 和 --lat 要一起给，或者都不给");
        action = [&] {
            Place place{Text(name), *ReadKind(Text(kind)), std::nullopt};
            if (lonOption->count() > 0)
                place.coordinates = PlaceCoordinates{SplitCoordinate(Text(longitude), CoordinateAxis::Longitude),
                                                     SplitCoordinate(Text(latitude), CoordinateAxis::Latitude)};
            session.book().AddPlace(place);
            Print(out, QStringLiteral("已添加%1“%2”：%3")
                           .arg(KindWords(place.kind), place.name, CoordinatesText(place.coordinates)));
        };
    });

    CLI::App* placesList = places->add_subcommand("list", "列出地点");
    placesList->callback([&] { action = [&] { ListPlaces(session); }; });

    CLI::App* placesRemove = places->add_subcommand("remove", "删除一个没有被比赛用到的地点");
    placesRemove->add_option("NAME", name, "名称")->required();
    placesRemove->callback([&] {
        action = [&] {
            session.book().RemovePlace(Text(name));
            Print(out, QStringLiteral("已删除“%1”").arg(Text(name)));
        };
    });

    // race
    CLI::App* race = app.add_subcommand("race", "比赛");
    race->require_subcommand(1);
    std::string releasePoint, release, reference, zone = kDefaultZone, closing;
    bool multiDay = false;

    CLI::App* raceNew = race->add_subcommand("new", "新建比赛");
    raceNew->add_option("NAME", name, "比赛名称")->required();
    raceNew->add_option("--release-point", releasePoint, "司放地（地点库里的名称）")->required();
    raceNew->add_option("--release", release, "司放时间 'yyyy-MM-dd HH:mm[:ss]'（比赛时区的本地时间）")->required();
    raceNew->add_flag("--multi-day", multiDay,
                      QStringLiteral("多日赛：只计日出前 %1到日落后 %1的飞行时间").arg(WindowMarginWords()).toStdString());
    raceNew->add_option("--reference", reference, "日出日落参照地（默认司放地）");
    raceNew->add_option("--zone", zone, std::string("时区（默认 ") + kDefaultZone + "）");
    CLI::Option* closingOption = raceNew->add_option("--closing", closing, "截止时间 'yyyy-MM-dd HH:mm[:ss]'");
    raceNew->callback([&] {
        action = [&] {
            RaceSetup setup;
            setup.name = Text(name);
            setup.releasePlace = Text(releasePoint);
            setup.zone = ReadTimeZone(Text(zone));
            setup.release = ReadLocalDateTime(Text(release), setup.zone);
            setup.multiDay = multiDay;
            setup.referencePlace = Text(reference);
            if (closingOption->count() > 0)
                setup.closing = ReadLocalDateTime(Text(closing), setup.zone);
            session.book().NewRace(setup);
            Print(out, QStringLiteral("已新建比赛“%1”").arg(setup.name));
        };
    });

    CLI::App* raceList = race->add_subcommand("list", "列出比赛");
    raceList->callback([&] {
        action = [&] {
            QList<QStringList> rows{{QStringLiteral("比赛"), QStringLiteral("司放地"), QStringLiteral("司放时间"),
                                     QStringLiteral("时区"), QStringLiteral("多日赛")}};
            for (const RaceSetup& setup : session.book(OpenMode::Read).Races())
                rows.append({setup.name, setup.releasePlace, LocalDateTimeText(setup.release), ZoneText(setup.zone),
                             setup.multiDay ? QStringLiteral("是") : QStringLiteral("否")});
            PrintLines(out, AlignColumns(rows));
        };
    });

    CLI::App* raceShow = race->add_subcommand("show", "显示一场比赛");
    raceShow->add_option("NAME", name, "比赛名称")->required();
    raceShow->callback([&] { action = [&] { ShowRace(session, Text(name)); }; });

    // sun
    CLI::App* sun = app.add_subcommand("sun", "官方日出日落时间");
    sun->require_subcommand(1);
    std::string date, sunrise, sunset;
    CLI::App* sunSet = sun->add_subcommand("set", "输入某一天的官方日出日落（比赛时区的本地时间），优先于计算值");
    sunSet->add_option("RACE", name, "比赛名称")->required();
    sunSet->add_option("DATE", date, "日期 yyyy-MM-dd")->required();
    sunSet->add_option("SUNRISE", sunrise, "日出 HH:mm[:ss]")->required();
    sunSet->add_option("SUNSET", sunset, "日落 HH:mm[:ss]")->required();
    sunSet->callback([&] {
        action = [&] {
            const QDate day = ReadDate(Text(date));
            session.book().SetSunTimes(Text(name), day, ReadTimeOfDay(Text(sunrise)), ReadTimeOfDay(Text(sunset)));
            Print(out, QStringLiteral("已记下“%1” %2 的官方日出日落").arg(Text(name), day.toString(Qt::ISODate)));
        };
    });

    // arrivals
    CLI::App* arrivals = app.add_subcommand("arrivals", "归巢记录");
    arrivals->require_subcommand(1);
    bool replace = false;
    CLI::App* arrivalsImport = arrivals->add_subcommand("import", "从 CSV 导入一场比赛的归巢记录：环号/ring, 鸽舍/loft, 归巢时间/arrival");
    arrivalsImport->add_option("RACE", name, "比赛名称")->required();
    arrivalsImport->add_option("FILE", file, "CSV 文件（UTF-8 或 GB18030）")->required();
    arrivalsImport->add_flag("--replace", replace, "先删掉这场比赛已有的归巢记录");
    encodingOption(arrivalsImport);
    arrivalsImport->callback([&] {
        action = [&] {
            const ImportSummary summary = FromFile(Text(file), [&](const QByteArray& bytes) {
                return session.book().ImportArrivals(Text(name), bytes, replace, {}, fileEncoding());
            });
            QString line = QStringLiteral("导入 %1 条归巢记录").arg(summary.added);
            if (replace)
                line += QStringLiteral("（替换了原有的 %1 条）").arg(summary.removed);
            Print(out, WithNote(line, summary));
            if (summary.unknownLofts > 0)
                Print(out, QStringLiteral("注意：%1 条记录的鸽舍不在地点库，成绩里不排名").arg(summary.unknownLofts));
        };
    });

    // results
    std::string csv, pdf;
    CLI::App* results = app.add_subcommand("results", "成绩：不带 --csv 时打印到终端");
    results->add_option("RACE", name, "比赛名称")->required();
    CLI::Option* csvOption = results->add_option("--csv", csv, "写成 CSV 文件（UTF-8 带 BOM）");
    CLI::Option* pdfOption = results->add_option("--pdf", pdf, "写成可打印的 A4 PDF 成绩单");
    results->callback([&] {
        action = [&] {
            if (pdfOption->count() > 0 && !makePdf)
                throw BookError(QStringLiteral("这个程序不会写 PDF 成绩单，请用 --csv"));
            Book& book = session.book(OpenMode::Read);
            // Refused before the results are worked out, which may take a while.
            if (csvOption->count() > 0)
                CheckOutputFile(Text(csv), book.path());
            if (pdfOption->count() > 0)
                CheckOutputFile(Text(pdf), book.path());
            if (csvOption->count() > 0 && pdfOption->count() > 0 && SameOutputFile(Text(csv), Text(pdf)))
                throw BookError(QStringLiteral("--csv 和 --pdf 都写到 %1：后写的会盖掉先写的，请给两个文件名")
                                    .arg(Text(pdf)));
            const ResultSheet sheet = book.Results(Text(name));
            if (csvOption->count() == 0 && pdfOption->count() == 0) {
                PrintResults(out, sheet);
                return;
            }
            const auto written = [&](const std::string& path) {
                Print(out, QStringLiteral("已写入 %1：%2 名排名，%3 条不排名")
                               .arg(Text(path))
                               .arg(sheet.ranked.size())
                               .arg(sheet.unranked.size()));
            };
            if (csvOption->count() > 0) {
                WriteOutputFile(Text(csv), ResultsCsv(sheet), book.path());
                written(csv);
            }
            if (pdfOption->count() > 0) {
                WriteOutputFile(Text(pdf), makePdf(sheet), book.path());
                written(pdf);
            }
        };
    });

    // distance
    std::array<std::string, 4> coordinates;
    CLI::App* distance = app.add_subcommand("distance", "两地空距（公里，4 位小数，与计算窗口相同）");
    distance->add_option("FROM_LON", coordinates[0], "始发地东经")->required();
    distance->add_option("FROM_LAT", coordinates[1], "始发地北纬")->required();
    distance->add_option("TO_LON", coordinates[2], "目的地东经")->required();
    distance->add_option("TO_LAT", coordinates[3], "目的地北纬")->required();
    distance->callback([&] { action = [&] { Print(out, DistanceText(coordinates)); }; });

    // settings
    CLI::App* settings = app.add_subcommand("settings", "书库设置");
    settings->require_subcommand(1);
    std::string precision;
    CLI::App* precisionCommand = settings->add_subcommand("distance-precision", "空距精度：metre（整米，默认）或 decimetre（0.1 米）");
    CLI::Option* precisionOption =
        precisionCommand->add_option("VALUE", precision, "metre 或 decimetre；不写则显示当前设置")
            ->check(CLI::Validator(
                [](std::string& value) {
                    return ReadPrecision(Text(value)) ? std::string()
                                                      : "空距精度不接受“" + value + "”：写 metre 或 decimetre";
                },
                "metre|decimetre"));
    precisionCommand->callback([&] {
        action = [&] {
            Book& book = session.book(precisionOption->count() > 0 ? OpenMode::Create : OpenMode::Read);
            if (precisionOption->count() > 0)
                book.SetPrecision(*ReadPrecision(Text(precision)));
            Print(out, PrecisionKey(book.Precision()));
        };
    });

    const std::function<void(CLI::App*)> groupCommands = [&groupCommands](CLI::App* command) {
        for (CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; })) {
            sub->group("命令");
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
        action();
    } catch (const CLI::Success& success) {
        code = app.exit(success, out, err);
    } catch (const CLI::ParseError& error) {
        PrintError(err, UsageMessage(app, error, arguments));
        return kExitUsage;
    } catch (const std::exception& error) {
        PrintError(err, error.what());
        return kExitData;
    }
    // A full disk under a redirected stdout shows only here, when what was
    // printed is flushed.
    errno = 0;
    out.flush();
    if (!out) {
        const int error = OutputError() != 0 ? OutputError() : errno;
        PrintError(err, QStringLiteral("写不了输出：%1").arg(SystemReason(error)).toStdString());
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

#pragma once
// What every subcommand group of the command line shares: the book the
// command works on, where its output goes, and the command to run once the
// whole line has parsed. Each group (places_command.cpp, race_command.cpp,
// ...) has a setup function that adds its commands to the parser, an options
// struct per command the parser fills in, and a run function that does it.

#include "book/book.hpp"
#include "cli/command_line.hpp"
#include "imports/place_rows.hpp"
#include "imports/text_encoding.hpp"
#include "results/result_sheet.hpp"
#include "text/std_text.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
class Validator;
}

namespace kongju {

class Session {
public:
    explicit Session(std::ostream& out) : out_(out) {}

    // --book, the same for every command; "" for the default book.
    std::string bookPath;
    // Set by the command the line named, when it parsed; run after the whole
    // line has, so that a usage error never leaves half a command done.
    std::function<void()> action;

    std::ostream& out() { return out_; }
    // Commands that only read ask for OpenMode::Read: they never make the
    // book, and they work on a read-only one.
    Book& book(OpenMode mode = OpenMode::Create);
    // Whether the command opened the book to change it: once it has run,
    // its change is in the book whatever becomes of its output.
    bool changesBook() const { return changes_; }
    // After a refused command: a book (and any folder) this command made
    // goes again, so that a refusal leaves the disk as it found it. A book
    // another program has written to since is kept.
    void Refused();

private:
    std::ostream& out_;
    std::unique_ptr<Book> book_;
    bool changes_ = false;
    // What the command made to hold the book: the file, and the folders
    // that were missing (the default book's), deepest first.
    QString madeBook_;
    QStringList madeFolders_;
    qint64 dataVersion_ = 0;
};

// Why the command's output first failed (errno), 0 while it has not: the
// stream keeps only that it failed, and a long table fails long before the
// end of the command, when errno has moved on.
int& OutputError();

void Print(std::ostream& out, const QString& line);
void PrintLines(std::ostream& out, const QStringList& lines);

QString CoordinatesText(const std::optional<PlaceCoordinates>& coordinates);
QString ZoneText(const QTimeZone& zone);

// An option's value checked as the command line is parsed, so that a
// malformed one is a usage error (exit 2) naming the option, before the book
// is opened: `read` throws a std::exception saying what is wrong. `form` is
// what --help shows after the option.
CLI::Validator Checked(const std::string& option, std::function<void(QStringView)> read, const std::string& form);

// Checked for --zone: a zone of the system's database, as the book takes it.
CLI::Validator CheckedZone();

// How --help shows a local time an option takes: to the minute or second
// (a release, a closing, a clock check), or to the millisecond (an arrival).
inline constexpr char kMinuteForm[] = "'yyyy-MM-dd HH:mm[:ss]'";
inline constexpr char kMillisecondForm[] = "'yyyy-MM-dd HH:mm:ss[.zzz]'";

// Checked for a local date and time ("yyyy-MM-dd HH:mm[:ss]"), read as
// the book reads it. Only the race's zone can say whether it skips that time
// (a clock put forward), so that is asked when the command runs.
CLI::Validator CheckedLocalTime(const std::string& option, const std::string& form);

// --encoding of an import, into `encoding`; and what it names, Guess when
// it was not given.
void AddEncodingOption(CLI::App* import, std::string& encoding);
CsvEncoding FileEncoding(const std::string& encoding);

// Reads the file and imports it with `import`; an import error names the
// file as well as the line.
ImportSummary ImportFile(const std::string& file, const std::function<ImportSummary(const QByteArray&)>& import);

// A race's hand changes as a table for the terminal, header first: what
// `arrivals changes` prints, and `results` under its table.
QStringList ChangeLogLines(const QList<ArrivalChange>& changes);

// The subcommand groups, in the order --help lists them.
void SetupPlaces(CLI::App& app, Session& session);
void SetupRace(CLI::App& app, Session& session);
void SetupSun(CLI::App& app, Session& session);
void SetupEntries(CLI::App& app, Session& session);
void SetupArrivals(CLI::App& app, Session& session);
void SetupClock(CLI::App& app, Session& session);
void SetupResults(CLI::App& app, Session& session, const PdfMaker& makePdf);
void SetupDistance(CLI::App& app, Session& session);
void SetupSettings(CLI::App& app, Session& session);

}  // namespace kongju

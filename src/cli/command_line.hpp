#pragma once
// The kongju command line: the race book, imports, results and the air
// distance, headless. Plain `kongju` (or with only toolkit options such as
// -platform) still opens the window; any other arguments are a command, and
// a command line that does not parse is refused with a usage error.

#include "results/result_sheet.hpp"

#include <QByteArray>
#include <QString>

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kongju {

// Exit codes of a command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitData = 1;   // the input or the book is at fault; nothing was changed
inline constexpr int kExitUsage = 2;  // the command line itself is wrong

// Whether these arguments ask for a command rather than a window: anything
// but Qt's own options (-platform, --style, ...), unless they ask for the
// book window (below). A mistyped option is a command line to refuse, never
// a window. Decided before any application object exists.
bool WantsCommandLine(int argc, const char* const* argv);

// `kongju --book` or `kongju --book FILE` (also `--book=FILE`) with no
// command after it asks for the race book window rather than a command: the
// file, or "" for the default book. Toolkit options may follow, as they may
// follow plain `kongju`; anything else makes it a command, so `kongju --book
// FILE places list` is unchanged.
std::optional<std::string> BookWindowFile(int argc, const char* const* argv);

// Makes the PDF of a results sheet, throwing a std::exception with a
// one-line message when it cannot. The program hands it in, so that the
// command line itself needs no Qt Gui; without it, --pdf is refused.
using PdfMaker = std::function<QByteArray(const ResultSheet& sheet)>;

// Whether these arguments ask for a PDF (--pdf): laying out its text needs
// fonts, so that command runs under a QGuiApplication on the offscreen
// platform rather than a QCoreApplication. Decided before either exists.
bool WantsPdf(int argc, const char* const* argv);

// The arguments after the program name.
std::vector<std::string> CommandArguments(int argc, const char* const* argv);

// Runs one command (`arguments` without the program name). Results go to
// `out`; a failure is one line on `err` and the exit code says which kind.
// Output that could not be written (a full disk under `out`) is a failure.
int RunCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               const PdfMaker& makePdf = {});

// The command path of main(): a QCoreApplication, then RunCommand on the
// standard streams.
int RunCommandLine(int argc, char** argv);

}  // namespace kongju

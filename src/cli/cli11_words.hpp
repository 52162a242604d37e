#pragma once
// CLI11 speaks English: its help's headings and its parse failures are put
// into the user's words here, and nowhere else, so that a new CLI11 whose
// messages read otherwise is a change to this one file.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace kongju {

// The headings of CLI11's help (Usage, OPTIONS, ...) in Chinese; commands
// made afterwards take them from `app`.
void UseOwnHelpWords(CLI::App& app);

// A parse failure in the user's words, naming the word that was wrong and
// where to read more. `arguments` are the words as typed.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments);

}  // namespace kongju

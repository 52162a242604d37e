// Times commands in turn: A B A B ..., so that a change in the machine's
// load over the run weighs on each alike (hyperfine runs all of A, then all
// of B).
//   alternate RUNS WARMUP NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]
// Each COMMAND and PREPARE (empty: none) is run by /bin/sh -c, the prepare
// untimed just before its command, the command's output to /dev/null. After
// WARMUP untimed rounds, RUNS timed ones; then one line per command:
//   NAME MEDIAN_MS MEDIAN_MAX_RSS_KB MIN_MS MAX_MS
// the wall time from fork to the command's exit, and the peak resident
// memory of the command (getrusage of the waited-for child). A command or
// prepare that fails stops the run with exit code 1.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name, prepare, command;
    std::vector<double> ms;
    std::vector<long> rssKb;
};

struct Outcome {
    bool ok = false;
    double ms = 0;
    long rssKb = 0;
};

Outcome Run(const std::string& command, bool quiet)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("alternate: fork");
        return {};
    }
    if (child == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDOUT_FILENO);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("alternate: wait4");
        return {};
    }
    const auto end = std::chrono::steady_clock::now();
    Outcome outcome;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.ms = std::chrono::duration<double, std::milli>(end - start).count();
    outcome.rssKb = usage.ru_maxrss;
    if (!outcome.ok)
        std::fprintf(stderr, "alternate: failed (status %d): %s\n", status, command.c_str());
    return outcome;
}

template <typename T>
T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || (argc - 3) % 3 != 0) {
        std::fprintf(stderr, "usage: alternate RUNS WARMUP NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
    if (runs < 1 || warmup < 0) {
        std::fprintf(stderr, "alternate: RUNS is at least 1 and WARMUP at least 0\n");
        return 2;
    }
    std::vector<Command> commands;
    for (int at = 3; at + 2 < argc; at += 3)
        commands.push_back({argv[at], argv[at + 1], argv[at + 2], {}, {}});
    for (int round = 0; round < warmup + runs; ++round) {
        for (Command& command : commands) {
            if (!command.prepare.empty() && !Run(command.prepare, true).ok)
                return 1;
            const Outcome outcome = Run(command.command, true);
            if (!outcome.ok)
                return 1;
            if (round >= warmup) {
                command.ms.push_back(outcome.ms);
                command.rssKb.push_back(outcome.rssKb);
            }
        }
    }
    for (const Command& command : commands)
        std::printf("%s %.1f %ld %.1f %.1f\n", command.name.c_str(), Median(command.ms), Median(command.rssKb),
                    *std::min_element(command.ms.begin(), command.ms.end()),
                    *std::max_element(command.ms.begin(), command.ms.end()));
    return 0;
}

#pragma once
// What the floor programs of the results exports share: a race read from a
// book through SQLite's C interface (the race's arrivals in one SELECT),
// its figures worked out by the race layer, and each row's cells written
// out as UTF-8 with the digits kongju's sheet shows. The floors are what a
// program could least do for the same export; kongju's book, results and
// report code is what they are measured against, so none of it is used
// here. A book the floors were not written for (entries, clock checks,
// computed sun times, a zone whose offset changes during the race, rings
// that are not ASCII) is refused, rather than give other bytes.

#include "race/race.hpp"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kongju::bench {

class FloorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sheet's columns, in the order of the results CSV.
enum class FloorColumn { Rank, Ring, Owner, Loft, Metres, Arrival, Seconds, Speed, Prize, Remark };
inline constexpr int kFloorColumnCount = 10;

// The header of the results CSV and sheet, in UTF-8.
inline constexpr char kFloorHeader[] =
    "名次,环号,鸽主,鸽舍,空距(米),归巢时间,有效飞行时间(秒),分速(米/分),入赏,备注";

struct FloorRace {
    std::string name;
    RaceFacts facts;
    std::int64_t offsetMs = 0;  // the zone's one offset from UTC during the race
    bool milliseconds = false;  // times shown to the millisecond
    std::vector<ResultRow> rows;  // ranked first, as ComputeResults orders them
    std::vector<std::string> owners;   // by loft index: the loft's owner, "" when none
    std::vector<std::string> metres;   // by loft index: the distance as the sheet shows it
    std::vector<int> loftOf;           // by row: index into owners and metres, -1 when no such place
    std::vector<std::string> reasons;  // by Unranked value: the words of the reason
};

// Reads race `race` from the book at `path` and works out its results.
// Throws FloorError.
FloorRace ReadFloorRace(const std::string& path, const std::string& race);

// Appends the text of `column` of row `at` to `out`, as kongju's sheet has it.
void AppendCell(std::string& out, const FloorRace& race, std::size_t at, FloorColumn column);

// Whether a column holds text typed by people (spreadsheet-protected in the
// CSV), and whether a spreadsheet keeps it as a number, with its format.
bool IsTextColumn(FloorColumn column);
const char* NumberFormat(const FloorRace& race, FloorColumn column);

// Writes through a temporary file in the same folder, flushed to the disk
// and renamed over `path`, as kongju writes every output.
class SafeOutput {
public:
    explicit SafeOutput(const std::string& path);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;
    void Write(const char* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Commit();

private:
    std::string path_, temporary_;
    int handle_ = -1;
    std::string buffer_;
    void Flush();
};

// A floor program's main: `NAME BOOK RACE FILE`, the race read and handed
// to `write` with FILE; 2 for a wrong command line, 1 with the reason on
// stderr for a FloorError.
int FloorMain(int argc, char** argv, const char* name,
              const std::function<void(const FloorRace& race, const std::string& path)>& write);

// Flushes a file written by another library to the disk and renames it
// over `path`.
void CommitFile(const std::string& written, const std::string& path);

}  // namespace kongju::bench

// The floor of `kongju results RACE --csv FILE`:
//   csv_floor BOOK RACE FILE
// the same bytes (scripts/bench-book compares them) by the least a program
// could do: the race's rows in one SELECT, the race layer's figures, and
// each cell written out once as UTF-8 into a buffer.
#include "bench/floor_race.hpp"

#include <csv.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace kongju::bench;

// A text cell (ring, owner, loft, remark). A spreadsheet takes a cell that
// starts with = + - @ (or a tab or CR, or their full-width forms) for a
// formula; kongju's CSV starts such a cell with a '. RFC 4180 quoting
// (libcsv's) for a field with a comma, a quote or a line break.
void AppendTextField(std::string& line, std::string& cell)
{
    static const char* const kFullWidthStarts[] = {"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xEF\xBC\xA0"};
    bool formula = false;
    if (!cell.empty()) {
        formula = cell[0] != '\0' && std::strchr("=+-@\t\r", cell[0]) != nullptr;
        for (const char* start : kFullWidthStarts)
            formula = formula || cell.compare(0, 3, start) == 0;
    }
    if (formula)
        cell.insert(cell.begin(), '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        line += cell;
        return;
    }
    const std::size_t at = line.size();
    line.resize(at + csv_write(nullptr, 0, cell.data(), cell.size()));
    csv_write(line.data() + at, line.size() - at, cell.data(), cell.size());
}

}  // namespace

int main(int argc, char** argv)
{
    return FloorMain(argc, argv, "csv_floor", [](const FloorRace& race, const std::string& path) {
        SafeOutput out(path);
        out.Write(std::string("\xEF\xBB\xBF") + kFloorHeader + "\r\n");
        std::string line, cell;
        for (std::size_t at = 0; at < race.rows.size(); ++at) {
            line.clear();
            for (int column = 0; column < kFloorColumnCount; ++column) {
                const auto which = static_cast<FloorColumn>(column);
                if (column > 0)
                    line += ',';
                if (IsTextColumn(which)) {
                    cell.clear();
                    AppendCell(cell, race, at, which);
                    AppendTextField(line, cell);
                } else {
                    AppendCell(line, race, at, which);  // figures never need quoting
                }
            }
            line += "\r\n";
            out.Write(line);
        }
        out.Commit();
    });
}

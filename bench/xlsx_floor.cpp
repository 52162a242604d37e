// The floor of `kongju results RACE --xlsx FILE`:
//   xlsx_floor BOOK RACE FILE
// the same cells (scripts/bench-book compares them), formats, column widths
// and frozen header, written through libxlsxwriter's constant-memory mode
// straight from the race layer's rows.
#include "bench/floor_race.hpp"

#include <xlsxwriter.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kongju::bench;

// How many narrow characters wide a text shows, counted as kongju counts
// it in UTF-16 units: a character from U+1100 on takes two, one beyond the
// basic plane four.
int ShownWidth(std::string_view utf8)
{
    int width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        width += code >= 0x10000 ? 4 : code >= 0x1100 ? 2 : 1;
        at += length;
    }
    return width;
}

}  // namespace

int main(int argc, char** argv)
{
    return FloorMain(argc, argv, "xlsx_floor", [](const FloorRace& race, const std::string& path) {
        std::string temporary = path + ".floor-XXXXXX";
        const int handle = mkstemp(temporary.data());
        if (handle < 0)
            throw FloorError("cannot write next to " + path);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(temporary.c_str(), &options);
        if (!workbook)
            throw FloorError("cannot write " + temporary);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, race.name.c_str());
        if (!sheet)
            throw FloorError("the floor takes a race whose name is a sheet's name as it is");
        lxw_format* header = workbook_add_format(workbook);
        format_set_bold(header);
        format_set_bottom(header, LXW_BORDER_THIN);
        // Each column's format, without and with the prize fill.
        std::array<std::array<lxw_format*, 2>, kFloorColumnCount> formats{};
        for (int column = 0; column < kFloorColumnCount; ++column)
            for (int prize = 0; prize < 2; ++prize) {
                const char* number = NumberFormat(race, static_cast<FloorColumn>(column));
                if (!number && !prize)
                    continue;
                lxw_format* format = workbook_add_format(workbook);
                if (number)
                    format_set_num_format(format, number);
                if (prize) {
                    format_set_bg_color(format, 0xFFF2CC);
                    format_set_pattern(format, LXW_PATTERN_SOLID);
                }
                formats[static_cast<std::size_t>(column)][static_cast<std::size_t>(prize)] = format;
            }

        std::vector<int> widths(kFloorColumnCount, 0);
        std::string_view titles(kFloorHeader);
        for (int column = 0; column < kFloorColumnCount; ++column) {
            const std::size_t comma = titles.find(',');
            const std::string title(titles.substr(0, comma));
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), title.c_str(), header);
            widths[static_cast<std::size_t>(column)] = ShownWidth(title);
            titles.remove_prefix(comma == std::string_view::npos ? titles.size() : comma + 1);
        }
        std::string cell;
        for (std::size_t at = 0; at < race.rows.size(); ++at) {
            const auto row = static_cast<lxw_row_t>(at + 1);
            const bool prize = race.rows[at].prize;
            for (int column = 0; column < kFloorColumnCount; ++column) {
                const auto which = static_cast<FloorColumn>(column);
                const auto col = static_cast<lxw_col_t>(column);
                lxw_format* format = formats[static_cast<std::size_t>(column)][prize ? 1 : 0];
                cell.clear();
                AppendCell(cell, race, at, which);
                if (cell.empty()) {
                    if (format)
                        worksheet_write_blank(sheet, row, col, format);
                } else if (NumberFormat(race, which)) {
                    worksheet_write_number(sheet, row, col, std::strtod(cell.c_str(), nullptr), format);
                } else {
                    worksheet_write_string(sheet, row, col, cell.c_str(), format);
                }
                int& width = widths[static_cast<std::size_t>(column)];
                width = std::max(width, ShownWidth(cell));
            }
        }
        for (int column = 0; column < kFloorColumnCount; ++column)
            worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                                 std::min(widths[static_cast<std::size_t>(column)] + 2, 60), nullptr);
        worksheet_freeze_panes(sheet, 1, 0);
        if (workbook_close(workbook) != LXW_NO_ERROR)
            throw FloorError("cannot write " + temporary);
        close(handle);
        CommitFile(temporary, path);
    });
}

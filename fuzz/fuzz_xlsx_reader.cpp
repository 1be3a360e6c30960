// libFuzzer target: any file given to the workbook reader ends in sheets read
// or an XlsxError. The reader opens files by path, so each input goes to one
// private file first.
#include "fuzz/input_file.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_error.h"
#include "xlsx/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tally::xlsx;
    const std::filesystem::path input = tally::fuzz::write_input(data, size, ".xlsx");
    if (input.empty()) return 0;

    // Smaller caps than the program's, so that one input stays quick.
    ReaderLimits limits;
    limits.max_entries = 200;
    limits.max_sheet_bytes = 4u << 20;
    limits.max_shared_strings_bytes = 4u << 20;
    limits.max_other_part_bytes = 4u << 20;
    ReadBlock block;
    block.last_row = 200;
    block.last_col = 30;
    try {
        Workbook book(input, limits);
        for (size_t i = 0; i < book.sheets().size(); ++i) {
            if (!book.sheets()[i].is_worksheet) continue;
            Sheet sheet = book.read_sheet(int(i), block);
            sheet.fill_merged_ranges();
            for (int r = 1; r <= std::min(sheet.last_row(), 50); ++r)
                for (int c = 1; c <= sheet.last_col_in_row(r); ++c) {
                    (void)cell_text(sheet.value(r, c));
                    (void)sheet.format(r, c);
                }
        }
    } catch (const XlsxError&) {
    }
    return 0;
}

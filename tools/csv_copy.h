#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::tools {

// One input of a copy: a CSV file with `field_count` fields per record and,
// for each output column, the position of its field in the file.
struct CopySource {
    std::filesystem::path file;
    size_t field_count = 0;
    std::vector<size_t> positions;
};

// Whether a row is written, given its text in the tested column (nullopt for
// an empty field). One test is made per worker thread, so a test may keep
// state of its own; it may throw to fail the copy.
using RowTest = std::function<bool(std::optional<std::string_view>)>;
using RowTestFactory = std::function<RowTest()>;

struct CopyJob {
    std::vector<CopySource> sources; // read one after the other, rows in file order
    std::vector<std::string> header; // the output's header
    RowTestFactory test;             // none: every row is written
    size_t test_column = 0;          // output column the test looks at
};

// Streams the records of the sources into a CSV file at `target` (UTF-8, ","
// separated, a field quoted only when it must be, an empty field empty),
// through the project's CSV reader (UTF-8 checked, every field as text, an
// empty field as null, the empty line of a one-column file as a null row) and
// CSV writer (complete or absent). Records are parsed and formatted on several
// threads and written in order, with bounded memory, so files larger than the
// memory can be copied. Returns the number of data
// rows written; throws what reading, testing or writing failed with.
uint64_t copy_csv_records(const CopyJob& job, const std::filesystem::path& target);

} // namespace tally::tools

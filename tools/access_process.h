#pragma once
#include "tools/access_stream.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tally::tools {

// How long and how large the Access reader program may grow before its file
// counts as damaged. A sound database streams its rows steadily, so the
// reader is judged by the time since its last output rather than by a fixed
// total; the total and the memory grow with the file, so that a database of
// several hundred MB converts.
//
// What the program takes from the reader is tied to the file too: no binary
// value larger than the file, no row larger than three times the file (a
// text grows at most threefold from its stored bytes to UTF-8) and one more
// MB, and in all no more than `output_per_file_byte` times the file and
// `output_base_bytes` (a row of 255 yes/no columns takes 38 bytes of the file
// and 1.5 KB of the stream).
struct AccessReaderLimits {
    int idle_ms = 30000;
    int64_t total_base_ms = 120000;
    int64_t total_ms_per_mb = 2000;
    uint64_t memory_base_bytes = uint64_t(2) << 30;
    uint64_t memory_per_file_byte = 2;
    uint64_t output_base_bytes = 16u << 20;
    uint64_t output_per_file_byte = 64;
};

enum class AccessReadOutcome {
    Read,      // every table was sent (some may have failed on their own)
    NotAccess, // the file is not an Access database
    NoCatalog, // its tables cannot be listed
    Damaged,   // the list of its tables is incomplete, or the reader crashed, hung, ran out of
               // memory, sent no well-formed stream or went past a bound
};

struct AccessReadResult {
    AccessReadOutcome outcome;
    // The reader's exit status; nullopt when it was stopped or died of a signal.
    std::optional<int> exit_status;
};

// Reads `file` in the reader program and passes its tables to `sink` as they
// arrive. The reader never writes a file; a table cut off by a damaged file
// gets no end_table(), one that goes past a bound gets fail_table(). Throws
// std::runtime_error when the program cannot be started.
AccessReadResult read_access_file(const std::filesystem::path& file, const AccessTableSink& sink);

// The bounds of what the reader may send for a file of `file_bytes`.
AccessStreamBounds access_stream_bounds(uint64_t file_bytes, const AccessReaderLimits& limits);

// The reader program lies beside the program's executable; tests and fuzz
// targets, which live elsewhere, name it here.
std::filesystem::path access_reader_program();
void set_access_reader_program(const std::filesystem::path& program);
const AccessReaderLimits& access_reader_limits();
void set_access_reader_limits(const AccessReaderLimits& limits);

} // namespace tally::tools

#pragma once
#include "tools/access_stream.h"

#include <cstdint>
#include <filesystem>

namespace tally::tools {

// How long and how large the Access reader program may grow before its file
// counts as damaged. A sound database streams its rows steadily, so the
// reader is judged by the time since its last output rather than by a fixed
// total; the total and the memory grow with the file, so that a database of
// several hundred MB converts.
struct AccessReaderLimits {
    int idle_ms = 30000;
    int64_t total_base_ms = 120000;
    int64_t total_ms_per_mb = 2000;
    uint64_t memory_base_bytes = uint64_t(2) << 30;
    uint64_t memory_per_file_byte = 2;
};

enum class AccessReadOutcome {
    Read,      // every table was sent (some may have failed on their own)
    NotAccess, // the file is not an Access database
    NoCatalog, // its tables cannot be listed
    Damaged,   // the reader crashed, hung, ran out of memory or sent no well-formed stream
};

// Reads `file` in the reader program and passes its tables to `sink` as they
// arrive. The reader never writes a file; a table cut off by a damaged file
// gets no end_table(). Throws std::runtime_error when the program cannot be
// started.
AccessReadOutcome read_access_file(const std::filesystem::path& file, const AccessTableSink& sink);

// The reader program lies beside the program's executable; tests and fuzz
// targets, which live elsewhere, name it here.
std::filesystem::path access_reader_program();
void set_access_reader_program(const std::filesystem::path& program);
const AccessReaderLimits& access_reader_limits();
void set_access_reader_limits(const AccessReaderLimits& limits);

} // namespace tally::tools

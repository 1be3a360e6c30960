// libFuzzer target: any file given to Access to CSV ends in tables read, a
// file fault or a damaged file, through the reader program that the
// conversion starts; the program side never fails on what the reader sends.
// The reader lies in the build folder; each input goes to one private file.
// The reader is instrumented too: a memory error in its own code ends it with
// a status of its own (its report on the standard error both share), and
// that fails the run, while a crash of the parsing library is a damaged file.
#include "fuzz/input_file.h"
#include "tools/access_process.h"
#include "tools/access_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace tally::tools;
    set_access_reader_program(TALLY_ACCESS_READER);
    // Tighter than the program's, so that a hang costs one second.
    AccessReaderLimits limits;
    limits.idle_ms = 1000;
    limits.total_base_ms = 10000;
    limits.total_ms_per_mb = 0;
    limits.memory_base_bytes = 512u << 20;
    limits.memory_per_file_byte = 0;
    set_access_reader_limits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tally::tools;
    const std::filesystem::path input = tally::fuzz::write_input(data, size, ".accdb");
    if (input.empty()) return 0;

    // The stream's order as the conversion relies on it.
    bool in_table = false;
    size_t columns = 0;
    auto check = [](bool ok) {
        if (!ok) std::abort();
    };
    AccessTableSink sink;
    sink.begin_table = [&](const std::string&) {
        check(!in_table);
        in_table = true;
        columns = 0;
    };
    sink.columns = [&](const std::vector<std::string>& names) {
        check(in_table && columns == 0 && !names.empty());
        columns = names.size();
    };
    sink.row = [&](const std::vector<std::optional<std::string_view>>& fields) {
        check(in_table && columns == fields.size());
    };
    sink.end_table = [&] {
        check(in_table && columns > 0);
        in_table = false;
    };
    sink.fail_table = [&](const std::string& reason) {
        check(in_table && !reason.empty());
        in_table = false;
    };
    const AccessReadResult result = read_access_file(input, sink);
    if (result.exit_status == kAccessReaderMemoryErrorStatus) {
        std::fprintf(stderr, "fuzz_access_reader: the reader found a memory error in its own code\n");
        std::abort();
    }
    check(result.outcome == AccessReadOutcome::Damaged || !in_table);
    return 0;
}

#pragma once
// The readers open files by path, so each fuzz input goes to one private file
// first; the file is removed again when the fuzzer ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tally::fuzz {

// Writes the input to the process's file (named with `extension`, which must
// be the same on every call) and returns its path; empty when it cannot.
inline std::filesystem::path write_input(const uint8_t* data, size_t size, const char* extension)
{
    struct InputFile {
        std::filesystem::path path;
        ~InputFile()
        {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    };
    static const InputFile file{std::filesystem::temp_directory_path() /
                                ("tally-fuzz-" + std::to_string(getpid()) + extension)};
    FILE* f = std::fopen(file.path.c_str(), "wb");
    if (!f) return {};
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return {};
    return file.path;
}

} // namespace tally::fuzz

#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tally::text {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// fed in pieces of any size: a sequence may be split between two pieces.
class Utf8Validator {
  public:
    // Returns false once an invalid sequence has been seen; later input is ignored.
    bool feed(const char* data, size_t size);
    bool feed(std::string_view text) { return feed(text.data(), text.size()); }
    // Ends the input: a sequence cut off by the end is invalid.
    bool finish();

    bool ok() const { return !error_offset_; }
    // Offset (from the first byte fed) of the first byte of the first invalid sequence.
    std::optional<uint64_t> error_offset() const { return error_offset_; }

  private:
    uint64_t fed_ = 0; // bytes fed before the current piece
    unsigned char pending_[4] = {};
    size_t pending_len_ = 0; // start of a sequence that the previous piece cut off
    std::optional<uint64_t> error_offset_;
};

// Offset of the first invalid sequence of a text held in memory, nullopt when valid.
std::optional<uint64_t> find_invalid_utf8(std::string_view text);

// The file could not be opened or read.
class FileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Utf8FileCheck {
    bool ok = true;
    uint64_t error_offset = 0; // meaningful when !ok
};

struct Utf8FileCheckOptions {
    size_t chunk_bytes = 4u << 20;
    // Called with the bytes checked so far after every `callback_every` chunks,
    // so that a window can repaint during a long check.
    std::function<void(uint64_t bytes_done)> on_progress;
    size_t callback_every = 8;
};

// Checks a whole file. Throws FileReadError when it cannot be read.
Utf8FileCheck check_utf8_file(const std::filesystem::path& file, const Utf8FileCheckOptions& options = {});

} // namespace tally::text

#pragma once
// The column 多收金额 of a result file read straight from its bytes, for the
// summary: many small files are read at once on worker threads, without the
// engine's fixed cost per file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tally::checks {

// A decimal number with optional sign, point and exponent, blanks around it
// ignored ("inf" and "nan" too: the result writers print overflowed values so).
std::optional<double> parse_amount(std::string_view text);

// What reading one result file gave.
struct ExcessAmountText {
    enum class Kind {
        Sum,         // `sum` is the file's 多收金额 added up in row order
        NotUtf8,     // the content is not valid UTF-8
        Failed,      // `error` is the text the summary stops with
        NeedsEngine, // a form this reader leaves to the engine's CSV reader
                     // (too large, a blank line, a stray quote or carriage
                     // return, a ragged record), so that such a file behaves
                     // and fails exactly as the engine reads it
    };
    Kind kind = Kind::NeedsEngine;
    double sum = 0;
    std::string error;
};

// Reads a result file of at most `max_bytes`: UTF-8 checked, the header
// parsed as the engine's reader does, then every record's 多收金额.
// Thread-safe; never throws.
ExcessAmountText read_excess_amount_text(const std::filesystem::path& file, size_t max_bytes = 16u << 20);

} // namespace tally::checks

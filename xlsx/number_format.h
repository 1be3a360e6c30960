#pragma once
#include <string_view>

namespace tally::xlsx {

// Built-in number format ids that show a date or a time: 14-22 and 45-47 of
// the standard set, and 27-36 and 50-58, which the Chinese (and other East
// Asian) versions of Excel define as date and time formats.
bool is_builtin_date_format(int id);

// Whether a format code shows a date or time: its first section holds one of
// d, m, y, h, s (any case) outside quoted text, escapes, fill and padding
// characters and bracketed parts; the elapsed-time brackets [h], [mm], [ss]
// count as time.
bool is_date_format_code(std::string_view code);

// Code of a standard built-in format id ("General", "0.00" ...); empty for an
// id without a fixed code (the locale-dependent ones among them).
std::string_view builtin_format_code(int id);

} // namespace tally::xlsx

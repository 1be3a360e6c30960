#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tally::text {

// One reading per character (code point): for a Han character the pinyin with
// its tone digit as ICU's "Han-Latin; Latin-NumericPinyin" gives it for that
// character alone ("zhang1"; the neutral tone has no digit: "de"); any other
// character, and a byte that is not valid UTF-8, stands for itself.
// Thread-safe: the transliterator and the cache of readings sit behind one lock.
using PinyinKey = std::vector<std::string>;
PinyinKey pinyin_sort_key(std::string_view text);

// Orders texts by their keys, reading by reading as plain text, a key that is
// a prefix of another first; texts with equal keys by their code points, so
// that every order is deterministic.
bool pinyin_less(const PinyinKey& a, std::string_view text_a, const PinyinKey& b, std::string_view text_b);

// Sorts texts in that order (each key is computed once).
void sort_by_pinyin(std::vector<std::string>& texts);

} // namespace tally::text

/*
 * Builds pinyin sort keys with one reading per code point. Readings come from an ICU
 * transliterator and are cached per code point in one process-wide ReadingCache, which a mutex
 * guards. pinyin_less compares two keys and breaks ties by the raw text. sort_by_pinyin computes
 * every key once, sorts an index permutation and then moves the texts into that order.
 */
#include "text/pinyin.h"

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace tally::text {
namespace {

class ReadingCache {
  public:
    // Appends the readings of every character of text to key.
    void readings(std::string_view text, PinyinKey& key)
    {
        // The lock is held for the whole text, so the creation of the transliterator on first use
        // and the inserts into the cache are serialized.
        std::lock_guard lock(mutex_);
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        int32_t i = 0;
        while (i < length) {
            const int32_t start = i;
            UChar32 c;
            // U8_NEXT moves i past one code point, or past an ill-formed sequence while setting c
            // negative, so the check below also catches invalid bytes.
            U8_NEXT(s, i, length, c);
            if (c < 0x80) { // ASCII and invalid bytes stand for themselves
                key.emplace_back(text.substr(start, i - start));
                continue;
            }
            auto it = cache_.find(c);
            // Keyed by code point, so each character is transliterated at most once per process.
            if (it == cache_.end())
                it = cache_.emplace(c, reading_of(c, text.substr(start, i - start))).first;
            key.push_back(it->second);
        }
    }

  private:
    std::string reading_of(UChar32 c, std::string_view self)
    {
        UErrorCode status = U_ZERO_ERROR;
        // A character that is not Han, or whose script lookup fails, is its own reading.
        if (uscript_getScript(c, &status) != USCRIPT_HAN || U_FAILURE(status)) return std::string(self);
        icu::UnicodeString u(c);
        transliterator().transliterate(u);
        std::string out;
        u.toUTF8String(out);
        return out;
    }

    icu::Transliterator& transliterator()
    {
        // Created on first use; if creation fails, translit_ stays empty, so a later call tries
        // again after the runtime_error.
        if (!translit_) {
            UErrorCode status = U_ZERO_ERROR;
            translit_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin",
                                                                UTRANS_FORWARD, status));
            if (U_FAILURE(status) || !translit_)
                throw std::runtime_error(std::string("pinyin transliterator unavailable: ") +
                                         u_errorName(status));
        }
        return *translit_;
    }

    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> translit_;
    std::unordered_map<UChar32, std::string> cache_;
};

ReadingCache& cache()
{
    // A function-local static is initialized once, even when several threads call this at the same
    // time.
    static ReadingCache instance;
    return instance;
}

} // namespace

PinyinKey pinyin_sort_key(std::string_view text)
{
    PinyinKey key;
    key.reserve(text.size());
    cache().readings(text, key);
    return key;
}

bool pinyin_less(const PinyinKey& a, std::string_view text_a, const PinyinKey& b, std::string_view text_b)
{
    // vector<string> compares element by element (byte order, which for UTF-8
    // is code point order) and puts a prefix first.
    if (const auto order = a <=> b; order != 0) return order < 0;
    // Only equal keys reach here; comparing the raw text makes the order total.
    return text_a < text_b;
}

void sort_by_pinyin(std::vector<std::string>& texts)
{
    std::vector<PinyinKey> keys;
    keys.reserve(texts.size());
    for (const auto& t : texts)
        keys.push_back(pinyin_sort_key(t));
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // std::sort is not stable, but the text tie-break means only identical texts compare equal,
    // and their order does not matter.
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return pinyin_less(keys[x], texts[x], keys[y], texts[y]); });
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    // The elements of texts are left moved-from, then replaced as a whole.
    for (size_t i : order)
        sorted.push_back(std::move(texts[i]));
    texts = std::move(sorted);
}

} // namespace tally::text

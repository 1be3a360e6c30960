/*
 * Checks strict UTF-8. scan checks one buffer, skipping ASCII runs a word at a time and using a
 * table of lead bytes; it reports valid, the position of an invalid sequence, or a tail that the
 * buffer cuts off. Utf8Validator::feed carries such a tail over in pending_ to the next piece and
 * keeps fed_ as the absolute offset, and finish() treats a tail still left over as an error.
 * find_invalid_utf8 feeds one text from memory, and check_utf8_file feeds a file in chunks.
 */
#include "text/utf8_check.h"

#include "text/system_error_text.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tally::text {
namespace {

enum class Scan { Valid, Invalid, CutOff };

struct ScanResult {
    Scan status;
    size_t pos; // Invalid: start of the bad sequence; CutOff: start of the cut-off sequence
};

// Length of the sequence a lead byte begins and the allowed range of its second
// byte (Unicode Table 3-7); 0 for a byte that cannot begin a sequence.
struct Lead {
    unsigned char length;
    unsigned char low;
    unsigned char high;
};

// Only the second byte gets a narrowed range here; scan checks the third and fourth bytes as plain
// continuation bytes.
constexpr Lead lead_of(unsigned char c)
{
    if (c < 0x80) return {1, 0, 0};
    if (c < 0xC2) return {0, 0, 0};
    if (c < 0xE0) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c < 0xF0) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c < 0xF4) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Built at compile time from lead_of, so scan needs only one indexed lookup per lead byte.
struct LeadTable {
    Lead entries[256];
    constexpr LeadTable() : entries()
    {
        for (int c = 0; c < 256; ++c)
            entries[c] = lead_of(static_cast<unsigned char>(c));
    }
};
constexpr LeadTable kLeads;

inline bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

ScanResult scan(const unsigned char* p, size_t n)
{
    // One bit per byte: a word ANDed with this mask is zero only when all eight bytes are ASCII.
    // memcpy avoids misaligned loads.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t i = 0;
    while (i < n) {
        // ASCII runs go eight bytes at a time (sixteen while they last).
        while (i + 16 <= n) {
            uint64_t a, b;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + i + 8, 8);
            if ((a | b) & kHighBits) break;
            i += 16;
        }
        if (i + 8 <= n) {
            uint64_t a;
            std::memcpy(&a, p + i, 8);
            if (!(a & kHighBits)) {
                i += 8;
                // continue goes back to the sixteen-byte loop once this eight-byte step succeeds.
                continue;
            }
        }
        // The sixteen-byte steps can end exactly at the end of the piece.
        if (i == n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const Lead lead = kLeads.entries[c];
        if (lead.length == 0) return {Scan::Invalid, i};
        const size_t available = n - i;
        if (available >= lead.length) {
            const unsigned char second = p[i + 1];
            if (second < lead.low || second > lead.high) return {Scan::Invalid, i};
            if (lead.length >= 3 && !is_continuation(p[i + 2])) return {Scan::Invalid, i};
            if (lead.length == 4 && !is_continuation(p[i + 3])) return {Scan::Invalid, i};
            i += lead.length;
            continue;
        }
        // The piece ends inside this sequence: valid so far means "cut off".
        if (available >= 2 && (p[i + 1] < lead.low || p[i + 1] > lead.high)) return {Scan::Invalid, i};
        if (available >= 3 && !is_continuation(p[i + 2])) return {Scan::Invalid, i};
        return {Scan::CutOff, i};
    }
    return {Scan::Valid, n};
}

} // namespace

bool Utf8Validator::feed(const char* data, size_t size)
{
    if (error_offset_) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    size_t start = 0;
    if (pending_len_ > 0) {
        // Complete the sequence the previous piece cut off, then go on normally.
        const size_t need = kLeads.entries[pending_[0]].length - pending_len_;
        const size_t take = need < size ? need : size;
        unsigned char joined[4];
        std::memcpy(joined, pending_, pending_len_);
        std::memcpy(joined + pending_len_, p, take);
        const size_t joined_len = pending_len_ + take;
        // The joined buffer starts with the lead byte, so the result is Valid (complete), CutOff
        // (still short) or Invalid at position 0.
        const ScanResult r = scan(joined, joined_len);
        if (r.status == Scan::Invalid) {
            // fed_ already counts the pending bytes, so subtracting them gives the sequence's
            // start: 10 bytes fed with the last 2 pending gives offset 8.
            error_offset_ = fed_ - pending_len_;
            return false;
        }
        fed_ += take;
        if (r.status == Scan::CutOff) {
            // Here take equals size: the whole piece went into the still-short sequence.
            std::memcpy(pending_, joined, joined_len);
            pending_len_ = joined_len;
            return true;
        }
        pending_len_ = 0;
        start = take;
    }
    const ScanResult r = scan(p + start, size - start);
    if (r.status == Scan::Invalid) {
        error_offset_ = fed_ + r.pos;
        return false;
    }
    if (r.status == Scan::CutOff) {
        // The tail runs from r.pos to the end of the piece and is at most 3 bytes, because a
        // complete sequence would have been consumed.
        pending_len_ = size - start - r.pos;
        std::memcpy(pending_, p + start + r.pos, pending_len_);
    }
    fed_ += size - start;
    return true;
}

bool Utf8Validator::finish()
{
    // A tail left at the end is invalid at its start; pending is then cleared, so calling finish()
    // again changes nothing.
    if (!error_offset_ && pending_len_ > 0) error_offset_ = fed_ - pending_len_;
    pending_len_ = 0;
    return ok();
}

std::optional<uint64_t> find_invalid_utf8(std::string_view text)
{
    Utf8Validator v;
    // The return values are not needed, because error_offset() holds the outcome.
    v.feed(text);
    v.finish();
    return v.error_offset();
}

Utf8FileCheck check_utf8_file(const std::filesystem::path& file, const Utf8FileCheckOptions& options)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // The Closer closes the file on every exit, including the throws below.
    std::unique_ptr<std::FILE, Closer> f(std::fopen(file.c_str(), "rb"));
    if (!f) throw FileReadError(open_failure_text(file.string(), errno));
    // Unbuffered, since each fread already asks for a whole chunk.
    std::setvbuf(f.get(), nullptr, _IONBF, 0);

    // A chunk size of 0 becomes 1, because reads of zero bytes would never reach the end of the
    // file.
    const size_t chunk = options.chunk_bytes > 0 ? options.chunk_bytes : 1;
    std::unique_ptr<char[]> buffer(new char[chunk]);
    Utf8Validator validator;
    uint64_t done = 0;
    size_t chunks = 0;
    for (;;) {
        const size_t got = std::fread(buffer.get(), 1, chunk, f.get());
        if (got > 0) {
            // Reading stops at the first invalid sequence; the rest of the file is not read.
            if (!validator.feed(buffer.get(), got)) break;
            done += got;
            // done counts only checked chunks, and callback_every = 0 turns progress reports off.
            if (options.on_progress && options.callback_every > 0 && ++chunks % options.callback_every == 0)
                options.on_progress(done);
        }
        // A short read means either an error or the end of the file; ferror tells them apart.
        if (got < chunk) {
            if (std::ferror(f.get())) throw FileReadError(read_failure_text(file.string(), errno));
            break;
        }
    }
    // Catches a file that ends inside a sequence.
    validator.finish();
    Utf8FileCheck result;
    if (auto bad = validator.error_offset()) {
        result.ok = false;
        result.error_offset = *bad;
    }
    return result;
}

} // namespace tally::text

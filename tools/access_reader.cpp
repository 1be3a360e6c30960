#include "tools/access_reader.h"

#include "text/utf8_check.h"
#include "tools/access_stream.h"

#include <mdbtools.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tally::tools {

namespace fs = std::filesystem;

namespace {

// Room for any value (a memo of 65535 characters takes at most 196605 bytes);
// a text that fills it may have been cut short and is refused, not written
// incomplete.
constexpr size_t kBindSize = 256u << 10;

struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

// Every Jet and ACE database starts with its format's name. The parsing
// library takes any file whose first byte is zero (an empty one too) and only
// later fails to list its tables.
bool has_access_signature(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[20] = {};
    if (!in.read(head, sizeof head)) return false;
    static const char zero_one[4] = {0, 1, 0, 0};
    return std::memcmp(head, zero_one, 4) == 0 && (std::memcmp(head + 4, "Standard Jet DB", 16) == 0 ||
                                                   std::memcmp(head + 4, "Standard ACE DB", 16) == 0);
}

// Sends one table; throws with the reason when it cannot be read.
void send_table(MdbHandle* mdb, MdbCatalogEntry* entry, AccessStreamWriter& out)
{
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
    if (!table) throw std::runtime_error("无法读取表结构");
    if (!mdb_read_columns(table.get()) || table->num_cols == 0) throw std::runtime_error("无法读取表的列");
    const unsigned n = table->num_cols;
    std::vector<std::string> header;
    std::vector<std::unique_ptr<char[]>> bound(n);
    std::vector<int> lengths(n, 0);
    std::vector<MdbColumn*> columns(n);
    for (unsigned c = 0; c < n; ++c) {
        columns[c] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        header.emplace_back(columns[c]->name);
        bound[c].reset(new char[kBindSize]);
        if (mdb_bind_column(table.get(), int(c + 1), bound[c].get(), &lengths[c]) < 0)
            throw std::runtime_error("无法读取列 " + header.back());
    }
    for (const auto& name : header)
        if (text::find_invalid_utf8(name)) throw std::runtime_error("列名的文字编码有误");
    mdb_rewind_table(table.get());
    out.columns(header);
    while (mdb_fetch_row(table.get())) {
        out.begin_row();
        for (unsigned c = 0; c < n; ++c) {
            MdbColumn* col = columns[c];
            if (col->col_type == MDB_OLE) {
                if (lengths[c] == 0) {
                    out.null_field();
                    continue;
                }
                size_t size = 0;
                std::unique_ptr<void, decltype(&std::free)> data(mdb_ole_read_full(mdb, col, &size),
                                                                 &std::free);
                data&& size ? out.bytes_field(data.get(), size) : out.null_field();
            } else if (col->col_type == MDB_BINARY) {
                // The bound text stops at the first zero byte: the raw bytes
                // are taken from the page instead.
                if (lengths[c] == 0 || col->cur_value_len <= 0) {
                    out.null_field();
                    continue;
                }
                out.bytes_field(mdb->pg_buf + col->cur_value_start, size_t(col->cur_value_len));
            } else if (lengths[c] == 0) {
                out.null_field();
            } else {
                const std::string_view text(bound[c].get(), size_t(lengths[c]));
                if (text.size() + 1 >= kBindSize)
                    throw std::runtime_error("列 " + header[c] + " 中有过长的内容，无法完整读取");
                if (text::find_invalid_utf8(text))
                    throw std::runtime_error("列 " + header[c] + " 的文字编码有误");
                out.text_field(text);
            }
        }
        out.end_row();
    }
    out.end_table();
}

} // namespace

void send_access_database(const fs::path& file, int fd)
{
    AccessStreamWriter out(fd);
    std::unique_ptr<MdbHandle, MdbCloser> mdb(has_access_signature(file) ? mdb_open(file.c_str(), MDB_NOFLAGS)
                                                                         : nullptr);
    if (!mdb) {
        out.fail_file(AccessFileFault::NotAccess);
        out.done();
        return;
    }
    mdb_set_bind_size(mdb.get(), kBindSize);
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb.get(), "%Y-%m-%d");
    mdb_set_boolean_fmt_numbers(mdb.get());
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        out.fail_file(AccessFileFault::NoCatalog);
        out.done();
        return;
    }
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry)) continue;
        out.begin_table(entry->object_name);
        try {
            send_table(mdb.get(), entry, out);
        } catch (const std::exception& e) {
            out.fail_table(e.what());
        }
    }
    out.done();
}

} // namespace tally::tools

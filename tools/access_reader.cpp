#include "tools/access_reader.h"

#include "text/utf8_check.h"
#include "tools/access_library_output.h"
#include "tools/access_stream.h"

#include <mdbtools.h>

#include <cstdio>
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

// Room for any value; a text that fills it may have been cut short and is
// refused, not written incomplete.
constexpr size_t kBindSize = kAccessTextBytes;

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

// A complaint of the library while the table is read fails the table: its
// rows may be cut short or wrong.
void check_library(LibraryOutput& library)
{
    if (const auto said = library.take())
        throw std::runtime_error(said->empty() ? "读取出错" : "读取出错：" + *said);
}

// Sends one table, read to its end with the row count that its definition
// declares; throws with the reason when it cannot be read so.
void send_table(MdbHandle* mdb, MdbCatalogEntry* entry, AccessStreamWriter& out, LibraryOutput& library)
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
    for (size_t c = 0; c < header.size(); ++c) {
        if (text::find_invalid_utf8(header[c])) throw std::runtime_error("列名的文字编码有误");
        // Access names every column; a page of the definition that is lost
        // reads as columns without names.
        if (header[c].empty()) throw std::runtime_error("第" + std::to_string(c + 1) + "列没有列名");
    }
    mdb_rewind_table(table.get());
    check_library(library);
    out.columns(header);
    uint64_t rows = 0;
    guint32 page = table->cur_phys_pg;
    while (mdb_fetch_row(table.get())) {
        // The library complains as it moves to a page that does not belong
        // to the table or cannot be read; the row fetched from it is not sent.
        if (table->cur_phys_pg != page) {
            check_library(library);
            page = table->cur_phys_pg;
        }
        ++rows;
        out.begin_row();
        for (unsigned c = 0; c < n; ++c) {
            MdbColumn* col = columns[c];
            if (col->col_type == MDB_OLE) {
                if (lengths[c] == 0) {
                    out.null_field();
                    continue;
                }
                // The value's header, bound before its pages are read, holds
                // its length: a chain of pages cut short reads as a shorter
                // value without a complaint.
                const uint64_t declared = uint64_t(mdb_get_int32(bound[c].get(), 0)) & 0x3fffffff;
                size_t size = 0;
                std::unique_ptr<void, decltype(&std::free)> data(mdb_ole_read_full(mdb, col, &size),
                                                                 &std::free);
                if (!data || size != declared)
                    throw std::runtime_error("列 " + header[c] + " 中的值读出" +
                                             std::to_string(data ? size : 0) + "字节，与记录的" +
                                             std::to_string(declared) + "字节不符");
                size ? out.bytes_field(data.get(), size) : out.null_field();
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
    // A fetch loop that ends early looks like the table's end.
    check_library(library);
    if (rows != table->num_rows)
        throw std::runtime_error("读出" + std::to_string(rows) + "行，与表中记录的" +
                                 std::to_string(table->num_rows) + "行不符");
    out.end_table();
}

// Whether the whole list of objects was read: the system table that holds it
// declares its row count like any other, and a sound database always lists
// its own system tables.
bool catalog_complete(MdbHandle* mdb)
{
    MdbCatalogEntry objects{};
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;
    std::snprintf(objects.object_name, sizeof objects.object_name, "%s", "MSysObjects");
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(&objects));
    return table && mdb->num_catalog > 0 && mdb->num_catalog == table->num_rows;
}

} // namespace

void send_access_database(const fs::path& file, int fd, LibraryOutput& library)
{
    AccessStreamWriter out(fd);
    auto fail_file = [&](AccessFileFault fault) {
        out.fail_file(fault);
        out.done();
    };
    std::unique_ptr<MdbHandle, MdbCloser> mdb(has_access_signature(file) ? mdb_open(file.c_str(), MDB_NOFLAGS)
                                                                         : nullptr);
    if (!mdb) return fail_file(AccessFileFault::NotAccess);
    // A database is whole pages; the library reads a page that the end of
    // the file cuts off without a complaint, as rows of empty values.
    std::error_code ec;
    const uint64_t size = fs::file_size(file, ec);
    if (ec || size % uint64_t(mdb->fmt->pg_size) != 0) return fail_file(AccessFileFault::Damaged);
    mdb_set_bind_size(mdb.get(), kBindSize);
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb.get(), "%Y-%m-%d");
    mdb_set_boolean_fmt_numbers(mdb.get());
    // Every object, so that the count can be checked; the user tables are
    // picked from them.
    if (!mdb_read_catalog(mdb.get(), MDB_ANY)) return fail_file(AccessFileFault::NoCatalog);
    // A list that is incomplete or that the library complained about makes
    // the file damaged; the tables it does list are read all the same. The
    // complaints are taken either way, so that no table gets them.
    const bool complete = catalog_complete(mdb.get());
    const bool catalog_whole = !library.take() && complete;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry)) continue;
        out.begin_table(entry->object_name);
        try {
            send_table(mdb.get(), entry, out, library);
        } catch (const std::exception& e) {
            out.fail_table(e.what());
        }
        // A complaint after the table failed is that table's.
        library.take();
    }
    if (!catalog_whole) out.fail_file(AccessFileFault::Damaged);
    out.done();
}

} // namespace tally::tools

#include "tools/access_reader.h"

#include "text/utf8_check.h"
#include "tools/access_layout.h"
#include "tools/access_library_output.h"
#include "tools/access_stream.h"

#include <mdbtools.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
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

// The format's place of a table definition's type and of the number of
// columns a row may hold, just before its column count.
uint32_t table_type_offset(const MdbHandle* mdb)
{
    return mdb->fmt->tab_num_cols_offset - 5u;
}
uint32_t max_columns_offset(const MdbHandle* mdb)
{
    return mdb->fmt->tab_num_cols_offset - 4u;
}
constexpr unsigned char kDefinitionPage = 0x02;
constexpr unsigned char kUserTableType = 0x4e;

unsigned byte_at(const std::string& page, size_t at)
{
    return static_cast<unsigned char>(page[at]);
}

// The layout of a table's rows as its definition gives it; throws when the
// definition contradicts itself.
AccessTableLayout table_layout(MdbHandle* mdb, MdbTableDef* table, const AccessPages& pages)
{
    std::string definition;
    if (!pages.read(uint32_t(table->entry->table_pg), definition)) throw std::runtime_error("无法读取表结构");
    AccessTableLayout layout;
    layout.max_columns =
        byte_at(definition, max_columns_offset(mdb)) | byte_at(definition, max_columns_offset(mdb) + 1) << 8;
    layout.var_values = table->num_var_cols > 0;
    for (unsigned c = 0; c < table->num_cols; ++c) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        AccessColumnLayout& l = layout.columns.emplace_back();
        l.name = col->name;
        l.type = col->col_type;
        l.number = uint32_t(col->col_num);
        l.var_index = col->var_col_num;
        l.fixed = col->is_fixed;
        l.fixed_offset = uint32_t(col->fixed_offset);
        l.size = uint32_t(col->col_size);
    }
    if (const auto misfit = access_definition_misfit(layout)) throw std::runtime_error(*misfit);
    return layout;
}

// The data page that the library read its last row from, as the file holds
// it, read again only when the library moved on to another page.
class CurrentPage {
  public:
    explicit CurrentPage(const AccessPages& pages) : pages_(pages) {}
    const std::string* at(uint32_t number)
    {
        if (!valid_ || number != number_) {
            valid_ = pages_.read(number, page_);
            number_ = number;
        }
        return valid_ ? &page_ : nullptr;
    }

  private:
    const AccessPages& pages_;
    std::string page_;
    uint32_t number_ = 0;
    bool valid_ = false;
};

// Checks the row that the library fetched last against the table's
// definition; throws with the reason (row `number` of the table) when it
// does not fit.
void check_row(MdbTableDef* table, const AccessTableLayout& layout, CurrentPage& current,
               const AccessFormat& format, uint64_t number)
{
    auto fail = [&](const std::string& reason) {
        throw std::runtime_error("第" + std::to_string(number) + "行" + reason);
    };
    const std::string* page = current.at(table->cur_phys_pg);
    const auto span =
        page && table->cur_row > 0 ? access_row_span(*page, table->cur_row - 1, format) : std::nullopt;
    if (!span) fail("在页中的位置有误");
    if (const auto misfit = access_row_misfit(*page, *span, layout, format)) fail(*misfit);
}

// Checks that the long value that the library read last for `col` is as
// long as its header declares; throws with the reason when not.
void check_long_value(MdbColumn* col, const std::string& header_name, CurrentPage& current,
                      uint32_t page_number, const AccessPages& pages)
{
    if (col->cur_value_len <= 0) return;
    const std::string* page = current.at(page_number);
    const size_t start = size_t(std::max(col->cur_value_start, 0));
    AccessLongValue value;
    if (page && start + size_t(col->cur_value_len) <= page->size())
        value = access_long_value(std::string_view(*page).substr(start, size_t(col->cur_value_len)), pages);
    if (!value.whole)
        throw std::runtime_error("列 " + header_name + " 中的值读出" + std::to_string(value.found) +
                                 "字节，与记录的" + std::to_string(value.declared) + "字节不符");
}

// Sends one table, read to its end with the row count that its definition
// declares; throws with the reason when it cannot be read so.
void send_table(MdbHandle* mdb, MdbCatalogEntry* entry, AccessStreamWriter& out, LibraryOutput& library,
                const AccessPages& pages)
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
    const AccessTableLayout layout = table_layout(mdb, table.get(), pages);
    const AccessFormat& format = pages.format();
    CurrentPage current(pages);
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
        check_row(table.get(), layout, current, format, rows);
        out.begin_row();
        for (unsigned c = 0; c < n; ++c) {
            MdbColumn* col = columns[c];
            // A memo whose pages are lost reads as a shorter text or none.
            if (col->col_type == MDB_MEMO)
                check_long_value(col, header[c], current, table->cur_phys_pg, pages);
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
                check_long_value(col, header[c], current, table->cur_phys_pg, pages);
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

// What the list of objects says of itself. It is whole when every entry was
// read (the system table that holds the list declares its row count like any
// other, and a sound database always lists its own system tables) and every
// row of it fits that table's definition. The entries are made from its rows
// one for one: each entry knows why its own row does not bear it out, if it
// does not, or the library complained while reading it. When the definition
// itself is damaged no row can show what its entry is, a user table or a
// system one, and `misfit` stays empty.
struct CatalogCheck {
    bool whole = false;
    std::vector<std::string> misfit; // per entry
};

CatalogCheck check_catalog(MdbHandle* mdb, const AccessPages& pages, LibraryOutput& library)
{
    CatalogCheck check;
    MdbCatalogEntry objects{};
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;
    std::snprintf(objects.object_name, sizeof objects.object_name, "%s", "MSysObjects");
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(&objects));
    if (!table || mdb->num_catalog == 0) return check;
    if (!mdb_read_columns(table.get()) || table->num_cols == 0) return check;
    std::optional<AccessTableLayout> layout;
    try {
        layout = table_layout(mdb, table.get(), pages);
    } catch (const std::runtime_error&) {
        return check;
    }
    std::unique_ptr<char[]> name(new char[kBindSize]);
    name[0] = '\0';
    if (mdb_bind_column_by_name(table.get(), const_cast<gchar*>("Name"), name.get(), nullptr) < 0)
        return check;
    // A complaint before the first row is one about the definition.
    if (library.take()) return check;
    CurrentPage current(pages);
    // An entry that no row matches is borne out by none.
    std::vector<std::string> misfit(mdb->num_catalog, "目录中没有与它相符的记录");
    bool fits = true;
    uint64_t rows = 0;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        const uint64_t k = rows++;
        // The entries are made from these rows in this order.
        if (k >= mdb->num_catalog ||
            std::strcmp(name.get(),
                        static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, k))->object_name) !=
                0) {
            fits = false;
            break;
        }
        misfit[k].clear();
        if (library.take()) misfit[k] = "读取目录中它的记录时出错";
        try {
            if (misfit[k].empty()) check_row(table.get(), *layout, current, pages.format(), rows);
        } catch (const std::runtime_error&) {
            misfit[k] = "目录中它的记录与目录的定义不符";
        }
        // The properties of the object, its columns' formats among them, are
        // long values of its row.
        for (unsigned c = 0; c < table->num_cols && misfit[k].empty(); ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            try {
                if (col->col_type == MDB_MEMO || col->col_type == MDB_OLE)
                    check_long_value(col, col->name, current, table->cur_phys_pg, pages);
            } catch (const std::runtime_error&) {
                misfit[k] = "目录中它的属性值与记录的长度不符";
            }
        }
        fits = fits && misfit[k].empty();
    }
    check.whole = fits && rows == mdb->num_catalog && rows == table->num_rows;
    check.misfit = std::move(misfit);
    return check;
}

// Why the catalog entry of a user table does not point at a table of its
// own, or nullopt: the definition page of a table belongs to one entry, and
// a user table's is marked as such.
std::optional<std::string> entry_misfit(MdbHandle* mdb, const MdbCatalogEntry* entry,
                                        const std::multimap<unsigned long, std::string>& tables,
                                        const AccessPages& pages)
{
    std::string page;
    if (entry->table_pg > UINT32_MAX || !pages.read(uint32_t(entry->table_pg), page) ||
        byte_at(page, 0) != kDefinitionPage || byte_at(page, table_type_offset(mdb)) != kUserTableType)
        return "目录中为它记录的第" + std::to_string(entry->table_pg) + "页不是用户表的定义";
    const auto [first, last] = tables.equal_range(entry->table_pg);
    for (auto it = first; it != last; ++it)
        if (it->second != entry->object_name) return "与表 " + it->second + " 指向同一个表定义";
    if (std::distance(first, last) > 1) return "与另一个同名的表指向同一个表定义";
    return std::nullopt;
}

// Whether the flags call a system table a user table: an entry whose row
// fits the catalog, whose flags say user table, at a system table's
// definition that no other entry shares, as the catalog's own entry is.
// Such flags are read from bytes that are not the flags (the definition of
// the catalog gives them the place of another column of its), so they tell
// no entry's kind. An entry pointing at another table's definition, or at no
// definition, says nothing of the flags: it fails on its own.
bool flags_misread(MdbHandle* mdb, const CatalogCheck& catalog,
                   const std::multimap<unsigned long, std::string>& tables, const AccessPages& pages)
{
    std::string page;
    for (unsigned i = 0; i < mdb->num_catalog && i < catalog.misfit.size(); ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!catalog.misfit[i].empty() || !mdb_is_user_table(entry) || tables.count(entry->table_pg) != 1 ||
            entry->table_pg > UINT32_MAX || !pages.read(uint32_t(entry->table_pg), page))
            continue;
        if (byte_at(page, 0) == kDefinitionPage && byte_at(page, table_type_offset(mdb)) != kUserTableType)
            return true;
    }
    return false;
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
    const AccessFormat format{uint32_t(mdb->fmt->pg_size), mdb->fmt->row_count_offset, bool(IS_JET3(mdb))};
    const AccessPages pages(file, format);
    // A list that is incomplete or that the library complained about makes
    // the file damaged; the tables whose rows of it bear them out are read
    // all the same. The complaints are taken either way, so that no table
    // gets them.
    const bool listed_silently = !library.take();
    const CatalogCheck catalog = check_catalog(mdb.get(), pages, library);
    bool catalog_whole = !library.take() && listed_silently && catalog.whole;
    // The definition page of every table, system tables included: each one
    // is a definition that belongs to one table.
    std::multimap<unsigned long, std::string> tables;
    std::string page;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        const auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        if (tables.count(entry->table_pg) || entry->table_pg > UINT32_MAX ||
            !pages.read(uint32_t(entry->table_pg), page) || byte_at(page, 0) != kDefinitionPage)
            catalog_whole = false;
        tables.emplace(entry->table_pg, entry->object_name);
    }
    // Which entries are user tables, their flags say only through a sound
    // definition of the catalog.
    const bool flags_trusted = !catalog.misfit.empty() && !flags_misread(mdb.get(), catalog, tables, pages);
    if (!flags_trusted) catalog_whole = false;
    for (unsigned i = 0; i < mdb->num_catalog && flags_trusted; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry)) continue;
        out.begin_table(entry->object_name);
        try {
            if (!catalog.misfit[i].empty()) throw std::runtime_error(catalog.misfit[i]);
            if (const auto misfit = entry_misfit(mdb.get(), entry, tables, pages))
                throw std::runtime_error(*misfit);
            send_table(mdb.get(), entry, out, library, pages);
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

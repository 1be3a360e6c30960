#include "engine/connection.h"

#include "engine/csv_fields.h"

#include "engine/engine_error.h"
#include "engine/functions.h"
#include "engine/input_failures.h"
#include "engine/memory_limit.h"
#include "engine/sql_text.h"
#include "io/stale_files.h"
#include "text/system_error_text.h"
#include "threads/ordered_pipeline.h"
#include "threads/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tally::engine {
namespace fs = std::filesystem;

// Closed, with its folder, when the last of its connections is gone.
struct SharedDatabase {
    duckdb_database db = nullptr;
    fs::path scratch; // its spill folder and the connections' own folders
    ~SharedDatabase()
    {
        if (db) duckdb_close(&db);
        std::error_code ec;
        if (!scratch.empty()) fs::remove_all(scratch, ec);
    }
};

namespace {

fs::path make_scratch_dir(const fs::path& base, const std::string& prefix)
{
    std::string templ = (base / (prefix + "XXXXXX")).string();
    if (!mkdtemp(templ.data())) throw EngineError("无法创建临时文件夹: " + templ);
    return fs::path(templ);
}

void set_config(duckdb_config cfg, const char* name, const std::string& value)
{
    if (duckdb_set_config(cfg, name, value.c_str()) != DuckDBSuccess)
        throw EngineError(std::string("engine option refused: ") + name);
}

// Opening a database builds the engine's whole catalog of built-in functions,
// which costs about as much as a check on a small table. So each set of
// options opens one database for the life of the process, and every
// Connection is a connection of its own to it, with a private catalog.

class SharedDatabases {
  public:
    std::shared_ptr<SharedDatabase> get(const ConnectionOptions& opts)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ConnectionOptions resolved = opts;
        if (!resolved.memory_limit_bytes) resolved.memory_limit_bytes = operation_memory_limit();
        if (resolved.threads <= 0) resolved.threads = threads_within(resolved.memory_limit_bytes);
        const auto key = std::make_pair(resolved.memory_limit_bytes, resolved.threads);
        auto it = open_.find(key);
        if (it != open_.end()) return it->second;
        std::shared_ptr<SharedDatabase> db = open(resolved);
        if (!exit_hook_) {
            std::atexit([] { instance().close_all(); });
            exit_hook_ = true;
        }
        return open_.emplace(key, db).first->second;
    }
    // A fatal engine error invalidates a database for good: the next
    // connection gets a fresh one, this one goes with its last connection.
    void forget(const std::shared_ptr<SharedDatabase>& db)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if (it->second == db) {
                open_.erase(it);
                return;
            }
    }
    static SharedDatabases& instance()
    {
        // Never destroyed: closed by close_all at exit, before the engine's own statics go.
        static SharedDatabases* all = new SharedDatabases;
        return *all;
    }

  private:
    static std::shared_ptr<SharedDatabase> open(const ConnectionOptions& opts)
    {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        io::remove_stale_spill_folders(base);
        // The process's tag lets a later process remove the folder should this one be killed.
        auto out = std::make_shared<SharedDatabase>();
        out->scratch = make_scratch_dir(base, io::kSpillFolderPrefix + io::process_tag() + "-");
        duckdb_config cfg = nullptr;
        try {
            if (duckdb_create_config(&cfg) != DuckDBSuccess)
                throw EngineError("cannot create engine configuration");
            // Nothing may be downloaded or loaded behind our back.
            set_config(cfg, "autoinstall_known_extensions", "false");
            set_config(cfg, "autoload_known_extensions", "false");
            set_config(cfg, "allow_community_extensions", "false");
            // Files are read anew by every statement: a table or an export
            // replaced between two operations is never read from a cache.
            set_config(cfg, "enable_external_file_cache", "false");
            set_config(cfg, "memory_limit", std::to_string(opts.memory_limit_bytes / (1024 * 1024)) + "MiB");
            fs::create_directories(out->scratch / "spill");
            set_config(cfg, "temp_directory", (out->scratch / "spill").string());
            if (opts.threads > 0) set_config(cfg, "threads", std::to_string(opts.threads));
            // A partitioned copy (a batch's rows, cut by code) holds the rows of
            // each open file in memory up to this many before it writes them.
            set_config(cfg, "partitioned_write_flush_threshold", "32768");
            char* err = nullptr;
            if (duckdb_open_ext(nullptr, &out->db, cfg, &err) != DuckDBSuccess) {
                std::string msg = err ? err : "cannot open the engine";
                duckdb_free(err);
                throw EngineError(msg);
            }
            duckdb_destroy_config(&cfg);
            duckdb_connection con = nullptr;
            if (duckdb_connect(out->db, &con) != DuckDBSuccess)
                throw EngineError("cannot connect to the engine");
            // The functions live in the database's system catalog, seen by every connection.
            try {
                register_functions(con);
            } catch (...) {
                duckdb_disconnect(&con);
                throw;
            }
            duckdb_disconnect(&con);
        } catch (...) {
            if (cfg) duckdb_destroy_config(&cfg);
            throw;
        }
        return out;
    }
    void close_all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.clear();
    }

    std::mutex mutex_;
    bool exit_hook_ = false;
    std::map<std::pair<uint64_t, int>, std::shared_ptr<SharedDatabase>> open_;
};

void run_sql(duckdb_connection con, const std::string& sql)
{
    duckdb_result r{};
    const duckdb_state st = duckdb_query(con, sql.c_str(), &r);
    std::string error = st == DuckDBSuccess
                            ? ""
                            : (duckdb_result_error(&r) ? failure_text(duckdb_result_error(&r)) : "failed");
    duckdb_destroy_result(&r);
    if (st != DuckDBSuccess) throw EngineError(error);
}

struct Prepared {
    duckdb_prepared_statement stmt = nullptr;
    ~Prepared() { duckdb_destroy_prepare(&stmt); }
};

struct RawResult {
    duckdb_result r{};
    bool valid = false;
    ~RawResult()
    {
        if (valid) duckdb_destroy_result(&r);
    }
};

struct Chunk {
    duckdb_data_chunk c = nullptr;
    explicit Chunk(duckdb_data_chunk chunk = nullptr) : c(chunk) {}
    Chunk(Chunk&& other) noexcept : c(std::exchange(other.c, nullptr)) {}
    Chunk& operator=(Chunk&& other) noexcept
    {
        std::swap(c, other.c);
        return *this;
    }
    ~Chunk()
    {
        if (c) duckdb_destroy_data_chunk(&c);
    }
};

void bind_all(duckdb_prepared_statement stmt, const std::vector<Value>& params)
{
    const idx_t n = duckdb_nparams(stmt);
    if (n != params.size())
        throw EngineError("statement expects " + std::to_string(n) + " parameters, got " +
                          std::to_string(params.size()));
    for (idx_t i = 0; i < n; ++i) {
        const idx_t k = i + 1;
        const Value& v = params[i];
        duckdb_state st = DuckDBError;
        if (std::holds_alternative<Null>(v))
            st = duckdb_bind_null(stmt, k);
        else if (auto* b = std::get_if<bool>(&v))
            st = duckdb_bind_boolean(stmt, k, *b);
        else if (auto* i64 = std::get_if<int64_t>(&v))
            st = duckdb_bind_int64(stmt, k, *i64);
        else if (auto* f = std::get_if<float>(&v))
            st = duckdb_bind_float(stmt, k, *f);
        else if (auto* d = std::get_if<double>(&v))
            st = duckdb_bind_double(stmt, k, *d);
        else if (auto* s = std::get_if<std::string>(&v))
            st = duckdb_bind_varchar_length(stmt, k, s->data(), s->size());
        else if (auto* t = std::get_if<Timestamp>(&v))
            st = duckdb_bind_timestamp(stmt, k, duckdb_timestamp{t->micros});
        if (st != DuckDBSuccess) throw EngineError("cannot bind parameter " + std::to_string(k));
    }
}

std::string type_name(duckdb_type t)
{
    switch (t) {
    case DUCKDB_TYPE_BOOLEAN:
        return "BOOLEAN";
    case DUCKDB_TYPE_TINYINT:
        return "TINYINT";
    case DUCKDB_TYPE_SMALLINT:
        return "SMALLINT";
    case DUCKDB_TYPE_INTEGER:
        return "INTEGER";
    case DUCKDB_TYPE_BIGINT:
        return "BIGINT";
    case DUCKDB_TYPE_UTINYINT:
        return "UTINYINT";
    case DUCKDB_TYPE_USMALLINT:
        return "USMALLINT";
    case DUCKDB_TYPE_UINTEGER:
        return "UINTEGER";
    case DUCKDB_TYPE_UBIGINT:
        return "UBIGINT";
    case DUCKDB_TYPE_HUGEINT:
        return "HUGEINT";
    case DUCKDB_TYPE_FLOAT:
        return "FLOAT";
    case DUCKDB_TYPE_DOUBLE:
        return "DOUBLE";
    case DUCKDB_TYPE_VARCHAR:
        return "VARCHAR";
    case DUCKDB_TYPE_TIMESTAMP:
        return "TIMESTAMP";
    case DUCKDB_TYPE_DATE:
        return "DATE";
    default:
        return "OTHER(" + std::to_string(int(t)) + ")";
    }
}

Value read_cell(duckdb_type t, void* data, uint64_t* validity, idx_t row)
{
    if (validity && !duckdb_validity_row_is_valid(validity, row)) return Null{};
    switch (t) {
    case DUCKDB_TYPE_BOOLEAN:
        return static_cast<bool*>(data)[row];
    case DUCKDB_TYPE_TINYINT:
        return int64_t(static_cast<int8_t*>(data)[row]);
    case DUCKDB_TYPE_SMALLINT:
        return int64_t(static_cast<int16_t*>(data)[row]);
    case DUCKDB_TYPE_INTEGER:
        return int64_t(static_cast<int32_t*>(data)[row]);
    case DUCKDB_TYPE_BIGINT:
        return static_cast<int64_t*>(data)[row];
    case DUCKDB_TYPE_UTINYINT:
        return int64_t(static_cast<uint8_t*>(data)[row]);
    case DUCKDB_TYPE_USMALLINT:
        return int64_t(static_cast<uint16_t*>(data)[row]);
    case DUCKDB_TYPE_UINTEGER:
        return int64_t(static_cast<uint32_t*>(data)[row]);
    case DUCKDB_TYPE_UBIGINT:
        return int64_t(static_cast<uint64_t*>(data)[row]);
    case DUCKDB_TYPE_FLOAT:
        return static_cast<float*>(data)[row];
    case DUCKDB_TYPE_DOUBLE:
        return static_cast<double*>(data)[row];
    case DUCKDB_TYPE_TIMESTAMP:
        return Timestamp{static_cast<duckdb_timestamp*>(data)[row].micros};
    case DUCKDB_TYPE_VARCHAR: {
        duckdb_string_t* s = &static_cast<duckdb_string_t*>(data)[row];
        return std::string(duckdb_string_t_data(s), duckdb_string_t_length(*s));
    }
    default:
        throw EngineError("unsupported result type " + type_name(t) + "; cast it in the query");
    }
}

} // namespace

Connection::Connection(const ConnectionOptions& opts)
{
    shared_ = SharedDatabases::instance().get(opts);
    db_ = shared_->db;
    scratch_ = make_scratch_dir(shared_->scratch, "c-");
    static std::atomic<uint64_t> catalogs{0};
    catalog_ = "private_" + std::to_string(catalogs++);
    try {
        if (duckdb_connect(db_, &con_) != DuckDBSuccess) throw EngineError("cannot connect to the engine");
        // Tables made by this connection stay its own, as in a database of its own.
        run_sql(con_, "ATTACH ':memory:' AS " + quote_ident(catalog_));
        run_sql(con_, "USE " + quote_ident(catalog_));
    } catch (...) {
        if (con_) duckdb_disconnect(&con_);
        std::error_code ec;
        fs::remove_all(scratch_, ec);
        throw;
    }
}

Connection::~Connection()
{
    // Back to the shared catalog, so that the private one can go with its tables.
    try {
        run_sql(con_, "USE memory");
        run_sql(con_, "DETACH " + quote_ident(catalog_));
    } catch (...) {
        // Only a database invalidated by a fatal error refuses these.
        SharedDatabases::instance().forget(shared_);
    }
    duckdb_disconnect(&con_);
    std::error_code ec;
    fs::remove_all(scratch_, ec);
}

namespace {

// Throws the engine's failure `text` (or `otherwise` without one) as the
// program tells it. When the engine's temporary folder `scratch` has no room
// left, nothing can go on: the failure names the cause and the folder.
[[noreturn]] void throw_failure(const char* text, const char* otherwise, const fs::path& scratch)
{
    if (!text) throw EngineError(otherwise);
    const std::string own = failure_text(text);
    const bool disk_full = own.find("No space left on device") != std::string::npos ||
                           own.find("Disk quota exceeded") != std::string::npos;
    // The engine's own cap on its temporary files is the free space of their disk.
    if (own.find("max_temp_directory_size") != std::string::npos ||
        (disk_full && own.find(scratch.string()) != std::string::npos))
        throw TemporarySpaceError("计算所需的临时文件无法写入 " + scratch.string() + ": 磁盘空间不足");
    if (auto input = input_failure_text(own, scratch)) throw EngineError(*input);
    throw EngineError(own);
}

// Prepares one statement and binds its parameters.
void prepare_bound(duckdb_connection con, const fs::path& scratch, const std::string& sql,
                   const std::vector<Value>& params, Prepared& prep)
{
    if (duckdb_prepare(con, sql.c_str(), &prep.stmt) != DuckDBSuccess) {
        const char* e = duckdb_prepare_error(prep.stmt);
        throw_failure(e, "cannot prepare statement", scratch);
    }
    bind_all(prep.stmt, params);
}

// Prepares, binds and runs one statement into `out`; with a callback, on a
// worker thread while this one calls it about every 20 ms.
void run_statement(duckdb_connection con, const fs::path& scratch, const std::string& sql,
                   const std::vector<Value>& params, const StepCallback& on_step, RawResult& out)
{
    Prepared prep;
    prepare_bound(con, scratch, sql, params, prep);
    if (!on_step) {
        duckdb_state st = duckdb_execute_prepared(prep.stmt, &out.r);
        out.valid = true;
        if (st != DuckDBSuccess) {
            const char* e = duckdb_result_error(&out.r);
            throw_failure(e, "statement failed", scratch);
        }
        return;
    }
    // The statement runs on a worker thread while this (GUI) thread keeps
    // repainting: the engine's own steps can last seconds on large inputs.
    duckdb_state st = DuckDBError;
    try {
        threads::run_with_ticks([&] { st = duckdb_execute_prepared(prep.stmt, &out.r); }, on_step,
                                [&] { duckdb_interrupt(con); });
    } catch (...) {
        out.valid = true;
        throw;
    }
    out.valid = true;
    if (st != DuckDBSuccess) {
        const char* e = duckdb_result_error(&out.r);
        throw_failure(e, "statement failed", scratch);
    }
}

} // namespace

namespace {

// The columns of a result, named and typed, without rows; `types` gets
// their engine types.
void start_columns(duckdb_result& r, std::vector<duckdb_type>& types, Result& result)
{
    auto& cols = result.mutable_columns();
    const idx_t ncol = duckdb_column_count(&r);
    types.resize(ncol);
    for (idx_t c = 0; c < ncol; ++c) {
        duckdb_logical_type lt = duckdb_column_logical_type(&r, c);
        types[c] = duckdb_get_type_id(lt);
        duckdb_destroy_logical_type(&lt);
        cols.push_back({duckdb_column_name(&r, c), type_name(types[c]), {}});
    }
}

// Appends the rows of one chunk to the columns.
void append_rows(const Chunk& chunk, const std::vector<duckdb_type>& types, Result& result)
{
    auto& cols = result.mutable_columns();
    const idx_t n = duckdb_data_chunk_get_size(chunk.c);
    for (idx_t c = 0; c < types.size(); ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk.c, c);
        void* data = duckdb_vector_get_data(vec);
        uint64_t* validity = duckdb_vector_get_validity(vec);
        auto& cells = cols[c].cells;
        cells.reserve(cells.size() + n);
        for (idx_t r = 0; r < n; ++r)
            cells.push_back(read_cell(types[c], data, validity, r));
    }
}

// Reads every chunk of a finished statement into `result`.
void fetch_chunks(RawResult& raw, const StepCallback& on_step, Result& result)
{
    std::vector<duckdb_type> types;
    start_columns(raw.r, types, result);
    for (;;) {
        Chunk chunk{duckdb_fetch_chunk(raw.r)};
        if (!chunk.c || duckdb_data_chunk_get_size(chunk.c) == 0) break;
        append_rows(chunk, types, result);
        if (on_step) on_step();
    }
}

// Runs one statement whose result is fetched chunk by chunk as the engine
// makes it, so that a large result is never held whole: the engine works
// until the first rows can be handed out, then again for each later chunk.
// Both happen on a worker thread while this thread calls `on_step`.
void run_streaming(duckdb_connection con, const fs::path& scratch, const std::string& sql,
                   const std::vector<Value>& params, const StepCallback& on_step, RawResult& out)
{
    Prepared prep;
    prepare_bound(con, scratch, sql, params, prep);
    duckdb_pending_result pending = nullptr;
    struct Pending {
        duckdb_pending_result& p;
        ~Pending() { duckdb_destroy_pending(&p); }
    } pending_guard{pending};
    if (duckdb_pending_prepared_streaming(prep.stmt, &pending) != DuckDBSuccess) {
        const char* e = duckdb_pending_error(pending);
        throw_failure(e, "statement failed", scratch);
    }
    duckdb_state st = DuckDBError;
    auto execute = [&] { st = duckdb_execute_pending(pending, &out.r); };
    if (on_step)
        threads::run_with_ticks(execute, on_step, [&] { duckdb_interrupt(con); });
    else
        execute();
    out.valid = true;
    if (st != DuckDBSuccess) {
        const char* e = duckdb_result_error(&out.r);
        throw_failure(e, "statement failed", scratch);
    }
}

// The next chunk of a streaming result, made by the engine meanwhile;
// nullopt at the end.
std::optional<Chunk> next_streamed_chunk(RawResult& raw, const fs::path& scratch)
{
    Chunk chunk{duckdb_fetch_chunk(raw.r)};
    if (!chunk.c) {
        // The end of the rows, or a failure while they were made.
        const char* e = duckdb_result_error(&raw.r);
        if (e) throw_failure(e, "", scratch);
        return std::nullopt;
    }
    if (duckdb_data_chunk_get_size(chunk.c) == 0) return std::nullopt;
    return chunk;
}

// Hands the chunks of a streaming result to `on_chunk` on this thread, in
// order; they are fetched a few ahead on a worker thread meanwhile.
void for_each_streamed_chunk(duckdb_connection con, const fs::path& scratch, RawResult& raw,
                             const std::function<void(Chunk&)>& on_chunk, const StepCallback& on_step)
{
    std::function<std::optional<Chunk>()> fetch = [&] { return next_streamed_chunk(raw, scratch); };
    std::function<void(Chunk&)> consume = [&](Chunk& chunk) {
        on_chunk(chunk);
        if (on_step) on_step();
    };
    threads::consume_with_ticks(fetch, consume, on_step, [&] { duckdb_interrupt(con); });
}

} // namespace

Result Connection::query(const std::string& sql, const std::vector<Value>& params,
                         const StepCallback& on_step)
{
    RawResult raw;
    run_statement(con_, shared_->scratch, sql, params, on_step, raw);
    Result result;
    fetch_chunks(raw, on_step, result);
    return result;
}

void Connection::stream(const std::string& sql, const std::vector<Value>& params,
                        const std::function<void(const Result& chunk)>& on_chunk, const StepCallback& on_step)
{
    RawResult raw;
    run_streaming(con_, shared_->scratch, sql, params, on_step, raw);
    Result result;
    std::vector<duckdb_type> types;
    start_columns(raw.r, types, result);
    for_each_streamed_chunk(
        con_, shared_->scratch, raw,
        [&](Chunk& chunk) {
            for (auto& column : result.mutable_columns())
                column.cells.clear();
            append_rows(chunk, types, result);
            on_chunk(result);
        },
        on_step);
}

bool Connection::ChunkView::is_null(size_t row, size_t col) const
{
    const auto& c = columns_[col];
    return c.validity && !duckdb_validity_row_is_valid(c.validity, row);
}

std::string_view Connection::ChunkView::text(size_t row, size_t col) const
{
    duckdb_string_t* s = &static_cast<duckdb_string_t*>(columns_[col].data)[row];
    return {duckdb_string_t_data(s), duckdb_string_t_length(*s)};
}

void Connection::ChunkView::append_csv_row(std::string& out, size_t row) const
{
    const size_t row_start = out.size();
    for (size_t c = 0; c < column_count(); ++c) {
        if (c) out += ',';
        if (is_null(row, c)) continue;
        if (is_text(c))
            io::append_csv_text(out, text(row, c));
        else
            append_csv_field(out, value(row, c));
    }
    io::end_csv_row(out, row_start, column_count());
}

Value Connection::ChunkView::value(size_t row, size_t col) const
{
    const auto& c = columns_[col];
    return read_cell(duckdb_type(c.type), c.data, c.validity, row);
}

Connection::ChunkView Connection::chunk_columns(duckdb_result& result)
{
    ChunkView view;
    const idx_t ncol = duckdb_column_count(&result);
    for (idx_t c = 0; c < ncol; ++c) {
        duckdb_logical_type lt = duckdb_column_logical_type(&result, c);
        ChunkView::Column col;
        col.name = duckdb_column_name(&result, c);
        col.type = int(duckdb_get_type_id(lt));
        col.text = col.type == DUCKDB_TYPE_VARCHAR;
        duckdb_destroy_logical_type(&lt);
        view.columns_.push_back(col);
    }
    return view;
}

void Connection::point_at(ChunkView& view, duckdb_data_chunk chunk)
{
    view.rows_ = duckdb_data_chunk_get_size(chunk);
    for (idx_t c = 0; c < view.columns_.size(); ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
        view.columns_[c].data = duckdb_vector_get_data(vec);
        view.columns_[c].validity = duckdb_vector_get_validity(vec);
    }
}

void Connection::stream_chunks(const std::string& sql, const std::vector<Value>& params,
                               const std::function<void(const ChunkView& chunk)>& on_chunk,
                               const StepCallback& on_step)
{
    RawResult raw;
    run_streaming(con_, shared_->scratch, sql, params, on_step, raw);
    ChunkView view = chunk_columns(raw.r);
    for_each_streamed_chunk(
        con_, shared_->scratch, raw,
        [&](Chunk& chunk) {
            point_at(view, chunk.c);
            on_chunk(view);
        },
        on_step);
}

void Connection::stream_chunks_in_parallel(
    const std::string& sql, const std::vector<Value>& params,
    const std::function<void(const ChunkView& chunk, size_t index)>& work,
    const std::function<void(size_t index)>& done, const StepCallback& on_step)
{
    RawResult raw;
    run_streaming(con_, shared_->scratch, sql, params, on_step, raw);
    const ChunkView columns = chunk_columns(raw.r);

    // The chunks are fetched one at a time, in result order, and worked on at
    // once; this thread only hands the finished ones to `done`. A chunk is
    // held until its `done` has returned.
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    threads::OrderedPipeline<Chunk, Chunk> chunks(
        workers, size_t(workers) * 2, [&] { return next_streamed_chunk(raw, shared_->scratch); },
        [&] {
            return [&, view = columns](Chunk& chunk, uint64_t index) mutable {
                point_at(view, chunk.c);
                work(view, size_t(index));
                return std::move(chunk);
            };
        });
    for (size_t index = 0;; ++index) {
        const std::optional<Chunk> finished = chunks.next();
        if (!finished) break;
        done(index);
        if (on_step) on_step();
    }
}

void Connection::execute(const std::string& sql, const std::vector<Value>& params,
                         const StepCallback& on_step)
{
    RawResult raw;
    run_statement(con_, shared_->scratch, sql, params, on_step, raw);
}

void Connection::register_arrow_stream(const std::string& name, ::ArrowArrayStream* stream)
{
    if (duckdb_arrow_scan(con_, name.c_str(), reinterpret_cast<duckdb_arrow_stream>(stream)) != DuckDBSuccess)
        throw EngineError("cannot scan the records of " + name);
}

std::string Connection::input_path(const fs::path& file)
{
    std::error_code ec;
    fs::path abs = fs::absolute(file, ec);
    if (ec || !fs::is_regular_file(abs, ec)) throw EngineError("文件不存在: " + file.string());
    const std::string s = abs.string();
    // The engine expands glob patterns and remote schemes in paths; a path
    // with any special character is reached through a plain-named link.
    bool plain = true;
    for (char ch : s) {
        if (std::strchr("*?[]{}'\"\\", ch) || static_cast<unsigned char>(ch) < 0x20) plain = false;
    }
    if (plain) return s;
    fs::path links = scratch_ / "in";
    fs::create_directories(links);
    fs::path link = links / ("input" + std::to_string(link_count_++) + abs.extension().string());
    // The extension keeps the engine's format detection; it may itself hold
    // special characters, so keep only safe ones.
    std::string ext = abs.extension().string();
    for (char ch : ext)
        if (std::strchr("*?[]{}'\"\\", ch)) {
            link = links / ("input" + std::to_string(link_count_) + ".dat");
            break;
        }
    fs::create_symlink(abs, link, ec);
    if (ec) throw EngineError("无法读取文件: " + s + " (" + text::system_error_text(ec.value()) + ")");
    return link.string();
}

} // namespace tally::engine

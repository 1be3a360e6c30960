#pragma once
#include "engine/result.h"
#include "engine/value.h"
#include "io/arrow_abi.h"

#include <duckdb.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tally::engine {

// Called about every 20 ms on the calling thread while a long statement runs
// (the statement itself runs on a worker thread), so the caller can let its
// windows repaint. The statement is never run concurrently with another one
// of the same connection.
using StepCallback = std::function<void()>;

struct SharedDatabase;

struct ConnectionOptions {
    // 0 = operation_memory_limit() (engine/memory_limit.h), for all
    // connections of these options together.
    uint64_t memory_limit_bytes = 0;
    // 0 = all cores, at most one per 128 MiB of the memory limit
    // (engine/memory_limit.h).
    int threads = 0;
};

// A private in-memory catalog with one connection: each operation opens its
// own. The connections of one set of options share one engine database for
// the life of the process (opening one costs tens of milliseconds), with its
// memory cap, threads and spill folder; the tables a connection makes are its
// own and go with it; a setting (SET) is the database's, seen by all of them.
// Extension auto-install/auto-load are off. The project's
// scalar functions (strict float parsing, exact rounding) are registered on
// the database.
class Connection {
  public:
    explicit Connection(const ConnectionOptions& opts = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with bound parameters (? placeholders) and returns the
    // whole result. With a step callback the caller's thread calls it while the
    // statement runs.
    Result query(const std::string& sql, const std::vector<Value>& params = {},
                 const StepCallback& on_step = {});
    // Runs one statement and hands its result over chunk by chunk (a few
    // thousand rows each), for results too large to hold whole.
    void stream(const std::string& sql, const std::vector<Value>& params,
                const std::function<void(const Result& chunk)>& on_chunk, const StepCallback& on_step = {});
    // A read-only view of one chunk of a streamed result: texts are seen in
    // place, without copying.
    class ChunkView {
      public:
        size_t row_count() const { return rows_; }
        size_t column_count() const { return columns_.size(); }
        const std::string& column_name(size_t c) const { return columns_[c].name; }
        bool is_null(size_t row, size_t col) const;
        bool is_text(size_t col) const { return columns_[col].text; }
        // A text cell (is_text) in place; valid during the callback only.
        std::string_view text(size_t row, size_t col) const;
        Value value(size_t row, size_t col) const;
        // Appends row `row` as one CSV line ("\n" included), each field as
        // the CSV writer writes it.
        void append_csv_row(std::string& out, size_t row) const;

      private:
        friend class Connection;
        struct Column {
            std::string name;
            int type = 0;
            bool text = false;
            void* data = nullptr;
            uint64_t* validity = nullptr;
        };
        std::vector<Column> columns_;
        size_t rows_ = 0;
    };
    void stream_chunks(const std::string& sql, const std::vector<Value>& params,
                       const std::function<void(const ChunkView& chunk)>& on_chunk,
                       const StepCallback& on_step = {});

    // Like stream_chunks, for results whose rows take long to handle: `work`
    // runs on several worker threads at once, one call per chunk (numbered in
    // result order from 0), and `done` is called on the calling thread with
    // each number in result order once its work has finished. A few chunks
    // are held at a time. The first exception thrown by either is passed on.
    void stream_chunks_in_parallel(const std::string& sql, const std::vector<Value>& params,
                                   const std::function<void(const ChunkView& chunk, size_t index)>& work,
                                   const std::function<void(size_t index)>& done,
                                   const StepCallback& on_step = {});

    // Same, for statements whose result is not needed.
    void execute(const std::string& sql, const std::vector<Value>& params = {},
                 const StepCallback& on_step = {});

    // A path that the engine can be given for reading exactly this local
    // file: absolute, with no glob characters and no remote scheme. Files whose
    // absolute path needs it are reached through a link in a private folder.
    // Fails with EngineError when the file does not exist.
    std::string input_path(const std::filesystem::path& file);

    // Makes an Arrow stream scannable as the view `name` (once). The stream
    // must outlive every statement that reads the view.
    void register_arrow_stream(const std::string& name, ::ArrowArrayStream* stream);

    // The private temporary folder of this connection (removed on destruction).
    const std::filesystem::path& scratch_dir() const { return scratch_; }

    duckdb_connection raw() const { return con_; }

  private:
    static ChunkView chunk_columns(duckdb_result& result);
    static void point_at(ChunkView& view, duckdb_data_chunk chunk);

    std::shared_ptr<SharedDatabase> shared_; // the database, kept open while this lives
    duckdb_database db_ = nullptr;
    duckdb_connection con_ = nullptr;
    std::string catalog_;
    std::filesystem::path scratch_;
    int link_count_ = 0;
};

} // namespace tally::engine

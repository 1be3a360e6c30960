#include "tools/csv_copy.h"

#include "io/csv_record_stream.h"
#include "io/csv_writer.h"
#include "prepare/dataset_paths.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tally::tools {

namespace {

// A record batch of the reader, released when done with.
class Batch {
  public:
    Batch() = default;
    Batch(Batch&& other) noexcept : array_(other.array_) { other.array_.release = nullptr; }
    Batch& operator=(Batch&& other) noexcept
    {
        if (this != &other) {
            reset();
            array_ = other.array_;
            other.array_.release = nullptr;
        }
        return *this;
    }
    ~Batch() { reset(); }

    ArrowArray* out() { return &array_; }
    bool empty() const { return array_.release == nullptr; }
    int64_t rows() const { return array_.length; }

    std::optional<std::string_view> field(size_t col, int64_t row) const
    {
        const ArrowArray* c = array_.children[col];
        const int64_t r = row + c->offset;
        const auto* valid = static_cast<const uint8_t*>(c->buffers[0]);
        if (valid && !(valid[r / 8] & (1u << (r % 8)))) return std::nullopt;
        const auto* offsets = static_cast<const int32_t*>(c->buffers[1]);
        const auto* data = static_cast<const char*>(c->buffers[2]);
        return std::string_view(data + offsets[r], size_t(offsets[r + 1] - offsets[r]));
    }

  private:
    void reset()
    {
        if (array_.release) array_.release(&array_);
        array_.release = nullptr;
    }
    ArrowArray array_{};
};

struct Formatted {
    std::string text;
    uint64_t rows = 0;
};

class Pipeline {
  public:
    Pipeline(const CopyJob& job, io::CsvWriter& out)
        : job_(job), out_(out), columns_(job.header.size()),
          workers_(std::max(2u, std::thread::hardware_concurrency() / 2))
    {
    }

    uint64_t run()
    {
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < workers_; ++i)
            threads.emplace_back([this] { guarded([this] { format_batches(); }); });
        threads.emplace_back([this] { guarded([this] { write_batches(); }); });
        guarded([this] { read_batches(); });
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reading_done_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads)
            t.join();
        if (failure_) std::rethrow_exception(failure_);
        return rows_written_;
    }

  private:
    void guarded(const std::function<void()>& work)
    {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stopping_ = true;
            changed_.notify_all();
        }
    }

    // Batches in flight (read, not yet written) are bounded, and so is memory.
    size_t max_in_flight() const { return size_t(workers_) + 2; }

    void read_batches()
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < columns_; ++i)
            names.push_back("c" + std::to_string(i));
        for (const auto& source : job_.sources) {
            try {
                read_source(source, names);
            } catch (const std::exception& e) {
                // With several inputs the message says which one failed.
                if (job_.sources.size() < 2) throw;
                throw std::runtime_error(std::string(e.what()) + "\n文件: " + prepare::utf8_of(source.file));
            }
            if (stopped()) return;
        }
    }

    bool stopped()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    void read_source(const CopySource& source, const std::vector<std::string>& names)
    {
        io::CsvRecordStream stream(source.file, source.field_count, source.positions, names,
                                   io::CsvRecordStream::kPieceBytes,
                                   io::CsvRecordStream::BlankLines::OneColumnNull);
        ArrowArrayStream* s = stream.arrow_stream();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || read_ - written_ < max_in_flight(); });
                if (stopping_) return;
            }
            Batch batch;
            if (s->get_next(s, batch.out()) != 0) {
                if (stream.failure()) std::rethrow_exception(stream.failure());
                throw std::runtime_error(s->get_last_error(s));
            }
            if (batch.empty()) break;
            std::lock_guard<std::mutex> lock(mutex_);
            todo_.emplace_back(read_++, std::move(batch));
            changed_.notify_all();
        }
    }

    void format_batches()
    {
        RowTest test = job_.test ? job_.test() : RowTest();
        for (;;) {
            std::pair<uint64_t, Batch> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || !todo_.empty() || reading_done_; });
                if (stopping_ || todo_.empty()) return;
                work = std::move(todo_.front());
                todo_.pop_front();
            }
            Formatted out = format(work.second, test);
            work.second = Batch();
            std::lock_guard<std::mutex> lock(mutex_);
            done_.emplace(work.first, std::move(out));
            changed_.notify_all();
        }
    }

    Formatted format(const Batch& batch, const RowTest& test) const
    {
        Formatted out;
        out.text.reserve(size_t(batch.rows()) * columns_ * 12);
        for (int64_t r = 0; r < batch.rows(); ++r) {
            if (test && !test(batch.field(job_.test_column, r))) continue;
            for (size_t c = 0; c < columns_; ++c) {
                if (c > 0) out.text += ',';
                if (auto text = batch.field(c, r)) io::append_csv_text(out.text, *text);
            }
            out.text += '\n';
            ++out.rows;
        }
        return out;
    }

    void write_batches()
    {
        for (;;) {
            Formatted block;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || done_.count(written_) || (reading_done_ && written_ == read_);
                });
                if (stopping_ || !done_.count(written_)) return;
                auto it = done_.find(written_);
                block = std::move(it->second);
                done_.erase(it);
            }
            out_.write_formatted_rows(block.text, block.rows);
            std::lock_guard<std::mutex> lock(mutex_);
            rows_written_ += block.rows;
            ++written_;
            changed_.notify_all();
        }
    }

    const CopyJob& job_;
    io::CsvWriter& out_;
    const size_t columns_;
    const unsigned workers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<uint64_t, Batch>> todo_;
    std::map<uint64_t, Formatted> done_;
    uint64_t read_ = 0;    // batches handed out
    uint64_t written_ = 0; // batches written
    uint64_t rows_written_ = 0;
    bool reading_done_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

} // namespace

uint64_t copy_csv_records(const CopyJob& job, const std::filesystem::path& target)
{
    for (const auto& s : job.sources)
        if (s.positions.size() != job.header.size())
            throw std::logic_error("copy source width differs from the header");
    io::CsvWriter out(target, job.header);
    const uint64_t rows = Pipeline(job, out).run();
    out.commit();
    return rows;
}

} // namespace tally::tools

#pragma once
#include "io/csv_writer.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tally::io {

// Commits finished CSV files on worker threads. A commit waits until the
// file's data is on disk; for an operation that writes many files those
// waits overlap instead of adding up.
class CsvCommitPool {
  public:
    explicit CsvCommitPool(size_t threads = 4);
    // Waits for the commits; a file not committed yet when a commit failed is
    // dropped (its target stays as it was).
    ~CsvCommitPool();
    CsvCommitPool(const CsvCommitPool&) = delete;
    CsvCommitPool& operator=(const CsvCommitPool&) = delete;

    // Hands over a writer whose rows are complete.
    void commit(std::unique_ptr<CsvWriter> writer);
    // Returns when every file handed over is committed; passes the first
    // failure on.
    void wait();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<CsvWriter>> queue_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

} // namespace tally::io

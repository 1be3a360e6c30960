/*
 * Runs a set of worker threads that take handed-over writers from a shared queue and commit them
 * one at a time. One mutex guards the queue, the count of commits in progress and the first
 * failure, and one condition variable wakes both the workers and wait(). wait() returns once the
 * queue is empty and no commit is running. The destructor sets the stop flag, and the workers end
 * only after the queue has drained.
 */
#include "io/csv_commit_pool.h"

namespace tally::io {

CsvCommitPool::CsvCommitPool(size_t threads)
{
    // At least one thread is started, so a pool asked for zero threads still commits.
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i)
        threads_.emplace_back([this] { work(); });
}

CsvCommitPool::~CsvCommitPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void CsvCommitPool::commit(std::unique_ptr<CsvWriter> writer)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_) return; // dropped: the run fails anyway
        queue_.push_back(std::move(writer));
    }
    changed_.notify_all();
}

void CsvCommitPool::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
}

void CsvCommitPool::work()
{
    for (;;) {
        std::unique_ptr<CsvWriter> writer;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // The queue is empty here only when the pool is stopping, so every writer handed over
            // before the destructor ran is still taken.
            if (queue_.empty()) return;
            writer = std::move(queue_.front());
            queue_.pop_front();
            // After a failure, queued writers are destroyed without a commit. The notify lets
            // wait() see the queue empty out.
            if (failure_) {
                writer.reset();
                changed_.notify_all();
                continue;
            }
            ++busy_;
        }
        try {
            writer->commit();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        writer.reset();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        changed_.notify_all();
    }
}

} // namespace tally::io

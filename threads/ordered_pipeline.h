#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tally::threads {

// Work on a long input done in parallel and handed on in input order: a feeder
// thread takes the input items from a source one by one, worker threads turn
// them into outputs at once, and the consumer takes the outputs in input order
// on its own thread by calling next().
//
// At most `window` items are in flight: taken from the source and not yet done
// with by the consumer (an output counts until the consumer asks for the next
// one), so memory stays bounded however long the input is.
//
// A failure of the source or of the work reaches the consumer at its place in
// the order, after the outputs before it; nothing after it is read or worked
// on any more. The consumer stops the pipeline early with stop() or by
// destroying it (as it does when it fails itself); every thread is joined then.
template <class In, class Out> class OrderedPipeline {
  public:
    // The next input, nullopt at the end; called on the feeder thread only.
    using Source = std::function<std::optional<In>()>;
    // Turns the input numbered `index` (from 0, in input order) into its output.
    using Work = std::function<Out(In& item, uint64_t index)>;

    // `make_work` is called here once per worker, so that each worker has a
    // work function (and any state it keeps) of its own.
    OrderedPipeline(unsigned workers, size_t window, Source source, const std::function<Work()>& make_work)
        : source_(std::move(source)), window_(std::max<size_t>(window, 1))
    {
        std::vector<Work> works;
        for (unsigned i = 0; i < std::max(workers, 1u); ++i)
            works.push_back(make_work());
        try {
            threads_.emplace_back([this] { feed(); });
            for (auto& w : works)
                threads_.emplace_back([this, w = std::move(w)] { work(w); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~OrderedPipeline() { stop(); }
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // The next output in input order, nullopt after the last one or once
    // stopped. Throws the failure of the source or of the work in its place,
    // once all outputs before it were taken; the pipeline is stopped then and
    // throws it again on later calls.
    std::optional<Out> next()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (thrown_) std::rethrow_exception(thrown_);
        if (holding_) {
            holding_ = false;
            ++released_;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] {
            return stopping_ || finished_.count(released_) || (feeding_done_ && released_ == fetched_);
        });
        if (stopping_) return std::nullopt;
        auto it = finished_.find(released_);
        if (it == finished_.end()) {
            if (!source_failure_) return std::nullopt;
            thrown_ = source_failure_;
        } else if (it->second.failure) {
            thrown_ = it->second.failure;
        } else {
            std::optional<Out> out = std::move(it->second.output);
            finished_.erase(it);
            holding_ = true;
            return out;
        }
        lock.unlock();
        stop();
        std::rethrow_exception(thrown_);
    }

    // Stops reading and working and joins every thread; outputs not taken
    // are dropped. Called by the consumer; later calls do nothing.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

  private:
    static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

    struct Finished {
        std::optional<Out> output;
        std::exception_ptr failure;
    };

    void feed()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || first_failed_ != kNone || fetched_ - released_ < window_;
                });
                if (stopping_ || first_failed_ != kNone) break;
            }
            std::exception_ptr failure;
            std::optional<In> item = take(failure);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!item) {
                source_failure_ = failure;
                break;
            }
            todo_.emplace_back(fetched_++, std::move(*item));
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        feeding_done_ = true;
        changed_.notify_all();
    }

    // The next input; nullopt at the end and on a failure, which is kept.
    // (The source is called in a function of its own: GCC 12 at -O2 kept the
    // previous input in a local optional that the failed call was to assign.)
    std::optional<In> take(std::exception_ptr& failure)
    {
        try {
            return source_();
        } catch (...) {
            failure = std::current_exception();
            return std::nullopt;
        }
    }

    static Finished run(const Work& work, In& item, uint64_t index)
    {
        try {
            return Finished{work(item, index), nullptr};
        } catch (...) {
            return Finished{std::nullopt, std::current_exception()};
        }
    }

    void work(const Work& work)
    {
        for (;;) {
            std::optional<std::pair<uint64_t, In>> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || !todo_.empty() || feeding_done_; });
                if (stopping_ || todo_.empty()) return;
                job.emplace(std::move(todo_.front()));
                todo_.pop_front();
                if (job->first > first_failed_) continue; // never taken
            }
            const uint64_t index = job->first;
            Finished done = run(work, job->second, index);
            job.reset(); // the input goes before its output is handed on
            std::lock_guard<std::mutex> lock(mutex_);
            if (done.failure) first_failed_ = std::min(first_failed_, index);
            finished_.emplace(index, std::move(done));
            changed_.notify_all();
        }
    }

    Source source_;
    const size_t window_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<uint64_t, In>> todo_; // read, waiting for a worker
    std::map<uint64_t, Finished> finished_;    // worked on, waiting for the consumer
    uint64_t fetched_ = 0;                     // items taken from the source
    uint64_t released_ = 0;                    // outputs the consumer is done with
    uint64_t first_failed_ = kNone;            // the first item whose work failed
    bool holding_ = false;                     // the consumer has output released_
    bool feeding_done_ = false;
    bool stopping_ = false;
    std::exception_ptr source_failure_;
    std::exception_ptr thrown_;
    std::vector<std::thread> threads_;
};

} // namespace tally::threads

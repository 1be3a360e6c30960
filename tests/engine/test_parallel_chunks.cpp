/*
 * Checks stream_chunks_in_parallel, which hands each chunk with its index to a work callback that
 * may run on several chunks at once, then calls a done callback per index. OrderedRun stores each
 * chunk's values under a mutex by index, and the done callback appends them, so the result shows
 * whether the done calls come in index order and cover every row. The tests cover result order, an
 * empty result, and a failure thrown from either callback.
 */
#include "engine/connection.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

using namespace tally::engine;

namespace {

// Runs `sql` (one BIGINT column) through stream_chunks_in_parallel; `done`
// appends each chunk's values in the order it is handed over.
struct OrderedRun {
    // Guards worked and values, which the work callbacks fill from concurrent calls.
    std::mutex mutex;
    // Values of each chunk, keyed by chunk index until its done callback moves them into values.
    std::map<size_t, std::vector<int64_t>> worked;
    std::vector<int64_t> values;
    std::vector<size_t> done_order;

    // A fail index of -1 never matches, so by default neither callback throws.
    void run(Connection& con, const std::string& sql, int fail_work_at = -1, int fail_done_at = -1)
    {
        con.stream_chunks_in_parallel(
            sql, {},
            [&](const Connection::ChunkView& chunk, size_t index) {
                // Throws on the chosen chunk before it stores anything, so that index never
                // appears in worked.
                if (int(index) == fail_work_at) throw std::runtime_error("work failed");
                std::vector<int64_t> out;
                for (size_t r = 0; r < chunk.row_count(); ++r)
                    out.push_back(std::get<int64_t>(chunk.value(r, 0)));
                std::lock_guard<std::mutex> lock(mutex);
                worked[index] = std::move(out);
            },
            [&](size_t index) {
                // Throws before recording the index, so done_order holds only the chunks finished
                // before the failure.
                if (int(index) == fail_done_at) throw std::runtime_error("done failed");
                done_order.push_back(index);
                std::lock_guard<std::mutex> lock(mutex);
                values.insert(values.end(), worked[index].begin(), worked[index].end());
            });
    }
};

} // namespace

TEST(ParallelChunks, EveryRowIsHandedOverInResultOrder)
{
    Connection con;
    OrderedRun run;
    // Descending order makes the expected value at position i equal to 299999 - i, so any
    // out-of-order chunk is caught.
    run.run(con, "SELECT i FROM range(300000) t(i) ORDER BY i DESC");
    ASSERT_EQ(run.values.size(), 300000u);
    for (size_t i = 0; i < run.values.size(); ++i)
        ASSERT_EQ(run.values[i], int64_t(299999 - i)) << i;
    // done was called for 0, 1, 2, … in turn, whatever order the work finished in.
    for (size_t i = 0; i < run.done_order.size(); ++i)
        ASSERT_EQ(run.done_order[i], i);
    EXPECT_GT(run.done_order.size(), 10u); // many chunks, so several were worked on at once
}

TEST(ParallelChunks, AnEmptyResultCallsNothing)
{
    Connection con;
    OrderedRun run;
    // No row matches, so neither callback may run even once.
    run.run(con, "SELECT i FROM range(10) t(i) WHERE i > 100");
    EXPECT_TRUE(run.done_order.empty());
    EXPECT_TRUE(run.worked.empty());
}

TEST(ParallelChunks, AFailureOfEitherSideIsPassedOnAndStopsTheHandingOver)
{
    for (const bool in_work : {true, false}) {
        SCOPED_TRACE(in_work ? "work" : "done");
        Connection con;
        OrderedRun run;
        try {
            run.run(con, "SELECT i FROM range(300000) t(i) ORDER BY i", in_work ? 5 : -1, in_work ? -1 : 5);
            FAIL() << "no failure passed on";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), in_work ? "work failed" : "done failed");
        }
        // Failing at index 5 leaves at most chunks 0 to 4 recorded as done.
        ASSERT_LE(run.done_order.size(), 5u);
        for (size_t i = 0; i < run.done_order.size(); ++i)
            EXPECT_EQ(run.done_order[i], i);
        // The connection is still usable.
        EXPECT_EQ(*con.query("SELECT 42::BIGINT").int64(0, 0), 42);
    }
}

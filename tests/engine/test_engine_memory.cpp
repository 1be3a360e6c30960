// The engine's memory limit and threads, results handed over as they are
// made, and a full disk under the engine's temporary folder.
#include "engine/connection.h"
#include "engine/engine_error.h"
#include "engine/memory_limit.h"
#include "support/full_folder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace tally::engine;
using tally::test::FullFolder;
using tally::test::TempDir;
using tally::test::TemporaryFolderAt;

namespace {

constexpr uint64_t kMiB = 1ull << 20, kGiB = 1ull << 30;

// The process's resident memory now.
uint64_t resident_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            uint64_t kib = 0;
            status >> kib;
            return kib << 10;
        }
        std::getline(status, key);
    }
    return 0;
}

// Restores the machine's limit (and TMPDIR) when a test is done.
class EngineMemory : public ::testing::Test {
  protected:
    void TearDown() override
    {
        set_operation_memory_limit(0);
        set_engine_thread_cap(0);
    }
};

} // namespace

TEST_F(EngineMemory, ASmallerMachineGetsAProportionallyLowerLimit)
{
    const struct {
        uint64_t machine, full, share;
    } cases[] = {
        {64 * kGiB, kGiB, kGiB},
        {16 * kGiB, kGiB, kGiB},
        {8 * kGiB, kGiB, kGiB},
        {4 * kGiB, kGiB, 512 * kMiB},
        {2 * kGiB, kGiB, 256 * kMiB},
        {4 * kGiB, 1500 * kMiB, 750 * kMiB},
        {6 * kGiB, 1500 * kMiB, 1125 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.machine / kMiB) + " MiB");
        EXPECT_EQ(machine_share(c.full, c.machine), c.share);
    }
    EXPECT_EQ(operation_memory_limit(), machine_share(kGiB, machine_memory()));
    set_operation_memory_limit(300 * kMiB);
    EXPECT_EQ(operation_memory_limit(), 300 * kMiB);
}

TEST_F(EngineMemory, EachThreadHasRoomOfItsOwn)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(threads_within(16 * kMiB), 1);
    EXPECT_EQ(threads_within(256 * kMiB), std::min(2, cores));
    EXPECT_EQ(threads_within(kGiB), std::min(8, cores));
    set_operation_memory_limit(256 * kMiB);
    Connection con;
    EXPECT_EQ(*con.query("SELECT current_setting('memory_limit')").text(0, 0), "256.0 MiB");
    EXPECT_EQ(*con.query("SELECT current_setting('threads')::VARCHAR").text(0, 0),
              std::to_string(std::min(2, cores)));

    // A cap holds below both, for databases opened after it.
    set_engine_thread_cap(1);
    EXPECT_EQ(threads_within(kGiB), 1);
    Connection capped;
    EXPECT_EQ(*capped.query("SELECT current_setting('threads')::VARCHAR").text(0, 0), "1");
    set_engine_thread_cap(0);
    EXPECT_EQ(threads_within(kGiB), std::min(8, cores));
}

TEST_F(EngineMemory, AResultLargerThanTheLimitIsHandedOverAsItIsMade)
{
    // Over half a gigabyte of rows through a connection of 64 MiB: held
    // whole, they would be in the process's memory while they are handed over.
    set_operation_memory_limit(64 * kMiB);
    Connection con;
    uint64_t rows = 0, bytes = 0, resident_then = 0;
    con.stream_chunks("SELECT i, repeat('x', 100) || i AS t FROM range(5000000) t(i)", {},
                      [&](const Connection::ChunkView& chunk) {
                          for (size_t r = 0; r < chunk.row_count(); ++r)
                              bytes += chunk.text(r, 1).size();
                          rows += chunk.row_count();
                          if (rows > 4000000 && !resident_then) resident_then = resident_bytes();
                      });
    EXPECT_EQ(rows, 5000000u);
    EXPECT_GT(bytes, 500000000u);
    EXPECT_LT(resident_then, 300 * kMiB);
}

TEST_F(EngineMemory, AFailureWhileTheRowsAreMadeReachesTheCaller)
{
    Connection con;
    size_t chunks = 0;
    try {
        con.stream(
            "SELECT strict_float(CASE WHEN i = 50000 THEN 'x' ELSE '1' END, 'c') AS f FROM range(60000) t(i)",
            {}, [&](const Result&) { ++chunks; });
        FAIL() << "no failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()), "列 c 中的值无法转换为数字: x");
    }
}

TEST_F(EngineMemory, AFullDiskUnderTheTemporaryFolderIsNamed)
{
    TempDir dir;
    FullFolder full(dir.path() / "tmp", 256 << 10);
    if (!full.ok()) GTEST_SKIP() << "a small file system cannot be mounted here";
    // The temporary folder is where TMPDIR says when a database opens; a new
    // limit opens a new database.
    TemporaryFolderAt temporary(full.path());
    set_operation_memory_limit(96 * kMiB);
    Connection con;
    const std::string root = con.scratch_dir().parent_path().string();
    ASSERT_EQ(root.rfind(full.path().string() + "/tally-engine-", 0), 0u) << root;
    const std::string cases[] = {
        // Spilled to the engine's temporary files.
        "SELECT count(*) FROM (SELECT i % 20000000 AS k, count(*) FROM range(40000000) t(i) GROUP BY k)",
        // A file the program has the engine write into its folder.
        "COPY (SELECT i, repeat('x', 100) AS t FROM range(1000000) t(i)) TO '" +
            (con.scratch_dir() / "rows.parquet").string() + "' (FORMAT parquet)",
    };
    for (const auto& sql : cases) {
        SCOPED_TRACE(sql);
        try {
            con.execute(sql);
            FAIL() << "no failure";
        } catch (const TemporarySpaceError& e) {
            EXPECT_EQ(std::string(e.what()), "计算所需的临时文件无法写入 " + root + ": 磁盘空间不足");
        }
    }
}

/*
 * Tests the engine layer over DuckDB: the helpers that build SQL text, a Connection's statements
 * with bound values and typed Result access, and where each connection's tables live. The
 * program's own SQL functions (strict_float, strict_datetime, round2 and the first-in-order and
 * null-ignoring sum helpers) are checked both from C++ and inside SQL, including the exact text of
 * their failures. Later tests cover the optional step callback that runs while a statement
 * executes and the two streaming calls that hand rows over chunk by chunk. Each test opens its own
 * Connection, and the step test resets the one global counter it shares with the engine function
 * it registers.
 */
#include "engine/connection.h"
#include "engine/engine_error.h"
#include "engine/functions.h"
#include "engine/sql_text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace tally::engine;
using tally::test::TempDir;
using tally::test::write_file;

TEST(SqlText, QuotesIdentifiersAndLiterals)
{
    // An embedded double quote is doubled and the whole name wrapped in double quotes, so a"b
    // becomes "a""b" and can never close the identifier early.
    EXPECT_EQ(quote_ident("a\"b"), "\"a\"\"b\"");
    // Literals get the same treatment with single quotes: it's becomes 'it''s'.
    EXPECT_EQ(quote_literal("it's"), "'it''s'");
    EXPECT_EQ(ident_list({"x", "y z"}), "\"x\", \"y z\"");
    // A count of zero gives an empty string rather than a lone "?", so a statement with no values
    // can still be built with it.
    EXPECT_EQ(placeholders(3), "?, ?, ?");
    EXPECT_EQ(placeholders(0), "");
}

TEST(Connection, HostileNamesAndValuesRoundTrip)
{
    Connection con;
    // Each name carries something that would break naive SQL text: a quote, a statement-ending
    // injection, CJK text with a space, a percent sign and a comma.
    const std::vector<std::string> names = {"a\"b", "x'); DROP TABLE t; --", "收费 数量", "100%", "a,b"};
    std::string cols;
    for (size_t i = 0; i < names.size(); ++i)
        cols += (i ? ", " : "") + quote_ident(names[i]) + " VARCHAR";
    con.execute("CREATE TABLE t (" + cols + ")");
    // The values are bound as parameters, not pasted into the SQL, so "?" and "%_" arrive as plain
    // text and the last one as SQL NULL.
    std::vector<Value> vals = {std::string("'; SELECT 1; --"), std::string("?"), std::string("中文"),
                               std::string("%_"), Null{}};
    con.execute("INSERT INTO t VALUES (" + placeholders(vals.size()) + ")", vals);
    Result r = con.query("SELECT " + ident_list(names) + " FROM t");
    ASSERT_EQ(r.row_count(), 1u);
    // The column names must come back exactly as given, which proves quote_ident round-trips them.
    EXPECT_EQ(r.column_names(), names);
    // The bound stops one short of the end because the last value is Null, which has no string to
    // compare and is checked on its own below.
    for (size_t c = 0; c + 1 < vals.size(); ++c)
        EXPECT_EQ(r.text(0, c), std::get<std::string>(vals[c]));
    EXPECT_FALSE(r.text(0, 4).has_value());
}

TEST(Connection, TypedAccessAndErrors)
{
    Connection con;
    Result r = con.query("SELECT 42::BIGINT AS i, 1.5::FLOAT AS f, 2.25::DOUBLE AS d, 'x' AS s, "
                         "TIMESTAMP '2024-03-01 08:30:05' AS ts, NULL::VARCHAR AS n");
    EXPECT_EQ(r.int64(0, 0), 42);
    EXPECT_EQ(r.real32(0, 1), 1.5f);
    EXPECT_EQ(r.real(0, 2), 2.25);
    EXPECT_EQ(r.column_type(1), "FLOAT");
    // Timestamps come back as microseconds since the Unix epoch: 2024-03-01 is 19783 days after
    // 1970-01-01, and 19783 × 86400 + 8:30:05 (30605 s) = 1709281805 s, times 10^6.
    EXPECT_EQ(std::get<Timestamp>(r.at(0, 4)).micros, 1709281805000000LL);
    // A NULL reads as an empty optional, not as an error.
    EXPECT_FALSE(r.text(0, 5));
    // Asking for text from a BIGINT column throws instead of converting the number.
    EXPECT_THROW(r.text(0, 0), EngineError);
    try {
        con.query("SELECT * FROM no_such_table");
        FAIL();
    } catch (const EngineError& e) {
        // The error text must name the missing table, so the engine's message is passed on rather
        // than replaced.
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos);
    }
    // One placeholder with no values bound is an error, not an implicit NULL.
    EXPECT_THROW(con.query("SELECT ?", {}), EngineError);
}

TEST(Connection, ExtensionsAreNeverFetchedOrAutoloaded)
{
    Connection con;
    // Both settings read back as false, so a statement can never make the engine download or load
    // an extension by itself.
    Result r = con.query("SELECT current_setting('autoinstall_known_extensions')::VARCHAR, "
                         "current_setting('autoload_known_extensions')::VARCHAR");
    EXPECT_EQ(r.text(0, 0), "false");
    EXPECT_EQ(r.text(0, 1), "false");
}

TEST(Connection, TablesAreEachConnectionsOwnAndGoWithIt)
{
    auto databases = [](Connection& con) {
        // Counts the non-internal databases attached to a connection; run on a lone probe first to
        // get the baseline, then compared again at the end.
        return *con.query("SELECT count(*)::BIGINT FROM duckdb_databases() WHERE NOT internal").int64(0, 0);
    };
    int64_t alone = 0;
    {
        Connection probe;
        alone = databases(probe);
    }
    {
        // Open side by side, on threads of their own: the same names, no clash.
        Connection a, b;
        a.execute("CREATE TABLE t AS SELECT 1 AS v");
        // The second table is made from another thread; both connections use the name t, and each
        // must keep its own value.
        std::thread other([&] { b.execute("CREATE TABLE t AS SELECT 2 AS v"); });
        other.join();
        a.execute("CREATE TEMP TABLE k AS SELECT 3 AS v");
        EXPECT_EQ(*a.query("SELECT v::BIGINT FROM t").int64(0, 0), 1);
        EXPECT_EQ(*b.query("SELECT v::BIGINT FROM t").int64(0, 0), 2);
        // A TEMP table belongs to the connection that made it, so b cannot see k.
        EXPECT_THROW(b.query("SELECT * FROM k"), EngineError);
    }
    Connection later;
    later.execute("CREATE TABLE t AS SELECT 4 AS v");
    EXPECT_EQ(*later.query("SELECT count(*)::BIGINT FROM t").int64(0, 0), 1);
    // With a and b closed, a new connection sees the same number of databases as the lone probe
    // did, so closing a connection removes its catalog.
    EXPECT_EQ(databases(later), alone) << "a closed connection's tables stay behind";
}

TEST(Connection, ADatabaseThatRefusesTheTeardownIsReplaced)
{
    // Connections share one database; one that a fatal engine error has
    // invalidated refuses every statement, the teardown's too. The teardown is
    // made to fail here by taking its private catalog away first.
    auto has_marker = [](Connection& con) {
        // Looks for the marker table in the database named memory, which every connection shares.
        return *con.query("SELECT count(*)::BIGINT FROM duckdb_tables() WHERE database_name = 'memory' "
                          "AND table_name = 'shared_marker'")
                    .int64(0, 0) == 1;
    };
    {
        Connection a;
        // Written into memory.main by a connection that then closes, so the marker outlives it.
        a.execute("CREATE TABLE memory.main.shared_marker AS SELECT 1 AS v");
    }
    {
        Connection b;
        ASSERT_TRUE(has_marker(b)) << "connections share one database";
        const std::string own = *b.query("SELECT current_database()").text(0, 0);
        // Moves the default away from the connection's own catalog before detaching it, so the
        // DETACH names a database not in use.
        b.execute("USE memory");
        b.execute("DETACH " + quote_ident(own));
    }
    Connection c;
    // The marker is gone for the next connection, so the shared database that refused b's teardown
    // was dropped and replaced with a fresh one.
    EXPECT_FALSE(has_marker(c)) << "the refusing database was kept";
    c.execute("CREATE TABLE t AS SELECT 1 AS v");
    EXPECT_EQ(*c.query("SELECT count(*)::BIGINT FROM t").int64(0, 0), 1);
}

TEST(Connection, InputPathNamesExactlyThatFile)
{
    TempDir dir;
    // "plain[1].csv" is a glob that would match "plain1.csv".
    write_file(dir / "plain1.csv", "v\nwrong\n");
    // The names hold glob brackets, stars, question marks, braces, a quote, a space, CJK with
    // percent and hash, and a backslash; each must be read as exactly that file.
    const std::vector<std::string> names = {"plain[1].csv", "star*.csv",      "q?.csv",
                                            "{a,b}.csv",    "it's.csv",       "blank name.csv",
                                            "中文%#.csv",   "back\\slash.csv"};
    Connection con;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string marker = "file" + std::to_string(i);
        // Each file holds its own marker, so reading any other file (such as plain1.csv for
        // plain[1].csv) shows up as a wrong value.
        write_file(dir / names[i], "v\n" + marker + "\n");
        Result r = con.query("SELECT v FROM read_csv(?, all_varchar=true, header=true)",
                             {con.input_path(dir / names[i])});
        ASSERT_EQ(r.row_count(), 1u);
        EXPECT_EQ(r.text(0, 0), marker);
    }
    // A missing file, a URL and a folder are refused before any statement runs.
    EXPECT_THROW(con.input_path(dir / "missing.csv"), EngineError);
    EXPECT_THROW(con.input_path("http://example.invalid/x.csv"), EngineError);
    EXPECT_THROW(con.input_path(dir.path()), EngineError); // a folder is not a file
}

TEST(StrictFloat, Grammar)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"12", true, 12.f},   {"-12.5", true, -12.5f}, {"+5", true, 5.f},
        {"1.", true, 1.f},    {".5", true, .5f},       {"1e3", true, 1000.f},
        {"1E-2", true, .01f}, {"0", true, 0.f},        {"12.3456", true, 12.3456f},
        {"1e-60", true, 0.f}, {"", false, 0},          {" 12", false, 0},
        {"12 ", false, 0},    {"1-2", false, 0},       {"--", false, 0},
        {".", false, 0},      {"1.2.3", false, 0},     {"inf", false, 0},
        {"nan", false, 0},    {"1e", false, 0},        {"e5", false, 0},
        {"12元", false, 0},   {"1,5", false, 0},       {"0x10", false, 0},
        {"1e60", false, 0},   {"-", false, 0},         {"+", false, 0},
        {"１２", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_strict_float(c.text);
        // ASSERT rather than EXPECT, so a case that wrongly fails to parse never reaches the
        // dereference below.
        ASSERT_EQ(r.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*r, c.value);
        }
    }
    // Correctly rounded straight to float, not via double.
    EXPECT_EQ(parse_strict_float("1.00000005960464477539062499"), 1.0f);
    EXPECT_EQ(parse_strict_float("1.00000005960464477539062501"), std::nextafter(1.0f, 2.0f));
}

TEST(Round2, HalfToEvenOnTheStoredValue)
{
    struct Case {
        double in, out;
    } doubles[] = {
        {0.125, 0.12}, {0.375, 0.38},   {12.3456, 12.35},   {115.815, 115.81}, {2.675, 2.67},
        {1.005, 1.0},  {-0.125, -0.12}, {-12.3456, -12.35}, {0.0, 0.0},        {100000000.0, 100000000.0},
        {0.625, 0.62}, {0.875, 0.88},   {1e20, 1e20},       {5e-324, 0.0},     {99.995, 100.0},
        {1.115, 1.11},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(round2_half_even(c.in), c.out);
    }
    struct FCase {
        float in, out;
    } floats[] = {
        {0.125f, 0.12f},   {0.375f, 0.38f}, {12.3456f, 12.35f},        {-0.625f, -0.62f},
        {13.456f, 13.46f}, {1.0f, 1.0f},    {123456.785f, 123456.78f},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(round2_half_even(c.in), c.out);
    }
    // NaN passes through unchanged.
    EXPECT_TRUE(std::isnan(round2_half_even(std::nan(""))));
}

TEST(EngineFunctions, StrictFloatAndRound2InSql)
{
    Connection con;
    // The second argument of strict_float is the column name used in its error messages; round2
    // keeps FLOAT for a FLOAT argument and DOUBLE for a DOUBLE one.
    Result r = con.query("SELECT strict_float(x, 'c') AS f, round2(strict_float(x, 'c')) AS r, "
                         "round2(CAST(x AS DOUBLE)) AS d FROM (VALUES ('0.125'), ('12.3456'), (NULL)) v(x)");
    EXPECT_EQ(r.column_type(0), "FLOAT");
    EXPECT_EQ(r.column_type(1), "FLOAT");
    EXPECT_EQ(r.column_type(2), "DOUBLE");
    EXPECT_EQ(r.real32(0, 1), 0.12f);
    EXPECT_EQ(r.real32(1, 1), 12.35f);
    EXPECT_EQ(r.real(0, 2), 0.12);
    // The NULL row gives NULL from both strict_float and round2 rather than an error.
    EXPECT_FALSE(r.real32(2, 0));
    EXPECT_FALSE(r.real32(2, 1));
    try {
        // The first row parses and the second does not, so the failure must name both the column
        // label and the value that failed.
        con.query("SELECT strict_float(x, '收费单价') FROM (VALUES ('1'), ('1-2')) v(x)");
        FAIL();
    } catch (const EngineError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("收费单价"), std::string::npos) << m;
        EXPECT_NE(m.find("1-2"), std::string::npos) << m;
    }
}

TEST(EngineFunctions, StrictDatetimeNamesTheSameInstantAsTheEnginesReading)
{
    Connection con;
    // Every day of the years allowed, at a time of day that moves through the
    // clock, written padded and unpadded.
    Result r = con.query(
        "WITH t AS (SELECT TIMESTAMP '1900-01-01 00:00:00' + INTERVAL (i) DAY + INTERVAL (i * 7919 % 86400) "
        "SECOND AS ts FROM range(73049) r(i)) "
        "SELECT count(*) AS n, "
        "count(*) FILTER (WHERE strict_datetime(strftime(ts, '%Y-%m-%d %H:%M:%S'), 'c', 'f') = ts "
        "AND strict_datetime(strftime(ts, '%Y-%-m-%-d %-H:%-M:%-S'), 'c', 'f') = ts) AS same, "
        "CAST(max(ts) AS VARCHAR) AS last FROM t");
    EXPECT_EQ(r.int64(0, 0), 73049);
    EXPECT_EQ(r.int64(0, 1), 73049);
    EXPECT_EQ(r.text(0, 2), "2099-12-31 05:18:32");
    // A NULL input gives NULL, not an error.
    EXPECT_FALSE(con.query("SELECT strict_datetime(NULL, 'c', 'f') AS t").text(0, 0));
}

TEST(EngineFunctions, FailuresOfTheProgramsFunctionsAreItsOwnText)
{
    // Without the engine's label of their kind, as a statement runs at once
    // and step by step.
    Connection con;
    const struct {
        std::string sql, message;
    } cases[] = {
        {"SELECT strict_float(x, '收费单价') FROM (VALUES ('1'), ('1-2')) v(x)",
         "列 收费单价 中的值无法转换为数字: 1-2"},
        {"SELECT strict_datetime(x, '入院时间', '/d/收费.csv') FROM (VALUES ('2024-02-01 08:00:00'), "
         "('2024-02-01 24:00:00')) v(x)",
         "列 入院时间 中的值“2024-02-01 24:00:00”不是日期时间：应为四位数年份的“年-月-日 时:分:秒”，"
         "日期和时间之间恰好一个空格，前后没有空白\n文件: /d/收费.csv"},
    };
    for (const auto& c : cases) {
        for (const bool stepwise : {false, true}) {
            SCOPED_TRACE(c.message + (stepwise ? " stepwise" : ""));
            try {
                if (stepwise)
                    con.query(c.sql, {}, [] {});
                else
                    con.query(c.sql);
                ADD_FAILURE() << "no failure";
            } catch (const EngineError& e) {
                // Compared whole, so any label the engine adds in front of the message makes this
                // fail.
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }
    // The engine's own failures keep its text.
    try {
        con.query("SELECT CAST('x' AS INTEGER) AS i");
        ADD_FAILURE() << "no failure";
    } catch (const EngineError& e) {
        // rfind at position 0 is a prefix test: an engine failure keeps the engine's own
        // "Conversion Error: " label.
        EXPECT_EQ(std::string(e.what()).rfind("Conversion Error: ", 0), 0u) << e.what();
    }
}

TEST(EngineFunctions, FirstInTableOrderAndNullIgnoringSums)
{
    Connection con;
    // Group g has pos 1 with a NULL val and pos 2 with 'b'; group h has pos 0 with 'c'. Every amt
    // in g is NULL, and h has a single 2.5.
    con.execute("CREATE TABLE t AS SELECT * FROM (VALUES (1, 'g', NULL, NULL), (2, 'g', 'b', NULL), "
                "(0, 'h', 'c', 2.5::FLOAT), (3, 'h', 'd', NULL)) v(pos, grp, val, amt)");
    // The first value is taken by smallest pos, not by row order and not skipping NULLs, so g
    // gives NULL and h gives 'c'. The sum gives 0 instead of NULL for a group with only NULL
    // amounts.
    Result r = con.query("SELECT grp, " + sql_first_in_order("val", "pos") + " AS first_val, " +
                         sql_sum0("amt") + " AS total FROM t GROUP BY grp ORDER BY grp");
    ASSERT_EQ(r.row_count(), 2u);
    EXPECT_FALSE(r.text(0, 1)); // the first value of g is null, and stays so
    EXPECT_EQ(r.text(1, 1), "c");
    EXPECT_EQ(r.real(0, 2), 0.0);
    EXPECT_EQ(r.real(1, 2), 2.5);
}

namespace {

// A statement made slow without work: the function wait_for_step(x) returns
// x once the caller's step callback has run (at most after 10 s).
std::atomic<int> steps_seen{0};

void wait_for_step_fn(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output)
{
    // Polls once a millisecond until the step callback has bumped steps_seen or ten seconds have
    // passed; a statement whose callback never runs therefore still ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (steps_seen.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Copies the BIGINT input vector to the output row for row, so the function returns its
    // argument.
    const idx_t n = duckdb_data_chunk_get_size(input);
    const auto* in = static_cast<int64_t*>(duckdb_vector_get_data(duckdb_data_chunk_get_vector(input, 0)));
    auto* out = static_cast<int64_t*>(duckdb_vector_get_data(output));
    for (idx_t r = 0; r < n; ++r)
        out[r] = in[r];
}

void register_wait_for_step(Connection& con)
{
    duckdb_scalar_function f = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(f, "wait_for_step");
    duckdb_logical_type bigint = duckdb_create_logical_type(DUCKDB_TYPE_BIGINT);
    duckdb_scalar_function_add_parameter(f, bigint);
    duckdb_scalar_function_set_return_type(f, bigint);
    duckdb_destroy_logical_type(&bigint);
    duckdb_scalar_function_set_function(f, wait_for_step_fn);
    // Registered on the engine connection that raw() exposes, so only this connection knows the
    // function.
    ASSERT_EQ(duckdb_register_scalar_function(con.raw(), f), DuckDBSuccess);
    duckdb_destroy_scalar_function(&f);
}

} // namespace

TEST(Connection, StepCallbackRunsDuringLongStatements)
{
    Connection con;
    register_wait_for_step(con);
    // steps_seen is global, so it is reset before the statement that waits on it.
    steps_seen = 0;
    // The argument comes from a table, so the engine cannot compute it while preparing.
    Result r =
        con.query("SELECT wait_for_step(i::BIGINT) AS s FROM range(1) t(i)", {}, [&] { ++steps_seen; });
    EXPECT_EQ(r.row_count(), 1u);
    EXPECT_GT(steps_seen.load(), 0);
    // A failure in step-wise mode still carries the engine's text.
    EXPECT_THROW(con.query("SELECT strict_float('x', 'c')", {}, [] {}), EngineError);
}

TEST(Connection, StreamHandsOverEveryRowInChunks)
{
    Connection con;
    size_t rows = 0, chunks = 0;
    int64_t sum = 0;
    // ORDER BY keeps the rows in order as they are streamed; each call gets one chunk as its own
    // Result.
    con.stream("SELECT i::BIGINT AS i FROM range(10000) t(i) ORDER BY i", {}, [&](const Result& c) {
        ++chunks;
        for (size_t r = 0; r < c.row_count(); ++r)
            sum += *c.int64(r, 0);
        rows += c.row_count();
    });
    EXPECT_EQ(rows, 10000u);
    EXPECT_GT(chunks, 1u);
    // The sum of 0 through 9999 is 10000 × 9999 / 2 = 49995000, so every row arrived exactly once.
    EXPECT_EQ(sum, 10000LL * 9999 / 2);
}

TEST(Connection, ChunkViewsSeeTextsInPlace)
{
    Connection con;
    std::vector<std::string> texts;
    std::vector<Value> numbers;
    size_t nulls = 0;
    // For i from 0 to 4999, i % 3 = 0 holds for 0, 3, … 4998, that is 1667 rows, which leaves 3333
    // texts.
    con.stream_chunks("SELECT CASE WHEN i % 3 = 0 THEN NULL ELSE 'long text number ' || i END AS t, "
                      "i::FLOAT AS f FROM range(5000) t(i) ORDER BY i",
                      {}, [&](const Connection::ChunkView& chunk) {
                          EXPECT_EQ(chunk.column_name(0), "t");
                          EXPECT_TRUE(chunk.is_text(0));
                          EXPECT_FALSE(chunk.is_text(1));
                          for (size_t r = 0; r < chunk.row_count(); ++r) {
                              if (chunk.is_null(r, 0))
                                  ++nulls;
                              else
                                  texts.emplace_back(chunk.text(r, 0));
                              numbers.push_back(chunk.value(r, 1));
                          }
                      });
    EXPECT_EQ(nulls, 1667u);
    ASSERT_EQ(texts.size(), 3333u);
    EXPECT_EQ(texts[0], "long text number 1");
    EXPECT_EQ(texts.back(), "long text number 4999");
    ASSERT_EQ(numbers.size(), 5000u);
    // A FLOAT column comes back from value() as a float alternative of Value.
    EXPECT_EQ(std::get<float>(numbers[4999]), 4999.0f);
}

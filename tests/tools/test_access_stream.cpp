// The stream between the Access reader program and the program: what the
// writer sends reads back in pieces of any size, and anything that is not a
// well-formed stream is refused.
#include "tools/access_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace tally::tools;

namespace {

// The parser's calls as lines of text.
struct Recorder {
    // Each sink callback appends one line, so the expected sequences can compare callback order
    // and content in one vector.
    std::vector<std::string> calls;
    AccessTableSink sink()
    {
        AccessTableSink s;
        s.begin_table = [this](const std::string& n) { calls.push_back("begin " + n); };
        s.columns = [this](const std::vector<std::string>& names) {
            std::string line = "columns";
            for (const auto& n : names)
                line += " " + n;
            calls.push_back(line);
        };
        // A null field prints as "null" and any other field prints in brackets. The expected lines
        // show a bytes field arriving as uppercase hex, so {0x00, 0xAB, 0x10} becomes [00AB10].
        s.row = [this](const std::vector<std::optional<std::string_view>>& fields) {
            std::string line = "row";
            for (const auto& f : fields)
                line += f ? " [" + std::string(*f) + "]" : std::string(" null");
            calls.push_back(line);
        };
        s.end_table = [this] { calls.push_back("end"); };
        s.fail_table = [this](const std::string& r) { calls.push_back("fail " + r); };
        return s;
    }
};

// What a writer sends, read back from a pipe.
template <typename F> std::string written(F&& send)
{
    // The writer is destroyed before the write end is closed, so everything it holds reaches the
    // pipe. The read only starts afterwards, so the whole stream has to fit in the pipe's buffer,
    // or the writer would block.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    {
        AccessStreamWriter w(fds[1]);
        send(w);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    return out;
}

// This writes the value little-endian, so u32(5) gives "\x05\0\0\0".
std::string u32(uint32_t n)
{
    return std::string{char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)};
}
// This builds a length-prefixed string: str("ab") is u32(2) followed by "ab", 6 bytes in all.
std::string str(const std::string& s)
{
    return u32(uint32_t(s.size())) + s;
}

} // namespace

TEST(AccessStream, TablesReadBackInPiecesOfAnySize)
{
    const std::string stream = written([](AccessStreamWriter& w) {
        w.begin_table("收费");
        w.columns({"a", "b", "c"});
        w.begin_row();
        w.text_field("x,\"y\"");
        w.null_field();
        const unsigned char bytes[] = {0x00, 0xAB, 0x10};
        w.bytes_field(bytes, 3);
        w.end_row();
        w.begin_row();
        w.text_field("");
        w.text_field("第二行");
        w.null_field();
        w.end_row();
        w.end_table();
        w.begin_table("broken");
        w.columns({"a"});
        w.begin_row();
        // The failure ends the broken table without an end record, and the next table starts
        // straight after it.
        w.text_field("cut off"); // the failure comes in the middle of the row
        w.fail_table("列 a 的文字编码有误");
        w.begin_table("unreadable");
        w.fail_table("无法读取表结构");
        w.done();
    });
    const std::vector<std::string> expected = {"begin 收费",
                                               "columns a b c",
                                               "row [x,\"y\"] null [00AB10]",
                                               "row [] [第二行] null",
                                               "end",
                                               "begin broken",
                                               "columns a",
                                               "fail 列 a 的文字编码有误",
                                               "begin unreadable",
                                               "fail 无法读取表结构"};
    // Pieces of 1, 3 and 7 bytes split the stream inside lengths, names and record letters. The
    // last pass feeds the whole stream at once, and every pass must give the same calls.
    for (size_t piece : {size_t(1), size_t(3), size_t(7), stream.size()}) {
        SCOPED_TRACE(piece);
        Recorder rec;
        AccessStreamParser parser(rec.sink());
        for (size_t i = 0; i < stream.size(); i += piece)
            ASSERT_TRUE(parser.feed(stream.data() + i, std::min(piece, stream.size() - i)));
        // finish succeeds only because the stream ended with done. A stream that simply stops is
        // refused, as "no end" shows below.
        EXPECT_TRUE(parser.finish());
        EXPECT_FALSE(parser.file_fault());
        EXPECT_EQ(rec.calls, expected);
    }
}

// A file fault reaches no sink callback and is read back through file_fault(). Tables sent before
// it are still delivered.
TEST(AccessStream, FileFaults)
{
    for (auto fault : {AccessFileFault::NotAccess, AccessFileFault::NoCatalog, AccessFileFault::Damaged}) {
        const std::string stream = written([&](AccessStreamWriter& w) {
            w.fail_file(fault);
            w.done();
        });
        Recorder rec;
        AccessStreamParser parser(rec.sink());
        EXPECT_TRUE(parser.feed(stream.data(), stream.size()));
        EXPECT_TRUE(parser.finish());
        EXPECT_EQ(parser.file_fault(), fault);
        EXPECT_TRUE(rec.calls.empty());
    }
    // A damaged list of tables comes after the tables it lists.
    const std::string stream = written([&](AccessStreamWriter& w) {
        w.begin_table("T");
        w.columns({"a"});
        w.end_table();
        w.fail_file(AccessFileFault::Damaged);
        w.done();
    });
    Recorder rec;
    AccessStreamParser parser(rec.sink());
    EXPECT_TRUE(parser.feed(stream.data(), stream.size()));
    EXPECT_TRUE(parser.finish());
    EXPECT_EQ(parser.file_fault(), AccessFileFault::Damaged);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin T", "columns a", "end"}));
}

TEST(AccessStream, WhatIsNotWellFormed)
{
    // From the cases: B and a name begin a table, and C, a count and the names give the columns. R
    // starts a row whose fields are S for text, N for null and H for bytes. E ends a table, F
    // fails it with a reason, X and a byte give a file fault, and D ends the stream.
    const std::string table = "B" + str("T") + "C" + u32(2) + str("a") + str("b");
    struct Case {
        const char* what;
        std::string stream;
        // When this is false, the stream is a valid prefix, so feed accepts it and only finish
        // refuses it.
        bool fails_on_feed; // else it only fails to finish
    };
    const Case cases[] = {
        {"nothing", "", false},
        {"no end", table + "E", false},
        {"cut inside a record", table + "RS" + u32(5) + "ab", false},
        {"unknown record", "Z", true},
        {"unknown field kind", table + "RNQ", true},
        {"a row before the columns", "B" + str("T") + "RN", true},
        {"columns twice", table + "C" + u32(1) + str("a"), true},
        {"no columns", "B" + str("T") + "C" + u32(0), true},
        {"too many columns", "B" + str("T") + "C" + u32(100000), true},
        {"a text longer than any value", table + "RS" + u32(0x7fffffff), true},
        {"a table inside a table", table + "B" + str("U"), true},
        {"an end outside a table", "E", true},
        {"the end inside a table", table + "D", true},
        {"invalid UTF-8 in a value", table + "R" + "S" + str("\xff") + "N", true},
        {"invalid UTF-8 in a column name", "B" + str("T") + "C" + u32(1) + str("\xc3("), true},
        {"invalid UTF-8 in a table name", "B" + str("\xed\xa0\x80"), true},
        {"empty bytes", table + "RH" + u32(0) + "N", true},
        {"a failure without a reason", "B" + str("T") + "F" + str(""), true},
        {"an unknown file fault",
         "X\x07"
         "D",
         true},
        {"a file fault after a table",
         table + "EX\x01"
                 "D",
         true},
        {"a damaged list of tables inside a table",
         table + "X\x03"
                 "D",
         true},
        {"something after the end", "DD", true},
        {"tables after a file fault",
         "X\x01"
         "B",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        AccessStreamParser parser(rec.sink());
        EXPECT_EQ(parser.feed(c.stream.data(), c.stream.size()), !c.fails_on_feed);
        // finish must fail in every case, including those where feed already refused the stream.
        EXPECT_FALSE(parser.finish());
    }
}

// Past a bound the table fails with the reason as soon as a length says so,
// before the bytes arrive: a reader gone wrong fills neither the memory nor
// the disk.
TEST(AccessStream, BoundsFailTheTableBeforeTheBytesArrive)
{
    AccessStreamBounds bounds;
    bounds.bytes_value = 1000;
    bounds.record = 4000;
    bounds.total = 10000;
    const std::string table = "B" + str("T") + "C" + u32(2) + str("a") + str("b");
    const std::vector<std::string> begun = {"begin T", "columns a b"};
    const std::string row = "RS" + str("x") + "N";
    // Rows are added until their length reaches the total bound. The table header is 21 bytes and
    // each row is 8, so (10000 - 21) / 8 = 1247 rows fit, ending at byte 9997. The 1248th row
    // would end at 10005, so the table fails there.
    std::string rows;
    while (rows.size() < bounds.total)
        rows += row;
    std::vector<std::string> rows_within = begun;
    rows_within.resize(begun.size() + (bounds.total - table.size()) / row.size(), "row [x] null");
    rows_within.push_back("fail 读出的数据过多（超过10000字节）");
    struct Case {
        const char* what;
        std::string stream;
        std::vector<std::string> calls;
    };
    // The reasons carry the announced length. That is 512 << 20 = 536870912 for bytes, and
    // kAccessTextBytes + 1, which the expected line shows as 262145, for text. For the row, its
    // first text takes 2006 bytes, so a second 2000-byte length already passes 4000. A column name
    // past the record bound is malformed, not a table failure, so only "begin T" is recorded.
    const Case cases[] = {
        {"a bytes value past its bound",
         table + "RNH" + u32(512u << 20),
         {"begin T", "columns a b", "fail 列 b 中的值过长（536870912字节）"}},
        {"a text past the longest text",
         table + "RS" + u32(kAccessTextBytes + 1),
         {"begin T", "columns a b", "fail 列 a 中的值过长（262145字节）"}},
        {"a row past its bound",
         table + "RS" + str(std::string(2000, 'x')) + "S" + u32(2000),
         {"begin T", "columns a b", "fail 一行的内容过长（超过4000字节）"}},
        {"rows past the bound of the whole stream", table + rows, rows_within},
        // Nothing but a row may be long: anything else is malformed.
        {"columns past the record bound", "B" + str("T") + "C" + u32(1) + u32(4000), {"begin T"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        AccessStreamParser parser(rec.sink(), bounds);
        EXPECT_FALSE(parser.feed(c.stream.data(), c.stream.size()));
        EXPECT_FALSE(parser.finish());
        EXPECT_EQ(rec.calls, c.calls);
    }
}

TEST(AccessStream, AStreamOfExactlyItsBoundIsWhole)
{
    // The records here are the table start (6 bytes), the columns (1 + 4 + 5 = 10), the row (1 + 1
    // + 4 + 3 = 9), the end (1) and done (1), 27 bytes in all. The columns record is the longest,
    // so 10 is the smallest record bound that passes.
    const std::string stream = "B" + str("T") + "C" + u32(1) + str("a") + "RH" + str("xyz") + "ED";
    AccessStreamBounds bounds;
    bounds.bytes_value = 3;
    bounds.record = 1 + 4 + 5; // the columns, the longest record
    bounds.total = stream.size();
    Recorder rec;
    AccessStreamParser parser(rec.sink(), bounds);
    EXPECT_TRUE(parser.feed(stream.data(), stream.size()));
    EXPECT_TRUE(parser.finish());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin T", "columns a", "row [78797A]", "end"}));
    // One byte less cuts off the end, outside any table.
    bounds.total = stream.size() - 1;
    Recorder cut;
    AccessStreamParser short_parser(cut.sink(), bounds);
    EXPECT_FALSE(short_parser.feed(stream.data(), stream.size()));
    EXPECT_EQ(cut.calls, (std::vector<std::string>{"begin T", "columns a", "row [78797A]", "end"}));
}

// What the parsing library prints in the Access reader: caught on both
// standard descriptors, whatever way it is written, seen once, never waited
// for, and named by a short clean line.
#include "tools/access_library_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using tally::tools::LibraryOutput;

namespace {

// Descriptors 1 and 2 go to a file for the test's length, so that nothing
// that escapes the capture goes unseen.
class StandardStreamsToFile {
  public:
    StandardStreamsToFile()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = ::dup(1);
        saved_err_ = ::dup(2);
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd_, 1);
        ::dup2(fd_, 2);
    }
    ~StandardStreamsToFile()
    {
        std::fflush(stdout);
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        ::close(saved_out_);
        ::close(saved_err_);
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    std::string text() const
    {
        std::fflush(stdout);
        std::string out;
        char buf[4096];
        for (ssize_t n, off = 0; (n = ::pread(fd_, buf, sizeof buf, off)) > 0; off += n)
            out.append(buf, size_t(n));
        return out;
    }

  private:
    std::string path_ = "/tmp/tally-library-output-" + std::to_string(::getpid());
    int fd_ = -1, saved_out_ = -1, saved_err_ = -1;
};

} // namespace

TEST(AccessLibraryOutput, EachWayOfPrintingIsSeenOnceAndNothingEscapes)
{
    StandardStreamsToFile file;
    {
        LibraryOutput library;
        EXPECT_EQ(library.take(), std::nullopt);
        // Without a line end: a buffered standard output would hold it back.
        std::printf("offset %d is beyond EOF", 69632);
        EXPECT_EQ(library.take(), "offset 69632 is beyond EOF");
        EXPECT_EQ(library.take(), std::nullopt);
        std::fprintf(stderr, "error: reading page %d failed.\n", 17);
        EXPECT_EQ(library.take(), "error: reading page 17 failed.");
        ASSERT_EQ(::write(1, "page 14 from map doesn't match\n", 31), 31);
        EXPECT_EQ(library.take(), "page 14 from map doesn't match");
        // Far more than the pipe holds: the reader goes on, the rest is dropped.
        const std::string dump(1u << 20, 'x');
        std::fputs(("Unrecognized format.\n" + dump).c_str(), stdout);
        EXPECT_EQ(library.take(), "Unrecognized format.");
        EXPECT_EQ(library.take(), std::nullopt);
        std::printf("still seen after a full pipe\n");
        EXPECT_EQ(library.take(), "still seen after a full pipe");
    }
    // Restored: what is printed now is the process's again.
    std::printf("after\n");
    EXPECT_EQ(file.text(), "after\n");
}

TEST(AccessLibraryOutput, TheLineThatNamesAComplaint)
{
    struct Case {
        std::string printed;
        std::string line;
    };
    const Case cases[] = {
        {"   \n\t\r\n  Unrecognized format.  \n00 01 02\n", "Unrecognized format."},
        {"a\x01tab\tbell\x07", "a tab bell"},
        {"ok \xff\xfe rest", "ok"},
        {"\xff\xfe\nsecond", "second"},
        {"\n\n \n", ""},
        {std::string(150, 'a') + "中文" + std::string(100, 'b'),
         std::string(150, 'a') + "中文" + std::string(44, 'b')},
        // A character that the cut would split goes.
        {std::string(199, 'a') + "中", std::string(199, 'a')},
    };
    StandardStreamsToFile file;
    LibraryOutput library;
    for (const auto& c : cases) {
        std::fputs(c.printed.c_str(), stderr);
        const auto line = library.take();
        ASSERT_TRUE(line) << c.printed;
        EXPECT_EQ(*line, c.line) << c.printed;
    }
}

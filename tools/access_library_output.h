#pragma once
#include <optional>
#include <string>

namespace tally::tools {

// What the parsing library prints while the Access reader works. The library
// writes its complaints about a damaged file (and sometimes hex dumps) to
// standard output and error; both descriptors go into a pipe of this object,
// so that they never reach the table stream and each complaint is seen by the
// table being read. Standard output is left unbuffered, so that nothing the
// library prints waits in a buffer. The descriptors are restored when the
// object goes.
class LibraryOutput {
  public:
    // Throws std::runtime_error when the descriptors cannot be redirected.
    LibraryOutput();
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

    // Whether anything was printed since the last call, and if so its first
    // line that holds more than blanks, cut to a short valid UTF-8 text
    // (empty when nothing of it is readable). What the pipe cannot hold is
    // dropped; the complaint has been seen by then.
    std::optional<std::string> take();

  private:
    int read_fd_ = -1;
    int saved_stdout_ = -1;
    int saved_stderr_ = -1;
};

} // namespace tally::tools

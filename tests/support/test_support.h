#pragma once
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tally::test {

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    TempDir();
    std::filesystem::path path() const { return root_; }
    std::filesystem::path operator/(const std::string& rel) const
    {
        return root_ / std::filesystem::u8path(rel);
    }

  private:
    QTemporaryDir dir_;
    std::filesystem::path root_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);
std::filesystem::path fixture(const std::string& rel);

// The names of the files in a folder, sorted; none when it does not exist.
std::vector<std::string> file_names(const std::filesystem::path& folder);

// Lets the event loop run until cond holds or the time is up; whether it held.
bool wait_until(const std::function<bool()>& cond, int timeout_ms = 10000);

// Debian's python (/usr/bin/python3), a program of its own that writes or
// reads files as other users' tools do: `script` run with the arguments.
struct PythonRun {
    int status = -1; // the exit status; -1 when it did not run or end
    std::string output, errors;
};
PythonRun run_python(const std::string& script, const std::vector<std::string>& args = {});
bool python_has_module(const std::string& module);

} // namespace tally::test

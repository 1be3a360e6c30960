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

} // namespace tally::test

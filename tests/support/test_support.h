#pragma once
#include <QTemporaryDir>
#include <filesystem>
#include <string>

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

} // namespace tally::test

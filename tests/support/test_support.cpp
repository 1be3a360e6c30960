#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tally::test {

TempDir::TempDir() : root_(std::filesystem::path(dir_.path().toStdString())) {}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::filesystem::path fixture(const std::string& rel)
{
    const char* root = std::getenv("TALLY_TEST_FIXTURES");
    return std::filesystem::path(root ? root : "tests/fixtures") / std::filesystem::u8path(rel);
}

} // namespace tally::test

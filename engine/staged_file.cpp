#include "engine/staged_file.h"

#include "engine/engine_error.h"

#include <atomic>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::engine {
namespace fs = std::filesystem;

namespace {
std::string unique_suffix()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd() % 1000000);
}
} // namespace

StagedFile::StagedFile(fs::path target) : target_(std::move(target))
{
    // A leading "." and the ".tmp" ending keep it apart from every name the
    // program reads back (tables end in ".parquet", results in ".csv").
    temp_ = target_.parent_path() / (".~tally-" + unique_suffix() + ".tmp");
}

StagedFile::~StagedFile()
{
    if (!committed_) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void StagedFile::commit()
{
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) throw EngineError("无法写入文件 " + target_.string() + ": " + ec.message());
    committed_ = true;
}

bool same_file(const fs::path& a, const fs::path& b)
{
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace tally::engine

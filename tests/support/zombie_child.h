#pragma once
#include "io/stale_files.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tally::test {

// A child of this process that has ended but is not reaped while the object
// lives: a zombie, whose /proc entry stays with its start time. tag() is the
// process tag that the names it made would carry.
class ZombieChild {
  public:
    ZombieChild()
    {
        pid_ = fork();
        if (pid_ == 0) _exit(0);
        if (pid_ < 0) return;
        siginfo_t info{};
        // Waits for the end without collecting it.
        if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) != 0) return;
        const std::string own = io::process_tag();
        const auto host_and_boot = own.substr(0, own.find('-', own.find('-') + 1));
        tag_ = host_and_boot + "-" + std::to_string(pid_) + "-" + stat_field(22);
    }
    ~ZombieChild()
    {
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    ZombieChild(const ZombieChild&) = delete;
    ZombieChild& operator=(const ZombieChild&) = delete;

    // Empty when no zombie could be made.
    const std::string& tag() const { return tag_; }
    // The state letter /proc shows ("Z").
    std::string state() const { return stat_field(3); }

  private:
    // Field k of /proc/<pid>/stat, counted as proc(5) counts them.
    std::string stat_field(int k) const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string field;
        for (int i = 3; i <= k && fields >> field; ++i)
            if (i == k) return field;
        return {};
    }

    pid_t pid_ = -1;
    std::string tag_;
};

} // namespace tally::test

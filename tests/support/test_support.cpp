#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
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

std::vector<std::string> file_names(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool wait_until(const std::function<bool()>& cond, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What is awaited may come from another process, without an event.
        QThread::msleep(1);
    }
    return true;
}

PythonRun run_python(const std::string& script, const std::vector<std::string>& args)
{
    QStringList arguments{"-c", QString::fromStdString(script)};
    for (const auto& a : args)
        arguments << QString::fromStdString(a);
    QProcess python;
    python.start("/usr/bin/python3", arguments);
    PythonRun run;
    if (!python.waitForFinished(120000)) {
        python.kill();
        python.waitForFinished();
        return run;
    }
    run.output = python.readAllStandardOutput().toStdString();
    run.errors = python.readAllStandardError().toStdString();
    if (python.exitStatus() == QProcess::NormalExit) run.status = python.exitCode();
    return run;
}

bool python_has_module(const std::string& module)
{
    return run_python("import " + module).status == 0;
}

} // namespace tally::test

#pragma once
#include "feedback/step_pump.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tally::test {

// A folder, a recording dialog service and helpers to read what a tool wrote.
class ToolTest : public ::testing::Test {
  protected:
    // The fixed pauses of the tools would only slow the tests down.
    ToolTest() : scoped_(dialogs_) { feedback::set_fixed_pauses_enabled(false); }
    ~ToolTest() override { feedback::set_fixed_pauses_enabled(true); }

    std::filesystem::path write_csv(const std::string& name, const std::string& text)
    {
        auto p = dir_ / name;
        write_file(p, text);
        return p;
    }

    std::vector<std::string> messages() const { return dialogs_.messages(); }

    // The names of the files in the folder, hidden ones included.
    std::vector<std::string> files() const { return file_names(dir_.path()); }

    TempDir dir_;
    feedback::RecordingDialogService dialogs_;
    feedback::ScopedDialogService scoped_;
};

// The records of CSV text ("," separated, quoted fields with doubled quotes).
inline std::vector<std::vector<std::string>> parse_csv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    (void)any;
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

} // namespace tally::test

#include "prepare/csv_source.h"

#include "engine/csv_header.h"
#include "engine/engine_error.h"
#include "engine/sql_text.h"
#include "engine/step_pump.h"
#include "engine/utf8_check.h"

namespace tally::prepare {

CsvSource::CsvSource(engine::Connection& con, const std::filesystem::path& file, const engine::StepCallback& on_step)
{
    path_ = con.input_path(file);
    bool valid = true;
    if (on_step) engine::run_beside_ui([&] { valid = engine::check_utf8_file(file).ok; });
    else valid = engine::check_utf8_file(file).ok;
    if (!valid) throw engine::CsvEncodingError();
    header_ = engine::read_csv_header_raw(file);
    if (header_.empty()) throw engine::CsvHeaderError("数据中没有表头");
}

std::string CsvSource::column_ref(size_t position) { return "c" + std::to_string(position); }

size_t CsvSource::position_of(const std::string& name) const
{
    size_t found = header_.size();
    for (size_t i = 0; i < header_.size(); ++i) {
        if (header_[i] != name) continue;
        if (found != header_.size()) throw engine::CsvHeaderError("数据中有重复的列名: " + name);
        found = i;
    }
    if (found == header_.size()) throw engine::CsvHeaderError("数据中没有列: " + name);
    return found;
}

std::string CsvSource::scan_sql() const
{
    std::string cols;
    for (size_t i = 0; i < header_.size(); ++i) cols += (i ? ", " : "") + engine::quote_literal(column_ref(i)) + ": 'VARCHAR'";
    // Every empty field of a source is null, quoted or not.
    return "read_csv(?, header = true, delim = ',', quote = '\"', escape = '\"', "
           "columns = {" + cols + "})";
}

} // namespace tally::prepare

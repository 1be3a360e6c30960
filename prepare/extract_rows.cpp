#include "prepare/extract_rows.h"

#include "engine/connection.h"
#include "engine/csv_fields.h"
#include "engine/engine_error.h"
#include "engine/sql_text.h"
#include "feedback/busy_operation.h"
#include "feedback/stage_text.h"
#include "feedback/step_pump.h"
#include "io/csv_writer.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"
#include "prepare/meta_file.h"
#include "prepare/result_folders.h"
#include "prepare/table_lists.h"

#include <algorithm>
#include <stdexcept>

namespace tally::prepare {

namespace {

const char* const kNotInList = "该关键词不存在 提取包含该关键词的内容\n";

// The search text is a bound value; an invalid pattern is found before the
// table is read, so it is told as such and not as an engine failure (whose
// text is English).
void check_pattern(engine::Connection& con, const std::string& pattern)
{
    try {
        con.query("SELECT regexp_matches('', ?)", {pattern});
    } catch (const engine::EngineError&) {
        throw std::runtime_error("提取内容“" + pattern + "”不是有效的正则表达式，请修改后重试");
    }
}

} // namespace

std::optional<std::string> extraction_kind(std::string_view field)
{
    if (field == vocabulary::kItemCode) return "code";
    if (field == vocabulary::kItemName) return "item";
    if (field == vocabulary::kPatientName) return "name";
    return std::nullopt;
}

std::string extraction_file_name(std::string_view item)
{
    std::string out(item);
    for (char& c : out)
        if (c == '/' || c == ':' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"')
            c = '_';
    return out + ".csv";
}

void hpt_get(const std::filesystem::path& data_file, const std::string& field, const std::string& item)
{
    feedback::run_busy_operation("当前进度：筛查并导出数据", [&](auto&) -> feedback::Outcome {
        const std::string name = dataset_name(data_file);
        const auto folder = prepare::make_check_folder(data_file, names::CheckType::Extraction);
        const std::string file_name = extraction_file_name(item);

        const auto kind = extraction_kind(field);
        if (!kind) {
            if (field.find_first_not_of(' ') == std::string::npos) throw std::runtime_error("请选择依据字段");
            throw std::runtime_error("未知的依据字段：" + field);
        }
        const auto meta = load_meta(meta_path_from_project(data_file));
        const std::string key = name + "_" + *kind;
        const auto values = meta.text_list(key);
        if (!values)
            throw std::runtime_error("元数据中没有" + name + "的" + field + "列表，请对该数据重新预处理");

        engine::Connection con;
        const bool exact = std::find(values->begin(), values->end(), item) != values->end();
        if (!exact) check_pattern(con, item);
        const std::string column = engine::quote_ident(field);
        const std::string filter = exact ? column + " = ?" : "regexp_matches(" + column + ", ?)";
        const std::string table = con.input_path(data_file);
        io::CsvWriter out(folder / path_from_utf8(file_name), table_columns(con, table));
        // A null field passes neither filter. The rows come in table order
        // without sorting them (the engine keeps the order of a scan), so
        // that an extraction of millions of rows streams through.
        con.stream(
            "SELECT * FROM read_parquet(?) WHERE " + filter, {table, item},
            [&](const engine::Result& chunk) { engine::write_csv_rows(out, chunk); },
            feedback::ui_step_callback());
        out.commit();
        return std::string(exact ? "" : kNotInList) + "提取数据计算完成！";
    });
}

} // namespace tally::prepare

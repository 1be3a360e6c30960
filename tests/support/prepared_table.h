#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tally::test {

using Cell = std::optional<std::string>;

// Writes a prepared charge table <project>/数据/<name>.parquet with exactly the
// given columns, typed as the conversion types them (收费单价, 收费数量,
// 收费金额 FLOAT; 入院时间, 出院时间 TIMESTAMP; 住院天数 BIGINT; 住院时数 DOUBLE;
// everything else text), rows in the given order (nullopt is null), and its
// metadata entries as the conversion writes them. Returns the table's path.
std::filesystem::path make_charge_table(const std::filesystem::path& project, const std::string& name,
                                        const std::vector<std::string>& columns,
                                        const std::vector<std::vector<Cell>>& rows, bool with_meta = true);

// The five metadata entries of the charge data set `name`, computed from its
// table as the conversion computes them, saved in `meta_path`.
void write_charge_meta(const std::filesystem::path& table, const std::filesystem::path& meta_path,
                       const std::string& name);

// A prepared standard price table <project>/数据/<name>.parquet (价格标准,
// 项目编码, 项目名称) with its metadata entries.
std::filesystem::path make_standard_table(const std::filesystem::path& project, const std::string& name,
                                          const std::vector<std::vector<Cell>>& rows);

// A prepared charge table of `rows` generated rows, with the columns and
// types of a conversion and its metadata entries, written by the engine
// directly (quick for millions of rows). Each patient stays ten days with a
// bed (X0001, else X0002 or X0003) and eleven other charges a day of items
// X0004-X0063; on about one day in fifty a second bed is charged, and on
// about one in fifty X0001 once more with quantity 2.
std::filesystem::path make_generated_charge_table(const std::filesystem::path& project,
                                                  const std::string& name, uint64_t rows);

// A prepared consumables table of `rows` stock issues of the items X0001-X0063
// with its metadata entries.
std::filesystem::path make_generated_consumables_table(const std::filesystem::path& project,
                                                       const std::string& name, uint64_t rows);

} // namespace tally::test

#pragma once
// Small prepared charge tables for the over-limit checks, and what a check
// left in its result folder.
#include "support/prepared_table.h"
#include "support/recording_dialog_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tally::test {

// One charge row; the table builder takes the columns it is asked for.
struct Charge {
    Cell patient = "P1";
    Cell name = "张三";
    Cell sex = "男";
    Cell age = "30";
    Cell price = "10";
    Cell quantity = "1";
    Cell amount = "10";
    std::string time = "2024-03-01 10:05:00";
    Cell department = "内科";
    std::string code = "A1";
    Cell admitted;
    Cell discharged;
    Cell stay_days;
    Cell stay_hours;
};

// Every column of a prepared charge table with stay times, in table order.
inline const std::vector<std::string> kAllColumns = {
    "入院时间", "出院时间", "患者姓名", "患者年龄", "患者性别", "患者编码",
    "收费单价", "收费数量", "收费时间", "收费科室", "收费金额", "项目名称",
    "项目编码", "日期",     "时间",     "住院天数", "住院时数"};
// A table without the optional columns (sex, age, department, stay).
inline const std::vector<std::string> kRequiredColumns = {"患者姓名", "患者编码", "收费单价", "收费数量",
                                                          "收费时间", "收费金额", "项目名称", "项目编码",
                                                          "日期",     "时间"};

inline std::vector<Cell> charge_row(const Charge& c, const std::vector<std::string>& columns)
{
    // 日期 and 时间 as the conversion derives them from 收费时间.
    const auto blank = c.time.find(' ');
    const Cell date = c.time.substr(0, blank);
    Cell time;
    if (blank != std::string::npos) time = c.time.substr(blank + 1, c.time.find(' ', blank + 1) - blank - 1);
    const std::map<std::string, Cell> cells = {{"入院时间", c.admitted},
                                               {"出院时间", c.discharged},
                                               {"患者姓名", c.name},
                                               {"患者年龄", c.age},
                                               {"患者性别", c.sex},
                                               {"患者编码", c.patient},
                                               {"收费单价", c.price},
                                               {"收费数量", c.quantity},
                                               {"收费时间", c.time},
                                               {"收费科室", c.department},
                                               {"收费金额", c.amount},
                                               {"项目名称", "项目" + c.code},
                                               {"项目编码", c.code},
                                               {"日期", date},
                                               {"时间", time},
                                               {"住院天数", c.stay_days},
                                               {"住院时数", c.stay_hours}};
    std::vector<Cell> row;
    for (const auto& col : columns)
        row.push_back(cells.at(col));
    return row;
}

inline std::filesystem::path charge_table(const std::filesystem::path& project, const std::string& name,
                                          const std::vector<std::string>& columns,
                                          const std::vector<Charge>& charges)
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& c : charges)
        rows.push_back(charge_row(c, columns));
    return make_charge_table(project, name, columns, rows);
}

// The over-limit check folder of a data set.
inline std::filesystem::path over_limit_folder(const std::filesystem::path& project, const std::string& name)
{
    return project / "检查结果" / "超限收费" / name;
}

} // namespace tally::test

#pragma once
#include "engine/connection.h"
#include "feedback/dialogs.h"
#include "feedback/stage_text.h"
#include "prepare/dataset_paths.h"
#include "prepare/meta_file.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally::prepare {

using feedback::set_stage;

// What the driver hands to the conversion of one data type.
struct ConversionJob {
    std::filesystem::path data_file;
    ColumnMapping rename_dict; // source column -> standard column, in mapping order
    std::string name;          // data set name
    std::filesystem::path file_path;
    std::filesystem::path overview_path;
    std::filesystem::path meta_path;
};

void convert_charge_data(const ConversionJob& job, feedback::MessageWindowWithoutButton& notice);
void convert_consumables_data(const ConversionJob& job, feedback::MessageWindowWithoutButton& notice);
void convert_standard_data(const ConversionJob& job, feedback::MessageWindowWithoutButton& notice);

// What the metadata entries and the overview of a charge data set need,
// read from its table in two scans: the overview's groups (项目编码,
// 项目名称, 收费单价 with the summed 收费数量 and 收费金额) and the patient
// names; the lists derived from them are sorted as the metadata keeps them.
struct ChargeTableFacts {
    std::vector<std::string> columns;
    engine::Result overview;
    std::vector<std::string> codes;
    std::vector<std::string> items;
    std::vector<std::string> patient_names;
    ViewTable view;
};
ChargeTableFacts read_charge_table_facts(engine::Connection& con, const std::string& table_input);
// Sets the five metadata entries of the data set `name` and saves the file.
void store_charge_meta(const ChargeTableFacts& facts, const std::filesystem::path& meta_path,
                       const std::string& name);

// The conversion of the page "数据转换": one source file becomes a prepared
// data set. Reports only through the busy notice and one closing message.
void hpt_preprocessing(const std::filesystem::path& data_file, const ColumnMapping& rename_dict,
                       const std::string& data_type);

} // namespace tally::prepare

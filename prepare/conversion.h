#pragma once
#include "feedback/dialogs.h"
#include "feedback/stage_text.h"
#include "prepare/dataset_paths.h"

#include <filesystem>
#include <string>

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

// The five metadata entries of a charge data set, computed from its table.
void write_meta(const std::filesystem::path& file_path, const std::filesystem::path& meta_path,
                const std::string& name);

// The conversion of the page "数据转换": one source file becomes a prepared
// data set. Reports only through the busy notice and one closing message.
void hpt_preprocessing(const std::filesystem::path& data_file, const ColumnMapping& rename_dict,
                       const std::string& data_type);

} // namespace tally::prepare

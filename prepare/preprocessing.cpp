/*
 * Runs the import of one raw data file under the busy notice. After a short fixed pause, it fills
 * a ConversionJob with paths derived from the data file, creates the data store folder and, if
 * none exists, a fresh metadata file, then converts according to the data type. An unknown type
 * text throws inside the operation, so the run ends with that text as its closing message; on
 * success it reports the completion text.
 */
#include "feedback/busy_operation.h"
#include "feedback/step_pump.h"
#include "io/folders.h"
#include "prepare/conversion.h"
#include "prepare/meta_file.h"

#include <QString>

#include <exception>
#include <optional>

namespace tally::prepare {

void hpt_preprocessing(const std::filesystem::path& data_file, const ColumnMapping& rename_dict,
                       const std::string& data_type)
{
    feedback::run_busy_operation("当前进度：导入数据并处理", [&](auto& notice) -> feedback::Outcome {
        feedback::fixed_pause(500);
        ConversionJob job;
        job.data_file = data_file;
        job.rename_dict = rename_dict;
        job.name = dataset_name(data_file);
        job.file_path = table_path(data_file);
        job.overview_path = overview_path(data_file);
        job.meta_path = meta_path(data_file);
        io::create_folders(data_store_dir(data_file));
        create_meta_if_missing(job.meta_path);
        auto type = data_type_from_text(data_type);
        if (!type) throw std::runtime_error("未知的数据类型: " + data_type);
        switch (*type) {
        case DataType::Standard:
            convert_standard_data(job, notice);
            break;
        case DataType::Charge:
            convert_charge_data(job, notice);
            break;
        case DataType::Consumables:
            convert_consumables_data(job, notice);
            break;
        }
        return QStringLiteral("数据转换处理完成！");
    });
}

} // namespace tally::prepare

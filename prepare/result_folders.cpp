/*
 * Builds result paths under a project folder: the result root, then a folder for the check type,
 * then one for the data set. make_check_folder derives the project folder and data set name from a
 * prepared table and creates that folder with every missing parent.
 */
#include "prepare/result_folders.h"

#include "io/folders.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"

namespace tally::prepare {
namespace fs = std::filesystem;

fs::path result_root(const fs::path& project_folder)
{
    return project_folder / path_from_utf8(vocabulary::kResultFolder);
}

fs::path check_folder(const fs::path& project_folder, names::CheckType type, std::string_view dataset_name)
{
    return result_root(project_folder) / path_from_utf8(names::check_type_folder(type)) /
           path_from_utf8(dataset_name);
}

fs::path make_check_folder(const fs::path& table, names::CheckType type)
{
    const fs::path folder =
        check_folder(prepare::project_folder_of_table(table), type, prepare::dataset_name(table));
    io::create_folders(folder);
    return folder;
}

} // namespace tally::prepare

/*
 * Turns each table-tool request from a page into a call of the matching tools function. Every
 * argument is read with the strict readers of slot_args, so a missing or mistyped key throws
 * before any tool runs. Paths are converted with to_path or passed on as UTF-8 strings, and the
 * functions return nothing.
 */
#include "app/tool_slots.h"

#include "app/slot_args.h"
#include "tools/access_to_csv.h"
#include "tools/table_tools.h"

namespace tally::app {

void csv_concat_request(const QVariantMap& args)
{
    const QString files = arg_text(args, "dataFiles");
    const QString output = arg_text(args, "dataPath");
    // Concatenation gets its output as a plain UTF-8 string and its inputs as split lines,
    // including an empty piece after a final line break.
    tools::concat_csv(split_lines(files), output.toStdString());
}

void csv_select_data_request(const QVariantMap& args)
{
    const QString file = arg_text(args, "dataFile");
    const QString field = arg_text(args, "selectField");
    const QString op = arg_text(args, "operator");
    const QString value = arg_text(args, "value");
    const QString save = arg_text(args, "saveFile");
    tools::select_csv_data(to_path(file), to_path(save), field.toStdString(), op.toStdString(),
                           value.toStdString());
}

void csv_select_field_request(const QVariantMap& args)
{
    const QString file = arg_text(args, "dataFile");
    const QStringList fields = arg_list(args, "selectFields");
    const QString save = arg_text(args, "saveFile");
    std::vector<std::string> names;
    for (const QString& f : fields)
        names.push_back(f.toStdString());
    tools::select_csv(to_path(file), names, to_path(save));
}

void rename_field_request(const QVariantMap& args)
{
    const QString file = arg_text(args, "dataFile");
    const QString field = arg_text(args, "field");
    const QString new_name = arg_text(args, "newName");
    const QString save = arg_text(args, "saveFile");
    tools::rename_csv_field(to_path(file), to_path(save), field.toStdString(), new_name.toStdString());
}

void access2csv_request(const QVariantMap& args)
{
    const QString folder = arg_text(args, "savePath");
    const QString files = arg_text(args, "accdbFiles");
    // An empty text gives an empty list, instead of the single empty piece that split_lines would
    // return.
    tools::access2csv(files.isEmpty() ? std::vector<std::string>() : split_lines(files),
                      folder.toStdString());
}

} // namespace tally::app

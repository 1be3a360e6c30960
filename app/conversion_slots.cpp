/*
 * Checks the conversion page's arguments and, when they pass, runs the preprocessing of the chosen
 * file. The tab index picks both the data type and the mapping "dict<tab>", whose keys are
 * standard columns and whose values are the chosen raw columns. Any problem the user can fix shows
 * one message window and returns; a tab without a type, or a mapping value that is not text,
 * throws.
 */
#include "app/conversion_slots.h"

#include "app/slot_args.h"
#include "feedback/dialogs.h"
#include "prepare/column_mapping.h"
#include "prepare/conversion.h"
#include "prepare/dataset_paths.h"

#include <stdexcept>
#include <string>

namespace tally::app {

void hpt_pre_request(const QVariantMap& args)
{
    const QString file = arg_text(args, "filePath");
    const int tab = arg_int(args, "stackbtn");
    auto type = prepare::data_type_from_tab_index(tab);
    if (!type) throw std::runtime_error("未知的数据类型: " + std::to_string(tab));
    // QVariantMap walks its keys in UTF-16 order, which for these names is the
    // mapping order of the conversion.
    const QVariantMap mapping = arg_map(args, ("dict" + std::to_string(tab)).c_str());
    if (file.isEmpty()) return feedback::show_messagewindow(QStringLiteral("请选择原始数据"));
    if (!path_exists(file)) return feedback::show_messagewindow(QStringLiteral("数据不存在 请重新选择"));

    // Every required standard column first, in walking order; then the map
    // is turned around.
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
        const std::string standard = it.key().toStdString();
        if (it.value().typeId() != QMetaType::QString)
            throw std::runtime_error("请求参数的类型不对: " + standard);
        // A blank box is allowed only for a column the type marks optional, and the first required
        // blank one in walking order is the one named.
        if (is_blank_text(it.value().toString()) && !prepare::is_optional_column(*type, standard))
            return feedback::show_messagewindow(QString::fromStdString("请选择" + standard));
    }
    prepare::ColumnMapping rename_dict;
    // The second pass skips blank boxes, so an optional column left blank gives no pair at all.
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
        const QString source = it.value().toString();
        if (is_blank_text(source)) continue;
        const std::string standard = it.key().toStdString();
        // Asked before each pair is added, so a raw column already mapped to another standard
        // column ends in the refusal text rather than a second pair.
        if (const auto refusal = prepare::chosen_twice(rename_dict, source.toStdString(), standard))
            return feedback::show_messagewindow(QString::fromStdString(*refusal));
        rename_dict.emplace_back(source.toStdString(), standard);
    }
    // The data type travels on as its text, not as the tab index.
    prepare::hpt_preprocessing(to_path(file), rename_dict, std::string(prepare::data_type_text(*type)));
}

} // namespace tally::app

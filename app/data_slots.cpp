/*
 * Checks the arguments of the extraction, match-back and requirement-documents pages, then hands
 * valid requests to the prepare layer or copies files. Each request reads its values through the
 * slot_args helpers. A problem the user can fix ends in one message window. Malformed arguments or
 * a broken installation throw std::runtime_error. The requirements folder defaults to a folder
 * below base_dir(), and a function-local static can replace it.
 */
#include "app/data_slots.h"

#include "app/pick_lists.h"
#include "app/slot_args.h"
#include "app/startup.h"
#include "feedback/dialogs.h"
#include "feedback/step_pump.h"
#include "io/staged_file.h"
#include "prepare/column_mapping.h"
#include "prepare/extract_rows.h"
#include "prepare/match_back.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tally::app {

namespace fs = std::filesystem;

namespace {

// A function-local static, so the override exists before its first use whatever the order of
// static initialisation; an empty text means no override.
QString& documents_override()
{
    static QString folder;
    return folder;
}

} // namespace

void hpt_get_request(const QVariantMap& args)
{
    const QString data = arg_text(args, "dataFile");
    const QString field = arg_text(args, "field");
    const QString item = arg_text(args, "item");
    std::error_code ec;
    // The empty path is refused before exists is asked, and the error_code form makes a failing
    // check count as missing instead of throwing.
    if (data.isEmpty() || !fs::exists(to_path(data), ec))
        return feedback::show_messagewindow(QStringLiteral("该数据不存在 请重新选择"));
    prepare::hpt_get(to_path(data), field.toStdString(), item.toStdString());
}

void hpt_merge_origin_request(const QVariantMap& args)
{
    const QString detail = arg_text(args, "detailFile");
    const QString origin = arg_text(args, "originFile");
    const QVariantMap mapping = arg_map(args, "renameDict");
    // The map walks its keys in UTF-16 order. A raw column chosen for two
    // standard columns is refused, as the conversion refuses it; two boxes
    // left untouched or blank give one entry at the place of the first of
    // them, mapped to the last, which the match-back names as missing.
    prepare::RenameList rename_dict;
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            throw std::runtime_error("请求参数的类型不对: renameDict." + it.key().toStdString());
        const std::string raw = it.value().toString().toStdString();
        const std::string standard = it.key().toStdString();
        // Pairs are looked up by raw column, so a raw column seen again falls to one of the two
        // cases below.
        auto found = std::find_if(rename_dict.begin(), rename_dict.end(),
                                  [&](const auto& p) { return p.first == raw; });
        if (found == rename_dict.end()) {
            rename_dict.emplace_back(raw, standard);
        } else if (is_blank_text(it.value().toString())) {
            found->second = standard;
        } else {
            return feedback::show_messagewindow(
                QString::fromStdString(*prepare::chosen_twice(rename_dict, raw, standard)));
        }
    }
    const QString save = arg_text(args, "saveFile");
    // When no list comes back, input_column_list has already shown its message, so returning
    // quietly is enough.
    const auto columns = input_column_list(detail);
    if (!columns) return;
    std::vector<std::string> names;
    for (const auto& c : *columns)
        names.push_back(c.toStdString());
    // The time unit comes only from the detail file's header names. A header without any time
    // column stops the match-back before any file is read.
    const auto unit = prepare::time_unit_of_columns(names);
    if (!unit)
        throw std::runtime_error(
            "明细数据中没有时间列（秒、分、时、天、日期、收费时间或入院时间），无法匹配原始数据");
    prepare::hpt_merge(to_path(detail), to_path(origin), rename_dict, *unit, to_path(save));
}

const QStringList& requirement_documents()
{
    // Built once. Its order is the copying order, so when a later document is missing, the ones
    // before it are already in place.
    static const QStringList names = {
        QStringLiteral("医院数据具体要求.docx"), QStringLiteral("住院数据样式.csv"),
        QStringLiteral("门诊数据样式.csv"),      QStringLiteral("耗材数据样式.csv"),
        QStringLiteral("西药药品数据样式.csv"),  QStringLiteral("中药饮片数据样式.csv")};
    return names;
}

QString requirement_documents_folder()
{
    // A non-empty override wins; otherwise the folder is the build-time name
    // TALLY_REQUIREMENT_DOCS_DIR below base_dir().
    if (!documents_override().isEmpty()) return documents_override();
    return QDir(base_dir()).filePath(QStringLiteral(TALLY_REQUIREMENT_DOCS_DIR));
}

void set_requirement_documents_folder(const QString& folder)
{
    documents_override() = folder;
}

void hpt_demand_request(const QVariantMap& args)
{
    const QString folder = arg_text(args, "folderPath");
    if (folder.isEmpty()) return feedback::show_messagewindow(QStringLiteral("请选择文件夹"));
    const QDir source(requirement_documents_folder());
    const QDir target(folder);
    for (const QString& name : requirement_documents()) {
        const QString from = source.filePath(name);
        const QString to = target.filePath(name);
        // A missing source document throws rather than showing a message, since the installation
        // itself lacks it.
        if (!QFileInfo(from).isFile())
            throw std::runtime_error(("缺少数据要求文件：" + from + "，请重新安装程序").toStdString());
        // Copied beside the target first, so that a failed copy leaves an
        // earlier document of that name as it was.
        io::StagedFile staged(to_path(to));
        std::ifstream in(to_path(from), std::ios::binary);
        std::ostringstream bytes;
        // An empty source is not streamed, since inserting an empty rdbuf sets failbit on the
        // output stream. Peeking first leaves bytes empty, and the empty file is still written.
        if (in.is_open() && in.peek() != std::ifstream::traits_type::eof()) bytes << in.rdbuf();
        // Only a failure to open or a bad read counts; the eof that peek sets on an empty file
        // does not.
        if (!in.is_open() || in.bad())
            throw std::runtime_error("无法复制" + name.toStdString() + "到" + folder.toStdString() +
                                     "：无法读取");
        staged.write(bytes.str());
        staged.commit();
    }
    // The one-second pause runs only while fixed pauses are enabled, and before the closing
    // message.
    if (feedback::fixed_pauses_enabled()) QThread::sleep(1);
    feedback::show_messagewindow(QStringLiteral("数据要求文件已生成"));
}

} // namespace tally::app

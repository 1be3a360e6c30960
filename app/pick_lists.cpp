/*
 * Builds the lists that fill the pages' drop-downs. These are the column headers of a CSV or
 * workbook, the codes or items stored in the metadata file beside a converted table, and a keyword
 * filter over a given list. A failure the user can fix shows a message through say and returns
 * nullopt, so callers only test for a list. Column and code lists start with a one-space entry so
 * the box can be left unchosen; item lists do not.
 */
#include "app/pick_lists.h"

#include "app/slot_args.h"
#include "feedback/dialogs.h"
#include "io/csv_header.h"
#include "prepare/dataset_paths.h"
#include "prepare/extract_rows.h"
#include "prepare/meta_file.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_reader.h"

#include <filesystem>

namespace tally::app {

namespace fs = std::filesystem;

namespace {

// The leading entry is a text of one space, not an empty text.
QStringList to_qt(const std::vector<std::string>& list, bool with_blank)
{
    QStringList out;
    if (with_blank) out << QStringLiteral(" ");
    for (const auto& s : list)
        out << QString::fromStdString(s);
    return out;
}

// Returning nullopt_t lets `return say(...)` convert into any optional return type.
std::nullopt_t say(const QString& text)
{
    feedback::show_messagewindow(text);
    return std::nullopt;
}

QString not_prepared(const std::string& name)
{
    return QString::fromStdString("请先预处理" + name + "数据");
}

// The header of the sheet the conversion reads: the active one.
std::vector<std::string> workbook_header(const fs::path& file)
{
    xlsx::Workbook book(file);
    // A workbook without sheets gives an empty header, which to_qt turns into a list holding only
    // the blank entry.
    if (book.sheets().empty()) return {};
    xlsx::ReadBlock block;
    block.first_row = block.last_row = 1;
    auto sheet = book.read_sheet(book.active_sheet_index(), block);
    std::vector<std::string> out;
    // Cells run up to the last filled column of row 1, and empty cells in between are kept as
    // their cell_text.
    for (int c = 1; c <= sheet.last_col_in_row(1); ++c)
        out.push_back(xlsx::cell_text(sheet.value(1, c)));
    return out;
}

std::optional<QStringList> column_list(const QString& file, bool bare_encoding_text)
{
    const fs::path path = to_path(file);
    std::error_code ec;
    if (!fs::exists(path, ec)) return say(QStringLiteral("该数据不存在 请重新选择"));
    const std::string ext = prepare::extension_of(prepare::utf8_of(path.filename()));
    try {
        if (ext == ".xls" || ext == ".xlsx") return to_qt(workbook_header(path), true);
        if (ext == ".csv") return to_qt(io::read_csv_header_raw(path), true);
    } catch (const io::CsvEncodingError& e) {
        // The pick list shows the bare encoding text, while the input list shows the exception's
        // own text, which names the file.
        return say(QString::fromUtf8(bare_encoding_text ? io::CsvEncodingError::kText : e.what()));
    } catch (const std::exception& e) {
        return say(QString::fromUtf8(e.what()));
    }
    // Any other extension, including none, falls through to this message.
    return say(QStringLiteral("请选择CSV或XLSX格式的数据"));
}

// The metadata file beside a chosen table; none when nothing is chosen (an
// empty path has no folder) or no file lies there.
std::optional<fs::path> metadata_beside(const QString& table)
{
    if (table.isEmpty()) return std::nullopt;
    const fs::path meta = prepare::meta_path_beside_table(to_path(table));
    std::error_code ec;
    if (!fs::exists(meta, ec)) return std::nullopt;
    return meta;
}

// "无法读取元数据文件: " before the failure's text, which may say so already.
QString unreadable_metadata(const std::string& failure)
{
    static const std::string prefix = "无法读取元数据文件: ";
    // rfind at position 0 tests for the prefix, so "x" becomes the prefix followed by "x", while a
    // text already starting with it keeps a single prefix.
    return QString::fromStdString(failure.rfind(prefix, 0) == 0 ? failure : prefix + failure);
}

} // namespace

std::optional<QStringList> column_pick_list(const QString& file)
{
    return column_list(file, true);
}

std::optional<QStringList> input_column_list(const QString& file)
{
    return column_list(file, false);
}

std::optional<QStringList> code_pick_list(const QString& file)
{
    const auto meta_path = metadata_beside(file);
    if (!meta_path) return say(QStringLiteral("请对该数据重新预处理"));
    prepare::MetaMap meta;
    try {
        meta = prepare::load_meta(*meta_path);
    } catch (const std::exception& e) {
        return say(unreadable_metadata(e.what()));
    }
    const std::string name = prepare::dataset_name(to_path(file));
    // The codes are stored under "<dataset name>_code". A metadata file without that key means the
    // table was not prepared.
    auto codes = meta.text_list(name + "_code");
    if (!codes) return say(not_prepared(name));
    return to_qt(*codes, true);
}

std::optional<QStringList> item_pick_list(const QVariantMap& args)
{
    const QString field = arg_text(args, "field");
    const QString table = arg_text(args, "filePath");
    const auto meta_path = metadata_beside(table);
    if (!meta_path) return say(QStringLiteral("请先转换数据"));
    // Unlike code_pick_list, a failing load is not caught here and goes on to the caller.
    const auto meta = prepare::load_meta(*meta_path);
    // The fields of the page "提取数据", with the metadata lists it uses.
    const auto kind = prepare::extraction_kind(field.toStdString());
    // An unknown field gives no list and no message.
    if (!kind) return std::nullopt;
    const std::string name = prepare::dataset_name(to_path(table));
    auto list = meta.text_list(name + "_" + *kind);
    if (!list) return say(not_prepared(name));
    return to_qt(*list, false);
}

QStringList filter_pick_list(const QVariantMap& args)
{
    const QStringList all = arg_list(args, "allItems");
    const QString key = arg_text(args, "keyWord");
    // An empty keyword returns the whole list; otherwise the match is a case-sensitive substring
    // test.
    if (key.isEmpty()) return all;
    QStringList out;
    for (const auto& item : all)
        if (item.contains(key, Qt::CaseSensitive)) out << item;
    return out;
}

} // namespace tally::app

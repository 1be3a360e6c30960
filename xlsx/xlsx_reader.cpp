/*
 * Opens a workbook package and reads its worksheets into sorted cell lists. The Workbook
 * constructor finds the workbook part through the package relationships, lists its sheets with
 * their parts, and loads styles and shared strings once. read_sheet then parses one worksheet part
 * within a ReadBlock, with CellParser turning each <c> element into a Cell. A Sheet keeps its
 * entries sorted by row then column without duplicates, which the binary searches in find and
 * last_col_in_row need. Errors in the constructor and in read_sheet are rethrown naming the file
 * once.
 */
#include "xlsx/xlsx_reader.h"

#include "xlsx/number_format.h"
#include "xlsx/relationships.h"
#include "xlsx/shared_formula.h"
#include "xlsx/shared_strings.h"
#include "xlsx/styles.h"
#include "xlsx/xml_part.h"
#include "xlsx/zip_package.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

namespace tally::xlsx {
namespace {

// Absent cells are answered by reference to this one shared empty cell.
const Cell kEmptyCell;

// A failure of reading a workbook names the file once: the parts and cells
// its text names lie in it, and a user may have given several workbooks.
XlsxError naming_file(const XlsxError& failure, const std::filesystem::path& file)
{
    // A failure that already names the file, such as one rethrown from a nested call, passes on
    // unchanged; otherwise the file name is added on a new line.
    const std::string text = failure.what();
    if (text.find(file.string()) != std::string::npos) return failure;
    return XlsxError(text + "\n文件: " + file.string());
}

} // namespace

CellValue CellValue::make_text(std::string text)
{
    // Only kind and text are set; the other fields keep their defaults.
    CellValue v;
    v.kind = CellKind::Text;
    v.text = std::move(text);
    return v;
}

// ---------------------------------------------------------------- Sheet

const Sheet::Entry* Sheet::find(int row, int col) const
{
    // Binary search in (row, col) order. It finds a cell only while entries_ stays sorted, which
    // read_sheet and fill_merged_ranges keep.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair{row, col},
                               [](const Entry& e, const std::pair<int, int>& k) {
                                   return e.row < k.first || (e.row == k.first && e.col < k.second);
                               });
    if (it == entries_.end() || it->row != row || it->col != col) return nullptr;
    return &*it;
}

Sheet::Entry* Sheet::find(int row, int col)
{
    // The non-const overload reuses the const search.
    return const_cast<Entry*>(static_cast<const Sheet*>(this)->find(row, col));
}

const Cell& Sheet::cell(int row, int col) const
{
    const Entry* e = find(row, col);
    return e ? e->cell : kEmptyCell;
}

int Sheet::last_col_in_row(int row) const
{
    // Finds the first entry of a later row and steps back one. With entries (2,1), (2,5), (3,1),
    // row 2 lands on (3,1) and returns 5; a row without cells returns 0.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), row + 1,
                               [](const Entry& e, int r) { return e.row < r; });
    if (it == entries_.begin()) return 0;
    --it;
    return it->row == row ? it->col : 0;
}

CellFormat Sheet::format(int row, int col) const
{
    CellFormat f;
    // General is the answer for a missing cell or a sheet without styles.
    f.number_format_code = "General";
    const Entry* e = find(row, col);
    if (!e || !styles_) return f; // no cell, no formatting
    // An out-of-range style index gets the default Xf: format 0, no date, no strike.
    const StyleTable::Xf& xf = styles_->xf(e->cell.style);
    f.number_format_id = xf.num_fmt_id;
    f.is_date = xf.is_date;
    f.strike = xf.strike;
    // A custom code wins over the built-in code; an id known to neither yields an empty code.
    if (auto it = styles_->custom_codes.find(xf.num_fmt_id); it != styles_->custom_codes.end())
        f.number_format_code = it->second;
    else
        f.number_format_code = std::string(builtin_format_code(xf.num_fmt_id));
    return f;
}

// Copies each merged range's top-left value into every cell of the range that lies inside the
// block.
void Sheet::fill_merged_ranges()
{
    // Cells a range covers but the file does not hold are collected apart and
    // merged in once, so a sheet with many ranges stays linear.
    std::map<std::pair<int, int>, CellValue> added;
    // The cap counts cells over all ranges together; going past it throws.
    constexpr uint64_t kMaxFilledCells = 20'000'000;
    uint64_t filled = 0;
    // Looks in added too, so a range whose top-left an earlier range filled copies that value.
    auto current = [&](int r, int c) -> CellValue {
        if (const Entry* e = find(r, c)) return e->cell.value;
        if (auto it = added.find({r, c}); it != added.end()) return it->second;
        return {};
    };
    for (const CellRange& range : merged_) {
        // Only ranges whose top-left cell lies in the block are filled; one that starts above or
        // left of it is skipped.
        if (!(range.first_row >= block_.first_row && range.first_row <= block_.last_row &&
              range.first_col >= block_.first_col && range.first_col <= block_.last_col))
            continue;
        const CellValue top_left = current(range.first_row, range.first_col);
        // The far edges are cut to the block. A1:C10 in a block ending at row 5 fills A1:C5, which
        // is 15 cells.
        const int r1 = range.first_row, r2 = std::min(range.last_row, block_.last_row);
        const int c1 = range.first_col, c2 = std::min(range.last_col, block_.last_col);
        filled += static_cast<uint64_t>(r2 - r1 + 1) * static_cast<uint64_t>(c2 - c1 + 1);
        if (filled > kMaxFilledCells)
            throw XlsxError(
                "合并单元格范围过大，无法展开: " + cell_reference(range.first_row, range.first_col) + ":" +
                cell_reference(range.last_row, range.last_col));
        for (int r = r1; r <= r2; ++r) {
            for (int c = c1; c <= c2; ++c) {
                // An empty top-left adds no new cells, but it still overwrites a cell that an
                // earlier range added.
                if (Entry* e = find(r, c))
                    e->cell.value = top_left;
                else if (top_left.kind != CellKind::Empty || added.count({r, c}))
                    added[{r, c}] = top_left;
            }
        }
    }
    if (added.empty()) return;
    for (auto& [pos, value] : added) {
        Entry e{pos.first, pos.second, Cell{}};
        e.cell.value = std::move(value);
        entries_.push_back(std::move(e));
    }
    // Added cells go to the end, so the list is sorted again for find. None of them duplicates an
    // existing entry, since added holds only positions that find missed.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.row < b.row || (a.row == b.row && a.col < b.col);
    });
}

// The function try block catches XlsxError from the member initializers and the body alike, and
// names the file in it.
Workbook::Workbook(const std::filesystem::path& file, const ReaderLimits& limits)
try : file_(file), limits_(limits) {
    std::error_code ec;
    // These error_code overloads do not throw; a failing check counts as false.
    if (!std::filesystem::exists(file, ec)) throw XlsxError("文件不存在: " + file.string());
    if (std::filesystem::is_directory(file, ec)) throw invalid_workbook(file.string() + " 是文件夹");
    if (!std::filesystem::is_regular_file(file, ec)) throw invalid_workbook(file.string() + " 不是普通文件");
    package_ = std::make_unique<ZipPackage>(file, limits_.max_entries);
    // One byte limit for the small parts: relationships, workbook and styles.
    const uint64_t small = limits_.max_other_part_bytes;

    std::string workbook_part;
    // An empty source part means the package root relationships.
    for (const auto& [id, rel] : read_relationships(*package_, "", small))
        if (type_is(rel.type, "/officeDocument") && !rel.target.empty()) {
            workbook_part = rel.target;
            break;
        }
    // Without an officeDocument relationship, the usual workbook path is tried.
    if (workbook_part.empty()) workbook_part = "xl/workbook.xml";
    if (!package_->contains(workbook_part)) throw invalid_workbook("缺少工作簿部件 " + workbook_part);

    auto wb = parse_xml_part(package_->read(workbook_part, small), workbook_part);
    const pugi::xml_node root = wb->root();
    // The root is matched by local name, so a namespace prefix does not matter.
    if (local_name(root.name()) != "workbook") throw invalid_workbook(workbook_part + " 不是工作簿");
    // Without workbookPr, date1904_ keeps its initial value.
    if (pugi::xml_node pr = child_element(root, "workbookPr"))
        date1904_ = xml_true(attribute(pr, "date1904").value());

    const auto rels = read_relationships(*package_, workbook_part, small);
    // Linear search by id; the first relationship with that id wins.
    auto find_rel = [&](const std::string& id) -> const Relationship* {
        for (const auto& [rid, rel] : rels)
            if (rid == id) return &rel;
        return nullptr;
    };

    for (pugi::xml_node s : child_element(root, "sheets").children()) {
        if (!is_element(s, "sheet")) continue;
        SheetInfo info;
        info.name = s.attribute("name").value();
        // A sheet without state is taken as visible.
        info.state = s.attribute("state") ? s.attribute("state").value() : "visible";
        // The relationship id is the namespaced "id" attribute (r:id), not sheetId.
        std::string rid;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            // Any prefixed attribute whose local name is id is taken, whatever its prefix; a later
            // one wins.
            if (name.find(':') != std::string_view::npos && local_name(a.name()) == "id") rid = a.value();
        }
        const Relationship* rel = find_rel(rid);
        // A sheet whose relationship is missing, or whose target is external or empty, stops the
        // whole workbook from opening.
        if (!rel || rel->target.empty()) throw invalid_workbook("找不到工作表 “" + info.name + "” 的部件");
        info.part = rel->target;
        // Sheets of other types are listed, but read_sheet refuses them.
        info.is_worksheet = type_is(rel->type, "/worksheet");
        sheets_.push_back(std::move(info));
    }
    if (sheets_.empty()) throw invalid_workbook("工作簿中没有工作表");

    if (pugi::xml_node view = child_element(child_element(root, "bookViews"), "workbookView")) {
        uint64_t tab = 0;
        // An activeTab outside the sheet list is ignored.
        if (parse_uint(attribute(view, "activeTab").value(), tab) && tab < sheets_.size())
            active_ = static_cast<int>(tab);
    }

    for (const auto& [id, rel] : rels) {
        if (rel.target.empty()) continue;
        // The first styles relationship and the first shared strings relationship whose part
        // exists are read; shared strings get their own byte limit.
        if (type_is(rel.type, "/styles") && !styles_ && package_->contains(rel.target))
            styles_ = read_styles(*package_, rel.target, small);
        else if (type_is(rel.type, "/sharedStrings") && !shared_strings_ && package_->contains(rel.target))
            shared_strings_ = read_shared_strings(*package_, rel.target, limits_.max_shared_strings_bytes);
    }
    // A workbook without these parts gets empty tables, so read_sheet can dereference both
    // pointers without checks.
    if (!styles_) styles_ = std::make_shared<StyleTable>();
    if (!shared_strings_) shared_strings_ = std::make_shared<std::vector<std::string>>();
} catch (const XlsxError& e) {
    throw naming_file(e, file);
}

Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

std::vector<std::string> Workbook::sheet_names() const
{
    // Names come in the order of the <sheets> element.
    std::vector<std::string> names;
    for (const auto& s : sheets_)
        names.push_back(s.name);
    return names;
}

namespace {

// Reads the value of one <c> element.
class CellParser {
  public:
    // The parser keeps references to the styles, strings and part name, which must outlive it;
    // read_sheet takes them from the workbook and its SheetInfo.
    CellParser(const StyleTable& styles, const std::vector<std::string>& strings, bool date1904,
               const std::string& part)
        : styles_(styles), strings_(strings), date1904_(date1904), part_(part)
    {
    }

    // Formula masters anywhere in the sheet, so that a dependent cell inside
    // the block finds the text of a master outside it.
    void note_shared_master(const pugi::xml_node& f, int row, int col)
    {
        // Only a master, a shared formula with text, is recorded, with its position so dependents
        // can compute their offsets; a later master with the same si replaces it.
        if (std::string_view(attribute(f, "t").value()) != "shared") return;
        std::string text = element_text(f);
        if (text.empty()) return;
        masters_[attribute(f, "si").value()] = Master{row, col, std::move(text)};
    }

    // Formula text, if any, is taken before the type: a formula cell shows "=" and its text, and
    // its stored result is dropped.
    Cell parse(std::string_view type, uint32_t style, pugi::xml_node v, pugi::xml_node f, pugi::xml_node is,
               int row, int col)
    {
        Cell cell;
        cell.style = style;
        const StyleTable::Xf& xf = styles_.xf(style);
        cell.strike = xf.strike;

        if (f) {
            if (auto formula = formula_text(f, row, col)) {
                cell.value.kind = CellKind::Formula;
                cell.value.text = "=" + *formula;
                return cell;
            }
        }
        CellValue& out = cell.value;
        if (type == "s") {
            // A shared string cell without <v> stays empty.
            if (!v) return cell;
            uint64_t index = 0;
            // The index must parse and lie within the table; otherwise the error names the part
            // and the cell.
            if (!parse_uint(trim_ascii(v.child_value()), index) || index >= strings_.size())
                throw invalid_workbook(part_ + " 单元格 " + cell_reference(row, col) +
                                       " 的共享字符串序号无效");
            out = CellValue::make_text(strings_[index]);
        } else if (type == "inlineStr") {
            // <is> is preferred, and a <v> holding the text is read otherwise.
            if (is)
                out = CellValue::make_text(rich_text(is));
            else if (v)
                out = CellValue::make_text(decode_xstring(element_text(v)));
        } else if (type == "str") {
            if (v) out = CellValue::make_text(decode_xstring(element_text(v)));
        } else if (type == "b") {
            if (!v) return cell;
            const std::string_view t = trim_ascii(v.child_value());
            out.kind = CellKind::Boolean;
            // "0", "false" and empty text are false, and any other text is true; number holds 1 or
            // 0 to match.
            out.boolean = !(t == "0" || t == "false" || t.empty());
            out.number = out.boolean ? 1 : 0;
        } else if (type == "e") {
            if (!v) return cell;
            out.kind = CellKind::Error;
            out.text = element_text(v);
        } else if (type == "d") {
            if (!v) return cell;
            const std::string text = element_text(v);
            if (auto dt = parse_iso_datetime(trim_ascii(text))) {
                out.kind = CellKind::DateTime;
                out.datetime = *dt;
            } else {
                // ISO text that does not parse is kept as text.
                out = CellValue::make_text(text);
            }
        } else if (type.empty() || type == "n") {
            if (!v) return cell;
            const std::string_view stored = trim_ascii(v.child_value());
            if (stored.empty()) return cell;
            double number = 0;
            std::string_view digits = stored;
            // from_chars accepts no leading '+', so it is removed here, while stored keeps it.
            if (digits.front() == '+') digits.remove_prefix(1);
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // On an out-of-range value strtod is used instead. For 1e400 it gives infinity, which
            // the check below rejects; 1e-400 reads as 0.
            if (res.ec == std::errc::result_out_of_range) {
                number = std::strtod(std::string(digits).c_str(), nullptr); // overflow to inf, underflow to 0
            } else if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) {
                throw invalid_workbook(part_ + " 单元格 " + cell_reference(row, col) +
                                       " 的数值无效: " + std::string(stored));
            }
            // from_chars also reads "inf" and "nan", which are rejected here.
            if (!std::isfinite(number))
                throw invalid_workbook(part_ + " 单元格 " + cell_reference(row, col) +
                                       " 的数值无效: " + std::string(stored));
            // A date-styled number becomes DateTime and keeps its serial in number; a serial that
            // serial_to_datetime rejects stays a plain Number.
            if (xf.is_date) {
                if (auto dt = serial_to_datetime(number, date1904_)) {
                    out.kind = CellKind::DateTime;
                    out.number = number;
                    out.datetime = *dt;
                    return cell;
                }
            }
            out.kind = CellKind::Number;
            out.number = number;
            // text keeps the digits as stored, with a leading '+' if there was one.
            out.text = std::string(stored);
        } else if (v) {
            // A cell of an unknown type shows its <v> text as it stands.
            out = CellValue::make_text(element_text(v));
        }
        return cell;
    }

  private:
    struct Master {
        int row, col;
        std::string text;
    };

    // A shared formula with text makes this cell its master. Without text, the formula is derived
    // from the master with the same si by the offset between the cells: master B2 "A1*2" gives B4
    // "A3*2". Only masters met earlier in the sheet are found. An unknown master, or an empty
    // non-shared formula, gives nullopt, so parse falls back to the stored value.
    std::optional<std::string> formula_text(const pugi::xml_node& f, int row, int col)
    {
        std::string text = element_text(f);
        if (std::string_view(attribute(f, "t").value()) == "shared") {
            const std::string si = attribute(f, "si").value();
            if (!text.empty()) {
                masters_[si] = Master{row, col, text};
                return text;
            }
            auto it = masters_.find(si);
            if (it == masters_.end()) return std::nullopt;
            return translate_shared_formula(it->second.text, row - it->second.row, col - it->second.col);
        }
        if (text.empty()) return std::nullopt; // no text to show: the stored result stands
        return text;
    }

    const StyleTable& styles_;
    const std::vector<std::string>& strings_;
    bool date1904_;
    const std::string& part_;
    // Masters by si, filled from cells both inside and outside the block.
    std::unordered_map<std::string, Master> masters_;
};

} // namespace

Sheet Workbook::read_sheet(int index, const ReadBlock& block) const
try {
    // A bad index throws, naming the number of sheets.
    if (index < 0 || static_cast<size_t>(index) >= sheets_.size())
        throw XlsxError("工作表序号 " + std::to_string(index) + " 超出范围（共 " +
                        std::to_string(sheets_.size()) + " 个工作表）");
    const SheetInfo& info = sheets_[static_cast<size_t>(index)];
    if (!info.is_worksheet) throw XlsxError("“" + info.name + "” 不是普通工作表，无法读取单元格");

    Sheet sheet;
    sheet.name_ = info.name;
    sheet.block_ = block;
    // The sheet shares ownership of the styles, so format keeps working after the Workbook is
    // gone.
    sheet.styles_ = styles_;

    // Worksheets have their own byte limit.
    auto part = parse_xml_part(package_->read(info.part, limits_.max_sheet_bytes), info.part);
    const pugi::xml_node root = part->root();
    if (local_name(root.name()) != "worksheet") throw invalid_workbook(info.part + " 不是工作表");

    CellParser parser(*styles_, *shared_strings_, date1904_, info.part);
    const pugi::xml_node sheet_data = child_element(root, "sheetData");
    {
        // Room for every cell element up front: growing a vector of half a
        // million cells would copy it several times.
        size_t count = 0;
        int number = 0;
        for (pugi::xml_node row = sheet_data.first_child(); row; row = row.next_sibling()) {
            uint64_t n = 0;
            // Row numbers are followed as in the main loop, but a bad r just counts on instead of
            // throwing; the count only sizes the reserve.
            number = parse_uint(attribute(row, "r").value(), n) && n <= static_cast<uint64_t>(kMaxRows)
                         ? static_cast<int>(n)
                         : number + 1;
            if (number < block.first_row || number > block.last_row) continue;
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
                ++count;
        }
        sheet.entries_.reserve(count);
    }
    // Stays true while each cell comes after the one before it in (row, col) order, so the usual
    // file skips sorting.
    bool sorted = true;
    int row_number = 0;
    for (pugi::xml_node row = sheet_data.first_child(); row; row = row.next_sibling()) {
        if (!is_element(row, "row")) continue;
        if (pugi::xml_attribute r = attribute(row, "r")) {
            uint64_t n = 0;
            // r must be a number from 1 to kMaxRows. Rows without r count on from the previous
            // row, so r="5" followed by a row without r gives row 6.
            if (!parse_uint(trim_ascii(r.value()), n) || n < 1 || n > static_cast<uint64_t>(kMaxRows))
                throw invalid_workbook(info.part + " 的行号无效: " + r.value());
            row_number = static_cast<int>(n);
        } else {
            // Rows without a number follow the row before them.
            if (++row_number > kMaxRows) throw invalid_workbook(info.part + " 的行数超过上限");
        }
        // Cells without r take the column after the previous cell in the row, so after C7 such a
        // cell is D7.
        int col_number = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (!is_element(c, "c")) continue;
            int cell_row = row_number;
            std::string_view type;
            uint64_t style = 0;
            bool has_ref = false;
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view name = local_name(a.name());
                if (name == "r") {
                    // A cell's own reference sets both its row and its column, and the row may
                    // differ from its row element's number.
                    if (!try_parse_cell_reference(trim_ascii(a.value()), cell_row, col_number))
                        throw invalid_workbook(info.part + " 的单元格引用无效: " + a.value());
                    has_ref = true;
                } else if (name == "t") {
                    type = a.value();
                } else if (name == "s") {
                    // A bad or too large style index falls back to 0.
                    if (!parse_uint(a.value(), style) || style > UINT32_MAX) style = 0;
                }
            }
            if (!has_ref && ++col_number > kMaxCols) throw invalid_workbook(info.part + " 的列数超过上限");
            // last_row_ counts every cell, including those outside the block.
            sheet.last_row_ = std::max(sheet.last_row_, cell_row);

            pugi::xml_node v, f, is;
            // If a child name repeats, the last one is used.
            for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
                if (k.type() != pugi::node_element) continue;
                const std::string_view name = local_name(k.name());
                if (name == "v")
                    v = k;
                else if (name == "f")
                    f = k;
                else if (name == "is")
                    is = k;
            }
            const bool inside = cell_row >= block.first_row && cell_row <= block.last_row &&
                                col_number >= block.first_col && col_number <= block.last_col;
            if (!inside) {
                // Cells outside the block are not kept, but shared formula masters are recorded so
                // that dependents inside the block can be derived.
                if (f) parser.note_shared_master(f, cell_row, col_number);
                continue;
            }
            Sheet::Entry e{cell_row, col_number,
                           parser.parse(type, static_cast<uint32_t>(style), v, f, is, cell_row, col_number)};
            if (!sheet.entries_.empty()) {
                const Sheet::Entry& last = sheet.entries_.back();
                // An equal position also clears sorted, so duplicates go through the pass below.
                if (last.row > e.row || (last.row == e.row && last.col >= e.col)) sorted = false;
            }
            sheet.entries_.push_back(std::move(e));
        }
    }
    if (!sorted) {
        // Out-of-order cells: order them, and let a later duplicate win.
        std::stable_sort(sheet.entries_.begin(), sheet.entries_.end(), [](const auto& a, const auto& b) {
            return a.row < b.row || (a.row == b.row && a.col < b.col);
        });
        // stable_sort keeps equal positions in document order, so this pass keeps the last of
        // each: with two A1 cells, the second one's value stays.
        std::vector<Sheet::Entry> unique;
        unique.reserve(sheet.entries_.size());
        for (auto& e : sheet.entries_) {
            if (!unique.empty() && unique.back().row == e.row && unique.back().col == e.col)
                unique.back() = std::move(e);
            else
                unique.push_back(std::move(e));
        }
        sheet.entries_ = std::move(unique);
    }

    try {
        // Merged ranges and the autofilter are parsed with parse_range_reference, and its errors
        // are rethrown naming the part.
        for (pugi::xml_node m : child_element(root, "mergeCells").children())
            if (is_element(m, "mergeCell"))
                sheet.merged_.push_back(
                    parse_range_reference(std::string(trim_ascii(attribute(m, "ref").value()))));
        // An empty ref leaves no autofilter.
        if (pugi::xml_node af = child_element(root, "autoFilter"))
            if (const char* ref = attribute(af, "ref").value(); *ref)
                sheet.autofilter_ = parse_range_reference(ref);
    } catch (const XlsxError& e) {
        throw invalid_workbook(info.part + " " + e.what());
    }
    return sheet;
} catch (const XlsxError& e) {
    throw naming_file(e, file_);
}

} // namespace tally::xlsx

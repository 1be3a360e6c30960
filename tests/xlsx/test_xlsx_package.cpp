// Package variants that spreadsheet programs other than Excel write, and
// hostile packages that the reader must refuse. The packages are made by hand.
#include "support/test_support.h"
#include "support/xlsx_test_package.h"
#include "xlsx/cell_text.h"
#include "xlsx/xlsx_reader.h"

#include <gtest/gtest.h>

using namespace tally::xlsx;
using namespace tally::test;

namespace {

// Runs f and returns the message of the XlsxError it throws; other exception types pass through to
// the test. When f throws nothing, "(no error)" holds none of the searched texts, so each find()
// in an EXPECT_NE gives npos and the check fails.
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const XlsxError& e) {
        return e.what();
    }
    return "(no error)";
}

// Always writes the parts to book.xlsx in dir, replacing any earlier one, and reads the first
// sheet whole. BrokenWorkbooksFailWithAClearText relies on that file name when it checks the file
// line that ends each message.
Sheet read_only_sheet(const Parts& parts, TempDir& dir, const ReaderLimits& limits = {})
{
    const auto file = dir / "book.xlsx";
    write_zip(file, parts);
    return Workbook(file, limits).read_sheet(0);
}

} // namespace

TEST(XlsxPackage, CellVariantsOfOtherWriters)
{
    // Inline strings and no sharedStrings part; rows and cells without r;
    // rich text with a phonetic run; formulas without a cached value; shared
    // formulas; escaped control characters; ISO date cells; cells out of order.
    const std::string data =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>\xE3\x81\xB5</t></rPh></is></c></row>"
        "<row><c><v>1E-007</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"b\"><v>0</v></c><c><v> 42 </v></c></row>"
        "<row r=\"4\"><c r=\"C4\"><f>A1&amp;B1</f></c><c r=\"D4\"><f t=\"shared\" ref=\"D4:D6\" "
        "si=\"0\">A4*2</f>"
        "<v>0</v></c></row>"
        "<row r=\"6\"><c r=\"D6\" t=\"str\"><f t=\"shared\" si=\"0\"/><v>x</v></c>"
        "<c r=\"E6\" t=\"str\"><v>a_x000D_b_x005F_x0041_</v></c><c r=\"F6\" "
        "t=\"d\"><v>2024-03-01T08:00:00</v></c>"
        "<c r=\"G6\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> </t></is></c><c r=\"H6\" t=\"s\"/></row>"
        "<row r=\"5\"><c r=\"D5\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"E5\"><v>1</v></c>"
        "<c r=\"E5\"><v>2</v></c></row>";
    TempDir dir;
    // single_sheet gives a one-sheet package with no sharedStrings part, so every text cell here
    // has to carry its own string.
    Sheet s = read_only_sheet(single_sheet(data), dir);
    // The second row has no r, so it follows row 1 as row 2, and its cells without r take columns
    // A to D in order. D4 is the master of a shared formula over D4:D6. D5 and D6 carry only
    // si="0", and their text is A4*2 with the row moved by one and two.
    const struct {
        const char* ref;
        CellKind kind;
        std::string text;
    } cases[] = {
        {"A1", CellKind::Text, "inline"},      {"B1", CellKind::Text, "rich "},
        {"A2", CellKind::Number, "0.0000001"}, {"B2", CellKind::Error, "#N/A"},
        {"C2", CellKind::Boolean, "False"},    {"D2", CellKind::Number, "42"},
        {"C4", CellKind::Formula, "=A1&B1"},   {"D4", CellKind::Formula, "=A4*2"},
        {"D5", CellKind::Formula, "=A5*2"},    {"D6", CellKind::Formula, "=A6*2"},
        {"E5", CellKind::Number, "2"}, // a repeated cell: the later one holds
        {"E6", CellKind::Text, "a\rb_x0041_"}, {"F6", CellKind::DateTime, "2024-03-01 08:00:00"},
        {"G6", CellKind::Text, " "},           {"H6", CellKind::Empty, "None"},
    };
    // In E6, _x000D_ turns into a carriage return. _x005F_ escapes the underscore, so the _x0041_
    // after it stays literal. B1 joins its two runs into "rich " and drops the phonetic rPh run.
    for (const auto& c : cases) {
        const auto [row, col] = parse_cell_reference(c.ref);
        EXPECT_EQ(s.value(row, col).kind, c.kind) << c.ref;
        EXPECT_EQ(cell_text(s.value(row, col)), c.text) << c.ref;
    }
    // The Number cell keeps its stored text "1E-007", while cell_text shows "0.0000001", so
    // cell_text does not return the stored text as is.
    EXPECT_EQ(s.value(2, 1).text, "1E-007");
    // Row 6 comes before row 5 in the XML, yet the last row is 6: the largest row number counts,
    // not the last one read.
    EXPECT_EQ(s.last_row(), 6);

    // A dependent cell in a block that leaves out the formula's master.
    Sheet lower = Workbook(dir / "book.xlsx").read_sheet(0, {5, 6, 1, kMaxCols});
    // D5 still shows its moved formula, so the master is taken from a row outside the requested
    // block.
    EXPECT_EQ(cell_text(lower.value(5, 4)), "=A5*2");
    // D4 itself lies above the block and reads as empty.
    EXPECT_EQ(cell_text(lower.value(4, 4)), "None");
}

TEST(XlsxPackage, PrefixedNamesAndAbsoluteTargets)
{
    // Every element below uses a prefix (x:, pr:), and the relationship id attribute is rel:id.
    // The reader has to match these by namespace, not by the prefixes themselves.
    const std::string main = kMainNs, rel = kRelNs;
    Parts parts;
    // The content types part lists no parts, so only the relationships lead to the workbook and
    // sheets.
    parts["[Content_Types].xml"] =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    // The leading slash makes the target start at the package root, not at _rels.
    parts["_rels/.rels"] =
        "<pr:Relationships xmlns:pr=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<pr:Relationship Id=\"rId1\" Type=\"" +
        rel + "/officeDocument\" Target=\"/xl/book.xml\"/></pr:Relationships>";
    parts["xl/book.xml"] = "<x:workbook xmlns:x=\"" + main + "\" xmlns:rel=\"" + rel +
                           "\"><x:bookViews><x:workbookView activeTab=\"1\"/></x:bookViews><x:sheets>"
                           "<x:sheet name=\"One\" sheetId=\"1\" rel:id=\"rId1\"/>"
                           "<x:sheet name=\"Two\" sheetId=\"2\" rel:id=\"rId2\"/></x:sheets></x:workbook>";
    // There are three target forms here. "/xl/sheets/a.xml" is absolute.
    // "./sheets/../sheets/b.xml" is relative to xl/ and resolves to xl/sheets/b.xml. The external
    // hyperlink's target is no package path, and the workbook still opens with it.
    parts["xl/_rels/book.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        rel + "/worksheet\" Target=\"/xl/sheets/a.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
        "/worksheet\" Target=\"./sheets/../sheets/b.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
        "/sharedStrings\" Target=\"/xl/strings.xml\"/><Relationship Id=\"rId9\" Type=\"" + rel +
        "/hyperlink\" Target=\"https://example.invalid/\" TargetMode=\"External\"/></Relationships>";
    parts["xl/strings.xml"] = "<x:sst xmlns:x=\"" + main + "\"><x:si><x:t>shared</x:t></x:si></x:sst>";
    // Sheet One has an empty sheetData, giving the last_row of 0 checked below.
    parts["xl/sheets/a.xml"] = "<x:worksheet xmlns:x=\"" + main + "\"><x:sheetData/></x:worksheet>";
    parts["xl/sheets/b.xml"] =
        "<x:worksheet xmlns:x=\"" + main +
        "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
        "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData>"
        "<x:mergeCells count=\"1\"><x:mergeCell ref=\"A1:A3\"/></x:mergeCells></x:worksheet>";
    TempDir dir;
    write_zip(dir / "p.xlsx", parts);
    Workbook wb(dir / "p.xlsx");
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"One", "Two"}));
    // activeTab="1" inside the prefixed bookViews picks the second sheet.
    EXPECT_EQ(wb.active_sheet_index(), 1);
    EXPECT_EQ(wb.read_sheet(0).last_row(), 0);
    Sheet s = wb.read_sheet(1);
    // t="s" with index 0 resolves through the shared strings reached by the absolute
    // /xl/strings.xml target.
    EXPECT_EQ(cell_text(s.value(1, 1)), "shared");
    EXPECT_EQ(cell_text(s.value(1, 2)), "p");
    // A1:A3 becomes {1, 1, 3, 1}: first row, first column, last row, last column.
    EXPECT_EQ(s.merged_ranges(), (std::vector<CellRange>{{1, 1, 3, 1}}));
}

TEST(XlsxPackage, FontStrikeAndNumberFormats)
{
    // Fonts 0 to 5 are: no strike, a bare strike element, val "1", val "true", val "0" and val
    // "false". The struck array below expects a bare element to count as struck.
    const std::string fonts = "<font/><font><strike/></font><font><strike val=\"1\"/></font>"
                              "<font><strike val=\"true\"/></font><font><strike val=\"0\"/></font>"
                              "<font><strike val=\"false\"/></font>";
    std::string xfs;
    for (int i = 0; i < 6; ++i)
        xfs += "<xf numFmtId=\"0\" fontId=\"" + std::to_string(i) + "\"/>";
    // Styles 6, 7 and 8 use custom id 164, built-in id 58, and custom id 165, whose only letter d
    // sits inside a quoted literal.
    xfs += "<xf numFmtId=\"164\" fontId=\"0\"/><xf numFmtId=\"58\" fontId=\"0\"/><xf numFmtId=\"165\" "
           "fontId=\"0\"/>";
    const std::string num_fmts = "<numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/>"
                                 "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot;d&quot;\"/>";
    std::string data = "<row r=\"1\">";
    for (int i = 0; i < 6; ++i)
        data += "<c s=\"" + std::to_string(i) + "\"><v>1</v></c>";
    // Serial 45352 is 2024-03-01 in the 1900 date system, and the .5 adds twelve hours. Style 99
    // lies past the nine xf entries.
    data +=
        "</row><row r=\"2\"><c s=\"6\"><v>45352</v></c><c s=\"7\"><v>45352.5</v></c><c s=\"8\"><v>1.5</v></c>"
        "<c s=\"99\"><v>7</v></c></row>";
    TempDir dir;
    Sheet s = read_only_sheet(single_sheet(data, styles_xml(num_fmts, fonts, xfs)), dir);
    const bool struck[] = {false, true, true, true, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.strike(1, i + 1), struck[i]) << "font " << i;

    EXPECT_EQ(cell_text(s.value(2, 1)), "2024-03-01 00:00:00");
    EXPECT_EQ(s.format(2, 1).number_format_code, "yyyy/m/d");
    EXPECT_EQ(cell_text(s.value(2, 2)), "2024-03-01 12:00:00"); // Chinese built-in id 58
    EXPECT_EQ(cell_text(s.value(2, 3)), "1.5");                 // "d" in quotes is no date
    EXPECT_EQ(cell_text(s.value(2, 4)), "7");                   // unknown style index
}

TEST(XlsxPackage, DateSystemAndActiveTab)
{
    // Style 1 uses built-in number format 14, so both serials below read as dates or times.
    const std::string styles =
        styles_xml("", "<font/>", "<xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\"/>");
    // 43890 is 2020-02-29 in the 1900 system. With date1904 the 1462 days between the two epochs
    // move it to 2024-03-01.
    const std::string data = "<row r=\"1\"><c s=\"1\"><v>43890</v></c><c s=\"1\"><v>0</v></c></row>";
    // The third case gives activeTab 7 with only two sheets and expects 0. It also reads
    // date1904="false" as off. The fourth case has a workbookView without activeTab, which also
    // gives 0.
    const struct {
        std::string extra;
        bool date1904;
        int active;
        std::string date;
    } cases[] = {
        {"", false, 0, "2020-02-29 00:00:00"},
        {"<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"1\"/></bookViews>", true, 1,
         "2024-03-01 00:00:00"},
        {"<workbookPr date1904=\"false\"/><bookViews><workbookView activeTab=\"7\"/></bookViews>", false, 0,
         "2020-02-29 00:00:00"},
        {"<bookViews><workbookView/></bookViews>", false, 0, "2020-02-29 00:00:00"},
    };
    for (const auto& c : cases) {
        // Each case builds its own package in a fresh TempDir.
        PackageLayout layout;
        layout.sheets = {{"A", worksheet_xml(data)}, {"B", worksheet_xml(data)}};
        layout.styles = styles;
        layout.workbook_extra = c.extra;
        TempDir dir;
        write_zip(dir / "d.xlsx", package_parts(layout));
        Workbook wb(dir / "d.xlsx");
        EXPECT_EQ(wb.date1904(), c.date1904) << c.extra;
        EXPECT_EQ(wb.active_sheet_index(), c.active) << c.extra;
        Sheet s = wb.read_sheet(0);
        EXPECT_EQ(cell_text(s.value(1, 1)), c.date) << c.extra;
        // Serial 0 has no day part and reads as the time alone, in either date system.
        EXPECT_EQ(cell_text(s.value(1, 2)), "00:00:00") << c.extra;
    }
}

TEST(XlsxPackage, FileIsNotChanged)
{
    TempDir dir;
    const auto file = dir / "same.xlsx";
    // The sheet part is replaced so it can carry mergeCells after sheetData.
    Parts parts = single_sheet("");
    parts["xl/worksheets/sheet1.xml"] =
        worksheet_xml("<row r=\"1\"><c><v>1</v></c></row>",
                      "<mergeCells count=\"1\"><mergeCell ref=\"A1:A2\"/></mergeCells>");
    write_zip(file, parts);
    const std::string before = read_file(file);
    const auto mtime = std::filesystem::last_write_time(file);
    {
        Workbook wb(file);
        Sheet s = wb.read_sheet(0);
        // fill_merged_ranges copies A1's value into A2, only in the Sheet object.
        s.fill_merged_ranges();
        EXPECT_EQ(cell_text(s.value(2, 1)), "1"); // changed in memory
    }
    // The bytes and the write time are both unchanged: neither reading nor filling merged ranges
    // writes back to the file.
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(std::filesystem::last_write_time(file), mtime);
}

// ------------------------------------------------------------ refused input

TEST(XlsxPackage, RefusesDtdAndEntities)
{
    TempDir dir;
    Parts parts = single_sheet("<row r=\"1\"><c><v>1</v></c></row>");

    Parts sheet_dtd = parts;
    // The DTD defines b as four copies of a, a nested entity. substr(55) drops the start of
    // worksheet_xml's output, so the declaration and DOCTYPE written here begin the part.
    sheet_dtd["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;\">]>" +
        worksheet_xml("<row r=\"1\"><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>").substr(55);
    write_zip(dir / "dtd.xlsx", sheet_dtd);
    // Opening succeeds because the workbook part is untouched; the refusal comes only when
    // read_sheet parses the sheet.
    Workbook wb(dir / "dtd.xlsx");
    EXPECT_NE(error_of([&] { wb.read_sheet(0); }).find("DTD"), std::string::npos);

    Parts entity_only = parts;
    // An ENTITY declaration with no DOCTYPE around it, placed before the workbook root, is still
    // refused with a message naming DTD. This time the refusal comes at construction, since the
    // workbook part is read there.
    entity_only["xl/workbook.xml"].insert(entity_only["xl/workbook.xml"].find("<workbook"),
                                          "<!ENTITY x \"y\">");
    write_zip(dir / "entity.xlsx", entity_only);
    EXPECT_NE(error_of([&] { Workbook(dir / "entity.xlsx"); }).find("DTD"), std::string::npos);

    // The same in UTF-16, where the bytes of "<!DOCTYPE" do not appear as such.
    const std::string utf8 = "<!DOCTYPE workbook [<!ENTITY x \"y\">]>" + parts["xl/workbook.xml"].substr(38);
    // FF FE is the UTF-16 little-endian byte-order mark. Each ASCII byte followed by a zero byte
    // is its UTF-16LE code unit. A byte search for "<!DOCTYPE" therefore finds nothing, and the
    // check has to look at the decoded text.
    std::string utf16 = "\xFF\xFE";
    for (char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    Parts wide = parts;
    wide["xl/workbook.xml"] = utf16;
    write_zip(dir / "wide.xlsx", wide);
    EXPECT_NE(error_of([&] { Workbook(dir / "wide.xlsx"); }).find("DTD"), std::string::npos);
}

TEST(XlsxPackage, RefusesOversizedPartsAndTooManyEntries)
{
    TempDir dir;
    std::string rows;
    // 200 rows of over 40 bytes each make a sheet part of more than 8000 bytes, far past the
    // 1000-byte limit set below.
    for (int r = 1; r <= 200; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c><v>123456789</v></c></row>";
    Parts parts = single_sheet(rows);
    ReaderLimits small;
    small.max_sheet_bytes = 1000;
    // The refusal message carries 上限 (limit).
    EXPECT_NE(error_of([&] { read_only_sheet(parts, dir, small); }).find("上限"), std::string::npos);

    ReaderLimits few;
    // A limit one below the number of parts written is refused when the workbook opens. The
    // default limits accept the same file.
    few.max_entries = static_cast<uint64_t>(parts.size()) - 1;
    write_zip(dir / "few.xlsx", parts);
    EXPECT_NE(error_of([&] { Workbook(dir / "few.xlsx", few); }).find("条目数"), std::string::npos);
    EXPECT_NO_THROW(Workbook(dir / "few.xlsx"));
}

TEST(XlsxPackage, RefusesAPartWhoseDeclaredSizeLies)
{
    // The archive claims the sheet is tiny; inflating it yields far more.
    TempDir dir;
    // 4 << 20 is 4194304 'a' characters, four times the 1 << 20 limit set below.
    const std::string big = worksheet_xml("<row r=\"1\"><c t=\"inlineStr\"><is><t>" +
                                          std::string(4 << 20, 'a') + "</t></is></c></row>");
    Parts parts = single_sheet("");
    parts["xl/worksheets/sheet1.xml"] = big;
    const auto file = dir / "lie.xlsx";
    write_zip(file, parts);

    std::string bytes = read_file(file);
    const std::string name = "xl/worksheets/sheet1.xml";
    // Writes value least significant byte first, as ZIP stores its integer fields.
    auto patch_u32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    };
    int patched = 0;
    for (size_t pos = 0; (pos = bytes.find(name, pos)) != std::string::npos; pos += name.size()) {
        // A local file header (signature PK 03 04) starts 30 bytes before its file name and holds
        // the uncompressed size at offset 22. A central directory header (PK 01 02) starts 46
        // bytes before the name, with the size at offset 24.
        if (pos >= 30 && bytes.compare(pos - 30, 4, "PK\x03\x04") == 0) {
            patch_u32(pos - 30 + 22, 100); // local header: uncompressed size
            ++patched;
        } else if (pos >= 46 && bytes.compare(pos - 46, 4, "PK\x01\x02") == 0) {
            patch_u32(pos - 46 + 24, 100); // central directory: uncompressed size
            ++patched;
        }
    }
    // Both headers must be patched; otherwise one of them would still declare the true size.
    ASSERT_EQ(patched, 2);
    write_file(file, bytes);

    // The declared 100 bytes pass the 1 MiB check, so only counting the bytes as they inflate can
    // catch the 4 MiB part.
    ReaderLimits limits;
    limits.max_sheet_bytes = 1 << 20;
    Workbook wb(file, limits);
    // The second call streams the actual message when the check fails.
    EXPECT_NE(error_of([&] { wb.read_sheet(0); }).find("上限"), std::string::npos)
        << error_of([&] { wb.read_sheet(0); });
}

TEST(XlsxPackage, RefusesPathsOutsideThePackage)
{
    TempDir dir;
    // The targets are a climb past the root, a climb that starts in worksheets/ but still leaves
    // the package once resolved from xl/, and a file URL.
    for (const std::string target :
         {"../../../etc/passwd", "worksheets/../../../x.xml", "file:///etc/passwd"}) {
        Parts parts = single_sheet("");
        std::string& rels = parts["xl/_rels/workbook.xml.rels"];
        const auto at = rels.find("worksheets/sheet1.xml");
        rels.replace(at, std::string("worksheets/sheet1.xml").size(), target);
        write_zip(dir / "escape.xlsx", parts);
        // The refusal comes at construction and names 文件包 (package).
        const std::string error = error_of([&] { Workbook(dir / "escape.xlsx"); });
        EXPECT_NE(error.find("文件包"), std::string::npos) << target << ": " << error;
    }
}

TEST(XlsxPackage, BrokenWorkbooksFailWithAClearText)
{
    TempDir dir;
    // Plain text is no ZIP archive, and missing.xlsx is never written.
    write_file(dir / "text.xlsx", "hello, not a zip");
    EXPECT_NE(error_of([&] { Workbook(dir / "text.xlsx"); }).find("不是有效的XLSX文件"), std::string::npos);
    EXPECT_NE(error_of([&] { Workbook(dir / "missing.xlsx"); }).find("文件不存在"), std::string::npos);

    // A ZIP with only a content types part lacks xl/workbook.xml.
    write_zip(dir / "empty.xlsx", {{"[Content_Types].xml", "<Types/>"}});
    EXPECT_NE(error_of([&] { Workbook(dir / "empty.xlsx"); }).find("缺少工作簿部件"), std::string::npos);

    // In the program's words only, naming the file: a user may have given
    // several workbooks, and the libraries' own texts are English.
    const std::string file_line = "\n文件: " + (dir / "text.xlsx").string();
    // The whole text is compared, so no library wording may appear before or after the program's
    // own.
    EXPECT_EQ(error_of([&] { Workbook(dir / "text.xlsx"); }),
              "不是有效的XLSX文件: 文件不是ZIP格式的文件包" + file_line);
    EXPECT_EQ(error_of([&] { Workbook(dir / "empty.xlsx"); }),
              "不是有效的XLSX文件: 缺少工作簿部件 xl/workbook.xml\n文件: " + (dir / "empty.xlsx").string());

    // r="0" is refused because rows count from 1. In C3 28, the lead byte C3 is followed by a byte
    // that is no continuation byte, which is invalid UTF-8.
    const struct {
        std::string data;
        std::string error;
    } sheets[] = {
        {"<row r=\"1\"><c><v>1</v></row>", "不是合法的XML（开始标签与结束标签不配对，位置 "},
        {"<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "共享字符串序号无效"}, // no sharedStrings part
        {"<row r=\"1\"><c><v>12abc</v></c></row>", "数值无效"},
        {"<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>", "单元格引用无效"},
        {"<row r=\"0\"><c><v>1</v></c></row>", "行号无效"},
        {"<row r=\"1\"><c t=\"inlineStr\"><is><t>\xC3\x28</t></is></c></row>", "UTF-8"},
    };
    for (const auto& c : sheets) {
        // Each case overwrites the same book.xlsx.
        const std::string error = error_of([&] { read_only_sheet(single_sheet(c.data), dir); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.data << ": " << error;
        // rfind from position 0 matches only when the message starts with the prefix.
        EXPECT_EQ(error.rfind("不是有效的XLSX文件", 0), 0u) << error;
        const std::string book_line = "\n文件: " + (dir / "book.xlsx").string();
        // The size check keeps substr from starting before the string when the message is shorter
        // than the file line.
        EXPECT_EQ(error.size() > book_line.size() ? error.substr(error.size() - book_line.size()) : error,
                  book_line);
    }
}

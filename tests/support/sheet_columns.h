#pragma once
// The column widths that a workbook's first worksheet sets, read back from
// its XML with the project's own package reader.
#include "xlsx/zip_package.h"

#include <cmath>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace tally::test {

// Width of each column from the first on, as it was set (the sheet stores it
// with the font's padding added, a fraction of a cell); 0 where none is set.
inline std::vector<double> column_widths(const std::filesystem::path& workbook)
{
    const xlsx::ZipPackage package(workbook, 1000);
    const std::string xml = package.read("xl/worksheets/sheet1.xml", uint64_t(1) << 30);
    pugi::xml_document doc;
    doc.load_buffer(xml.data(), xml.size());
    std::vector<double> widths;
    for (const pugi::xml_node col : doc.child("worksheet").child("cols").children("col")) {
        const int last = col.attribute("max").as_int();
        if (last > static_cast<int>(widths.size())) widths.resize(static_cast<size_t>(last), 0);
        for (int c = col.attribute("min").as_int(); c <= last; ++c)
            widths[static_cast<size_t>(c - 1)] = std::floor(col.attribute("width").as_double());
    }
    return widths;
}

} // namespace tally::test

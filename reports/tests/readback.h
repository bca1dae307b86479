// Report workbooks read back by the two independent readers: openpyxl (every sheet's
// cells as stored, their number formats, the column widths) and LibreOffice (each
// sheet as shown, through its csv export).
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "workbook/cellref.h"
#include "workbook/tests/test_util.h"

namespace reports::test {

struct Sheets {
    // sheet -> cell -> value, and its number format
    std::map<std::string, std::map<std::string, std::string>> cells, formats;
    // sheet -> column letters -> (width, hidden)
    std::map<std::string, std::map<std::string, std::pair<double, bool>>> widths;

    std::string at(const std::string& sheet, const std::string& cell) const {
        auto s = cells.find(sheet);
        if (s == cells.end()) return "";
        auto c = s->second.find(cell);
        return c == s->second.end() ? "" : c->second;
    }
    bool has(const std::string& sheet, const std::string& cell) const {
        auto s = cells.find(sheet);
        return s != cells.end() && s->second.count(cell);
    }
};

// file -> what openpyxl reads in it.
inline std::map<std::string, Sheets> openpyxl(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(REPORTS_TEST_SCRIPTS) + "/read_sheets.py"};
    for (const auto& f : files) argv.push_back(f.string());
    std::string out;
    EXPECT_EQ(workbook::test::run(argv, &out), 0) << out;
    std::map<std::string, Sheets> read;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream parts(line);
        for (std::string p; std::getline(parts, p, '\t');) f.push_back(p);
        if (f.size() >= 5 && f[1] == "cell") {
            read[f[0]].cells[f[2]][f[3]] = f.size() > 5 ? f[5] : "";
            read[f[0]].formats[f[2]][f[3]] = f[4];
        }
        if (f.size() == 6 && f[1] == "width") read[f[0]].widths[f[2]][f[3]] = {std::stod(f[4]), f[5] == "1"};
    }
    return read;
}

// LibreOffice's view of the sheets: file stem -> sheet -> rows of shown texts.
struct Shown {
    std::filesystem::path folder;
    std::string at(const std::filesystem::path& workbook, const std::string& sheet, const std::string& cell) const {
        auto csv = workbook::test::readCsv(folder / (workbook.stem().string() + "-" + sheet + ".csv"));
        const workbook::CellRef ref = workbook::parseCell(cell);
        if (ref.row > csv.size() || ref.column > csv[ref.row - 1].size()) return "";
        return csv[ref.row - 1][ref.column - 1];
    }
};

inline Shown libreOffice(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder) {
    workbook::test::convertToCsv(files, folder);
    return {folder};
}

// The look of a cell as openpyxl reads it: font, fill, alignment, borders ("-" none)
// and number format.
struct Look {
    std::string font, size, bold, fontColor, fill, horizontal, left, right, top, bottom, numberFormat;
};

struct Looks {
    std::vector<std::string> sheets;                              // in workbook order
    std::map<std::string, std::vector<std::string>> merges;      // sheet -> ranges
    std::map<std::string, std::map<std::string, Look>> cells;    // sheet -> cell -> look
    const Look& at(const std::string& sheet, const std::string& cell) const { return cells.at(sheet).at(cell); }
};

// What openpyxl reads of the look of the first `rows` rows of every sheet of a workbook.
inline Looks looks(const std::filesystem::path& file, int rows) {
    std::string out;
    EXPECT_EQ(workbook::test::run({"/usr/bin/python3", std::string(REPORTS_TEST_SCRIPTS) + "/read_styles.py",
                                   std::to_string(rows), file.string()},
                                  &out),
              0)
        << out;
    Looks read;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream parts(line);
        for (std::string p; std::getline(parts, p, '\t');) f.push_back(p);
        if (f.size() == 4 && f[1] == "sheet") read.sheets.push_back(f[3]);
        if (f.size() == 4 && f[1] == "merge") read.merges[f[2]].push_back(f[3]);
        if (f.size() == 15 && f[1] == "style")
            read.cells[f[2]][f[3]] = {f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]};
    }
    return read;
}

}  // namespace reports::test

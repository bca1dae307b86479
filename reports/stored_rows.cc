/*
 * Carries a report's rows from its work table into the result, and from the result into a sheet.
 * storeResult appends the records and reads them back; writeStoredRows places the values by column
 * entry and sorts them; formatColumns sets widths and the count format. The last two share
 * fieldsOf, which turns column entries into positions within a result row.
 */
#include "reports/stored_rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/table_export.h"
#include "reports/caption.h"
#include "workbook/cellref.h"
#include "workbook/error.h"
#include "workbook/format.h"

namespace reports {

void storeResult(ReportRun& run, const std::function<std::vector<dbf::Record>(const dbf::Table& work)>& rows) {
    dbf::Table& work = *run.workTable;
    work.appendAll(rows(work));
    // The result starts empty but is filled from the whole work table, so live rows the table held
    // before this call enter it too.
    run.xDataReporte = {};
    for (const dbf::Field& f : work.fields()) run.xDataReporte.fields.push_back(f.name);
    work.forEach([&](const dbf::RowView& row) {
        std::vector<workbook::Value> values;
        for (size_t i = 0; i < work.fields().size(); ++i) values.push_back(core::cellValue(row.value(static_cast<int>(i)), true));
        run.xDataReporte.rows.push_back(std::move(values));
    });
}

namespace {

// The result field of each entry of the column list (-1 for none), found as
// ResultRows::field finds it, the result's names read once.
std::vector<int> fieldsOf(const ResultRows& rows, const std::vector<SheetColumn>& columns) {
    auto upper = [](std::string_view name) {
        std::string u(name);
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    };
    std::unordered_map<std::string, int> at;
    // The first of two names that differ only in case keeps its place, because try_emplace ignores
    // a key already present.
    for (size_t i = 0; i < rows.fields.size(); ++i) at.try_emplace(upper(rows.fields[i]), static_cast<int>(i));
    std::vector<int> out;
    for (const SheetColumn& c : columns) {
        auto it = at.find(upper(c.field));
        out.push_back(it == at.end() ? -1 : it->second);
    }
    return out;
}

}  // namespace

void writeStoredRows(workbook::Sheet& sheet, std::uint32_t firstRow, const ResultRows& rows,
                     const std::vector<SheetColumn>& columns, std::uint32_t sortTo, const std::string& program) {
    const std::vector<int> source = fieldsOf(rows, columns);
    // The whole column list is checked before the first cell is written, so a missing field leaves
    // the sheet untouched.
    for (size_t i = 0; i < columns.size(); ++i)
        if (source[i] < 0) throw workbook::Error("El reporte " + program + " no tiene el campo " + columns[i].field);
    std::uint32_t row = firstRow;
    for (const std::vector<workbook::Value>& values : rows.rows) {
        for (std::uint32_t col = 1; col <= source.size(); ++col) {
            // An empty value matches neither branch below, and its cell is left as it was.
            const workbook::Value& v = values.at(static_cast<size_t>(source[col - 1]));
            if (const auto* text = std::get_if<std::string>(&v)) sheet.setText(row, col, *text);
            else if (!std::holds_alternative<std::monostate>(v)) sheet.setValue(row, col, v);
        }
        ++row;
    }
    // By now `row` is one past the last written row: three rows from row 5 with sortTo 4 sort
    // A5:D8.
    if (sortTo > 0) sheet.sort(workbook::cellName(firstRow, 1) + ":" + workbook::cellName(row, sortTo), {{1, true}});
}

double countWidth(double count) {
    const std::string digits = std::to_string(std::llround(std::fabs(count)));
    // 10000 has 5 digits and (5 - 1) / 3 = 1 separator, so its width is 5 + 1 + 0 + 1 = 7;
    // -1234567 gives 7 + 2 + 1 + 1 = 11.
    const size_t separators = (digits.size() - 1) / 3;
    // LibreOffice shows "###" for "10,000" in a column of 6 and for "1,000,000" in one of 9.
    return static_cast<double>(digits.size() + separators + (count < 0 ? 1 : 0) + 1);
}

void formatColumns(workbook::Sheet& sheet, const std::vector<SheetColumn>& columns, const std::string& countPrefix,
                   const ResultRows& rows) {
    workbook::Format count;
    count.numberFormat = workbook::kCountFormat;
    const std::vector<int> fields = fieldsOf(rows, columns);
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string letters = f_celdaC(static_cast<int>(i + 1));
        double width = columns[i].width;
        if (columns[i].field.rfind(countPrefix, 0) == 0) {
            sheet.format(letters + ":" + letters, count);
            const int field = fields[i];
            // A width of 0 must stay 0, or the hidden column would show. A field the result lacks
            // keeps its entry's width here, where writeStoredRows throws.
            if (width > 0 && field >= 0)
                for (const std::vector<workbook::Value>& values : rows.rows)
                    if (const double* n = std::get_if<double>(&values[static_cast<size_t>(field)]))
                        width = std::max(width, countWidth(*n));
        }
        sheet.setColumnWidth(letters, width);
    }
}

}  // namespace reports

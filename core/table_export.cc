#include "core/table_export.h"

#include "core/text.h"
#include "workbook/xls_writer.h"

namespace core {

workbook::Value cellValue(const dbf::Value& v, bool asStored) {
    if (v.isText()) return asStored ? v.text() : rtrim(v.text());
    if (v.isNumber()) return v.number();
    if (v.isLogical()) return v.logical();
    if (v.isDate()) {
        dbf::Date d = v.date();
        if (d.empty()) return std::monostate{};
        return d;
    }
    if (v.isDateTime()) {
        dbf::DateTime t = v.dateTime();
        if (t.empty()) return std::monostate{};
        int s = t.millis / 1000;
        return workbook::DateTime{t.date.year, t.date.month, t.date.day, s / 3600, s / 60 % 60, s % 60};
    }
    return std::monostate{};
}

size_t copyToXls(dbf::Table& table, const std::string& path, const std::vector<std::string>& columns,
                 const std::function<bool(const dbf::RowView&)>& filter) {
    std::vector<int> cols;
    std::vector<std::string> names;
    if (columns.empty()) {
        for (size_t i = 0; i < table.fields().size(); ++i) {
            cols.push_back(static_cast<int>(i));
            names.push_back(table.fields()[i].name);
        }
    } else {
        for (const std::string& c : columns) {
            table.field(c);   // throws for a column the table lacks
            cols.push_back(table.fieldIndex(c));
            names.push_back(table.fields()[cols.back()].name);
        }
    }
    workbook::XlsWriter out(path, names);
    std::vector<workbook::Value> row(cols.size());
    size_t written = 0;
    table.forEach([&](const dbf::RowView& r) {
        if (filter && !filter(r)) return;
        for (size_t i = 0; i < cols.size(); ++i) row[i] = cellValue(r.value(cols[i]));
        out.addRow(row);
        ++written;
    });
    out.finish();
    return written;
}

void writeRecordsXls(const std::string& path, const std::vector<std::string>& columns,
                     const std::vector<dbf::Record>& rows) {
    workbook::XlsWriter out(path, columns);
    std::vector<workbook::Value> row(columns.size());
    for (const dbf::Record& r : rows) {
        for (size_t i = 0; i < columns.size(); ++i) row[i] = r.has(columns[i]) ? cellValue(r[columns[i]]) : workbook::Value{};
        out.addRow(row);
    }
    out.finish();
}

}  // namespace core

/*
 * Turns table rows or loose records into .xls rows. copyToXls resolves the columns once in an
 * XlsRowsOf, lets the scan's threads fill a separate block of rows per batch, and hands the blocks
 * to the writer in table order. writeRecordsXls goes row by row through cellValue instead. Both
 * must call finish on the writer after the last row.
 */
#include "core/table_export.h"

#include <optional>

#include "core/text.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/scan.h"

namespace core {
namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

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
        // Fractions of a second are dropped: 45296000 ms is 45296 s, which gives 12:34:56.
        int s = t.millis / 1000;
        return workbook::DateTime{t.date.year, t.date.month, t.date.day, s / 3600, s / 60 % 60, s % 60};
    }
    return std::monostate{};
}

XlsRowsOf::XlsRowsOf(const dbf::Schema& schema, const std::vector<std::string>& columns)
    : codePage_(schema.codePage()) {
    if (columns.empty()) {
        for (size_t i = 0; i < schema.fields().size(); ++i) columns_.push_back(static_cast<int>(i));
    } else {
        for (const std::string& c : columns) {
            const int i = schema.index(c);
            // A negative index means the schema has no such column.
            if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, "", "No existe el campo " + c);
            columns_.push_back(i);
        }
    }
    for (int c : columns_) {
        const dbf::Field& f = schema.fields()[static_cast<size_t>(c)];
        names_.push_back(f.name);
        // Only these columns can skip the dbf::Value and be copied from their raw bytes; a
        // nullable one goes through value() so that a null is not taken for text.
        plainText_.push_back(f.type == dbf::FieldType::Character && !f.nullable);
    }
}

void XlsRowsOf::add(const dbf::RowView& r, workbook::XlsRows& out, std::string& scratch) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (!plainText_[i]) {
            out.value(cellValue(r.value(columns_[i])));
            continue;
        }
        // Blanks are blanks in every code page, and plain ASCII is itself.
        const std::string_view text = rtrimView(r.raw(columns_[i]));
        // ASCII text is passed on without decoding or copying into scratch, which callers keep
        // between rows to reuse its storage.
        if (isAscii(text)) {
            out.text(text);
        } else {
            scratch = dbf::decode(codePage_, text);
            out.text(scratch);
        }
    }
    out.endRow();
}

size_t copyToXls(dbf::Table& table, const std::string& path, const std::vector<std::string>& columns,
                 const std::function<bool(const dbf::RowView&)>& filter) {
    // Checked before the writer is constructed, so a wrong column name throws before any output is
    // begun.
    for (const std::string& c : columns) table.field(c);   // throws for a column the table lacks
    const XlsRowsOf rows(*table.schema(), columns);
    workbook::XlsWriter out(path, rows.names());
    // The rows' records are made on the scan's threads and taken in table order.
    struct Rows : dbf::RowBatch {
        std::optional<workbook::XlsRows> cells;
        std::string decoded;
    };
    size_t written = 0;
    const dbf::Scan scan(table);
    const std::shared_ptr<const dbf::Schema>& schema = scan.schemaPtr();
    scan.batches<Rows>(
        [&](Rows& b) {
            // Each batch object gets its own cells on first use, so the threads share no output
            // while filling them.
            if (!b.cells) b.cells.emplace(out);
            for (size_t k = 0; k < b.size(); ++k) {
                const dbf::Row stored = b.row(k);
                const dbf::RowView r(schema, stored.data(), stored.recno());
                if (!filter || filter(r)) rows.add(r, *b.cells, b.decoded);
            }
        },
        [&](Rows& b) {
            // The rows are counted before the move, since the cells may be emptied by it.
            written += b.cells->rows();
            out.put(std::move(*b.cells));
        });
    out.finish();
    return written;
}

void writeRecordsXls(const std::string& path, const std::vector<std::string>& columns,
                     const std::vector<dbf::Record>& rows) {
    workbook::XlsWriter out(path, columns);
    std::vector<workbook::Value> row(columns.size());
    for (const dbf::Record& r : rows) {
        // Every cell is assigned for each record, so a column that a record lacks becomes an empty
        // cell and does not keep the previous row's value.
        for (size_t i = 0; i < columns.size(); ++i) row[i] = r.has(columns[i]) ? cellValue(r[columns[i]]) : workbook::Value{};
        out.addRow(row);
    }
    out.finish();
}

}  // namespace core

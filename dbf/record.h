// Rows of a table: a Record owns decoded values; a RowView decodes in place during scans.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/codepage.h"
#include "dbf/field.h"
#include "dbf/value.h"

namespace dbf {

namespace detail { class MemoStore; }

// The columns of a table and how to find them by name.
class Schema {
public:
    // `source` is the table file, named in errors about its stored values.
    Schema(std::vector<Field> fields, CodePage cp, int nullFlagsOffset = -1, std::string source = {});
    const std::vector<Field>& fields() const { return fields_; }
    int index(std::string_view name) const;    // -1 when missing
    size_t size() const { return fields_.size(); }
    CodePage codePage() const { return cp_; }
    const std::string& source() const { return source_; }
    int nullFlagsOffset() const { return nullFlagsOffset_; }
    int nullBit(int field) const { return nullBits_[field]; }   // -1 when not nullable
    // The memo file of the open table, for tables with memo columns.
    detail::MemoStore* memo() const { return memo_; }
    void setMemo(detail::MemoStore* m) const { memo_ = m; }

private:
    std::vector<Field> fields_;
    std::unordered_map<std::string, int> byName_;
    CodePage cp_;
    int nullFlagsOffset_;
    std::vector<int> nullBits_;
    std::string source_;
    mutable detail::MemoStore* memo_ = nullptr;
};

class Record {
public:
    Record() = default;
    explicit Record(std::shared_ptr<const Schema> schema);

    const Schema& schema() const { return *schema_; }
    const std::shared_ptr<const Schema>& schemaPtr() const { return schema_; }
    size_t size() const { return values_.size(); }
    bool has(std::string_view name) const { return schema_ && schema_->index(name) >= 0; }

    Value& operator[](size_t i) { return values_.at(i); }
    const Value& operator[](size_t i) const { return values_.at(i); }
    Value& operator[](std::string_view name);               // throws NoSuchField
    const Value& operator[](std::string_view name) const;   // throws NoSuchField

    // Convenience for the usual kinds.
    const std::string& text(std::string_view name) const { return (*this)[name].text(); }
    double number(std::string_view name) const { return (*this)[name].number(); }

    bool deleted = false;
    size_t recno = 0;

private:
    std::shared_ptr<const Schema> schema_;
    std::vector<Value> values_;
};

// A read-only view over one stored row during a scan; valid only inside the callback.
class RowView {
public:
    RowView(const std::shared_ptr<const Schema>& schema, const char* bytes, size_t recno)
        : owner_(&schema), schema_(schema.get()), bytes_(bytes), recno_(recno) {}

    size_t recno() const { return recno_; }
    bool deleted() const { return bytes_[0] == '*'; }
    // The whole stored row, delete mark first (Table::recordLength() bytes).
    const char* data() const { return bytes_; }
    const Schema& schema() const { return *schema_; }
    // The stored bytes of a column, in the table's code page.
    std::string_view raw(int field) const;
    Value value(int field) const;
    Value value(std::string_view name) const;
    std::string text(int field) const;     // decoded, full width
    double number(int field) const;
    Date date(int field) const;
    Record record() const;

private:
    const std::shared_ptr<const Schema>* owner_;
    const Schema* schema_;
    const char* bytes_;
    size_t recno_;
};

// A live row of this layout with every column empty, delete mark first. Memo columns
// are refused.
std::string blankRow(const Schema& schema);
// Writes a value into a stored row of this layout (its bytes, delete mark first), as an
// append would; throws Error naming `path` when the value does not fit its column.
// Memo columns are refused.
void encodeValue(const Schema& schema, char* row, int field, const Value& v, const std::string& path);

}  // namespace dbf

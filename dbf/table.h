// A dBase table file: open shared or exclusive, read, append, update, delete marks,
// pack, zap, alter, copy. Writes keep the header count and end-of-file mark
// consistent so a reader never sees a half-appended row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/field.h"
#include "dbf/record.h"
#include "dbf/value.h"

namespace dbf {

enum class Format {
    DBase3,     // version byte 0x03 (0x83 with memo)
    Extended,   // version byte 0x30: T, I, Y, B fields, 263-byte area, _NullFlags
};

enum class Access {
    Shared,      // others may read and write too
    Exclusive,   // refused while anyone else holds the table
    ReadOnly,    // shared, and this handle never writes
};

// Identifies the state of a table file, so derived data (indexes) can tell it is stale.
struct Stamp {
    uint64_t size = 0;
    uint64_t records = 0;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    bool operator==(const Stamp&) const = default;
};

// One step of an alter: add, drop or redefine a column. Values are kept by name.
struct AlterStep {
    enum class Kind { Add, Drop, Redefine } kind;
    Field field;              // Add, Redefine: the new definition; Drop: only the name counts
    static AlterStep add(Field f) { return {Kind::Add, std::move(f)}; }
    static AlterStep drop(std::string name) { Field f; f.name = std::move(name); return {Kind::Drop, std::move(f)}; }
    static AlterStep redefine(Field f) { return {Kind::Redefine, std::move(f)}; }
};

// Where the producer of Table::rebuild puts the rows of the new layout.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The new layout: its columns with their offsets.
    virtual const std::shared_ptr<const Schema>& schema() const = 0;
    // A live row of the new layout with every column empty.
    virtual std::string blankRow() const = 0;
    // One row given as bytes of the new layout, delete mark first.
    virtual void putRaw(std::string_view row) = 0;
    // Rows one after another, as putRaw takes each.
    virtual void putRows(std::string_view rows) = 0;
    // One row by value; columns are taken by name, as append does.
    virtual void put(const Record& rec) = 0;
    // Writes a value into a row of the new layout (its bytes, delete mark first);
    // throws when it does not fit.
    virtual void encode(char* row, int field, const Value& v) const = 0;
    virtual size_t rows() const = 0;
};

class Table {
public:
    // Opens an existing table. Throws Error (NotFound, Damaged, CodePage, InUse, Io).
    static Table open(const std::string& path, Access access = Access::Shared);
    // Creates (or silently replaces) a table and opens it. The replacement is written
    // beside the old file and renamed over it, so a failure leaves the old file.
    static Table create(const std::string& path, std::vector<Field> fields,
                        Format format = Format::Extended, CodePage cp = CodePage::Windows1252,
                        Access access = Access::Shared);
    // A work table under a fresh name that is erased however the run ends (its name in
    // the care of the temporary files' owner): made in place, never flushed to disk, as
    // nothing of it outlives the run. No memo columns; throws Error (Io) when a file
    // already has the name.
    static Table createScratch(const std::string& path, std::vector<Field> fields,
                               Format format = Format::Extended, CodePage cp = CodePage::Windows1252);

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    const std::string& path() const;
    Format format() const;
    CodePage codePage() const;
    Access access() const;
    const std::vector<Field>& fields() const;          // without the _NullFlags column
    const std::shared_ptr<const Schema>& schema() const;
    int fieldIndex(std::string_view name) const;         // -1 when missing
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
    const Field& field(std::string_view name) const;     // throws NoSuchField
    int recordLength() const;

    // Physical row count, deleted rows included, as the header says right now.
    size_t recordCount();
    // Rows not marked deleted.
    size_t liveCount();
    // Bytes the file holds after its counted rows, their end mark aside: 0 when the file
    // is exactly its header and rows. Reads ignore such bytes; a file taken from outside
    // whose count does not match its size is damaged.
    uint64_t bytesAfterRows();
    Stamp stamp();

    // Reads one row by its physical number (0-based), deleted or not.
    Record read(size_t recno);
    // The stored bytes of one row, delete mark first (recordLength() bytes).
    std::string readRaw(size_t recno);
    bool isDeleted(size_t recno);
    // Every live row in physical order; the callback may stop the scan by returning false.
    void scan(const std::function<bool(const RowView&)>& fn);
    // Every live row, without early stop.
    void forEach(const std::function<void(const RowView&)>& fn);
    // All live rows as records.
    std::vector<Record> readAll();

    Record blankRecord() const;   // a record of this table with every column empty

    // Appends and returns the new row's number. The record may come from another table:
    // values are taken by column name, missing columns stay empty.
    size_t append(const Record& rec);
    // Appends many rows under one lock; returns the first new row's number.
    size_t appendAll(const std::vector<Record>& recs);
    // Appends only when `allowed` (run while this table's append lock is held, so no
    // other writer can add a row in between) says yes; the new row's number, or nullopt.
    std::optional<size_t> appendIf(const Record& rec, const std::function<bool()>& allowed);
    void update(size_t recno, const Record& rec);
    void setValue(size_t recno, std::string_view field, const Value& v);
    void markDeleted(size_t recno, bool deleted = true);
    void recall(size_t recno) { markDeleted(recno, false); }

    // Exclusive only. Each writes a new file beside the old one and renames it over.
    void pack();
    void zap();
    void alter(const std::vector<AlterStep>& steps);
    // Rewrites the table with exactly these records (used by clean-ups).
    void rewrite(const std::vector<Record>& records);
    // Exclusive only. Writes the table afresh with another column list, its rows being
    // those `fill` puts, streamed to a new file beside the old one that is then renamed
    // over it; when `fill` throws, nothing is replaced. Memo columns are refused.
    void rebuild(std::vector<Field> fields, const std::function<void(RowSink&)>& fill);

    // The permission bits of the table's file.
    int mode() const;

    // Writes the live rows that pass the filter to a new table (silently replacing it),
    // with this table's permissions: a copy of the records is kept as the records are.
    // Columns: the given names in that order, or all. A DBase3 copy turns date-times
    // into text "dd-mm-yyyy hh:mm:ss" and extended numbers into N columns.
    void copyTo(const std::string& path, Format format,
                const std::vector<std::string>& columns = {},
                const std::function<bool(const RowView&)>& filter = {});

    // Puts what was written to the table (and its memo file) on disk before it returns.
    void flush();
    void close();
    bool isOpen() const;

    struct Impl;
private:
    friend class Scan;
    int descriptor() const;
    size_t headerLength() const;

    explicit Table(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

// Column list that a DBase3 copy of these columns gets.
std::vector<Field> dbase3Fields(const std::vector<Field>& fields);

}  // namespace dbf

// Whole-table passes at the speed of the machine. A Scan takes a table's row count when it
// is made and reads those rows, the live ones, in row ranges on several threads, each with
// its own reader and its own partial result. The columns a pass binds by name are read in
// place at their fixed offsets; their values and predicates need no allocation per row.
//
//   dbf::Scan scan(table);                             // the rows counted now
//   const dbf::DateColumn fecegr = scan.date("fecegr");
//   const dbf::CodeColumn ups = scan.code("ups"), sexo = scan.code("sexo");
//   std::vector<dbf::KeyCounts> parts = scan.each<dbf::KeyCounts>([&](dbf::KeyCounts& c, const dbf::Row& r) {
//       if (fecegr.year(r) == 2025) c.add(ups.key(r) << 8 | sexo.key(r));
//   });                                                // parts[0] holds the first rows
//
//   // Plain structs, in row order:
//   std::vector<Item> items = scan.collect<Item>([&](const dbf::Row& r) -> std::optional<Item> {...});
//
//   // Rewrites: batches of live rows worked on the threads, then taken in row order here.
//   scan.batches<MyBatch>([&](MyBatch& b) {...}, [&](MyBatch& b) {...});
//
// The callbacks of `each`, `collect` and a batch's work run on several threads at once: they
// may only write their own accumulator or batch. A stored value that is not what its column
// says throws dbf::Error naming the table, the row and the column, as a read does; when
// several ranges hold one, the first in row order is thrown. The table must stay open for
// the scan's life; rows appended meanwhile are not read, and deleted ones never are.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/record.h"
#include "dbf/table.h"

namespace dbf {

// Threads a scan may use at most; 0 (the default) means as many as the machine has cores.
void setScanThreadLimit(unsigned threads);
unsigned scanThreadLimit();

// One stored row during a scan: its bytes (delete mark first) and its number.
class Row {
public:
    Row(const char* bytes, size_t recno) : bytes_(bytes), recno_(recno) {}
    const char* data() const { return bytes_; }
    size_t recno() const { return recno_; }

private:
    const char* bytes_;
    size_t recno_;
};

// A column bound to a table's layout.
class Column {
public:
    Column(std::shared_ptr<const Schema> schema, int field);
    int field() const { return field_; }
    const Field& definition() const { return schema_->fields()[field_]; }
    // The stored bytes, in the table's code page.
    std::string_view raw(const Row& r) const { return {r.data() + offset_, length_}; }
    bool isNull(const Row& r) const {
        return nullBit_ >= 0 && ((static_cast<unsigned char>(r.data()[nullByte_]) >> (nullBit_ % 8)) & 1);
    }
    // The value as a read gives it (allocates for text and memos).
    Value value(const Row& r) const;

protected:
    [[noreturn]] void bad(const Row& r, const char* what) const;

    std::shared_ptr<const Schema> schema_;
    int field_;
    size_t offset_, length_;
    int nullBit_ = -1;
    size_t nullByte_ = 0;
};

// A text (C) column.
class TextColumn : public Column {
public:
    using Column::Column;
    // A text as this column stores it, to test rows against; one that the column cannot
    // hold (too long, or outside its code page) matches no row.
    class Code {
    public:
        bool matchesNothing() const { return never_; }

    private:
        friend class TextColumn;
        std::string bytes_;
        bool never_ = false;
    };
    Code code(std::string_view utf8) const;
    // Whether the row holds exactly that text (trailing blanks aside); a null holds none.
    bool is(const Row& r, const Code& c) const {
        return !c.never_ && !isNull(r) && std::memcmp(r.data() + offset_, c.bytes_.data(), length_) == 0;
    }
    // The stored bytes without trailing blanks (code page bytes; codes are plain ASCII).
    std::string_view view(const Row& r) const {
        if (isNull(r)) return {};
        const char* p = r.data() + offset_;
        size_t n = length_;
        // Eight bytes at a time from the end, the last that is not a blank found in its
        // word (the word's low byte first in memory).
        static_assert(std::endian::native == std::endian::little);
        for (uint64_t word; n >= 8; n -= 8) {
            std::memcpy(&word, p + n - 8, 8);
            if (const uint64_t other = word ^ 0x2020202020202020ull)
                return {p, n - 8 + static_cast<size_t>(63 - __builtin_clzll(other)) / 8 + 1};
        }
        while (n > 0 && p[n - 1] == ' ') --n;
        return {p, n};
    }
    // The text in UTF-8 without trailing blanks.
    std::string text(const Row& r) const;
};

// A text column of codes at most 8 characters wide, which also serve as numbers.
class CodeColumn : public TextColumn {
public:
    CodeColumn(std::shared_ptr<const Schema> schema, int field);
    // The stored bytes as one number (equal codes, equal numbers; blank padded as stored).
    [[gnu::always_inline]] uint64_t key(const Row& r) const {
        if (isNull(r)) return 0;
        uint64_t k = 0;
        // Eight bytes at once where the row holds them, the column's kept.
        if (wide_) {
            std::memcpy(&k, r.data() + offset_, 8);
            return k & mask_;
        }
        std::memcpy(&k, r.data() + offset_, length_);
        return k;
    }

private:
    bool wide_ = false;
    uint64_t mask_ = 0;
};

// A date (D) column. Dates compare as numbers yyyymmdd; the empty date is 0.
class DateColumn : public Column {
public:
    DateColumn(std::shared_ptr<const Schema> schema, int field);
    static int ymd(const Date& d) { return d.empty() ? 0 : d.year * 10000 + d.month * 100 + d.day; }
    [[gnu::always_inline]] int ymd(const Row& r) const {
        if (isNull(r)) return 0;
        uint64_t v;
        std::memcpy(&v, r.data() + offset_, 8);
        // Eight digits in one test: each byte's high half 3, and still 3 once 6 is added.
        if (__builtin_expect(((v & 0xF0F0F0F0F0F0F0F0ull) | ((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull)) ==
                                 0x3030303030303030ull,
                             1)) {
            const auto* p = reinterpret_cast<const unsigned char*>(r.data() + offset_);
            int y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
            int m = (p[4] - '0') * 10 + (p[5] - '0');
            int d = (p[6] - '0') * 10 + (p[7] - '0');
            if (__builtin_expect(y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m), 1))
                return y * 10000 + m * 100 + d;
        }
        return slowYmd(r);
    }
    [[gnu::always_inline]] int year(const Row& r) const { return ymd(r) / 10000; }
    Date date(const Row& r) const {
        int v = ymd(r);
        return v == 0 ? Date{} : Date{v / 10000, v / 100 % 100, v % 100};
    }
    // Whether the date lies between two dates, both included (an empty date never does).
    bool within(const Row& r, int fromYmd, int toYmd) const {
        int v = ymd(r);
        return v != 0 && v >= fromYmd && v <= toYmd;
    }

private:
    static int daysIn(int y, int m) {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return days[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
    }
    int slowYmd(const Row& r) const;
};

// A date-time (T) column, or a date (D) one read at midnight. Times compare as numbers:
// milliseconds since the start of Julian day 0; the empty time is 0.
class DateTimeColumn : public Column {
public:
    DateTimeColumn(std::shared_ptr<const Schema> schema, int field);
    static int64_t stamp(const DateTime& t) {
        return t.empty() ? 0 : t.date.julianDay() * 86400000 + t.millis;
    }
    int64_t stamp(const Row& r) const {
        if (isNull(r)) return 0;
        if (date_) return stamp(DateTime{date_->date(r), 0});
        const auto* p = reinterpret_cast<const unsigned char*>(r.data() + offset_);
        int32_t jd = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        int32_t ms = static_cast<int32_t>(p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24);
        // Julian days 1721426 to 5373484 are the days of years 1 to 9999.
        if (jd >= 1721426 && jd <= 5373484 && ms >= 0 && ms < 86400000) return int64_t{jd} * 86400000 + ms;
        return slowStamp(r);
    }
    DateTime value(const Row& r) const {
        int64_t s = stamp(r);
        if (s == 0) return {};
        return {Date::fromJulianDay(s / 86400000), static_cast<int32_t>(s % 86400000)};
    }

private:
    int64_t slowStamp(const Row& r) const;
    std::optional<DateColumn> date_;
};

// A number column: N, F, I, Y or B.
class NumberColumn : public Column {
public:
    NumberColumn(std::shared_ptr<const Schema> schema, int field);
    double value(const Row& r) const;
};

// A logical (L) column.
class LogicalColumn : public Column {
public:
    LogicalColumn(std::shared_ptr<const Schema> schema, int field);
    bool value(const Row& r) const;
};

// Counts by a 64-bit key (a code's key, or codes joined), for group-by passes: one per
// thread, added together at the end. An open-addressing table that grows as needed.
class KeyCounts {
public:
    void add(uint64_t key, size_t n = 1) {
        if (n == 0) return;
        if (2 * (used_ + 1) > slots_.size()) grow();
        for (size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.count == 0) {
                s = {key, n};
                ++used_;
                return;
            }
            if (s.key == key) {
                s.count += n;
                return;
            }
        }
    }
    void add(const KeyCounts& other) {
        for (const Slot& s : other.slots_) add(s.key, s.count);
    }
    size_t size() const { return used_; }
    size_t count(uint64_t key) const {
        if (slots_.empty()) return 0;
        for (size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].count == 0) return 0;
            if (slots_[i].key == key) return slots_[i].count;
        }
    }
    // fn(key, count) for every key, in no particular order.
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (const Slot& s : slots_)
            if (s.count) fn(s.key, s.count);
    }

private:
    struct Slot {
        uint64_t key = 0;
        size_t count = 0;   // 0: a free slot
    };
    size_t slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        used_ = 0;
        for (const Slot& s : old)
            if (s.count) add(s.key, s.count);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
    int shift_ = 64;
};

// Live rows as stored, for passes that rewrite a table; a pass's batch type derives from it.
struct RowBatch {
    std::string rows;              // rowLength bytes each, delete mark first
    std::vector<uint32_t> recnos;  // parallel to the rows
    size_t rowLength = 0;
    size_t size() const { return recnos.size(); }
    Row row(size_t i) const { return Row(rows.data() + i * rowLength, recnos[i]); }
};

struct ScanOptions {
    unsigned threads = 0;   // 0: by the table's size, up to the cores and scanThreadLimit()
};

class Scan {
public:
    explicit Scan(Table& table, ScanOptions options = {});

    size_t rows() const { return rows_; }          // physical rows read: the count at the start
    unsigned threads() const { return threads_; }
    const Schema& schema() const { return *schema_; }
    const std::shared_ptr<const Schema>& schemaPtr() const { return schema_; }

    // Columns by name; a missing one, or one of another kind, throws Error.
    Column column(std::string_view name) const { return Column(schema_, find(name)); }
    TextColumn text(std::string_view name) const { return TextColumn(schema_, find(name, "C")); }
    CodeColumn code(std::string_view name) const { return CodeColumn(schema_, find(name, "C")); }
    DateColumn date(std::string_view name) const { return DateColumn(schema_, find(name, "D")); }
    DateTimeColumn dateTime(std::string_view name) const { return DateTimeColumn(schema_, find(name, "TD")); }
    NumberColumn number(std::string_view name) const { return NumberColumn(schema_, find(name, "NFIYB")); }
    LogicalColumn logical(std::string_view name) const { return LogicalColumn(schema_, find(name, "L")); }

    // fn(acc, row) for every live row, each range of rows into its own accumulator; the
    // accumulators come back in row order. `done(acc)`, when given, runs on the range's
    // thread once its rows are read (to sort or shrink a part while the others work).
    template <class Acc, class Fn>
    std::vector<Acc> each(Fn&& fn) const {
        return each<Acc>(std::forward<Fn>(fn), [](Acc&) {});
    }
    template <class Acc, class Fn, class Done>
    std::vector<Acc> each(Fn&& fn, Done&& done) const {
        std::vector<Padded<Acc>> parts(threads_);
        inRanges([&](unsigned part, size_t first, size_t count, const char* rows) {
            Acc& acc = parts[part].value;
            if (count == 0) {
                done(acc);
                return;
            }
            for (size_t i = 0; i < count; ++i) {
                const char* p = rows + i * rowLength_;
                if (*p == ' ') fn(acc, Row(p, first + i));
                else if (*p != '*') badMark(first + i, *p);
            }
        });
        std::vector<Acc> out;
        out.reserve(parts.size());
        for (Padded<Acc>& p : parts) out.push_back(std::move(p.value));
        return out;
    }

    // The rows `fn` turns into a T (nullopt leaves a row out), in row order.
    template <class T, class Fn>
    std::vector<T> collect(Fn&& fn) const {
        std::vector<std::vector<T>> parts = each<std::vector<T>>([&](std::vector<T>& out, const Row& r) {
            if (std::optional<T> v = fn(r)) out.push_back(std::move(*v));
        });
        if (parts.size() == 1) return std::move(parts[0]);
        size_t n = 0;
        for (const auto& p : parts) n += p.size();
        std::vector<T> out;
        out.reserve(n);
        for (auto& p : parts)
            for (T& v : p) out.push_back(std::move(v));
        return out;
    }

    // Batches of live rows (B derives from RowBatch) read and given to `work` on the
    // threads, several at once, then to `put` on this thread one at a time in row order.
    // A batch is worked again only after it was put; a few are in flight at any time.
    template <class B>
    void batches(const std::function<void(B&)>& work, const std::function<void(B&)>& put) const {
        std::vector<B> inFlight(batchSlots());
        ordered([&](size_t i) -> RowBatch& { return inFlight[i]; },
                [&](RowBatch& b) { work(static_cast<B&>(b)); }, [&](RowBatch& b) { put(static_cast<B&>(b)); });
    }

    // The live rows that `keep` (given a row's bytes, on the threads) admits, put as stored
    // into `sink` in row order, a batch's run at a time; the sink's layout must be the table's.
    // `read`, when given, is told on this thread how many rows each batch read.
    void putRows(RowSink& sink, const std::function<bool(const char* row)>& keep,
                 const std::function<void(size_t rows)>& read = {}) const;

private:
    template <class T>
    struct alignas(64) Padded {
        T value{};
    };

    int find(std::string_view name, const char* kinds = nullptr) const;
    [[noreturn]] void badMark(size_t recno, char mark) const;
    // Calls fn(part, first row, row count, bytes) for each chunk of each range, the ranges
    // on their own threads; fn(part, 0, 0, nullptr) marks a range's end.
    void inRanges(const std::function<void(unsigned, size_t, size_t, const char*)>& fn) const;
    size_t batchSlots() const;
    void ordered(const std::function<RowBatch&(size_t)>& slot, const std::function<void(RowBatch&)>& work,
                 const std::function<void(RowBatch&)>& put) const;

    std::shared_ptr<const Schema> schema_;
    int fd_;
    std::string path_;
    size_t headerLength_, rowLength_, rows_;
    unsigned threads_;
};

}  // namespace dbf

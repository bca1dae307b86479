/*
 * Reads a table in large pieces, on several threads when there is enough data, and gives typed
 * access to its columns. inRanges() gives each thread one contiguous part and hands over raw
 * chunks, deleted rows included; ordered() lets workers prepare batches of live rows while the
 * calling thread puts them in row order. When threads fail, the earliest failure in row order is
 * rethrown after they have been joined. The row count is taken when the Scan is made, so rows
 * added later are not read.
 */
#include "dbf/scan.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "dbf/detail.h"
#include "dbf/error.h"

namespace dbf {
namespace {

// Zero means no limit beyond the number of cores.
std::atomic<unsigned> threadLimit{0};

// Below this much data per thread, another thread costs more than it gives.
constexpr size_t kBytesPerThread = 4 << 20;
constexpr size_t kChunkBytes = 1 << 20;
constexpr size_t kBatchBytes = 1 << 20;

// The first failure in row order. Work after it stops; work before it goes on, so the
// failure kept is the one a pass on one thread would meet first.
class FirstFailure {
public:
    // Call it from a catch block, where current_exception() has something to give. A smaller order
    // replaces the failure kept; an equal or larger one is dropped.
    void set(size_t order) {
        std::lock_guard<std::mutex> l(m_);
        if (order < order_.load()) {
            error_ = std::current_exception();
            order_ = order;
        }
    }
    // Whether work at this place in row order is no longer wanted.
    bool after(size_t order) const { return order >= order_.load(std::memory_order_acquire); }
    void rethrow() {
        std::lock_guard<std::mutex> l(m_);
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::mutex m_;
    std::exception_ptr error_;
    std::atomic<size_t> order_{SIZE_MAX};
};

}  // namespace

void setScanThreadLimit(unsigned threads) { threadLimit = threads; }
unsigned scanThreadLimit() { return threadLimit; }

Column::Column(std::shared_ptr<const Schema> schema, int field) : schema_(std::move(schema)), field_(field) {
    const Field& f = schema_->fields()[field];
    offset_ = static_cast<size_t>(f.offset);
    length_ = static_cast<size_t>(f.length);
    nullBit_ = schema_->nullBit(field);
    if (nullBit_ >= 0) nullByte_ = static_cast<size_t>(schema_->nullFlagsOffset() + nullBit_ / 8);
}

Value Column::value(const Row& r) const {
    return detail::decodeField(*schema_, field_, r.data(), schema_->memo(), r.recno());
}

void Column::bad(const Row& r, const char* what) const {
    detail::badStored(*schema_, field_, r.recno(), what, raw(r));
}

// Encodes text as the column stores it, padded with blanks. Excess trailing blanks go first: at
// width 3, "AB" with two blanks loses one and fits, while "ABCD", or text that cannot be encoded,
// is marked never_ instead of throwing.
TextColumn::Code TextColumn::code(std::string_view utf8) const {
    Code c;
    std::optional<std::string> bytes = encode(schema_->codePage(), utf8);
    if (bytes)
        while (bytes->size() > length_ && bytes->back() == ' ') bytes->pop_back();
    if (!bytes || bytes->size() > length_) {
        c.never_ = true;
        return c;
    }
    c.bytes_ = std::move(*bytes);
    c.bytes_.resize(length_, ' ');
    return c;
}

std::string TextColumn::text(const Row& r) const { return decode(schema_->codePage(), view(r)); }

CodeColumn::CodeColumn(std::shared_ptr<const Schema> schema, int field) : TextColumn(std::move(schema), field) {
    if (length_ > 8)
        throw Error(ErrorCode::BadValue, schema_->source(),
                    "El campo " + definition().name + " es demasiado ancho para tomarlo como código");
    size_t row = 1;
    for (const Field& f : schema_->fields()) row = std::max(row, static_cast<size_t>(f.offset + f.length));
    if (schema_->nullFlagsOffset() >= 0) row = std::max(row, static_cast<size_t>(schema_->nullFlagsOffset()) + 1);
    // Tells whether eight bytes from the column's start stay inside the row (offset 10 needs 18
    // bytes) on a little-endian machine, where the column's bytes come lowest in such a number,
    // the part mask_ covers.
    wide_ = std::endian::native == std::endian::little && offset_ + 8 <= row;
    // A 3-byte column gives 0xFFFFFF. Width 8 is treated apart because shifting a 64-bit number by
    // 64 is undefined.
    mask_ = length_ == 8 ? ~0ull : (1ull << (8 * length_)) - 1;
}

DateColumn::DateColumn(std::shared_ptr<const Schema> schema, int field) : Column(std::move(schema), field) {}

int DateColumn::slowYmd(const Row& r) const {
    Date d;
    if (!detail::parseDate(r.data() + offset_, d)) bad(r, "una fecha");
    return ymd(d);
}

DateTimeColumn::DateTimeColumn(std::shared_ptr<const Schema> schema, int field) : Column(std::move(schema), field) {
    // Uses the member, as the parameter has already been moved from.
    if (definition().type == FieldType::Date) date_.emplace(schema_, field);
}

int64_t DateTimeColumn::slowStamp(const Row& r) const {
    const Value v = Column::value(r);   // throws on what is no date-time
    return stamp(v.dateTime());
}

NumberColumn::NumberColumn(std::shared_ptr<const Schema> schema, int field) : Column(std::move(schema), field) {}

double NumberColumn::value(const Row& r) const {
    if (isNull(r)) return 0.0;
    const FieldType t = definition().type;
    if (t == FieldType::Numeric || t == FieldType::Float) {
        double d;
        if (!detail::parseNumeric(r.data() + offset_, static_cast<int>(length_), d)) bad(r, "un número");
        return d;
    }
    return Column::value(r).number();
}

LogicalColumn::LogicalColumn(std::shared_ptr<const Schema> schema, int field) : Column(std::move(schema), field) {}

bool LogicalColumn::value(const Row& r) const { return !isNull(r) && Column::value(r).logical(); }

Scan::Scan(Table& table, ScanOptions options)
    : schema_(table.schema()), fd_(table.descriptor()), path_(table.path()),
      headerLength_(table.headerLength()), rowLength_(static_cast<size_t>(table.recordLength())),
      rows_(table.recordCount()) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned limit = scanThreadLimit() ? std::min(cores, scanThreadLimit()) : cores;
    // One thread per full 4 MiB: 100,000 rows of 100 bytes are 10,000,000 bytes, so 2 threads if
    // the limit allows.
    size_t bySize = std::max<size_t>(1, rows_ * rowLength_ / kBytesPerThread);
    // An explicit count overrides both the limit and the size. The next line still keeps it
    // between 1 and the number of rows, so threads_ is never zero where it divides.
    threads_ = options.threads ? options.threads : static_cast<unsigned>(std::min<size_t>(limit, bySize));
    threads_ = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads_, std::max<size_t>(rows_, 1))));
}

int Scan::find(std::string_view name, const char* kinds) const {
    int i = schema_->index(name);
    if (i < 0) throw Error(ErrorCode::NoSuchField, path_, "No existe el campo " + std::string(name));
    char type = static_cast<char>(schema_->fields()[i].type);
    if (kinds && !std::strchr(kinds, type))
        throw Error(ErrorCode::BadValue, path_,
                    "El campo " + std::string(name) + " es de tipo " + std::string(1, type) + ", no de los que la pasada lee ahí");
    return i;
}

void Scan::badMark(size_t recno, char mark) const { detail::badDeleteMark(mark, recno, path_); }

// Calls fn with part, first row, row count and bytes for each chunk, then once with no rows and a
// null pointer when the part is done, even if it was empty. Parts run at the same time, so fn must
// keep the state it changes separate for each part.
void Scan::inRanges(const std::function<void(unsigned, size_t, size_t, const char*)>& fn) const {
    const size_t perChunk = std::max<size_t>(1, kChunkBytes / rowLength_);
    // Rounded up: 10 rows on 4 threads give parts of 3, 3, 3 and 1. The std::min calls below keep
    // the parts within the table.
    const size_t perRange = (rows_ + threads_ - 1) / threads_;
    FirstFailure failure;
    auto range = [&](unsigned part) {
        try {
            const size_t begin = std::min(rows_, part * perRange), end = std::min(rows_, begin + perRange);
            // Left unfilled: the reads fill it.
            std::unique_ptr<char[]> buf(new char[std::max<size_t>(1, std::min(perChunk, end - begin) * rowLength_)]);
            // Parts follow row order: a failure in part 2 stops part 3 at its next chunk, while
            // parts 0 and 1 go on and may meet an earlier one.
            for (size_t at = begin; at < end && !failure.after(part); at += perChunk) {
                const size_t n = std::min(perChunk, end - at);
                detail::preadAll(fd_, buf.get(), n * rowLength_, static_cast<off_t>(headerLength_ + at * rowLength_), path_);
                fn(part, at, n, buf.get());
            }
            if (!failure.after(part)) fn(part, 0, 0, nullptr);
        } catch (...) {
            failure.set(part);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads_ - 1);
    try {
        for (unsigned part = 1; part < threads_; ++part) helpers.emplace_back(range, part);
    } catch (...) {
        // If a thread cannot be started its rows would go unread, so order 0 stops every part.
        failure.set(0);
    }
    range(0);
    // Helpers use this call's locals, so they must end before the rethrow leaves it.
    for (std::thread& t : helpers) t.join();
    failure.rethrow();
}

// Enough batches in flight to keep every thread busy while this one puts the oldest.
size_t Scan::batchSlots() const { return threads_ == 1 ? 1 : static_cast<size_t>(threads_) + 2; }

// work() runs on the workers and put() on the calling thread, in row order; with one thread
// everything runs on the caller. Otherwise slot() and work() are called from several threads at
// once and must allow it. Batch i uses slot i % window and is not claimed until batch i - window
// has been put.
void Scan::ordered(const std::function<RowBatch&(size_t)>& slot, const std::function<void(RowBatch&)>& work,
                   const std::function<void(RowBatch&)>& put) const {
    const size_t perBatch = std::max<size_t>(1, kBatchBytes / rowLength_);
    const size_t batches = (rows_ + perBatch - 1) / perBatch;
    const size_t window = batchSlots();
    // The live rows of one batch, read into its slot.
    auto fill = [&](RowBatch& b, size_t index) {
        const size_t first = index * perBatch, n = std::min(perBatch, rows_ - first);
        b.rowLength = rowLength_;
        b.rows.resize(n * rowLength_);
        b.recnos.clear();
        detail::preadAll(fd_, b.rows.data(), b.rows.size(), static_cast<off_t>(headerLength_ + first * rowLength_), path_);
        size_t kept = 0;
        // Closes the gaps left by deleted rows: if the first and third rows are live, the third
        // moves to second place and recnos keeps both original numbers.
        for (size_t i = 0; i < n; ++i) {
            const char mark = b.rows[i * rowLength_];
            if (mark == '*') continue;
            if (mark != ' ') badMark(first + i, mark);
            if (kept != i) std::memmove(&b.rows[kept * rowLength_], &b.rows[i * rowLength_], rowLength_);
            b.recnos.push_back(static_cast<uint32_t>(first + i));
            ++kept;
        }
        b.rows.resize(kept * rowLength_);
    };
    if (threads_ == 1) {
        for (size_t i = 0; i < batches; ++i) {
            RowBatch& b = slot(0);
            fill(b, i);
            work(b);
            put(b);
        }
        return;
    }
    // Workers wait for a free slot, this thread for the next batch in row order.
    std::mutex m;
    std::condition_variable space, worked;
    size_t claimed = 0, taken = 0;   // batches handed to a worker; batches put
    std::vector<size_t> ready(window, SIZE_MAX);   // the batch each slot holds worked
    FirstFailure failure;
    // Failures are recorded without holding m. Taking it here keeps a waiter from testing its
    // condition just before and then missing the wake-up.
    auto stopAll = [&] {
        std::lock_guard<std::mutex> l(m);
        space.notify_all();
        worked.notify_all();
    };
    auto worker = [&] {
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> l(m);
                // With 4 threads the window is 6: batch 6 shares slot 0 with batch 0 and waits
                // until that one is put.
                space.wait(l, [&] { return claimed >= batches || failure.after(claimed) || claimed < taken + window; });
                if (claimed >= batches || failure.after(claimed)) return;
                index = claimed++;
            }
            RowBatch& b = slot(index % window);
            bool failed = false;
            try {
                fill(b, index);
                work(b);
            } catch (...) {
                failure.set(index);
                failed = true;
            }
            {
                // Marked even after a failure; the calling thread tests failure first, so the
                // broken batch is not put.
                std::lock_guard<std::mutex> l(m);
                ready[index % window] = index;
            }
            worked.notify_one();
            if (failed) stopAll();
        }
    };
    std::vector<std::thread> workers;
    try {
        for (unsigned w = 0; w < threads_; ++w) workers.emplace_back(worker);
        for (size_t i = 0; i < batches; ++i) {
            {
                std::unique_lock<std::mutex> l(m);
                worked.wait(l, [&] { return failure.after(i) || ready[i % window] == i; });
                if (failure.after(i)) break;
            }
            try {
                put(slot(i % window));
            } catch (...) {
                failure.set(i);
                break;
            }
            {
                std::lock_guard<std::mutex> l(m);
                // The slot is given back only after put() has returned, since a worker may then
                // overwrite it.
                ready[i % window] = SIZE_MAX;
                taken = i + 1;
            }
            space.notify_one();
        }
    } catch (...) {
        failure.set(0);
    }
    // Needed on success too: workers may still be waiting for space when nothing is left to claim.
    stopAll();
    for (std::thread& t : workers) t.join();
    failure.rethrow();
}

// keep() belongs to the work step, so it must allow calls from several threads. The sink gets the
// kept rows joined in one string per batch, even when that string is empty.
void Scan::putRows(RowSink& sink, const std::function<bool(const char* row)>& keep,
                   const std::function<void(size_t rows)>& read) const {
    struct Kept : RowBatch {
        std::string out;
    };
    batches<Kept>(
        [&](Kept& b) {
            b.out.clear();
            for (size_t i = 0; i < b.size(); ++i) {
                const char* row = b.rows.data() + i * b.rowLength;
                if (keep(row)) b.out.append(row, b.rowLength);
            }
        },
        [&](Kept& b) {
            sink.putRows(b.out);
            // Reports the live rows of the batch, not just those keep() accepted.
            if (read) read(b.size());
        });
}

}  // namespace dbf

#include "shell/revision.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/dates.h"
#include "core/errors.h"
#include "core/record_layout.h"
#include "core/text.h"
#include "dbf/files.h"
#include "dbf/temp_files.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "shell/record_rules.h"
#include "workbook/xls_writer.h"

namespace shell {
namespace {

struct RecordTableInfo {
    const char* table;
    const char* label;
    const char* backup;
    const char* listing;
    std::vector<std::string> columns;
    std::vector<std::string> keyLeftOut;
    const char* keyFirstTen;   // a column of which only the first ten characters enter the key
    std::vector<std::string> order;
};

const RecordTableInfo& infoOf(RecordTable which) {
    static const RecordTableInfo discharges{
        "egresos", "Egresos", "bk_egresos.dbf", "Dup_egresos.xls", core::layouts::egresos().names(),
        {"fechareg", "estado"},
        nullptr,
        {"renipress", "e_ubig", "e_cdpto", "e_cprov", "e_cdist", "cod_disa", "cod_red", "cod_mred", "numhc", "nomb",
         "apell"}};
    static const RecordTableInfo emergencies{
        "emergencias", "Emergencias", "bk_emergencias.dbf", "Dup_Emergencias.xls", core::layouts::emergencias().names(),
        {"direcc", "acompana", "fechareg", "estado"},
        "nomb",
        {"renipress", "e_ubig", "cod_disa", "cod_red", "cod_mred", "numhc", "nomb", "apell"}};
    return which == RecordTable::Discharges ? discharges : emergencies;
}

// Where a column lies in a stored row, looked up once per layout.
struct Col {
    int field;
    size_t offset, length;
    dbf::FieldType type;
    bool nullable;
};

Col colOf(const dbf::Schema& s, int field) {
    const dbf::Field& f = s.fields()[field];
    return {field, static_cast<size_t>(f.offset), static_cast<size_t>(f.length), f.type, f.nullable};
}

// One stored row and its layout; its number names it in errors.
struct Stored {
    const char* bytes;
    const std::shared_ptr<const dbf::Schema>& schema;
    size_t recno = 0;

    std::string_view at(const Col& c) const { return {bytes + c.offset, c.length}; }
    dbf::Value value(const Col& c) const { return dbf::RowView(schema, bytes, recno).value(c.field); }
};

struct KeyColumn {
    Col col;
    bool firstTen;
};

std::vector<KeyColumn> bindKey(const RecordTableInfo& info, const dbf::Schema& s) {
    std::vector<KeyColumn> out;
    for (const std::string& c : info.columns) {
        if (std::find(info.keyLeftOut.begin(), info.keyLeftOut.end(), c) != info.keyLeftOut.end()) continue;
        out.push_back({colOf(s, s.index(c)), info.keyFirstTen && c == info.keyFirstTen});
    }
    return out;
}

std::string_view trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Trimmed number text that already is its whole-number text ("-" the only sign, no
// leading zero, few enough digits to be exact).
bool plainWhole(std::string_view t) {
    size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
    if (i == t.size() || t.size() - i > 15 || (t[i] == '0' && t.size() > i + 1) || t == "-0") return false;
    for (; i < t.size(); ++i)
        if (!isDigit(t[i])) return false;
    return true;
}

bool numberColumn(const Col& c) {
    return (c.type == dbf::FieldType::Numeric || c.type == dbf::FieldType::Float) && !c.nullable;
}

bool plainColumn(const Col& c, dbf::FieldType type) { return c.type == type && !c.nullable; }

// The YYYYMMDD bytes of a date column when they are a real day, else nothing.
std::string_view storedDay(const Stored& r, const Col& c) {
    std::string_view b = r.at(c);
    for (char ch : b)
        if (!isDigit(ch)) return {};
    auto n = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (b[i] - '0');
        return v;
    };
    return dbf::Date{n(0, 4), n(4, 2), n(6, 2)}.valid() ? b : std::string_view();
}

std::string wholeText(double d) { return std::to_string(std::llround(d)); }

// The key in the table's code page: text columns are taken as their stored bytes, one
// character each.
void appendKey(std::string& out, const Stored& r, const std::vector<KeyColumn>& key) {
    for (const KeyColumn& k : key) {
        const Col& c = k.col;
        if (plainColumn(c, dbf::FieldType::Character)) {
            std::string_view t = trimBlanks(r.at(c));
            out.append(k.firstTen ? t.substr(0, 10) : t);
        } else if (plainColumn(c, dbf::FieldType::Date)) {
            std::string_view day = storedDay(r, c);
            if (day.empty()) continue;
            out.append(day.substr(6, 2)).append(1, '-').append(day.substr(4, 2)).append(1, '-').append(day.substr(0, 4));
        } else if (numberColumn(c) && plainWhole(trimBlanks(r.at(c)))) {
            out.append(trimBlanks(r.at(c)));
        } else {
            dbf::Value v = r.value(c);
            if (v.isNumber()) out += wholeText(v.number());
            else if (v.isDate()) out += core::formatDate(v.date());
            else if (v.isDateTime()) out += core::formatDateTime(v.dateTime());
            else if (v.isLogical()) out += v.logical() ? "T" : "F";
            else if (v.isText()) out += core::trim(v.text());
        }
    }
}

// Byte ranges copied as they are from one row layout to another, neighbours merged.
struct Span {
    size_t from, to, length;
};

void addSpan(std::vector<Span>& spans, size_t from, size_t to, size_t length) {
    if (!spans.empty() && spans.back().from + spans.back().length == from && spans.back().to + spans.back().length == to)
        spans.back().length += length;
    else spans.push_back({from, to, length});
}

void copySpans(char* to, const char* from, const std::vector<Span>& spans) {
    for (const Span& s : spans) std::memcpy(to + s.to, from + s.from, s.length);
}

// How a row turns into bytes that are equal exactly when the values of the columns
// are: neighbouring text columns in one run as stored, the others one by one.
struct CanonicalPart {
    Col col;   // for a run of text columns: its first column, with the run's length
    bool run;
};

std::vector<CanonicalPart> canonicalPlan(const std::vector<Col>& columns) {
    std::vector<CanonicalPart> plan;
    for (const Col& c : columns) {
        bool text = plainColumn(c, dbf::FieldType::Character);
        if (text && !plan.empty() && plan.back().run && plan.back().col.offset + plan.back().col.length == c.offset)
            plan.back().col.length += c.length;
        else plan.push_back({c, text});
    }
    return plan;
}

void appendCanonical(std::string& out, const Stored& r, const std::vector<CanonicalPart>& plan) {
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    const char numberTag = static_cast<char>(dbf::Value(0.0).storage().index());
    for (const CanonicalPart& part : plan) {
        const Col& c = part.col;
        if (part.run) {
            out.append(r.at(c));
            continue;
        }
        if (plainColumn(c, dbf::FieldType::Date)) {
            std::string_view day = storedDay(r, c);
            out.append(day.empty() ? std::string_view("        ") : day);
            continue;
        }
        if (numberColumn(c) && plainWhole(trimBlanks(r.at(c)))) {
            out += numberTag;
            out.append(trimBlanks(r.at(c)));
            out += '\0';
            continue;
        }
        dbf::Value v = r.value(c);
        out += static_cast<char>(v.storage().index());
        if (v.isNumber()) {
            // Whole numbers by their text, as the fast path above writes them.
            double d = v.number();
            if (d == std::floor(d) && std::fabs(d) < 1e15) {
                out += wholeText(d);
                out += '\0';
            } else {
                put(&d, sizeof d);
            }
        } else if (v.isText()) {
            uint32_t n = static_cast<uint32_t>(v.text().size());
            put(&n, sizeof n);
            out += v.text();
        } else if (v.isLogical()) {
            out += v.logical() ? 'T' : 'F';
        } else if (v.isDate() || v.isDateTime()) {
            dbf::DateTime t = v.isDate() ? dbf::DateTime{v.date(), 0} : v.dateTime();
            int32_t parts[4] = {t.date.year, t.date.month, t.date.day, t.millis};
            put(parts, sizeof parts);
        }
    }
}

uint64_t hashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The value of a listing cell: dates Excel cannot hold are written as text.
workbook::Value cellOf(const dbf::Value& v) {
    if (v.isText()) return core::rtrim(v.text());
    if (v.isNumber()) return v.number();
    if (v.isLogical()) return v.logical();
    if (v.isDate() || v.isDateTime()) {
        dbf::DateTime t = v.isDate() ? dbf::DateTime{v.date(), 0} : v.dateTime();
        if (t.empty()) return std::monostate{};
        if (t.date.year < 1900) return v.isDate() ? core::formatDate(t.date) : core::formatDateTime(t);
        if (v.isDate()) return t.date;
        int s = t.millis / 1000;
        return workbook::DateTime{t.date.year, t.date.month, t.date.day, s / 3600, s / 60 % 60, s % 60};
    }
    return std::monostate{};
}

// A backup column: dBase III has no date-time, so it goes as text.
dbf::Value backupValue(const dbf::Value& v) {
    if (v.isDateTime()) return core::formatDateTime(v.dateTime());
    return v;
}

// "dd-mm-yyyy hh:mm:ss" (or blanks) straight into a 19-character text column.
void putDateTimeText(char* p, const dbf::DateTime& t) {
    if (t.empty()) {
        std::memset(p, ' ', 19);
        return;
    }
    auto two = [&](int at, int v) {
        p[at] = static_cast<char>('0' + v / 10 % 10);
        p[at + 1] = static_cast<char>('0' + v % 10);
    };
    int s = t.millis / 1000;
    two(0, t.date.day);
    p[2] = '-';
    two(3, t.date.month);
    p[5] = '-';
    two(6, t.date.year / 100);
    two(8, t.date.year % 100);
    p[10] = ' ';
    two(11, s / 3600);
    p[13] = ':';
    two(14, s / 60 % 60);
    p[16] = ':';
    two(17, s % 60);
}

// Shows the running count of a long pass now and then.
class Progress {
public:
    Progress(core::Dialogs& ui, std::string text, size_t total) : ui_(ui), text_(std::move(text)), total_(total) {}
    void advance(size_t rows) {
        done_ += rows;
        auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        ui_.status(text_ + " " + std::to_string(done_) + " de " + std::to_string(total_), -1);
    }

private:
    core::Dialogs& ui_;
    std::string text_;
    size_t total_;
    size_t done_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// A batch of live rows as stored, and what the work on it makes.
struct Worked : dbf::RowBatch {
    std::string backup, out;                 // the rows for the backup and for the table
    std::vector<uint64_t> rowHash, keyHash;
    std::vector<uint8_t> left;               // what the rules left undone, by row
};

// Row numbers by a 64-bit hash, open addressing in one array: the pass looks up every
// row twice, so it must be cheap. The first row number given for a hash stays.
class FirstByHash {
public:
    explicit FirstByHash(size_t rows) {
        size_t n = 16;
        while (n < rows + rows / 2) n *= 2;
        slots_.assign(n, {0, kEmpty});
        mask_ = n - 1;
    }
    // The row number stored for the hash, after storing `recno` when there was none.
    uint64_t& findOrAdd(uint64_t hash, uint32_t recno, bool& found) {
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            auto& [h, value] = slots_[i];
            if (value == kEmpty) {
                h = hash;
                value = recno;
                found = false;
                return value;
            }
            if (h == hash) {
                found = true;
                return value;
            }
        }
    }
    // Brings a hash's slot towards the cache ahead of its look-up.
    void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    static constexpr uint64_t kListed = 1ull << 32;   // a flag kept beside a row number

private:
    static constexpr uint64_t kEmpty = ~0ull;
    std::vector<std::pair<uint64_t, uint64_t>> slots_;
    size_t mask_ = 0;
};

// A row that may go into the duplicate listing, as stored.
struct Listed {
    std::string key;
    std::string order;
    uint32_t recno;
    std::string bytes;
};

std::vector<std::string> lowerNames(const std::vector<dbf::Field>& fields) {
    std::vector<std::string> names;
    for (const dbf::Field& f : fields) {
        std::string n = f.name;
        for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        names.push_back(n);
    }
    return names;
}

// The rows whose exact listing key repeats, in listing order, as an .xls workbook.
size_t writeListing(const std::string& path, const std::shared_ptr<const dbf::Schema>& schema,
                    const std::vector<Listed>& candidates) {
    std::unordered_map<std::string_view, int> copies;
    for (const Listed& l : candidates) ++copies[l.key];
    std::vector<const Listed*> rows;
    for (const Listed& l : candidates)
        if (copies[l.key] > 1) rows.push_back(&l);
    std::sort(rows.begin(), rows.end(), [](const Listed* a, const Listed* b) {
        return a->order != b->order ? a->order < b->order : a->recno < b->recno;
    });
    std::vector<std::string> names = lowerNames(schema->fields());
    workbook::XlsWriter xls(path, names);
    std::vector<workbook::Value> cells(names.size());
    for (const Listed* l : rows) {
        dbf::RowView r(schema, l->bytes.data(), l->recno);
        for (size_t i = 0; i < names.size(); ++i) cells[i] = cellOf(r.value(static_cast<int>(i)));
        xls.addRow(cells);
    }
    xls.finish();
    return rows.size();
}

// The rule columns bound to the rewritten layout, read from and written to raw rows.
template <class F>
class RuleBinding {
public:
    RuleBinding(const std::vector<RuleColumn<F>>& columns, const dbf::Schema& s) : columns_(columns) {
        for (const RuleColumn<F>& c : columns_) cols_.push_back(colOf(s, s.index(c.name)));
    }

    F read(const Stored& r) const {
        F f;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const RuleColumn<F>& c = columns_[i];
            const Col& col = cols_[i];
            if (c.text) {
                std::string_view raw = r.at(col);
                bool ascii = std::all_of(raw.begin(), raw.end(), [](char ch) { return (ch & 0x80) == 0; });
                if (ascii && plainColumn(col, dbf::FieldType::Character)) {
                    *c.text(f) = core::rtrim(raw);
                } else {
                    dbf::Value v = r.value(col);
                    *c.text(f) = v.isText() ? core::rtrim(v.text()) : core::formatNumber(v.number(), 0);
                }
            } else if (c.date) {
                *c.date(f) = r.value(col).date();
            } else {
                *c.number(f) = r.value(col).number();
            }
        }
        return f;
    }

    // Writes the columns that differ; throws dbf::Error when one does not fit.
    void write(F& now, F& before, char* row, const dbf::RowSink& sink) const {
        for (size_t i = 0; i < columns_.size(); ++i) {
            const RuleColumn<F>& c = columns_[i];
            int field = cols_[i].field;
            if (c.text) {
                if (*c.text(now) != *c.text(before)) sink.encode(row, field, dbf::Value(*c.text(now)));
            } else if (c.date) {
                if (*c.date(now) != *c.date(before)) sink.encode(row, field, dbf::Value(*c.date(now)));
            } else if (*c.number(now) != *c.number(before)) {
                sink.encode(row, field, dbf::Value(*c.number(now)));
            }
        }
    }

private:
    const std::vector<RuleColumn<F>>& columns_;
    std::vector<Col> cols_;
};

// What the rules left undone on a row.
enum : uint8_t { kMoveLeft = 1, kNotFitting = 2 };

template <class F>
uint8_t applyRules(const RuleBinding<F>& bind, bool (*rules)(F&, const EstablishmentPlaces&),
                   const EstablishmentPlaces& master, char* row, size_t length, const dbf::RowSink& sink) {
    F before = bind.read(Stored{row, sink.schema()});
    F now = before;
    uint8_t left = rules(now, master) ? 0 : kMoveLeft;
    if (now == before) return left;
    std::string corrected(row, length);
    try {
        bind.write(now, before, corrected.data(), sink);
        std::memcpy(row, corrected.data(), length);
    } catch (const dbf::Error&) {
        left |= kNotFitting;   // the row stays as it was
    }
    return left;
}

// Holds the file now at a path open, so that when a new file replaces it the blocks of
// the old one go back to the disk on a helper thread instead of inside the pass.
class ReleaseLater {
public:
    explicit ReleaseLater(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReleaseLater() {
        if (fd_ >= 0) std::thread([fd = fd_] { ::close(fd); }).detach();
    }
    ReleaseLater(const ReleaseLater&) = delete;
    ReleaseLater& operator=(const ReleaseLater&) = delete;

private:
    int fd_;
};

const char* const kModule = "_revision";

}  // namespace

const std::vector<std::string>& recordColumns(RecordTable which) { return infoOf(which).columns; }

RevisionResult revisePass(core::Context& ctx, RecordTable which) {
    const RecordTableInfo& info = infoOf(which);
    const std::string label = info.label;
    const std::string tablePath = ctx.tables.pathOf(info.table);
    const std::string& trama = which == RecordTable::Discharges ? ctx.folders.tramaEgr : ctx.folders.tramaEme;
    const std::string listingPath = dbf::findNoCase(trama + info.listing).value_or(trama + info.listing);
    const std::string backupPath =
        dbf::findNoCase(ctx.folders.data + info.backup).value_or(ctx.folders.data + info.backup);
    const std::string start = "Revisión de registros duplicados de " + label + "...";
    ctx.ui.status(start, -1);

    RevisionResult res;
    std::optional<EstablishmentPlaces> master;
    core::guarded(ctx.ui, kModule, "Lectura de kabmesta", [&] { return ctx.tables.pathOf("kabmesta"); }, [&] {
        dbf::Table k = dbf::Table::open(ctx.tables.pathOf("kabmesta"));
        master = EstablishmentPlaces::load(k);
    });

    std::optional<dbf::Table> table;
    size_t movesLeft = 0, notFitting = 0;
    auto current = [&] { return table ? table->path() : tablePath; };
    // One reading of the table writes the backup and the new table side by side. The
    // backup is in place before the table is replaced, and a backup that fails leaves
    // the table as it was. The table is held exclusively all along: a row written
    // meanwhile by someone else would be lost with the old file.
    res.rewritten = core::guarded(ctx.ui, kModule, "Revisión de " + std::string(info.table), current, [&] {
        res = {};
        movesLeft = notFitting = 0;
        table.reset();
        table.emplace(dbf::Table::open(tablePath, dbf::Access::Exclusive));
        dbf::Table& t = *table;
        // What an earlier run killed halfway left beside these files is only taking room.
        dbf::removeStaleTemps(t.path());
        dbf::removeStaleTemps(backupPath);
        const auto& schema = t.schema();
        const size_t rl = static_cast<size_t>(t.recordLength());
        std::vector<Col> columns;
        for (const std::string& c : info.columns) {
            int i = t.fieldIndex(c);
            if (i < 0)
                throw dbf::Error(dbf::ErrorCode::NoSuchField, t.path(),
                                 "La tabla " + std::string(info.table) + " no tiene el campo " + c);
            columns.push_back(colOf(*schema, i));
        }
        const std::vector<CanonicalPart> canonical = canonicalPlan(columns);
        const std::vector<KeyColumn> key = bindKey(info, *schema);
        std::vector<Col> order;
        for (const std::string& c : info.order) order.push_back(colOf(*schema, t.fieldIndex(c)));

        std::vector<dbf::Field> bkFields = dbf::dbase3Fields(t.fields());
        for (dbf::Field& f : bkFields) f.offset = 0;
        std::vector<dbf::Field> outFields;
        for (const Col& c : columns) {
            outFields.push_back(t.fields()[c.field]);
            outFields.back().offset = 0;
        }
        ReleaseLater oldBackup(dbf::findNoCase(backupPath).value_or(""));
        // The old backup is held until the new one replaces it, so a backup another
        // program uses is refused as before; a damaged one is simply replaced.
        std::optional<dbf::Table> oldBackupHeld;
        if (auto existing = dbf::findNoCase(backupPath)) {
            try {
                oldBackupHeld.emplace(dbf::Table::open(*existing, dbf::Access::Exclusive));
            } catch (const dbf::Error& e) {
                if (e.code() == dbf::ErrorCode::InUse) throw;
            }
        }
        // The new backup is written beside the old one and renamed over it once whole: a
        // pass killed before then leaves the previous backup as it was.
        dbf::OwnedTemp freshBackup(dbf::siblingTempName(backupPath));
        dbf::Table bk = dbf::Table::create(freshBackup.path(), bkFields, dbf::Format::DBase3, t.codePage(),
                                           dbf::Access::Exclusive);
        // Every patient record is in the backup: it is kept as the table is.
        if (::chmod(freshBackup.path().c_str(), static_cast<mode_t>(t.mode())) != 0)
            throw dbf::Error(dbf::ErrorCode::Io, backupPath,
                             "No se pudieron dar a la copia de respaldo los permisos de la tabla: " +
                                 dbf::systemReason(errno));
        ReleaseLater oldTable(t.path());
        Progress progress(ctx.ui, start, t.recordCount());
        core::ProgressCount line(ctx.progress, "Depurando", t.recordCount());
        FirstByHash rows(t.recordCount()), keys(t.recordCount());
        std::vector<Listed> listed;

        t.rebuild(outFields, [&](dbf::RowSink& sink) {
            const dbf::Schema& ns = *sink.schema();
            std::optional<RuleBinding<DischargeFields>> dischargeRules;
            std::optional<RuleBinding<EmergencyFields>> emergencyRules;
            if (master && which == RecordTable::Discharges) dischargeRules.emplace(dischargeRuleColumns(), ns);
            if (master && which == RecordTable::Emergencies) emergencyRules.emplace(emergencyRuleColumns(), ns);
            // The new table's columns come byte for byte; nulls are marked apart.
            std::vector<Span> outSpans;
            std::vector<std::pair<Col, int>> nullable;
            for (size_t k = 0; k < ns.size(); ++k) {
                Col to = colOf(ns, static_cast<int>(k));
                if (to.nullable) nullable.emplace_back(columns[k], static_cast<int>(k));
                addSpan(outSpans, columns[k].offset, to.offset, to.length);
            }
            const std::string blank = sink.blankRow();
            const size_t ol = blank.size();

            bk.rebuild(bkFields, [&](dbf::RowSink& bkSink) {
                // Backup columns of the same kind go byte for byte; date-times become text.
                const dbf::Schema& bs = *bkSink.schema();
                std::vector<Span> same;
                std::vector<std::pair<Col, size_t>> dateTimes, converted;
                for (size_t i = 0; i < bs.size(); ++i) {
                    Col from = colOf(*schema, static_cast<int>(i));
                    const dbf::Field& to = bs.fields()[i];
                    if (from.type == to.type && from.length == static_cast<size_t>(to.length) && !from.nullable)
                        addSpan(same, from.offset, static_cast<size_t>(to.offset), from.length);
                    else if (plainColumn(from, dbf::FieldType::DateTime) && to.length == 19)
                        dateTimes.emplace_back(from, static_cast<size_t>(to.offset));
                    else converted.emplace_back(from, i);
                }
                const std::string bkBlank = bkSink.blankRow();
                const size_t bl = bkBlank.size();
                std::string bytes, earlier;

                // On the scan's threads, a batch each.
                auto work = [&](Worked& batch) {
                    const size_t n = batch.recnos.size();
                    batch.backup.resize(n * bl);
                    batch.out.resize(n * ol);
                    batch.rowHash.resize(n);
                    batch.keyHash.resize(n);
                    batch.left.assign(n, 0);
                    std::string scratch;
                    for (size_t i = 0; i < n; ++i) {
                        Stored r{batch.rows.data() + i * rl, schema, batch.recnos[i]};
                        char* bkRow = batch.backup.data() + i * bl;
                        std::memcpy(bkRow, bkBlank.data(), bl);
                        copySpans(bkRow, r.bytes, same);
                        for (const auto& [from, to] : dateTimes) putDateTimeText(bkRow + to, r.value(from).dateTime());
                        for (const auto& [from, field] : converted)
                            bkSink.encode(bkRow, static_cast<int>(field), backupValue(r.value(from)));
                        scratch.clear();
                        appendCanonical(scratch, r, canonical);
                        batch.rowHash[i] = hashOf(scratch);
                        scratch.clear();
                        appendKey(scratch, r, key);
                        batch.keyHash[i] = hashOf(scratch);
                        char* row = batch.out.data() + i * ol;
                        std::memcpy(row, blank.data(), ol);
                        copySpans(row, r.bytes, outSpans);
                        for (const auto& [from, field] : nullable)
                            if (r.value(from).isNull()) sink.encode(row, field, dbf::Null{});
                        if (dischargeRules)
                            batch.left[i] = applyRules(*dischargeRules, &applyDischargeRules, *master, row, ol, sink);
                        if (emergencyRules)
                            batch.left[i] = applyRules(*emergencyRules, &applyEmergencyRules, *master, row, ol, sink);
                    }
                };

                // In row order: every row to the backup; a row to the new table unless it
                // repeats a kept one in every column; the rows that share a listing key.
                auto put = [&](Worked& batch) {
                    constexpr size_t kAhead = 16;
                    const size_t n = batch.recnos.size();
                    bkSink.putRows(batch.backup);
                    res.live += n;
                    // Kept rows go to the new table in runs, each run in one call.
                    size_t run = 0;
                    auto endRun = [&](size_t i) {
                        if (i > run) sink.putRows(std::string_view(batch.out).substr(run * ol, (i - run) * ol));
                        run = i + 1;
                    };
                    for (size_t i = 0; i < n; ++i) {
                        if (i + kAhead < n) {
                            rows.prefetch(batch.rowHash[i + kAhead]);
                            keys.prefetch(batch.keyHash[i + kAhead]);
                        }
                        const uint32_t recno = batch.recnos[i];
                        Stored r{batch.rows.data() + i * rl, schema, recno};
                        bool seen = false;
                        uint64_t first = rows.findOrAdd(batch.rowHash[i], recno, seen);
                        bool repeat = false;
                        if (seen) {
                            // Equal hashes are compared byte by byte, so a collision drops nothing.
                            earlier = t.readRaw(static_cast<size_t>(first));
                            bytes.clear();
                            appendCanonical(bytes, Stored{earlier.data(), schema}, canonical);
                            std::string mine;
                            appendCanonical(mine, r, canonical);
                            repeat = mine == bytes;
                        }
                        if (repeat) {
                            endRun(i);
                        } else {
                            ++res.distinct;
                            if (batch.left[i] & kMoveLeft) ++movesLeft;
                            if (batch.left[i] & kNotFitting) ++notFitting;
                        }
                        uint64_t& firstKey = keys.findOrAdd(batch.keyHash[i], recno, seen);
                        if (!seen) continue;
                        auto list = [&](uint32_t n, std::string stored) {
                            Listed l{{}, {}, n, std::move(stored)};
                            Stored s{l.bytes.data(), schema};
                            appendKey(l.key, s, key);
                            for (const Col& c : order) l.order.append(s.at(c));
                            listed.push_back(std::move(l));
                        };
                        if (!(firstKey & FirstByHash::kListed)) {
                            uint32_t n = static_cast<uint32_t>(firstKey);
                            list(n, t.readRaw(n));
                            firstKey |= FirstByHash::kListed;
                        }
                        list(recno, std::string(r.bytes, rl));
                    }
                    endRun(n);
                    progress.advance(batch.recnos.size());
                    line.add(batch.recnos.size());
                };
                dbf::Scan(t).batches<Worked>(work, put);
            });
            bk.close();
            dbf::durableRename(freshBackup.path(), backupPath);
            freshBackup.release();
            oldBackupHeld.reset();
            res.backedUp = true;
            // The listing is in place before the table is replaced.
            res.listed = core::guarded(ctx.ui, kModule, "Listado de duplicados de " + std::string(info.table),
                                       current, [&] { res.listingRows = writeListing(listingPath, schema, listed); });
        });
    });
    table.reset();
    res.movesLeft = movesLeft;
    res.notFitting = notFitting;

    if (res.rewritten)
        ctx.ui.status(std::to_string(res.live - res.distinct) + " registros duplicados encontrados y quitados de " +
                          label + ". VERIFIQUE",
                      5000);
    if (res.listed) ctx.ui.status("Ver los registros dulplicados en " + listingPath, 5000);
    if (res.rewritten && res.movesLeft > 0)
        ctx.ui.status(std::to_string(res.movesLeft) + " registros de " + label +
                          " conservan un diagnóstico por mover porque el campo de destino ya tiene un código. VERIFIQUE",
                      5000);
    if (res.rewritten && res.notFitting > 0)
        ctx.ui.status(std::to_string(res.notFitting) + " registros de " + label +
                          " no se corrigieron porque un valor corregido no cabe en su campo. VERIFIQUE",
                      5000);
    return res;
}

void _revision(core::Context& ctx) {
    revisePass(ctx, RecordTable::Discharges);
    revisePass(ctx, RecordTable::Emergencies);
    ctx.tables.closeAll();
}

}  // namespace shell

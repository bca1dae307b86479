/*
 * Writes tables out as dBase III exchange files, finds such files by name, and turns received ones
 * into rows of the receiver's layout. Writing scans the source in batches, copies columns of equal
 * definition as bytes and encodes the rest by value. Opening a received file runs a fixed chain:
 * header, size, column list, then a plan with one entry per matched column. The order matters,
 * because the later byte checks read fixed widths that the header check has established. The plan
 * then drives the conversion of each row, and the first fault ends it with a Refused.
 */
#include "exchange/exchange_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/dates.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/scan.h"

namespace exchange {
namespace {

bool endsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* kindName(dbf::FieldType t) {
    switch (t) {
    case dbf::FieldType::Character: return "texto";
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float:
    case dbf::FieldType::Integer:
    case dbf::FieldType::Currency:
    case dbf::FieldType::Double: return "número";
    case dbf::FieldType::Date: return "fecha";
    case dbf::FieldType::DateTime: return "fecha y hora";
    case dbf::FieldType::Logical: return "lógico";
    case dbf::FieldType::Memo: return "memo";
    }
    return "?";
}

enum class Family { Text, Number, Date, Logical, Memo };

// Groups column types by which values may pass between them: plan and inKindOf go by family, so a
// Date can fill a DateTime column while a number cannot fill a text one. A type not listed falls
// to Number, so a new non-numeric type needs its own case.
Family familyOf(dbf::FieldType t) {
    switch (t) {
    case dbf::FieldType::Character: return Family::Text;
    case dbf::FieldType::Date:
    case dbf::FieldType::DateTime: return Family::Date;
    case dbf::FieldType::Logical: return Family::Logical;
    case dbf::FieldType::Memo: return Family::Memo;
    default: return Family::Number;
    }
}

// An empty view counts as blank too, and zero bytes count like spaces, so a date-time of eight
// zero bytes is an empty one.
bool blank(std::string_view b) {
    return std::all_of(b.begin(), b.end(), [](char c) { return c == ' ' || c == '\0'; });
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A number as dBase writes it: blanks, an optional sign, digits with one point at most.
bool numericText(std::string_view b) {
    size_t s = 0, e = b.size();
    while (s < e && (b[s] == ' ' || b[s] == '\0')) ++s;
    while (e > s && (b[e - 1] == ' ' || b[e - 1] == '\0')) --e;
    if (s == e) return true;
    if (b[s] == '-' || b[s] == '+') ++s;
    bool digits = false, point = false;
    for (size_t i = s; i < e; ++i) {
        if (digit(b[i])) digits = true;
        else if (b[i] == '.' && !point) point = true;
        else return false;
    }
    // A sign or a point alone is no number: "-." fails, while "-5." and ".5" pass.
    return digits;
}

// Reads eight digits as year, month and day, so 20240230 fails because February 2024 has 29 days.
// The positions are fixed, so the view must hold eight bytes, which checkHeader has ensured for
// date columns.
bool dateBytes(std::string_view b) {
    if (blank(b)) return true;
    if (!std::all_of(b.begin(), b.end(), digit)) return false;
    auto n = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (b[i] - '0');
        return v;
    };
    return dbf::Date{n(0, 4), n(4, 2), n(6, 2)}.valid();
}

bool logicalByte(char c) { return std::strchr("TtFfYyNn? ", c) != nullptr || c == '\0'; }

// Builds the number from unsigned bytes, lowest first, so the result depends on neither the host's
// byte order nor the alignment of p, and a byte of 0x80 or more is not sign-extended.
uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) | (static_cast<uint32_t>(u[2]) << 16) |
           (static_cast<uint32_t>(u[3]) << 24);
}

// Two little-endian integers: a Julian day number and the milliseconds of the day, at most
// 86399999. The day must fall in the years 1 to 9999 that Date::valid accepts.
bool dateTimeBytes(std::string_view b) {
    if (blank(b)) return true;
    int32_t jd = static_cast<int32_t>(le32(b.data())), ms = static_cast<int32_t>(le32(b.data() + 4));
    return jd > 0 && dbf::Date::fromJulianDay(jd).valid() && ms >= 0 && ms < 86400000;
}

// The stored bytes of a column are what its kind says; binary numbers always are.
bool storedBytesValid(const dbf::Field& f, std::string_view b) {
    switch (f.type) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: return numericText(b);
    case dbf::FieldType::Date: return dateBytes(b);
    case dbf::FieldType::DateTime: return dateTimeBytes(b);
    case dbf::FieldType::Logical: return logicalByte(b[0]);
    default: return true;
    }
}

// The width a column of a fixed-width kind must have, 0 for the others.
int fixedWidth(dbf::FieldType t) {
    switch (t) {
    case dbf::FieldType::Date:
    case dbf::FieldType::DateTime:
    case dbf::FieldType::Currency:
    case dbf::FieldType::Double: return 8;
    case dbf::FieldType::Logical: return 1;
    case dbf::FieldType::Integer: return 4;
    default: return 0;
    }
}

bool extendedKind(dbf::FieldType t) {
    return t == dbf::FieldType::Integer || t == dbf::FieldType::DateTime || t == dbf::FieldType::Currency ||
           t == dbf::FieldType::Double;
}

// A received value in the kind of the receiver's column; nullopt when it cannot be one.
std::optional<dbf::Value> inKindOf(const dbf::Value& v, const dbf::Field& to) {
    if (v.isNull()) return v;
    switch (familyOf(to.type)) {
    case Family::Date: {
        dbf::DateTime t;
        if (v.isDate()) t = {v.date(), 0};
        else if (v.isDateTime()) t = v.dateTime();
        else if (v.isText()) {
            auto parsed = core::parseDateTime(v.text());
            if (!parsed) return std::nullopt;
            t = *parsed;
        } else return std::nullopt;
        // A date-only column drops the time of day here; the other way round, a plain date has
        // been given 0 milliseconds.
        if (to.type == dbf::FieldType::Date) return dbf::Value(t.date);
        return dbf::Value(t);
    }
    case Family::Text: return v.isText() ? std::optional<dbf::Value>(v) : std::nullopt;
    case Family::Number: return v.isNumber() ? std::optional<dbf::Value>(v) : std::nullopt;
    case Family::Logical: return v.isLogical() ? std::optional<dbf::Value>(v) : std::nullopt;
    case Family::Memo: break;
    }
    return std::nullopt;
}

// The digits a number column holds before and after its point.
std::pair<int, int> numberDigits(const dbf::Field& f) {
    switch (f.type) {
    case dbf::FieldType::Integer: return {9, 0};
    case dbf::FieldType::Currency: return {14, 4};
    case dbf::FieldType::Double: return {15, 15};
    // The point takes one place of the width: length 8 with 2 decimals leaves 5 digits before it,
    // length 8 without decimals leaves 8.
    default: return {f.length - f.decimals - (f.decimals > 0 ? 1 : 0), f.decimals};
    }
}

// Why a file's column cannot carry every value of the layout's column of that name;
// empty when it can. A date-time travels as a date, or as the text an earlier copy
// wrote; integers and currency as numbers.
std::string columnFault(const dbf::Field& f, const dbf::Field& want, const std::string& table) {
    auto narrow = [&] {
        return "tiene ancho " + std::to_string(f.length) + " y en " + table + " tiene " + std::to_string(want.length);
    };
    switch (familyOf(want.type)) {
    case Family::Text:
        if (f.type != dbf::FieldType::Character) return "no es un texto";
        return f.length < want.length ? narrow() : "";
    case Family::Number: {
        if (familyOf(f.type) != Family::Number) return "no es un número";
        auto [whole, decimals] = numberDigits(f);
        auto [needWhole, needDecimals] = numberDigits(want);
        // Each side of the point must fit on its own: length 10 with 4 decimals has 5 whole digits
        // and cannot carry a column of length 8 without decimals, although it is wider.
        return whole < needWhole || decimals < needDecimals ? narrow() : "";
    }
    case Family::Date:
        if (familyOf(f.type) == Family::Date) return "";
        if (want.type != dbf::FieldType::DateTime || f.type != dbf::FieldType::Character) return "no es una fecha";
        return f.length < 10 ? "tiene ancho " + std::to_string(f.length) + " y una fecha necesita 10" : "";
    case Family::Logical: return f.type == dbf::FieldType::Logical ? "" : "no es un valor lógico";
    case Family::Memo: break;
    }
    return "no es de un tipo que lleve un archivo de intercambio";
}

// A column name as read from a file, fit to be shown.
std::string shownName(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes outside printable ASCII, and the blank as well, become '?' so that a damaged name
        // cannot garble the message. The unsigned value keeps tolower within its defined range.
        out += u > 0x20 && u < 0x7F ? static_cast<char>(std::tolower(u)) : '?';
    }
    return out;
}

std::string shown(std::string_view bytes, dbf::CodePage cp) {
    std::string t = dbf::decode(cp, bytes);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    std::string out;
    // The text has been decoded by now, so bytes from 0x80 up are parts of characters and stay;
    // those below 0x20, such as a tab or a line break, become '?'.
    for (char c : t) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out;
}

}  // namespace

const char* kindTag(Kind kind) {
    switch (kind) {
    case Kind::Discharges: return "_EG_";
    case Kind::Professionals: return "_ME_";
    case Kind::Emergencies: return "_EM_";
    }
    return "";
}

bool isDigitCode(std::string_view code, size_t width) {
    return code.size() == width && std::all_of(code.begin(), code.end(), digit);
}

// Joins unit, tag, four-digit year and month: "00123", Discharges, 2024 and "03" give
// 00123_EG_202403.dbf. The month is appended as given, so the caller must pad it.
std::string exchangeFileName(const std::string& unit, Kind kind, int year, const std::string& month) {
    char period[16];
    std::snprintf(period, sizeof period, "%04d", year);
    return unit + kindTag(kind) + period + month + ".dbf";
}

// Collects the regular files whose names start with the expected stem, in any letter case. A name
// of just stem and extension comes before longer ones such as "00123_EG_202403 (1).dbf", and each
// group is sorted because readdir promises no order. A folder that cannot be opened gives an empty
// list, like one without a match.
std::vector<std::string> findExchangeFiles(const std::string& folder, const std::string& unit, Kind kind, int year,
                                           const std::string& month) {
    std::string plain = exchangeFileName(unit, kind, year, month);
    const std::string stem = plain.substr(0, plain.size() - 4);
    std::string dir = folder.empty() ? "." : folder;
    if (dir.back() != '/') dir += '/';
    std::vector<std::string> exact, more;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < stem.size() + 4 || ::strncasecmp(name.c_str(), stem.c_str(), stem.size()) != 0 ||
            !endsWithNoCase(name, ".dbf"))
            continue;
        struct stat st;
        if (::stat((dir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        (name.size() == stem.size() + 4 ? exact : more).push_back(dir + name);
    }
    ::closedir(d);
    std::sort(exact.begin(), exact.end());
    std::sort(more.begin(), more.end());
    exact.insert(exact.end(), more.begin(), more.end());
    return exact;
}

// Relies on dbase3Fields giving one field per source field in the same order, since both lists are
// paired by index. A date-time becomes a plain date, so its time of day does not travel.
std::vector<dbf::Field> exchangeFields(const std::vector<dbf::Field>& source) {
    std::vector<dbf::Field> out = dbf::dbase3Fields(source);
    for (size_t i = 0; i < out.size(); ++i) {
        if (source[i].type == dbf::FieldType::DateTime) out[i] = dbf::Field::date(source[i].name);
        // Offsets within the source's rows mean nothing in the new layout; the writer takes its
        // offsets from the sink's schema.
        out[i].offset = 0;
    }
    return out;
}

size_t writeExchangeFile(dbf::Table& source, const std::string& path,
                         const std::function<bool(const dbf::RowView&)>& take) {
    std::vector<dbf::Field> fields = exchangeFields(source.fields());
    dbf::removeStaleTemps(path);   // what a send killed halfway left beside the file
    // The file takes the source's code page, which is what allows text columns to be copied as
    // bytes.
    dbf::Table out = dbf::Table::create(path, fields, dbf::Format::DBase3, source.codePage(), dbf::Access::Exclusive);
    size_t written = 0;
    out.rebuild(fields, [&](dbf::RowSink& sink) {
        // Columns of the same definition go byte for byte; the others by their value.
        const auto& to = sink.schema()->fields();
        const auto& from = source.fields();
        std::vector<int> same, converted;
        for (size_t i = 0; i < to.size(); ++i) {
            // A nullable source column goes by value even when type and widths agree, because its
            // null state is not in the column's own bytes.
            bool alike = from[i].type == to[i].type && from[i].length == to[i].length &&
                         from[i].decimals == to[i].decimals && !from[i].nullable;
            (alike ? same : converted).push_back(static_cast<int>(i));
        }
        const std::string blankRow = sink.blankRow();
        const std::shared_ptr<const dbf::Schema>& schema = source.schema();
        // Rows taken and converted on the scan's threads, written in stored order.
        struct Converted : dbf::RowBatch {
            std::string out;
            size_t rows = 0;
        };
        dbf::Scan(source).batches<Converted>(
            [&](Converted& b) {
                b.out.clear();
                b.rows = 0;
                for (size_t k = 0; k < b.size(); ++k) {
                    const dbf::Row stored = b.row(k);
                    const dbf::RowView r(schema, stored.data(), stored.recno());
                    // This runs on the scan's threads, so take must bear being called from several
                    // at once and must not change shared state unguarded.
                    if (!take(r)) continue;
                    const size_t at = b.out.size();
                    b.out += blankRow;
                    // Taken after the append, which may have moved the buffer; the offset kept
                    // from before stays right where a pointer would not.
                    char* row = b.out.data() + at;
                    for (int i : same) std::memcpy(row + to[i].offset, r.data() + from[i].offset, to[i].length);
                    for (int i : converted) sink.encode(row, i, r.value(i));
                    ++b.rows;
                }
            },
            [&](Converted& b) {
                sink.putRows(b.out);
                written += b.rows;
            });
    });
    return written;
}

// ---- Received files -----------------------------------------------------------------

struct ReceivedFile::Impl {
    std::string path;
    dbf::Table table;
    std::shared_ptr<const dbf::Schema> receiver;
    std::string blankRow;

    // How a column's bytes reach the receiver: Text copies them after a width check, Stored copies
    // them after a check of their form, Value decodes, changes the kind if needed and encodes
    // again.
    enum class How { Text, Stored, Value };
    struct Column {
        int from, to;
        How how;
        size_t fromOffset, toOffset, fromLength, toLength;
    };
    std::vector<Column> columns;

    [[noreturn]] void refuse(const std::string& why) const {
        throw Refused("El archivo " + baseName(path) + " no se puede recepcionar: " + why + ".");
    }

    void checkHeader() {
        std::ifstream in(path, std::ios::binary);
        char h[32];
        if (!in.read(h, 32)) refuse("no es una tabla dBase (demasiado corto)");
        const auto version = static_cast<unsigned char>(h[0]);
        if (version != 0x03 && version != 0x30 && version != 0x31 && version != 0x32)
            refuse("no es una tabla dBase III ni de Visual FoxPro");
        // Little-endian, at bytes 8 and 9. With three descriptors the list ends at 32 + 96 = 128,
        // so a dBase III file must say 129, or 130 with a zero after the mark, and an extended one
        // 128 + 1 + 263 = 392.
        const size_t headerLength = static_cast<unsigned char>(h[8]) | (static_cast<unsigned char>(h[9]) << 8);
        // The column of null flags has a descriptor of its own but is not among fields(), so it is
        // added when the schema has one.
        const size_t descriptors = table.fields().size() + (table.schema()->nullFlagsOffset() >= 0 ? 1 : 0);
        const size_t end = 32 + 32 * descriptors;
        char mark[2] = {0, 0};
        in.seekg(static_cast<std::streamoff>(end));
        in.read(mark, 2);
        const bool extended = version != 0x03;
        // The rows start right after the field list (and the extended layout's area): a
        // header length that says otherwise would shift every value read.
        const bool fits = extended ? headerLength == end + 1 + 263
                                   : headerLength == end + 1 || (headerLength == end + 2 && mark[1] == '\0');
        if (mark[0] != '\x0D' || !fits) refuse("su encabezado no coincide con su lista de campos");
        for (const dbf::Field& f : table.fields()) {
            if (f.type == dbf::FieldType::Memo) refuse("tiene el campo memo " + f.name + ", que no lleva un archivo de intercambio");
            if (!extended && (extendedKind(f.type) || f.nullable))
                refuse("el campo " + f.name + " es de un tipo que una tabla dBase III no tiene");
            int w = fixedWidth(f.type);
            bool number = f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float;
            if ((w && f.length != w) || (number && (f.length > 20 || f.decimals >= f.length)))
                refuse("el campo " + f.name + " tiene un ancho no válido para su tipo");
        }
    }

    // The whole file is its header and its counted rows: a count lower than the rows
    // it holds would drop rows without a word.
    void checkSize() {
        const uint64_t after = table.bytesAfterRows();
        if (after == 0) return;
        const std::string count = std::to_string(table.recordCount());
        const auto rowLength = static_cast<uint64_t>(table.recordLength());
        // The remainder tells two faults apart: with rows of 50 bytes, 150 extra bytes are
        // reported as 3 more records, while 130 are reported as a size that does not match the
        // count.
        refuse(after % rowLength == 0
                   ? "está dañado: su encabezado cuenta " + count + " registros y el archivo tiene " +
                         std::to_string(after / rowLength) + " más después de ellos"
                   : "está dañado: su tamaño no corresponde a los " + count + " registros que cuenta su encabezado");
    }

    // Goes position by position up to the longer list, so the first difference is the one
    // reported. Names are compared before definitions, since a width means nothing under the wrong
    // name.
    void checkColumns(const FileLayout& layout) {
        const std::vector<dbf::Field>& have = table.fields();
        const std::vector<dbf::Field>& want = layout.columns;
        const std::string notOf = "sus columnas no son las de " + layout.table + ": ";
        for (size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
            if (i == have.size()) refuse(notOf + "le falta la columna " + shownName(want[i].name));
            if (i == want.size()) refuse(notOf + "la columna " + shownName(have[i].name) + " está de más");
            if (!dbf::sameName(have[i].name, want[i].name))
                refuse(notOf + "su columna " + std::to_string(i + 1) + " es " + shownName(have[i].name) +
                       " y debería ser " + shownName(want[i].name));
            const std::string fault = columnFault(have[i], want[i], layout.table);
            if (!fault.empty()) refuse("la columna " + shownName(want[i].name) + " " + fault);
        }
    }

    // Matches by name in the receiver's order, unlike checkColumns, which goes by position against
    // the layout. Each match gets the most direct way of copying that the two definitions allow.
    void plan() {
        const dbf::Schema& to = *receiver;
        const dbf::CodePage cp = table.codePage();
        for (size_t i = 0; i < to.size(); ++i) {
            const dbf::Field& r = to.fields()[i];
            int j = table.fieldIndex(r.name);
            if (j < 0) continue;   // stays empty
            const dbf::Field& f = table.fields()[j];
            Family ff = familyOf(f.type), rf = familyOf(r.type);
            if (ff != rf && !(rf == Family::Date && ff == Family::Text))
                refuse("el campo " + r.name + " es de tipo " + kindName(f.type) + " y se esperaba " + kindName(r.type));
            How how = How::Value;
            const bool plain = !f.nullable && !r.nullable;
            // Text is copied as bytes only between equal code pages, since the same byte may be
            // another letter in a different one. The widths may differ, because convert measures
            // each value.
            if (plain && f.type == dbf::FieldType::Character && r.type == f.type && cp == to.codePage()) how = How::Text;
            else if (plain && f.type == r.type && f.length == r.length && f.decimals == r.decimals &&
                     (f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float ||
                      f.type == dbf::FieldType::Date || f.type == dbf::FieldType::Logical))
                how = How::Stored;
            columns.push_back({j, static_cast<int>(i), how, static_cast<size_t>(f.offset), static_cast<size_t>(r.offset),
                               static_cast<size_t>(f.length), static_cast<size_t>(r.length)});
        }
    }

    static std::string notOfKind(const dbf::Field& f) { return std::string("no es un valor de tipo ") + kindName(f.type); }

    [[noreturn]] void refuseValue(size_t recno, const dbf::Field& f, std::string_view bytes, const char* what) const {
        refuse("el registro " + std::to_string(recno + 1) + " tiene en el campo " + f.name + " el valor \"" +
               shown(bytes, table.codePage()) + "\", que " + what);
    }

    // Resets row to the receiver's blank row, then fills it column by column along the plan, so
    // columns the file lacks stay empty. The first value that does not fit refuses the whole file.
    void convert(const dbf::RowView& r, std::string& row) const {
        if (r.data()[0] != ' ')
            refuse("el registro " + std::to_string(r.recno() + 1) + " tiene una marca de borrado no válida");
        row = blankRow;
        for (const Column& c : columns) {
            const dbf::Field& f = table.fields()[c.from];
            const dbf::Field& t = receiver->fields()[c.to];
            std::string_view bytes(r.data() + c.fromOffset, c.fromLength);
            if (c.how == How::Text) {
                // Text of the same code page: its bytes, when what is not blank fits.
                size_t n = bytes.size();
                while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0')) --n;
                if (n > c.toLength)
                    refuseValue(r.recno(), t, bytes, ("no cabe en el ancho " + std::to_string(c.toLength) + " del campo").c_str());
                // The rest of the column keeps the blanks of blankRow, so a short text needs no
                // padding here.
                std::memcpy(row.data() + c.toOffset, bytes.data(), n);
                continue;
            }
            if (c.how == How::Stored) {
                // Checked before the copy, as no later step looks at these bytes: a Numeric
                // holding "12A" is refused with its record and column.
                if (!storedBytesValid(f, bytes)) refuseValue(r.recno(), f, bytes, notOfKind(f).c_str());
                std::memcpy(row.data() + c.toOffset, bytes.data(), c.toLength);
                continue;
            }
            dbf::Value value = r.value(c.from);
            if (value.isNull()) continue;   // a null column of the extended layout reads as empty
            // Comes after the null test, so the bytes under a null are not judged.
            if (!storedBytesValid(f, bytes)) refuseValue(r.recno(), f, bytes, notOfKind(f).c_str());
            auto v = inKindOf(value, t);
            if (!v) refuseValue(r.recno(), f, bytes, notOfKind(t).c_str());
            try {
                dbf::encodeValue(*receiver, row.data(), c.to, *v, path);
            } catch (const dbf::Error& e) {
                // Caught here and not left to forEach, whose message would lack the record, field
                // and value.
                std::string why = e.code() == dbf::ErrorCode::ValueTooWide
                                      ? "no cabe en el ancho " + std::to_string(t.length) + " del campo"
                                      : "no se puede guardar en el campo";
                refuseValue(r.recno(), t, bytes, why.c_str());
            }
        }
    }
};

// An object that exists has passed all four steps. Opening, header and size sit inside the try, so
// a dbf::Error raised there becomes a Refused; the last two steps work on field lists already in
// memory.
ReceivedFile::ReceivedFile(const std::string& path, const std::shared_ptr<const dbf::Schema>& receiver,
                           const FileLayout& layout)
    : d_(nullptr) {
    try {
        d_.reset(new Impl{path, dbf::Table::open(path, dbf::Access::ReadOnly), receiver, dbf::blankRow(*receiver), {}});
        d_->checkHeader();
        d_->checkSize();
    } catch (const dbf::Error& e) {
        throw Refused("El archivo " + baseName(path) + " no se puede recepcionar: " + e.what() + ".");
    }
    d_->checkColumns(layout);
    d_->plan();
}

ReceivedFile::~ReceivedFile() = default;
ReceivedFile::ReceivedFile(ReceivedFile&&) noexcept = default;

const std::string& ReceivedFile::path() const { return d_->path; }
std::string ReceivedFile::name() const { return baseName(d_->path); }

// Hands fn each converted row in the receiver's layout. The pointer leads into one buffer reused
// for the next row, so fn must copy what it wants to keep. Rows before a faulty one have already
// gone to fn when Refused is thrown.
void ReceivedFile::forEach(const std::function<void(const char* row)>& fn) {
    std::string row;
    try {
        d_->table.scan([&](const dbf::RowView& r) {
            d_->convert(r, row);
            fn(row.data());
            return true;
        });
    } catch (const dbf::Error& e) {
        d_->refuse(e.what());
    }
}

}  // namespace exchange

#include "registration/finder.h"

#include <cstring>

#include "core/dates.h"
#include "core/text.h"

namespace registration {

namespace {

std::string_view rtrimRaw(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view trimRaw(std::string_view s) {
    s = rtrimRaw(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

bool contains(std::string_view hay, std::string_view needle) {
    return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// A date-time column's stored Julian day and milliseconds; the empty time is (0, 0).
std::pair<int32_t, int32_t> storedTime(std::string_view raw) {
    if (raw.size() != 8 || rtrimRaw(raw).empty()) return {0, 0};
    auto le32 = [&](size_t at) {
        const auto* u = reinterpret_cast<const unsigned char*>(raw.data() + at);
        return static_cast<int32_t>(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24);
    };
    int32_t jd = le32(0);
    return jd > 0 ? std::make_pair(jd, le32(4)) : std::make_pair(0, 0);
}

// A date as the number yyyymmdd; 0 for the empty date.
int32_t packed(const dbf::Date& d) { return d.empty() ? 0 : d.year * 10000 + d.month * 100 + d.day; }
dbf::Date unpacked(int32_t v) { return v ? dbf::Date{v / 10000, v / 100 % 100, v % 100} : dbf::Date{}; }

// A date column's stored "YYYYMMDD" as yyyymmdd; 0 for blanks or bytes that are no date.
int32_t storedDay(std::string_view raw) {
    if (raw.size() != 8) return 0;
    int32_t v = 0;
    for (char c : raw) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A whole number as a numeric column stores it, right-aligned.
int32_t storedWhole(std::string_view raw) {
    raw = trimRaw(raw);
    bool negative = !raw.empty() && raw.front() == '-';
    if (negative) raw.remove_prefix(1);
    int32_t v = 0;
    for (char c : raw) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

}  // namespace

Finder::Finder(dbf::Table& records, core::Session& session, std::string admission)
    : table_(records), cp_(records.codePage()) {
    const int c_renipress = table_.fieldIndex("renipress"), c_numhc = table_.fieldIndex("numhc"),
              c_doc = table_.fieldIndex("doc_iden"), c_apell = table_.fieldIndex("apell"),
              c_nomb = table_.fieldIndex("nomb"), c_admission = table_.fieldIndex(admission),
              c_fecegr = table_.fieldIndex("fecegr"), c_stay = table_.fieldIndex("totalest"),
              c_fechareg = table_.fieldIndex("fechareg");
    for (const char* name : {"renipress", "numhc", "doc_iden", "apell", "nomb", "fecegr", "totalest", "fechareg"})
        table_.field(name);   // a table without one is refused by name
    table_.field(admission);
    const bool ownOnly = session.g_s_ambito == "1";
    const std::optional<std::string> active = dbf::encode(cp_, core::rtrim(session.g_crenipress_activo));
    const bool stored = table_.fields()[c_fechareg].type == dbf::FieldType::DateTime;
    // Dates and the stay read from their stored bytes when the columns are the usual ones.
    auto plain = [&](int c, dbf::FieldType type) {
        const dbf::Field& f = table_.fields()[c];
        return f.type == type && !f.nullable && (type != dbf::FieldType::Numeric || f.decimals == 0);
    };
    const bool rawDates = plain(c_admission, dbf::FieldType::Date) && plain(c_fecegr, dbf::FieldType::Date);
    const bool rawStay = plain(c_stay, dbf::FieldType::Numeric);

    // Room for every row: pages never written are never taken, and what is left over is
    // given back at the end.
    rows_.reserve(table_.recordCount());
    arena_.reserve(table_.recordCount() * 40);
    // One pass: the snapshot, the latest registration time, and the rows of the latest day so far.
    std::pair<int32_t, int32_t> latest{0, 0};
    table_.scan([&](const dbf::RowView& v) {
        if (ownOnly && (!active || rtrimRaw(v.raw(c_renipress)) != *active)) return true;
        Row r{};
        r.recno = static_cast<uint32_t>(v.recno());
        r.at = static_cast<uint32_t>(arena_.size());
        const std::string_view texts[] = {rtrimRaw(v.raw(c_numhc)), rtrimRaw(v.raw(c_doc)), trimRaw(v.raw(c_apell)),
                                          trimRaw(v.raw(c_nomb))};
        uint8_t* lengths[] = {&r.hc, &r.doc, &r.apell, &r.nomb};
        for (size_t i = 0; i < 4; ++i) {
            arena_.append(texts[i]);
            *lengths[i] = static_cast<uint8_t>(texts[i].size());
        }
        r.admission = rawDates ? storedDay(v.raw(c_admission)) : packed(v.value(c_admission).date());
        r.discharge = rawDates ? storedDay(v.raw(c_fecegr)) : packed(v.value(c_fecegr).date());
        r.stay = rawStay ? storedWhole(v.raw(c_stay)) : static_cast<int32_t>(v.value(c_stay).number());
        rows_.push_back(r);

        std::pair<int32_t, int32_t> t;
        if (stored) {
            t = storedTime(v.raw(c_fechareg));
        } else {
            dbf::DateTime d = v.value(c_fechareg).dateTime();
            t = d.empty() ? std::make_pair(0, 0) : std::make_pair(static_cast<int32_t>(d.date.julianDay()), d.millis);
        }
        if (t.first == 0) return true;
        if (t.first > latest.first) listed_.clear();
        if (t > latest) latest = t;
        if (t.first == latest.first) listed_.push_back(static_cast<uint32_t>(rows_.size() - 1));
        return true;
    });
    rows_.shrink_to_fit();
    arena_.shrink_to_fit();
    session.dult_dia = latest.first ? dbf::DateTime{dbf::Date::fromJulianDay(latest.first), latest.second} : dbf::DateTime{};
}

void Finder::search(Mode mode, std::string_view typed) {
    const std::string text = core::trim(typed);
    if (text.empty()) return;
    listed_.clear();
    std::string wanted;
    int32_t day = 0;
    if (mode == Mode::FEgreso) {
        // Text that does not read as a date is the empty date: it finds undated rows.
        day = packed(core::parseDate(text).value_or(dbf::Date{}));
    } else {
        auto enc = dbf::encode(cp_, text);
        if (!enc) return;   // no stored text can hold it
        wanted = *enc;
    }
    std::string patient;
    const bool spans = wanted.find(' ') != std::string::npos;
    const std::string_view head = std::string_view(wanted).substr(0, wanted.find(' '));
    for (uint32_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        bool hit = false;
        switch (mode) {
        case Mode::HistClinica: hit = contains(hc(r), wanted); break;
        case Mode::DocIdentidad: hit = contains(doc(r), wanted); break;
        case Mode::ApellidosNombres: {
            // The text up to its first blank cannot run across the joint of surnames and
            // names: a row holding it in neither is no match, and most rows end there.
            if (!contains(apell(r), head) && !contains(nomb(r), head)) break;
            if (!spans) {
                hit = true;
                break;
            }
            patient.assign(apell(r));
            patient += ' ';
            patient.append(nomb(r));
            hit = contains(patient, wanted);
            break;
        }
        case Mode::FEgreso: hit = r.discharge == day; break;
        }
        if (hit) listed_.push_back(i);
    }
}

std::vector<std::string> Finder::cells(size_t row) const {
    const Row& r = rows_[listed_.at(row)];
    auto date = [](int32_t v) { return core::formatDate(unpacked(v)); };
    return {dbf::decode(cp_, hc(r)),
            dbf::decode(cp_, doc(r)),
            dbf::decode(cp_, apell(r)) + " " + dbf::decode(cp_, nomb(r)),
            date(r.admission),
            date(r.discharge),
            core::formatNumber(r.stay, 0)};
}

void Finder::copyInto(size_t row, Record& buffer) const {
    // A table from before the schema upgrade keeps the attending professional: it comes
    // along, so a modify never writes the previous record's professional into this one.
    buffer.readRow(table_.read(rows_[listed_.at(row)].recno), {"fechareg"});
}

size_t Finder::snapshotBytes() const {
    return arena_.capacity() + rows_.capacity() * sizeof(Row) + listed_.capacity() * sizeof(uint32_t);
}

std::string Finder::boxText(std::string_view typed) { return core::boxText(typed, 30); }

}  // namespace registration

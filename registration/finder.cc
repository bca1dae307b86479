#include "registration/finder.h"

#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "core/dates.h"
#include "core/text.h"
#include "dbf/scan.h"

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

// A date as the number yyyymmdd; 0 for the empty date.
int32_t packed(const dbf::Date& d) { return d.empty() ? 0 : d.year * 10000 + d.month * 100 + d.day; }
dbf::Date unpacked(int32_t v) { return v ? dbf::Date{v / 10000, v / 100 % 100, v % 100} : dbf::Date{}; }

}  // namespace

Finder::Finder(dbf::Table& records, core::Session& session, std::string admission)
    : table_(records), cp_(records.codePage()) {
    const int c_admission = table_.fieldIndex(admission), c_fecegr = table_.fieldIndex("fecegr"),
              c_stay = table_.fieldIndex("totalest"), c_fechareg = table_.fieldIndex("fechareg");
    for (const char* name : {"renipress", "numhc", "doc_iden", "apell", "nomb", "fecegr", "totalest", "fechareg"})
        table_.field(name);   // a table without one is refused by name
    table_.field(admission);
    const bool ownOnly = session.g_s_ambito == "1";
    // Dates and the stay read from their stored bytes when the columns are the usual ones.
    auto plain = [&](int c, dbf::FieldType type) {
        const dbf::Field& f = table_.fields()[c];
        return f.type == type && !f.nullable && (type != dbf::FieldType::Numeric || f.decimals == 0);
    };
    const bool rawDates = plain(c_admission, dbf::FieldType::Date) && plain(c_fecegr, dbf::FieldType::Date);
    const bool rawStay = plain(c_stay, dbf::FieldType::Numeric);
    const dbf::FieldType regType = table_.fields()[c_fechareg].type;
    const bool timed = regType == dbf::FieldType::DateTime || regType == dbf::FieldType::Date;

    // One pass, each range of rows on its own thread: its part of the snapshot, the latest
    // registration time and the rows of the latest day so far; the parts then joined in
    // row order.
    dbf::Scan scan(table_);
    const dbf::TextColumn renipress = scan.text("renipress"), numhc = scan.text("numhc"), doc = scan.text("doc_iden");
    const dbf::Column apell = scan.column("apell"), nomb = scan.column("nomb"), admitted = scan.column(admission),
                      discharged = scan.column("fecegr"), stay = scan.column("totalest"), registered = scan.column("fechareg");
    std::optional<dbf::DateColumn> admittedDay, dischargedDay;
    if (rawDates) admittedDay.emplace(scan.date(admission)), dischargedDay.emplace(scan.date("fecegr"));
    std::optional<dbf::NumberColumn> stayNumber;
    if (rawStay) stayNumber.emplace(scan.number("totalest"));
    std::optional<dbf::DateTimeColumn> registeredTime;
    if (timed) registeredTime.emplace(scan.dateTime("fechareg"));
    const dbf::TextColumn::Code own = renipress.code(core::rtrim(session.g_crenipress_activo));
    struct Part {
        std::vector<Row> rows;
        std::string arena;
        std::pair<int64_t, int64_t> latest{0, 0};   // Julian day, milliseconds
        std::vector<uint32_t> listed;               // of that day, in the part's rows
    };
    const size_t perPart = scan.rows() / scan.threads() + 1;
    std::vector<Part> parts = scan.each<Part>([&](Part& p, const dbf::Row& v) {
        if (ownOnly && !renipress.is(v, own)) return;
        if (p.rows.empty()) {
            // Room for the whole range: pages never written are never taken.
            p.rows.reserve(perPart);
            p.arena.reserve(perPart * 40);
        }
        Row r{};
        r.recno = static_cast<uint32_t>(v.recno());
        r.at = static_cast<uint32_t>(p.arena.size());
        const std::string_view texts[] = {numhc.view(v), doc.view(v), trimRaw(apell.raw(v)), trimRaw(nomb.raw(v))};
        uint8_t* lengths[] = {&r.hc, &r.doc, &r.apell, &r.nomb};
        for (size_t i = 0; i < 4; ++i) {
            p.arena.append(texts[i]);
            *lengths[i] = static_cast<uint8_t>(texts[i].size());
        }
        r.admission = rawDates ? admittedDay->ymd(v) : packed(admitted.value(v).date());
        r.discharge = rawDates ? dischargedDay->ymd(v) : packed(discharged.value(v).date());
        r.stay = static_cast<int32_t>(rawStay ? stayNumber->value(v) : stay.value(v).number());
        p.rows.push_back(r);

        const int64_t stamp = timed ? registeredTime->stamp(v) : dbf::DateTimeColumn::stamp(registered.value(v).dateTime());
        if (stamp == 0) return;
        const std::pair<int64_t, int64_t> t{stamp / 86400000, stamp % 86400000};
        if (t.first > p.latest.first) p.listed.clear();
        if (t > p.latest) p.latest = t;
        if (t.first == p.latest.first) p.listed.push_back(static_cast<uint32_t>(p.rows.size() - 1));
    });
    std::pair<int64_t, int64_t> latest{0, 0};
    size_t rows = 0, bytes = 0;
    for (const Part& p : parts) {
        latest = std::max(latest, p.latest);
        rows += p.rows.size();
        bytes += p.arena.size();
    }
    // The parts go to their places in the snapshot on threads of their own.
    rows_.resize(rows);
    arena_.resize(bytes);
    std::vector<std::thread> copies;
    size_t first = 0, at = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Part& p = parts[k];
        auto copy = [this, &p, first, at] {
            Row* to = rows_.data() + first;
            for (Row r : p.rows) {
                r.at += static_cast<uint32_t>(at);
                *to++ = r;
            }
            if (!p.arena.empty()) std::memcpy(arena_.data() + at, p.arena.data(), p.arena.size());
        };
        if (k + 1 == parts.size()) copy();
        else
            try {
                copies.emplace_back(copy);
            } catch (const std::system_error&) {
                copy();
            }
        first += p.rows.size();
        at += p.arena.size();
    }
    for (std::thread& t : copies) t.join();
    first = 0;
    for (const Part& p : parts) {
        if (latest.first != 0 && p.latest.first == latest.first)
            for (uint32_t i : p.listed) listed_.push_back(static_cast<uint32_t>(first) + i);
        first += p.rows.size();
    }
    session.dult_dia = latest.first ? dbf::DateTime{dbf::Date::fromJulianDay(latest.first), static_cast<int32_t>(latest.second)}
                                    : dbf::DateTime{};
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

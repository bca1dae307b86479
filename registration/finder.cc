#include "registration/finder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/dates.h"
#include "core/text.h"
#include "dbf/scan.h"

namespace registration {

namespace {

std::string_view trimRaw(std::string_view s) {
    s = core::rtrimView(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// A stored whole number of a plain numeric column: blanks, an optional minus, digits.
// Nothing when the bytes hold anything else (then the column reads it).
std::optional<int32_t> storedWhole(std::string_view raw) {
    size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    const bool minus = i < raw.size() && raw[i] == '-';
    if (minus) ++i;
    if (i == raw.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < raw.size(); ++i) {
        if (raw[i] < '0' || raw[i] > '9') return std::nullopt;
        v = v * 10 + (raw[i] - '0');
    }
    return static_cast<int32_t>(minus ? -v : v);
}

bool contains(std::string_view hay, std::string_view needle) {
    return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

constexpr int64_t kDay = 86400000;   // milliseconds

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
    // registration time and the rows of the latest day so far.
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
    struct Range {
        Part part;
        int64_t latest = 0;                // registration time, ms since Julian day 0
        int64_t dayStart = 0, dayEnd = 0;  // its day's, the end excluded
        std::vector<uint32_t> listed;      // of that day, in the range's rows
    };
    const size_t perPart = scan.rows() / scan.threads() + 1;
    // The most the four texts of a row can take.
    size_t widest = 0;
    for (const char* name : {"numhc", "doc_iden", "apell", "nomb"}) widest += static_cast<size_t>(table_.field(name).length);
    std::vector<Range> ranges = scan.each<Range>([&](Range& range, const dbf::Row& v) {
        if (ownOnly && !renipress.is(v, own)) return;
        Part& p = range.part;
        if (p.rows.empty()) {
            // Room for the whole range, so that nothing moves as it fills.
            p.rows.reserve(perPart);
            p.room = perPart * widest;
            p.arena = std::make_unique_for_overwrite<char[]>(p.room);
        } else if (p.room - p.used < widest) {
            // More rows than a range was thought to hold.
            p.room *= 2;
            auto wider = std::make_unique_for_overwrite<char[]>(p.room);
            std::memcpy(wider.get(), p.arena.get(), p.used);
            p.arena = std::move(wider);
        }
        Row r;
        r.recno = static_cast<uint32_t>(v.recno());
        r.at = static_cast<uint32_t>(p.used);
        const std::string_view texts[] = {numhc.view(v), doc.view(v), trimRaw(apell.raw(v)), trimRaw(nomb.raw(v))};
        char* to = p.arena.get() + p.used;
        for (const std::string_view& t : texts) {
            std::memcpy(to, t.data(), t.size());
            to += t.size();
        }
        p.used = static_cast<size_t>(to - p.arena.get());
        r.hc = static_cast<uint8_t>(texts[0].size());
        r.doc = static_cast<uint8_t>(texts[1].size());
        r.apell = static_cast<uint8_t>(texts[2].size());
        r.nomb = static_cast<uint8_t>(texts[3].size());
        r.admission = rawDates ? admittedDay->ymd(v) : packed(admitted.value(v).date());
        r.discharge = rawDates ? dischargedDay->ymd(v) : packed(discharged.value(v).date());
        std::optional<int32_t> whole;
        if (rawStay && !stay.isNull(v)) whole = storedWhole(stay.raw(v));
        r.stay = whole ? *whole : static_cast<int32_t>(rawStay ? stayNumber->value(v) : stay.value(v).number());
        p.rows.push_back(r);

        const int64_t stamp = timed ? registeredTime->stamp(v) : dbf::DateTimeColumn::stamp(registered.value(v).dateTime());
        if (stamp == 0) return;
        // Days compared by their bounds: a division only when a later day comes.
        if (stamp >= range.dayEnd) {
            range.listed.clear();
            range.dayStart = stamp / kDay * kDay;
            range.dayEnd = range.dayStart + kDay;
        }
        range.latest = std::max(range.latest, stamp);
        if (stamp >= range.dayStart) range.listed.push_back(static_cast<uint32_t>(p.rows.size() - 1));
    });
    int64_t latest = 0;
    for (const Range& r : ranges) latest = std::max(latest, r.latest);
    // The ranges' parts are the snapshot, in row order.
    for (Range& r : ranges) {
        if (latest != 0 && r.latest / kDay == latest / kDay)
            for (uint32_t i : r.listed) listed_.push_back(static_cast<uint32_t>(rowCount_) + i);
        if (r.part.rows.empty()) continue;
        firsts_.push_back(static_cast<uint32_t>(rowCount_));
        rowCount_ += r.part.rows.size();
        parts_.push_back(std::move(r.part));
    }
    session.dult_dia = latest ? dbf::DateTime{dbf::Date::fromJulianDay(latest / kDay), static_cast<int32_t>(latest % kDay)}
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
    uint32_t i = 0;
    for (const Part& part : parts_) {
        for (const Row& r : part.rows) {
            bool hit = false;
            switch (mode) {
            case Mode::HistClinica: hit = contains(hc(part, r), wanted); break;
            case Mode::DocIdentidad: hit = contains(doc(part, r), wanted); break;
            case Mode::ApellidosNombres: {
                // The text up to its first blank cannot run across the joint of surnames and
                // names: a row holding it in neither is no match, and most rows end there.
                if (!contains(apell(part, r), head) && !contains(nomb(part, r), head)) break;
                if (!spans) {
                    hit = true;
                    break;
                }
                patient.assign(apell(part, r));
                patient += ' ';
                patient.append(nomb(part, r));
                hit = contains(patient, wanted);
                break;
            }
            case Mode::FEgreso: hit = r.discharge == day; break;
            }
            if (hit) listed_.push_back(i);
            ++i;
        }
    }
}

std::pair<const Finder::Part*, const Finder::Row*> Finder::at(uint32_t row) const {
    const size_t p = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) - firsts_.begin()) - 1;
    return {&parts_[p], &parts_[p].rows[row - firsts_[p]]};
}

std::vector<std::string> Finder::cells(size_t row) const {
    const auto [part, r] = at(listed_.at(row));
    auto date = [](int32_t v) { return core::formatDate(unpacked(v)); };
    return {dbf::decode(cp_, hc(*part, *r)),
            dbf::decode(cp_, doc(*part, *r)),
            dbf::decode(cp_, apell(*part, *r)) + " " + dbf::decode(cp_, nomb(*part, *r)),
            date(r->admission),
            date(r->discharge),
            core::formatNumber(r->stay, 0)};
}

void Finder::copyInto(size_t row, Record& buffer) const {
    // A table from before the schema upgrade keeps the attending professional: it comes
    // along, so a modify never writes the previous record's professional into this one.
    buffer.readRow(table_.read(at(listed_.at(row)).second->recno), {"fechareg"});
}

size_t Finder::snapshotBytes() const {
    size_t bytes = listed_.capacity() * sizeof(uint32_t);
    for (const Part& p : parts_) bytes += p.room + p.rows.capacity() * sizeof(Row);
    return bytes;
}

std::string Finder::boxText(std::string_view typed) { return core::boxText(typed, 30); }

}  // namespace registration

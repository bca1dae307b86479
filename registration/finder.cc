#include "registration/finder.h"

#include "core/dates.h"
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "dbf/codepage.h"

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

}  // namespace

Finder::Finder(dbf::Table& records, core::Session& session, std::string admission)
    : table_(records), admission_(std::move(admission)), ownOnly_(session.g_s_ambito == "1"),
      active_(session.g_crenipress_activo) {
    c_renipress_ = table_.fieldIndex("renipress");
    c_numhc_ = table_.fieldIndex("numhc");
    c_doc_ = table_.fieldIndex("doc_iden");
    c_apell_ = table_.fieldIndex("apell");
    c_nomb_ = table_.fieldIndex("nomb");
    c_fecegr_ = table_.fieldIndex("fecegr");
    c_fechareg_ = table_.fieldIndex("fechareg");
    rows_ = table_.recordCount();
    activeRaw_ = dbf::encode(table_.codePage(), core::rtrim(active_));
    const bool stored = table_.fields()[c_fechareg_].type == dbf::FieldType::DateTime;

    // One pass: the latest registration time, and the rows of the latest day so far.
    std::pair<int32_t, int32_t> latest{0, 0};
    table_.scan([&](const dbf::RowView& v) {
        if (v.recno() >= rows_) return false;
        if (!ownRow(v)) return true;
        std::pair<int32_t, int32_t> t;
        if (stored) {
            t = storedTime(v.raw(c_fechareg_));
        } else {
            dbf::DateTime d = v.value(c_fechareg_).dateTime();
            t = d.empty() ? std::make_pair(0, 0) : std::make_pair(static_cast<int32_t>(d.date.julianDay()), d.millis);
        }
        if (t.first == 0) return true;
        if (t.first > latest.first) listed_.clear();
        if (t > latest) latest = t;
        if (t.first == latest.first) listed_.push_back(static_cast<uint32_t>(v.recno()));
        return true;
    });
    session.dult_dia = latest.first ? dbf::DateTime{dbf::Date::fromJulianDay(latest.first), latest.second} : dbf::DateTime{};
}

bool Finder::ownRow(const dbf::RowView& v) const {
    if (!ownOnly_) return true;
    return activeRaw_ && rtrimRaw(v.raw(c_renipress_)) == *activeRaw_;
}

void Finder::search(Mode mode, std::string_view typed) {
    const std::string text = core::trim(typed);
    if (text.empty()) return;
    listed_.clear();
    std::string wanted;
    if (mode == Mode::FEgreso) {
        // Text that does not read as a date is the empty date: it finds undated rows.
        dbf::Date d = core::parseDate(text).value_or(dbf::Date{});
        if (!d.empty()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
            wanted = buf;
        }
    } else {
        auto enc = dbf::encode(table_.codePage(), text);
        if (!enc) return;   // no stored text can hold it
        wanted = *enc;
    }
    std::string patient;
    const bool spans = wanted.find(' ') != std::string::npos;
    const std::string_view head = std::string_view(wanted).substr(0, wanted.find(' '));
    table_.scan([&](const dbf::RowView& v) {
        if (v.recno() >= rows_) return false;
        if (!ownRow(v)) return true;
        bool hit = false;
        switch (mode) {
        case Mode::HistClinica: hit = contains(v.raw(c_numhc_), wanted); break;
        case Mode::DocIdentidad: hit = contains(v.raw(c_doc_), wanted); break;
        case Mode::ApellidosNombres: {
            // The text up to its first blank cannot run across the joint of surnames and
            // names: a row holding it in neither is no match, and most rows end there.
            // The head has no blank, so the columns' padding cannot make it match.
            const std::string_view apell = v.raw(c_apell_), nomb = v.raw(c_nomb_);
            if (!contains(apell, head) && !contains(nomb, head)) break;
            if (!spans) {
                hit = true;
                break;
            }
            patient.assign(trimRaw(apell));
            patient += ' ';
            patient.append(trimRaw(nomb));
            hit = contains(patient, wanted);
            break;
        }
        case Mode::FEgreso: hit = rtrimRaw(v.raw(c_fecegr_)) == wanted; break;
        }
        if (hit) listed_.push_back(static_cast<uint32_t>(v.recno()));
        return true;
    });
}

std::vector<std::string> Finder::cells(size_t row) const {
    dbf::Record r = table_.read(listed_.at(row));
    return {core::rtrim(r.text("numhc")),
            core::rtrim(r.text("doc_iden")),
            core::trim(r.text("apell")) + " " + core::trim(r.text("nomb")),
            core::formatDate(r[admission_].date()),
            core::formatDate(r["fecegr"].date()),
            core::formatNumber(r.number("totalest"), 0)};
}

void Finder::copyInto(size_t row, Record& buffer) const {
    // A table from before the schema upgrade keeps the attending professional: it comes
    // along, so a modify never writes the previous record's professional into this one.
    buffer.readRow(table_.read(listed_.at(row)), {"fechareg"});
}

std::string Finder::boxText(std::string_view typed) { return core::boxText(typed, 30); }

}  // namespace registration

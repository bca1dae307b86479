/*
 * Counts the records of a report source by administrative or geographic unit and turns the units
 * into rows of a work table and a sheet. runPasses() groups the places into units for each pass,
 * reads the records once in ranges that tally by place, merges the tallies and folds them into
 * units and rows. unitRowDefinition() wraps this in a definition whose two callbacks share one
 * UnitRun: aggregate fills it and writeRows reads it, so aggregate has to run first.
 */
#include "reports/unit_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "core/dates.h"
#include "core/text.h"
#include "dbf/error.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "reports/key_memo.h"
#include "reports/stored_rows.h"
#include "reports/unit_names.h"

namespace reports {
namespace {

using core::exactEquals;
using core::rtrim;

// Pads the number to three digits: prefix "n" and 7 give "n007".
std::string countName(const std::string& prefix, int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%03d", i);
    return prefix + b;
}

// The list descriptions of one level: the unit's name after the level's prefix; a
// marker at the establishments.
class Names {
public:
    // Levels missing from the map keep an empty prefix, so a directorate or a department is
    // described by its bare name. A key without a name leaves just the prefix, such as "___" for a
    // district.
    Names(const core::TableSet& tables, int passLevel) : names_(tables, passLevel), marker_(passLevel == level::Establishment) {
        static const std::map<int, const char*> prefixes = {
            {level::Network, "_RED "}, {level::MicroNetwork, "___MICRORED "}, {level::Province, "_PROVINCIA "}, {level::District, "___"}};
        if (auto it = prefixes.find(passLevel); it != prefixes.end()) prefix_ = it->second;
    }

    std::string of(const std::string& key) const { return marker_ ? "***" : prefix_ + name(key); }
    std::string name(const std::string& key) const {
        const std::string* n = names_.find(key);
        return n ? *n : std::string();
    }

private:
    UnitNames names_;
    bool marker_ = false;
    std::string prefix_;
};

// A date column within the report period, read on its stored "yyyymmdd".
class PeriodTest {
public:
    PeriodTest(const dbf::Schema& s, const std::string& field, const dbf::Date& from, const dbf::Date& to)
        : column_(StoredText::of(s, field)), from_(digits(from)), to_(digits(to)) {
        if (s.fields()[s.index(field)].type != dbf::FieldType::Date)
            throw dbf::Error(dbf::ErrorCode::BadValue, "", "El campo " + field + " no es una fecha");
    }

    // Records of one day come together: a day is read once for a run of them.
    bool operator()(const char* row) {
        // A null, or a column that is not eight bytes long, counts as outside the period. The
        // length test also keeps the memcpy below within the field.
        if (column_.length != 8 || column_.isNull(row)) return false;
        uint64_t day;
        std::memcpy(&day, row + column_.offset, 8);
        if (day == last_) return lastIn_;
        last_ = day;
        return lastIn_ = within(std::string_view(row + column_.offset, 8));
    }

private:
    StoredText column_;
    std::string from_, to_;
    uint64_t last_ = 0;   // no stored day has eight zero bytes
    bool lastIn_ = false;

    bool within(std::string_view d) const {
        // Both ends belong to the period. With eight zero-padded digits, text order is date order:
        // "20240131" comes before "20240201".
        if (d < from_ || d > to_) return false;
        int v[8];
        for (int i = 0; i < 8; ++i) {
            if (d[i] < '0' || d[i] > '9') return false;
            v[i] = d[i] - '0';
        }
        // The bounds let an impossible day through: in a period covering 2024, "20240230" lies
        // between the ends and is all digits, so it becomes year 2024, month 2, day 30 and is left
        // to valid().
        return dbf::Date{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]}.valid();
    }

    static std::string digits(const dbf::Date& d) {
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
        return b;
    }
};

// One unit of one pass while the records are read.
struct Unit {
    std::string key;
    int listedBy = -1;    // place of the first listed record
    int countedBy = -1;   // place of the first counted record
    std::vector<int64_t> counts;   // the row's counts, then the summary's, once counted
};

// The records that list a unit: every one, those the filter admits, those counted.
enum Kind { AnyRecord, Admitted, CountedRecord, kKinds };

// The largest value, so that a real record number compares below it and a place without a record
// cannot displace one that has a record.
constexpr uint32_t kNoRecord = UINT32_MAX;

// What the records of one range of rows left at each place: the first record of each
// kind, and the counts of those counted (the row, then the summary). A unit of any pass
// is then the sum of its places, its first records the first of theirs.
struct PlaceTally {
    std::vector<std::array<uint32_t, kKinds>> first;
    std::vector<int32_t> rowOf;    // where the place's counts begin in `counts`; -1 none
    std::vector<int64_t> counts;
};

// One range of rows while it is read: its tally by place, its own counting step, period
// test and filter memo (each keeps what it read before), and the places of the keys met.
struct RangeTally {
    PlaceTally places;
    Counter count;
    std::function<bool(const dbf::RowView&)> countable;
    std::optional<PeriodTest> period;
    RowFilter::Memo memo;
    KeyMemo<int> placeOf;
};

struct PassUnits {
    std::vector<int> unitOf;   // unit of each place
    std::vector<char> admits;  // the listing restriction admits the place
    std::vector<Unit> units;
};

}  // namespace

// A level that is fractional or outside 1 to 8 becomes 0, which has no standard passes and
// restricts no standard listing: 2.5 gives 0, 4.0 gives 4.
int scopeLevel(const core::Session& s) {
    const double n = s.vm._vmnivel;
    return n == static_cast<int>(n) && n >= 1 && n <= 8 ? static_cast<int>(n) : 0;
}

// Passes go from the wider level to the narrower. The order shows in the rows and decides which
// pass is last, the one that takes the summary by default. Only scope 5 looks beyond its number,
// at _cnivelactual.
std::vector<int> standardPassLevels(const core::Session& s) {
    switch (scopeLevel(s)) {
    case 5: return {exactEquals(s._cnivelactual, "G") ? level::Department : level::Directorate};
    case 4: return {level::Network, level::MicroNetwork, level::Establishment};
    case 3: return {level::MicroNetwork, level::Establishment};
    case 2:
    case 1: return {level::Establishment};
    case 6: return {level::Province, level::District};
    case 7:
    case 8: return {level::District};
    default: return {};
    }
}

std::vector<Pass> standardPasses(const core::Session& s) {
    std::vector<Pass> out;
    for (int l : standardPassLevels(s)) out.push_back(Pass{l});
    return out;
}

// Codes are joined from the widest unit inwards, so a network's key begins with its directorate's:
// "01" + "02" gives "0102". An establishment is keyed by its own code alone. A level not handled
// here gives an empty key, which would put the places into a single unit.
std::string Place::key(int passLevel) const {
    switch (passLevel) {
    case level::Directorate: return estcdisa;
    case level::Network: return estcdisa + estcred;
    case level::MicroNetwork: return estcdisa + estcred + estcmicred;
    case level::Establishment: return estcests;
    case level::Department: return estcdpto;
    case level::Province: return estcdpto + estcprov;
    case level::District: return estcdpto + estcprov + estcdist;
    default: return {};
    }
}

// Drops leading blanks, then leading zeros, and reads digits up to the first other character:
// "0000012345" gives "12345", while blanks or zeros alone give "0".
std::string Place::number() const {
    size_t i = 0;
    while (i < estcests.size() && estcests[i] == ' ') ++i;
    while (i < estcests.size() && estcests[i] == '0') ++i;
    std::string n;
    while (i < estcests.size() && estcests[i] >= '0' && estcests[i] <= '9') n += estcests[i++];
    return n.empty() ? "0" : n;
}

std::string Place::nestedCode() const { return "_" + estcdisa + estcred + estcmicred + " / " + number(); }

Places tablePlaces(const ReportSource& src, const RelatedTable& table, const PlaceColumns& c, const char* recordKey) {
    Places p;
    // Place 0 stands for records without a row in the table. Its codes are blanks, so at each
    // level its key trims to the empty text.
    Place none;
    none.estcests = std::string(c.codeWidth, ' ');
    none.estcdisa = none.estcred = none.estcmicred = none.estcdpto = none.estcprov = none.estcdist = "  ";
    p.all.push_back(none);
    for (size_t i = 0; i < table.size(); ++i) {
        const dbf::Record& r = table.row(i);
        Place x;
        // Row i becomes place i + 1, the same offset that p.of adds below. The row pointer reaches
        // into the table, so the table must outlive the places.
        x.index = static_cast<int>(i + 1);
        x.row = &r;
        x.estcests = r.text(c.code);
        x.esttdscl = rtrim(r.text(c.name));
        x.estcdisa = r.text(c.disa);
        x.estcred = r.text(c.red);
        x.estcmicred = r.text(c.mred);
        x.estcdpto = r.text(c.dpto);
        x.estcprov = r.text(c.prov);
        x.estcdist = r.text(c.dist);
        p.all.push_back(std::move(x));
    }
    const int key = src.column(recordKey);
    const dbf::CodePage cp = src.schema().codePage();
    // The table is captured by reference, and 1 is added to the row index found, so a result of -1
    // leads to the blank place 0.
    p.of = [&table, key, cp](const dbf::RowView& r) { return table.findRaw(r.raw(key), cp) + 1; };
    p.key = StoredText::of(src.schema(), recordKey);
    p.table = &table;
    return p;
}

Places masterPlaces(const ReportSource& src) {
    return tablePlaces(src, src.relations().kabmesta,
                       {"estcests", 10, "esttdscl", "estcdisa", "estcred", "estcmicred", "estcdpto", "estcprov", "estcdist"},
                       "renipress");
}

// Narrows a pass to the session's own unit by comparing the codes that the scope fixes. At scope
// 3, a micro-network or an establishment must match _cdisa and _cred; at scope 1, an establishment
// must match _ccodestab. Combinations without a rule admit the place.
bool listingAdmits(int passLevel, const core::Session& s, const Place& p) {
    const int scope = scopeLevel(s);
    const bool disa = exactEquals(p.estcdisa, s._cdisa), red = exactEquals(p.estcred, s._cred),
               mred = exactEquals(p.estcmicred, s._cmred);
    const bool dpto = exactEquals(p.estcdpto, s._cdpto), prov = exactEquals(p.estcprov, s._cprov),
               dist = exactEquals(p.estcdist, s._cdist);
    switch (passLevel) {
    case level::Network:
        return scope != 4 || disa;
    case level::MicroNetwork:
        return scope == 4 ? disa : scope == 3 ? disa && red : true;
    case level::Establishment:
        switch (scope) {
        case 4: return disa;
        case 3: return disa && red;
        case 2: return disa && red && mred;
        case 1: return exactEquals(p.estcests, s._ccodestab);
        default: return true;
        }
    case level::Province:
        return scope != 6 || dpto;
    case level::District:
        return scope == 6 ? dpto : scope == 7 ? dpto && prov : scope == 8 ? dpto && prov && dist : true;
    default:
        return true;
    }
}

// Above the establishments, a listed unit gets a row even with no counted record, and shows zeros.
// An establishment without counted records gets no row; one with them takes its texts from the
// place of its first counted record, not of its first listed one.
std::optional<RowTexts> standardRow(const ListedUnit& u) {
    if (u.level != level::Establishment) return RowTexts{"_" + u.key, u.description, {}};
    if (!u.counted) return std::nullopt;
    return RowTexts{u.countedBy->nestedCode(), "_____" + u.countedBy->esttdscl, {}};
}

// The returned run points to the session and into the source's tables, so its places and session
// must not be used once those are gone.
UnitRun runPasses(const UnitRowReport& r, const core::Context& ctx, ReportSource& src) {
    const core::Session& s = ctx.session;
    UnitRun run;
    run.session = &s;
    run.scope = scopeLevel(s);
    run.places = r.places ? r.places(src) : masterPlaces(src);
    const std::vector<Place>& places = run.places.all;
    const size_t passes = r.passes.size();
    // Here -1 means that no pass collects the summary. With a positive width, a negative
    // r.summaryPass selects the last pass: index 2 of three.
    const int summaryPass =
        r.summaryWidth <= 0 ? -1 : r.summaryPass < 0 ? static_cast<int>(passes) - 1 : r.summaryPass;
    const size_t width = static_cast<size_t>(r.countColumns);

    std::vector<PassUnits> units(passes);
    for (size_t p = 0; p < passes; ++p) {
        PassUnits& pu = units[p];
        std::map<std::string, int> byKey;
        for (const Place& place : places) {
            std::string key = place.key(r.passes[p].level);
            // The value offered for a new key is the index its unit is about to get, since size()
            // is read before emplace_back(). Grouping by trimmed keys puts "01" and "01  " in one
            // unit, which keeps the first spelling.
            auto [it, added] = byKey.try_emplace(rtrim(key), static_cast<int>(pu.units.size()));
            if (added) {
                pu.units.emplace_back();
                pu.units.back().key = std::move(key);
            }
            pu.unitOf.push_back(it->second);
            const int l = r.passes[p].level;
            const bool admitted = r.admits ? r.admits(l, place) : listingAdmits(l, s, place);
            // Kept per place and not per unit: establishments are keyed by estcests alone, so two
            // places with one key can still differ in the codes the restriction reads.
            pu.admits.push_back(!r.passes[p].restricted || admitted ? 1 : 0);
        }
    }

    // Made once here, so that a table that lacks a column fails before any thread starts.
    if (r.counter) r.counter(src, run);
    if (r.countable) r.countable(src);
    std::optional<PeriodTest> period;
    if (!r.countingDate.empty()) period.emplace(src.schema(), r.countingDate, s.vm._vmfechaini, s.vm._vmfechafin);

    // One pass over every live record serves every pass of the run: a record lists its
    // unit at each pass and, in the counting filter, counts in it. Each range of rows
    // keeps, on its own thread, what its records leave at their places; the units of
    // every pass are made of the places afterwards.
    const std::optional<StoredText> key = run.places.key;
    const bool memoKey = key && KeyMemo<int>::fits(key->length);
    // A filter whose related terms all read the places' table by the places' key: its
    // record's own terms on each record, the others once per place.
    const RowFilter* filter = src.rowFilter();
    std::vector<char> placePasses;
    if (filter && key && run.places.table)
        if (std::optional<std::vector<char>> byRow = filter->relatedByRow(*run.places.table, *key)) {
            // The per-row answers carry one more entry at the end, which moves to the front to
            // line up with place 0: {a, b, x} becomes {x, a, b}.
            placePasses.push_back(byRow->back());
            placePasses.insert(placePasses.end(), byRow->begin(), byRow->end() - 1);
        }
    // A place's counts lie in one strip, the row's first and the summary's after them: 12 columns
    // and a summary of 3 make 15 cells, with the summary starting at index 12.
    const size_t rowWidth = width + static_cast<size_t>(std::max(r.summaryWidth, 0));
    const bool summarised = summaryPass >= 0;
    std::vector<std::optional<RangeTally>> parts =
        src.eachRow<std::optional<RangeTally>>(dbf::ScanOptions{r.threads}, [&](std::optional<RangeTally>& part, const dbf::RowView& row) {
            // Built at the range's first record, so a range that yields none stays empty and the
            // merge skips it. The counter, the countable test and the period test belong to the
            // range because they may remember earlier records.
            if (!part) {
                part.emplace();
                part->places.first.assign(places.size(), {kNoRecord, kNoRecord, kNoRecord});
                part->places.rowOf.assign(places.size(), -1);
                if (r.counter) part->count = r.counter(src, run);
                if (r.countable) part->countable = r.countable(src);
                part->period = period;
            }
            RangeTally& t = *part;
            const int at = memoKey && !key->isNull(row.data())
                               ? t.placeOf.get(row.data() + key->offset, key->length, [&] { return run.places.of(row); })
                               : run.places.of(row);
            const auto recno = static_cast<uint32_t>(row.recno());
            std::array<uint32_t, kKinds>& first = t.places.first[static_cast<size_t>(at)];
            // The three kinds are nested, so these steps must keep their order: a record outside
            // the period has by then been noted as AnyRecord and Admitted, and can list its unit
            // without being counted.
            if (first[AnyRecord] == kNoRecord) first[AnyRecord] = recno;
            // With placePasses filled, a record needs only its own terms tested and its place's
            // stored answer. A null key takes the full test instead. placePasses is filled only
            // when there is a key, so the emptiness check must come before key is read.
            const bool admitted =
                !filter || (placePasses.empty() || key->isNull(row.data())
                                ? filter->test(row.data(), t.memo)
                                : filter->ownTermsPass(row.data()) && placePasses[static_cast<size_t>(at)]);
            if (!admitted) return;
            if (first[Admitted] == kNoRecord) first[Admitted] = recno;
            if ((t.period && !(*t.period)(row.data())) || (t.countable && !t.countable(row))) return;
            int32_t& rowOf = t.places.rowOf[static_cast<size_t>(at)];
            // The place's first counted record reserves its strip. The start is kept as an index
            // because resize() may move the vector; for the same reason the pointer below is taken
            // anew for each record.
            if (rowOf < 0) {
                first[CountedRecord] = recno;
                rowOf = static_cast<int32_t>(t.places.counts.size());
                t.places.counts.resize(t.places.counts.size() + rowWidth, 0);
            }
            if (t.count) {
                int64_t* counts = t.places.counts.data() + rowOf;
                t.count(row, places[static_cast<size_t>(at)], CountTargets{counts, summarised ? counts + width : nullptr});
            }
        });
    // The ranges in row order: a place's first records are those of the first range that
    // has them; its counts add up.
    PlaceTally all;
    all.first.assign(places.size(), {kNoRecord, kNoRecord, kNoRecord});
    all.rowOf.assign(places.size(), -1);
    for (const std::optional<RangeTally>& part : parts) {
        if (!part) continue;
        const PlaceTally& x = part->places;
        for (size_t q = 0; q < places.size(); ++q) {
            for (int k = 0; k < kKinds; ++k)
                if (all.first[q][k] == kNoRecord) all.first[q][k] = x.first[q][k];
            if (x.rowOf[q] < 0) continue;
            if (all.rowOf[q] < 0) {
                all.rowOf[q] = static_cast<int32_t>(all.counts.size());
                all.counts.resize(all.counts.size() + rowWidth, 0);
            }
            for (size_t i = 0; i < rowWidth; ++i)
                all.counts[static_cast<size_t>(all.rowOf[q]) + i] += x.counts[static_cast<size_t>(x.rowOf[q]) + i];
        }
    }
    // Each pass's units from their places, in record order of the first records.
    for (size_t p = 0; p < passes; ++p) {
        const ListFrom from = r.passes[p].from;
        const int lists = from == ListFrom::OnFile ? AnyRecord : from == ListFrom::Source ? Admitted : CountedRecord;
        std::vector<uint32_t> listedAt(units[p].units.size(), kNoRecord), countedAt(units[p].units.size(), kNoRecord);
        for (size_t q = 0; q < places.size(); ++q) {
            const size_t ui = static_cast<size_t>(units[p].unitOf[q]);
            Unit& u = units[p].units[ui];
            const uint32_t listed = all.first[q][static_cast<size_t>(lists)];
            // The lowest record number among the unit's admitted places wins: first records 40 at
            // place 3 and 12 at place 9 make listedBy 9. A unit without such a place keeps -1 and
            // gets no row.
            if (units[p].admits[q] && listed < listedAt[ui]) {
                listedAt[ui] = listed;
                u.listedBy = static_cast<int>(q);
            }
            // The listing restriction does not reach the counts: a place it rejects still adds to
            // its unit, which shows if another place lists that unit.
            if (all.rowOf[q] < 0) continue;
            const uint32_t counted = all.first[q][CountedRecord];
            if (counted < countedAt[ui]) {
                countedAt[ui] = counted;
                u.countedBy = static_cast<int>(q);
            }
            const size_t n = static_cast<int>(p) == summaryPass ? rowWidth : width;
            if (u.counts.empty()) u.counts.assign(n, 0);
            for (size_t i = 0; i < n; ++i) u.counts[i] += all.counts[static_cast<size_t>(all.rowOf[q]) + i];
        }
    }

    // The rows: pass by pass, each pass's units in ascending order of their keys.
    run.summary.assign(static_cast<size_t>(std::max(r.summaryWidth, 0)), 0);
    for (size_t p = 0; p < passes; ++p) {
        const Names names(ctx.tables, r.passes[p].level);
        std::vector<const Unit*> listed;
        for (const Unit& u : units[p].units)
            if (u.listedBy >= 0) listed.push_back(&u);
        std::sort(listed.begin(), listed.end(),
                  [](const Unit* a, const Unit* b) { return core::padRight(a->key, 20) < core::padRight(b->key, 20); });
        for (const Unit* u : listed) {
            ListedUnit lu;
            lu.level = r.passes[p].level;
            lu.scope = run.scope;
            lu.key = u->key;
            lu.description = names.of(u->key);
            lu.name = names.name(u->key);
            lu.listedBy = &places[static_cast<size_t>(u->listedBy)];
            lu.counted = u->countedBy >= 0;
            // A unit that is listed but not counted falls back to its listing place, so the
            // pointer is set either way and `counted` tells the two cases apart.
            lu.countedBy = &places[static_cast<size_t>(lu.counted ? u->countedBy : u->listedBy)];
            // Overwritten at each listed unit before its row is decided, so the caption of the
            // last one stays even if that unit gives no row.
            if (r.caption) run.caption = r.caption(lu);
            std::optional<RowTexts> texts = r.row ? r.row(lu) : standardRow(lu);
            // Leaving here also keeps the unit's counts out of the summary, which therefore adds
            // up only units that have a row.
            if (!texts) continue;
            WorkRow w{std::move(*texts), std::vector<int64_t>(width, 0)};
            if (lu.counted) {
                std::copy_n(u->counts.begin(), width, w.counts.begin());
                if (static_cast<int>(p) == summaryPass)
                    for (size_t i = 0; i < run.summary.size(); ++i) run.summary[i] += u->counts[width + i];
            }
            run.rows.push_back(std::move(w));
        }
    }
    // Extra rows follow those of the passes, can draw on the finished rows and summary, and carry
    // zero counts.
    if (r.moreRows)
        for (RowTexts& t : r.moreRows(run)) run.rows.push_back(WorkRow{std::move(t), std::vector<int64_t>(width, 0)});
    return run;
}

ReportDefinition unitRowDefinition(UnitRowReport r) {
    ReportDefinition d;
    d.program = r.program;
    d.table = r.table;
    d.filtered = r.filtered;
    d.templateName = r.templateName;
    // The aggregate step fills records by position and relies on this order: two texts, the
    // `between` fields, then the counts. With two `between` fields, the first count is at index 4.
    d.workColumns = {dbf::Field::character("codigo", 20), dbf::Field::character("descrip", r.descripWidth)};
    for (const dbf::Field& f : r.between) d.workColumns.push_back(f);
    for (int i = 1; i <= r.countColumns; ++i) d.workColumns.push_back(dbf::Field::numeric(countName(r.countPrefix, i), 10));
    d.sheet = r.headerSheet;
    d.header = r.header;
    d.dateCell = r.dateCell;
    d.firstRow = r.firstRow;
    d.columns = r.columns;

    // The move empties r, so whatever the definition needs from it has to be copied above this
    // line.
    auto report = std::make_shared<const UnitRowReport>(std::move(r));
    auto state = std::make_shared<UnitRun>();
    d.aggregate = [report, state](ReportSource& ladata, ReportRun& run) {
        *state = runPasses(*report, run.ctx, ladata);
        state->places = {};   // they point into the source, which closes now
        run.leess = state->caption;
        // The rows go to the work table, and the sheet gets them as the table stores them.
        storeResult(run, [&](const dbf::Table& trabajo) {
            std::vector<dbf::Record> records;
            const std::vector<dbf::Field>& f = trabajo.fields();
            for (const WorkRow& w : state->rows) {
                dbf::Record rec = trabajo.blankRecord();
                auto put = [&](size_t i, const std::string& text) {
                    rec[i] = core::padRight(text, static_cast<size_t>(f[i].length));
                };
                put(0, w.texts.codigo);
                put(1, w.texts.descrip);
                for (size_t i = 0; i < report->between.size(); ++i)
                    put(2 + i, i < w.texts.between.size() ? w.texts.between[i] : std::string());
                for (size_t i = 0; i < w.counts.size(); ++i)
                    rec[2 + report->between.size() + i] = static_cast<double>(w.counts[i]);
                records.push_back(std::move(rec));
            }
            return records;
        });
    };
    d.writeRows = [report, state](workbook::Workbook& book, workbook::Sheet&, const ReportDefinition& def,
                                  const ReportRun& run) {
        // These cells can use the rows, summary and caption of the state, but not its places,
        // which aggregate has cleared.
        if (report->cells) report->cells(book, run, *state);
        workbook::Sheet& rows = book.sheet(report->rowsSheet);
        if (report->trimTexts) {
            ResultRows trimmed = run.xDataReporte;
            for (std::vector<workbook::Value>& values : trimmed.rows)
                for (workbook::Value& v : values)
                    if (auto* text = std::get_if<std::string>(&v)) {
                        *text = rtrim(*text);
                        // A text of blanks alone becomes an empty cell. The assignment destroys
                        // the string that `text` points to, so nothing may use the pointer after
                        // it.
                        if (text->empty()) v = std::monostate{};
                    }
            writeStoredRows(rows, report->firstRow, trimmed, def.columns, report->sortTo, def.program);
        } else {
            writeStoredRows(rows, report->firstRow, run.xDataReporte, def.columns, report->sortTo, def.program);
        }
        formatColumns(rows, def.columns, report->countPrefix, run.xDataReporte);
    };
    return d;
}

}  // namespace reports

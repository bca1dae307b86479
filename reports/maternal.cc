#include "reports/maternal.h"

#include <array>
#include <cstring>
#include <map>

#include "core/text.h"
#include "reports/stored_number.h"
#include "shell/record_rules.h"

namespace reports {
namespace {

using core::exactEquals;

// The code lists of the counting step, one bit each. A list is matched by a code of its
// kind, as the clean-up leaves the code: equal to an entry (taken as the clean-up
// leaves it too) or beginning with one.
enum Bit : int {
    kDelivery,            // O80 to O84: a delivery, rows 5 and 6
    kCesareanOrMultiple,  // row 7
    kTwins,               // row 8
    kTriplets,            // row 9
    kOtherMultiple,       // row 10
    kSpontaneousVertex,   // row 11
    kBreech,              // row 12
    kWomanRows,           // rows 14 to 29: kWomanRows + row - 14
    kNewbornRows = kWomanRows + 16,   // rows 30 to 36
    kAspiration = kNewbornRows + 7,   // rows 38 to 41, columns 1 to 3
    kCurettage,
    kAbortionInfection,
    kBits
};
static_assert(kBits <= 64);

enum class Kind { Diagnosis, Procedure };

struct CodeList {
    int bit;
    Kind kind;
    std::vector<const char*> equal, begins;
    // A diagnosis list whose Z codes the clean-up moves to the first two procedure slots
    // is looked for there as well.
    bool inMovedSlots = false;
};

const std::vector<CodeList>& codeLists() {
    using K = Kind;
    static const std::vector<CodeList> lists = {
        {kDelivery, K::Diagnosis, {}, {"O80", "O81", "O82", "O83", "O84"}},
        {kCesareanOrMultiple, K::Diagnosis, {"O820", "O821", "O828", "O829", "O842"}, {}},
        {kTwins, K::Procedure, {"Z372", "Z373", "Z374", "Z383", "Z384", "Z385"}, {}},
        {kTriplets, K::Procedure, {"Z375", "Z376", "Z377", "Z387"}, {}},
        {kOtherMultiple, K::Procedure, {"Z386", "Z388"}, {}},
        {kSpontaneousVertex, K::Diagnosis, {}, {"O8000"}},
        {kBreech, K::Diagnosis, {"O801"}, {}},
        {kWomanRows + 0, K::Diagnosis, {"O470", "O60X"}, {}},
        {kWomanRows + 1, K::Diagnosis, {}, {"O20", "O03", "O06", "O01", "O02"}},
        {kWomanRows + 2, K::Diagnosis, {}, {"O44", "O45", "O71"}},
        {kWomanRows + 3, K::Diagnosis, {}, {"O21"}},
        {kWomanRows + 4, K::Diagnosis, {}, {"O23"}},
        {kWomanRows + 5, K::Diagnosis, {}, {"O41"}},
        {kWomanRows + 6, K::Diagnosis, {}, {"O009"}},
        {kWomanRows + 7, K::Diagnosis, {}, {"O11", "O13", "O14"}},
        {kWomanRows + 8, K::Diagnosis, {"E010"}, {"O24", "E05"}},
        {kWomanRows + 9, K::Diagnosis, {}, {"O990"}},
        {kWomanRows + 10, K::Diagnosis, {"O40X", "O410", "O48X", "O360", "O362"}, {}},
        {kWomanRows + 11, K::Diagnosis, {}, {"O85X"}},
        {kWomanRows + 12, K::Diagnosis, {},
         {"A150", "A151", "A152", "A153", "A154", "A155", "A156", "A157", "A158", "A159", "A160", "A161", "A162",
          "A163", "A164", "A165", "A167", "A168", "A169", "O980"}},
        {kWomanRows + 13, K::Diagnosis, {"O730", "O731"}, {}},
        {kWomanRows + 14, K::Diagnosis, {"O420", "O421", "O422", "O429"}, {}},
        {kWomanRows + 15, K::Diagnosis, {}, {"O450", "O458", "O459"}},
        {kNewbornRows + 0, K::Diagnosis, {}, {"P050", "P070", "P071", "P0711", "P0712"}},
        {kNewbornRows + 1, K::Diagnosis, {}, {"P072"}},
        {kNewbornRows + 2, K::Diagnosis, {}, {"P21"}},
        {kNewbornRows + 3, K::Diagnosis, {}, {"P22", "P23", "P240"}},
        {kNewbornRows + 4, K::Diagnosis, {}, {"P36"}},
        {kNewbornRows + 5, K::Diagnosis, {}, {"A50"}},
        {kNewbornRows + 6, K::Diagnosis, {}, {"Z206"}, true},
        {kAspiration, K::Procedure, {"59813"}, {}},
        {kCurettage, K::Procedure, {"59812"}, {}},
        {kAbortionInfection, K::Diagnosis, {}, {"O080"}},
    };
    return lists;
}

// A code as the clean-up leaves it in a diagnosis slot or in a procedure slot.
std::string cleaned(std::string_view code, Kind kind) {
    std::array<std::string, 4> dx, px;
    (kind == Kind::Diagnosis ? dx : px)[0] = std::string(code);
    shell::shapeCodes(dx, px);
    return (kind == Kind::Diagnosis ? dx : px)[0];
}

// What a stored code matches, worked out once per distinct code of the run.
struct Match {
    uint64_t asDiagnosis = 0;   // lists it matches in a diagnosis slot
    uint64_t inFirstTwo = 0;    // ... in procedure slot 1 or 2
    uint64_t inLastTwo = 0;     // ... in procedure slot 3 or 4
    int32_t code = -1;          // where the matcher keeps its text as the clean-up leaves it; -1 empty
    bool z = false;             // it begins with "Z": the clean-up may move it from slot 1 or 2
};

// The stored codes met in a run with what each matches, in an open-addressing table
// keyed by the code's stored bytes (up to seven, the usual five of a code slot): a pass
// looks up the codes of most records, so the table holds the answers themselves.
class CodeCache {
public:
    template <class Make>
    Match get(std::string_view raw, const Make& make) {
        if (raw.size() > 7) {
            auto it = longer_.find(raw);
            if (it == longer_.end()) it = longer_.emplace(std::string(raw), make()).first;
            return it->second;
        }
        uint64_t key = static_cast<uint64_t>(raw.size() + 1) << 56;
        std::memcpy(&key, raw.data(), raw.size());
        for (size_t s = slot(key);; s = (s + 1) & mask_) {
            if (slots_[s].match < 0) {
                slots_[s] = {key, static_cast<int32_t>(matches_.size())};
                matches_.push_back(make());
                if (matches_.size() * 2 > slots_.size()) grow();
                return matches_.back();
            }
            if (slots_[s].key == key) return matches_[static_cast<size_t>(slots_[s].match)];
        }
    }

private:
    // Small slots in one table, the answers in another: both stay in the nearest cache.
    struct Slot {
        uint64_t key = 0;
        int32_t match = -1;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    size_t mask_ = 1023;
    std::vector<Match> matches_;
    std::map<std::string, Match, std::less<>> longer_;

    size_t slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_; }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        for (const Slot& o : old) {
            if (o.match < 0) continue;
            size_t s = slot(o.key);
            while (slots_[s].match >= 0) s = (s + 1) & mask_;
            slots_[s] = o;
        }
    }
};

class CodeMatcher {
public:
    CodeMatcher() {
        for (const CodeList& l : codeLists()) {
            Compiled c{l.bit, l.kind, l.inMovedSlots, {}, {}};
            for (const char* e : l.equal) c.equal.push_back(cleaned(e, l.kind));
            for (const char* b : l.begins) c.begins.emplace_back(b);
            for (const auto* entries : {&c.equal, &c.begins})
                for (const std::string& e : *entries) listed_[static_cast<unsigned char>(e[0])] = true;
            lists_.push_back(std::move(c));
        }
    }

    // What the code of a diagnosis slot or of a procedure slot of a stored row matches.
    Match diagnosis(const StoredText& c, const char* row) { return find(dx_, c, row, Kind::Diagnosis, true); }
    Match procedure(const StoredText& c, const char* row) { return find(px_, c, row, Kind::Procedure, true); }
    // The code as the clean-up leaves it; "" for an empty one.
    std::string diagnosisText(const StoredText& c, const char* row) { return text(find(dx_, c, row, Kind::Diagnosis, false)); }
    std::string procedureText(const StoredText& c, const char* row) { return text(find(px_, c, row, Kind::Procedure, false)); }

private:
    struct Compiled {
        int bit;
        Kind kind;
        bool inMovedSlots;
        std::vector<std::string> equal, begins;
    };
    std::vector<Compiled> lists_;
    CodeCache dx_, px_;
    std::vector<std::string> codes_;
    std::array<bool, 256> listed_{};   // the first characters of the lists' entries

    static bool blank(const char* p, int n) {
        for (int i = 0; i < n; ++i)
            if (p[i] != ' ') return false;
        return true;
    }

    std::string text(const Match& m) const { return m.code < 0 ? std::string() : codes_[static_cast<size_t>(m.code)]; }

    Match find(CodeCache& cache, const StoredText& c, const char* row, Kind kind, bool lists) {
        const unsigned char first = static_cast<unsigned char>(row[c.offset]);
        if (c.isNull(row)) return {};
        // Most slots are empty, and most codes begin with a capital or a digit that no
        // list begins with, which the clean-up never changes: no look-up for them.
        if (first == ' ' && blank(row + c.offset, c.length)) return {};
        if (lists && ((first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9')) && !listed_[first]) return {};
        const std::string_view raw(row + c.offset, static_cast<size_t>(c.length));
        return cache.get(raw, [&] { return match(core::rtrimView(raw), kind); });
    }

    Match match(std::string_view raw, Kind kind) {
        Match m;
        const std::string code = cleaned(raw, kind);
        if (code.empty()) return m;
        m.code = static_cast<int32_t>(codes_.size());
        codes_.push_back(code);
        m.z = code.starts_with('Z');
        for (const Compiled& l : lists_) {
            bool hit = false;
            for (const std::string& e : l.equal) hit = hit || code == e;
            for (const std::string& b : l.begins) hit = hit || code.starts_with(b);
            if (!hit) continue;
            const uint64_t bit = uint64_t{1} << l.bit;
            if (l.kind == Kind::Diagnosis) {
                m.asDiagnosis |= bit;
                if (l.inMovedSlots) m.inFirstTwo |= bit;
            } else {
                m.inFirstTwo |= bit;
                m.inLastTwo |= bit;
            }
        }
        return m;
    }
};

// Whether a one-character code column holds `ch` (trailing blanks aside).
bool holds(const StoredText& c, const char* row, char ch) {
    if (c.length < 1 || row[c.offset] != ch || c.isNull(row)) return false;
    for (int i = 1; i < c.length; ++i)
        if (row[c.offset + i] != ' ') return false;
    return true;
}

// The professional column (1 to 5) of a delivery by `prof_parto`, 0 for none.
int professionalColumn(std::string_view prof) {
    if (prof == "6") return 1;
    if (prof == "1") return 2;
    if (prof == "2") return 3;
    if (prof == "3" || prof == "5") return 4;
    if (prof == "4") return 5;
    return 0;
}

// The group of eight per-unit columns (and the summary row, less one) of an
// establishment type: "04", "01", "02", "03"; -1 for any other.
int typeGroup(std::string_view estctests) {
    static const char* types[] = {"04", "01", "02", "03"};
    for (int g = 0; g < 4; ++g)
        if (exactEquals(estctests, types[g])) return g;
    return -1;
}

// The counting step: deliveries by type and professional with their births into the
// unit rows and the summary, and the summary's other rows.
class Partos {
public:
    Partos(const ReportSource& src, const UnitRun& run, bool establishment) : establishment_(establishment) {
        const dbf::Schema& s = src.schema();
        sexo_ = StoredText::of(s, "sexo");
        tipoedad_ = StoredText::of(s, "tipoedad");
        edad_ = StoredText::of(s, "edad");
        prof_ = StoredText::of(s, "prof_parto");
        edadField_ = src.column("edad");
        rnvivo_ = StoredText::of(s, "rnvivo");
        rnmuerto_ = StoredText::of(s, "rnmuerto");
        rnvivoField_ = src.column("rnvivo");
        rnmuertoField_ = src.column("rnmuerto");
        for (int k = 0; k < 4; ++k) {
            dx_[k] = StoredText::of(s, "coddiag" + std::to_string(k + 1));
            px_[k] = StoredText::of(s, "codcpt" + std::to_string(k + 1));
        }
        for (const Place& p : run.places.all) group_.push_back(p.row ? typeGroup(p.row->text("estctests")) : -1);
    }

    void operator()(const dbf::RowView& r, const Place& place, const CountTargets& to) {
        const char* row = r.data();
        const bool woman = holds(sexo_, row, '2') && holds(tipoedad_, row, '1');
        const bool days = holds(tipoedad_, row, '3');
        if (!woman && !days) return;
        const long edad = wholeNumber(edad_, r, edadField_);
        const bool woman5 = woman && edad >= 5;
        const int band = !woman5 ? 0 : edad <= 11 ? 1 : edad <= 17 ? 2 : edad <= 29 ? 3 : edad <= 59 ? 4 : 0;
        const bool newborn = days && edad >= 0 && edad <= 29;
        if (!woman5 && !newborn) return;
        const uint64_t b = codes(row);
        auto has = [b](int bit) { return (b >> bit & 1) != 0; };
        int64_t* sum = to.summary;

        const bool delivery = woman5 && has(kDelivery);
        const int g = group_[static_cast<size_t>(place.index)];
        if (delivery && g >= 0) {
            const int k = professionalColumn(prof_.get(row));
            const std::string_view prof = prof_.get(row);
            const int64_t vivos = wholeNumber(rnvivo_, r, rnvivoField_), muertos = wholeNumber(rnmuerto_, r, rnmuertoField_);
            const bool stillbirths = establishment_ || g != 3 || prof == "1" || prof == "2";
            int64_t* c = to.row + 8 * g;
            if (k > 0) {
                ++c[k - 1];
                ++c[5];
            }
            c[6] += vivos;
            if (stillbirths) c[7] += muertos;
            if (sum) {
                if (k > 0) ++sum[partosCell(g + 1, k)];
                sum[partosCell(g + 1, 7)] += vivos;
                if (stillbirths) sum[partosCell(g + 1, 8)] += muertos;
            }
        }
        if (!sum) return;
        if (has(kDelivery) && band == 2) ++sum[partosCell(5, 2)];
        if (has(kDelivery) && band == 1) ++sum[partosCell(6, 2)];
        if (woman5) {
            const int rows[] = {kCesareanOrMultiple, kTwins, kTriplets, kOtherMultiple, kSpontaneousVertex, kBreech};
            for (int i = 0; i < 6; ++i)
                if (has(rows[i])) ++sum[partosCell(7 + i, 1)];
        }
        if (band > 0) {
            for (int i = 0; i < 16; ++i)
                if (has(kWomanRows + i)) ++sum[partosCell(14 + i, band)];
            for (int i = 0; i < 3; ++i)
                if (has(kAspiration + i)) ++sum[partosCell(37 + band, i + 1)];
        }
        if (newborn)
            for (int i = 0; i < 7; ++i)
                if (has(kNewbornRows + i)) ++sum[partosCell(30 + i, 1)];
    }

private:
    bool establishment_;
    StoredText sexo_, tipoedad_, edad_, prof_, rnvivo_, rnmuerto_, dx_[4], px_[4];
    int edadField_ = -1, rnvivoField_ = -1, rnmuertoField_ = -1;
    std::vector<int> group_;
    CodeMatcher matcher_;

    // The lists the record's codes match, with its first two diagnoses where the
    // clean-up would move them.
    uint64_t codes(const char* row) {
        const Match d0 = matcher_.diagnosis(dx_[0], row), d1 = matcher_.diagnosis(dx_[1], row);
        const Match p0 = matcher_.procedure(px_[0], row), p1 = matcher_.procedure(px_[1], row);
        uint64_t b = 0;
        for (int k = 2; k < 4; ++k) b |= matcher_.diagnosis(dx_[k], row).asDiagnosis | matcher_.procedure(px_[k], row).inLastTwo;
        if (!d0.z && !d1.z) return b | d0.asDiagnosis | d1.asDiagnosis | p0.inFirstTwo | p1.inFirstTwo;

        // A Z code in the first two diagnoses: where the clean-up leaves it.
        std::array<std::string, 4> d, p;
        for (int k = 0; k < 4; ++k) {
            d[k] = matcher_.diagnosisText(dx_[k], row);
            p[k] = matcher_.procedureText(px_[k], row);
        }
        shell::moveZCodes(d, p);
        const Match first[2][2] = {{d0, p0}, {d1, p1}};
        for (int k = 0; k < 2; ++k) {
            const Match& dx = first[k][0];
            const bool moved = d[k].empty() && dx.z;
            b |= moved ? dx.inFirstTwo : dx.asDiagnosis | first[k][1].inFirstTwo;
        }
        return b;
    }
};

const char* title(bool parto) {
    return parto ? "REPORTE DE PARTOS SEGUN FECHA DE PARTO" : "REPORTE DE PARTOS SEGUN FECHA DE EGRESO";
}
const char* sheetTitle(bool parto) {
    return parto ? "REPORTE MENSUAL DE PARTOS ATENDIDOS POR ESTABLECIMIENTO DE SALUD SEGUN FEC. PARTO"
                 : "REPORTE MENSUAL DE PARTOS ATENDIDOS POR ESTABLECIMIENTO DE SALUD SEGUN FEC. EGRESO";
}

// The summary's cells of the sheet "RESUMEN".
void writeSummary(workbook::Sheet& s, const std::vector<int64_t>& sum) {
    auto v = [&](int row, int column) { return static_cast<double>(sum[static_cast<size_t>(partosCell(row, column))]); };
    for (int t = 1; t <= 4; ++t) {
        const std::uint32_t r = 10 + static_cast<std::uint32_t>(t);
        for (int k = 1; k <= 5; ++k) s.setNumber(r, 2 + static_cast<std::uint32_t>(k), v(t, k));
        s.setNumber(r, 9, v(t, 7));
        s.setNumber(r, 10, v(t, 8));
    }
    for (int row = 5; row <= 13; ++row) {
        s.setNumber(static_cast<std::uint32_t>(13 + row), 5, v(row, 1));
        s.setNumber(static_cast<std::uint32_t>(13 + row), 10, v(row, 2));
    }
    for (int row = 14; row <= 29; ++row)
        for (int k = 1; k <= 4; ++k)
            s.setNumber(static_cast<std::uint32_t>(row <= 21 ? 16 + row : 19 + row), 6 + static_cast<std::uint32_t>(k), v(row, k));
    for (int row = 30; row <= 37; ++row) s.setNumber(static_cast<std::uint32_t>(22 + row), 6, v(row, 1));
    for (int row = 38; row <= 41; ++row)
        for (int k = 1; k <= 3; ++k) s.setNumber(static_cast<std::uint32_t>(27 + row), 2 + static_cast<std::uint32_t>(k), v(row, k));
}

}  // namespace

UnitRowReport maternal(const core::Session& s, const std::string& tipofecha, bool establishment) {
    const bool parto = exactEquals(tipofecha, "Parto");
    UnitRowReport r;
    r.program = establishment ? "r_egr_partos_e" : "r_egr_partos";
    r.filtered = false;
    r.templateName = "R01_Egr_PartosFto2015";
    r.countColumns = 32;
    r.countingDate = parto ? "fecparto" : "fecegr";
    if (establishment) {
        // Every establishment of the table, whatever the scope, each named when listed.
        r.passes = {Pass{level::Establishment, ListFrom::Source, false}};
        r.row = [](const ListedUnit& u) { return std::optional<RowTexts>(RowTexts{"_" + u.key, u.listedBy->esttdscl, {}}); };
        r.caption = [](const ListedUnit& u) {
            return core::padRight(u.key, 10) + " - " + core::padRight(u.listedBy->esttdscl, 70);
        };
    } else {
        r.passes = standardPasses(s);
    }
    r.summaryWidth = kPartosRows * kPartosColumns;
    r.counter = [establishment](const ReportSource& src, const UnitRun& run) {
        return Counter(Partos(src, run, establishment));
    };
    r.headerSheet = "RESUMEN";
    r.header = [parto, establishment](const ReportRun& run) {
        const core::Session& se = run.ctx.session;
        std::vector<HeaderCell> h = {HeaderCell::at("B2", title(parto)), HeaderCell::at("F3", se._cperiodo)};
        if (establishment) {
            h.push_back(HeaderCell::at("E4", "Establecimiento :"));
            h.push_back(HeaderCell::at("F4", run.leess));
            h.push_back(HeaderCell::at("F5", ""));
        } else {
            h.push_back(HeaderCell::at("F4", se._centinombre));
        }
        return h;
    };
    r.dateCell = workbook::parseCell("J72");
    r.cells = [parto, establishment](workbook::Workbook& book, const ReportRun&, const UnitRun& run) {
        writeSummary(book.sheet("RESUMEN"), run.summary);
        workbook::Sheet& partos = book.sheet("Partos");
        partos.setText("B3", sheetTitle(parto));
        if (establishment) {
            partos.setText("H5", "Establecimiento :");
            partos.setText("I6", "");
        }
    };
    r.rowsSheet = "Partos";
    r.firstRow = 12;
    r.columns = {{"codigo", "codigo", 15}, {"descrip", "descrip", 15}, {"filler", "filler", 0}, {"filler", "filler", 0}};
    for (int i = 1; i <= 32; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "col%03d", i);
        r.columns.push_back({name, "-", 6});
    }
    r.sortTo = 36;   // AJ
    return r;
}

ReportOutcome r_egr_partos(core::Context& ctx, const FilterView& view, const std::string& tipofecha) {
    return runReport(ctx, view, unitRowDefinition(maternal(ctx.session, tipofecha, false)));
}

ReportOutcome r_egr_partos_e(core::Context& ctx, const FilterView& view, const std::string& tipofecha) {
    return runReport(ctx, view, unitRowDefinition(maternal(ctx.session, tipofecha, true)));
}

}  // namespace reports

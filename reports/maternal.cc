#include "reports/maternal.h"

#include <array>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/text.h"
#include "reports/stored_column.h"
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

// What a stored code matches, once per distinct code of the run.
struct CodeInfo {
    std::string code;            // as the clean-up leaves it
    uint64_t asDiagnosis = 0;    // lists it matches in a diagnosis slot
    uint64_t inFirstTwo = 0;     // ... in procedure slot 1 or 2
    uint64_t inLastTwo = 0;      // ... in procedure slot 3 or 4
};

class CodeMatcher {
public:
    CodeMatcher() {
        for (const CodeList& l : codeLists()) {
            Compiled c{l.bit, l.kind, l.inMovedSlots, {}, {}};
            for (const char* e : l.equal) c.equal.push_back(cleaned(e, l.kind));
            for (const char* b : l.begins) c.begins.emplace_back(b);
            lists_.push_back(std::move(c));
        }
    }

    // A code of a diagnosis slot, a code of a procedure slot (trailing blanks dropped).
    const CodeInfo& diagnosis(std::string_view raw) { return find(dx_, raw, Kind::Diagnosis); }
    const CodeInfo& procedure(std::string_view raw) { return find(px_, raw, Kind::Procedure); }

private:
    struct Compiled {
        int bit;
        Kind kind;
        bool inMovedSlots;
        std::vector<std::string> equal, begins;
    };
    std::vector<Compiled> lists_;
    std::unordered_map<uint64_t, CodeInfo> dx_, px_;
    std::map<std::string, CodeInfo, std::less<>> longer_;

    const CodeInfo& find(std::unordered_map<uint64_t, CodeInfo>& cache, std::string_view raw, Kind kind) {
        if (raw.size() <= 7) {
            uint64_t key = 0;
            std::memcpy(&key, raw.data(), raw.size());
            key |= static_cast<uint64_t>(raw.size()) << 56;
            auto it = cache.find(key);
            if (it == cache.end()) it = cache.emplace(key, info(raw, kind)).first;
            return it->second;
        }
        std::string k = (kind == Kind::Diagnosis ? "D" : "P") + std::string(raw);
        auto it = longer_.find(k);
        if (it == longer_.end()) it = longer_.emplace(k, info(raw, kind)).first;
        return it->second;
    }

    CodeInfo info(std::string_view raw, Kind kind) const {
        CodeInfo i;
        i.code = cleaned(raw, kind);
        if (i.code.empty()) return i;
        for (const Compiled& l : lists_) {
            bool hit = false;
            for (const std::string& e : l.equal) hit = hit || i.code == e;
            for (const std::string& b : l.begins) hit = hit || i.code.starts_with(b);
            if (!hit) continue;
            const uint64_t bit = uint64_t{1} << l.bit;
            if (l.kind == Kind::Diagnosis) {
                i.asDiagnosis |= bit;
                if (l.inMovedSlots) i.inFirstTwo |= bit;
            } else {
                i.inFirstTwo |= bit;
                i.inLastTwo |= bit;
            }
        }
        return i;
    }
};

// A whole number from the stored text of a numeric column; blanks read as 0.
long wholeNumber(const StoredColumn& c, const dbf::RowView& r, int field) {
    if (c.isNull(r.data())) return 0;
    const std::string_view raw(r.data() + c.offset, static_cast<size_t>(c.length));
    long v = 0;
    for (char ch : raw) {
        if (ch == ' ') continue;
        if (ch < '0' || ch > '9') return static_cast<long>(r.number(field));
        v = v * 10 + (ch - '0');
    }
    return v;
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
        sexo_ = StoredColumn::of(s, "sexo");
        tipoedad_ = StoredColumn::of(s, "tipoedad");
        edad_ = StoredColumn::of(s, "edad");
        prof_ = StoredColumn::of(s, "prof_parto");
        edadField_ = src.column("edad");
        rnvivo_ = src.column("rnvivo");
        rnmuerto_ = src.column("rnmuerto");
        for (int k = 0; k < 4; ++k) {
            dx_[k] = StoredColumn::of(s, "coddiag" + std::to_string(k + 1));
            px_[k] = StoredColumn::of(s, "codcpt" + std::to_string(k + 1));
        }
        for (const Place& p : run.places.all) group_.push_back(p.row ? typeGroup(p.row->text("estctests")) : -1);
    }

    void operator()(const dbf::RowView& r, const Place& place, const CountTargets& to) {
        const char* row = r.data();
        const std::string_view sexo = sexo_.get(row), tipoedad = tipoedad_.get(row);
        const long edad = wholeNumber(edad_, r, edadField_);
        const bool woman = sexo == "2" && tipoedad == "1";
        const bool woman5 = woman && edad >= 5;
        const int band = !woman ? 0 : edad >= 5 && edad <= 11 ? 1 : edad >= 12 && edad <= 17 ? 2 : edad >= 18 && edad <= 29 ? 3 : edad >= 30 && edad <= 59 ? 4 : 0;
        const bool newborn = tipoedad == "3" && edad >= 0 && edad <= 29;
        if (!woman5 && !newborn) return;
        const uint64_t b = codes(row);
        auto has = [b](int bit) { return (b >> bit & 1) != 0; };
        int64_t* sum = to.summary;

        const bool delivery = woman5 && has(kDelivery);
        const int g = group_[static_cast<size_t>(place.index)];
        if (delivery && g >= 0) {
            const int k = professionalColumn(prof_.get(row));
            const std::string_view prof = prof_.get(row);
            const int64_t vivos = static_cast<int64_t>(r.number(rnvivo_)), muertos = static_cast<int64_t>(r.number(rnmuerto_));
            const bool stillbirths = establishment_ || g != 3 || prof == "1" || prof == "2";
            for (int64_t* unit : to.rows) {
                int64_t* c = unit + 8 * g;
                if (k > 0) {
                    ++c[k - 1];
                    ++c[5];
                }
                c[6] += vivos;
                if (stillbirths) c[7] += muertos;
            }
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
    StoredColumn sexo_, tipoedad_, edad_, prof_, dx_[4], px_[4];
    int edadField_ = -1, rnvivo_ = -1, rnmuerto_ = -1;
    std::vector<int> group_;
    CodeMatcher matcher_;

    // The lists the record's codes match, with its first two diagnoses where the
    // clean-up would move them.
    uint64_t codes(const char* row) {
        const CodeInfo* dx[4];
        const CodeInfo* px[4];
        for (int k = 0; k < 4; ++k) {
            dx[k] = &matcher_.diagnosis(dx_[k].get(row));
            px[k] = &matcher_.procedure(px_[k].get(row));
        }
        bool movedAt[2] = {false, false};
        if (dx[0]->code.starts_with('Z') || dx[1]->code.starts_with('Z')) {
            std::array<std::string, 4> d, p;
            for (int k = 0; k < 4; ++k) {
                d[k] = dx[k]->code;
                p[k] = px[k]->code;
            }
            shell::moveZCodes(d, p);
            for (int k = 0; k < 2; ++k) movedAt[k] = d[k].empty() && !dx[k]->code.empty();
        }
        uint64_t b = 0;
        for (int k = 0; k < 4; ++k) {
            const bool moved = k < 2 && movedAt[k];
            if (!moved) b |= dx[k]->asDiagnosis;
            b |= k < 2 ? (moved ? dx[k]->inFirstTwo : px[k]->inFirstTwo) : px[k]->inLastTwo;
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

/*
 * Counts diagnosis mentions by classification member, sex and age band for the morbidity sheets.
 * The entry points build a ReportDefinition from the session, the classification level and the
 * kind of report, and give it to the common report runner. The definition's aggregate step joins
 * the catalogues in a Classifier, fills one MentionCounter per range of rows, merges these in row
 * order and turns the sum into sorted result rows. It also leaves the establishment caption in the
 * run, which the header step reads, so the header needs the aggregate done first. Field names from
 * the level table and flagName() tie the result rows to the sheet columns.
 */
#include "reports/morbidity.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "core/text.h"
#include "dbf/table.h"
#include "reports/relations.h"
#include "reports/record_filter.h"

namespace reports {
namespace {

using core::exactEquals;
using core::rtrim;

// What the four programs of one classification level differ in.
struct Level {
    const char* program;
    const char* olderProgram;
    // The key and description names serve both as result fields in MentionCounter::result() and as
    // sheet columns in definition(), so one entry here keeps the two in step.
    const char* keyField;
    const char* descField;
    double keyWidth;
    const char* titleWord;
    const char* rowLabel;
};

// The enum value is the index, so the entries must stay in the order of Classification. The array
// is static, which lets the lambdas of definition() keep a reference to an entry after that
// function has returned.
const Level& level(Classification c) {
    static const Level levels[] = {
        {"r_morb_dx", "r_egr_morb_dx_e", "cod_cie", "desc_cie", 15, "Sub-Categoría", "Sub-Categoria"},
        {"r_morb_cat", "r_egr_morb_cat_e", "cod_cat", "desc_cat", 15, "Categoria", "Categoria"},
        {"r_morb_gru", "r_egr_morb_gru_e", "cod_gru", "desc_gru", 0, "Grupo", "Grupo"},
        {"r_morb_cap", "r_egr_morb_cap_e", "cod_cap", "desc_cap", 0, "Capitulo", "Capitulo"},
    };
    return levels[static_cast<int>(c)];
}

// Discharges leaves the switch and takes the last return. Emergencies by Category, for instance,
// gives "Morbilidad de Emergencias según Categoria por Sexo".
std::string title(MorbidityKind kind, Classification c) {
    const std::string word = level(c).titleWord;
    switch (kind) {
    case MorbidityKind::Emergencies: return "Morbilidad de Emergencias según " + word + " por Sexo";
    case MorbidityKind::ByDiagnosisType:
        return "Afecciones de Emergencias por Tipo de Diagnóstico según " + word + " por Sexo";
    case MorbidityKind::Discharges: break;
    }
    return "Morbilidad de Hospitalización según " + word + " por Sexo";
}

// The older programs choose by age set alone. The others add a digit for the kind: by diagnosis
// type with the five-year set gives "R03_Morbilidad_q1", discharges with the other set
// "R03_Morbilidad_ev2".
std::string templateName(MorbidityKind kind, bool fiveYear, bool older) {
    if (older) return fiveYear ? "R03_Egr_Morbilidad_q" : "R03_Egr_Morbilidad_ev";
    const char* number = kind == MorbidityKind::ByDiagnosisType ? "1" : kind == MorbidityKind::Discharges ? "2" : "3";
    return std::string(fiveYear ? "R03_Morbilidad_q" : "R03_Morbilidad_ev") + number;
}

// Pads to two digits, so 1 gives "col01" and 10 gives "col10". The work table, the result fields
// and the sheet columns all take their names from here and must count from 1 alike.
std::string flagName(int i) { return (i < 10 ? "col0" : "col") + std::to_string(i); }

// The work table: one mention row per diagnosis slot, as the run shows it in the
// temporary folder (the counting itself keeps its counters in memory).
std::vector<dbf::Field> workColumns(bool withType) {
    using dbf::Field;
    std::vector<Field> f = {Field::character("codigo", 20), Field::character("descrip", 50), Field::numeric("ncie", 1),
                            Field::character("cie", 5)};
    if (withType) f.push_back(Field::character("tcie", 1));
    for (Field x : {Field::character("sexo", 1), Field::numeric("edad", 3), Field::character("tedad", 1)}) f.push_back(x);
    // The 35 columns are laid out whatever the age set, so a set with fewer bands uses only the
    // first of them in the result.
    for (int i = 1; i <= 35; ++i) f.push_back(Field::numeric(flagName(i), 1));
    return f;
}

struct Member {
    std::string key, description;
};

// The CIE-10 catalogues joined once per run: each `cie10` row whose category (its code's
// first three characters), group and chapter are in their tables counts in one member of
// the classification level; the others drop out. Codes compare exactly, trailing blanks
// aside; a code gives the first row that holds it.
class Classifier {
public:
    // Members are numbered in the order the `cie10` rows first lead to them. The identity is the
    // row in the level's own table, not the text: if codes A000 and A001 both find the category
    // row of A00, the first creates the member and the second only points to it.
    Classifier(const core::TableSet& tables, Classification c) {
        auto load = [&](const char* name, const char* key) {
            dbf::Table t = tables.openOwn(name);
            return RelatedTable(t, key);
        };
        cie10_ = load("cie10", "codigo");
        RelatedTable categori = load("categori", "cod_cat"), grupo = load("grupo", "cod_gru"),
                     capitulo = load("capitulo", "cod_cap");
        std::map<int, int> idOf;   // row of the level's own table -> member
        // Rows that fail a catalogue link below keep -1, which member() hands on as "counts
        // nowhere".
        memberOf_.assign(cie10_.size(), -1);
        for (size_t i = 0; i < cie10_.size(); ++i) {
            const dbf::Record& code = cie10_.row(i);
            const int cat = categori.find(code.text("codigo").substr(0, 3));
            if (cat < 0) continue;
            const dbf::Record& category = categori.row(static_cast<size_t>(cat));
            const int gru = grupo.find(category.text("cod_gru")), cap = capitulo.find(category.text("cod_cap"));
            // The same three links are asked for at each level, even where the group or chapter is
            // not shown. The same codes therefore count at all four levels, and their grand totals
            // agree for the same records.
            if (gru < 0 || cap < 0) continue;
            int row = static_cast<int>(i);
            Member m{rtrim(code.text("codigo")), code.text("descrip")};
            switch (c) {
            case Classification::SubCategory: break;
            case Classification::Category:
                row = cat;
                m = {rtrim(category.text("cod_cat")), category.text("desc_cat")};
                break;
            case Classification::Group:
                row = gru;
                m = {rtrim(grupo.row(static_cast<size_t>(gru)).text("cod_gru")), grupo.row(static_cast<size_t>(gru)).text("desc_gru")};
                break;
            case Classification::Chapter:
                row = cap;
                m = {rtrim(capitulo.row(static_cast<size_t>(cap)).text("cod_cap")),
                     capitulo.row(static_cast<size_t>(cap)).text("desc_cap")};
                break;
            }
            // The id offered is the size of members_ before the push, so it equals the index the
            // new member gets on the next line. The two steps must stay together.
            auto [it, added] = idOf.try_emplace(row, static_cast<int>(members_.size()));
            if (added) members_.push_back(std::move(m));
            memberOf_[i] = it->second;
        }
    }

    // The member a code as stored (trailing blanks dropped) counts in; -1 when none.
    int member(std::string_view code, dbf::CodePage cp) const {
        // An empty diagnosis slot belongs to no member, and is settled before the catalogue is
        // searched.
        if (code.empty()) return -1;
        const int i = cie10_.findRaw(code, cp);
        return i < 0 ? -1 : memberOf_[static_cast<size_t>(i)];
    }
    const std::vector<Member>& members() const { return members_; }

private:
    RelatedTable cie10_;
    std::vector<int> memberOf_;
    std::vector<Member> members_;
};

// The counting pass: every diagnosis slot of every record that passes the filter adds
// one to its member's total and, with a known sex and age, to one band column.
class MentionCounter {
public:
    // Holds references to the classifier and the bands, so both must outlive the counter. The
    // diagnosis types are bound only for the two emergency kinds, the only ones for which add()
    // reads them. The full member by column array is set up at once, except for the by-type kind,
    // whose rows typed() adds as they are met.
    MentionCounter(const Classifier& classes, MorbidityKind kind, const AgeBands& bands, const dbf::Schema& records)
        : classes_(classes), kind_(kind), bands_(bands), cp_(records.codePage()), columns_(static_cast<size_t>(bands.columns())) {
        sexo_ = StoredText::of(records, "sexo");
        tipoedad_ = StoredText::of(records, "tipoedad");
        edad_ = StoredText::of(records, "edad");
        edadField_ = records.index("edad");
        for (int k = 0; k < 4; ++k) {
            dx_[k] = StoredText::of(records, "coddiag" + std::to_string(k + 1));
            if (kind != MorbidityKind::Discharges) type_[k] = StoredText::of(records, "tipdiag" + std::to_string(k + 1));
        }
        if (kind != MorbidityKind::ByDiagnosisType) counts_.assign(classes.members().size() * columns_, 0);
    }

    void add(const dbf::RowView& r) {
        const char* row = r.data();
        // Noted before the diagnoses are looked at, so a record without a countable diagnosis can
        // still be the last one.
        last_ = r.recno();
        // Sex and age belong to the record, so one band serves all four slots. With set "901",
        // sexo "2", tipoedad "1" and edad 30 the band column is 7, and a record with three known
        // diagnoses adds one to column 7 and to the total of each of their members.
        const int band = bands_.column(sexo_.get(row), tipoedad_.get(row), age(r));
        const int total = bands_.total();
        for (int k = 0; k < 4; ++k) {
            const int m = classes_.member(dx_[k].get(row), cp_);
            if (m < 0) continue;
            uint64_t* c = nullptr;
            if (kind_ == MorbidityKind::ByDiagnosisType) {
                c = typed(m, type_[k].get(row));
            } else {
                // This kind keeps only the slots typed "D"; another type adds neither to a band
                // nor to the total.
                if (kind_ == MorbidityKind::Emergencies && type_[k].get(row) != "D") continue;
                c = &counts_[static_cast<size_t>(m) * columns_];
            }
            // Without a known sex or age only the total grows, so a member's total can exceed the
            // sum of its bands.
            if (band >= 0) ++c[band];
            ++c[total];
        }
    }

    std::optional<size_t> lastRecord() const { return last_; }

    // Adds the counts of a later range of rows.
    void merge(const MentionCounter& later) {
        // A range that met no record must not erase the last record found so far. Since a later
        // value replaces an earlier one, the ranges have to be merged in row order.
        if (later.last_) last_ = later.last_;
        // Adding position by position works because the counters share one Classifier, and with it
        // the same member numbers and columns.
        for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += later.counts_[i];
        for (const auto& [key, slot] : later.slots_) {
            // Type positions are private to each counter: "P" may be 0 in one range and 1 in
            // another. The key is therefore split into member and type text, and typed() finds or
            // creates the matching row here.
            uint64_t* c = typed(static_cast<int>(key >> 32), later.types_[key & 0xFFFFFFFF]);
            const uint64_t* from = &later.typedCounts_[slot * columns_];
            for (size_t i = 0; i < columns_; ++i) c[i] += from[i];
        }
    }

    // One row per member (and diagnosis type) counted, ordered by key, description and type.
    ResultRows result(const Level& lv) const {
        ResultRows out;
        out.fields = {lv.keyField, lv.descField};
        const bool typed = kind_ == MorbidityKind::ByDiagnosisType;
        if (typed) out.fields.push_back("tcie");
        for (size_t i = 1; i <= columns_; ++i) out.fields.push_back(flagName(static_cast<int>(i)));

        const std::vector<Member>& members = classes_.members();
        struct Line {
            int member;
            std::string type;
            const uint64_t* counts;
        };
        std::vector<Line> lines;
        // A typed row exists only because a mention created it, so each one is listed. The plain
        // array has a row for every member, and the total decides: it grows with each mention,
        // banded or not, so zero means the member was never met.
        if (typed) {
            for (const auto& [key, slot] : slots_)
                lines.push_back({static_cast<int>(key >> 32), types_[key & 0xFFFFFFFF], &typedCounts_[slot * columns_]});
        } else {
            for (size_t m = 0; m < members.size(); ++m)
                if (counts_[m * columns_ + static_cast<size_t>(bands_.total())] > 0)
                    lines.push_back({static_cast<int>(m), {}, &counts_[m * columns_]});
        }
        // The typed rows come out of an unordered map, so without this sort their order would be
        // arbitrary.
        std::sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
            const Member &x = members[static_cast<size_t>(a.member)], &y = members[static_cast<size_t>(b.member)];
            return std::tie(x.key, x.description, a.type) < std::tie(y.key, y.description, b.type);
        });
        for (const Line& l : lines) {
            std::vector<workbook::Value> row = {members[static_cast<size_t>(l.member)].key,
                                                members[static_cast<size_t>(l.member)].description};
            if (typed) row.emplace_back(l.type);
            for (size_t i = 0; i < columns_; ++i) row.emplace_back(static_cast<double>(l.counts[i]));
            out.rows.push_back(std::move(row));
        }
        return out;
    }

private:
    const Classifier& classes_;
    MorbidityKind kind_;
    const AgeBands& bands_;
    dbf::CodePage cp_;
    size_t columns_;   // count columns of a member's row
    StoredText sexo_, tipoedad_, edad_, dx_[4], type_[4];
    int edadField_ = -1;
    std::optional<size_t> last_;
    std::vector<uint64_t> counts_;   // member x column
    // The by-type kind: a row of counters per member and type met.
    std::vector<std::string> types_;
    // The key holds the member in the upper 32 bits and the position in types_ in the lower 32.
    // The value is a row number in typedCounts_: slot 2 starts at 2 * columns_.
    std::unordered_map<uint64_t, size_t> slots_;
    std::vector<uint64_t> typedCounts_;

    // The age as a whole number; blanks read as 0, as the engine reads them.
    long age(const dbf::RowView& r) const {
        // Plain digits after leading blanks are read directly, so " 30" gives 30. At any other
        // character the table's own number conversion takes over.
        const std::string_view raw = edad_.get(r.data());
        long v = 0;
        size_t i = 0;
        while (i < raw.size() && raw[i] == ' ') ++i;
        for (; i < raw.size(); ++i) {
            if (raw[i] < '0' || raw[i] > '9') return static_cast<long>(r.number(edadField_));
            v = v * 10 + (raw[i] - '0');
        }
        return v;
    }

    // Finds or creates the row of counters for a member and type; a new row starts at zero. Adding
    // a row may move the whole array, so the returned pointer holds only until the next call.
    uint64_t* typed(int member, std::string_view type) {
        size_t t = 0;
        while (t < types_.size() && types_[t] != type) ++t;
        if (t == types_.size()) types_.emplace_back(type);
        const uint64_t key = static_cast<uint64_t>(member) << 32 | t;
        auto [it, added] = slots_.try_emplace(key, slots_.size());
        if (added) typedCounts_.resize(typedCounts_.size() + columns_, 0);
        return &typedCounts_[it->second * columns_];
    }
};

ReportDefinition definition(const core::Session& s, Classification c, MorbidityKind kind, const std::string& table,
                            bool older) {
    const Level& lv = level(c);
    const std::optional<AgeBands> bands = AgeBands::of(s.vm._vmgrupoetareo);
    const bool fiveYear = exactEquals(s.vm._vmgrupoetareo, "902");
    const bool typed = kind == MorbidityKind::ByDiagnosisType;

    ReportDefinition d;
    d.program = older ? lv.olderProgram : lv.program;
    d.table = table;
    d.workColumns = workColumns(!older);
    // Without bands for the set there is no template: the check says so and ends the run.
    if (!bands) return d;
    d.templateName = templateName(kind, fiveYear, older);
    // The bands are copied into the lambda because the local optional is gone by the time the step
    // runs.
    d.aggregate = [c, kind, bands = *bands, &lv](ReportSource& ladata, ReportRun& run) {
        Classifier classes(run.ctx.tables, c);
        // Each range of rows counts on its own thread; the ranges are added in row order.
        std::vector<std::optional<MentionCounter>> parts =
            ladata.each<std::optional<MentionCounter>>([&](std::optional<MentionCounter>& part, const dbf::RowView& r) {
                // The counter is made at the first record of a range, so a range without records
                // stays empty and is skipped in the merge.
                if (!part) part.emplace(classes, kind, bands, ladata.schema());
                part->add(r);
            });
        // Starting from a fresh counter gives a valid result, with its fields but no rows, even
        // when no record passes the filter.
        MentionCounter counter(classes, kind, bands, ladata.schema());
        for (const std::optional<MentionCounter>& part : parts)
            if (part) counter.merge(*part);
        // The establishment of the last record read.
        if (std::optional<size_t> last = counter.lastRecord()) {
            // Only the row number was kept while counting, so the record is read again here. An
            // establishment not found in the master leaves just " - ".
            const dbf::Record rec = ladata.table().read(*last);
            const dbf::Record* m = ladata.relations().kabmesta.get(rec.text("renipress"));
            run.leess = (m ? rtrim(m->text("estcests")) : "") + " - " + (m ? rtrim(m->text("esttdscl")) : "");
        }
        run.xDataReporte = counter.result(lv);
    };
    const std::string heading = title(kind, c);
    d.header = [heading, &lv](const ReportRun& run) {
        const core::Session& se = run.ctx.session;
        const bool establishment = exactEquals(se.g_s_ambito, "1");
        std::vector<HeaderCell> cells = {{4, 1, heading}, {5, 3, se._cperiodo}, {7, 3, run.ccriterio}};
        // The label appears only when the scope is "1"; the cell beside it then shows the
        // establishment left by the aggregate step, otherwise the session's entity name.
        if (establishment) cells.push_back({6, 2, "Establecimiento :"});
        cells.push_back({6, 3, establishment ? run.leess : se._centinombre});
        cells.push_back({8, 1, lv.rowLabel});
        return cells;
    };
    d.dateCell = workbook::CellRef{2, fiveYear ? 21u : 13u};
    d.firstRow = 12;
    d.columns = {{lv.keyField, lv.keyField, lv.keyWidth}, {lv.descField, lv.descField, 60}};
    if (typed) d.columns.push_back({"tcie", "tcie", 15});
    for (int i = 1; i <= bands->columns(); ++i) d.columns.push_back({flagName(i), "-", 6});
    // The total keeps the template's width, but in the older programs.
    d.widths = older ? WidthRule::All : WidthRule::AllButLast;
    return d;
}

ReportOutcome run(core::Context& ctx, const FilterView& view, Classification c, const std::string& xtabla,
                  const std::string& xtdx) {
    return runReport(ctx, view, morbidity(ctx.session, c, xtabla, xtdx));
}

ReportOutcome runOlder(core::Context& ctx, const FilterView& view, Classification c) {
    return runReport(ctx, view, olderMorbidity(ctx.session, c));
}

}  // namespace

// The diagnosis type matters only with "emergencias": "D" keeps the slots of that type, "*" splits
// the rows by type.
MorbidityKind morbidityKind(const std::string& xtabla, const std::string& xtdx) {
    if (!exactEquals(xtabla, "emergencias")) return MorbidityKind::Discharges;
    if (exactEquals(xtdx, "D")) return MorbidityKind::Emergencies;
    if (exactEquals(xtdx, "*")) return MorbidityKind::ByDiagnosisType;
    return MorbidityKind::Discharges;
}

// The limits are inclusive upper ages, with one open band after the last. "901" gives up to 11, 12
// to 17, 18 to 29, 30 to 59 and 60 or more; "902" has 16 limits, 5 to 80, and so 17 bands. Any
// other set gives nothing, and definition() then stops before naming a template.
std::optional<AgeBands> AgeBands::of(const std::string& set) {
    if (exactEquals(set, "901")) return AgeBands({11, 17, 29, 59});
    if (exactEquals(set, "902")) {
        std::vector<int> upTo;
        for (int age = 5; age <= 80; age += 5) upTo.push_back(age);
        return AgeBands(std::move(upTo));
    }
    return std::nullopt;
}

// Each band has two neighbouring columns, sexo "1" first. With set "901" and tipoedad "1", edad 17
// is band 1 and edad 18 band 2, so sexo "1" gives columns 2 and 4. A tipoedad from "2" to "4"
// falls in the first band whatever the number. Any other sex or age type gives -1, which add()
// takes as "total only".
int AgeBands::column(std::string_view sexo, std::string_view tipoedad, long edad) const {
    const int sex = sexo == "1" ? 0 : sexo == "2" ? 1 : -1;
    if (sex < 0 || tipoedad.size() != 1) return -1;
    size_t band = 0;
    if (tipoedad == "1") {
        while (band < upTo_.size() && edad > upTo_[band]) ++band;
    } else if (tipoedad[0] < '2' || tipoedad[0] > '4') {
        return -1;
    }
    return 2 * static_cast<int>(band) + sex;
}

ReportDefinition morbidity(const core::Session& s, Classification c, const std::string& xtabla, const std::string& xtdx) {
    return definition(s, c, morbidityKind(xtabla, xtdx), exactEquals(xtabla, "emergencias") ? "emergencias" : "egresos",
                      false);
}

// The older programs always count discharges, and their work table has no type column.
ReportDefinition olderMorbidity(const core::Session& s, Classification c) {
    return definition(s, c, MorbidityKind::Discharges, "egresos", true);
}

// The age set is read from the session when the definition is built, so it must be in place before
// any of these entry points is called.
ReportOutcome r_morb_dx(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx) {
    return run(ctx, view, Classification::SubCategory, xtabla, xtdx);
}
ReportOutcome r_morb_cat(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx) {
    return run(ctx, view, Classification::Category, xtabla, xtdx);
}
ReportOutcome r_morb_gru(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx) {
    return run(ctx, view, Classification::Group, xtabla, xtdx);
}
ReportOutcome r_morb_cap(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx) {
    return run(ctx, view, Classification::Chapter, xtabla, xtdx);
}
// The older entry points take no table or diagnosis type, as olderMorbidity() fixes both; only the
// classification differs between them.
ReportOutcome r_egr_morb_dx_e(core::Context& ctx, const FilterView& view) {
    return runOlder(ctx, view, Classification::SubCategory);
}
ReportOutcome r_egr_morb_cat_e(core::Context& ctx, const FilterView& view) {
    return runOlder(ctx, view, Classification::Category);
}
ReportOutcome r_egr_morb_gru_e(core::Context& ctx, const FilterView& view) {
    return runOlder(ctx, view, Classification::Group);
}
ReportOutcome r_egr_morb_cap_e(core::Context& ctx, const FilterView& view) {
    return runOlder(ctx, view, Classification::Chapter);
}

}  // namespace reports

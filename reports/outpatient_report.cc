#include "reports/outpatient_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "core/text.h"
#include "dbf/table.h"
#include "reports/caption.h"
#include "reports/per_level.h"
#include "reports/qor_tables.h"
#include "reports/source.h"
#include "reports/stored_number.h"

namespace reports {
namespace {

using core::rtrim;

struct Kind {
    char id;
    const char* ctitulo1;
    const char* ctitulo2;
    const char* heading;
};

const Kind* kindOf(const std::string& creporte) {
    static const Kind kinds[] = {
        {'A', "NUMERO DE ATENDIDOS Y ATENCIONES AL ESTABLECIMIENTO POR SEXO", "SEGÚN GRUPO ETAREO", "GRUPO ETAREO"},
        {'B', "NUMERO DE ATENDIDOS Y ATENCIONES POR SERVICIO", "SEGÚN SEXO", "UPS"},
        {'C', "NUMERO DE ATENDIDOS Y ATENCIONES AL SERVICIO POR SEXO", "SEGÚN FINANCIADORES", "FINANCIADORES"},
    };
    for (const Kind& k : kinds)
        if (creporte.size() == 1 && creporte[0] == k.id) return &k;
    return nullptr;
}

struct AgeBand {
    std::string code, desc;
    long ini = 0, fin = 0;
};

// The bands of the age-group set, in ascending `eta_cod`, each coded by two digits.
std::vector<AgeBand> ageBands(const core::TableSet& tables, const std::string& set) {
    dbf::Table t = tables.openOwn("etareo");
    const int reporte = t.fieldIndex("reporte"), cod = t.fieldIndex("eta_cod"), desc = t.fieldIndex("eta_desc"),
              ini = t.fieldIndex("eta_ed_ini"), fin = t.fieldIndex("eta_ed_fin");
    std::vector<std::pair<double, AgeBand>> found;
    t.forEach([&](const dbf::RowView& r) {
        if (!core::exactEquals(r.text(reporte), set)) return;
        const double n = r.number(cod);
        char code[16];
        std::snprintf(code, sizeof code, "%02ld", static_cast<long>(n));
        found.push_back({n, {code, rtrim(r.text(desc)), static_cast<long>(r.number(ini)), static_cast<long>(r.number(fin))}});
    });
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AgeBand> bands;
    for (auto& f : found) bands.push_back(std::move(f.second));
    return bands;
}

// Attended male and female, attentions male and female.
using Counts = std::array<int64_t, 4>;

// The attentions of one establishment code that count, by row code.
struct Group {
    std::string row;     // the stored row of one of them: the scope of a pass reads its code
    UnitCodes codes;     // its `establec` row's, blank without one
    std::vector<Counts> byCode;
    std::vector<char> has;   // the row code met an attention
};

struct RowCode {
    std::string codigo, descrip;
};

// One read of the attentions the run's period, scope and criteria admit, added up by
// establishment code and row code.
class Tally {
public:
    Tally(core::Context& ctx, ReportSource& src, const Kind& kind) : ctx_(ctx), src_(src), kind_(kind) {}

    void read(const RowFilter& periodAndScope, const RowFilter& population) {
        const dbf::Schema& s = src_.schema();
        const StoredText fichafam = StoredText::of(s, "fichafam"), sexo = StoredText::of(s, "sexo"),
                         cod_estab = StoredText::of(s, "cod_estab"),
                         type = StoredText::of(s, kind_.id == 'A' ? "establec" : "servicio");
        const AttentionSlots slots = AttentionSlots::of(s);
        std::optional<StoredText> code;
        if (kind_.id == 'B') code = StoredText::of(s, "cod_servsa");
        if (kind_.id == 'C') code = StoredText::of(s, "cod_fina");
        const int edadField = src_.column("edad");
        const StoredText edad = StoredText::of(s, "edad");
        std::vector<AgeBand> bands;
        if (kind_.id == 'A') {
            bands = ageBands(ctx_.tables, ctx_.session.vm._vmgrupoetareo);
            for (const AgeBand& b : bands) codes_.push_back({b.code, b.desc});
        }
        if (kind_.id == 'C') financia_ = RelatedTable::read(ctx_.tables, "financia", "financia");

        const size_t all = src_.table().recordCount();
        const size_t length = static_cast<size_t>(src_.table().recordLength());
        size_t visited = 0;
        int lastGroup = -1;
        std::string lastEstab;
        int lastCode = -1;
        std::string lastCodeText;
        src_.table().forEach([&](const dbf::RowView& r) {
            const char* row = r.data();
            if (!periodAndScope.test(row)) return;
            if (++visited % 2000 == 0) {
                char b[96];
                std::snprintf(b, sizeof b, "- Contabilizando registros: %8zu de %8zu registros.", visited, all);
                ctx_.ui.status(b, -1);
            }
            const std::string_view ficha = storedBytes(fichafam, row).substr(0, 3);
            if (ficha == "APP" || ficha == "AMS" || ficha == "AAA") return;
            char text[6 * 11];
            size_t n = 0;
            for (const AttentionSlots::Slot& slot : slots.each) {
                for (const StoredText* c : {&slot.diagnost, &slot.codigo, &slot.labconf}) {
                    const std::string_view b = storedBytes(*c, row);
                    const size_t room = std::min(b.size(), sizeof text - n - 1);
                    std::copy_n(b.data(), room, text + n);
                    n += room;
                }
                text[n++] = ',';
            }
            const std::string_view joined(text, n);
            if (joined.find("99344 ") != std::string_view::npos || joined.find("AE ") != std::string_view::npos) return;
            const std::string_view attendance = type.get(row);
            if (attendance != "N" && attendance != "C" && attendance != "R") return;
            if (!population.test(row)) return;

            int at;
            if (kind_.id == 'A') {
                const long age = wholeNumber(edad, r, edadField);
                at = -1;
                for (size_t i = 0; i < bands.size() && at < 0; ++i)
                    if (bands[i].ini <= age && age <= bands[i].fin) at = static_cast<int>(i);
                if (at < 0) {
                    char b[16];
                    std::snprintf(b, sizeof b, "%10ld", age);
                    ctx_.ui.status(b, -1);
                    return;
                }
            } else {
                const std::string_view c = code->get(row);
                if (lastCode < 0 || c != lastCodeText) {
                    lastCode = codeOf(c, row);
                    lastCodeText = c;
                }
                at = lastCode;
            }

            const std::string_view estab = cod_estab.get(row);
            if (lastGroup < 0 || estab != lastEstab) {
                lastGroup = groupOf(estab, row, length);
                lastEstab = estab;
            }
            Group& g = groups_[static_cast<size_t>(lastGroup)];
            if (g.byCode.size() <= static_cast<size_t>(at)) {
                g.byCode.resize(codes_.size());
                g.has.resize(codes_.size());
            }
            Counts& counts = g.byCode[static_cast<size_t>(at)];
            g.has[static_cast<size_t>(at)] = 1;
            const bool male = sexo.get(row) == "M";
            if (attendance != "C") ++counts[male ? 0 : 1];
            ++counts[male ? 2 : 3];
        });
    }

    // The work-table rows of a pass: per unit of the establishments its scope admits, the
    // unit's total row, then a detail row per row code its attentions met.
    std::vector<dbf::Record> rows(int cpresenta, const RowFilter& scope, const WorkTable& trabajo) const {
        struct Unit {
            UnitCodes codes;
            std::vector<Counts> byCode;
            std::vector<char> has;
        };
        std::map<std::string, Unit> units;
        for (const Group& g : groups_) {
            if (!scope.test(g.row.data())) continue;
            auto [it, added] = units.try_emplace(unitKey(cpresenta, g.codes));
            Unit& u = it->second;
            if (added) u.codes = g.codes;
            u.byCode.resize(codes_.size());
            u.has.resize(codes_.size());
            for (size_t c = 0; c < g.byCode.size(); ++c) {
                if (!g.has[c]) continue;
                u.has[c] = 1;
                for (size_t k = 0; k < 4; ++k) u.byCode[c][k] += g.byCode[c][k];
            }
        }
        std::vector<dbf::Record> out;
        auto row = [&](const Unit& u, const std::string& codigo, const std::string& descrip, const Counts& c) {
            dbf::Record r = trabajo.blankRecord();
            RegNiveles(cpresenta, u.codes, r);
            r["codigo"] = core::padRight(core::utf8Substr(codigo, 0, 6), 6);
            r["descrip"] = std::string(core::utf8Substr(descrip, 0, 100));
            r["col01"] = static_cast<double>(c[0] + c[1]);
            r["col02"] = static_cast<double>(c[0]);
            r["col03"] = static_cast<double>(c[1]);
            r["col04"] = static_cast<double>(c[2] + c[3]);
            r["col05"] = static_cast<double>(c[2]);
            r["col06"] = static_cast<double>(c[3]);
            out.push_back(std::move(r));
        };
        for (const auto& [key, u] : units) {
            Counts total{};
            bool any = false;
            for (size_t c = 0; c < u.byCode.size(); ++c)
                if (u.has[c]) {
                    any = true;
                    for (size_t k = 0; k < 4; ++k) total[k] += u.byCode[c][k];
                }
            if (!any) continue;
            // The total row goes first: a detail row with a blank code stays apart from it.
            row(u, "", "TOTAL GENERAL ...", total);
            for (size_t c = 0; c < u.byCode.size(); ++c)
                if (u.has[c]) row(u, codes_[c].codigo, codes_[c].descrip, u.byCode[c]);
        }
        return out;
    }

private:
    core::Context& ctx_;
    ReportSource& src_;
    const Kind& kind_;
    std::vector<RowCode> codes_;
    std::unordered_map<std::string, int> codeIndex_;
    std::vector<Group> groups_;
    std::unordered_map<std::string, int> groupIndex_;
    RelatedTable financia_;

    int codeOf(std::string_view code, const char* row) {
        auto [it, added] = codeIndex_.try_emplace(std::string(code), static_cast<int>(codes_.size()));
        if (added) {
            std::string descrip;
            if (kind_.id == 'B') {
                if (const dbf::Record* u = src_.tablaups(row)) descrip = rtrim(u->text("desc_servs"));
            } else if (const int f = financia_.findRaw(code, src_.schema().codePage()); f >= 0) {
                descrip = rtrim(financia_.row(static_cast<size_t>(f)).text("desfina"));
            }
            const std::string codigo = dbf::decode(src_.schema().codePage(), code);
            codes_.push_back({codigo, descrip});
        }
        return it->second;
    }

    int groupOf(std::string_view estab, const char* row, size_t length) {
        auto [it, added] = groupIndex_.try_emplace(std::string(estab), static_cast<int>(groups_.size()));
        if (added) {
            Group g;
            g.row.assign(row, length);
            if (const dbf::Record* e = src_.establec(row))
                g.codes = {e->text("cod_disa"), e->text("cod_red"), e->text("cod_mic"), e->text("cod_estab"),
                           e->text("cod_dpto"), e->text("cod_prov"), e->text("cod_dist")};
            groups_.push_back(std::move(g));
        }
        return it->second;
    }
};

std::vector<LevelColumn> columnsOf(const Kind& kind) {
    return {{"descrip", kind.heading, 50, false}, {"col01", "TOTAL", 10, false}, {"col02", "MASCULINO", 10, false},
            {"col03", "FEMENINO", 10, false},     {"col04", "TOTAL", 10, false}, {"col05", "MASCULINO", 10, false},
            {"col06", "FEMENINO", 10, false}};
}

std::vector<dbf::Field> workFields() {
    std::vector<dbf::Field> f = {dbf::Field::character("codigo", 6), dbf::Field::character("descrip", 100)};
    for (int i = 1; i <= 6; ++i) f.push_back(dbf::Field::numeric("col0" + std::to_string(i), 10));
    return f;
}

}  // namespace

ReportOutcome r_gene11(core::Context& ctx, const FilterView& view, const std::string& creporte) {
    ReportSource ladata(ctx.tables, kAttentions);
    ctx.ui.status("Abriendo aplicación Excel.", -1);
    PerLevelRun run(ctx);
    run.ccriterio = f_DescCriterio(ctx.session.vm, view);
    run.ExcelHead_Adicionales = [](workbook::Sheet& s) {
        workbook::Format centred;
        centred.horizontal = workbook::HAlign::Center;
        s.format("A7:G7", centred);
        s.setText("B7", "ATENDIDOS");
        s.setText("E7", "ATENCIONES");
        s.merge("B7:D7");
        s.merge("E7:G7");
    };
    run.establishmentName = [&ladata](const std::string& code) {
        const dbf::Record* e = ladata.qor()->establec.get(code);
        return e ? rtrim(e->text("desc_estab")) : std::string();
    };
    ctx.ui.status("Preparando la tabla del reporte", -1);

    const Kind* kind = kindOf(creporte);
    std::optional<Tally> tally;
    if (kind) {
        try {
            // `SetFilterX` of the widest pass and `f_Validado`: every later pass selects
            // among these attentions.
            const RecordFilter criteria = FilterCad(ctx.session);
            const RowFilter periodAndScope = ladata.compile(criteria.periodAndScope());
            const RowFilter population = ladata.compile(criteria.population());
            tally.emplace(ctx, ladata, *kind);
            tally->read(periodAndScope, population);
        } catch (const UnsupportedCriterion& e) {
            ctx.ui.message(e.what(), "QOR Reportes v4", core::Icon::Stop);
            ReportOutcome out;
            out.end = ReportEnd::NotShown;
            return out;
        }
    }

    ProcesosPorNivel(ctx.session, [&](int cpresenta) {
        if (!kind) return;
        run.ctitulo1 = kind->ctitulo1;
        run.ctitulo2 = kind->ctitulo2;
        // The scope as the pass stands (narrowed for the extra passes), read on the code
        // of each establishment: the attentions were read within the period already.
        RecordFilter scope = FilterCad(ctx.session).periodAndScope();
        scope.period.reset();
        WorkTable trabajo(ctx, workFields());
        trabajo.append(tally->rows(cpresenta, ladata.compile(scope), trabajo));
        trabajo.order(cpresenta);
        SendExcel(run, {cpresenta, &trabajo, columnsOf(*kind)});
    });
    ctx.ui.status("Listo....", -1);
    return showWorkbook(run, "r_gene11");
}

}  // namespace reports

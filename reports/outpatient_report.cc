#include "reports/outpatient_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/text.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "reports/caption.h"
#include "reports/key_memo.h"
#include "reports/per_level.h"
#include "reports/qor_tables.h"
#include "reports/short_keys.h"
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

// The one character a text column holds (its stored bytes trimmed of trailing blanks),
// 0 for a blank, null or longer text.
char soleChar(const StoredText& c, const char* row) {
    const std::string_view bytes = storedBytes(c, row);
    if (bytes.empty() || bytes[0] == ' ') return 0;
    for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i] != ' ') return 0;
    return bytes[0];
}

// Whether the bytes hold the pattern somewhere, compared a character at a time: the
// texts are a few bytes long, too short for a search to pay.
bool holds(const char* bytes, size_t length, std::string_view pattern) {
    for (size_t at = 0; at + pattern.size() <= length; ++at) {
        size_t i = 0;
        while (i < pattern.size() && bytes[at + i] == pattern[i]) ++i;
        if (i == pattern.size()) return true;
    }
    return false;
}

// Whether `span` bytes (18 at least) may hold "99344 " or "AE ": each ends in "44" or
// "AE" and a blank, looked for sixteen places at a time.
bool mayHoldExclusion(const char* bytes, size_t span) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const auto load = [](const char* p) {
        Bytes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    for (size_t at = 0;; at += 16) {
        if (at + 18 > span) at = span - 18;
        const Bytes c = load(bytes + at), next = load(bytes + at + 1), last = load(bytes + at + 2);
        const auto found = (((c == 'A') & (next == 'E')) | ((c == '4') & (next == '4'))) & (last == ' ');
        uint64_t words[2];
        std::memcpy(words, &found, sizeof words);
        if (words[0] | words[1]) return true;
        if (at + 18 >= span) return false;
    }
}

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

// What a range of attentions read on a thread adds up: its row codes and establishment
// codes in the order it met them (with the stored row of the first attention of each),
// the counts by both, the attentions read in the period and scope, and the ages no band
// holds (after how many of those attentions).
struct Part {
    struct Met {
        std::string key;
        std::string row;
    };
    std::vector<Met> codes, groups;
    std::vector<std::vector<Counts>> counts;   // by group, then code
    std::vector<std::vector<char>> has;         // the code met an attention of the group
    size_t visited = 0;
    std::vector<std::pair<size_t, long>> ages;
    // What the range's tests and look-ups remember of its rows before.
    RowFilter::Memo periodAndScope, population;
    KeyMemo<int> groupOf;
    // Where both filters' related terms read the establishment table by the code: each
    // code met, its row there and its group once an attention of it counts.
    struct Establishment {
        bool inScope, inPopulation;   // what both filters' terms on its row say
        int group = -1;
    };
    KeyMemo<int> establishmentOf;
    std::vector<Establishment> establishments;

    int code(std::string_view key, const char* row, size_t length) { return met(codes, codeIndex, key, row, length); }
    int group(std::string_view key, const char* row, size_t length) {
        const int g = met(groups, groupIndex, key, row, length);
        if (counts.size() < groups.size()) {
            counts.resize(groups.size());
            has.resize(groups.size());
        }
        return g;
    }
    Counts& count(int g, int c) {
        std::vector<Counts>& byCode = counts[static_cast<size_t>(g)];
        std::vector<char>& seen = has[static_cast<size_t>(g)];
        if (byCode.size() <= static_cast<size_t>(c)) {
            byCode.resize(static_cast<size_t>(c) + 1);
            seen.resize(static_cast<size_t>(c) + 1);
        }
        seen[static_cast<size_t>(c)] = 1;
        return byCode[static_cast<size_t>(c)];
    }

private:
    // The keys met by their numbers: codes in words, any longer in a map.
    struct Index {
        ShortKeys codes;
        std::unordered_map<std::string, int> longer;
    };
    Index codeIndex, groupIndex;

    static int met(std::vector<Met>& list, Index& index, std::string_view key, const char* row, size_t length) {
        const int next = static_cast<int>(list.size());
        const int at = key.size() <= ShortKeys::kLongest ? index.codes.add(key, next)
                                                          : index.longer.try_emplace(std::string(key), next).first->second;
        if (at == next) list.push_back({std::string(key), std::string(row, length)});
        return at;
    }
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

        // The attentions are read on the scan's threads, each range of rows into a tally of
        // its own (its row codes and establishments numbered in the order it met them);
        // then the ranges are taken in record order, so that the codes and establishments
        // get their numbers, and the messages are said, as one read in record order gives
        // them.
        const size_t all = src_.table().recordCount();
        const size_t length = static_cast<size_t>(src_.table().recordLength());
        // An attention of the code 99344 or of "AE" in some slot (its three fields one
        // after another) does not count. Where a slot's fields lie one after another in
        // the row, as they do, its bytes are read in place.
        // Where the six slots lie one after another in the row, each of its three fields
        // one after another, as they do, the slots' bytes are searched in place, a match
        // counting only inside one slot.
        const int first = slots.each[0].diagnost.offset;
        const int width = slots.each[0].diagnost.length + slots.each[0].codigo.length + slots.each[0].labconf.length;
        bool inPlace = width <= 10 && 6 * width >= 18;
        for (size_t i = 0; i < slots.each.size(); ++i) {
            const AttentionSlots::Slot& slot = slots.each[i];
            inPlace = inPlace && slot.diagnost.nullByte < 0 && slot.codigo.nullByte < 0 && slot.labconf.nullByte < 0 &&
                      slot.diagnost.offset == first + static_cast<int>(i) * width &&
                      slot.codigo.offset == slot.diagnost.offset + slot.diagnost.length &&
                      slot.labconf.offset == slot.codigo.offset + slot.codigo.length &&
                      slot.labconf.offset + slot.labconf.length == slot.diagnost.offset + width;
        }
        const auto excluded = [&slots, inPlace, first, width](const char* row) {
            if (inPlace) {
                if (!mayHoldExclusion(row + first, static_cast<size_t>(6 * width))) return false;
                for (int i = 0; i < 6; ++i) {
                    const char* slot = row + first + i * width;
                    if (holds(slot, static_cast<size_t>(width), "99344 ") || holds(slot, static_cast<size_t>(width), "AE "))
                        return true;
                }
                return false;
            }
            char text[6 * 11];
            size_t n = 0;
            for (const AttentionSlots::Slot& slot : slots.each) {
                for (const StoredText* c : {&slot.diagnost, &slot.codigo, &slot.labconf}) {
                    const std::string_view bytes = storedBytes(*c, row);
                    const size_t room = std::min(bytes.size(), sizeof text - n - 1);
                    std::copy_n(bytes.data(), room, text + n);
                    n += room;
                }
                text[n++] = ',';
            }
            const std::string_view joined(text, n);
            return joined.find("99344 ") != std::string_view::npos || joined.find("AE ") != std::string_view::npos;
        };
        const bool groupByBytes = KeyMemo<int>::fits(cod_estab.length);
        // The terms on the establishment table worked out once per establishment when both
        // filters read it by the attention's code alone.
        const RelatedTable* establec = src_.qor() ? &src_.qor()->establec : nullptr;
        std::optional<std::vector<char>> scopeByRow, populationByRow;
        if (groupByBytes && establec) {
            scopeByRow = periodAndScope.relatedByRow(*establec, cod_estab);
            if (scopeByRow) populationByRow = population.relatedByRow(*establec, cod_estab);
        }
        const bool byEstablishment = scopeByRow && populationByRow;
        // The first band that holds an age; worked out before for each age a three-digit
        // column holds.
        const auto bandFor = [&bands](long age) {
            for (size_t i = 0; i < bands.size(); ++i)
                if (bands[i].ini <= age && age <= bands[i].fin) return static_cast<int>(i);
            return -1;
        };
        std::vector<int> bandOf(1000);
        for (size_t age = 0; age < bandOf.size(); ++age) bandOf[age] = bandFor(static_cast<long>(age));
        const dbf::CodePage cp = s.codePage();
        const dbf::Scan scan(src_.table());
        const std::shared_ptr<const dbf::Schema>& schema = scan.schemaPtr();
        std::vector<Part> parts = scan.each<Part>([&](Part& b, const dbf::Row& stored) __attribute__((always_inline)) {
            const char* row = stored.data();
            Part::Establishment* e = nullptr;
            bool inScope;
            if (byEstablishment && !cod_estab.isNull(row)) {
                if (!periodAndScope.ownTermsPass(row)) return;
                const int at = b.establishmentOf.get(row + cod_estab.offset, cod_estab.length, [&] {
                    const int found = establec->findRaw(cod_estab.get(row), cp);
                    const size_t r = found < 0 ? establec->size() : static_cast<size_t>(found);
                    b.establishments.push_back({(*scopeByRow)[r] != 0, (*populationByRow)[r] != 0});
                    return static_cast<int>(b.establishments.size()) - 1;
                });
                e = &b.establishments[static_cast<size_t>(at)];
                inScope = e->inScope;
            } else {
                inScope = periodAndScope.test(row, b.periodAndScope);
            }
            b.visited += inScope;
            // The scope's, the family file's and the attendance's tests taken together, with
            // one branch where rows of each kind come in no order; the slots' search last.
            const std::string_view ficha = storedBytes(fichafam, row).substr(0, 3);
            const bool family = (ficha.size() == 3) & (ficha[0] == 'A') &
                                (((ficha[1] == 'P') & (ficha[2] == 'P')) | ((ficha[1] == 'M') & (ficha[2] == 'S')) |
                                 ((ficha[1] == 'A') & (ficha[2] == 'A')));
            const char kindOfAttendance = soleChar(type, row);
            const bool attended = (kindOfAttendance == 'N') | (kindOfAttendance == 'C') | (kindOfAttendance == 'R');
            if (!inScope | family | !attended) return;
            if (e ? !(e->inPopulation && population.ownTermsPass(row)) : !population.test(row, b.population)) return;
            if (excluded(row)) return;

            int at;
            if (kind_.id == 'A') {
                const long age = wholeNumber(edad, dbf::RowView(schema, row, stored.recno()), edadField);
                at = age >= 0 && age < static_cast<long>(bandOf.size()) ? bandOf[static_cast<size_t>(age)] : bandFor(age);
                if (at < 0) {
                    b.ages.push_back({b.visited, age});
                    return;
                }
            } else {
                at = b.code(code->get(row), row, length);
            }
            int group;
            if (e) {
                if (e->group < 0) e->group = b.group(cod_estab.get(row), row, length);
                group = e->group;
            } else {
                group = groupByBytes && !cod_estab.isNull(row)
                            ? b.groupOf.get(row + cod_estab.offset, cod_estab.length,
                                            [&] { return b.group(cod_estab.get(row), row, length); })
                            : b.group(cod_estab.get(row), row, length);
            }
            Counts& counts = b.count(group, at);
            const bool male = soleChar(sexo, row) == 'M';
            if (kindOfAttendance != 'C') ++counts[male ? 0 : 1];
            ++counts[male ? 2 : 3];
        });

        size_t visited = 0;
        std::vector<int> codeAt, groupAt;
        for (const Part& b : parts) {
            // The messages of the range's rows: its count every 2,000 attentions read in
            // the period and scope, an age no band holds where its row was.
            auto countUpTo = [&](size_t upTo) {
                for (size_t next = (visited / 2000 + 1) * 2000; next <= upTo; next += 2000) {
                    char m[96];
                    std::snprintf(m, sizeof m, "- Contabilizando registros: %8zu de %8zu registros.", next, all);
                    ctx_.ui.status(m, -1);
                }
            };
            const size_t before = visited;
            for (const auto& [at, age] : b.ages) {
                countUpTo(before + at);
                visited = before + at;
                char m[16];
                std::snprintf(m, sizeof m, "%10ld", age);
                ctx_.ui.status(m, -1);
            }
            countUpTo(before + b.visited);
            visited = before + b.visited;

            codeAt.clear();
            for (const Part::Met& c : b.codes) codeAt.push_back(codeOf(c.key, c.row.data()));
            groupAt.clear();
            for (const Part::Met& g : b.groups) groupAt.push_back(groupOf(g.key, g.row.data(), length));
            for (size_t local = 0; local < b.counts.size(); ++local) {
                Group& g = groups_[static_cast<size_t>(groupAt[local])];
                for (size_t c = 0; c < b.counts[local].size(); ++c) {
                    if (!b.has[local][c]) continue;
                    const size_t at = kind_.id == 'A' ? c : static_cast<size_t>(codeAt[c]);
                    if (g.byCode.size() <= at) {
                        g.byCode.resize(codes_.size());
                        g.has.resize(codes_.size());
                    }
                    g.has[at] = 1;
                    for (size_t k = 0; k < 4; ++k) g.byCode[at][k] += b.counts[local][c][k];
                }
            }
        }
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

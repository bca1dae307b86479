#include "reports/immunisation.h"

#include <cstdio>

#include "core/text.h"
#include "reports/immunisation_rules.h"
#include "reports/qor_tables.h"

namespace reports {
namespace {

using core::exactEquals;
namespace im = vaccine;

const im::RuleSet& rulesFor(const core::Session& s, ImmunisationEdition e) {
    if (s.vm._vmfechafin.year <= 2013) return im::upTo2013();
    return e == ImmunisationEdition::Tree ? im::from2014() : im::olderFrom2014();
}

// The flat edition's passes: the units one level under the scope, then the smaller ones
// that belong to it directly; a department shows its provinces alone, a district its
// establishments.
std::vector<int> flatPassLevels(const core::Session& s) {
    switch (scopeLevel(s)) {
    case 6: return {level::Province};
    case 8: return {level::Establishment};
    default: return standardPassLevels(s);
    }
}

// The flat edition's listing restriction: at the directorate its networks, then its
// micro-networks outside any network, then its establishments outside both; at the
// network its micro-networks, then its establishments outside any micro-network.
bool flatAdmits(const core::Session& s, int passLevel, const Place& p, const std::string& estab) {
    const bool disa = exactEquals(p.estcdisa, s._cdisa), red = exactEquals(p.estcred, s._cred),
               mred = exactEquals(p.estcmicred, s._cmred);
    const bool noRed = exactEquals(p.estcred, "00"), noMred = exactEquals(p.estcmicred, "00");
    const bool dpto = exactEquals(p.estcdpto, s._cdpto), prov = exactEquals(p.estcprov, s._cprov),
               dist = exactEquals(p.estcdist, s._cdist);
    switch (scopeLevel(s)) {
    case 4:
        if (passLevel == level::Network) return disa && !noRed;
        if (passLevel == level::MicroNetwork) return disa && noRed && !noMred;
        return disa && noRed && noMred;
    case 3:
        if (passLevel == level::MicroNetwork) return disa && red && !noMred;
        return disa && red && noMred;
    case 2: return disa && red && mred;
    case 1: return exactEquals(p.estcests, estab);
    case 6: return dpto;
    case 7: return dpto && prov;
    case 8: return dpto && prov && dist;
    default: return true;
    }
}

// A stored whole number (the coded age): its digits after the aligning blanks; 0 when
// there are none or the field holds anything else.
int codedAge(std::string_view stored) {
    size_t i = 0;
    while (i < stored.size() && stored[i] == ' ') ++i;
    int n = 0;
    for (; i < stored.size(); ++i) {
        if (stored[i] < '0' || stored[i] > '9') return 0;
        n = n * 10 + (stored[i] - '0');
    }
    return n;
}

// The first byte of the six slots where they lie one after the other, type, code and
// marker each and never null, as the attention table keeps them; -1 for another layout.
int packedSlots(const AttentionSlots& a) {
    const int first = a.each[0].diagnost.offset;
    for (size_t n = 0; n < 6; ++n) {
        const AttentionSlots::Slot& s = a.each[n];
        const int at = first + 10 * static_cast<int>(n);
        const bool placed = s.diagnost.offset == at && s.diagnost.length == 1 && s.codigo.offset == at + 1 &&
                            s.codigo.length == 6 && s.labconf.offset == at + 7 && s.labconf.length == 3;
        if (!placed || s.diagnost.nullByte >= 0 || s.codigo.nullByte >= 0 || s.labconf.nullByte >= 0) return -1;
    }
    return first;
}

std::string countName(const char* prefix, int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%03d", prefix, i);
    return b;
}

}  // namespace

std::string immunisationTemplate(const core::Session& s, ImmunisationEdition e) {
    if (s.vm._vmfechafin.year <= 2013) return "201_Reporte_Inmunizaciones_FtoB12013";
    if (e == ImmunisationEdition::Flat) return "201_Reporte_Inmunizaciones_FtoB12014";
    const int scope = scopeLevel(s);
    const bool geographic = scope >= 6 || (scope == 5 && exactEquals(s._cnivelactual, "G"));
    return geographic ? "201_Reporte_Inmunizaciones_FtoB1B2(Ubigeo)_2015"
                      : "201_Reporte_Inmunizaciones_FtoB1B2(Administrativo)_2015";
}

Places qorPlaces(const ReportSource& src) {
    const QorTables* qor = src.qor();
    if (!qor) throw dbf::Error(dbf::ErrorCode::NoSuchField, "", "La tabla no es la de atenciones de consulta externa");
    return tablePlaces(src, qor->establec,
                       {"cod_estab", 9, "desc_estab", "cod_disa", "cod_red", "cod_mic", "cod_dpto", "cod_prov", "cod_dist"},
                       "cod_estab");
}

UnitRowReport immunisation(const core::Session& s, ImmunisationEdition e) {
    const bool tree = e == ImmunisationEdition::Tree;
    const im::RuleSet& rules = rulesFor(s, e);
    const int scope = scopeLevel(s);
    const std::string estab = qorEstablishment(s._ccodestab).value_or(std::string());

    UnitRowReport r;
    r.program = tree ? "programa1" : "1_2";
    r.table = kAttentions;
    r.templateName = immunisationTemplate(s, e);
    r.countColumns = tree ? 204 : 135;
    r.countPrefix = tree ? "co" : "col";
    r.places = qorPlaces;
    r.threads = 0;   // the rules and the features touch nothing but the record and its rows

    // The tree lists its first pass from the attentions (under the criteria at the
    // national level, every record of the scope below it) and every later pass from the
    // records it counts; the flat list lists every pass as the first.
    const ListFrom first = scope == level::National ? ListFrom::Source : ListFrom::OnFile;
    const std::vector<int> levels = tree ? standardPassLevels(s) : flatPassLevels(s);
    for (size_t i = 0; i < levels.size(); ++i)
        r.passes.push_back(Pass{levels[i], tree && i > 0 ? ListFrom::Counted : first});
    const core::Session* session = &s;
    if (tree) {
        r.admits = [session, scope, estab](int passLevel, const Place& p) {
            if (passLevel == level::Establishment && scope == level::Establishment)
                return exactEquals(p.estcests, estab);
            return listingAdmits(passLevel, *session, p);
        };
        // The attentions with a vaccine code in some slot, as the prefiltered copy holds them.
        r.countable = [](const ReportSource& src) {
            const AttentionSlots slots = AttentionSlots::of(src.schema());
            if (const int packed = packedSlots(slots); packed >= 0)
                return std::function<bool(const dbf::RowView&)>([packed](const dbf::RowView& row) {
                    for (int n = 0; n < 6; ++n)
                        if (im::copiedCode(std::string_view(row.data() + packed + 10 * n + 1, 6))) return true;
                    return false;
                });
            return std::function<bool(const dbf::RowView&)>([slots](const dbf::RowView& row) {
                for (const AttentionSlots::Slot& slot : slots.each)
                    if (im::copiedCode(storedBytes(slot.codigo, row.data()))) return true;
                return false;
            });
        };
        r.row = [](const ListedUnit& u) -> std::optional<RowTexts> {
            if (u.level != level::Establishment) return RowTexts{"_" + u.key, u.description, {}};
            // Under a directorate or a network an establishment met by a record nests
            // under its micro-network.
            const bool nested = (u.scope == level::Directorate || u.scope == level::Network) && u.counted;
            return RowTexts{nested ? u.countedBy->nestedCode() : "_" + u.key, "_____" + u.listedBy->esttdscl, {}};
        };
        r.sortTo = 208;   // GZ
    } else {
        r.admits = [session, estab](int passLevel, const Place& p) { return flatAdmits(*session, passLevel, p, estab); };
        r.row = [](const ListedUnit& u) -> std::optional<RowTexts> {
            return RowTexts{"_" + u.key, u.level == level::Establishment ? u.listedBy->esttdscl : u.name, {}};
        };
        r.trimTexts = true;
    }

    const dbf::Date periodEnd = s.vm._vmfechafin;
    r.counter = [&rules, periodEnd](const ReportSource& src, const UnitRun&) {
        const AttentionSlots slots = AttentionSlots::of(src.schema());
        const StoredText edad = StoredText::of(src.schema(), "edad");
        const StoredText sexo = StoredText::of(src.schema(), "sexo");
        const int packed = packedSlots(slots);
        auto counting = std::make_shared<const im::Counting>(rules, periodEnd);
        return Counter([slots, packed, edad, sexo, counting](const dbf::RowView& rec, const Place&, const CountTargets& to) {
            const int age = codedAge(storedBytes(edad, rec.data()));
            const std::string_view sex = storedBytes(sexo, rec.data());
            if (packed >= 0) return counting->count(im::features(rec.data() + packed, age, sex), to.row);
            std::array<im::SlotBytes, 6> bytes;
            for (size_t n = 0; n < 6; ++n) {
                const AttentionSlots::Slot& s = slots.each[n];
                bytes[n] = {storedBytes(s.diagnost, rec.data()), storedBytes(s.codigo, rec.data()),
                            storedBytes(s.labconf, rec.data())};
            }
            counting->count(im::features(bytes, age, sex), to.row);
        });
    };

    r.headerSheet = r.rowsSheet = tree ? kTreeSheet : kFlatSheet;
    r.header = [](const ReportRun& run) {
        const core::Session& se = run.ctx.session;
        std::vector<HeaderCell> h;
        for (const char* c : {"C6", "AO6", "DG6"}) h.push_back(HeaderCell::at(c, se._cperiodo));
        for (const char* c : {"C7", "AO7", "DG7"}) h.push_back(HeaderCell::at(c, se._centinombre));
        for (const char* c : {"A9", "AI9", "CZ9"}) h.push_back(HeaderCell::at(c, run.ccriterio));
        return h;
    };
    r.firstRow = 17;
    r.columns = {{"codigo", "codigo", 15}, {"descrip", "descrip", 15}, {"filler", "filler", 15}, {"filler", "filler", 15}};
    for (int i = 1; i <= rules.columns; ++i) r.columns.push_back({countName(r.countPrefix.c_str(), i), "-", 6});
    return r;
}

namespace {

ReportOutcome run(core::Context& ctx, const FilterView& view, ImmunisationEdition e) {
    if (ctx.session.vm._vmfechaini.year != ctx.session.vm._vmfechafin.year) {
        ctx.ui.status(kPeriodTwoYears, 10000);
        return {};
    }
    return runReport(ctx, view, unitRowDefinition(immunisation(ctx.session, e)));
}

}  // namespace

ReportOutcome programa1(core::Context& ctx, const FilterView& view) { return run(ctx, view, ImmunisationEdition::Tree); }
ReportOutcome programa1_2(core::Context& ctx, const FilterView& view) { return run(ctx, view, ImmunisationEdition::Flat); }

}  // namespace reports

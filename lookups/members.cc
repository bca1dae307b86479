/*
 * Defines the look-up windows as a list built once and searched by name. A Condition, run against
 * a snapshot and an Env, resolves columns and mode values and returns a RowTest for single rows,
 * so a missing column fails before any row is tested. Tests that read columns hold a reference to
 * the snapshot and must be dropped before it goes, as Lookup does. The helpers sameBase,
 * professional and own assemble members from these conditions, and build lists the result.
 */
#include "lookups/members.h"

#include <stdexcept>

#include "core/text.h"

namespace lookups {
namespace {

using core::exactEquals;

// --- Conditions -----------------------------------------------------------------

// The column equals a value the mode carries (an installation or scope code). A value
// the table's code page cannot hold equals no stored value.
Condition equalsEnv(std::string column, std::string Env::*value) {
    // The member pointer only names the Env field; its value is read when the condition runs, so
    // one static member serves every mode.
    return [column, value](const Snapshot& s, const Env& e) -> RowTest {
        int c = s.require(column);
        auto v = s.encode(e.*value);
        // The test has to be one that fails: an empty RowTest here would list every row.
        if (!v) return [](size_t) { return false; };
        return [&s, c, v = *v](size_t r) { return exactEquals(s.raw(r, c), v); };
    };
}

// Accepts the number 1 or the text 1 with blanks around it, so the flag column may be of either
// type; a value of another type counts as not set.
bool isOne(const dbf::Value& v) {
    if (v.isNumber()) return v.number() == 1;
    return v.isText() && core::trim(v.text()) == "1";
}

Condition active(std::string column = "estado") {
    return [column](const Snapshot& s, const Env&) -> RowTest {
        int c = s.require(column);
        return [&s, c](size_t r) { return isOne(s.value(r, c)); };
    };
}

bool oneOf(std::string_view v, std::initializer_list<std::string_view> set) {
    for (std::string_view x : set)
        if (v == x) return true;
    return false;
}

// The college code is the last two characters of the professional code, as stored.
std::string_view college(std::string_view codpsal) {
    // The text is not trimmed here. A code ending in 05 gives 05; one shorter than two characters
    // is returned whole and matches none of the two-digit colleges. The size test keeps the
    // unsigned subtraction from wrapping.
    return codpsal.size() >= 2 ? codpsal.substr(codpsal.size() - 2) : codpsal;
}

Condition colleges(std::vector<std::string> set) {
    return [set](const Snapshot& s, const Env&) -> RowTest {
        int c = s.require("codpsal");
        return [&s, c, set](size_t r) {
            std::string_view cc = college(s.raw(r, c));
            for (const std::string& x : set)
                if (cc == x) return true;
            return false;
        };
    };
}

// Builds the parts' tests once and passes a row only when all of them do. Empty conditions and
// conditions that yield no test are dropped and restrict nothing; with no parts left every row
// passes, which installationScope relies on at level 5.
Condition allOf(std::vector<Condition> parts) {
    return [parts](const Snapshot& s, const Env& e) -> RowTest {
        std::vector<RowTest> tests;
        for (const Condition& p : parts)
            if (p)
                if (RowTest t = p(s, e)) tests.push_back(std::move(t));
        return [tests](size_t r) {
            for (const RowTest& t : tests)
                if (!t(r)) return false;
            return true;
        };
    };
}

// hdx: the kind of CIE-10 code listed, by the mode of the open form.
struct CieMode {
    bool twoKinds;        // diagnoses and external causes together
    const char* tcie;
    bool noDelivery;      // leaves out O80-O84 and their sub-codes
    const char* caption;
    const char* header;
};

// The first flag that applies wins: isCpt hides the others, and isEmergencias is looked at before
// isCeMorb. With both of the latter set, kinds 1 and 2 are listed together; isCeMorb alone lists
// only kind 2. Delivery codes are left out only in emergency mode.
CieMode cieMode(const Env& e) {
    if (e.isCpt) return {false, "3", false, "Seleccionar PROCEDIMIENTOS", "Procedimiento"};
    if (e.isEmergencias) {
        if (e.isCeMorb) return {true, "1", true, "Seleccionar", "Diagnóstico y/o Causa Externa de Morb."};
        return {false, "1", true, "Seleccionar DIAGNÓSTICO de la Emergencia", "Diagnóstico"};
    }
    if (e.isCeMorb) return {false, "2", false, "Seleccionar Causa Externa de Morbilidad", "Causa Externa de Morb."};
    return {false, "1", false, "Seleccionar DIAGNÓSTICO", "Diagnóstio"};
}

RowTest cieBase(const Snapshot& s, const Env& e) {
    int codigo = s.require("codigo"), tcie = s.require("tcie"), estado = s.require("estado");
    // The mode comes from the same function that gives hdx its caption, so title and rows agree;
    // the test keeps a copy of it.
    CieMode m = cieMode(e);
    return [&s, codigo, tcie, estado, m](size_t r) {
        if (!exactEquals(s.raw(r, estado), "A")) return false;
        std::string_view t = s.raw(r, tcie);
        if (!(exactEquals(t, m.tcie) || (m.twoKinds && exactEquals(t, "2")))) return false;
        if (m.noDelivery) {
            // Comparing three characters covers the sub-codes: O800 is cut to O80 and left out,
            // O849 to O84 likewise, while O85 stays. A shorter code is taken whole.
            std::string_view cat = s.raw(r, codigo).substr(0, 3);
            if (cat >= "O80" && cat <= "O84") return false;
        }
        return true;
    };
}

RowTest upsBase(const Snapshot& s, const Env& e) {
    int codups = s.require("codups"), estado = s.require("estado");
    // isDesUps turns the emergency restriction off. In emergency mode only codes beginning with 23
    // pass, otherwise those beginning with 24 or 25, so the two lists never overlap.
    bool emergency = e.isEmergencias && !e.isDesUps;
    return [&s, codups, estado, emergency](size_t r) {
        if (!isOne(s.value(r, estado))) return false;
        std::string_view p = s.raw(r, codups).substr(0, 2);
        return emergency ? p == "23" : oneOf(p, {"24", "25"});
    };
}

// hdist: the report scope's province while the report filters are shown, unless an
// entry form opened the window.
RowTest distBase(const Snapshot& s, const Env& e) {
    // The empty test stands for no restriction: Lookup then lists every district.
    if (e.fromEntryForm || !e.isFiltros) return {};
    return allOf({equalsEnv("cod_dpto", &Env::_cdpto), equalsEnv("cod_prov", &Env::_cprov)})(s, e);
}

// The entry forms list the active professionals of the establishment of the open form.
Condition activeProfessionals(std::vector<std::string> set) {
    Condition stillThere = [](const Snapshot& s, const Env& e) -> RowTest {
        int c = s.require("fecha_baja");
        dbf::Date today = e.today;
        return [&s, c, today](size_t r) {
            dbf::Date d = s.value(r, c).date();
            // A leaving date of today already drops the professional; a later one, or none, keeps
            // the row.
            return d.empty() || d > today;
        };
    };
    // The establishment compared is g_crenipress_activo, that of the open form, whereas
    // registryBase compares with g_crenipress, that of the installation.
    return allOf({colleges(std::move(set)), stillThere, equalsEnv("cod_2000", &Env::g_crenipress_activo)});
}

// hpersonal_m: at an establishment installation, only its own professionals.
RowTest registryBase(const Snapshot& s, const Env& e) {
    // At other levels the three colleges are listed whatever the establishment. Leaving dates are
    // not looked at in either case.
    if (core::trim(e.g_s_ambito) == "1")
        return allOf({colleges({"01", "05", "06"}), equalsEnv("cod_2000", &Env::g_crenipress)})(s, e);
    return colleges({"01", "05", "06"})(s, e);
}

// The establishments the installation's level and configuration cover.
RowTest installationScope(const Snapshot& s, const Env& e) {
    std::string level = core::trim(e.g_s_ambito);
    std::vector<Condition> parts;
    // Each level down adds one code to match: level 4 compares estcdisa alone, level 3 also
    // estcred, level 2 also estcmicred and level 1 also estcests. Level 5 or an unknown level adds
    // nothing, so every establishment passes.
    if (level == "1" || level == "2" || level == "3" || level == "4") parts.push_back(equalsEnv("estcdisa", &Env::g_ccod_disa));
    if (level == "1" || level == "2" || level == "3") parts.push_back(equalsEnv("estcred", &Env::g_ccod_red));
    if (level == "1" || level == "2") parts.push_back(equalsEnv("estcmicred", &Env::g_ccod_mred));
    if (level == "1") parts.push_back(equalsEnv("estcests", &Env::g_crenipress));
    return allOf(parts)(s, e);
}

// Level 5 counts as configured: it restricts no codes in installationScope, yet still brings the
// category test at opening.
bool installationConfigured(const Env& e) {
    std::string level = core::trim(e.g_s_ambito);
    return level.size() == 1 && level[0] >= '1' && level[0] <= '5';
}

// hestable at opening: in scope and of one of the eight categories (no category test
// when the installation has no configuration).
RowTest establishmentsAtOpening(const Snapshot& s, const Env& e) {
    RowTest scope = installationScope(s, e);
    if (!installationConfigured(e)) return scope;
    int cat = s.require("estccat");
    return [&s, cat, scope](size_t r) {
        if (scope && !scope(r)) return false;
        // oneOf compares whole texts, so trailing blanks have to go first; "I-3 " would match
        // nothing.
        std::string v = core::rtrim(s.raw(r, cat));
        return oneOf(v, {"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E"});
    };
}

// --- Views ----------------------------------------------------------------------

std::function<View(const Env&)> fixed(std::string caption, std::vector<Column> columns) {
    View v{std::move(caption), std::move(columns)};
    return [v](const Env&) { return v; };
}

Column col(std::string header, std::string field) { return {std::move(header), {std::move(field)}}; }

// build copies these lists, so members() must not be called from another file's static
// initialiser, where they may not be constructed yet.
const std::vector<Column> kEstablishmentColumns = {col("Cód.", "estcests"), col("ESTABLECIMIENTO", "esttdscl"),
                                                   col("Microred", "estmred"), col("Red", "estred"),
                                                   col("Disa", "estdisa")};
const std::vector<Column> kProfessionalColumns = {col("Cód.", "codpsal"), col("Personal", "nombre")};

// Members whose three lists are one and the same base filter.
Member sameBase(Member m, Condition base) {
    m.opening = base;
    m.emptySearch = base;
    m.textSearch = base;
    // This makes Lookup reuse the opening rows for both searches without running their conditions,
    // so giving a search another condition after this call would have no effect.
    m.oneBase = true;
    return m;
}

Member professional(std::string name, std::string caption, Condition base) {
    Member m;
    m.name = std::move(name);
    m.table = "medicos";
    m.view = fixed(std::move(caption), kProfessionalColumns);
    m.codeSearch = {"codpsal"};
    m.descSearch = "nombre";
    m.reply = {"codpsal", "nombre"};
    return sameBase(std::move(m), std::move(base));
}

// A report-filter or grouping member over a table it reads itself.
Member own(std::string name, std::string table, std::string caption, std::vector<Column> columns,
           std::vector<std::string> codeSearch, std::string descSearch, std::vector<std::string> reply) {
    // The three conditions stay empty here, so the member lists every row unless the caller sets
    // them or wraps the result in sameBase.
    Member m;
    m.name = std::move(name);
    m.table = std::move(table);
    m.ownHandle = true;
    m.view = fixed(std::move(caption), std::move(columns));
    m.codeSearch = std::move(codeSearch);
    m.descSearch = std::move(descSearch);
    m.reply = std::move(reply);
    return m;
}

// The function member() returns the first match, so a name must not be used twice. The mode is not
// known here: whatever depends on it has to sit in a Condition or a view function, which run when
// a window opens.
std::vector<Member> build() {
    std::vector<Member> all;

    // Entry-side members: a snapshot of the table the entry form has open.
    Member hetnia;
    hetnia.name = "hetnia";
    hetnia.table = "etnias";
    hetnia.view = fixed("Seleccionar ETNIA", {col("Cód.", "codetni"), col("Etnia", "desetni")});
    hetnia.codeSearch = {"codetni"};
    hetnia.descSearch = "desetni";
    hetnia.reply = {"codetni", "desetni"};
    all.push_back(hetnia);

    Member hdist;
    hdist.name = "hdist";
    hdist.table = "dist";
    hdist.view = fixed("Seleccionar DISTRITO", {col("Cód.", "ubigeo"), col("DISTRITO", "desc_dist"),
                                                col("Provincia", "desc_prov"), col("Departamento", "desc_dpto")});
    hdist.codeSearch = {"cod_dpto", "cod_prov", "cod_dist"};
    hdist.descSearch = "desc_dist";
    hdist.reply = {"cod_dpto", "desc_dpto", "cod_prov", "desc_prov", "cod_dist", "desc_dist", "ubigeo"};
    all.push_back(sameBase(hdist, distBase));

    Member hdx;
    hdx.name = "hdx";
    hdx.table = "cie10";
    hdx.view = [](const Env& e) {
        CieMode m = cieMode(e);
        return View{m.caption, {col("Cód.", "codigo"), col(m.header, "descrip")}};
    };
    hdx.codeSearch = {"codigo"};
    hdx.descSearch = "descrip";
    // The empty name adds a blank second field, so the reply has two fields like those of the
    // other code and description windows.
    hdx.reply = {"codigo", ""};
    all.push_back(sameBase(hdx, cieBase));

    Member hups;
    hups.name = "hups";
    hups.table = "ups";
    hups.view = fixed("Seleccionar UPS", {col("Cód.", "codups"), col("UPS", "desupsesp"), col("Servicio", "desups")});
    hups.codeSearch = {"codups"};
    hups.descSearch = "desupsesp";
    hups.reply = {"codups", "desupsesp"};
    all.push_back(sameBase(hups, upsBase));

    Member hestable_e;
    // No condition is set, so destinations outside the installation's scope are listed too, unlike
    // in hestable.
    hestable_e.name = "hestable_e";
    hestable_e.table = "kabmesta";
    hestable_e.view = fixed("Seleccionar ESTABLECIMIENTO destino del paciente de Emergencia", kEstablishmentColumns);
    hestable_e.codeSearch = {"estcests"};
    hestable_e.descSearch = "esttdscl";
    hestable_e.reply = {"estcests", "esttdscl"};
    all.push_back(hestable_e);

    all.push_back(professional("hpersonal", "Seleccionar PROFESIONAL DE LA SALUD", activeProfessionals({"01", "05", "06"})));
    all.push_back(professional("hpersonal_1", "Seleccionar MEDICO", activeProfessionals({"01"})));
    all.push_back(professional("hpersonal_2", "Seleccionar OBSTETRA", activeProfessionals({"05"})));
    all.push_back(professional("hpersonal_3", "Seleccionar ENFERMERA (O)", activeProfessionals({"06"})));
    // The registry's own: leavers are listed too.
    all.push_back(professional("hpersonal_m", "Seleccionar PROFESIONAL DE LA SALUD", registryBase));

    // Establishments of the installation's scope.
    Member hestable = own("hestable", "kabmesta", "Seleccionar ESTABLECIMIENTO", kEstablishmentColumns, {"estcests"},
                          "esttdscl",
                          {"estcdisa", "estdisa", "estcred", "estred", "estcmicred", "estmred", "estcests", "esttdscl"});
    // Only the opening tests the category, so an empty search can bring in establishments of other
    // categories within the scope. For the same reason oneBase must stay false here.
    hestable.opening = establishmentsAtOpening;
    hestable.emptySearch = installationScope;
    hestable.textSearch = installationScope;
    all.push_back(hestable);

    Member mestable = own("mestable", "kabmesta", "Listado de ESTABLECIMIENTO", kEstablishmentColumns, {"estcests"},
                          "esttdscl", hestable.reply);
    // Lookup::choose gives an empty reply for this member even while a row is current.
    mestable.returnsReply = false;
    mestable.showsSelect = false;
    mestable.centred = false;
    all.push_back(sameBase(mestable, installationScope));

    // CIE-10 grouping, opened by nothing.
    all.push_back(own("hcapitulo", "capitulo", "Seleccionar CAPÍTULO de Morbilidad",
                      {col("Cód.", "cod_cap"), col("NOMBRE DEL CAPÍTULO", "desc_cap")}, {"cod_cap"}, "desc_cap",
                      {"cod_cap", "desc_cap"}));
    all.push_back(sameBase(own("hgrupom", "grupo", "Seleccionar GRUPO de Morbilidad",
                               {col("Cód.", "cod_gru"), col("NOMBRE DEL GRUPO", "desc_gru")}, {"cod_gru"}, "desc_gru",
                               {"cod_gru", "desc_gru"}),
                           equalsEnv("cod_cap", &Env::_vm_fm_capitulo)));
    all.push_back(sameBase(own("hcategori", "categori", "Seleccionar CATEGORIA de Morbilidad",
                               {col("Cód.", "cod_cat"), col("NOMBRE DEL CATEGORIA", "desc_cat")}, {"cod_cat"},
                               "desc_cat", {"cod_cat", "desc_cat"}),
                           equalsEnv("cod_gru", &Env::_vm_fm_grupo)));

    // Report filters.
    all.push_back(own("hdisa", "disa", "Seleccionar DISA", {col("Cód.", "cod_disa"), col("DISA", "desc_disa")},
                      {"cod_disa"}, "desc_disa", {"cod_disa", "desc_disa"}));
    // The code is shown and searched as cod_disa and cod_red joined, but the reply hands them back
    // apart, each followed by its description.
    all.push_back(sameBase(own("hred", "red", "Seleccionar RED",
                               {Column{"Cód.", {"cod_disa", "cod_red"}}, col("RED", "desc_red"), col("Disa", "desc_disa")},
                               {"cod_disa", "cod_red"}, "desc_red", {"cod_disa", "desc_disa", "cod_red", "desc_red"}),
                           equalsEnv("cod_disa", &Env::_cdisa)));
    // The list follows both the cod_disa and the cod_red of the report scope. Lower case for
    // desc_red applies to the grid alone: choose does not pass the reply through lower.
    all.push_back(sameBase(
        own("hmicrred", "microred", "Seleccionar MICRORED",
            {Column{"Cód.", {"cod_disa", "cod_red", "cod_mic"}}, col("MICRORED", "desc_mic"),
             Column{"Red", {"desc_red"}, true}, col("Disa", "desc_disa")},
            {"cod_disa", "cod_red", "cod_mic"}, "desc_mic",
            {"cod_disa", "desc_disa", "cod_red", "desc_red", "cod_mic", "desc_mic"}),
        allOf({equalsEnv("cod_disa", &Env::_cdisa), equalsEnv("cod_red", &Env::_cred)})));
    all.push_back(own("hdpto", "dpto", "Seleccionar DEPARTAMENTO",
                      {col("Cód.", "cod_dpto"), col("DEPARTAMENTO", "desc_dpto")}, {"cod_dpto"}, "desc_dpto",
                      {"cod_dpto", "desc_dpto"}));
    all.push_back(sameBase(own("hprov", "prov", "Seleccionar PROVINCIA",
                               {Column{"Cod.", {"cod_dpto", "cod_prov"}}, col("PROVINCIA", "desc_prov"),
                                col("Departamento", "desc_dpto")},
                               {"cod_dpto", "cod_prov"}, "desc_prov", {"cod_dpto", "desc_dpto", "cod_prov", "desc_prov"}),
                           equalsEnv("cod_dpto", &Env::_cdpto)));

    Member hups_f = own("hups_f", "ups", "Seleccionar UPS",
                        {col("Cód.", "codups"), col("UPS", "desupsesp"), col("Servicio", "desups")}, {"codups"},
                        "desupsesp", {"codups", "desupsesp"});
    // Inactive rows are hidden only while a text is searched; the opening and an empty search list
    // them too.
    hups_f.textSearch = active();
    all.push_back(hups_f);

    // With no code columns, Lookup::contains tests the description alone, so a typed code finds
    // nothing unless a description holds it.
    all.push_back(own("hgrupoprofesional", "profesio", "Seleccionar GRUPO PROFESIONAL",
                      {col("Cód.", "cod_prof"), col("Grupo Profesional", "desc_prof")}, {}, "desc_prof",
                      {"cod_prof", "desc_prof"}));

    Member hpersonal_f = own("hpersonal_f", "medicos", "Seleccionar PERSONAL MEDICO", kProfessionalColumns,
                             {"codpsal"}, "nombre", {"codpsal", "nombre"});
    // The opening has no condition and lists every professional; the first search, even an empty
    // one, narrows the list to the three colleges.
    hpersonal_f.emptySearch = colleges({"01", "05", "06"});
    hpersonal_f.textSearch = hpersonal_f.emptySearch;
    all.push_back(hpersonal_f);

    all.push_back(sameBase(own("hfinanciador", "financia", "Seleccionar FINANCIADOR",
                               {col("Cód.", "financia"), col("Financiador", "desfina")}, {"financia"}, "desfina",
                               {"financia", "desfina"}),
                           active()));
    all.push_back(own("hgrupoetnico", "etnias_grp", "Seleccionar GRUPO ETNICO",
                      {col("Cód.", "codgen"), col("Grupo Etnico", "pertetnia")}, {"codgen"}, "pertetnia",
                      {"codgen", "pertetnia"}));
    all.push_back(own("hetnia_f", "etnias", "Seleccionar ETNIA", {col("Cód.", "codetni"), col("Etnia", "desetni")},
                      {"codetni"}, "desetni", {"codetni", "desetni"}));
    return all;
}

}  // namespace

const std::vector<Member>& members() {
    // Built at the first call and never changed, so the references handed out stay valid for the
    // pointer a Lookup keeps.
    static const std::vector<Member> all = build();
    return all;
}

const Member& member(std::string_view name) {
    for (const Member& m : members())
        if (m.name == name) return m;
    throw std::out_of_range("no existe la ventana de búsqueda " + std::string(name));
}

}  // namespace lookups

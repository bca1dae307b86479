/*
 * Corrects discharge and emergency records in memory. A dbf::Record is read into a plain struct by
 * dischargeFields() or emergencyFields(), changed by applyDischargeRules() or
 * applyEmergencyRules(), and written back by the matching store function; one list of columns per
 * kind drives both directions. The rules look up establishments in an EstablishmentPlaces, filled
 * beforehand from the master table. Their order matters: codes are shaped before diagnoses are
 * moved by first letter, and a discharge location is refilled before it is split. Texts are
 * right-trimmed on reading, so the rules can take an empty string as a blank column.
 */
#include "shell/record_rules.h"

#include <cmath>
#include <utility>

#include "core/dates.h"
#include "core/text.h"
#include "shell/code_rules.h"

namespace shell {
namespace {

void assignTrimmedRight(std::string& to, std::string_view s) { to.assign(core::rtrimView(s)); }

bool beginsWithAny(const std::string& v, std::string_view letters) {
    return !v.empty() && letters.find(v[0]) != std::string_view::npos;
}

// A diagnosis in slot 1 or 2 that begins with one of `letters` goes to the same slot
// of `target`, only when that slot is empty.
bool moveFirstTwo(std::array<std::string, 4>& coddiag, std::string* target0, std::string* target1,
                  std::string_view letters) {
    // Stays true when there is nothing to move; false tells that at least one diagnosis was left
    // where it was because its place was taken.
    bool allMoved = true;
    std::string* target[2] = {target0, target1};
    for (int i = 0; i < 2; ++i) {
        if (!beginsWithAny(coddiag[i], letters)) continue;
        if (!target[i]->empty()) {
            allMoved = false;
            continue;
        }
        *target[i] = std::move(coddiag[i]);
        // A moved-from string has no guaranteed content, and the slot has to read as empty.
        coddiag[i].clear();
    }
    return allMoved;
}

void refillPlace(DischargeFields& f, const EstablishmentPlace& m) {
    // Joined first and trimmed after, so a part padded with blanks in the middle keeps the later
    // digits in their places.
    f.e_ubig = core::rtrim(m.dpto + m.prov + m.dist);
    f.e_cdpto = core::rtrim(m.dpto);
    f.e_cprov = core::rtrim(m.prov);
    f.e_cdist = core::rtrim(m.dist);
    f.cod_disa = core::rtrim(m.disa);
    f.cod_red = core::rtrim(m.red);
    f.cod_mred = core::rtrim(m.mred);
}

std::string textOf(const dbf::Value& v) {
    if (v.isText()) return core::rtrim(v.text());
    if (v.isNumber()) return core::formatNumber(v.number(), 0);
    return {};
}

dbf::Date dateOf(const dbf::Value& v) { return v.isDateTime() ? v.dateTime().date : v.date(); }

// Each column carries an accessor for text, date or number; the number accessor is used when the
// other two are null, so it must then be set.
template <class F>
F readFields(const dbf::Record& r, const std::vector<RuleColumn<F>>& columns) {
    F f;
    for (const RuleColumn<F>& c : columns) {
        const dbf::Value& v = r[c.name];
        if (c.text) *c.text(f) = textOf(v);
        else if (c.date) *c.date(f) = dateOf(v);
        else *c.number(f) = v.number();
    }
    return f;
}

// Takes the struct by value: the accessors need a non-const one, and its strings can then be moved
// into the record.
template <class F>
void writeFields(F f, dbf::Record& r, const std::vector<RuleColumn<F>>& columns) {
    for (const RuleColumn<F>& c : columns) {
        dbf::Value& v = r[c.name];
        if (c.text) v = std::move(*c.text(f));
        else if (c.date) v = *c.date(f);
        else v = *c.number(f);
    }
}

}  // namespace

void splitLocation(const std::string& code, std::string& dpto, std::string& prov, std::string& dist) {
    // Counted in UTF-8 characters, not bytes, and at least 6. `150132` splits into 15, 01 and 32;
    // `1501` is padded to six and leaves dist empty; in a longer code dist is the last two
    // characters, so `15013299` gives 99.
    size_t len = std::max<size_t>(6, core::utf8Length(code));
    std::string padded = code;
    padded.append(len - core::utf8Length(code), ' ');
    assignTrimmedRight(dpto, core::utf8Substr(padded, 0, 2));
    assignTrimmedRight(prov, core::utf8Substr(padded, 2, 2));
    assignTrimmedRight(dist, core::utf8Substr(padded, len - 2, 2));
}

EstablishmentPlaces EstablishmentPlaces::load(dbf::Table& kabmesta) {
    EstablishmentPlaces out;
    // After the first name, which is the key, the order must follow the members of
    // EstablishmentPlace, since the braces below fill them by position.
    const char* names[] = {"estcests", "estcdpto", "estcprov", "estcdist", "estcdisa", "estcred", "estcmicred"};
    int ix[7];
    for (int i = 0; i < 7; ++i) {
        kabmesta.field(names[i]);   // a missing column is refused by name
        ix[i] = kabmesta.fieldIndex(names[i]);
    }
    kabmesta.forEach([&](const dbf::RowView& r) {
        out.add(r.text(ix[0]), {r.text(ix[1]), r.text(ix[2]), r.text(ix[3]), r.text(ix[4]), r.text(ix[5]), r.text(ix[6])});
    });
    return out;
}

void EstablishmentPlaces::add(std::string_view estcests, EstablishmentPlace place) {
    // try_emplace keeps the first row of a code and ignores later duplicates. Keys lose trailing
    // blanks here and in find(), so padded and trimmed codes meet.
    byCode_.try_emplace(core::rtrim(estcests), std::move(place));
}

const EstablishmentPlace* EstablishmentPlaces::find(std::string_view renipress) const {
    auto it = byCode_.find(core::rtrim(renipress));
    return it == byCode_.end() ? nullptr : &it->second;
}

void remapHospitalService(DischargeFields& f) {
    codes::remap(f.ups, codes::kHospitalServices, codes::Compare::Stored);
    // The age rule runs on the code as the remapping left it.
    codes::hospitalServiceByAge(f.ups, f.tipoedad, f.edad);
}

void refillEmptyDischargeLocation(DischargeFields& f, const EstablishmentPlaces& master) {
    if (!f.e_ubig.empty()) return;
    if (const EstablishmentPlace* m = master.find(f.renipress)) refillPlace(f, *m);
}

void refillDischargeLocation(DischargeFields& f, const EstablishmentPlaces& master) {
    const EstablishmentPlace* m = master.find(f.renipress);
    if (!m) return;
    // Three passes in this order; a pass sees what the one before wrote.
    refillEmptyDischargeLocation(f, master);
    // The text `.0` in either code makes the whole place be taken again from the master, all seven
    // fields. After a refill the test holds just when the master itself has `.0`.
    if (f.cod_red == ".0") refillPlace(f, *m);
    if (f.cod_mred == ".0") refillPlace(f, *m);
}

void remapFinancier(std::string& financia) {
    // No code written here is the stored code of a later row, so a row changes at most once.
    codes::remap(financia, codes::kFinanciers, codes::Compare::Stored);
    codes::remap(financia, codes::kFinancierStrays, codes::Compare::Stored);
    // Padding comes last, so it applies to remapped codes too; the two remappings compare the code
    // before it is padded.
    codes::padFinancier(financia);
}

void remapCondition(std::string& condicion) {
    codes::remap(condicion, codes::kConditionLetters, codes::Compare::Trimmed);
    if (condicion.empty()) condicion.assign(codes::kEmptyCondition);
}

void shapeCodes(std::array<std::string, 4>& coddiag, std::array<std::string, 4>& codcpt) {
    // The diagnoses have to be in capitals before moveExternalCauses() and moveZCodes() look at
    // their first letter.
    codes::upperCase(coddiag);
    codes::removeStrayCharacters(coddiag);
    codes::upperCase(codcpt);
    codes::completeThreeCharacters(coddiag);
    codes::fixDiagnoses(coddiag);
}

bool moveExternalCauses(DischargeFields& f) {
    return moveFirstTwo(f.coddiag, &f.cemorb[0], &f.cemorb[1], "VWXY");
}

bool moveZCodes(std::array<std::string, 4>& coddiag, std::array<std::string, 4>& codcpt) {
    return moveFirstTwo(coddiag, &codcpt[0], &codcpt[1], "Z");
}

// With both dates, the stay is recomputed whatever was stored: day 3 to day 7 gives 4, and the
// same day gives 1. With one date and a stay of at least 1, the other date is derived: discharge
// on day 10 after a stay of 3 gives admission on day 7. Otherwise nothing changes, so an empty
// date can remain.
void refillStay(dbf::Date& admission, dbf::Date& discharge, double& totalest) {
    bool in = !admission.empty(), out = !discharge.empty();
    if (in && out) {
        totalest = static_cast<double>(core::daysBetween(admission, discharge));
        if (totalest == 0) totalest = 1;
    } else if (out && totalest >= 1) {
        admission = core::addDays(discharge, -std::lround(totalest));
    } else if (in && totalest >= 1) {
        discharge = core::addDays(admission, std::lround(totalest));
    }
}

void splitLocations(DischargeFields& f) {
    // An empty joined code is skipped, so that parts already present are not blanked. Since
    // applyDischargeRules() calls this after the refill, the separate parts follow the new e_ubig.
    if (!f.ubigeo.empty()) splitLocation(f.ubigeo, f.cdpto, f.cprov, f.cdist);
    if (!f.e_ubig.empty()) splitLocation(f.e_ubig, f.e_cdpto, f.e_cprov, f.e_cdist);
}

void remapEmergencyService(std::string& ups) { codes::remap(ups, codes::kEmergencyServices, codes::Compare::Stored); }

// Sets the joined code and the three administrative codes; the emergency column list has no
// separate department, province and district to fill.
void refillEmergencyLocation(EmergencyFields& f, const EstablishmentPlaces& master) {
    if (!f.e_ubig.empty()) return;
    const EstablishmentPlace* m = master.find(f.renipress);
    if (!m) return;
    f.e_ubig = core::rtrim(m->dpto + m->prov + m->dist);
    f.cod_disa = core::rtrim(m->disa);
    f.cod_red = core::rtrim(m->red);
    f.cod_mred = core::rtrim(m->mred);
}

bool applyDischargeRules(DischargeFields& f, const EstablishmentPlaces& master) {
    remapHospitalService(f);
    refillDischargeLocation(f, master);
    remapFinancier(f.financia);
    remapCondition(f.condicion);
    shapeCodes(f.coddiag, f.codcpt);
    bool moved = moveExternalCauses(f);
    // The call stands left of &&, so the Z codes are moved even when an external cause could not
    // be. The result is false when any diagnosis stayed behind.
    moved = moveZCodes(f.coddiag, f.codcpt) && moved;
    refillStay(f.fecing, f.fecegr, f.totalest);
    splitLocations(f);
    return moved;
}

// Emergencies go through no financier, condition or external cause rules, and their stay is
// counted from fecate.
bool applyEmergencyRules(EmergencyFields& f, const EstablishmentPlaces& master) {
    remapEmergencyService(f.ups);
    refillEmergencyLocation(f, master);
    shapeCodes(f.coddiag, f.codcpt);
    bool moved = moveZCodes(f.coddiag, f.codcpt);
    refillStay(f.fecate, f.fecegr, f.totalest);
    return moved;
}

// A column has to be listed here to be read or written back; storeDischargeFields() leaves the
// rest of the record alone. The slots are text, date and number in that order, with nullptr for
// those passed over.
const std::vector<RuleColumn<DischargeFields>>& dischargeRuleColumns() {
    using F = DischargeFields;
    static const std::vector<RuleColumn<F>> columns = {
        {"renipress", [](F& f) { return &f.renipress; }},
        {"e_ubig", [](F& f) { return &f.e_ubig; }},
        {"e_cdpto", [](F& f) { return &f.e_cdpto; }},
        {"e_cprov", [](F& f) { return &f.e_cprov; }},
        {"e_cdist", [](F& f) { return &f.e_cdist; }},
        {"cod_disa", [](F& f) { return &f.cod_disa; }},
        {"cod_red", [](F& f) { return &f.cod_red; }},
        {"cod_mred", [](F& f) { return &f.cod_mred; }},
        {"edad", nullptr, nullptr, [](F& f) { return &f.edad; }},
        {"tipoedad", [](F& f) { return &f.tipoedad; }},
        {"ubigeo", [](F& f) { return &f.ubigeo; }},
        {"cdpto", [](F& f) { return &f.cdpto; }},
        {"cprov", [](F& f) { return &f.cprov; }},
        {"cdist", [](F& f) { return &f.cdist; }},
        {"fecing", nullptr, [](F& f) { return &f.fecing; }},
        {"fecegr", nullptr, [](F& f) { return &f.fecegr; }},
        {"totalest", nullptr, nullptr, [](F& f) { return &f.totalest; }},
        {"ups", [](F& f) { return &f.ups; }},
        {"condicion", [](F& f) { return &f.condicion; }},
        {"financia", [](F& f) { return &f.financia; }},
        {"coddiag1", [](F& f) { return &f.coddiag[0]; }},
        {"coddiag2", [](F& f) { return &f.coddiag[1]; }},
        {"coddiag3", [](F& f) { return &f.coddiag[2]; }},
        {"coddiag4", [](F& f) { return &f.coddiag[3]; }},
        {"cemorb1", [](F& f) { return &f.cemorb[0]; }},
        {"cemorb2", [](F& f) { return &f.cemorb[1]; }},
        {"codcpt1", [](F& f) { return &f.codcpt[0]; }},
        {"codcpt2", [](F& f) { return &f.codcpt[1]; }},
        {"codcpt3", [](F& f) { return &f.codcpt[2]; }},
        {"codcpt4", [](F& f) { return &f.codcpt[3]; }},
    };
    return columns;
}

const std::vector<RuleColumn<EmergencyFields>>& emergencyRuleColumns() {
    using F = EmergencyFields;
    static const std::vector<RuleColumn<F>> columns = {
        {"renipress", [](F& f) { return &f.renipress; }},
        {"e_ubig", [](F& f) { return &f.e_ubig; }},
        {"cod_disa", [](F& f) { return &f.cod_disa; }},
        {"cod_red", [](F& f) { return &f.cod_red; }},
        {"cod_mred", [](F& f) { return &f.cod_mred; }},
        {"fecate", nullptr, [](F& f) { return &f.fecate; }},
        {"ups", [](F& f) { return &f.ups; }},
        {"coddiag1", [](F& f) { return &f.coddiag[0]; }},
        {"coddiag2", [](F& f) { return &f.coddiag[1]; }},
        {"coddiag3", [](F& f) { return &f.coddiag[2]; }},
        {"coddiag4", [](F& f) { return &f.coddiag[3]; }},
        {"codcpt1", [](F& f) { return &f.codcpt[0]; }},
        {"codcpt2", [](F& f) { return &f.codcpt[1]; }},
        {"codcpt3", [](F& f) { return &f.codcpt[2]; }},
        {"codcpt4", [](F& f) { return &f.codcpt[3]; }},
        {"fecegr", nullptr, [](F& f) { return &f.fecegr; }},
        {"totalest", nullptr, nullptr, [](F& f) { return &f.totalest; }},
    };
    return columns;
}

DischargeFields dischargeFields(const dbf::Record& r) { return readFields(r, dischargeRuleColumns()); }
void storeDischargeFields(const DischargeFields& f, dbf::Record& r) { writeFields(f, r, dischargeRuleColumns()); }
EmergencyFields emergencyFields(const dbf::Record& r) { return readFields(r, emergencyRuleColumns()); }
void storeEmergencyFields(const EmergencyFields& f, dbf::Record& r) { writeFields(f, r, emergencyRuleColumns()); }

}  // namespace shell

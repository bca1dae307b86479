/*
 * Takes a code field of a form to its look-up window and brings the choice back. A call is matched
 * by procedure name and argument to a row of kDischarge or kEmergency, and follow() carries that
 * row out: mode flags into the session, window, record buffer, field, check, focus. The flags have
 * to be in the session before entryEnv() reads it, because the chooser is given only that
 * environment. The two registry look-ups at the end use no table and hand one reply field straight
 * to Registry.
 */
#include "lookups/procedures.h"

#include <optional>
#include <utility>
#include <vector>

#include "lookups/registry.h"

namespace lookups {
namespace {

// A partial setting of the session's mode flags. An unset member leaves the session's flag as it
// is, which differs from false, which clears it; the braces `{}` in the constants below mean
// unset.
struct Flags {
    std::optional<bool> isCpt, isCeMorb, isEmergencias, isDesUps;

    void applyTo(core::Session& s) const {
        if (isCpt) s.isCpt = *isCpt;
        if (isCeMorb) s.isCeMorb = *isCeMorb;
        if (isEmergencias) s.isEmergencias = *isEmergencias;
        if (isDesUps) s.isDesUps = *isDesUps;
    }
};

// One look-up as data. Rows are filled by position, so a new member placed in the middle would
// shift the values of each row below.
struct Route {
    const char* procedure;
    int argument;   // 0 for the procedures without one
    const char* window;
    std::vector<std::pair<int, const char*>> buffer;   // reply field → buffer variable
    // Counted like the keys of `buffer`. The district rows write field 7, the others field 1.
    int written;          // reply field written into the form's field
    const char* field;
    const char* next;
    bool keepsDistrictReply = false;
    // `before` is applied ahead of the window and `after` once the call ends. A row that leaves
    // `after` out changes no flag afterwards, so what `before` set stays in the session.
    Flags before{}, after{};
};

// The three sets fix isCpt and isCeMorb together, so a flag left over from the previous look-up
// cannot mix with the new one. They leave isEmergencias and isDesUps alone.
const Flags kDiagnoses{false, false, {}, {}};
const Flags kProcedures{true, false, {}, {}};
const Flags kExternalCauses{false, true, {}, {}};

// Discharge form `egre_hosp`, fields named by the `egresos` column they hold.
const std::vector<Route> kDischarge = {
    {"p_Etnia_bus", 0, "hetnia", {{1, "cetnia"}}, 1, "etnia", "financia"},
    {"p_Ubigeo", 0, "hdist", {{1, "ccdpto"}, {3, "ccprov"}, {5, "ccdist"}, {7, "cubigeo"}}, 7, "ubigeo", "fecing", true},
    {"p_Diagnostico", 1, "hdx", {{1, "ccoddiag1"}}, 1, "coddiag1", "coddiag2", false, kDiagnoses},
    {"p_Diagnostico", 2, "hdx", {{1, "ccoddiag2"}}, 1, "coddiag2", "coddiag3", false, kDiagnoses},
    {"p_Diagnostico", 3, "hdx", {{1, "ccoddiag3"}}, 1, "coddiag3", "coddiag4", false, kDiagnoses},
    {"p_Diagnostico", 4, "hdx", {{1, "ccoddiag4"}}, 1, "coddiag4", "cemorb1", false, kDiagnoses},
    {"p_Diagnostico", 9, "hdx", {{1, "ccemorb1"}}, 1, "cemorb1", "cemorb2", false, kExternalCauses, {{}, false, {}, {}}},
    {"p_Diagnostico", 10, "hdx", {{1, "ccemorb2"}}, 1, "cemorb2", "codcpt1", false, kExternalCauses, {{}, false, {}, {}}},
    {"p_Diagnostico", 5, "hdx", {{1, "ccodcpt1"}}, 1, "codcpt1", "codcpt2", false, kProcedures, {false, {}, {}, {}}},
    {"p_Diagnostico", 6, "hdx", {{1, "ccodcpt2"}}, 1, "codcpt2", "codcpt3", false, kProcedures, {false, {}, {}, {}}},
    {"p_Diagnostico", 7, "hdx", {{1, "ccodcpt3"}}, 1, "codcpt3", "codcpt4", false, kProcedures, {false, {}, {}, {}}},
    {"p_Diagnostico", 8, "hdx", {{1, "ccodcpt4"}}, 1, "codcpt4", "prof_parto", false, kProcedures, {false, {}, {}, {}}},
    {"p_Ups", 1, "hups", {{1, "cups"}}, 1, "ups", "codpsal"},
    {"p_Personal_bus", 1, "hpersonal", {{1, "ccodpsal"}}, 1, "codpsal", "btnGuardar"},
    {"p_Personal_gp_bus", 1, "hpersonal_1", {{1, "cpf_codpsal"}}, 1, "pf_codpsal", "fecparto"},
    {"p_Personal_gp_bus", 2, "hpersonal_2", {{1, "cpf_codpsal"}}, 1, "pf_codpsal", "fecparto"},
    {"p_Personal_gp_bus", 3, "hpersonal_3", {{1, "cpf_codpsal"}}, 1, "pf_codpsal", "fecparto"},
};

// Clears isDesUps explicitly, since the destination look-up (`p_Ups` with 3) uses the same window
// with that flag on.
const Flags kEmergencyServices{{}, {}, true, false};

// Emergency form `egre_eme`, fields named by the `emergencias` column they hold.
const std::vector<Route> kEmergency = {
    {"p_Etnia_bus_eme", 0, "hetnia", {{1, "ecetnia"}}, 1, "etnia", "financia"},
    {"p_Ubigeo_eme", 1, "hdist", {{7, "ecubig_resha"}}, 7, "ubig_resha", "ubig_proce", true},
    {"p_Ubigeo_eme", 2, "hdist", {{7, "ecubig_proc"}}, 7, "ubig_proce", "acompana", true},
    {"p_Ubigeo_eme", 3, "hdist", {{7, "ecsitocurr"}}, 7, "sitocurren", "ups", true},
    {"p_Ups", 2, "hups", {{1, "ecups"}}, 1, "ups", "coddiag1", false, kEmergencyServices},
    {"p_Diagnostico_eme", 1, "hdx", {{1, "eccoddiag1"}}, 1, "coddiag1", "tipdiag1", false, kDiagnoses},
    {"p_Diagnostico_eme", 2, "hdx", {{1, "eccoddiag2"}}, 1, "coddiag2", "tipdiag2", false, kExternalCauses},
    {"p_Diagnostico_eme", 3, "hdx", {{1, "eccoddiag3"}}, 1, "coddiag3", "tipdiag3", false, kExternalCauses},
    {"p_Diagnostico_eme", 4, "hdx", {{1, "eccoddiag4"}}, 1, "coddiag4", "tipdiag4", false, kExternalCauses},
    {"p_Diagnostico_eme", 5, "hdx", {{1, "eccodcpt1"}}, 1, "codcpt1", "codcpt2", false, kProcedures},
    {"p_Diagnostico_eme", 6, "hdx", {{1, "eccodcpt2"}}, 1, "codcpt2", "codcpt3", false, kProcedures},
    {"p_Diagnostico_eme", 7, "hdx", {{1, "eccodcpt3"}}, 1, "codcpt3", "codcpt4", false, kProcedures},
    {"p_Diagnostico_eme", 8, "hdx", {{1, "eccodcpt4"}}, 1, "codcpt4", "condicion", false, kProcedures},
    {"p_Ups", 3, "hups", {{1, "ecdes_ups"}}, 1, "des_ups", "codpsal", false, {{}, {}, true, true}, {{}, {}, {}, false}},
    {"p_Estable_e", 1, "hestable_e", {{1, "ecdes_eess"}}, 1, "des_eess", "codpsal"},
    {"p_Personal_bus", 3, "hpersonal", {{1, "eccodpsal"}}, 1, "codpsal", "observ"},
    {"p_Personal_bus", 4, "hpersonal", {{1, "ecocodpsal"}}, 1, "ocodpsal", "ocoddiag1"},
    {"p_Diagnostico_eme", 9, "hdx", {{1, "ecocoddia1"}}, 1, "ocoddiag1", "ocoddiag2", false, kDiagnoses},
    {"p_Diagnostico_eme", 10, "hdx", {{1, "ecocoddia2"}}, 1, "ocoddiag2", "btnGuardar", false, kDiagnoses},
};

// Returns the first row that matches both name and argument, or nullptr. The pointer stays good
// because the tables are constants that live as long as the program.
const Route* find(const std::vector<Route>& routes, std::string_view procedure, int argument) {
    for (const Route& r : routes)
        if (procedure == r.procedure && argument == r.argument) return &r;
    return nullptr;
}

// Copies the session's state at the moment of the call, so it has to run after the flags are
// applied.
Env entryEnv(const core::Session& s) {
    Env e = Env::from(s);
    e.fromEntryForm = true;
    return e;
}

// The flags the contract clears after the call are cleared however the call ends.
struct AfterCall {
    core::Session& s;
    const Flags& after;
    // Being a destructor, it also runs on the early return of a cancelled look-up and when an
    // exception leaves follow().
    ~AfterCall() { after.applyTo(s); }
};

// Example: `p_Diagnostico` with 9 sets isCpt false and isCeMorb true, opens `hdx`, stores reply
// field 1 in `ccemorb1` and in the field `cemorb1`, runs that field's check, moves to `cemorb2`,
// and on return sets isCeMorb false again.
void follow(core::Session& s, Chooser& c, EntryForm& form, const Route& r) {
    r.before.applyTo(s);
    AfterCall restore{s, r.after};
    Reply reply = c.choose(member(r.window), entryEnv(s));
    // An empty reply is a cancelled look-up: buffer, field and focus stay untouched, while the
    // flags are still handled by `restore`.
    if (reply.empty()) return;
    // The buffer is filled before the field is written and checked, so the check runs with both
    // already holding the new code.
    for (const auto& [n, variable] : r.buffer) form.setBuffer(variable, field(reply, n));
    if (r.keepsDistrictReply) form.keepDistrictReply(reply);
    form.writeField(r.field, field(reply, r.written));
    form.runCheck(r.field);
    // The focus moves on whatever the check decided, unless the next field is off.
    if (form.isEnabled(r.next)) form.setFocus(r.next);
}

// A procedure called with an argument it does not serve opens its window and does not
// use the choice.
void route(core::Session& s, Chooser& c, EntryForm& form, const std::vector<Route>& routes, const char* procedure,
           int argument, const char* window) {
    // Without a row no flag is set, and the window opens under whatever flags the session already
    // has.
    if (const Route* r = find(routes, procedure, argument)) return follow(s, c, form, *r);
    c.choose(member(window), entryEnv(s));
}

}  // namespace

void p_Etnia_bus(core::Session& s, Chooser& c, EntryForm& f) { route(s, c, f, kDischarge, "p_Etnia_bus", 0, "hetnia"); }
void p_Ubigeo(core::Session& s, Chooser& c, EntryForm& f) { route(s, c, f, kDischarge, "p_Ubigeo", 0, "hdist"); }
void p_Diagnostico(core::Session& s, Chooser& c, EntryForm& f, int n) {
    route(s, c, f, kDischarge, "p_Diagnostico", n, "hdx");
}
// Groups 1 to 3 open their own windows, `hpersonal_1` to `hpersonal_3`, from the table;
// `hpersonal` is reached only by another group, whose choice is dropped.
void p_Personal_gp_bus(core::Session& s, Chooser& c, EntryForm& f, int group) {
    route(s, c, f, kDischarge, "p_Personal_gp_bus", group, "hpersonal");
}

void p_Etnia_bus_eme(core::Session& s, Chooser& c, EntryForm& f) {
    route(s, c, f, kEmergency, "p_Etnia_bus_eme", 0, "hetnia");
}
void p_Ubigeo_eme(core::Session& s, Chooser& c, EntryForm& f, int n) {
    route(s, c, f, kEmergency, "p_Ubigeo_eme", n, "hdist");
}
void p_Diagnostico_eme(core::Session& s, Chooser& c, EntryForm& f, int n) {
    route(s, c, f, kEmergency, "p_Diagnostico_eme", n, "hdx");
}
// Only argument 1 has a row.
void p_Estable_e(core::Session& s, Chooser& c, EntryForm& f, int n) {
    route(s, c, f, kEmergency, "p_Estable_e", n, "hestable_e");
}

// The argument also picks the table: 1 is the discharge form, anything else is looked up in the
// emergency rows, where 2 and 3 exist.
void p_Ups(core::Session& s, Chooser& c, EntryForm& f, int n) {
    route(s, c, f, n == 1 ? kDischarge : kEmergency, "p_Ups", n, "hups");
}
// Arguments 3 and 4 are found in the emergency table; 2 has no row in either table, so it opens
// the window and drops the choice.
void p_Personal_bus(core::Session& s, Chooser& c, EntryForm& f, int n) {
    route(s, c, f, n == 1 ? kDischarge : kEmergency, "p_Personal_bus", n, "hpersonal");
}

// Uses the plain session environment, without the entry form mark. The choice goes to
// mostrar_datos(), which ignores it while the registry's fields are open for editing.
void p_Personal_m(core::Session& s, Chooser& c, Registry& mpersonal) {
    Reply reply = c.choose(member("hpersonal_m"), Env::from(s));
    if (reply.empty()) return;
    mpersonal.mostrar_datos(field(reply, 1));
}

// Field 7 of the reply is the code here. setEstablishment() looks it up again and empties the box
// when the code is not found.
void p_Estable_m(core::Session& s, Chooser& c, Registry& mpersonal) {
    Reply reply = c.choose(member("hestable"), Env::from(s));
    if (reply.empty()) return;
    mpersonal.setEstablishment(field(reply, 7));
}

}  // namespace lookups

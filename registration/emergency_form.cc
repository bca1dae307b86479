/*
 * Runs the emergency attention entry form as a configuration of RecordForm: the setup built here
 * gives the base form its table, lists, twelve code slots and keys for the chosen edition. Values
 * live twice, as text in the boxes and as typed columns in the buffer that `rec()` returns.
 * Typing, choosing and leaving a field apply small rules and copy some values across, while
 * `recordChecks` goes over the boxes at the save and copies what it accepts. The destination and
 * observation boxes open and close with the choices they depend on. The stays worked out by the
 * record checks are kept in the form state, where `afterCodeChecks` reads the general one, so the
 * record checks must come first.
 */
#include "registration/emergency_form.h"

#include <algorithm>
#include <tuple>

#include "core/dates.h"
#include "core/text.h"
#include "lookups/procedures.h"
#include "registration/emergency_rules.h"

namespace registration {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kEmpty = "El campo no puede estar vacio.";
// Joined to `kEmpty` when a document type is left empty; the leading newline puts the hint on a
// line of its own.
const char* const kNoDocument = "\nSeleccione el Tipo 0 ó 9 si no cuenta con el Documento.";
const char* const kYear = "El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE";

// Each of these has a code box, a `nom_` box for the district and a `prov_` box for the province.
// `isDistrict` sends them through the shared district code, so a new district box belongs in this
// list.
const char* const kDistricts[] = {"ubig_resha", "ubig_proce", "sitocurren"};

// Takes the code at the start of a list text. Trimming before the cut drops leading blanks, and
// trimming after it lets a one-character code pass with n = 2: "3 ABC" is cut to "3 " and gives
// "3".
std::string first(const std::string& s, size_t n) { return core::trim(core::trim(s).substr(0, n)); }
std::string fmtNumber(double v) { return core::formatNumber(v, 0); }
// The box that shows a code's description is the code field's name with `nom_` in front. The
// slots, the catalogue checks and `setD` all build on this, so a renamed box must keep the
// pattern.
std::string nameOf(const std::string& field) { return "nom_" + field; }
std::string provinceOf(const std::string& field) { return "prov_" + field; }

bool isDistrict(const std::string& f) { return std::find(std::begin(kDistricts), std::end(kDistricts), f) != std::end(kDistricts); }

// Slots 1-4 diagnoses, 5-8 procedures, 9-10 observation diagnoses, 11 the emergency
// service, 12 the destination service.
std::vector<CodeSlot> emergencySlots() {
    // Slots must be added in the order of their numbers, because the lines at the end reach them
    // by position: `out[0]` is slot 1, `out[10]` is slot 11.
    std::vector<CodeSlot> out;
    auto add = [&](int n, const std::string& field, CodeKind kind, CodeRule rule, const std::vector<int>& group) {
        out.push_back(CodeSlot::of(n, field, nameOf(field), kind, rule, group));
        // A code its catalogue refuses at the save is marked, never dropped in silence.
        out.back().keptWhenUnknownAtSave = true;
    };
    // The first diagnosis has a rule of its own. Diagnoses 2 to 4 also take external causes, which
    // is why `codeAccepted` and `afterCodeChecks` look for a cause in those three.
    for (int i = 1; i <= 4; ++i) {
        add(i, "coddiag" + std::to_string(i), CodeKind::Diagnosis,
            i == 1 ? CodeRule::EmergencyDiagnosis : CodeRule::DiagnosisOrCause, {1, 2, 3, 4});
        // Ties each diagnosis to its type list, so `coddiag3` goes with `tipdiag3`. `codeAccepted`
        // writes through this name, and the display fills the list from it.
        out.back().typeBox = "tipdiag" + std::to_string(i);
    }
    // The slot number is offset by the four diagnoses: `codcpt1` is slot 5 and `codcpt4` is slot
    // 8.
    for (int i = 1; i <= 4; ++i)
        add(4 + i, "codcpt" + std::to_string(i), CodeKind::Procedure, CodeRule::Procedure, {5, 6, 7, 8});
    for (int i = 1; i <= 2; ++i)
        add(8 + i, "ocoddiag" + std::to_string(i), CodeKind::Diagnosis, CodeRule::Diagnosis, {9, 10});
    add(11, "ups", CodeKind::Service, CodeRule::EmergencyService, {});
    add(12, "des_ups", CodeKind::Service, CodeRule::HospitalService, {});
    out[0].required = true;
    // Both services must be filled, and a service left or typed empty is not cleared by the slot's
    // own handling. The pointers are taken after the last `push_back`; a slot added while they are
    // in use could move the vector and leave them dangling.
    for (CodeSlot* s : {&out[10], &out[11]}) {
        s->required = true;
        s->clearedWhenLeftEmpty = s->clearedWhenTypedEmpty = false;
        s->keepsFocusOnSex = s->keepsFocusOnAge = true;
    }
    return out;
}

// The boxes and search buttons open during any entry. The set depends on the edition, so each form
// holds its own copy in `setA_`, while the other three sets are shared statics.
std::vector<std::string> entrySet(Edition edition) {
    std::vector<std::string> a = {
        "fecate",     "horate",      "numhc",        "tipodoc",       "doc_iden",     "etnia",        "financia",
        "sexo",       "edad",        "tipoedad",     "apell",         "nomb",         "direcc",       "ubig_resha",
        "ubig_proce", "acompana",    "atipodoc",     "adoc_iden",     "motaten",      "sitocurren",   "ups",
        "coddiag1",   "coddiag2",    "coddiag3",     "coddiag4",      "tipdiag1",     "tipdiag2",     "tipdiag3",
        "tipdiag4",   "codcpt1",     "codcpt2",      "codcpt3",       "codcpt4",      "condicion",    "fecegr",
        "horegr",     "destino",     "codpsal",      "observ",        "bus_etnia",    "bus_ubig_resha",
        "bus_ubig_proce", "bus_sitocurren", "bus_ups", "bus_coddiag1", "bus_coddiag2", "bus_coddiag3",
        "bus_coddiag4", "bus_codcpt1", "bus_codcpt2", "bus_codcpt3",  "bus_codcpt4",  "bus_codpsal"};
    // The older edition has no boxes for priority and form of admission. The same edition test
    // guards their lists in the setup, their display and their checks at the save, so these places
    // must change together.
    if (edition == Edition::Current) a.insert(a.end(), {"prioridad", "form_ing"});
    return a;
}

FormSetup emergencySetup(Edition edition) {
    FormSetup s;
    s.module = "egre_eme";
    s.layout = &core::layouts::emergencias();
    s.names = &emergencyNames();
    s.tables = {"emergencias", "medicos", "etnias", "tipodoc", "dist", "cie10",
                "kabmesta", "tipoedad", "ups", "disa", "red", "microred"};
    // Each pair gives a box and the list that fills it. Several boxes can share one list: the
    // patient's and the companion's document types both use `tipodoc`, and the four diagnosis
    // types use `tipdiag`.
    s.lists = {{"tipodoc", "tipodoc"},   {"atipodoc", "tipodoc"}, {"financia", "financia"}, {"sexo", "sexo"},
               {"tipoedad", "tipoedad"}, {"motaten", "motaten"},  {"condicion", "condicion"}, {"destino", "destino"},
               {"tipdiag1", "tipdiag"},  {"tipdiag2", "tipdiag"}, {"tipdiag3", "tipdiag"},  {"tipdiag4", "tipdiag"}};
    if (edition == Edition::Current) s.lists.insert(s.lists.end(), {{"prioridad", "prioridad"}, {"form_ing", "form_ing"}});
    s.codeSlots = emergencySlots();
    // These are slot numbers, not positions in the vector: the two services come first, then
    // diagnoses, procedures and observation diagnoses.
    s.recheckOrder = {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    s.required = {{{"ups"}, "Falta ingresar el UPS (Servicio). VERIFIQUE", "ups"},
                  {{"coddiag1", "codcpt1"}, "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE", "codcpt1"}};
    s.keys = StoreKeys::of(*s.layout);
    // In the current edition the hour is one of the key fields, so a patient may have two
    // attentions on one day at different hours. The older edition replaces this list below.
    s.keyFields = {"fecate", "horate", "numhc"};
    if (edition == Edition::Older) {
        // One attention per patient, establishment and day; the hour is an ordinary column,
        // but the loaded row is still found by its hour, so no other attention is touched.
        s.keys.duplicate = s.keys.kept = {"renipress", "numhc", "fecate"};
        // The older edition does not show these two columns, so they are left out of the columns
        // it writes. `resetBuffer` carries their values over for the same reason.
        for (const core::Column& c : s.layout->columns())
            if (c.name != "prioridad" && c.name != "form_ing") s.keys.written.push_back(c.name);
        s.keyFields = {"fecate", "numhc"};
    }
    s.firstField = "fecate";
    s.modeFlag = &core::Session::isEmergencias;
    return s;
}

}  // namespace

// Details of the destination. At most one pair is open at a time: `des_eess` for destination "03",
// `des_ups` for "02".
const std::vector<std::string>& EmergencyForm::setB() {
    static const std::vector<std::string> b = {"des_eess", "bus_des_eess", "des_ups", "bus_des_ups"};
    return b;
}

// The observation section, opened and closed as one block by the `observ` mark.
const std::vector<std::string>& EmergencyForm::setC() {
    static const std::vector<std::string> c = {"ofecing",   "ohoring",   "ofecegr",      "ohoregr",       "ocama",
                                               "ocodpsal",  "ocoddiag1", "ocoddiag2",    "bus_ocodpsal",  "bus_ocoddiag1",
                                               "bus_ocoddiag2"};
    return c;
}

// Boxes that show derived text: descriptions, provinces and the total stay. They are emptied with
// the others, but the form's enabling and locking leave this set out.
const std::vector<std::string>& EmergencyForm::setD() {
    static const std::vector<std::string> d = [] {
        std::vector<std::string> out;
        for (const char* f : {"etnia", "ups", "coddiag1", "coddiag2", "coddiag3", "coddiag4", "codcpt1", "codcpt2",
                              "codcpt3", "codcpt4", "des_eess", "des_ups", "codpsal", "ocodpsal", "ocoddiag1",
                              "ocoddiag2", "ubig_resha", "ubig_proce", "sitocurren"})
            out.push_back(nameOf(f));
        for (const char* f : kDistricts) out.push_back(provinceOf(f));
        out.push_back("totalest");
        return out;
    }();
    return d;
}

// The setup and `setA_` are both built from the `edition` parameter, not from the member, so they
// do not depend on the order in which members are initialised. `estate_` refers to the same state
// object the base receives, seen as its emergency type to reach the two stays.
EmergencyForm::EmergencyForm(core::Context& ctx, EmergencyState& state, lookups::Chooser* chooser, Edition edition)
    : RecordForm(ctx, state, chooser, emergencySetup(edition)), estate_(state), edition_(edition),
      setA_(entrySet(edition)) {}

// The clinical record number belongs to this group in the current edition and not in the older
// one; the other boxes behave alike in both.
bool EmergencyForm::ignoresTab(const std::string& f) const {
    return (f == "numhc" && edition_ == Edition::Current) || f == "apell" || f == "nomb" || f == "acompana" ||
           f == "direcc" || f == "ocama";
}

// `rfind(prefix, 0) == 0` is a starts-with test, used in this way throughout the form. `codcpt1`
// matches, while `bus_codcpt1` and `nom_codcpt1` do not and stay white.
Shade EmergencyForm::shade(const std::string& f) const {
    return f.rfind("codcpt", 0) == 0 ? Shade::Green : Shade::White;
}

// Reduces typed text to the characters and length a field accepts. A field not named here passes
// unchanged, so a new text box needs its own line if its input must be limited.
std::string EmergencyForm::keyFilter(const std::string& f, const std::string& text, Edition edition) {
    if (f == "numhc") return edition == Edition::Older ? keys::capitals(text, 15) : keys::lettersAndDigits(text, 15);
    if (f == "apell" || f == "nomb" || f == "acompana") return keys::names(text, 50);
    if (f == "direcc") return keys::names(text, 100, true);
    if (f == "ocama") return keys::lettersAndDigits(text, 10);
    if (f == "doc_iden" || f == "adoc_iden" || f == "codpsal" || f == "ocodpsal" || f == "des_eess")
        return keys::digits(text, 11);
    if (f == "edad") return keys::digits(text, 3);
    if (f == "etnia") return keys::digits(text, 2);
    // Six digits is the length the later checks count on: `districtCheck` looks up a code only
    // when it has exactly six characters, and the save asks for six in a district or a destination
    // service.
    if (f == "ups" || f == "des_ups" || isDistrict(f)) return keys::digits(text, 6);
    if (f == "fecate" || f == "fecegr" || f == "ofecing" || f == "ofecegr") return keys::date(text);
    if (f == "horate" || f == "horegr" || f == "ohoring" || f == "ohoregr") return keys::hour(text);
    // `ocoddiag` needs its own test because the prefix is matched from the first character, so
    // `ocoddiag1` does not count as starting with `coddiag`.
    if (f.rfind("coddiag", 0) == 0 || f.rfind("codcpt", 0) == 0 || f.rfind("ocoddiag", 0) == 0)
        return keys::capitals(text, 5);
    return text;
}

// --- Methods moving data between buffer and fields ----------------------------

void EmergencyForm::emptyControls() {
    // The `bus_` entries are buttons and hold no value, so they are skipped. The two zeros must
    // come after the loop: `observ` is in `setA_` and `totalest` in `setD`, and the loop has just
    // emptied both.
    const std::vector<std::string>* groups[] = {&setA_, &setB(), &setC(), &setD()};
    for (const std::vector<std::string>* group : groups)
        for (const std::string& f : *group)
            if (f.rfind("bus_", 0) != 0) set(f, "");
    set("observ", "0");
    set("totalest", "0");
    // A red mark belongs to the value that was refused, so it goes when that value is wiped.
    for (auto& [name, f] : fields_) f.red = false;
}

void EmergencyForm::limpia_form() { emptyControls(); }

void EmergencyForm::bloquea_form() {
    enable(setA_, false);
    enable(setB(), false);
    enable(setC(), false);
}

void EmergencyForm::showDistrict(const std::string& f) {
    set(f, core::rtrim(rec().text(f)));
    // A stored code that the catalogue no longer has stays in its box without new names. This
    // differs from `districtCheck`, which empties an unknown code typed by the user.
    if (auto d = cat_.district(rec().text(f))) {
        set(nameOf(f), d->desc_dist);
        set(provinceOf(f), d->desc_prov);
    }
}

void EmergencyForm::mostrar_egreso() {
    Record& r = rec();
    // Fills the boxes from the loaded row. The rules that open or close boxes run on the way, so
    // the form is locked at the end and not at the start.
    rebuildBlock();
    set("fecate", core::formatDate(r.date("fecate")));
    set("horate", core::rtrim(r.text("horate")));
    set("numhc", core::rtrim(r.text("numhc")));
    // The type and number of a document share one column. For both the patient and the companion
    // the first character is the type and the rest is the number.
    for (const auto& [box, number, column] : {std::tuple{"tipodoc", "doc_iden", "doc_iden"},
                                              std::tuple{"atipodoc", "adoc_iden", "adoc_iden"}}) {
        // "112345678" shows type "1" and number "12345678". A lone "9" shows a type without a
        // number, and an empty column leaves both boxes empty.
        const std::string doc = core::rtrim(r.text(column));
        set(box, boxValue(box, doc.substr(0, 1)));
        set(number, doc.size() > 1 ? doc.substr(1) : "");
    }
    set("etnia", core::rtrim(r.text("etnia")));
    if (auto d = cat_.ethnicity(r.text("etnia"))) set("nom_etnia", *d);
    set("financia", boxValue("financia", core::trim(r.text("financia"))));
    set("sexo", core::exactEquals(r.text("sexo"), "1") ? "1" : core::exactEquals(r.text("sexo"), "2") ? "2" : "");
    set("edad", fmtNumber(r.number("edad")));
    set("tipoedad", boxValue("tipoedad", core::trim(r.text("tipoedad"))));
    ageTypeRule();
    for (const char* f : {"apell", "nomb", "direcc", "acompana"}) set(f, core::rtrim(r.text(f)));
    for (const char* f : kDistricts) showDistrict(f);
    set("motaten", boxValue("motaten", core::trim(r.text("motaten"))));
    // Sets the column to the code at the start of the list box, so the buffer agrees with what is
    // shown. `afterCodeChecks` later reads the motive from the buffer.
    r.set("motaten", first(text("motaten"), 2));
    set("ups", core::rtrim(r.text("ups")));
    if (auto d = cat_.serviceDescription(r.text("ups"))) set("nom_ups", *d);
    for (const CodeSlot& s : setup_.codeSlots) {
        // Slots 11 and 12 are services with a catalogue of their own and are filled separately.
        // Diagnoses and procedures share the lookup used in this loop.
        if (s.number > 10) continue;
        set(s.field, core::rtrim(r.text(s.field)));
        if (auto d = cat_.cie10Description(r.text(s.field))) set(s.description, *d);
        if (!s.typeBox.empty()) set(s.typeBox, boxValue(s.typeBox, core::trim(r.text(s.typeBox))));
    }
    set("condicion", boxValue("condicion", core::trim(r.text("condicion"))));
    condicionChanged();
    set("fecegr", core::formatDate(r.date("fecegr")));
    set("horegr", core::rtrim(r.text("horegr")));
    set("destino", boxValue("destino", core::trim(r.text("destino"))));
    destinoChanged();
    set("des_eess", core::rtrim(r.text("des_eess")));
    if (auto e = cat_.establishment(r.text("des_eess"))) set("nom_des_eess", e->esttdscl);
    set("des_ups", core::rtrim(r.text("des_ups")));
    if (auto d = cat_.serviceDescription(r.text("des_ups"))) set("nom_des_ups", *d);
    for (const char* f : {"codpsal", "ocodpsal"}) {
        set(f, core::rtrim(r.text(f)));
        if (auto n = cat_.physicianName(r.text(f))) set(nameOf(f), *n);
    }
    set("observ", r.number("observ") == 1 ? "1" : "0");
    set("ofecing", core::formatDate(r.date("ofecing")));
    set("ofecegr", core::formatDate(r.date("ofecegr")));
    for (const char* f : {"ohoring", "ohoregr", "ocama"}) set(f, core::rtrim(r.text(f)));
    set("totalest", fmtNumber(r.number("totalest")));
    if (edition_ == Edition::Current) {
        set("prioridad", boxValue("prioridad", first(r.text("prioridad"), 1)));
        set("form_ing", boxValue("form_ing", first(r.text("form_ing"), 1)));
    }
    // Must follow `condicionChanged` and `destinoChanged`: either may have opened a destination
    // pair, and a record that is merely shown must not accept typing.
    bloquea_form();
    mode_ = Mode::Shown;
    setButtons(false, true, true, false, true);
}

// --- Toolbar --------------------------------------------------------------------

void EmergencyForm::resetBuffer() {
    // This has to be a copy, not a reference, because the next line empties the buffer it was
    // taken from. Only the three columns named below survive the reset.
    Record kept = rec();
    rec().clear();
    for (const char* c : {"estado", "prioridad", "form_ing"}) rec().set(c, kept.value(c));
}

void EmergencyForm::newRecord() {
    limpia_form();
    // A new record starts with the destination details and the observation closed; choosing a
    // destination or marking the observation opens them.
    enable(setA_, true);
    enable(setB(), false);
    enable(setC(), false);
}

void EmergencyForm::enableForModify() {
    // Works out again which boxes are open from the values shown. It does not call
    // `destinoChanged` or `observationClicked`, because those also empty boxes and would wipe the
    // record being modified.
    enable(setA_, true);
    const std::string destino = core::trim(text("destino"));
    enable({"des_eess", "bus_des_eess"}, destino == "03");
    enable({"des_ups", "bus_des_ups"}, destino == "02");
    const bool observed = text("observ") == "1";
    enable(setC(), observed);
    // Must come after `setA_` is enabled, since both boxes belong to it. Under observation the
    // discharge date and hour are copied from `ofecegr` and `ohoregr`, so they are not typed
    // directly.
    if (observed) enable({"fecegr", "horegr"}, false);
}

// --- Condition, destination and observation ------------------------------------

void EmergencyForm::condicionChanged() {
    const std::string destino = destinationOf(text("condicion"));
    // A condition that implies no destination leaves the present choice and its details as they
    // are.
    if (destino.empty()) return;
    set("destino", boxValue("destino", destino));
    // Setting the box is not enough: the destination's details must be emptied and the right pair
    // opened, just as when the user picks it.
    destinoChanged();
}

void EmergencyForm::destinoChanged() {
    const std::string d = first(text("destino"), 2);
    rec().set("destino", d);
    // Both pairs are emptied whatever the new destination is. Changing from "03" to "02" therefore
    // cannot leave the former establishment beside the newly opened service.
    for (const char* f : {"des_eess", "nom_des_eess", "des_ups", "nom_des_ups"}) write(f, "");
    enable({"des_eess", "bus_des_eess"}, d == "03");
    enable({"des_ups", "bus_des_ups"}, d == "02");
}

void EmergencyForm::observationClicked() {
    // Reads the mark in its new state, so the box must already have changed when this runs.
    const bool on = text("observ") == "1";
    // Emptied in both directions: marking starts a blank observation, and unmarking leaves nothing
    // of the former one on the form.
    for (const char* f : {"ofecing", "ohoring", "ocama", "ocodpsal", "nom_ocodpsal", "ocoddiag1", "nom_ocoddiag1",
                          "ocoddiag2", "nom_ocoddiag2"})
        set(f, "");
    set("totalest", "0");
    if (on) {
        // A discharge already typed becomes the end of the observation. From here on the copy runs
        // the other way, from the observation's discharge to the general one, when its date or
        // hour is left.
        write("ofecegr", text("fecegr"));
        write("ohoregr", text("horegr"));
        // From 23:00 on, the observation begins the next day.
        if (auto d = dateOf("fecate"); d && !d->empty())
            set("ofecing", core::formatDate(hourParts(text("horate")).first <= 22 ? *d : core::addDays(*d, 1)));
        enable(setC(), true);
        enable({"fecegr", "horegr"}, false);
        focus_ = "ofecing";
    } else {
        set("ofecegr", "");
        set("ohoregr", "");
        // The general discharge is typed by hand again. Its date and hour are emptied, since they
        // may have come from the observation, and the focus goes there to have them entered.
        enable(setC(), false);
        enable({"fecegr", "horegr"}, true);
        write("fecegr", "");
        write("horegr", "");
        focus_ = "fecegr";
    }
    rec().set("observ", on ? 1.0 : 0.0);
}

// --- User events --------------------------------------------------------------------

void EmergencyForm::typed(const std::string& f, const std::string& t) {
    // These texts reach the buffer with every change. Codes, dates and hours wait for their own
    // checks, because a half-typed one would mean nothing. An age that is not a number is stored
    // as 0.
    if (f == "numhc" || f == "apell" || f == "nomb" || f == "direcc" || f == "acompana") rec().set(f, core::trim(t));
    else if (f == "edad") rec().set(f, core::parseNumber(t).value_or(0));
    // A code edited after its check never keeps the former code's name.
    else if (f == "etnia" || f == "codpsal" || f == "ocodpsal" || f == "des_eess") set(nameOf(f), "");
    else if (isDistrict(f)) {
        set(nameOf(f), "");
        set(provinceOf(f), "");
    }
}

void EmergencyForm::chose(const std::string& f, const std::string& code) {
    if (f == "tipodoc" || f == "atipodoc") {
        const std::string number = f == "tipodoc" ? "doc_iden" : "adoc_iden";
        // Types "0" and "9" stand for having no document, as the form's hint tells the user. The
        // number is emptied and its box closed; for the patient the focus also skips to `etnia`,
        // past the closed box.
        const bool none = code == "0" || code == "9";
        if (none) set(number, "");
        fields_[number].enabled = !none;
        if (none && f == "tipodoc") focus_ = "etnia";
    } else if (f == "financia" || f == "motaten") {
        // The payer and the motive have codes of up to two characters, while the lists in the next
        // branch use one.
        rec().set(f, first(code, 2));
    } else if (f == "sexo" || f == "prioridad" || f == "form_ing" || f.rfind("tipdiag", 0) == 0) {
        rec().set(f, first(code, 1));
    } else if (f == "tipoedad") {
        ageTypeRule();
    } else if (f == "condicion") {
        condicionChanged();
    } else if (f == "destino") {
        destinoChanged();
    } else if (f == "observ") {
        observationClicked();
    }
}

void EmergencyForm::codeAccepted(const CodeSlot& s) {
    // An external cause in diagnoses 2 to 4 is always a definitive diagnosis.
    if (s.number < 2 || s.number > 4) return;
    // An empty code gives 0, which matches none of the four letters. A code such as "W190" in slot
    // 2 sets `tipdiag2` to "D" in both the box and the buffer, replacing any type chosen before.
    const char c = rec().text(s.field).empty() ? 0 : rec().text(s.field)[0];
    if (c == 'V' || c == 'W' || c == 'X' || c == 'Y') {
        set(s.typeBox, boxValue(s.typeBox, "D"));
        rec().set(s.typeBox, "D");
    }
}

bool EmergencyForm::districtCheck(const std::string& f) {
    const std::string code = core::trim(text(f));
    // A code of another length is left as it stands, without lookup or message, and the focus may
    // move on. The length is judged again at the save.
    if (core::utf8Length(code) != 6) return false;
    if (auto d = cat_.district(code)) {
        // The buffer takes the code from the catalogue row rather than from the typed text.
        rec().set(f, d->ubigeo);
        write(f, text(f));
        set(nameOf(f), d->desc_dist);
        set(provinceOf(f), d->desc_prov);
        return false;
    }
    // Six characters that match no district: the code and both names are emptied together, so no
    // name stays without its code, and returning true holds the focus on the box.
    for (const std::string& b : {f, nameOf(f), provinceOf(f)}) set(b, "");
    focus_ = f;
    return true;
}

bool EmergencyForm::establishmentCheck() {
    // Pads on the left to ten characters by putting ten zeros in front and keeping the last ten:
    // "1234" becomes "0000001234". The user may leave out leading zeros, and the padded form is
    // what is looked up, stored and shown.
    const std::string padded = "0000000000" + core::trim(text("des_eess"));
    const std::string code = padded.substr(padded.size() - 10);
    if (auto e = cat_.establishment(code)) {
        rec().set("des_eess", code);
        write("des_eess", code);
        set("nom_des_eess", e->esttdscl);
        return false;
    }
    show("Código NO ENCONTRADO.", kTitle, core::Icon::None);
    set("des_eess", "");
    set("nom_des_eess", "");
    focus_ = "des_eess";
    return true;
}

bool EmergencyForm::entered(const std::string& f) {
    // The result tells the caller whether the focus must stay. District and establishment checks
    // can hold it; the ethnicity and professional checks do not hold it through this result.
    if (f == "etnia") ethnicityCheck("etnia", "nom_etnia");
    else if (isDistrict(f)) return districtCheck(f);
    else if (f == "codpsal" || f == "ocodpsal") professionalCheck(f, nameOf(f));
    else if (f == "des_eess") return establishmentCheck();
    return false;
}

// --- Leaving fields -----------------------------------------------------------------

bool EmergencyForm::dateLeft(const std::string& f) {
    bool keep = false;
    std::optional<dbf::Date> d = leavingDate(f, keep);
    // Without a usable date `leavingDate` has already settled the matter, and `keep` carries its
    // answer on whether the focus stays.
    if (!d) return keep;
    if (*d > core::today()) {
        show("Fecha Futura. VERIFIQUE", kTitle, core::Icon::None);
        return true;
    }
    // An attention date that cannot be read becomes an empty date, and the discharge comparison
    // below is then skipped rather than made against a meaningless day.
    const dbf::Date fecate = dateOf("fecate").value_or(dbf::Date{});
    const bool observed = text("observ") == "1";
    if (f == "fecate") {
        rec().set("fecate", *d);
    } else if (f == "fecegr" && !fecate.empty()) {
        if (!observed && *d < fecate) {
            show("La FECHA DE EGRESO no puede ser menor que la Fecha de Atención. VERIFIQUE", "Validar",
                 core::Icon::Exclamation);
            return true;
        }
        // The two messages on the stay warn but do not hold the focus. A stay of 9 days warns with
        // or without observation; 3 days warn only when no observation is marked; the same day
        // passes in silence.
        const long stay = core::daysBetween(fecate, *d);
        fields_[f].red = false;
        const std::string days = std::to_string(stay);
        if (stay > 8)
            show("El paciente estuvo en EMERGENCIA " + days + " días. VERIFIQUE\n\nEstancia máxima 8 días.", "Validar",
                 core::Icon::Exclamation);
        else if (stay >= 1 && !observed)
            show("El paciente estuvo en EMERGENCIA " + days + " días y falta registrar la ESTANCIA en observación. "
                 "VERIFIQUE",
                 "Validar", core::Icon::Exclamation);
    } else if (f == "ofecegr") {
        const dbf::Date ofecing = dateOf("ofecing").value_or(dbf::Date{});
        if (!ofecing.empty()) {
            long stay = core::daysBetween(ofecing, *d);
            // Entering and leaving observation on one day counts as one day of stay, so the total
            // shown is at least 1.
            if (stay == 0) stay = 1;
            // Here more than 8 days is refused and the focus held, unlike the general stay above,
            // which only warns.
            if (stay > 8) {
                show("El paciente estuvo en EMERGENCIA " + std::to_string(stay) +
                         " días. VERIFIQUE\n\nEstancia máxima 8 días.",
                     "Validar", core::Icon::Exclamation);
                return true;
            }
            if (stay < 0) {
                show("La FECHA DE EGRESO a la observación no puede ser menor que la Fecha de Ingreso. VERIFIQUE",
                     "Validar", core::Icon::Exclamation);
                return true;
            }
            set("totalest", std::to_string(stay));
            // The general discharge box is locked during observation, so this copy is what keeps
            // it equal to the end of the observation.
            write("fecegr", core::formatDate(*d));
        }
    }
    fields_[f].red = false;
    return false;
}

bool EmergencyForm::hourLeft(const std::string& f) {
    // One row for each hour box: what to say when it is empty, and which earlier date and hour it
    // must follow. A null `date` means the hour is compared with nothing.
    struct Rule {
        const char* field;
        const char* empty;        // the refusal of an empty hour, or nullptr when accepted
        const char* date;         // the field's date
        const char* refDate;      // the reference's date and hour
        const char* refHour;
        const char* earlier;
        const char* minimum;
    };
    // Each hour refers back to the step before it: the observation begins after the attention, and
    // its end is measured from its beginning. `horate` comes first and has no reference.
    static const Rule kRules[] = {
        {"horate", nullptr, nullptr, nullptr, nullptr, "", ""},
        {"horegr", "Falta ingresar la HORA DE EGRESO. VERIFIQUE", "fecegr", "fecate", "horate",
         "La hora de egreso no puede ser menor a la hora de atención. VERIFIQUE",
         "La hora de egreso debe ser mayor que la hora de atención. (Mínimo 5 minutos). VERIFIQUE"},
        {"ohoring", "Falta ingresar la HORA DE INGRESO a la observación. VERIFIQUE", "ofecing", "fecate", "horate",
         "La hora de ingreso no puede ser menor a la hora de atención. VERIFIQUE", ""},
        {"ohoregr", "Falta ingresar la HORA DE EGRESO a la observación. VERIFIQUE", "ofecegr", "ofecing", "ohoring",
         "La hora de egreso de la observación no puede ser menor a la hora de ingreso de la observación. VERIFIQUE",
         "La hora de egreso debe ser mayor que la hora de ingreso. (Mínimo 5 minutos). VERIFIQUE"},
    };
    // The result is dereferenced without testing for the end, so each field sent here must have a
    // row in the table. `left` sends exactly these four; a fifth hour box needs its row first.
    const Rule& r = *std::find_if(std::begin(kRules), std::end(kRules), [&](const Rule& x) { return f == x.field; });
    // Three outcomes: no value means the hour is accepted, an empty string means the box is empty,
    // and other text is the message to show.
    std::optional<std::string> refusal = hourRefusal(text(f));
    if (refusal && refusal->empty()) {
        if (r.empty) {
            show(r.empty, kTitle, core::Icon::None);
            return true;
        }
        return leftEmpty(f, false, kEmpty, false);
    }
    if (refusal) {
        show(*refusal, kTitle, core::Icon::None);
        return true;
    }
    if (r.date) {
        // Hours are compared only on one day, as the two dates stand in their boxes.
        const std::optional<dbf::Date> a = dateOf(r.refDate), b = dateOf(r.date);
        // Attention on the 10th at 23:50 and discharge on the 11th at 00:10 are not compared,
        // since the later day already settles the order. When either date cannot be read, the
        // comparison is skipped too.
        if (a && b && !a->empty() && *a == *b) {
            if (auto o = hourOrderRefusal(text(r.refHour), text(f), r.earlier, r.minimum)) {
                show(*o, kTitle, core::Icon::None);
                return true;
            }
        }
    }
    fields_[f].red = false;
    // Keeps the locked general discharge hour equal to the end of the observation, as `dateLeft`
    // does for the date.
    if (f == "ohoregr") write("horegr", text(f));
    return false;
}

bool EmergencyForm::documentLeft(const std::string& f) {
    const bool companion = f == "adoc_iden";
    const std::string type = text(companion ? "atipodoc" : "tipodoc");
    const bool empty = core::isBlank(text(f));
    if (auto m = documentNumberRefusal(type, text(f))) {
        show(*m, kTitle, core::Icon::None);
        return true;
    }
    // An empty number that the type allows passes, but when the user is leaving through the close
    // button the closing question decides.
    if (empty && state_.isBtnCerrar) return closingQuestion();
    if (!empty) fields_[f].red = false;
    if (companion && !empty && !core::isBlank(text("doc_iden")) &&
        core::trim(text("doc_iden")) == core::trim(text(f))) {
        show("El Nro de Documento del Acompañante NO puede ser igual al Nro de Documento del paciente o viceversa. "
             "VERIFIQUE",
             "Validar", core::Icon::Exclamation);
        // Set after the red mark was cleared above; the other order would lose it. The repeated
        // number is shown and marked, yet the focus may leave, so the user can correct either of
        // the two boxes.
        fields_[f].red = true;
    }
    return false;
}

bool EmergencyForm::left(const std::string& f) {
    if (f == "fecate" || f == "fecegr" || f == "ofecing" || f == "ofecegr") return dateLeft(f);
    if (f == "horate" || f == "horegr" || f == "ohoring" || f == "ohoregr") return hourLeft(f);
    if (f == "doc_iden" || f == "adoc_iden") return documentLeft(f);
    const bool empty = core::isBlank(text(f));
    // The bed has this specific message in addition to the common empty-field handling further
    // down. It is left out while the form is closing.
    if (f == "ocama" && empty && !state_.isBtnCerrar)
        show("Falta ingresar la CAMA de la observación. VERIFIQUE", kTitle, core::Icon::None);
    if (!empty) {
        fields_[f].red = false;
        return false;
    }
    if (f == "tipodoc" || f == "atipodoc") return leftEmpty(f, false, std::string(kEmpty) + kNoDocument, true);
    // Diagnoses 2 to 4 are optional, so their types may be left empty here. The save asks for a
    // type when the diagnosis itself is filled.
    if (f == "tipdiag2" || f == "tipdiag3" || f == "tipdiag4") return state_.isBtnCerrar ? closingQuestion() : false;
    if (f == "financia" || f == "sexo" || f == "tipoedad" || f == "motaten" || f == "prioridad" || f == "form_ing" ||
        f == "condicion" || f == "destino" || f == "tipdiag1")
        return leftEmpty(f, false, kEmpty, true);
    if (f == "edad") {
        // An age of unknown type needs no number, so an empty age is accepted when the buffer's
        // type is "9".
        if (core::exactEquals(rec().text("tipoedad"), "9")) return false;
        return leftEmpty(f, false, kEmpty, false);
    }
    if (f == "numhc" || f == "apell" || f == "nomb" || f == "ocama") return leftEmpty(f, false, kEmpty, false);
    if (f == "etnia" || isDistrict(f) || f == "codpsal" || f == "ocodpsal" || f == "des_eess")
        return leftEmpty(f, true, kEmpty, false);
    // Fields that reach this point, such as the address and the companion's name, may stay empty
    // without a message.
    return false;
}

void EmergencyForm::lookupField(const std::string& f) {
    // The chooser is optional in the constructor; without one the field search does nothing.
    if (!chooser_) return;
    core::Session& s = ctx_.session;
    if (f == "etnia") lookups::p_Etnia_bus_eme(s, *chooser_, *this);
    else if (f == "ubig_resha") lookups::p_Ubigeo_eme(s, *chooser_, *this, 1);
    else if (f == "ubig_proce") lookups::p_Ubigeo_eme(s, *chooser_, *this, 2);
    else if (f == "sitocurren") lookups::p_Ubigeo_eme(s, *chooser_, *this, 3);
    else if (f == "codpsal") lookups::p_Personal_bus(s, *chooser_, *this, 3);
    else if (f == "ocodpsal") lookups::p_Personal_bus(s, *chooser_, *this, 4);
    else if (f == "des_eess") lookups::p_Estable_e(s, *chooser_, *this, 1);
}

void EmergencyForm::lookupSlot(const CodeSlot& slot) {
    core::Session& s = ctx_.session;
    // The last argument tells the lookup which box asked. Services use 2 and 3, whereas diagnoses
    // and procedures pass their own slot number.
    if (slot.number == 11) lookups::p_Ups(s, *chooser_, *this, 2);
    else if (slot.number == 12) lookups::p_Ups(s, *chooser_, *this, 3);
    else lookups::p_Diagnostico_eme(s, *chooser_, *this, slot.number);
}

// --- The save ---------------------------------------------------------------------

Record EmergencyForm::duplicateKey() {
    // The key as the form shows it now: its checks have not copied it yet.
    Record k = rec();
    // Works on a copy, so asking for the key leaves the buffer as it was. Columns not replaced
    // here, such as `renipress`, which the older edition's key needs, come from that copy.
    k.set("numhc", core::trim(text("numhc")));
    k.set("fecate", dateOf("fecate").value_or(dbf::Date{}));
    k.set("horate", core::trim(text("horate")));
    return k;
}

std::string EmergencyForm::duplicateMessage() {
    const Record k = duplicateKey();
    return "La emergencia del " + core::formatDate(k.date("fecate")) + " del paciente con Hist. Clin. " +
           k.text("numhc") +
           " ya se encuentra registrada en el sistema.\n\nPara MODIFICAR el registro utilice la opción de Búsqueda";
}

// A code typed without Enter goes in only as its Enter check takes it, with its own name.
void EmergencyForm::checkTypedCodes() {
    ethnicityCheck("etnia", "nom_etnia");
    for (const char* f : kDistricts) districtCheck(f);
    professionalCheck("codpsal", "nom_codpsal");
    if (text("observ") == "1") professionalCheck("ocodpsal", "nom_ocodpsal");
    // The checks above may have pointed the focus at a refused code. It is cleared so that the
    // failures gathered by the save can decide where the user goes.
    focus_.clear();
}

void EmergencyForm::documentCheck(std::vector<Failure>& out, bool companion) {
    const std::string typeBox = companion ? "atipodoc" : "tipodoc";
    const std::string numberBox = companion ? "adoc_iden" : "doc_iden";
    const std::string type = core::trim(text(typeBox));
    const std::string number = core::trim(text(numberBox));
    // Without a type the number cannot be judged, so this stops after one message instead of
    // adding a second about the number.
    if (type.empty()) {
        out.push_back({typeBox,
                       "Falta seleccionar el TIPO DE DOCUMENTO. VERIFIQUE\n\nSeleccione el Tipo 0 ó 9 si no cuenta con el "
                       "Documento.",
                       core::Icon::Exclamation, "Validar", true});
        return;
    }
    // An empty refusal means the document is accepted. Type and number are then joined into the
    // single column that `mostrar_egreso` splits again.
    if (std::string m = documentRefusal(type, number, companion); !m.empty())
        out.push_back({numberBox, m, core::Icon::None, kTitle, true});
    else
        rec().set(numberBox, docIden(type, number));
    // The rest concerns only a patient with document type 1, 2 or 3: someone identified that way
    // cannot have an age of unknown type. The box is emptied so that a type has to be chosen
    // again.
    if (companion || (type != "1" && type != "2" && type != "3")) return;
    if (core::trim(text("tipoedad")) == "9" || core::exactEquals(rec().text("tipoedad"), "9")) {
        out.push_back({"tipoedad",
                       "El paciente cuenta con Documento de Identidad, por lo que el TIPO DE EDAD no puede ser IGNORADO. "
                       "VERIFIQUE",
                       core::Icon::None, kTitle, true});
        set("tipoedad", "");
    }
}

void EmergencyForm::observationChecks(std::vector<Failure>& out) {
    Record& r = rec();
    auto fail = [&](const std::string& f, const std::string& m, bool move = true) {
        out.push_back({f, m, core::Icon::None, kTitle, move});
    };
    if (text("observ") != "1") {
        // Without observation its columns are blanked in the buffer. A record modified from
        // observed to not observed would otherwise keep the former dates, bed, professional and
        // diagnoses.
        for (const char* d : {"ofecing", "ofecegr"}) r.set(d, dbf::Date{});
        for (const char* t : {"ohoring", "ohoregr", "ocama", "ocodpsal", "ocoddiag1", "ocoddiag2"}) r.set(t, std::string());
        r.set("totalest", 0.0);
        return;
    }
    requireDate(out, "ofecing", "Falta ingresar la FECHA DE INGRESO a la observación. VERIFIQUE");
    requireHour(out, "ohoring", "Falta ingresar la HORA DE INGRESO a la observación. VERIFIQUE");
    requireDate(out, "ofecegr", "Falta ingresar la FECHA DE EGRESO de la observación. VERIFIQUE");
    requireHour(out, "ohoregr", "Falta ingresar la HORA DE EGRESO de la observación. VERIFIQUE");
    // Uses the buffer's dates, so it must follow the `requireDate` calls for both ends of the
    // observation.
    long stay = daysOrZero(r.date("ofecing"), r.date("ofecegr"));
    if (stay == 0) stay = 1;
    estate_.xEstObs = static_cast<double>(stay);
    set("totalest", std::to_string(stay));
    requireText(out, "ocama", "Falta ingresar la CAMA de la observación. VERIFIQUE");
    const std::string psal = core::trim(text("ocodpsal"));
    // The name box has to be filled as well as the code: typing in the code box empties the name,
    // so a code edited after its check is not taken on its length alone.
    if (core::utf8Length(psal) < 11 || core::isBlank(text("nom_ocodpsal")))
        fail("ocodpsal", "Falta ingresar al MÉDICO responsable de la atención. VERIFIQUE");
    else r.set("ocodpsal", psal);
    if (core::isBlank(text("ocoddiag1")) || core::isBlank(text("nom_ocoddiag1")))
        fail("ocoddiag1", "Falta ingresar el DIAGNÓSTICO 1 de la observación. VERIFIQUE");
    else r.set("ocoddiag1", core::trim(text("ocoddiag1")));
    // A missing working year counts as a mismatch. The last argument is false, so this failure
    // does not ask for the focus to move.
    if (!state_.n_periodo || r.date("ofecegr").year != static_cast<int>(*state_.n_periodo)) fail("ofecegr", kYear, false);
}

std::vector<Failure> EmergencyForm::recordChecks() {
    // Failures are gathered in one list instead of stopping at the first, in the order the checks
    // run. An accepted value is copied to the buffer, and several later checks read it from there,
    // so the order matters.
    std::vector<Failure> out;
    Record& r = rec();
    auto fail = [&](const std::string& f, const std::string& m, bool move = true) {
        out.push_back({f, m, core::Icon::None, kTitle, move});
    };
    auto list = [&](const char* box, const char* message, size_t n) { requireList(out, box, message, n); };
    auto filled = [&](const char* box, const char* message) { requireText(out, box, message); };
    auto district = [&](const char* box, const char* message) {
        const std::string code = core::trim(text(box));
        // A district needs its code and both names; a code whose names were emptied by later
        // typing is refused even at full length.
        if (core::utf8Length(code) < 6 || core::isBlank(text(nameOf(box))) || core::isBlank(text(provinceOf(box))))
            fail(box, message);
        else r.set(box, code);
    };
    auto hour = [&](const char* box, const char* message) { requireHour(out, box, message); };
    auto date = [&](const char* box, const char* message) { requireDate(out, box, message); };

    blockChecks(out, "Falta seleccionar la MIRORED. VERIFIQUE");
    date("fecate", "Falta ingresar la FECHA DE ATENCIÓN. VERIFIQUE");
    hour("horate", "Falta ingresar la HORA DE ATENCIÓN. VERIFIQUE");
    if (edition_ == Edition::Current) list("prioridad", "Falta seleccionar la PRIORIDAD. VERIFIQUE", 1);
    filled("numhc", "Falta ingresar el Nro de Historia Clinica. VERIFIQUE");
    documentCheck(out, false);
    ethnicityRequired(out, "nom_etnia");
    list("financia", "Falta seleccionar el FINANCIADOR. VERIFIQUE", 2);
    list("sexo", "Falta seleccionar el SEXO. VERIFIQUE", 1);
    ageChecks(out);
    filled("apell", "Falta ingresar los APELLIDOS. VERIFIQUE");
    filled("nomb", "Falta ingresar los NOMBRES. VERIFIQUE");
    r.set("direcc", core::trim(text("direcc")));
    district("ubig_resha", "Falta ingresar el LUGAR DE RESIDENCIA. VERIFIQUE");
    district("ubig_proce", "Falta ingresar el LUGAR DE PROCEDENCIA. VERIFIQUE");
    r.set("acompana", core::trim(text("acompana")));
    documentCheck(out, true);
    if (edition_ == Edition::Current)
        list("form_ing", "Falta seleccionar la FORMA DE INGRESO del paciente. VERIFIQUE", 1);
    list("motaten", "Falta seleccionar el MOTIVO DE ATENCIÓN. VERIFIQUE", 2);
    district("sitocurren", "Falta ingresar el LUGAR DE OCURRENCIA de la emergencia. VERIFIQUE");
    if (core::isBlank(text("ups")) || core::isBlank(text("nom_ups"))) fail("ups", "Falta ingresar el UPS (Servicio). VERIFIQUE");
    else r.set("ups", core::trim(text("ups")));

    // A code counts only together with its description, so one typed but not recognised does not
    // satisfy the rule. Either a first diagnosis or a first procedure is enough for this check.
    const bool dx1 = !core::isBlank(text("coddiag1")) && !core::isBlank(text("nom_coddiag1"));
    const bool cpt1 = !core::isBlank(text("codcpt1")) && !core::isBlank(text("nom_codcpt1"));
    if (!dx1 && !cpt1) fail("codcpt1", "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE");
    else if (dx1) r.set("coddiag1", core::trim(text("coddiag1")));
    else r.set("codcpt1", core::trim(text("codcpt1")));
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        const std::string type = "tipdiag" + n;
        // A type is demanded as soon as the diagnosis has more than one character. Otherwise the
        // type's first character is stored, which is empty when nothing was chosen.
        if (core::utf8Length(core::trim(text("coddiag" + n))) > 1 && core::isBlank(text(type)))
            fail(type, "Falta selecionar el TIPO DE DIAGNÓSTICO " + n + ". VERIFIQUE");
        else r.set(type, first(text(type), 1));
    }
    list("condicion", "Falta seleccionar la CONDICION DE SALIDA. VERIFIQUE", 1);
    date("fecegr", "Falta ingresar la FECHA DE EGRESO. VERIFIQUE");
    hour("horegr", "Falta ingresar la HORA DE EGRESO. VERIFIQUE");

    // Must follow the checks of `fecate` and `fecegr`, which put both dates in the buffer. The
    // result is also kept in the state for the long-stay alert.
    const long stay = daysOrZero(r.date("fecate"), r.date("fecegr"));
    estate_.xEstGral = static_cast<double>(stay);
    // A patient cannot have stayed longer than they have lived: if the age comes to 3 days, a stay
    // of 3 passes and one of 5 fails. A negative stay fails too. With age type "9" there is no age
    // to compare, so the test is skipped.
    if (!core::exactEquals(r.text("tipoedad"), "9") && (stay < 0 || stay > ageInDays(r.text("tipoedad"), r.number("edad"))))
        fail("fecegr", "La ESTANCIA (F. Egreso vs F. Atención) no pueder ser mayor que la EDAD del paciente. VERIFIQUE",
             false);

    const std::string destino = first(text("destino"), 2);
    if (destino.empty()) {
        fail("destino", "Falta seleccionar la DESTINO del paciente. VERIFIQUE");
    } else {
        // The destination can be changed after the condition has proposed one, so the pair is
        // tested again here.
        if (!destinationFits(first(text("condicion"), 1), destino))
            fail("destino", "El DESTINO seleccionado del paciente No coincide con la CONDICIÓN DE SALIDA. VERIFIQUE");
        if (destino == "02" && core::utf8Length(core::trim(text("des_ups"))) < 6)
            fail("des_ups", "Falta seleccionar la UPS destino del paciente. VERIFIQUE");
        if (destino == "03" && core::utf8Length(core::trim(text("des_eess"))) < 10)
            fail("des_eess", "Falta seleccionar el ESTABLECIMIENTO destino del paciente. VERIFIQUE");
        r.set("des_eess", core::trim(text("des_eess")));
        r.set("des_ups", core::trim(text("des_ups")));
        r.set("destino", destino);
    }
    const std::string psal = core::trim(text("codpsal"));
    if (core::utf8Length(psal) < 11 || core::isBlank(text("nom_codpsal")))
        fail("codpsal", "Falta ingresar al MÉDICO responsable de la atención. VERIFIQUE");
    else r.set("codpsal", psal);
    observationChecks(out);
    // The discharge decides the working year, not the attention: with 2023 configured, an
    // attention on 30 December 2023 discharged on 2 January 2024 is refused.
    if (!state_.n_periodo || r.date("fecegr").year != static_cast<int>(*state_.n_periodo)) fail("fecegr", kYear, false);
    return out;
}

void EmergencyForm::afterCodeChecks(bool& failed) {
    // Some motives require an external cause among diagnoses 2 to 4, the slots whose rule admits
    // one; the first diagnosis is not considered. `failed` is set to true on a miss and otherwise
    // left alone, so an earlier failure is kept.
    const std::string motive = core::trim(rec().text("motaten"));
    // Without a motive the motive's own message has spoken; there is no range to name.
    if (!motive.empty() && needsExternalCause(motive) &&
        !valida_dx(motive, {rec().text("coddiag2"), rec().text("coddiag3"), rec().text("coddiag4")})) {
        show("Falta registrar la CAUSA EXTERNA (" + externalCauseRanges(motive) + "),\npara el motivo de atención " +
                 core::trim(text("motaten")) + ". VERIFIQUE",
             kTitle, core::Icon::Stop);
        failed = true;
    }
    // An alert and not a refusal: `failed` stays as it was. It starts at 9 days, and 8 passes in
    // silence.
    if (estate_.xEstGral > 8)
        show("El paciente estuvo en EMERGENCIA " + fmtNumber(estate_.xEstGral) +
                 " días. VERIFIQUE\n\nNOTA: Si la estancia es mayor a 8 días y ya verificó que la información es "
                 "correcta, OMITA la alerta.",
             "ALERTA - Aplicativo VAKO", core::Icon::Exclamation);
}

// The stay is written as the maintenance clean-up keeps it: attention to discharge, 0
// counted as 1, so a row is right before any clean-up.
void EmergencyForm::beforeWrite(Record& r) {
    // Replaces the observation total set by `observationChecks`. With attention on the 1st,
    // observation from the 3rd to the 5th and discharge on the 5th, the form shows 2 but the row
    // gets 4. If either date is empty, the column keeps its value.
    if (!r.date("fecate").empty() && !r.date("fecegr").empty())
        r.set("totalest", static_cast<double>(stayDays(r.date("fecate"), r.date("fecegr"))));
}

}  // namespace registration

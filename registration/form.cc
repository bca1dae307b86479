/*
 * Moves one discharge record between the screen's fields, the buffer that `rec()` gives, and the
 * table behind `store_`. `start` opens the tables and fills the lists; then `nuevo` begins an
 * empty record, or `chosen` shows one already in the buffer, which `modificar` opens for editing.
 * Typing, choosing and leaving a field update parts of the buffer, while `guardar` checks the
 * whole screen, copies what passes and writes it. The diagnoses on the screen decide which of
 * three sections (oncology, delivery, external cause) are open, so they are evaluated again after
 * a code changes. `estado` tells the save whether to insert or update, and `state_.loaded` keeps
 * the record as it was chosen.
 */
#include "registration/form.h"

#include <algorithm>

#include "core/dates.h"
#include "core/text.h"
#include "lookups/procedures.h"

namespace registration {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kEmpty = "El campo no puede estar vacio.";

// The order matters: `mostrar_egreso` pairs these names by index with the buffer's columns.
const std::vector<std::string> kOncology = {"estadio", "valor_t", "valor_n", "valor_m", "tratamien"};
// The fields that open and close with the delivery section. The older edition adds the
// professional's code and its search button.
const std::vector<std::string> kDeliveryCurrent = {"prof_parto", "fecparto", "rnvivo", "rnmuerto"};
const std::vector<std::string> kDeliveryOlder = {"prof_parto", "pf_codpsal", "bus_pf_codpsal", "fecparto", "rnvivo",
                                                 "rnmuerto"};

// Slots number the eleven code fields in one row: 1 to 4 diagnoses, 5 to 8 procedures, 9 and 10
// external causes, 11 the service. Slot 0 means "no slot" and must be ruled out before calling,
// since it would pass for a diagnosis here.
CodeKind kindOf(int slot) {
    if (slot <= 4) return CodeKind::Diagnosis;
    if (slot <= 8) return CodeKind::Procedure;
    if (slot <= 10) return CodeKind::ExternalCause;
    return CodeKind::Service;
}

// The other slots of a slot's group.
std::vector<int> groupOf(int slot) {
    // The slot asked for is in the list too, so `codeCheck` skips it when it looks for a repeated
    // code. The service has no group and gets an empty list.
    if (slot <= 4) return {1, 2, 3, 4};
    if (slot <= 8) return {5, 6, 7, 8};
    if (slot <= 10) return {9, 10};
    return {};
}

// Trims, keeps the first `n` bytes and trims again, so a short code does not carry the blank after
// it: "12 - X" cut to 3 gives "12 ", then "12".
std::string first(const std::string& s, size_t n) { return core::trim(core::trim(s).substr(0, n)); }

// Plain ASCII letters: the bytes of an accented letter or of "Ñ" fail here, which is why the name
// filter accepts "Ñ" on its own.
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string fmtNumber(double v) { return core::formatNumber(v, 0); }

// Drops inner blanks as well as outer ones, so a code typed as "123 456" is looked up as "123456".
std::string noBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

// `chooser` may be null; `lookup` tests it before use. The catalogues and the store work on the
// same set of tables, which `unload` closes.
DischargeForm::DischargeForm(core::Context& ctx, DischargeState& state, lookups::Chooser* chooser, Edition edition)
    : ctx_(ctx), state_(state), chooser_(chooser), cat_(ctx.tables), store_(ctx.tables), edition_(edition) {}

namespace {
const char* const kNoPfColumn =
    "La tabla de egresos ya no tiene la columna del profesional que atendió el parto (pf_codpsal); este "
    "formulario no puede grabar en ella. VERIFIQUE";
}

// Each group counts from 1 in its field names, so slot 7 is "codcpt" with 7 - 4, "codcpt3", and
// slot 10 is "cemorb2". A number outside 1 to 11 gives an empty name.
std::string DischargeForm::slotField(int slot) {
    if (slot >= 1 && slot <= 4) return "coddiag" + std::to_string(slot);
    if (slot >= 5 && slot <= 8) return "codcpt" + std::to_string(slot - 4);
    if (slot == 9 || slot == 10) return "cemorb" + std::to_string(slot - 8);
    if (slot == 11) return "ups";
    return "";
}

// The inverse of `slotField`, found by building each name in turn. Callers use the result as a
// condition, 0 being any field that holds no code.
int DischargeForm::slotOf(std::string_view field) {
    for (int s = 1; s <= 11; ++s)
        if (slotField(s) == field) return s;
    return 0;
}

// The slot must be 1 to 11, as nothing is tested here. The arrays count from 0, so slot 7 is
// `codcpt[2]`.
std::string& DischargeForm::slotBuffer(int slot) {
    if (slot <= 4) return rec().coddiag[slot - 1];
    if (slot <= 8) return rec().codcpt[slot - 5];
    if (slot <= 10) return rec().cemorb[slot - 9];
    return rec().ups;
}

void DischargeForm::show(const std::string& text, const std::string& title, core::Icon icon) {
    ctx_.ui.message(text, title, icon);
}

// Indexing `fields_` creates the entry when it is not there yet, so a search button such as
// `bus_etnia` needs no setting up before its first use.
void DischargeForm::enable(const std::vector<std::string>& names, bool on) {
    for (const std::string& n : names) fields_[n].enabled = on;
}

// Sets the whole toolbar at once, so a change of mode leaves no button from the former one. The
// exit button is on after each call.
void DischargeForm::setButtons(bool nuevo, bool modificar, bool eliminar, bool guardar, bool buscar) {
    fields_["btnNuevo"].enabled = nuevo;
    fields_["btnModificar"].enabled = modificar;
    fields_["btnEliminar"].enabled = eliminar;
    fields_["btnGuardar"].enabled = guardar;
    fields_["btnBuscar"].enabled = buscar;
    fields_["btnSalir"].enabled = true;
}

// The inputs of the record itself with their search buttons. The fields of the three sections are
// left out, because the diagnoses decide about them.
std::vector<std::string> DischargeForm::recordInputs() const {
    std::vector<std::string> v = {"numhc", "tipodoc", "doc_iden", "etnia", "financia", "apell", "nomb", "sexo",
                                  "edad", "tipoedad", "ubigeo", "fecing", "fecegr", "condicion", "coddiag1",
                                  "coddiag2", "coddiag3", "coddiag4", "codcpt1", "codcpt2", "codcpt3", "codcpt4",
                                  "ups", "codpsal", "bus_etnia", "bus_ubigeo", "bus_coddiag1", "bus_coddiag2",
                                  "bus_coddiag3", "bus_coddiag4", "bus_codcpt1", "bus_codcpt2", "bus_codcpt3",
                                  "bus_codcpt4", "bus_ups", "bus_codpsal"};
    return v;
}

// Gives the code back only if the box's list has it. A stored code the list does not know
// therefore shows as no choice. The list must be filled before this is called.
std::string DischargeForm::boxValue(const std::string& box, const std::string& code) {
    for (const ListItem& i : items_[box])
        if (core::exactEquals(i.code, code)) return i.code;
    return "";
}

// --- Opening and closing ------------------------------------------------------

bool DischargeForm::start() {
    // These flags live in the session, which outlasts the form; `unload` lowers `isEgresos` again.
    core::Session& s = ctx_.session;
    s.isEgresos = true;
    s.isCeMorb = false;
    s.isCpt = false;
    state_.isBtnCerrar = false;
    state_.isBtnGrabar = false;
    state_.is_bOK = true;
    state_.acti_1Neo = state_.acti_2Par = state_.acti_3CExt = 0;
    // Must come before the first `cat_.list`, as the lists are read from these tables.
    cat_.openFormTables();
    // The establishment boxes are made anew here because `emptyAll` does not touch them.
    for (const char* b : {"ambito", "cod_disa", "cod_red", "cod_mred", "renipress"}) fields_[b] = Field{};
    emptyAll();
    if (!s.configured()) {
        show("No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local", kTitle,
             core::Icon::Stop);
        return false;
    }
    // The list goes in before the value, since `boxValue` searches the list.
    items_["ambito"] = cat_.list("ambito");
    set("ambito", boxValue("ambito", s.g_s_ambito));
    for (const char* box : {"tipodoc", "financia", "sexo", "tipoedad", "condicion", "prof_parto", "estadio",
                            "valor_t", "valor_n", "valor_m", "tratamien"})
        items_[box] = cat_.list(box);
    // The older edition writes the attending professional to a column of its own, so the table
    // must have it.
    if (edition_ == Edition::Older) {
        // Refused at the opening rather than at the first save, which could not write it.
        if (!store_.table().hasField("pf_codpsal")) {
            show(kNoPfColumn, kTitle, core::Icon::Stop);
            return false;
        }
        // Replaces the list just read from the catalogue. The codes "1" to "3" are also the group
        // numbers that `lookup` passes on when it searches for the professional.
        items_["prof_parto"] = {{"1 - MEDICO", "1"}, {"2 - OBSTETRA", "2"}, {"3 - ENFERMERA (O)", "3"}};
    }
    // At any installation level other than "1" the form only searches and shows: the four editing
    // buttons are hidden, and neither the working year nor the establishment is set.
    browseOnly_ = s.g_s_ambito != "1";
    for (const char* b : {"btnNuevo", "btnModificar", "btnEliminar", "btnGuardar"}) fields_[b].visible = !browseOnly_;
    if (!browseOnly_) {
        // The year that `recordChecks` compares the discharge date with. Without it a save is
        // refused.
        state_.n_periodo = s.g_n_periodo;
        fixBlock();
        store_.warm();
    }
    mode_ = Mode::Idle;
    setButtons(true, false, false, false, true);
    return true;
}

// `start` has to run again before the catalogues or the store are used.
void DischargeForm::unload() {
    ctx_.session.isEgresos = false;
    ctx_.tables.closeAll();
}

// --- Establishment block -------------------------------------------------------

void DischargeForm::fixBlock() {
    // Fills the four boxes from the session's configuration, from the top level down. Each list
    // depends on the codes above it, so a level's code must be in the buffer before the next list
    // is read.
    core::Session& s = ctx_.session;
    items_["cod_disa"] = cat_.list("cod_disa");
    set("cod_disa", boxValue("cod_disa", s.g_ccod_disa));
    rec().cod_disa = s.g_ccod_disa;
    items_["cod_red"] = cat_.networks(rec().cod_disa);
    set("cod_red", boxValue("cod_red", s.g_ccod_red));
    rec().cod_red = s.g_ccod_red;
    items_["cod_mred"] = cat_.microNetworks(rec().cod_disa, rec().cod_red);
    set("cod_mred", boxValue("cod_mred", s.g_ccod_mred));
    rec().cod_mred = s.g_ccod_mred;
    items_["renipress"] = cat_.establishments(rec().cod_disa, rec().cod_red, rec().cod_mred);
    set("renipress", boxValue("renipress", s.g_crenipress));
    rec().renipress = s.g_crenipress;
    // Runs last, as it takes the establishment from the box just set and completes the buffer from
    // that establishment's row.
    establishmentRule();
}

void DischargeForm::establishmentRule() {
    // The box decides, not the configuration: a configured code that its list lacks was set as
    // blank, and that blank reaches the buffer here.
    rec().renipress = text("renipress");
    // The active establishment is the one `professionalCheck` looks for staff in.
    ctx_.session.g_crenipress_activo = rec().renipress;
    // The upper levels are taken from the establishment's own row, so the four codes agree with
    // each other. An establishment not found leaves the former values.
    if (auto e = cat_.establishment(rec().renipress)) {
        // The three parts joined in order: "15", "01" and "22" give "150122".
        rec().e_ubig = e->estcdpto + e->estcprov + e->estcdist;
        rec().e_cdpto = e->estcdpto;
        rec().e_cprov = e->estcprov;
        rec().e_cdist = e->estcdist;
        rec().cod_disa = e->estcdisa;
        rec().cod_red = e->estcred;
        rec().cod_mred = e->estcmicred;
    }
}

// Shows the block of the record in the buffer, which may belong to another establishment than the
// configured one. The lists are read again for its codes before the boxes are set. The session's
// active establishment is not changed here.
void DischargeForm::rebuildBlock() {
    items_["cod_disa"] = cat_.list("cod_disa");
    items_["cod_red"] = cat_.networks(rec().cod_disa);
    items_["cod_mred"] = cat_.microNetworks(rec().cod_disa, rec().cod_red);
    items_["renipress"] = cat_.establishments(rec().cod_disa, rec().cod_red, rec().cod_mred);
    set("cod_disa", boxValue("cod_disa", rec().cod_disa));
    set("cod_red", boxValue("cod_red", rec().cod_red));
    set("cod_mred", boxValue("cod_mred", rec().cod_mred));
    set("renipress", boxValue("renipress", rec().renipress));
}

// --- Methods moving data between buffer and fields ----------------------------

void DischargeForm::emptyAll() {
    // Clears the screen and leaves the buffer alone. The establishment block is not in the list,
    // so it stays from one record to the next.
    for (const char* f : {"numhc", "tipodoc", "doc_iden", "etnia", "des_etnia", "financia", "sexo", "apell", "nomb",
                          "edad", "tipoedad", "ubigeo", "des_dist", "des_prov", "condicion", "codpsal", "des_codpsal",
                          "fecing", "fecegr"})
        fields_[f].text.clear();
    // Clears each code together with its description, because a description left behind would
    // count as proof of a valid code in `recordChecks`.
    for (int s = 1; s <= 11; ++s) {
        set(slotField(s), "");
        set("des_" + slotField(s), "");
    }
    set("totalest", "0");
    // Covers every field, also those whose text was not emptied.
    for (auto& [name, f] : fields_) f.red = false;
}

// Adds the fields of the three sections to what `emptyAll` clears. The two birth counts go back to
// "0" instead of blank.
void DischargeForm::emptySections() {
    emptyAll();
    enable({"cemorb1", "cemorb2", "bus_cemorb1", "bus_cemorb2"}, false);
    set("prof_parto", "");
    set("pf_codpsal", "");
    set("des_pf_codpsal", "");
    fields_["pf_codpsal"].red = false;
    set("fecparto", "");
    set("rnvivo", "0");
    set("rnmuerto", "0");
    for (const std::string& f : kOncology) set(f, "");
}

void DischargeForm::limpia_form() {
    emptySections();
    enable((edition_ == Edition::Older ? kDeliveryOlder : kDeliveryCurrent), false);
    enable(kOncology, false);
    // With the diagnoses now blank, this brings the section flags and counts in line with the
    // empty screen.
    for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
}

// Does not reach the oncology and delivery fields; `mostrar_egreso` closes those itself.
void DischargeForm::bloquea_form() { enable(recordInputs(), false); enable({"cemorb1", "cemorb2", "bus_cemorb1", "bus_cemorb2"}, false); }

// Expects a screen already emptied, as `chosen` leaves it, because several fields are written only
// under a condition.
void DischargeForm::mostrar_egreso() {
    DischargeRecord& r = rec();
    rebuildBlock();
    set("numhc", core::rtrim(r.numhc));
    // The column holds the document type and number together: "112345678" is shown as type "1" and
    // number "12345678". Only the right end is trimmed, so the type stays the first character.
    std::string doc = core::rtrim(r.doc_iden);
    set("tipodoc", boxValue("tipodoc", doc.substr(0, 1)));
    set("doc_iden", doc.size() > 1 ? doc.substr(1) : "");
    set("etnia", core::rtrim(r.etnia));
    // An unknown code writes no description, and the blank left by `limpia_form` stays. The other
    // lookups below work the same way.
    if (auto d = cat_.ethnicity(r.etnia)) set("des_etnia", *d);
    set("financia", boxValue("financia", core::trim(r.financia)));
    set("sexo", core::exactEquals(r.sexo, "1") ? "1" : core::exactEquals(r.sexo, "2") ? "2" : "");
    set("apell", core::rtrim(r.apell));
    set("nomb", core::rtrim(r.nomb));
    set("edad", fmtNumber(r.edad));
    set("tipoedad", boxValue("tipoedad", core::trim(r.tipoedad)));
    // Comes after the age is shown, because type "9" empties the age box; the other way round the
    // stored age would be back on the screen. It may also empty a type whose maximum the age
    // exceeds.
    ageTypeRule();
    set("ubigeo", core::rtrim(r.ubigeo));
    if (auto d = cat_.district(r.ubigeo)) {
        set("des_dist", d->desc_dist);
        set("des_prov", d->desc_prov);
    }
    set("fecing", core::formatDate(r.fecing));
    set("fecegr", core::formatDate(r.fecegr));
    set("totalest", fmtNumber(r.totalest));
    set("condicion", boxValue("condicion", core::trim(r.condicion)));
    // Diagnoses, procedures and external causes find their descriptions in one catalogue. The
    // service, slot 11, has its own and follows below.
    for (int s = 1; s <= 10; ++s) {
        set(slotField(s), core::rtrim(slotBuffer(s)));
        if (auto d = cat_.cie10Description(slotBuffer(s))) set("des_" + slotField(s), *d);
    }
    set("ups", core::rtrim(r.ups));
    if (auto d = cat_.serviceDescription(r.ups)) set("des_ups", *d);
    set("prof_parto", boxValue("prof_parto", core::trim(r.prof_parto)));
    // The professional's code stands in the buffer beside the record, not in it, so it is moved
    // separately throughout the form.
    if (edition_ == Edition::Older) {
        set("pf_codpsal", core::rtrim(state_.buffer.cpf_codpsal));
        if (auto n = cat_.physicianName(state_.buffer.cpf_codpsal)) set("des_pf_codpsal", *n);
    }
    set("fecparto", core::formatDate(r.fecparto));
    set("rnvivo", fmtNumber(r.rnvivo));
    set("rnmuerto", fmtNumber(r.rnmuerto));
    // In the order of `kOncology`, which the loop walks with the same index.
    std::string* onco[] = {&r.estadio, &r.valor_t, &r.valor_n, &r.valor_m, &r.tratamien};
    // What the box accepted is written back to the buffer, so a code missing from its list becomes
    // empty there too.
    for (size_t i = 0; i < kOncology.size(); ++i) {
        set(kOncology[i], boxValue(kOncology[i], core::trim(*onco[i])));
        *onco[i] = first(text(kOncology[i]), 3);
    }
    set("codpsal", core::rtrim(r.codpsal));
    if (auto n = cat_.physicianName(r.codpsal)) set("des_codpsal", *n);
    // The record is shown locked; `modificar` opens it.
    bloquea_form();
    enable(kOncology, false);
    enable((edition_ == Edition::Older ? kDeliveryOlder : kDeliveryCurrent), false);
    mode_ = Mode::Shown;
    setButtons(false, true, true, false, true);
}

// --- Sections ------------------------------------------------------------------

Diagnoses DischargeForm::shownDiagnoses() {
    // Reads the screen, not the buffer, so a new code must be in its field before the sections are
    // evaluated.
    return {core::trim(text("coddiag1")), core::trim(text("coddiag2")), core::trim(text("coddiag3")),
            core::trim(text("coddiag4"))};
}

// Sections are 1 oncology, 2 delivery and 3 external cause. The four diagnoses together decide
// whether the section opens.
void DischargeForm::valida_ctrl_dx(int section) {
    Diagnoses d = shownDiagnoses();
    bool on = section == 1 ? oncologySection(d) : section == 2 ? deliverySection(d) : externalCauseSection(d);
    int count = 0;
    for (const std::string& c : d) {
        // Each diagnosis is tried alone, to count how many call for the section: if the second and
        // third do, the count is 2.
        Diagnoses one{c, "", "", ""};
        if (section == 1 ? oncologySection(one) : section == 2 ? deliverySection(one) : externalCauseSection(one))
            ++count;
    }
    (section == 1 ? state_.acti_1Neo : section == 2 ? state_.acti_2Par : state_.acti_3CExt) = count;
    activa_ctrl_dx(section, on);
}

// Closing a section empties its fields on the screen but not in the buffer; for oncology and
// delivery `recordChecks` blanks the buffer when it finds the section closed.
void DischargeForm::activa_ctrl_dx(int section, bool on) {
    // Sections count from 1 and the array from 0.
    sections_[section - 1] = on;
    if (section == 1) {
        enable(kOncology, on);
        if (!on)
            for (const std::string& f : kOncology) set(f, "");
    } else if (section == 2) {
        enable((edition_ == Edition::Older ? kDeliveryOlder : kDeliveryCurrent), on);
        if (!on) {
            set("prof_parto", "");
            set("pf_codpsal", "");
            set("des_pf_codpsal", "");
            set("fecparto", "");
            set("rnvivo", "0");
            set("rnmuerto", "0");
        }
    } else {
        enable({"cemorb1", "cemorb2", "bus_cemorb1", "bus_cemorb2"}, on);
        if (!on)
            for (const char* f : {"cemorb1", "cemorb2", "des_cemorb1", "des_cemorb2"}) set(f, "");
    }
}

// Removes a code from the four places that know it: buffer, field, description and limits. The
// sections are not evaluated here; `codeCheck` does so after an unknown diagnosis, and `leave`
// after an emptied one.
void DischargeForm::limpiar_dx(int slot) {
    slotBuffer(slot).clear();
    set(slotField(slot), "");
    set("des_" + slotField(slot), "");
    limits_.erase(slot);
}

// --- Toolbar --------------------------------------------------------------------

void DischargeForm::nuevo() {
    // 1 marks a record to insert, 2 one to update. `guardar` takes anything but 1 as an update.
    state_.buffer.rec.estado = 1;
    state_.isBtnGrabar = false;
    state_.buffer.clearForNew(core::today());
    state_.buffer.cpf_codpsal.clear();
    // A new record has no stored counterpart.
    state_.loaded.reset();
    emptySections();
    enable(recordInputs(), true);
    // Runs after the inputs are enabled and emptied, so that the sections follow the blank
    // diagnoses.
    for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
    mode_ = Mode::New;
    setButtons(false, false, false, true, false);
    focus_ = "numhc";
}

void DischargeForm::modificar() {
    state_.buffer.rec.estado = 2;
    enable(recordInputs(), true);
    enable({"cemorb1", "cemorb2", "bus_cemorb1", "bus_cemorb2"}, true);
    // These two, with the establishment, are the key by which `guardar` recognises a duplicate. It
    // counts duplicates for new records only, so the key must not change in an edit.
    enable({"numhc", "fecing"}, false);
    // Must follow the enabling above: it closes the external cause fields again when the diagnoses
    // do not call for them.
    for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
    mode_ = Mode::Modify;
    setButtons(false, false, true, true, false);
}

void DischargeForm::eliminar() {
    if (!ctx_.ui.yesNo("Seguro de ELIMINAR los datos", "Eliminar", core::Icon::Question)) return;
    try {
        // Passes the copy taken when the record was chosen, since the buffer may hold edits by
        // now. If the store refuses, the form stays as it was and the record can still be edited.
        store_.remove(state_.loaded ? *state_.loaded : rec());
    } catch (const StoreError& e) {
        show(e.what(), kTitle, core::Icon::Stop);
        return;
    }
    state_.loaded.reset();
    limpia_form();
    // After `limpia_form`, so the fields are locked whatever the sections did.
    bloquea_form();
    state_.buffer.rec.estado = 0;
    mode_ = Mode::Idle;
    setButtons(!browseOnly_, false, false, false, true);
}

void DischargeForm::salir() {
    // Raised before the window closes: while it is on, leaving an empty field asks whether to
    // abandon the entry instead of demanding a value.
    state_.isBtnCerrar = true;
    if (closeWindow) closeWindow();
}

void DischargeForm::chosen() {
    // The copy comes first because `mostrar_egreso` can alter the buffer, for instance an age type
    // or an oncology code it does not accept.
    state_.loaded = rec();
    limpia_form();
    mostrar_egreso();
}

// --- The save ---------------------------------------------------------------------

std::vector<Failure> DischargeForm::recordChecks() {
    // Gathers every failure instead of stopping at the first, and copies each field that passes
    // into the buffer as it goes. A field that fails generally leaves its former buffer value, and
    // `guardar` writes nothing while a failure exists.
    std::vector<Failure> out;
    DischargeRecord& r = rec();
    // With `move` false the message is shown but the focus stays, as for failures that concern
    // more than one field.
    auto fail = [&](const std::string& f, const std::string& m, bool move = true) {
        out.push_back({f, m, core::Icon::None, kTitle, move});
    };
    const std::pair<const char*, const char*> block[] = {
        {"ambito", "Falta seleccionar el AMBITO. VERIFIQUE"},
        {"cod_disa", "Falta seleccionar la DISA. VERIFIQUE"},
        {"cod_red", "Falta seleccionar la RED. VERIFIQUE"},
        {"cod_mred", "Falta seleccionar la MICRORED. VERIFIQUE"},
        {"renipress", "Falta seleccionar el ESTABLECIMIENTO. VERIFIQUE"}};
    for (const auto& [box, msg] : block)
        if (core::isBlank(text(box))) fail(box, msg);

    if (core::isBlank(text("numhc"))) fail("numhc", "Falta ingresar el Nro de Historia Clinica. VERIFIQUE");
    else r.numhc = core::trim(text("numhc"));

    const std::string type = core::trim(text("tipodoc"));
    const std::string number = core::trim(text("doc_iden"));
    if (type.empty()) {
        out.push_back({"tipodoc",
                       "Falta seleccionar el TIPO DE DOCUMENTO. VERIFIQUE\n\nSeleccione el Tipo 0 ó 9 si no cuenta "
                       "con el Documento.",
                       core::Icon::Exclamation, "Validar", true});
    } else if (type == "1" || type == "2" || type == "3") {
        // The first refusal is an empty text when the number is long enough; the exact length is
        // then asked only if that passed, so one message at most is given for the number.
        std::string m = documentMinimumRefusal(type, number);
        // The exact length of the field's own check holds at the save too.
        if (m.empty())
            if (auto exact = documentNumberRefusal(type, number)) m = *exact;
        if (!m.empty()) fail("doc_iden", m);
        else r.doc_iden = docIden(type, number);
        // Tests the box and the buffer, as either may hold type "9". The box is emptied so that
        // the type has to be chosen again.
        if (core::trim(text("tipoedad")) == "9" || core::exactEquals(r.tipoedad, "9")) {
            fail("tipoedad",
                 "El paciente cuenta con Documento de Identidad, por lo que el TIPO DE EDAD no puede ser IGNORADO. "
                 "VERIFIQUE");
            set("tipoedad", "");
        }
    } else {
        // For the other types, such as "0" and "9", the number is not checked.
        r.doc_iden = docIden(type, number);
    }

    // A description is there once its code has been found in the catalogue, so a code without one
    // counts as missing. The same test is used below for residence, codes and professionals.
    if (core::isBlank(text("etnia")) || core::isBlank(text("des_etnia"))) fail("etnia", "Falta ingresar la ETNIA. VERIFIQUE");
    else r.etnia = core::trim(text("etnia"));
    if (core::isBlank(text("financia"))) fail("financia", "Falta seleccionar el FINANCIADOR. VERIFIQUE");
    else r.financia = first(text("financia"), 2);
    if (core::isBlank(text("sexo"))) fail("sexo", "Falta seleccionar el SEXO. VERIFIQUE");
    else r.sexo = first(text("sexo"), 1);
    if (core::isBlank(text("apell"))) fail("apell", "Falta ingresar los APELLIDOS. VERIFIQUE");
    else r.apell = core::trim(text("apell"));
    if (core::isBlank(text("nomb"))) fail("nomb", "Falta ingresar los NOMBRES. VERIFIQUE");
    else r.nomb = core::trim(text("nomb"));
    // An age may be blank when its type is "9", and is then stored as 0.
    if (core::isBlank(text("edad")) && !core::exactEquals(r.tipoedad, "9")) fail("edad", "Falta ingresar la EDAD. VERIFIQUE");
    else r.edad = core::parseNumber(core::trim(text("edad"))).value_or(0);
    if (core::isBlank(text("tipoedad"))) {
        fail("tipoedad", "Falta seleccionar el TIPO DE EDAD. VERIFIQUE");
    } else {
        // The type goes into the buffer first, so the maximum is tested against the type that will
        // be saved.
        r.tipoedad = first(text("tipoedad"), 1);
        // The type's maximum age, which the list tests only when it is chosen.
        if (auto m = ageMaximumRefusal(r.tipoedad, r.edad)) fail("edad", *m);
    }
    const std::string ubigeo = core::trim(text("ubigeo"));
    if (core::utf8Length(ubigeo) < 6 || core::isBlank(text("des_dist")) || core::isBlank(text("des_prov")))
        fail("ubigeo", "Falta ingresar el LUGAR DE RESIDENCIA. VERIFIQUE");
    else r.ubigeo = ubigeo;

    // `dateOf` gives no value for an unreadable date and an empty date for a blank field; both are
    // refused.
    if (auto d = dateOf("fecing"); !d || d->empty()) fail("fecing", "Falta ingresar la FECHA DE INGRESO. VERIFIQUE");
    else r.fecing = *d;
    if (auto d = dateOf("fecegr"); !d || d->empty()) fail("fecegr", "Falta ingresar la FECHA DE EGRESO. VERIFIQUE");
    else r.fecegr = *d;
    // Only the year counts: a discharge on the last day of the year before is refused, however
    // close it is. With no working year set, every date is.
    if (!state_.n_periodo || r.fecegr.year != static_cast<int>(*state_.n_periodo))
        fail("fecegr", "El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE", false);
    // Worked out from the buffer's dates, so it must follow both copies above.
    r.totalest = static_cast<double>(stayDays(r.fecing, r.fecegr));
    set("totalest", fmtNumber(r.totalest));
    // The stay must be at least 1 day and no longer than the patient has lived: if the age comes
    // to 3 days, a stay of 5 is refused. Type "9" has no known age to compare, so it is let
    // through.
    if (!core::exactEquals(r.tipoedad, "9") && (r.totalest < 1 || r.totalest > ageInDays(r.tipoedad, r.edad)))
        fail("fecegr", "La ESTANCIA no pueder ser mayor que la EDAD del paciente. VERIFIQUE", false);

    if (core::isBlank(text("condicion"))) fail("condicion", "Falta seleccionar la CONDICION DE EGRESO. VERIFIQUE");
    else r.condicion = first(text("condicion"), 1);

    const bool dx1 = !core::isBlank(text("coddiag1")) && !core::isBlank(text("des_coddiag1"));
    const bool cpt1 = !core::isBlank(text("codcpt1")) && !core::isBlank(text("des_codcpt1"));
    // One of the two is enough. When both are present only the diagnosis is copied here; the
    // procedure reaches the buffer through `codeCheck`, which `guardar` runs over all slots
    // afterwards.
    if (!dx1 && !cpt1) fail("codcpt1", "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE");
    else if (dx1) r.coddiag[0] = core::trim(text("coddiag1"));
    else r.codcpt[0] = core::trim(text("codcpt1"));

    if (core::isBlank(text("ups")) || core::isBlank(text("des_ups"))) fail("ups", "Falta ingresar el UPS (Servicio). VERIFIQUE");
    else r.ups = core::trim(text("ups"));

    // The sections are decided afresh from the screen instead of from the flags set earlier.
    const Diagnoses d = shownDiagnoses();
    if (oncologySection(d)) {
        if (core::isBlank(text("estadio"))) fail("estadio", "Falta seleccionar el Estadio Oncológico. VERIFIQUE");
        else r.estadio = first(text("estadio"), 3);
        // These three may stay blank, unlike the stage and the treatment.
        r.valor_t = first(text("valor_t"), 3);
        r.valor_n = first(text("valor_n"), 3);
        r.valor_m = first(text("valor_m"), 3);
        if (core::isBlank(text("tratamien")))
            fail("tratamien", "Falta seleccionar el Tratamiento del paciente Oncológico. VERIFIQUE");
        else r.tratamien = first(text("tratamien"), 3);
    } else {
        // Values from a section that has since closed must not be saved with the record.
        r.estadio = r.valor_t = r.valor_n = r.valor_m = r.tratamien = "";
    }
    if (deliverySection(d)) {
        if (core::isBlank(text("prof_parto")))
            fail("prof_parto", "Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE");
        else r.prof_parto = first(text("prof_parto"), 1);
        if (edition_ == Edition::Older) {
            const std::string pf = core::trim(text("pf_codpsal"));
            if (core::utf8Length(pf) < 11 || core::isBlank(text("des_pf_codpsal")))
                fail("pf_codpsal", "Falta ingresar al profesional que ATENDIÓ EL PARTO. VERIFIQUE");
            else state_.buffer.cpf_codpsal = pf;
        }
        if (auto fp = dateOf("fecparto"); !fp || fp->empty()) fail("fecparto", "Falta ingresar la FECHA DE PARTO. VERIFIQUE");
        else r.fecparto = *fp;
        // A blank count is taken as 0.
        int vivos = static_cast<int>(core::parseNumber(core::trim(text("rnvivo"))).value_or(0));
        int muertos = static_cast<int>(core::parseNumber(core::trim(text("rnmuerto"))).value_or(0));
        // The rule looks at the sum, so 2 live and 1 stillborn are judged as 3. Neither count
        // enters the buffer unless the sum passes.
        if (auto refusal = valida_rn(vivos + muertos, d)) {
            out.push_back({"rnvivo", refusal->message, refusal->icon, "Validar", true});
        } else {
            r.rnvivo = vivos;
            r.rnmuerto = muertos;
        }
    } else {
        // As with oncology, a closed section leaves nothing of its own in the record.
        r.prof_parto = "";
        if (edition_ == Edition::Older) state_.buffer.cpf_codpsal.clear();
        r.fecparto = dbf::Date{};
        r.rnvivo = r.rnmuerto = 0;
    }

    const std::string psal = core::trim(text("codpsal"));
    if (core::utf8Length(psal) < 11 || core::isBlank(text("des_codpsal")))
        fail("codpsal", "Falta ingresar al MÉDICO responsable del egreso (alta). VERIFIQUE");
    else r.codpsal = psal;
    return out;
}

void DischargeForm::guardar() {
    // Lowers the flag on each way out, by return or by exception. While it is up, `enter` runs the
    // code checks in their saving form.
    struct SaveFlag {
        bool& f;
        ~SaveFlag() { f = false; }
    } flag{state_.isBtnGrabar};
    state_.isBtnGrabar = true;
    // `codeCheck` lowers this when it refuses a code, and it is read again before the write.
    state_.is_bOK = true;
    bool failed = false;

    // Goes first, because the duplicate count below needs the establishment in the buffer.
    establishmentRule();
    DischargeRecord& r = rec();
    const bool isNew = r.estado == 1;
    auto duplicate = [&] {
        show("La hospitalización del " + core::formatDate(r.fecing) + " del paciente con Hist. Clin. " +
                 core::trim(r.numhc) + " ya se encuentra registrada en el sistema.\n\nPara MODIFICAR el registro "
                 "utilice la opción de Búsqueda",
             kTitle, core::Icon::Stop);
    };
    if (isNew) {
        // Uses the key as typing and leaving the fields put it in the buffer. Finding a duplicate
        // now spares the user the other checks; `insertIfNew` tests again at the write.
        ctx_.session.nreg_exis = static_cast<int>(store_.countKey(r.renipress, r.numhc, r.fecing));
        if (ctx_.session.nreg_exis > 0) {
            duplicate();
            return;
        }
    }

    // An edited ethnicity, residence or physician never goes in with the former one's details.
    ethnicityCheck();
    residenceCheck();
    physicianCheck();

    std::vector<Failure> failures = recordChecks();
    // All messages are shown one after another, and the last failure that moves the focus wins: if
    // `numhc` and `ups` both fail, the focus ends on `ups`.
    for (const Failure& f : failures) {
        show(f.message, f.title, f.icon);
        if (f.moveFocus) focus_ = f.field;
        failed = true;
    }

    // After `recordChecks`, because the sex and age limits of each code are compared with the
    // buffer's sex, age type and age, which that call has just filled. With `saving` true, a code
    // that does not suit the patient stays on the screen in red.
    for (int slot : {11, 1, 2, 3, 4, 9, 10, 5, 6, 7, 8}) codeCheck(slot, true);

    // A required code emptied by its check now is refused, or the record would be written without it.
    auto already = [&](const std::string& f) {
        // Keeps a field reported by `recordChecks` from being reported a second time below.
        return std::any_of(failures.begin(), failures.end(), [&](const Failure& x) { return x.field == f; });
    };
    if (core::isBlank(text("ups")) && !already("ups")) {
        show("Falta ingresar el UPS (Servicio). VERIFIQUE", kTitle, core::Icon::None);
        focus_ = "ups";
        failed = true;
    }
    if (core::isBlank(text("coddiag1")) && core::isBlank(text("codcpt1")) && !already("codcpt1")) {
        show("Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE", kTitle, core::Icon::None);
        focus_ = "codcpt1";
        failed = true;
    }
    // `is_bOK` covers codes refused by `codeCheck`, which add nothing to `failures`.
    if (failed || !state_.is_bOK) {
        show("Corriga los errores mostrados y vuelva a GRABAR", kTitle, core::Icon::Information);
        return;
    }
    // A stay of 5 days passes without a question; 6 asks. On "no" nothing is written and the focus
    // goes to the discharge date.
    if (r.totalest > 5 &&
        !ctx_.ui.yesNo("Va a registrar una estancia de " + fmtNumber(r.totalest) + " días. ¿Desea CONTINUAR la grabación?",
                       "Grabar", core::Icon::Exclamation)) {
        focus_ = "fecegr";
        return;
    }
    if (!ctx_.ui.yesNo("Seguro de Grabar los datos", "Grabar", core::Icon::Question)) return;
    // Stays without a value in the current edition, and carries the professional's code in the
    // older one.
    std::optional<std::string> pf;
    if (edition_ == Edition::Older) pf = state_.buffer.cpf_codpsal;
    try {
        if (isNew) {
            // False means the key has been registered since the count above, so the same message
            // is shown.
            if (!store_.insertIfNew(r, core::now(), pf)) {
                duplicate();
                return;
            }
        } else {
            store_.update(r, core::now(), pf);
        }
    } catch (const StoreError& e) {
        // The screen and buffer are kept, so the save can be tried again.
        show(e.what(), kTitle, core::Icon::Stop);
        return;
    }
    // After an update too, the form goes on to an empty new record.
    nuevo();
}

// --- Checks -------------------------------------------------------------------------

bool DischargeForm::codeCheck(int slot, bool saving) {
    // Returns true when the focus has to stay in the field. The result is of use while the user
    // moves about; `guardar` ignores it and reads `is_bOK`.
    const std::string f = slotField(slot);
    const std::string content = core::trim(text(f));
    const CodeKind kind = kindOf(slot);
    std::optional<CodeRow> row = slot == 11 ? cat_.hospitalService(content) : cat_.cie10(content, kind);
    // An unknown code is removed without a message, and for a diagnosis the sections are evaluated
    // again, as it may have held one open.
    if (!row) {
        limpiar_dx(slot);
        if (kind == CodeKind::Diagnosis)
            for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
        return false;
    }
    // The buffer takes the code before the tests below; each refusal either clears it again or
    // lowers `is_bOK`.
    slotBuffer(slot) = content;
    limits_[slot] = row->limits;
    for (int other : groupOf(slot)) {
        // The slot being checked is the one emptied. With the same code in diagnoses 1 and 2,
        // checking 2 clears 2 and keeps 1.
        if (other != slot && core::exactEquals(slotBuffer(other), content)) {
            show(repeatedMessage(kind), kTitle, core::Icon::None);
            limpiar_dx(slot);
            state_.is_bOK = false;
            return false;
        }
    }
    const bool sexOk = sexFits(row->limits, rec().sexo);
    // Age is tested only if the sex fits, so a code failing both gives the sex message alone.
    const bool ageOk = sexOk && ageFits(row->limits, rec().tipoedad, rec().edad);
    if (!sexOk || !ageOk) {
        show(!sexOk ? sexMessage(kind) : ageMessage(kind), kTitle, core::Icon::None);
        state_.is_bOK = false;
        // During a save the code stays visible so the user can see what was refused; at any other
        // time it is removed at once.
        if (saving) fields_[f].red = true;
        else limpiar_dx(slot);
        // The focus stays after a refused service, and after an age refusal in procedure 3.
        return slot == 11 || (slot == 7 && !ageOk && sexOk);
    }
    set(f, content);
    set("des_" + f, row->descrip);
    // After the field is set, since the sections read the diagnoses from the screen.
    if (kind == CodeKind::Diagnosis)
        for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
    return false;
}

void DischargeForm::ethnicityCheck() {
    // An unknown code empties the field and its description, and the blank then fails in
    // `recordChecks`.
    if (auto d = cat_.ethnicity(core::trim(text("etnia")))) {
        rec().etnia = core::trim(text("etnia"));
        set("des_etnia", *d);
    } else {
        set("etnia", "");
        set("des_etnia", "");
    }
}

void DischargeForm::residenceCheck() {
    const std::string code = core::trim(text("ubigeo"));
    // A code still being typed is left alone; `recordChecks` reports one that is shorter than six
    // characters.
    if (core::utf8Length(code) != 6) return;
    if (auto d = cat_.district(code)) {
        // The three parts are stored beside the whole code, all from the same catalogue row, so
        // they cannot disagree.
        rec().cdpto = d->cod_dpto;
        rec().cprov = d->cod_prov;
        rec().cdist = d->cod_dist;
        rec().ubigeo = d->ubigeo;
        set("des_dist", d->desc_dist);
        set("des_prov", d->desc_prov);
    } else {
        for (const char* f : {"ubigeo", "des_dist", "des_prov"}) set(f, "");
    }
}

void DischargeForm::physicianCheck() { professionalCheck("codpsal", rec().codpsal); }

// The attending professional of the older edition: any physician, obstetrician or nurse
// of the establishment, whatever group is chosen.
void DischargeForm::deliveryProfessionalCheck() { professionalCheck("pf_codpsal", state_.buffer.cpf_codpsal); }

// `stored` is the buffer's place for this professional. It takes the code as the catalogue has it,
// and the field shows that too. When none is found, `stored` keeps its value, but the emptied
// field stops the save.
void DischargeForm::professionalCheck(const std::string& field, std::string& stored) {
    const std::string code = noBlanks(text(field));
    if (auto p = cat_.physician(code, ctx_.session.g_crenipress_activo)) {
        stored = p->first;
        set(field, p->first);
        set("des_" + field, p->second);
    } else {
        set(field, "");
        set("des_" + field, "");
    }
}

void DischargeForm::ageTypeRule() {
    // The box is read into the buffer first, as the tests below work on the buffer.
    rec().tipoedad = core::trim(text("tipoedad"));
    // When the age is over the type's maximum, it is the type that is emptied, in box and buffer,
    // while the age stays.
    if (auto m = ageMaximumRefusal(rec().tipoedad, rec().edad)) {
        set("tipoedad", "");
        rec().tipoedad = "";
        show(*m, kTitle, core::Icon::None);
    }
    // "9" is the unknown age, so no number may stand beside it.
    if (rec().tipoedad == "9") {
        set("edad", "");
        rec().edad = 0;
    }
}

bool DischargeForm::validaRn(const std::string& f) {
    // The two counts are judged by their sum, whichever field was left.
    int total = static_cast<int>(core::parseNumber(core::trim(text("rnvivo"))).value_or(0) +
                                 core::parseNumber(core::trim(text("rnmuerto"))).value_or(0));
    if (auto refusal = valida_rn(total, shownDiagnoses())) {
        show(refusal->message, "Validar", refusal->icon);
        // Only the field just left turns red, while an accepted sum clears both, since correcting
        // either one settles it.
        fields_[f].red = true;
        return false;
    }
    fields_["rnvivo"].red = fields_["rnmuerto"].red = false;
    return true;
}

// --- User events --------------------------------------------------------------------

std::string DischargeForm::filter(const std::string& field, const std::string& text, Edition edition) {
    std::string out;
    // Keeps the accepted characters until `width` of them are taken; rejected ones do not count.
    // With digits and a width of 3, "12a345" gives "123".
    auto keep = [&](size_t width, auto accepts, bool upperCase) {
        std::string src = upperCase ? core::upper(text) : text;
        size_t n = 0;
        for (size_t i = 0; i < src.size() && n < width;) {
            unsigned char c = static_cast<unsigned char>(src[i]);
            // The first byte of a UTF-8 character tells its length, so "Ñ" is taken whole and
            // counts as one character, though it has two bytes.
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            std::string ch = src.substr(i, len);
            i += len;
            if (accepts(ch)) {
                out += ch;
                ++n;
            }
        }
        return out;
    };
    auto digit = [](const std::string& c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; };
    auto alnum = [&](const std::string& c) { return digit(c) || (c.size() == 1 && isLetter(c[0])); };
    auto name = [](const std::string& c) {
        // "Ñ" is let through by name; other characters outside ASCII are dropped from names.
        return (c.size() == 1 && (isLetter(c[0]) || c[0] == ' ')) || c == "Ñ" || c == "ñ";
    };
    // Must stand before the next line, which would limit the older edition to letters and digits.
    if (field == "numhc" && edition == Edition::Older) return keep(15, [](const std::string&) { return true; }, true);
    if (field == "numhc") return keep(15, alnum, true);
    if (field == "apell" || field == "nomb") return keep(50, name, true);
    if (field == "doc_iden") return keep(11, digit, false);
    if (field == "edad") return keep(3, digit, false);
    if (field == "rnvivo" || field == "rnmuerto")
        return keep(1, [](const std::string& c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '5'; }, false);
    if (field == "ubigeo") return keep(6, digit, false);
    if (field == "etnia") return keep(2, digit, false);
    if (field == "codpsal" || field == "pf_codpsal") return keep(11, digit, false);
    // Has to come before the general code rule at the end: the service is slot 11 as well, but it
    // takes six digits, not five characters.
    if (field == "ups") return keep(6, digit, false);
    if (field == "fecing" || field == "fecegr" || field == "fecparto") {
        // Dates are typed as dd-mm-yyyy; "/" is taken for "-".
        std::string dashed = text;
        std::replace(dashed.begin(), dashed.end(), '/', '-');
        // "5/3/2024" becomes "5-3-2024". Whether it is a real date is left to `dateLeave`.
        for (char c : dashed)
            if ((c >= '0' && c <= '9') || c == '-') out += c;
        return out.substr(0, 10);
    }
    // The remaining code fields: any five single-byte characters, in capitals.
    if (slotOf(field)) return keep(5, [](const std::string& c) { return c.size() == 1; }, true);
    return text;
}

void DischargeForm::type(const std::string& f, const std::string& typed) {
    // The filtered text goes to the screen, and for the fields below to the buffer as well. Other
    // typed fields reach it through their own checks or at the save. Blanking a code clears its
    // buffer at once, except for the service.
    const std::string t = filter(f, typed, edition_);
    set(f, t);
    if (f == "numhc") rec().numhc = core::trim(t);
    else if (f == "apell") rec().apell = core::trim(t);
    else if (f == "nomb") rec().nomb = core::trim(t);
    else if (f == "edad") rec().edad = core::parseNumber(t).value_or(0);
    else if (f == "rnvivo") rec().rnvivo = core::parseNumber(t).value_or(0);
    else if (f == "rnmuerto") rec().rnmuerto = core::parseNumber(t).value_or(0);
    else if (int s = slotOf(f); s && s != 11 && core::isBlank(t)) limpiar_dx(s);
}

void DischargeForm::choose(const std::string& f, const std::string& code) {
    set(f, code);
    if (f == "tipodoc") {
        // These two types go without a number, so the number is emptied and closed and the focus
        // passes over it.
        if (code == "0" || code == "9") {
            set("doc_iden", "");
            fields_["doc_iden"].enabled = false;
            focus_ = "etnia";
        } else {
            fields_["doc_iden"].enabled = true;
        }
    } else if (f == "financia") {
        rec().financia = first(code, 2);
    } else if (f == "sexo") {
        rec().sexo = first(code, 1);
    } else if (f == "tipoedad") {
        // Also empties the age when the type chosen is "9".
        ageTypeRule();
    } else if (f == "condicion") {
        rec().condicion = first(code, 1);
    } else if (f == "prof_parto") {
        rec().prof_parto = first(code, 1);
        // The professional was looked up for the former group, so changing the group asks for a
        // new one.
        if (edition_ == Edition::Older) {
            set("pf_codpsal", "");
            set("des_pf_codpsal", "");
        }
    } else if (f == "estadio") {
        rec().estadio = first(code, 3);
    } else if (f == "valor_t") {
        rec().valor_t = first(code, 3);
    } else if (f == "valor_n") {
        rec().valor_n = first(code, 3);
    } else if (f == "valor_m") {
        rec().valor_m = first(code, 3);
    } else if (f == "tratamien") {
        rec().tratamien = first(code, 3);
    }
}

void DischargeForm::focusIn(const std::string& f) {
    // The age may have changed since the type was chosen, so the pair is tested again.
    if (f == "tipoedad") ageTypeRule();
}

bool DischargeForm::enter(const std::string& f) {
    // True keeps the focus in the field; of the checks here only those on codes can ask for that.
    if (int s = slotOf(f)) return codeCheck(s, state_.isBtnGrabar);
    if (f == "etnia") ethnicityCheck();
    else if (f == "ubigeo") residenceCheck();
    else if (f == "codpsal") physicianCheck();
    else if (f == "pf_codpsal" && edition_ == Edition::Older) deliveryProfessionalCheck();
    return false;
}

void DischargeForm::runCheck(std::string_view f) { enter(std::string(f)); }

bool DischargeForm::closingQuestion() {
    // "Yes" closes the form. The result is false either way, so the focus is free to move.
    if (ctx_.ui.yesNo("Está seguro de abandonar la digitación.", "Validar", core::Icon::Exclamation)) salir();
    return false;
}

// The closing question comes first, then the offer to search, then the message. Taking up the
// search skips the message, and an empty message lets the field stay blank in silence.
bool DischargeForm::leftEmpty(const std::string& f, bool offersLookup, const std::string& message, bool keepsFocus) {
    if (state_.isBtnCerrar) return closingQuestion();
    if (offersLookup && ctx_.ui.yesNo("Activar la búsqueda por descripción", "Validar", core::Icon::Question)) {
        lookup(f);
        return false;
    }
    if (message.empty()) return false;
    show(message, "Validar", core::Icon::Exclamation);
    fields_[f].red = true;
    return keepsFocus;
}

std::optional<dbf::Date> DischargeForm::dateOf(const std::string& f) { return core::parseDate(text(f)); }

// True holds the focus in the field, for an unreadable or refused date; a blank one is marked red
// but may be left.
bool DischargeForm::dateLeave(const std::string& f) {
    std::optional<dbf::Date> d = dateOf(f);
    if (!d) {
        ctx_.ui.status("Fecha inválida. VERIFIQUE", 0);
        return true;
    }
    if (d->empty()) return leftEmpty(f, false, kEmpty, false);
    const dbf::Date today = core::today();
    // The other dates may be blank or unreadable at this point; both count as not given.
    const dbf::Date ing = dateOf("fecing").value_or(dbf::Date{});
    const dbf::Date egr = dateOf("fecegr").value_or(dbf::Date{});
    std::optional<std::string> refusal;
    if (f == "fecing") {
        // A date not in the future is stored even if the rule below refuses it; the duplicate test
        // in `guardar` reads the admission from the buffer.
        if (*d <= today) rec().fecing = *d;
        refusal = admissionDateRefusal(*d, egr, today);
    } else if (f == "fecegr") {
        refusal = dischargeDateRefusal(*d, ing, today);
        // The stay is shown as soon as both dates are known. The discharge date itself enters the
        // buffer at the save.
        if (!refusal && !ing.empty()) set("totalest", fmtNumber(static_cast<double>(stayDays(ing, *d))));
    } else {
        refusal = deliveryDateRefusal(*d, ing, egr, today);
        if (!refusal) rec().fecparto = *d;
    }
    if (refusal) {
        ctx_.ui.status(*refusal, 0);
        return true;
    }
    fields_[f].red = false;
    return false;
}

bool DischargeForm::leave(const std::string& f) {
    const bool empty = core::isBlank(text(f));
    if (f == "fecing" || f == "fecegr" || f == "fecparto") return dateLeave(f);
    if (f == "doc_iden") {
        // A refused number holds the focus even while the form is closing, as this test comes
        // before the closing question.
        if (auto m = documentNumberRefusal(text("tipodoc"), text(f))) {
            show(*m, kTitle, core::Icon::None);
            return true;
        }
        if (empty && state_.isBtnCerrar) return closingQuestion();
        if (!empty) fields_[f].red = false;
        return false;
    }
    if (f == "rnvivo" || f == "rnmuerto") {
        // A count of 0 is treated as empty while closing. If the user decides to stay, the count
        // is checked as usual.
        if (state_.isBtnCerrar && core::parseNumber(core::trim(text(f))).value_or(0) == 0) {
            if (ctx_.ui.yesNo("Está seguro de abandonar la digitación.", "Validar", core::Icon::Exclamation)) {
                salir();
                return false;
            }
        }
        // The message and the red mark are all that follows a refusal; the focus may still move
        // on.
        validaRn(f);
        return false;
    }
    if (!empty) {
        fields_[f].red = false;
        return false;
    }
    if (f == "tipodoc")
        return leftEmpty(f, false, std::string(kEmpty) + "\nSeleccione el Tipo 0 ó 9 si no cuenta con el Documento.", true);
    // Fields chosen from a list keep the focus until something is chosen, while the typed ones
    // below let it go.
    if (f == "financia" || f == "sexo" || f == "tipoedad" || f == "condicion" || f == "estadio" ||
        f == "tratamien" || f == "prof_parto")
        return leftEmpty(f, false, kEmpty, true);
    if (f == "edad") {
        // No age is expected for the unknown type.
        if (core::exactEquals(rec().tipoedad, "9")) return false;
        return leftEmpty(f, false, kEmpty, false);
    }
    if (f == "numhc" || f == "apell" || f == "nomb") return leftEmpty(f, false, kEmpty, false);
    if (f == "etnia" || f == "ubigeo") return leftEmpty(f, true, kEmpty, false);
    // `s` is 0 for the two professionals, which are handled like codes but have no slot.
    if (int s = slotOf(f); s || f == "codpsal" || (f == "pf_codpsal" && edition_ == Edition::Older)) {
        if (state_.isBtnCerrar) return closingQuestion();
        if (ctx_.ui.yesNo("Activar la búsqueda por descripción", "Validar", core::Icon::Question)) {
            lookup(f);
            return false;
        }
        // The first diagnosis, the service and the professionals are asked for; the other codes
        // may stay blank.
        if (s == 1 || s == 11 || f == "codpsal" || f == "pf_codpsal") {
            show(kEmpty, "Validar", core::Icon::Exclamation);
            fields_[f].red = true;
        }
        if (s && s != 11) limpiar_dx(s);
        // The emptied diagnosis may have been the one that held a section open.
        if (s >= 1 && s <= 4)
            for (int k = 1; k <= 3; ++k) valida_ctrl_dx(k);
        return false;
    }
    return false;
}

void DischargeForm::lookup(const std::string& f) {
    core::Session& s = ctx_.session;
    // Without a chooser no search can run, but the older edition still says when the
    // professional's group has not been chosen.
    if (!chooser_) {
        if (f == "pf_codpsal" && edition_ == Edition::Older && core::isBlank(rec().prof_parto))
            show("Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE", kTitle, core::Icon::None);
        return;
    }
    if (f == "etnia") lookups::p_Etnia_bus(s, *chooser_, *this);
    else if (f == "ubigeo") lookups::p_Ubigeo(s, *chooser_, *this);
    else if (f == "ups") lookups::p_Ups(s, *chooser_, *this, 1);
    else if (f == "codpsal") lookups::p_Personal_bus(s, *chooser_, *this, 1);
    else if (f == "pf_codpsal" && edition_ == Edition::Older) {
        // The search needs the group as a number, so "2" becomes 2. Any other text asks the user
        // to choose the group first.
        const std::string group = core::trim(rec().prof_parto);
        if (group == "1" || group == "2" || group == "3")
            lookups::p_Personal_gp_bus(s, *chooser_, *this, group[0] - '0');
        else
            show("Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE", kTitle, core::Icon::None);
    }
    else if (int slot = slotOf(f)) {
        // The service, although slot 11, was dealt with above, so this is a slot from 1 to 10.
        lookups::p_Diagnostico(s, *chooser_, *this, slot);
    }
}

// --- lookups::EntryForm --------------------------------------------------------------

void DischargeForm::setBuffer(std::string_view variable, const std::string& value) { state_.buffer.set(variable, value); }

// Writes the screen alone; `setBuffer` is the counterpart for the buffer.
void DischargeForm::writeField(std::string_view f, const std::string& value) { set(std::string(f), value); }

bool DischargeForm::isEnabled(std::string_view f) const {
    if (f == "btnGuardar") {
        auto it = fields_.find("btnGuardar");
        return it != fields_.end() && it->second.enabled;
    }
    // Uses `find` because indexing would add the field, which a const method cannot do. A name not
    // known to the form counts as disabled.
    auto it = fields_.find(std::string(f));
    return it != fields_.end() && it->second.enabled;
}

}  // namespace registration

/*
 * Runs the entry form of a hospital discharge, in an older and a current edition that differ in
 * layout and in the professional who attended the delivery. The setup hands RecordForm the tables,
 * code slots and required fields; the methods here react to typing, choosing and leaving a field,
 * and move data between the fields and the record buffer. The diagnoses on screen decide which of
 * three sections (oncology, delivery, external causes) are open, and they are tested again after a
 * diagnosis changes. At the save, recordChecks collects the refusals and writes the accepted
 * values into the buffer, and mostrar_egreso goes the other way.
 */
#include "registration/discharge_form.h"

#include <algorithm>

#include "core/dates.h"
#include "core/text.h"
#include "lookups/procedures.h"

namespace registration {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kEmpty = "El campo no puede estar vacio.";
const char* const kNoPfColumn =
    "La tabla de egresos ya no tiene la columna del profesional que atendió el parto (pf_codpsal); este "
    "formulario no puede grabar en ella. VERIFIQUE";

// These names serve both as fields and as columns of the record, so a name that is not a column,
// such as a finder button, cannot be added here as it can in the two lists that follow.
const std::vector<std::string> kOncology = {"estadio", "valor_t", "valor_n", "valor_m", "tratamien"};
const std::vector<std::string> kDeliveryCurrent = {"prof_parto", "fecparto", "rnvivo", "rnmuerto"};
const std::vector<std::string> kDeliveryOlder = {"prof_parto", "pf_codpsal", "bus_pf_codpsal", "fecparto", "rnvivo",
                                                 "rnmuerto"};
const std::vector<std::string> kExternal = {"cemorb1", "cemorb2", "bus_cemorb1", "bus_cemorb2"};

// Trimmed before the cut so that leading blanks do not use up the width, and after it so that no
// blank is left at the end: " 2 - B" cut to 2 gives "2 " and then "2".
std::string first(const std::string& s, size_t n) { return core::trim(core::trim(s).substr(0, n)); }
std::string fmtNumber(double v) { return core::formatNumber(v, 0); }

// Slots 1-4 diagnoses, 5-8 procedures, 9-10 external causes, 11 the hospital service.
std::vector<CodeSlot> dischargeSlots() {
    std::vector<CodeSlot> out;
    // The description field takes its name from the code field, so `coddiag1` needs a
    // `des_coddiag1` beside it.
    auto add = [&](int n, const std::string& field, CodeKind kind, CodeRule rule, const std::vector<int>& group) {
        out.push_back(CodeSlot::of(n, field, "des_" + field, kind, rule, group));
    };
    for (int i = 1; i <= 4; ++i)
        add(i, "coddiag" + std::to_string(i), CodeKind::Diagnosis, CodeRule::Diagnosis, {1, 2, 3, 4});
    for (int i = 1; i <= 4; ++i)
        add(4 + i, "codcpt" + std::to_string(i), CodeKind::Procedure, CodeRule::Procedure, {5, 6, 7, 8});
    for (int i = 1; i <= 2; ++i)
        add(8 + i, "cemorb" + std::to_string(i), CodeKind::ExternalCause, CodeRule::ExternalCause, {9, 10});
    add(11, "ups", CodeKind::Service, CodeRule::HospitalService, {});
    // Positions run one below the slot numbers: out[0] is slot 1 (`coddiag1`) and out[6] is slot 7
    // (`codcpt3`). A slot inserted before them would shift both settings to another field.
    out[0].required = true;
    // An age refusal in the third procedure keeps the focus, as the service's refusals do.
    out[6].keepsFocusOnAge = true;
    // This reference holds only while nothing more is added to the vector, and back() is the
    // service only while slot 11 is the last one added.
    CodeSlot& ups = out.back();
    ups.required = true;
    ups.clearedWhenLeftEmpty = ups.clearedWhenTypedEmpty = false;
    ups.keepsFocusOnSex = ups.keepsFocusOnAge = true;
    return out;
}

FormSetup dischargeSetup(Edition edition) {
    FormSetup s;
    s.module = "egre_hosp";
    s.layout = edition == Edition::Older ? &core::layouts::egresosOlder() : &core::layouts::egresos();
    s.names = &dischargeNames();
    s.tables = {"egresos", "etnias", "tipodoc", "dist", "medicos", "cie10", "kabmesta", "tipoedad", "ups"};
    for (const char* box : {"tipodoc", "financia", "sexo", "tipoedad", "condicion", "prof_parto", "estadio", "valor_t",
                            "valor_n", "valor_m", "tratamien"})
        s.lists.emplace_back(box, box);
    s.codeSlots = dischargeSlots();
    // Slot numbers, not positions, and not in rising order: the service, the diagnoses, the
    // external causes, then the procedures.
    s.recheckOrder = {11, 1, 2, 3, 4, 9, 10, 5, 6, 7, 8};
    // Diagnosis 1 and procedure 1 share one entry and one message; recordChecks likewise accepts
    // either of them.
    s.required = {{{"ups"}, "Falta ingresar el UPS (Servicio). VERIFIQUE", "ups"},
                  {{"coddiag1", "codcpt1"}, "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE", "codcpt1"}};
    // Derived from the layout, which must therefore be chosen before this line.
    s.keys = StoreKeys::of(*s.layout);
    s.firstField = "numhc";
    // History number and admission date identify a discharge, and duplicateMessage names the same
    // pair to the user.
    s.keyFields = {"numhc", "fecing"};
    s.modeFlag = &core::Session::isEgresos;
    return s;
}

}  // namespace

// The base is built before the members, so the setup takes the edition from the parameter and not
// from edition_, which has no value yet.
DischargeForm::DischargeForm(core::Context& ctx, DischargeState& state, lookups::Chooser* chooser, Edition edition)
    : RecordForm(ctx, state, chooser, dischargeSetup(edition)), dstate_(state), edition_(edition) {}

const std::vector<std::string>& DischargeForm::deliveryFields() const {
    return edition_ == Edition::Older ? kDeliveryOlder : kDeliveryCurrent;
}

// The fields open whatever the diagnoses are. Those of the three sections are left out because
// activa_ctrl_dx opens and closes them, and the stay is left out because it is computed.
std::vector<std::string> DischargeForm::recordInputs() const {
    return {"numhc", "tipodoc", "doc_iden", "etnia", "financia", "apell", "nomb", "sexo",
            "edad", "tipoedad", "ubigeo", "fecing", "fecegr", "condicion", "coddiag1",
            "coddiag2", "coddiag3", "coddiag4", "codcpt1", "codcpt2", "codcpt3", "codcpt4",
            "ups", "codpsal", "bus_etnia", "bus_ubigeo", "bus_coddiag1", "bus_coddiag2",
            "bus_coddiag3", "bus_coddiag4", "bus_codcpt1", "bus_codcpt2", "bus_codcpt3",
            "bus_codcpt4", "bus_ups", "bus_codpsal"};
}

bool DischargeForm::ignoresTab(const std::string& n) const {
    return (n == "numhc" && edition_ == Edition::Current) || n == "apell" || n == "nomb" || n == "rnvivo" ||
           n == "rnmuerto";
}

Shade DischargeForm::shade(const std::string& f) const {
    // rfind from position 0 matches only at the start of the name, so `codcpt1` is green while
    // `bus_codcpt1` and `des_codcpt1` stay white.
    if (f.rfind("codcpt", 0) == 0) return Shade::Green;
    if (f.rfind("cemorb", 0) == 0) return Shade::Yellow;
    return Shade::White;
}

bool DischargeForm::opening() {
    dstate_.acti_1Neo = dstate_.acti_2Par = dstate_.acti_3CExt = 0;
    if (edition_ == Edition::Older) {
        // Refused at the opening rather than at the first save, which could not write it.
        if (!store_.table().hasField("pf_codpsal")) {
            show(kNoPfColumn, kTitle, core::Icon::Stop);
            return false;
        }
        // Pairs of caption and stored code. The codes 1 to 3 are the groups lookupField accepts
        // before it opens the finder of professionals.
        items_["prof_parto"] = {{"1 - MEDICO", "1"}, {"2 - OBSTETRA", "2"}, {"3 - ENFERMERA (O)", "3"}};
    }
    return true;
}

// --- Methods moving data between buffer and fields ----------------------------

void DischargeForm::emptyAll() {
    for (const char* f : {"numhc", "tipodoc", "doc_iden", "etnia", "des_etnia", "financia", "sexo", "apell", "nomb",
                          "edad", "tipoedad", "ubigeo", "des_dist", "des_prov", "condicion", "codpsal", "des_codpsal",
                          "fecing", "fecegr"})
        fields_[f].text.clear();
    for (const CodeSlot& s : setup_.codeSlots) {
        set(s.field, "");
        set(s.description, "");
    }
    set("totalest", "0");
    // Red marks go from every field, including those of the sections whose texts this method
    // leaves alone.
    for (auto& [name, f] : fields_) f.red = false;
}

// Empties the sections too, with the newborn counts going back to "0" and not to blank. Only the
// external causes are disabled here; callers settle the oncology and delivery fields afterwards,
// limpia_form directly and newRecord through valida_ctrl_dx.
void DischargeForm::emptySections() {
    emptyAll();
    enable(kExternal, false);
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
    enable(deliveryFields(), false);
    enable(kOncology, false);
    // Runs after the fields are emptied, because valida_ctrl_dx reads the diagnoses on screen and
    // would otherwise count those of the former record.
    for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
}

void DischargeForm::bloquea_form() {
    enable(recordInputs(), false);
    enable(kExternal, false);
}

// Shows the buffer's record and locks it. Descriptions are not part of the record, so they are
// looked up in the catalogues again from the stored codes.
void DischargeForm::mostrar_egreso() {
    Record& r = rec();
    rebuildBlock();
    set("numhc", core::rtrim(r.text("numhc")));
    // The first character of `doc_iden` is the document type and the rest the number: "112345678"
    // shows type 1 and number 12345678. A stored value of one character has a type and no number.
    std::string doc = core::rtrim(r.text("doc_iden"));
    set("tipodoc", boxValue("tipodoc", doc.substr(0, 1)));
    set("doc_iden", doc.size() > 1 ? doc.substr(1) : "");
    set("etnia", core::rtrim(r.text("etnia")));
    if (auto d = cat_.ethnicity(r.text("etnia"))) set("des_etnia", *d);
    set("financia", boxValue("financia", core::trim(r.text("financia"))));
    set("sexo", core::exactEquals(r.text("sexo"), "1") ? "1" : core::exactEquals(r.text("sexo"), "2") ? "2" : "");
    set("apell", core::rtrim(r.text("apell")));
    set("nomb", core::rtrim(r.text("nomb")));
    set("edad", fmtNumber(r.number("edad")));
    set("tipoedad", boxValue("tipoedad", core::trim(r.text("tipoedad"))));
    ageTypeRule();
    set("ubigeo", core::rtrim(r.text("ubigeo")));
    if (auto d = cat_.district(r.text("ubigeo"))) {
        set("des_dist", d->desc_dist);
        set("des_prov", d->desc_prov);
    }
    set("fecing", core::formatDate(r.date("fecing")));
    set("fecegr", core::formatDate(r.date("fecegr")));
    set("totalest", fmtNumber(r.number("totalest")));
    set("condicion", boxValue("condicion", core::trim(r.text("condicion"))));
    for (const CodeSlot& s : setup_.codeSlots) {
        // The service is filled further down, because its description comes from
        // serviceDescription; the other ten slots, procedures included, use cie10Description.
        if (s.number == 11) continue;
        set(s.field, core::rtrim(r.text(s.field)));
        if (auto d = cat_.cie10Description(r.text(s.field))) set(s.description, *d);
    }
    set("ups", core::rtrim(r.text("ups")));
    if (auto d = cat_.serviceDescription(r.text("ups"))) set("des_ups", *d);
    set("prof_parto", boxValue("prof_parto", core::trim(r.text("prof_parto"))));
    if (edition_ == Edition::Older) {
        set("pf_codpsal", core::rtrim(r.text("pf_codpsal")));
        if (auto n = cat_.physicianName(r.text("pf_codpsal"))) set("des_pf_codpsal", *n);
    }
    set("fecparto", core::formatDate(r.date("fecparto")));
    set("rnvivo", fmtNumber(r.number("rnvivo")));
    set("rnmuerto", fmtNumber(r.number("rnmuerto")));
    for (const std::string& f : kOncology) {
        set(f, boxValue(f, core::trim(r.text(f))));
        // Showing a record also changes the buffer here: the oncology value goes back as the box
        // holds it, cut to three characters, so a value the box does not take over does not stay
        // behind in the buffer.
        r.set(f, first(text(f), 3));
    }
    set("codpsal", core::rtrim(r.text("codpsal")));
    if (auto n = cat_.physicianName(r.text("codpsal"))) set("des_codpsal", *n);
    // The sections are locked without asking valida_ctrl_dx, so their stored values are shown as
    // they are, even where the diagnoses would not open them. That test waits until
    // enableForModify.
    bloquea_form();
    enable(kOncology, false);
    enable(deliveryFields(), false);
    mode_ = Mode::Shown;
    setButtons(false, true, true, false, true);
}

// --- Sections ------------------------------------------------------------------

Diagnoses DischargeForm::shownDiagnoses() {
    // Read from the fields and not from the buffer, so the sections follow what the user sees
    // before anything is saved.
    return {core::trim(text("coddiag1")), core::trim(text("coddiag2")), core::trim(text("coddiag3")),
            core::trim(text("coddiag4"))};
}

// Tests one section, 1 oncology, 2 delivery, otherwise external causes, then opens or closes it
// and records how many diagnoses call for it. The four codes together decide whether it opens.
void DischargeForm::valida_ctrl_dx(int section) {
    Diagnoses d = shownDiagnoses();
    bool on = section == 1 ? oncologySection(d) : section == 2 ? deliverySection(d) : externalCauseSection(d);
    int count = 0;
    for (const std::string& c : d) {
        // Each code is tested alone, with the other three places blank, to get the count: two
        // codes that each open section 1 by themselves make acti_1Neo 2.
        Diagnoses one{c, "", "", ""};
        if (section == 1 ? oncologySection(one) : section == 2 ? deliverySection(one) : externalCauseSection(one))
            ++count;
    }
    (section == 1 ? dstate_.acti_1Neo : section == 2 ? dstate_.acti_2Par : dstate_.acti_3CExt) = count;
    activa_ctrl_dx(section, on);
}

// Closing a section empties its fields, but opening it leaves them as they are, so it can run
// again after every diagnosis without wiping what was typed in a section that stays open.
void DischargeForm::activa_ctrl_dx(int section, bool on) {
    // The section must be 1 to 3, since it is turned into a position from 0 to 2.
    sections_[section - 1] = on;
    if (section == 1) {
        enable(kOncology, on);
        if (!on)
            for (const std::string& f : kOncology) set(f, "");
    } else if (section == 2) {
        enable(deliveryFields(), on);
        if (!on) {
            set("prof_parto", "");
            set("pf_codpsal", "");
            set("des_pf_codpsal", "");
            set("fecparto", "");
            set("rnvivo", "0");
            set("rnmuerto", "0");
        }
    } else {
        enable(kExternal, on);
        // The fields are named one by one because kExternal holds the finder buttons and not the
        // descriptions.
        if (!on)
            for (const char* f : {"cemorb1", "cemorb2", "des_cemorb1", "des_cemorb2"}) set(f, "");
    }
}

void DischargeForm::codeAccepted(const CodeSlot& s) {
    // All three sections are tested, since replacing one code can close one section and open
    // another. Procedures, external causes and the service have no say in this.
    if (s.kind == CodeKind::Diagnosis)
        for (int k = 1; k <= 3; ++k) valida_ctrl_dx(k);
}

// Removing a diagnosis can close a section, and the same test covers it because it reads all four
// fields afresh.
void DischargeForm::codeCleared(const CodeSlot& s) { codeAccepted(s); }

// --- Toolbar --------------------------------------------------------------------

void DischargeForm::resetBuffer() {
    // Must be read before the clear, which would lose it; `estado` is the one value carried over
    // to the next record.
    const double estado = rec().number("estado");
    rec().clear();
    rec().set("estado", estado);
    // Taken once, so the three dates agree even if midnight passes between the writes.
    const dbf::Date today = core::today();
    for (const char* d : {"fecing", "fecegr", "fecparto"}) rec().set(d, today);
}

void DischargeForm::newRecord() {
    emptySections();
    enable(recordInputs(), true);
    // recordInputs does not cover the section fields, so their state is settled here from the
    // diagnoses just emptied.
    for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
}

void DischargeForm::enableForModify() {
    enable(recordInputs(), true);
    enable(kExternal, true);
    // This test has the last word over the line that enables the external causes: a section the
    // diagnoses do not call for is closed again and its shown values are emptied.
    for (int s = 1; s <= 3; ++s) valida_ctrl_dx(s);
}

// --- The save ---------------------------------------------------------------------

std::string DischargeForm::duplicateMessage() {
    return "La hospitalización del " + core::formatDate(rec().date("fecing")) + " del paciente con Hist. Clin. " +
           core::trim(rec().text("numhc")) +
           " ya se encuentra registrada en el sistema.\n\nPara MODIFICAR el registro utilice la opción de Búsqueda";
}

// An edited ethnicity, residence or physician never goes in with the former one's details.
void DischargeForm::checkTypedCodes() {
    ethnicityCheck("etnia", "des_etnia");
    residenceCheck();
    professionalCheck("codpsal", "des_codpsal");
}

// Relies on the stay recordChecks puts into the buffer, so it has to come after those checks. A
// stay of 5 days passes without a question, 6 days asks, and a "no" takes the user to the
// discharge date.
bool DischargeForm::confirm() {
    const double stay = rec().number("totalest");
    if (stay > 5 &&
        !ctx_.ui.yesNo("Va a registrar una estancia de " + fmtNumber(stay) + " días. ¿Desea CONTINUAR la grabación?",
                       "Grabar", core::Icon::Exclamation)) {
        focus_ = "fecegr";
        return false;
    }
    return true;
}

// Collects all failures instead of stopping at the first. Values that pass are written to the
// buffer along the way, so a refused save can leave the buffer partly updated, and later checks
// read dates and ages from it.
std::vector<Failure> DischargeForm::recordChecks() {
    std::vector<Failure> out;
    Record& r = rec();
    auto fail = [&](const std::string& f, const std::string& m, bool move = true) {
        out.push_back({f, m, core::Icon::None, kTitle, move});
    };
    blockChecks(out, "Falta seleccionar la MICRORED. VERIFIQUE");

    requireText(out, "numhc", "Falta ingresar el Nro de Historia Clinica. VERIFIQUE");

    const std::string type = core::trim(text("tipodoc"));
    const std::string number = core::trim(text("doc_iden"));
    // Three cases: no type is refused, types 1 to 3 have their number checked, and any other type
    // is stored through docIden with no check of the number.
    if (type.empty()) {
        out.push_back({"tipodoc",
                       "Falta seleccionar el TIPO DE DOCUMENTO. VERIFIQUE\n\nSeleccione el Tipo 0 ó 9 si no cuenta "
                       "con el Documento.",
                       core::Icon::Exclamation, "Validar", true});
    } else if (type == "1" || type == "2" || type == "3") {
        // The two tests report a pass differently, an empty string here and nullopt for the exact
        // length. The second runs only when the first passes, so the number gets one message at
        // most.
        std::string m = documentMinimumRefusal(type, number);
        // The exact length of the field's own check holds at the save too.
        if (m.empty())
            if (auto exact = documentNumberRefusal(type, number)) m = *exact;
        if (!m.empty()) fail("doc_iden", m);
        else r.set("doc_iden", docIden(type, number));
        // Type 9 is the ignored age, refused for a patient with document type 1 to 3. Both the box
        // and the buffer are looked at, so a 9 in either is enough, and the box is emptied to
        // force a new choice.
        if (core::trim(text("tipoedad")) == "9" || core::exactEquals(r.text("tipoedad"), "9")) {
            fail("tipoedad",
                 "El paciente cuenta con Documento de Identidad, por lo que el TIPO DE EDAD no puede ser IGNORADO. "
                 "VERIFIQUE");
            set("tipoedad", "");
        }
    } else {
        r.set("doc_iden", docIden(type, number));
    }

    ethnicityRequired(out, "des_etnia");
    requireList(out, "financia", "Falta seleccionar el FINANCIADOR. VERIFIQUE", 2);
    requireList(out, "sexo", "Falta seleccionar el SEXO. VERIFIQUE", 1);
    requireText(out, "apell", "Falta ingresar los APELLIDOS. VERIFIQUE");
    requireText(out, "nomb", "Falta ingresar los NOMBRES. VERIFIQUE");
    ageChecks(out);
    const std::string ubigeo = core::trim(text("ubigeo"));
    // The two names are filled by residenceCheck from the catalogue, so a blank one means the code
    // was not resolved, even if it has its six characters.
    if (core::utf8Length(ubigeo) < 6 || core::isBlank(text("des_dist")) || core::isBlank(text("des_prov")))
        fail("ubigeo", "Falta ingresar el LUGAR DE RESIDENCIA. VERIFIQUE");
    else r.set("ubigeo", ubigeo);

    requireDate(out, "fecing", "Falta ingresar la FECHA DE INGRESO. VERIFIQUE");
    requireDate(out, "fecegr", "Falta ingresar la FECHA DE EGRESO. VERIFIQUE");
    // With no working year set, every discharge date is refused. With 2023 set, a discharge on 2
    // January 2024 is refused even if the admission was in December 2023.
    if (!state_.n_periodo || r.date("fecegr").year != static_cast<int>(*state_.n_periodo))
        fail("fecegr", "El año de la FECHA DE EGRESO no coincide con el año de trabajo configurado. VERIFIQUE", false);
    // Computed again from the buffer's dates instead of being read from the box: from the 3rd to
    // the 10th gives 7, and leaving on the day of admission gives 1.
    r.set("totalest", static_cast<double>(stayDays(r.date("fecing"), r.date("fecegr"))));
    set("totalest", fmtNumber(r.number("totalest")));
    // The age is turned into days for the comparison: one month is 30, so a stay of 30 passes and
    // 31 is refused, and an age in hours allows a stay of 1 only. A discharge before the admission
    // gives a negative stay and fails the lower bound. An ignored age has nothing to compare with.
    if (!core::exactEquals(r.text("tipoedad"), "9") &&
        (r.number("totalest") < 1 || r.number("totalest") > ageInDays(r.text("tipoedad"), r.number("edad"))))
        fail("fecegr", "La ESTANCIA no pueder ser mayor que la EDAD del paciente. VERIFIQUE", false);

    requireList(out, "condicion", "Falta seleccionar la CONDICION DE EGRESO. VERIFIQUE", 1);

    // A code counts only together with its description, so one that was typed but never resolved
    // is treated as not entered.
    const bool dx1 = !core::isBlank(text("coddiag1")) && !core::isBlank(text("des_coddiag1"));
    const bool cpt1 = !core::isBlank(text("codcpt1")) && !core::isBlank(text("des_codcpt1"));
    if (!dx1 && !cpt1) fail("codcpt1", "Falta ingresar el DIAGNÓSTICO 1 / PROCEDIMIENTO 1. VERIFIQUE");
    else if (dx1) r.set("coddiag1", core::trim(text("coddiag1")));
    else r.set("codcpt1", core::trim(text("codcpt1")));

    if (core::isBlank(text("ups")) || core::isBlank(text("des_ups"))) fail("ups", "Falta ingresar el UPS (Servicio). VERIFIQUE");
    else r.set("ups", core::trim(text("ups")));

    // Taken from the screen once, so the oncology, delivery and newborn checks below judge the
    // same four codes.
    const Diagnoses d = shownDiagnoses();
    if (oncologySection(d)) {
        if (core::isBlank(text("estadio"))) fail("estadio", "Falta seleccionar el Estadio Oncológico. VERIFIQUE");
        else r.set("estadio", first(text("estadio"), 3));
        // The three values may be blank and are stored as they stand; only the stage and the
        // treatment are compulsory.
        for (const char* f : {"valor_t", "valor_n", "valor_m"}) r.set(f, first(text(f), 3));
        if (core::isBlank(text("tratamien")))
            fail("tratamien", "Falta seleccionar el Tratamiento del paciente Oncológico. VERIFIQUE");
        else r.set("tratamien", first(text("tratamien"), 3));
    } else {
        // A modified record may still hold oncology values from its former diagnoses; with the
        // section closed they must not be saved again.
        for (const std::string& f : kOncology) r.set(f, std::string());
    }
    if (deliverySection(d)) {
        if (core::isBlank(text("prof_parto")))
            fail("prof_parto", "Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE");
        else r.set("prof_parto", first(text("prof_parto"), 1));
        // Only the older edition touches `pf_codpsal`, the column whose presence opening() demands
        // for that edition alone.
        if (edition_ == Edition::Older) {
            const std::string pf = core::trim(text("pf_codpsal"));
            if (core::utf8Length(pf) < 11 || core::isBlank(text("des_pf_codpsal")))
                fail("pf_codpsal", "Falta ingresar al profesional que ATENDIÓ EL PARTO. VERIFIQUE");
            else r.set("pf_codpsal", pf);
        }
        requireDate(out, "fecparto", "Falta ingresar la FECHA DE PARTO. VERIFIQUE");
        // A blank or unreadable count is taken as 0, and it is then up to valida_rn whether that
        // total fits the delivery codes.
        int vivos = static_cast<int>(core::parseNumber(core::trim(text("rnvivo"))).value_or(0));
        int muertos = static_cast<int>(core::parseNumber(core::trim(text("rnmuerto"))).value_or(0));
        // The rule looks at the sum, so 1 live and 1 dead newborn are judged as 2. Both counts
        // reach the buffer together, or neither does.
        if (auto refusal = valida_rn(vivos + muertos, d)) {
            out.push_back({"rnvivo", refusal->message, refusal->icon, "Validar", true});
        } else {
            r.set("rnvivo", static_cast<double>(vivos));
            r.set("rnmuerto", static_cast<double>(muertos));
        }
    } else {
        // Without a delivery code the whole section is blanked, for the same reason as the
        // oncology values above.
        r.set("prof_parto", std::string());
        if (edition_ == Edition::Older) r.set("pf_codpsal", std::string());
        r.set("fecparto", dbf::Date{});
        r.set("rnvivo", 0.0);
        r.set("rnmuerto", 0.0);
    }

    const std::string psal = core::trim(text("codpsal"));
    // As with the residence, the full length is not enough: the name must have been found as well.
    if (core::utf8Length(psal) < 11 || core::isBlank(text("des_codpsal")))
        fail("codpsal", "Falta ingresar al MÉDICO responsable del egreso (alta). VERIFIQUE");
    else r.set("codpsal", psal);
    return out;
}

// --- Checks -------------------------------------------------------------------------

void DischargeForm::residenceCheck() {
    const std::string code = core::trim(text("ubigeo"));
    // A code of any other length is left untouched and without a message; recordChecks refuses the
    // shorter ones at the save.
    if (core::utf8Length(code) != 6) return;
    if (auto d = cat_.district(code)) {
        // Department, province and district are taken from the catalogue row, so the parts in the
        // buffer agree with the six-digit code.
        rec().set("cdpto", d->cod_dpto);
        rec().set("cprov", d->cod_prov);
        rec().set("cdist", d->cod_dist);
        rec().set("ubigeo", d->ubigeo);
        write("ubigeo", text("ubigeo"));
        set("des_dist", d->desc_dist);
        set("des_prov", d->desc_prov);
    } else {
        // An unknown code is wiped with its names, so the field counts as empty from here on.
        for (const char* f : {"ubigeo", "des_dist", "des_prov"}) set(f, "");
    }
}

// The on-screen form of the newborn rule. A refusal marks only the box being left, but a pass
// clears both, because the sum depends on the two of them.
bool DischargeForm::validaRn(const std::string& f) {
    int total = static_cast<int>(core::parseNumber(core::trim(text("rnvivo"))).value_or(0) +
                                 core::parseNumber(core::trim(text("rnmuerto"))).value_or(0));
    if (auto refusal = valida_rn(total, shownDiagnoses())) {
        show(refusal->message, "Validar", refusal->icon);
        fields_[f].red = true;
        return false;
    }
    fields_["rnvivo"].red = fields_["rnmuerto"].red = false;
    return true;
}

// --- User events --------------------------------------------------------------------

std::string DischargeForm::keyFilter(const std::string& field, const std::string& text, Edition edition) {
    // The older edition keeps any character of the history number, such as "-", while the current
    // one drops all but letters and digits.
    if (field == "numhc") return edition == Edition::Older ? keys::capitals(text, 15) : keys::lettersAndDigits(text, 15);
    if (field == "apell" || field == "nomb") return keys::names(text, 50);
    if (field == "doc_iden" || field == "codpsal" || field == "pf_codpsal") return keys::digits(text, 11);
    if (field == "edad") return keys::digits(text, 3);
    // One digit from 0 to 5 in each box; a typed 7 is left out.
    if (field == "rnvivo" || field == "rnmuerto") return keys::digits(text, 1, '5');
    if (field == "ubigeo" || field == "ups") return keys::digits(text, 6);
    if (field == "etnia") return keys::digits(text, 2);
    if (field == "fecing" || field == "fecegr" || field == "fecparto") return keys::date(text);
    // Matched by the start of the name, so one rule covers the ten diagnosis, procedure and
    // external cause codes.
    if (field.rfind("coddiag", 0) == 0 || field.rfind("codcpt", 0) == 0 || field.rfind("cemorb", 0) == 0)
        return keys::capitals(text, 5);
    return text;
}

void DischargeForm::typed(const std::string& f, const std::string& t) {
    // Only these fields reach the buffer as they are typed. Codes and dates need a look-up or a
    // check first and get there when the field is left or at the save.
    if (f == "numhc" || f == "apell" || f == "nomb") rec().set(f, core::trim(t));
    else if (f == "edad" || f == "rnvivo" || f == "rnmuerto") rec().set(f, core::parseNumber(t).value_or(0));
}

void DischargeForm::chose(const std::string& f, const std::string& code) {
    if (f == "tipodoc") {
        // Types 0 and 9 stand for a patient without a document, so the number is emptied and
        // disabled and the focus skips over it.
        if (code == "0" || code == "9") {
            set("doc_iden", "");
            fields_["doc_iden"].enabled = false;
            focus_ = "etnia";
        } else {
            fields_["doc_iden"].enabled = true;
        }
    } else if (f == "financia") {
        rec().set("financia", first(code, 2));
    } else if (f == "sexo" || f == "condicion" || f == "prof_parto") {
        rec().set(f, first(code, 1));
        // The finder lists professionals by group, so one picked under the former group is dropped
        // when the group changes.
        if (f == "prof_parto" && edition_ == Edition::Older) {
            set("pf_codpsal", "");
            set("des_pf_codpsal", "");
        }
    } else if (f == "tipoedad") {
        ageTypeRule();
    } else if (std::find(kOncology.begin(), kOncology.end(), f) != kOncology.end()) {
        rec().set(f, first(code, 3));
    }
}

bool DischargeForm::entered(const std::string& f) {
    // The ethnicity, residence and physician checks are the same ones checkTypedCodes runs again
    // at the save.
    if (f == "etnia") ethnicityCheck("etnia", "des_etnia");
    else if (f == "ubigeo") residenceCheck();
    else if (f == "codpsal") professionalCheck("codpsal", "des_codpsal");
    // The attending professional of the older edition: any physician, obstetrician or
    // nurse of the establishment, whatever group is chosen.
    else if (f == "pf_codpsal" && edition_ == Edition::Older) professionalCheck("pf_codpsal", "des_pf_codpsal");
    return false;
}

// Returns true to keep the user in the field. Each date is judged against today and against the
// other dates shown.
bool DischargeForm::dateLeave(const std::string& f) {
    bool keep = false;
    std::optional<dbf::Date> d = leavingDate(f, keep);
    // With no date to judge, the answer is the one leavingDate left in `keep`.
    if (!d) return keep;
    const dbf::Date today = core::today();
    // A date not filled in yet takes part as an empty one, and the stay is shown only when both
    // ends are known.
    const dbf::Date ing = dateOf("fecing").value_or(dbf::Date{});
    const dbf::Date egr = dateOf("fecegr").value_or(dbf::Date{});
    std::optional<std::string> refusal;
    if (f == "fecing") {
        // An admission up to today enters the buffer before it is compared with the discharge; the
        // delivery date enters only once accepted, and the discharge date is not written here.
        if (*d <= today) rec().set("fecing", *d);
        refusal = admissionDateRefusal(*d, egr, today);
        // The stay box follows either date, never showing a figure of former dates.
        if (!refusal && !egr.empty()) set("totalest", fmtNumber(static_cast<double>(stayDays(*d, egr))));
    } else if (f == "fecegr") {
        refusal = dischargeDateRefusal(*d, ing, today);
        // Display only: recordChecks computes the stay again for the buffer.
        if (!refusal && !ing.empty()) set("totalest", fmtNumber(static_cast<double>(stayDays(ing, *d))));
    } else {
        refusal = deliveryDateRefusal(*d, ing, egr, today);
        if (!refusal) rec().set("fecparto", *d);
    }
    if (refusal) {
        // Shown in the status line and not in a dialog, with the focus held until the date is
        // corrected.
        ctx_.ui.status(*refusal, 0);
        return true;
    }
    fields_[f].red = false;
    return false;
}

// Returns true to hold the user in the field. Dates, the document number and the newborn counts
// are handled before the general test for blanks, because a blank means something different in
// each of them.
bool DischargeForm::left(const std::string& f) {
    const bool empty = core::isBlank(text(f));
    if (f == "fecing" || f == "fecegr" || f == "fecparto") return dateLeave(f);
    if (f == "doc_iden") {
        if (auto m = documentNumberRefusal(text("tipodoc"), text(f))) {
            show(*m, kTitle, core::Icon::None);
            return true;
        }
        // Reached only when the document rule accepts the number, so the question about closing
        // comes after any complaint about its length.
        if (empty && state_.isBtnCerrar) return closingQuestion();
        if (!empty) fields_[f].red = false;
        return false;
    }
    if (f == "rnvivo" || f == "rnmuerto") {
        // While the form is being closed, a count of 0 is taken as possibly unfinished entry. A
        // "yes" leaves the form without the newborn check, and a "no" goes on to it.
        if (state_.isBtnCerrar && core::parseNumber(core::trim(text(f))).value_or(0) == 0) {
            if (ctx_.ui.yesNo("Está seguro de abandonar la digitación.", "Validar", core::Icon::Exclamation)) {
                salir();
                return false;
            }
        }
        // The result is not used: a refusal shows its message and marks the box but lets the user
        // go on, for instance to the other count.
        validaRn(f);
        return false;
    }
    if (!empty) {
        fields_[f].red = false;
        return false;
    }
    if (f == "tipodoc")
        return leftEmpty(f, false, std::string(kEmpty) + "\nSeleccione el Tipo 0 ó 9 si no cuenta con el Documento.", true);
    // In these calls the last argument is true for the list boxes, and the second is true for the
    // codes that have a finder.
    if (f == "financia" || f == "sexo" || f == "tipoedad" || f == "condicion" || f == "estadio" ||
        f == "tratamien" || f == "prof_parto")
        return leftEmpty(f, false, kEmpty, true);
    if (f == "edad") {
        // An ignored age type allows a blank age.
        if (core::exactEquals(rec().text("tipoedad"), "9")) return false;
        return leftEmpty(f, false, kEmpty, false);
    }
    if (f == "numhc" || f == "apell" || f == "nomb") return leftEmpty(f, false, kEmpty, false);
    if (f == "etnia" || f == "ubigeo") return leftEmpty(f, true, kEmpty, false);
    if (f == "codpsal" || (f == "pf_codpsal" && edition_ == Edition::Older)) return leftEmpty(f, true, kEmpty, false);
    // Fields not named above, such as `valor_t`, `valor_n` and `valor_m`, may be left blank, which
    // agrees with recordChecks.
    return false;
}

void DischargeForm::lookupField(const std::string& f) {
    core::Session& s = ctx_.session;
    const bool older = f == "pf_codpsal" && edition_ == Edition::Older;
    // Read from the buffer, where chose() puts the group as a single character.
    const std::string group = core::trim(rec().text("prof_parto"));
    // Checked before the finder is opened because the group digit becomes a number below, "2"
    // giving 2; a blank group would give a meaningless one.
    if (older && group != "1" && group != "2" && group != "3") {
        show("Debe seleccionar el grupo profesional que ATENDIÓ EL PARTO. VERIFIQUE", kTitle, core::Icon::None);
        return;
    }
    if (!chooser_) return;
    if (f == "etnia") lookups::p_Etnia_bus(s, *chooser_, *this);
    else if (f == "ubigeo") lookups::p_Ubigeo(s, *chooser_, *this);
    else if (f == "codpsal") lookups::p_Personal_bus(s, *chooser_, *this, 1);
    else if (older) lookups::p_Personal_gp_bus(s, *chooser_, *this, group[0] - '0');
}

void DischargeForm::lookupSlot(const CodeSlot& slot) {
    // The service has a finder of its own; the other ten slots share one and are told apart by the
    // slot number passed to it.
    if (slot.number == 11) lookups::p_Ups(ctx_.session, *chooser_, *this, 1);
    else lookups::p_Diagnostico(ctx_.session, *chooser_, *this, slot.number);
}

}  // namespace registration

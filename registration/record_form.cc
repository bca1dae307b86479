/*
 * Keeps the form in two places: what the boxes show in `fields_`, and the values to be stored in
 * `state_.buffer`. User events change the boxes, and a check that accepts a value copies it into
 * the buffer, from which the store inserts or updates. `start()` must come first, as it opens the
 * tables and fills the lists the checks rely on. `nuevo()` or `chosen()` followed by `modificar()`
 * then decides, through the buffer's `estado`, what `guardar()` writes. `is_bOK` and `isBtnGrabar`
 * tie the save to the code checks: the checks lower the first, and the second selects their
 * behaviour.
 */
#include "registration/record_form.h"

#include <algorithm>
#include <stdexcept>

#include "core/dates.h"
#include "core/text.h"

namespace registration {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kEmpty = "El campo no puede estar vacio.";
const char* const kNotEntryLevel =
    "Solo una instalación de nivel Establecimiento puede grabar o eliminar registros. VERIFIQUE";

const char* const kBlock[] = {"ambito", "cod_disa", "cod_red", "cod_mred", "renipress"};

}  // namespace

// The slot's own number is left out of its siblings: number 2 in group {1, 2, 3} gets {1, 3}.
// `codeCheck()` stores a code before comparing it, so a slot listed as its own sibling would
// refuse every code.
CodeSlot CodeSlot::of(int number, std::string field, std::string description, CodeKind kind, CodeRule rule,
                      const std::vector<int>& group) {
    CodeSlot s;
    s.number = number;
    s.field = std::move(field);
    s.description = std::move(description);
    s.kind = kind;
    s.rule = rule;
    for (int g : group)
        if (g != number) s.siblings.push_back(g);
    return s;
}

// The layout and keys come from the member `setup_`, since the parameter has been moved from by
// then; this needs `setup_` declared before `store_`. The context and the state are kept by
// reference and must outlive the form.
RecordForm::RecordForm(core::Context& ctx, FormState& state, lookups::Chooser* chooser, FormSetup setup)
    : ctx_(ctx), state_(state), chooser_(chooser), setup_(std::move(setup)), cat_(ctx.tables),
      store_(ctx.tables, *setup_.layout, setup_.keys) {}

// The pointer leads into `setup_.codeSlots` and holds while that vector is unchanged. A null sends
// an event to the form's own handlers instead of the slot rules.
const CodeSlot* RecordForm::slotOf(std::string_view field) const {
    for (const CodeSlot& s : setup_.codeSlots)
        if (s.field == field) return &s;
    return nullptr;
}

// Searches by the slot's own number, not by its position in the vector.
const CodeSlot& RecordForm::slot(int number) const {
    for (const CodeSlot& s : setup_.codeSlots)
        if (s.number == number) return s;
    throw std::out_of_range("No existe el campo de código " + std::to_string(number));
}

void RecordForm::show(const std::string& text, const std::string& title, core::Icon icon) {
    ctx_.ui.message(text, title, icon);
}

// A name not seen before gets its field here. Switching on leaves a failure colour as it is.
void RecordForm::enable(const std::vector<std::string>& names, bool on) {
    for (const std::string& n : names) {
        fields_[n].enabled = on;
        if (!on) fields_[n].red = false;
    }
}

void RecordForm::setButtons(bool nuevo, bool modificar, bool eliminar, bool guardar, bool buscar) {
    fields_["btnNuevo"].enabled = nuevo;
    fields_["btnModificar"].enabled = modificar;
    fields_["btnEliminar"].enabled = eliminar;
    fields_["btnGuardar"].enabled = guardar;
    fields_["btnBuscar"].enabled = buscar;
    fields_["btnSalir"].enabled = true;
}

// A code the list lacks gives "", which leaves the box blank, and `blockChecks()` then refuses it
// at the save.
std::string RecordForm::boxValue(const std::string& box, const std::string& code) {
    for (const ListItem& i : items_[box])
        if (core::exactEquals(i.code, code)) return i.code;
    return "";
}

// There are two ways to have no date: nothing for text that cannot be read, and an empty date.
// Callers must test both.
std::optional<dbf::Date> RecordForm::dateOf(const std::string& f) { return core::parseDate(text(f)); }

// --- Opening and closing ------------------------------------------------------

bool RecordForm::start() {
    core::Session& s = ctx_.session;
    // The flag stays raised after a false return, until `unload()` lowers it.
    s.*setup_.modeFlag = true;
    s.isCeMorb = false;
    s.isCpt = false;
    s.isDesUps = false;
    state_.isBtnCerrar = false;
    state_.isBtnGrabar = false;
    state_.is_bOK = true;
    cat_.open(setup_.tables);
    // Creates the block's fields afresh before the form clears itself.
    for (const char* b : kBlock) fields_[b] = Field{};
    limpia_form();
    if (!s.configured()) {
        show("No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local", kTitle,
             core::Icon::Stop);
        return false;
    }
    items_["ambito"] = cat_.list("ambito");
    set("ambito", boxValue("ambito", s.g_s_ambito));
    for (const auto& [box, list] : setup_.lists) items_[box] = cat_.list(list);
    // Runs after the setup's lists are filled but before `browseOnly_`, the block and the buttons
    // are set, so an override cannot rely on those three.
    if (!opening()) return false;
    // Only scope "1" may write; in the others the four editing buttons are hidden and the block is
    // not filled from the configuration.
    browseOnly_ = s.g_s_ambito != "1";
    for (const char* b : {"btnNuevo", "btnModificar", "btnEliminar", "btnGuardar"}) fields_[b].visible = !browseOnly_;
    if (!browseOnly_) {
        state_.n_periodo = s.g_n_periodo;
        fixBlock();
        store_.warm();
    }
    mode_ = Mode::Idle;
    setButtons(true, false, false, false, true);
    return true;
}

void RecordForm::unload() {
    ctx_.session.*setup_.modeFlag = false;
    // Closes every table of the context, not just those in `setup_.tables`.
    ctx_.tables.closeAll();
}

// --- Establishment block -------------------------------------------------------

void RecordForm::fixBlock() {
    // The order matters: each list is narrowed by the codes just put in the buffer, and a box can
    // only be set once its list is loaded.
    core::Session& s = ctx_.session;
    items_["cod_disa"] = cat_.list("cod_disa");
    set("cod_disa", boxValue("cod_disa", s.g_ccod_disa));
    rec().set("cod_disa", s.g_ccod_disa);
    items_["cod_red"] = cat_.networks(rec().text("cod_disa"));
    set("cod_red", boxValue("cod_red", s.g_ccod_red));
    rec().set("cod_red", s.g_ccod_red);
    items_["cod_mred"] = cat_.microNetworks(rec().text("cod_disa"), rec().text("cod_red"));
    set("cod_mred", boxValue("cod_mred", s.g_ccod_mred));
    rec().set("cod_mred", s.g_ccod_mred);
    items_["renipress"] = cat_.establishments(rec().text("cod_disa"), rec().text("cod_red"), rec().text("cod_mred"));
    set("renipress", boxValue("renipress", s.g_crenipress));
    rec().set("renipress", s.g_crenipress);
    // Reads the establishment back from its box, so a configured code missing from the list ends
    // as an empty buffer value.
    establishmentRule();
}

void RecordForm::establishmentRule() {
    // The box decides here, not the buffer. The session's active establishment follows it, and
    // `professionalCheck()` searches by that one.
    rec().set("renipress", text("renipress"));
    ctx_.session.g_crenipress_activo = rec().text("renipress");
    if (auto e = cat_.establishment(rec().text("renipress"))) {
        // Department, province and district joined: "15", "01" and "03" give "150103". An unknown
        // establishment leaves this and the columns below at their former values.
        rec().set("e_ubig", e->estcdpto + e->estcprov + e->estcdist);
        const std::pair<const char*, const std::string*> parts[] = {
            {"e_cdpto", &e->estcdpto}, {"e_cprov", &e->estcprov}, {"e_cdist", &e->estcdist},
            {"cod_disa", &e->estcdisa}, {"cod_red", &e->estcred}, {"cod_mred", &e->estcmicred}};
        // These columns are optional in a layout, while `e_ubig` and `renipress` are written
        // untested and so are expected in each one.
        for (const auto& [column, value] : parts)
            if (rec().has(column)) rec().set(column, *value);
    }
}

// Goes the other way from `fixBlock()`: the buffer is only read, and neither the session's
// establishment nor the `ambito` box changes.
void RecordForm::rebuildBlock() {
    items_["cod_disa"] = cat_.list("cod_disa");
    items_["cod_red"] = cat_.networks(rec().text("cod_disa"));
    items_["cod_mred"] = cat_.microNetworks(rec().text("cod_disa"), rec().text("cod_red"));
    items_["renipress"] = cat_.establishments(rec().text("cod_disa"), rec().text("cod_red"), rec().text("cod_mred"));
    set("cod_disa", boxValue("cod_disa", rec().text("cod_disa")));
    set("cod_red", boxValue("cod_red", rec().text("cod_red")));
    set("cod_mred", boxValue("cod_mred", rec().text("cod_mred")));
    set("renipress", boxValue("renipress", rec().text("renipress")));
}

// These failures do not move the focus, and nothing is copied into the buffer.
void RecordForm::blockChecks(std::vector<Failure>& out, const char* microredMessage) {
    const std::pair<const char*, const char*> block[] = {
        {"ambito", "Falta seleccionar el AMBITO. VERIFIQUE"},
        {"cod_disa", "Falta seleccionar la DISA. VERIFIQUE"},
        {"cod_red", "Falta seleccionar la RED. VERIFIQUE"},
        {"cod_mred", microredMessage},
        {"renipress", "Falta seleccionar el ESTABLECIMIENTO. VERIFIQUE"}};
    for (const auto& [box, msg] : block)
        if (core::isBlank(text(box))) out.push_back({box, msg, core::Icon::None, kTitle, false});
}

// The box and the buffer column share one name. On a failure the column keeps its former value.
void RecordForm::requireText(std::vector<Failure>& out, const std::string& box, const std::string& message) {
    if (core::isBlank(text(box))) out.push_back({box, message, core::Icon::None, kTitle, true});
    else rec().set(box, core::trim(text(box)));
}

void RecordForm::requireList(std::vector<Failure>& out, const std::string& box, const std::string& message,
                             size_t chars) {
    // The second trim removes a blank left by the cut: "12 - ABC" cut to 3 is "12 ", stored as
    // "12". The cut counts bytes, not letters.
    if (core::isBlank(text(box))) out.push_back({box, message, core::Icon::None, kTitle, true});
    else rec().set(box, core::trim(core::trim(text(box)).substr(0, chars)));
}

void RecordForm::requireDate(std::vector<Failure>& out, const std::string& box, const std::string& message) {
    if (auto d = dateOf(box); !d || d->empty()) out.push_back({box, message, core::Icon::None, kTitle, true});
    else rec().set(box, *d);
}

void RecordForm::requireHour(std::vector<Failure>& out, const std::string& box, const std::string& message) {
    // Length is the only test: "8:30" has four characters and is refused, "08:30" has five and
    // passes.
    if (core::utf8Length(core::trim(text(box))) < 5) out.push_back({box, message, core::Icon::None, kTitle, true});
    else rec().set(box, text(box));
}

void RecordForm::ethnicityRequired(std::vector<Failure>& out, const std::string& description) {
    // A blank description counts as missing too, because `ethnicityCheck()` fills or empties both
    // boxes together.
    if (core::isBlank(text("etnia")) || core::isBlank(text(description)))
        out.push_back({"etnia", "Falta ingresar la ETNIA. VERIFIQUE", core::Icon::None, kTitle, true});
    else rec().set("etnia", core::trim(text("etnia")));
}

void RecordForm::ageChecks(std::vector<Failure>& out) {
    auto fail = [&](const char* f, const std::string& m) { out.push_back({f, m, core::Icon::None, kTitle, true}); };
    // The type is read from the buffer, where `ageTypeRule()` put it, because the box is copied
    // only further down. With type "9" a blank age is accepted and stored as 0.
    if (core::isBlank(text("edad")) && !core::exactEquals(rec().text("tipoedad"), "9"))
        fail("edad", "Falta ingresar la EDAD. VERIFIQUE");
    else rec().set("edad", core::parseNumber(core::trim(text("edad"))).value_or(0));
    if (core::isBlank(text("tipoedad"))) {
        fail("tipoedad", "Falta seleccionar el TIPO DE EDAD. VERIFIQUE");
        return;
    }
    rec().set("tipoedad", core::trim(core::trim(text("tipoedad")).substr(0, 1)));
    // Needs both values in the buffer first; the age limits in `codeCheck()` later read the same
    // two.
    if (auto m = ageMaximumRefusal(rec().text("tipoedad"), rec().number("edad"))) fail("edad", *m);
}

std::optional<dbf::Date> RecordForm::leavingDate(const std::string& f, bool& keepFocus) {
    std::optional<dbf::Date> d = dateOf(f);
    keepFocus = false;
    if (!d) {
        ctx_.ui.status("Fecha inválida. VERIFIQUE", 0);
        keepFocus = true;
        return std::nullopt;
    }
    if (d->empty()) {
        // With no look-up offered and false as its last argument, this lets the focus go whatever
        // the user answers.
        keepFocus = leftEmpty(f, false, kEmpty, false);
        return std::nullopt;
    }
    return d;
}

// --- Toolbar --------------------------------------------------------------------

void RecordForm::limpiar_dx(int number) {
    // Empties the code in both the box and the buffer, so that it no longer counts as a repeat for
    // its siblings. The type list is emptied on screen only.
    const CodeSlot& s = slot(number);
    rec().set(s.field, std::string());
    set(s.field, "");
    set(s.description, "");
    if (!s.typeBox.empty()) set(s.typeBox, "");
    limits_.erase(number);
}

void RecordForm::nuevo() {
    // Set before the buffer reset, which has to keep it: `guardar()` inserts only when `estado` is
    // 1 and updates otherwise.
    rec().set("estado", 1.0);
    state_.isBtnGrabar = false;
    resetBuffer();
    // Forgets the row shown before, so that no later update or delete can address it.
    state_.loaded.reset();
    newRecord();
    mode_ = Mode::New;
    setButtons(false, false, false, true, false);
    focus_ = setup_.firstField;
}

void RecordForm::modificar() {
    rec().set("estado", 2.0);
    // Must come before the key fields are switched off, or the form could enable them again.
    enableForModify();
    // The update addresses the loaded row and never writes its key: a changed key must
    // not look saved.
    enable(setup_.keyFields, false);
    mode_ = Mode::Modify;
    setButtons(false, false, true, true, false);
}

void RecordForm::eliminar() {
    if (!ctx_.ui.yesNo("Seguro de ELIMINAR los datos", "Eliminar", core::Icon::Question)) return;
    if (ctx_.session.g_s_ambito != "1") {
        show(kNotEntryLevel, kTitle, core::Icon::Stop);
        return;
    }
    try {
        // The loaded copy finds the stored row even after the buffer was edited; the buffer serves
        // only when no copy exists.
        store_.remove(state_.loaded ? *state_.loaded : rec());
    } catch (const StoreError& e) {
        // Nothing has been cleared yet, so after a refusal the record is still on screen.
        show(e.what(), kTitle, core::Icon::Stop);
        return;
    }
    state_.loaded.reset();
    limpia_form();
    bloquea_form();
    rec().set("estado", 0.0);
    mode_ = Mode::Idle;
    setButtons(!browseOnly_, false, false, false, true);
}

void RecordForm::salir() {
    // Raised before the window closes, so that leaving an empty field brings the closing question
    // instead of the empty-field message. Only `start()` lowers it.
    state_.isBtnCerrar = true;
    if (closeWindow) closeWindow();
}

void RecordForm::chosen() {
    // Copied before anything else can alter the buffer. The clearing that follows must leave the
    // buffer alone, as the record is then shown from it.
    state_.loaded = rec();
    limpia_form();
    mostrar_egreso();
}

// --- The save ---------------------------------------------------------------------

void RecordForm::requireCodes(const std::vector<Failure>& failures, bool& failed) {
    for (const RequiredCodes& r : setup_.required) {
        // One filled box is enough to meet the requirement. A rule listing no boxes would count as
        // empty every time.
        const bool empty = std::all_of(r.boxes.begin(), r.boxes.end(), [&](const std::string& b) { return core::isBlank(text(b)); });
        // A failure already reported for the same field has set `failed`, so only the second
        // message is skipped.
        const bool said = std::any_of(failures.begin(), failures.end(), [&](const Failure& x) { return x.field == r.focus; });
        if (!empty || said) continue;
        show(r.message, kTitle, core::Icon::None);
        focus_ = r.focus;
        failed = true;
    }
}

void RecordForm::guardar() {
    // Lowers `isBtnGrabar` on every way out, exceptions included. Left raised, it would make a
    // later Enter run `codeCheck()` as if saving.
    struct SaveFlag {
        bool& f;
        ~SaveFlag() { f = false; }
    } flag{state_.isBtnGrabar};
    state_.isBtnGrabar = true;
    // `codeCheck()` only ever lowers this, so each save has to start from true.
    state_.is_bOK = true;
    bool failed = false;

    // Comes before the duplicate test, whose key is by default the whole buffer and must hold the
    // establishment now chosen.
    establishmentRule();
    const bool isNew = rec().number("estado") == 1;
    if (isNew) {
        // An early refusal, before the user is taken through the other checks. Updates are not
        // tested for duplicates.
        ctx_.session.nreg_exis = static_cast<int>(store_.countKey(duplicateKey()));
        if (ctx_.session.nreg_exis > 0) {
            show(duplicateMessage(), kTitle, core::Icon::Stop);
            return;
        }
    }

    checkTypedCodes();
    // Comes before the code checks, which judge sex and age by the buffer values these checks
    // copy.
    std::vector<Failure> failures = recordChecks();
    // Every failure is shown; the focus ends on the last one that asks for it.
    for (const Failure& f : failures) {
        show(f.message, f.title, f.icon);
        if (f.moveFocus) focus_ = f.field;
        failed = true;
    }

    // The results are ignored because they only concern the focus. A refusal arrives through
    // `is_bOK`, but an unknown code may just be cleared without lowering it.
    for (int number : setup_.recheckOrder) codeCheck(number, true);
    // A required code emptied by its check now is refused, or the record would be written without it.
    requireCodes(failures, failed);
    afterCodeChecks(failed);
    // `failed` carries the record checks and the required codes, `is_bOK` the refusals of
    // `codeCheck()`.
    if (failed || !state_.is_bOK) {
        show("Corriga los errores mostrados y vuelva a GRABAR", kTitle, core::Icon::Information);
        return;
    }
    if (!confirm()) return;
    if (!ctx_.ui.yesNo("Seguro de Grabar los datos", "Grabar", core::Icon::Question)) return;
    if (ctx_.session.g_s_ambito != "1") {
        show(kNotEntryLevel, kTitle, core::Icon::Stop);
        return;
    }
    // Runs only once every question is answered Yes. If the write is refused the buffer keeps the
    // changes, so an override must bear running again on the same record.
    beforeWrite(rec());
    try {
        if (isNew) {
            // Tests for a duplicate once more, since another user may have added the record while
            // the questions were open.
            if (!store_.insertIfNew(rec(), core::now())) {
                show(duplicateMessage(), kTitle, core::Icon::Stop);
                return;
            }
        } else {
            store_.update(rec(), state_.loaded ? *state_.loaded : rec(), core::now());
        }
    } catch (const StoreError& e) {
        show(e.what(), kTitle, core::Icon::Stop);
        return;
    }
    // After an update as well, the form goes on to an empty new record.
    nuevo();
}

// --- Checks -------------------------------------------------------------------------

bool RecordForm::codeCheck(int number, bool saving) {
    // The result tells whether the focus stays, not whether the code was accepted: an accepted
    // code returns false.
    const CodeSlot& s = slot(number);
    const std::string content = core::trim(text(s.field));
    std::optional<CodeRow> row = cat_.code(s.rule, content);
    if (!row) {
        // The code stays in its box, marked red, for the user to correct; otherwise an unknown
        // code is dropped with its description.
        if (saving && s.keptWhenUnknownAtSave && !content.empty()) {
            fields_[s.field].red = true;
            state_.is_bOK = false;
            return false;
        }
        limpiar_dx(number);
        codeCleared(s);
        return false;
    }
    // Stored before the remaining tests; a refusal either clears it again or blocks the save
    // through `is_bOK`.
    rec().set(s.field, content);
    limits_[number] = row->limits;
    // Compares with the siblings' buffer values, not their boxes. With "J189" in slot 1, typing it
    // in slot 3 clears slot 3 and leaves slot 1.
    for (int other : s.siblings) {
        if (core::exactEquals(rec().text(slot(other).field), content)) {
            show(repeatedMessage(s.kind), kTitle, core::Icon::None);
            limpiar_dx(number);
            state_.is_bOK = false;
            return false;
        }
    }
    const bool sexOk = sexFits(row->limits, rec().text("sexo"));
    // Age is judged only when the sex fits, so a code failing both gives one message, the one
    // about sex.
    const bool ageOk = sexOk && ageFits(row->limits, rec().text("tipoedad"), rec().number("edad"));
    if (!sexOk || !ageOk) {
        show(!sexOk ? sexMessage(s.kind) : ageMessage(s.kind), kTitle, core::Icon::None);
        state_.is_bOK = false;
        // At the save the refused code stays visible in red; on Enter the slot is emptied.
        if (saving) fields_[s.field].red = true;
        else limpiar_dx(number);
        return !sexOk ? s.keepsFocusOnSex : s.keepsFocusOnAge;
    }
    write(s.field, content);
    set(s.description, row->descrip);
    codeAccepted(s);
    return false;
}

void RecordForm::ethnicityCheck(const std::string& f, const std::string& description) {
    // An unknown code blanks both boxes but leaves the buffer's former value.
    if (auto d = cat_.ethnicity(core::trim(text(f)))) {
        rec().set(f, core::trim(text(f)));
        write(f, text(f));
        set(description, *d);
    } else {
        set(f, "");
        set(description, "");
    }
}

void RecordForm::professionalCheck(const std::string& f, const std::string& nameBox) {
    // Drops every space, inner ones too: "12 34" is searched as "1234".
    std::string code;
    for (char c : text(f))
        if (c != ' ') code += c;
    if (auto p = cat_.physician(code, ctx_.session.g_crenipress_activo)) {
        rec().set(f, p->first);
        write(f, p->first);
        set(nameBox, p->second);
    } else {
        set(f, "");
        set(nameBox, "");
    }
}

void RecordForm::ageTypeRule() {
    rec().set("tipoedad", core::trim(text("tipoedad")));
    // Uses the age in the buffer, so an age only typed in its box does not count yet. A refused
    // type is emptied and the age is kept.
    if (auto m = ageMaximumRefusal(rec().text("tipoedad"), rec().number("edad"))) {
        set("tipoedad", "");
        rec().set("tipoedad", std::string());
        show(*m, kTitle, core::Icon::None);
    }
    // Type "9" goes without an age: the box is blank and the buffer holds 0, which `ageChecks()`
    // accepts.
    if (rec().text("tipoedad") == "9") {
        set("edad", "");
        rec().set("edad", 0.0);
    }
}

// --- User events --------------------------------------------------------------------

void RecordForm::type(const std::string& f, const std::string& typed) {
    const std::string t = filter(f, typed);
    set(f, t);
    // Clears the whole slot, so that no description is left beside an empty code.
    if (const CodeSlot* s = slotOf(f); s && s->clearedWhenTypedEmpty && core::isBlank(t)) limpiar_dx(s->number);
    // `this->` is needed because the parameter `typed` hides the method.
    this->typed(f, t);
}

void RecordForm::choose(const std::string& f, const std::string& code) {
    set(f, code);
    // The box already holds the code when the form's handler runs.
    chose(f, code);
}

void RecordForm::focusIn(const std::string& f) { focused(f); }

// An override replaces the age-type rule unless it calls this one.
void RecordForm::focused(const std::string& f) {
    if (f == "tipoedad") ageTypeRule();
}

bool RecordForm::enter(const std::string& f) {
    if (const CodeSlot* s = slotOf(f)) return codeCheck(s->number, state_.isBtnGrabar);
    return entered(f);
}

// Same check as Enter, with the answer about the focus dropped.
void RecordForm::runCheck(std::string_view f) { enter(std::string(f)); }

bool RecordForm::leave(const std::string& f) {
    if (const CodeSlot* s = slotOf(f)) return codeLeft(*s);
    return left(f);
}

void RecordForm::lookup(const std::string& f) {
    if (const CodeSlot* s = slotOf(f)) {
        // Without a chooser a code slot's look-up does nothing. `lookupField()` is called
        // regardless, so an override must test `chooser_` itself.
        if (chooser_) lookupSlot(*s);
        return;
    }
    lookupField(f);
}

bool RecordForm::closingQuestion() {
    if (ctx_.ui.yesNo("Está seguro de abandonar la digitación.", "Validar", core::Icon::Exclamation)) salir();
    // False after a No as well: the focus moves on either way.
    return false;
}

bool RecordForm::leftEmpty(const std::string& f, bool offersLookup, const std::string& message, bool keepsFocus) {
    // The order counts: closing comes first, then the search, and the message only when the search
    // was not offered or was declined.
    if (state_.isBtnCerrar) return closingQuestion();
    if (offersLookup && ctx_.ui.yesNo("Activar la búsqueda por descripción", "Validar", core::Icon::Question)) {
        lookup(f);
        return false;
    }
    // An empty message means the field may be left blank without a mark.
    if (message.empty()) return false;
    show(message, "Validar", core::Icon::Exclamation);
    fields_[f].red = true;
    return keepsFocus;
}

bool RecordForm::codeLeft(const CodeSlot& s) {
    // A filled box only loses its colour here; the catalogue is consulted on Enter and at the
    // save.
    if (!core::isBlank(text(s.field))) {
        fields_[s.field].red = false;
        return false;
    }
    if (state_.isBtnCerrar) return closingQuestion();
    if (ctx_.ui.yesNo("Activar la búsqueda por descripción", "Validar", core::Icon::Question)) {
        lookup(s.field);
        return false;
    }
    if (s.required) {
        show(kEmpty, "Validar", core::Icon::Exclamation);
        fields_[s.field].red = true;
    }
    // Clearing does not touch the colour, so a required box stays red after it.
    if (s.clearedWhenLeftEmpty) {
        limpiar_dx(s.number);
        codeCleared(s);
    }
    return false;
}

// --- lookups::EntryForm --------------------------------------------------------------

void RecordForm::setBuffer(std::string_view variable, const std::string& value) {
    // An unknown variable or unreadable value is passed over silently. This reaches only the
    // buffer, as `writeField()` reaches only the box.
    setup_.names->set(rec(), variable, value);
}

void RecordForm::writeField(std::string_view f, const std::string& value) { set(std::string(f), value); }

bool RecordForm::isEnabled(std::string_view f) const {
    // Searches without creating the field; an unknown name counts as disabled.
    auto it = fields_.find(std::string(f));
    return it != fields_.end() && it->second.enabled;
}

}  // namespace registration

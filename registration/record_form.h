// The entry form of a record table without its widgets, as the discharge and the
// emergency forms share it: every field's content, enabled state and failure colour;
// the toolbar's modes; the user's events dispatched to the field checks on change, on
// Enter and on leaving; the code slots with their catalogue rules, repeated codes and
// sex and age limits; the establishment block; the save in its fixed order (duplicate
// test under the append lock, record checks, the code checks again, questions, one
// insert or update); the finder's hand-over. A form is a configuration of it: its
// record, fields, lists, checks and slots. The window shows this state and forwards
// the user's events.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "lookups/chooser.h"
#include "lookups/entry_form.h"
#include "registration/catalogs.h"
#include "registration/record.h"
#include "registration/store.h"

namespace registration {

// The buffer and the form variables of an entry form: they outlive the window.
struct FormState {
    explicit FormState(const core::RecordLayout& buffer) : buffer(buffer) {}

    Record buffer;   // the record buffer; its `estado` is the form's `n_estado`
    std::optional<double> n_periodo;
    bool isBtnCerrar = false;
    bool isBtnGrabar = false;
    bool is_bOK = true;
    // The row as the finder copied it, before any change: what an update and a delete address.
    std::optional<Record> loaded;
};

// One check of the save that failed.
struct Failure {
    std::string field;     // the field it concerns
    std::string message;
    core::Icon icon = core::Icon::None;
    std::string title;
    bool moveFocus = true;
};

enum class Mode { Idle, New, Shown, Modify };

// A form and its older edition (`egre_hosp2`, `egre_eme2`), which stands beside it.
enum class Edition { Current, Older };

// The normal background of an entry field: white, light green RGB(187, 255, 187) or
// light yellow RGB(255, 255, 202).
enum class Shade { White, Green, Yellow };

// A code field: its code box, description box, buffer column and rules.
struct CodeSlot {
    int number = 0;           // what `limpiar_dx` takes
    std::string field;        // the code box, named by its buffer column
    std::string description;  // the description box
    std::string typeBox;      // the diagnosis-type list it empties with it, or ""
    CodeKind kind = CodeKind::Diagnosis;   // whose messages it shows
    CodeRule rule = CodeRule::Diagnosis;   // which catalogue rows it accepts
    std::vector<int> siblings;   // slots whose codes it may not repeat
    // Left empty and the search declined: "El campo no puede estar vacio." and red.
    bool required = false;
    // Left empty and the search declined: the slot is cleared.
    bool clearedWhenLeftEmpty = true;
    // Emptied by typing: the slot is cleared.
    bool clearedWhenTypedEmpty = true;
    // The focus stays in the box after a sex or an age refusal on Enter.
    bool keepsFocusOnSex = false, keepsFocusOnAge = false;
    // The save marks a code its catalogue refuses red and fails, instead of dropping it.
    bool keptWhenUnknownAtSave = false;

    // A slot of a group (the slots whose codes may not repeat each other, itself included).
    static CodeSlot of(int number, std::string field, std::string description, CodeKind kind, CodeRule rule,
                       const std::vector<int>& group);
};

// Codes the save requires: when its second run of the code checks leaves all these boxes
// empty, the save fails with the message (unless a field check said it already).
struct RequiredCodes {
    std::vector<std::string> boxes;
    std::string message;
    std::string focus;
};

// What a form is made of, besides its rules.
struct FormSetup {
    const char* module;                   // the window name, for errors
    const core::RecordLayout* layout;     // the record table
    const BufferNames* names;             // the buffer variables
    std::vector<std::string> tables;      // opened with the form
    // Lists filled at the opening: the list and the catalogue list it shows.
    std::vector<std::pair<std::string, std::string>> lists;
    std::vector<CodeSlot> codeSlots;
    std::vector<int> recheckOrder;        // the save's second run of the code checks
    std::vector<RequiredCodes> required;
    StoreKeys keys;
    std::string firstField;               // the focus after "Nuevo"
    std::vector<std::string> keyFields;   // read-only while a shown record is modified
    bool core::Session::*modeFlag = nullptr;   // `isEgresos` or `isEmergencias`
};

class RecordForm : public lookups::EntryForm {
public:
    struct Field {
        std::string text;
        bool enabled = false;
        bool red = false;
        bool visible = true;
    };

    RecordForm(core::Context& ctx, FormState& state, lookups::Chooser* chooser, FormSetup setup);
    ~RecordForm() override = default;

    // Loading and starting the window; false when it must close at once (no configuration).
    bool start();
    // Unloading: the mode flag goes off and every open table is closed.
    void unload();

    // Toolbar.
    void nuevo();
    void modificar();
    void eliminar();
    void guardar();
    void salir();
    // "Buscar" opens the finder; whoever shows it calls `chosen` after its copy.
    std::function<void()> openFinder;
    // Called when the window must close ("Salir", a Yes to the closing question).
    std::function<void()> closeWindow;
    // After the finder copied a row into the buffer: clear the form, show the buffer.
    void chosen();

    // User events. `type` takes what the user typed (before the key filter).
    void type(const std::string& field, const std::string& text);
    void choose(const std::string& field, const std::string& code);
    void focusIn(const std::string& field);
    // Enter: the field's check; true when the focus stays in the field.
    bool enter(const std::string& field);
    // Leaving: the check on leaving and the empty-field handling; true keeps the focus.
    bool leave(const std::string& field);
    // The field's "..." button.
    void lookup(const std::string& field);

    // Key filter of a text field: the text with the refused characters left out,
    // letters in capitals where the field shows them so, cut to its width.
    virtual std::string filter(const std::string& field, const std::string& text) const = 0;
    // Fields whose key filter ignores Tab.
    virtual bool ignoresTab(const std::string& field) const = 0;
    // Fields with a check when they receive the focus.
    virtual bool watchesFocus(const std::string& field) const { return field == "tipoedad"; }
    virtual Shade shade(const std::string& field) const { (void)field; return Shade::White; }

    // Methods of the form.
    virtual void limpia_form() = 0;
    virtual void mostrar_egreso() = 0;
    virtual void bloquea_form() = 0;
    void limpiar_dx(int slot);
    // The save's field and record checks, in order; each passing check copies its field
    // into the buffer, each failure is also applied to the fields as the save does.
    virtual std::vector<Failure> recordChecks() = 0;

    // lookups::EntryForm.
    void setBuffer(std::string_view variable, const std::string& value) override;
    void keepDistrictReply(const lookups::Reply& reply) override { districtReply_ = reply; }
    void writeField(std::string_view field, const std::string& value) override;
    void runCheck(std::string_view field) override;
    bool isEnabled(std::string_view field) const override;
    void setFocus(std::string_view field) override { focus_ = std::string(field); }

    // State for the window.
    Field& field(const std::string& name) { return fields_[name]; }
    const std::map<std::string, Field>& fields() const { return fields_; }
    const std::vector<ListItem>& items(const std::string& box) { return items_[box]; }
    Mode mode() const { return mode_; }
    bool browseOnly() const { return browseOnly_; }
    // The field the form asked to focus since the last call, or "".
    std::string takeFocus() { return std::exchange(focus_, std::string()); }
    FormState& state() { return state_; }
    RecordStore& store() { return store_; }
    Catalogs& catalogs() { return cat_; }
    const FormSetup& setup() const { return setup_; }
    // The slot of a code box, or nullptr.
    const CodeSlot* slotOf(std::string_view field) const;
    const CodeSlot& slot(int number) const;

protected:
    core::Context& ctx_;
    FormState& state_;
    lookups::Chooser* chooser_;
    FormSetup setup_;
    Catalogs cat_;
    RecordStore store_;
    std::map<std::string, Field> fields_;
    std::map<std::string, std::vector<ListItem>> items_;
    std::map<int, Limits> limits_;
    lookups::Reply districtReply_;
    Mode mode_ = Mode::Idle;
    bool browseOnly_ = false;
    std::string focus_;

    // --- What each form adds to the common steps ---
    // At the opening, before the lists are filled; false when the form must not open.
    virtual bool opening() { return true; }
    // "Nuevo": the buffer reset (its `estado` kept), and the fields emptied and enabled.
    virtual void resetBuffer() = 0;
    virtual void newRecord() = 0;
    // "Modificar": the fields the shown record may change.
    virtual void enableForModify() = 0;
    // The duplicate test's values and its refusal.
    virtual Record duplicateKey() { return rec(); }
    virtual std::string duplicateMessage() = 0;
    // Typed codes checked again before the record checks.
    virtual void checkTypedCodes() {}
    // After the second run of the code checks: more failures of the save.
    virtual void afterCodeChecks(bool& failed) { (void)failed; }
    // The required codes emptied by the second run of the code checks.
    void requireCodes(const std::vector<Failure>& failures, bool& failed);
    // A question before "Seguro de Grabar los datos"; false stops the save.
    virtual bool confirm() { return true; }
    // The record as it is written.
    virtual void beforeWrite(Record& r) { (void)r; }
    // Field events beyond the code slots.
    virtual void typed(const std::string& field, const std::string& text) { (void)field; (void)text; }
    virtual void chose(const std::string& field, const std::string& code) { (void)field; (void)code; }
    virtual void focused(const std::string& field);
    virtual bool entered(const std::string& field) { (void)field; return false; }
    virtual bool left(const std::string& field) = 0;
    virtual void lookupField(const std::string& field) { (void)field; }
    virtual void lookupSlot(const CodeSlot& slot) = 0;
    // A code slot's check accepted or cleared its code.
    virtual void codeAccepted(const CodeSlot& slot) { (void)slot; }
    virtual void codeCleared(const CodeSlot& slot) { (void)slot; }

    // --- Helpers of every form ---
    Record& rec() { return state_.buffer; }
    const std::string& text(const std::string& f) { return fields_[f].text; }
    void set(const std::string& f, const std::string& t) { fields_[f].text = t; }
    // What the program itself writes into a box: a failure it showed is over.
    void write(const std::string& f, const std::string& t) {
        fields_[f].text = t;
        fields_[f].red = false;
    }
    // A box switched off loses its failure colour too.
    void enable(const std::vector<std::string>& names, bool on);
    void setButtons(bool nuevo, bool modificar, bool eliminar, bool guardar, bool buscar);
    // The code of a list's row equal to `code`, or "" when the list has none.
    std::string boxValue(const std::string& box, const std::string& code);
    void show(const std::string& text, const std::string& title, core::Icon icon);
    std::optional<dbf::Date> dateOf(const std::string& f);

    // The establishment block: filled from the configuration at the opening, from the
    // buffer when a record is shown; the establishment's change handler.
    void fixBlock();
    void rebuildBlock();
    void establishmentRule();
    // The block's five lists not empty (the save's first checks).
    void blockChecks(std::vector<Failure>& out, const char* microredMessage);
    // The save's checks of one field: its message (a plain box, the focus to the box)
    // when it is empty, else its value into the buffer column of its name: a text
    // trimmed, a list's first `chars` characters, a date, an hour "HH:MM" as typed.
    void requireText(std::vector<Failure>& out, const std::string& box, const std::string& message);
    void requireList(std::vector<Failure>& out, const std::string& box, const std::string& message, size_t chars);
    void requireDate(std::vector<Failure>& out, const std::string& box, const std::string& message);
    void requireHour(std::vector<Failure>& out, const std::string& box, const std::string& message);
    // The save's checks of the ethnicity with its description box, and of the age and
    // its type, with the type's maximum age, which the list tests only when it is chosen.
    void ethnicityRequired(std::vector<Failure>& out, const std::string& description);
    void ageChecks(std::vector<Failure>& out);
    // Leaving a date box: a text that is no date keeps the focus, an empty date gets the
    // empty-field handling; the date when there is one to check further.
    std::optional<dbf::Date> leavingDate(const std::string& box, bool& keepFocus);

    // Checks on Enter; `saving` selects the save's behaviour of a failure. True when the
    // focus stays in the box.
    bool codeCheck(int slot, bool saving);
    void ethnicityCheck(const std::string& field, const std::string& description);
    // Looks the typed code up among the establishment's professionals; found, the field
    // and the buffer column take it and its name box shows the name; otherwise both
    // boxes are emptied and the buffer keeps its value.
    void professionalCheck(const std::string& field, const std::string& nameBox);
    // The age-type list: its buffer, the type's maximum age, age type "9" empties the age.
    void ageTypeRule();

    // Empty-field handling: true keeps the focus.
    bool leftEmpty(const std::string& field, bool offersLookup, const std::string& message, bool keepsFocus);
    bool closingQuestion();
    // The leave handler of a code box.
    bool codeLeft(const CodeSlot& slot);
};

}  // namespace registration

// The discharge entry form `egre_hosp` without its widgets: every field's content,
// enabled state and failure colour; the toolbar's modes; the field checks on change,
// on Enter and on leaving; the establishment block; the three sections; the save in
// its fixed order. The window shows this state and forwards the user's events.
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
#include "registration/discharge.h"
#include "registration/store.h"

namespace registration {

// The buffer and the form variables: they outlive the window.
struct DischargeState {
    DischargeBuffer buffer;
    std::optional<double> n_periodo;
    int acti_1Neo = 0, acti_2Par = 0, acti_3CExt = 0;
    bool isBtnCerrar = false;
    bool isBtnGrabar = false;
    bool is_bOK = true;
    // The row as the finder copied it, before any change: what "Eliminar" removes.
    std::optional<DischargeRecord> loaded;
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

// `egre_hosp2`, the older edition, differs from the current form only in its delivery
// section (a fixed group list and the attending professional `pf_codpsal`) and in a
// clinical record number without key filter.
enum class Edition { Current, Older };

class DischargeForm : public lookups::EntryForm {
public:
    struct Field {
        std::string text;
        bool enabled = false;
        bool red = false;
        bool visible = true;
    };

    DischargeForm(core::Context& ctx, DischargeState& state, lookups::Chooser* chooser = nullptr,
                  Edition edition = Edition::Current);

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
    // After the finder copied a row into the buffer.
    void chosen();

    // User events. `type` takes what the user typed (after the key filter).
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
    static std::string filter(const std::string& field, const std::string& text, Edition edition = Edition::Current);
    Edition edition() const { return edition_; }

    // Methods of the form.
    void limpia_form() override;
    void mostrar_egreso() override;
    void bloquea_form();
    void valida_ctrl_dx(int section);
    void activa_ctrl_dx(int section, bool on);
    void limpiar_dx(int slot);

    // The save's record checks, in order; each failure is also applied to the fields as
    // the save does (an ignored age type of a patient with a document is emptied).
    std::vector<Failure> recordChecks();

    // lookups::EntryForm.
    void setBuffer(std::string_view variable, const std::string& value) override;
    void keepDistrictReply(const lookups::Reply& reply) override { cdesc_ubigeo_ = reply; }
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
    bool oncologyOn() const { return sections_[0]; }
    bool deliveryOn() const { return sections_[1]; }
    bool externalOn() const { return sections_[2]; }
    // The field the form asked to focus since the last call, or "".
    std::string takeFocus() { return std::exchange(focus_, std::string()); }
    DischargeState& state() { return state_; }
    DischargeStore& store() { return store_; }
    Catalogs& catalogs() { return cat_; }

    // Slots 1-11: their code fields.
    static std::string slotField(int slot);
    static int slotOf(std::string_view field);   // 0 when none

private:
    core::Context& ctx_;
    DischargeState& state_;
    lookups::Chooser* chooser_;
    Catalogs cat_;
    DischargeStore store_;
    std::map<std::string, Field> fields_;
    std::map<std::string, std::vector<ListItem>> items_;
    std::map<int, Limits> limits_;
    lookups::Reply cdesc_ubigeo_;
    Edition edition_;
    Mode mode_ = Mode::Idle;
    bool browseOnly_ = false;
    bool sections_[3] = {false, false, false};
    std::string focus_;

    DischargeRecord& rec() { return state_.buffer.rec; }
    std::string& slotBuffer(int slot);
    std::string text(const std::string& f) { return fields_[f].text; }
    void set(const std::string& f, const std::string& t) { fields_[f].text = t; }
    void enable(const std::vector<std::string>& names, bool on);
    void setButtons(bool nuevo, bool modificar, bool eliminar, bool guardar, bool buscar);
    void emptyAll();
    std::vector<std::string> recordInputs() const;
    std::string boxValue(const std::string& box, const std::string& code);

    void fixBlock();
    void establishmentRule();
    void rebuildBlock();

    // Checks on Enter; `saving` selects the save's behaviour of a failure.
    bool codeCheck(int slot, bool saving);
    void ethnicityCheck();
    void residenceCheck();
    void physicianCheck();
    void deliveryProfessionalCheck();
    // Every field empty and the external-cause, delivery and oncology values cleared.
    void emptySections();
    // Looks the typed code up among the establishment's professionals; found, the field
    // and the buffer take it and its name box shows the name; otherwise both are emptied.
    void professionalCheck(const std::string& field, std::string& stored);
    void ageTypeRule();
    bool validaRn(const std::string& field);
    Diagnoses shownDiagnoses();

    // Empty-field handling: true keeps the focus.
    bool leftEmpty(const std::string& field, bool offersLookup, const std::string& message, bool keepsFocus);
    bool closingQuestion();
    std::optional<dbf::Date> dateOf(const std::string& f);
    bool dateLeave(const std::string& f);
    void show(const std::string& text, const std::string& title, core::Icon icon);
};

}  // namespace registration

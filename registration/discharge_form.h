// The discharge entry form `egre_hosp` as a configuration of the record form: the
// `egresos` record and its key, its fields and lists, its eleven code slots, the three
// sections the diagnoses open (oncology, delivery, external causes), its field checks
// and the record checks of its save.
#pragma once

#include <string>
#include <vector>

#include "registration/record_form.h"

namespace registration {

// The discharge buffer (with `cpf_codpsal` of the older edition) and the form variables.
struct DischargeState : FormState {
    DischargeState() : FormState(core::layouts::egresosOlder()) {}
    int acti_1Neo = 0, acti_2Par = 0, acti_3CExt = 0;
};

// `egre_hosp2`, the older edition, differs from the current form only in its delivery
// section (a fixed group list and the attending professional `pf_codpsal`) and in a
// clinical record number without key filter.
class DischargeForm : public RecordForm {
public:
    DischargeForm(core::Context& ctx, DischargeState& state, lookups::Chooser* chooser = nullptr,
                  Edition edition = Edition::Current);

    // Key filter of a text field of an edition.
    static std::string keyFilter(const std::string& field, const std::string& text, Edition edition = Edition::Current);
    std::string filter(const std::string& field, const std::string& text) const override {
        return keyFilter(field, text, edition_);
    }
    bool ignoresTab(const std::string& field) const override;
    Shade shade(const std::string& field) const override;
    Edition edition() const { return edition_; }

    void limpia_form() override;
    void mostrar_egreso() override;
    void bloquea_form() override;
    void valida_ctrl_dx(int section);
    void activa_ctrl_dx(int section, bool on);
    std::vector<Failure> recordChecks() override;

    bool oncologyOn() const { return sections_[0]; }
    bool deliveryOn() const { return sections_[1]; }
    bool externalOn() const { return sections_[2]; }
    DischargeState& state() { return dstate_; }

private:
    DischargeState& dstate_;
    Edition edition_;
    bool sections_[3] = {false, false, false};

    bool opening() override;
    void resetBuffer() override;
    void newRecord() override;
    void enableForModify() override;
    std::string duplicateMessage() override;
    void checkTypedCodes() override;
    bool confirm() override;
    void typed(const std::string& field, const std::string& text) override;
    void chose(const std::string& field, const std::string& code) override;
    bool entered(const std::string& field) override;
    bool left(const std::string& field) override;
    void lookupField(const std::string& field) override;
    void lookupSlot(const CodeSlot& slot) override;
    void codeAccepted(const CodeSlot& slot) override;
    void codeCleared(const CodeSlot& slot) override;

    std::vector<std::string> recordInputs() const;
    const std::vector<std::string>& deliveryFields() const;
    void emptyAll();
    // Every field empty and the external-cause, delivery and oncology values cleared.
    void emptySections();
    void residenceCheck();
    bool validaRn(const std::string& field);
    Diagnoses shownDiagnoses();
    bool dateLeave(const std::string& f);
};

}  // namespace registration

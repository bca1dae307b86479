// The emergency entry form `egre_eme` as a configuration of the record form: the
// `emergencias` record and its key, its control sets, lists and twelve code slots, the
// observation block and the destination that follow the condition, the field checks of
// its patient, attention, dates, hours and outcome, and the record checks of its save.
// The older edition `egre_eme2` has no priority and no form of admission, keys an
// attention without its hour and takes every key in the clinical history number.
#pragma once

#include <string>
#include <vector>

#include "registration/record_form.h"

namespace registration {

// The emergency buffer and the form variables.
struct EmergencyState : FormState {
    EmergencyState() : FormState(core::layouts::emergencias()) {}
    double xEstGral = 0, xEstObs = 0;   // emergency and observation stays, in days
};

class EmergencyForm : public RecordForm {
public:
    EmergencyForm(core::Context& ctx, EmergencyState& state, lookups::Chooser* chooser = nullptr,
                  Edition edition = Edition::Current);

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
    std::vector<Failure> recordChecks() override;

    EmergencyState& state() { return estate_; }

    // The control sets: A the entry controls, B the destination boxes, C the
    // observation entries, D the display boxes.
    const std::vector<std::string>& setA() const { return setA_; }
    static const std::vector<std::string>& setB();
    static const std::vector<std::string>& setC();
    static const std::vector<std::string>& setD();

private:
    EmergencyState& estate_;
    Edition edition_;
    std::vector<std::string> setA_;

    void resetBuffer() override;
    void newRecord() override;
    void enableForModify() override;
    Record duplicateKey() override;
    std::string duplicateMessage() override;
    void checkTypedCodes() override;
    void afterCodeChecks(bool& failed) override;
    void beforeWrite(Record& r) override;
    void typed(const std::string& field, const std::string& text) override;
    void chose(const std::string& field, const std::string& code) override;
    bool entered(const std::string& field) override;
    bool left(const std::string& field) override;
    void lookupField(const std::string& field) override;
    void lookupSlot(const CodeSlot& slot) override;
    void codeAccepted(const CodeSlot& slot) override;

    void emptyControls();
    void condicionChanged();
    void destinoChanged();
    void observationClicked();
    // Enter in a district box; true when the focus stays.
    bool districtCheck(const std::string& field);
    bool establishmentCheck();
    void showDistrict(const std::string& field);
    bool dateLeft(const std::string& field);
    bool hourLeft(const std::string& field);
    bool documentLeft(const std::string& field);
    void documentCheck(std::vector<Failure>& out, bool companion);
    void observationChecks(std::vector<Failure>& out);
};

}  // namespace registration

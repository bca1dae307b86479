// The emergency entry form "Registro de Datos: Emergencia": the layout of its fields on
// the record window binder. The older edition `egre_eme2` is the same window without
// priority and form of admission, with its own labels and tooltips.
#pragma once

#include "app/registration/record_window.h"
#include "lookups/chooser.h"
#include "registration/emergency_form.h"

class egre_eme : public RecordWindow {
    Q_OBJECT
public:
    static constexpr const char* kName = "egre_eme";

    egre_eme(core::Context& ctx, registration::EmergencyState& state, lookups::Chooser* chooser,
             QWidget* parent = nullptr, registration::Edition edition = registration::Edition::Current);

    registration::EmergencyForm& form() { return static_cast<registration::EmergencyForm&>(recordForm()); }

protected:
    void openFinder() override;

private:
    void build();
};

// Bar 1 "Registro" of "Emergencia": opens the form inside the main window, at most
// once; both "Registro" bars stay off while it is open. The buffer and the form
// variables outlive the window. Returns the open sub-window, or nullptr when the form
// refused to open.
QMdiSubWindow* openEgreEme(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser);
// The older edition: nothing in the menu opens it; this is its entry point.
QMdiSubWindow* openEgreEme2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser);

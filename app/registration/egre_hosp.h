// The discharge entry form "Registro de Datos: Egresos": the layout of its fields on
// the record window binder. The older edition `egre_hosp2` is the same window with its
// delivery section; it stands in under the current form's name.
#pragma once

#include "app/registration/record_window.h"
#include "lookups/chooser.h"
#include "registration/discharge_form.h"

class QFrame;

class egre_hosp : public RecordWindow {
    Q_OBJECT
public:
    static constexpr const char* kName = "egre_hosp";

    egre_hosp(core::Context& ctx, registration::DischargeState& state, lookups::Chooser* chooser,
              QWidget* parent = nullptr, registration::Edition edition = registration::Edition::Current);

    registration::DischargeForm& form() { return static_cast<registration::DischargeForm&>(recordForm()); }

protected:
    void showMore() override;
    void openFinder() override;

private:
    QLabel *lblEstadio_ = nullptr, *lblTratamien_ = nullptr;
    QFrame* delivery_ = nullptr;

    void build();
};

// Bar 1 "Registro" of "Hospitalización": opens the form inside the main window, at
// most once; both "Registro" bars stay off while it is open. The buffer and the form
// variables outlive the window. Returns the open sub-window, or nullptr when the form
// refused to open.
QMdiSubWindow* openEgreHosp(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser);
// The older edition: nothing in the menu opens it; this is its entry point.
QMdiSubWindow* openEgreHosp2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser);

// The discharge entry form "Registro de Datos: Egresos": the widgets over the form's
// state, each user event forwarded to it, the state shown back after each one. The
// older edition `egre_hosp2` is the same window with its delivery section; it stands
// in under the current form's name.
#pragma once

#include <QWidget>

#include <functional>

#include <map>
#include <memory>
#include <string>

#include "core/context.h"
#include "lookups/chooser.h"
#include "registration/form.h"

class FocusKeeper;
class MainWindow;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QScrollArea;

class egre_hosp : public QWidget {
    Q_OBJECT
public:
    egre_hosp(core::Context& ctx, registration::DischargeState& state, lookups::Chooser* chooser,
              QWidget* parent = nullptr, registration::Edition edition = registration::Edition::Current);
    ~egre_hosp() override;

    // Loading and starting; false when the window must not open (no configuration).
    bool start();

    registration::DischargeForm& form() { return form_; }
    // The widget of a field, a list or a button by its name in the form.
    QWidget* widget(const std::string& name) const;
    QLineEdit* line(const std::string& name) const;
    QComboBox* combo(const std::string& name) const;
    QPushButton* button(const std::string& name) const;

    // Shows the form's state in the widgets and applies the focus it asked for.
    void refresh();
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::Context& ctx_;
    registration::DischargeForm form_;
    std::map<std::string, QWidget*> widgets_;
    QLabel *lblEstadio_ = nullptr, *lblTratamien_ = nullptr;
    QFrame* delivery_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    FocusKeeper* keeper_ = nullptr;
    bool syncing_ = false;

    void build();
    void fillLists();
    QLineEdit* addLine(const std::string& name, int maxLength, bool display = false);
    QComboBox* addCombo(const std::string& name);
    // The field's check on leaving, through the shared focus keeper.
    void watchLeaving(QWidget* w, const std::string& name);
    QPushButton* addButton(const std::string& name, const QString& caption);
    void act(const std::string& operation, const std::function<void()>& step);
    void openFinder();
};

// Bar 1 "Registro" of "Hospitalización": opens the form inside the main window, at
// most once; both "Registro" bars stay off while it is open. The buffer and the form
// variables outlive the window. Returns the open sub-window, or nullptr when the form
// refused to open.
QMdiSubWindow* openEgreHosp(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser);
// The older edition: nothing in the menu opens it; this is its entry point.
QMdiSubWindow* openEgreHosp2(core::Context& ctx, MainWindow& main, lookups::Chooser* chooser);

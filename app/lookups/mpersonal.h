// The registry window "Mantenimiento de Personal de la Salud": the establishment's
// health professionals, entered, found, changed, deleted and pre-loaded. Modal; while
// it is open the menu bar that opens it is off.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "core/context.h"
#include "lookups/chooser.h"
#include "lookups/registry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class FocusKeeper;

class mpersonal : public QDialog {
    Q_OBJECT
public:
    mpersonal(core::Context& ctx, QWidget* parent = nullptr);
    ~mpersonal() override;

    // Switches the opening menu bar ("Profesional de la Salud", bar 4 of
    // `administracion`): false while the window is open, true once it closes.
    std::function<void(bool on)> onMenuBar;
    // The look-up "Buscar" opens; the program's own window unless a test gives one.
    void setChooser(lookups::Chooser* c) { chooser_ = c; }

    // The opening steps; false when the application is not configured (the message has
    // been shown, the bar is on again and the window must not be shown).
    bool start();
    // `start`, then the modal loop.
    int exec() override;
    void done(int r) override;

    lookups::Registry& registry() { return reg_; }

    QLabel* codigo;
    QLineEdit* dni;
    QLineEdit* nombre;
    QLineEdit* cod_2000;
    QLineEdit* establecimiento;
    QToolButton* buscarEstab;
    QComboBox* profesion;
    QComboBox* condicion;
    QLineEdit* fecha_ing;
    QLineEdit* fecha_baja;
    QPushButton *nuevo, *buscar, *modificar, *eliminar, *guardar, *salir, *precargar;

private:
    core::Context& ctx_;
    lookups::Registry reg_;
    std::unique_ptr<lookups::Chooser> ownChooser_;
    lookups::Chooser* chooser_ = nullptr;
    FocusKeeper* keeper_;
    bool barOff_ = false;

    // Runs one action under the error handler with the boxes read first and shown after.
    void act(const char* operation, const std::function<void()>& step);
    void pull();
    void push();
    void menuBar(bool on);
};

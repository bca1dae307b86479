// The configuration window "Configuración Local", inside the main window.
#pragma once

#include <QWidget>

#include <functional>

#include "shell/config_form.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class config : public QWidget {
    Q_OBJECT
public:
    config(core::Context& ctx, QWidget* parent = nullptr);

    // Runs after a good save: the program ends through `Finaliza`.
    std::function<void()> onSaved;

    shell::ConfigForm& form() { return form_; }
    QComboBox *level, *disa, *red, *micro, *estab;
    QSpinBox* year;
    QLineEdit *rutaine, *rutasae, *rutain, *rutasa;
    QPushButton *nuevo, *modificar, *eliminar, *guardar, *salir;

    void activate();

protected:
    bool event(QEvent* e) override;

private:
    core::Context& ctx_;
    shell::ConfigForm form_;
    bool busy_ = false;   // no reload while a button runs its message boxes
    bool shown_ = false;

    void show(const std::function<void()>& step);
    void refresh();
};

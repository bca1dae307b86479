// The band grid "Editor Grupo Etáreo: ..." of one age-group set: its bands with their
// limits in shown form, the label column written straight into `etareo`, and the
// hidden buttons that add, edit, remove and check bands.
#pragma once

#include <QDialog>

#include <optional>

#include "core/context.h"
#include "reports/age_groups.h"

class QPushButton;
class QTableWidget;

class hetareo : public QDialog {
    Q_OBJECT
public:
    // `argument`: the set's digit, ";" and the caption of the set's box. Throws when
    // `etareo` cannot be opened.
    hetareo(core::Context& ctx, const std::string& argument, QWidget* parent = nullptr);

    reports::BandSet& bands() { return set_; }

    QTableWidget* grid;
    QPushButton *cmdCerrar, *cmdAgregar, *cmdEditar, *cmdQuitar, *cmdVerificar;

    void agregar();
    void editar();
    void quitar();
    void verificar();

private:
    core::Context& ctx_;
    reports::BandSet set_;
    bool filling_ = false;

    void fill(std::optional<int> current = std::nullopt);
};

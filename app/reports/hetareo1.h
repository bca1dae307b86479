// The band editor "Editando Grupo Etareo": one band's description, label and limits,
// stored into the band on "Aceptar" when both limits read.
#pragma once

#include <QDialog>

#include "core/context.h"
#include "reports/age_groups.h"

class QLineEdit;
class QPushButton;

class hetareo1 : public QDialog {
    Q_OBJECT
public:
    // Edits band i of the set; "OK" is the reply once it stored the band.
    hetareo1(core::Context& ctx, reports::BandSet& set, size_t i, QWidget* parent = nullptr);

    const std::string& reply() const { return reply_; }

    QLineEdit *codigo, *descripcion, *abreviado, *desde, *hasta;
    QPushButton *aceptar, *cancelar;

    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    core::Context& ctx_;
    reports::BandSet& set_;
    size_t i_;
    std::string reply_;
};

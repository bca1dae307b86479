// The age-range dialog "Seleccionar Rango Edad": two ages with their units, replied as
// two coded age limits.
#pragma once

#include <QDialog>

#include "core/dialogs.h"
#include "lookups/edad.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class hedad : public QDialog {
    Q_OBJECT
public:
    // The limits shown at opening: `_vm_fm_EdadIni` and `_vm_fm_EdadFin`.
    hedad(double edadIni, double edadFin, core::Dialogs& ui, QWidget* parent = nullptr);

    // The two coded limits after "Aceptar"; empty when cancelled.
    const lookups::Reply& reply() const { return reply_; }

    QLineEdit* fromAge;
    QComboBox* fromUnit;
    QLineEdit* toAge;
    QComboBox* toUnit;
    QPushButton* aceptar;
    QPushButton* cancelar;

    void accept() override;

private:
    core::Dialogs& ui_;
    lookups::Edad edad_;
    lookups::Reply reply_;
};

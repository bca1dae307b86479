// The import template window "Plantillas": "Egresos" and "Emergencias" write the
// import templates into the trama folders through `estructura`; "Salir" is the only
// way out. Nothing in the program opens it.
#pragma once

#include <QDialog>

#include "core/context.h"

class QPushButton;

class d_plantilla : public QDialog {
    Q_OBJECT
public:
    explicit d_plantilla(core::Context& ctx, QWidget* parent = nullptr);
    QPushButton *egresos, *emergencias, *salir;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    core::Context& ctx_;
    void write(const char* kind);
};

// Opens the window modally, centred on the desktop; for tests and the developer, since
// no menu bar reaches it.
void openPlantilla(core::Context& ctx, QWidget* parent = nullptr);

/*
 * Shows a small modal dialog whose two kind buttons each write one set of templates through
 * write(), where app::guarded wraps the call. The title bar has no close button and Escape is
 * swallowed, so the dialog ends through "Salir", which accepts it.
 */
#include "app/exchange/d_plantilla.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "app/guard.h"
#include "app/pictures.h"
#include "shell/estructura.h"

d_plantilla::d_plantilla(core::Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx) {
    setObjectName("d_plantilla");
    setWindowTitle("Plantillas");
    setModal(true);
    auto* l = new QHBoxLayout(this);
    egresos = new QPushButton("Egresos", this);
    egresos->setObjectName("egresos");
    emergencias = new QPushButton("Emergencias", this);
    emergencias->setObjectName("emergencias");
    salir = new QPushButton("Salir", this);
    salir->setObjectName("salir");
    salir->setIcon(app::icon(ctx.folders.images, "cerrar.bmp"));
    // Without auto-default, QDialog does not pick one of these as the button that Enter presses.
    for (QPushButton* b : {egresos, emergencias, salir}) {
        b->setAutoDefault(false);
        l->addWidget(b);
    }
    connect(egresos, &QPushButton::clicked, this, [this] { write("egresos"); });
    // The kind handed on is the singular "emergencia", unlike the caption and the object name.
    connect(emergencias, &QPushButton::clicked, this, [this] { write("emergencia"); });
    connect(salir, &QPushButton::clicked, this, &QDialog::accept);
}

void d_plantilla::write(const char* kind) {
    // A missing source or trama folder goes to the error handler; the window stays.
    app::guarded(ctx_, "d_plantilla", std::string("estructura ") + kind, [&] { shell::estructura(ctx_, kind); });
}

void d_plantilla::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) return;   // "Salir" is the only way out
    QDialog::keyPressEvent(e);
}

void openPlantilla(core::Context& ctx, QWidget* parent) {
    d_plantilla w(ctx, parent);
    // The size must be settled before centring, which subtracts the window's own centre: on a
    // 1920x1080 area a 300x80 window goes to (959-149, 539-39) = (810, 500).
    w.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - w.rect().center());
    w.exec();
}

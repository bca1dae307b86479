// The "Aceptar" / "Cancelar" row of the small dialogs; neither button answers Enter.
#pragma once

#include <QBoxLayout>
#include <QPushButton>

inline void addAcceptCancel(QWidget* dialog, QBoxLayout* layout, QPushButton*& aceptar, QPushButton*& cancelar) {
    auto* buttons = new QHBoxLayout;
    aceptar = new QPushButton("Aceptar", dialog);
    cancelar = new QPushButton("Cancelar", dialog);
    for (QPushButton* b : {aceptar, cancelar}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

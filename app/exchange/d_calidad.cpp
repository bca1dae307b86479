#include "app/exchange/d_calidad.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "exchange/quality.h"

d_calidad::d_calidad(core::Context& ctx, QWidget* parent) : ExchangeWindow(ctx, exchange::qualityParams(), parent) {
    auto* group = new QGroupBox(this);
    group->setObjectName("opcion");
    auto* row = new QHBoxLayout(group);
    egresos = new QRadioButton("Egresos", group);
    egresos->setObjectName("egresos");
    emergencias = new QRadioButton("Emergencias", group);
    emergencias->setObjectName("emergencias");
    egresos->setChecked(true);
    row->addWidget(egresos);
    row->addWidget(emergencias);
    row->addStretch();
    extraArea()->addWidget(group);
    setTabOrder(month, egresos);
    setTabOrder(egresos, emergencias);
    setTabOrder(emergencias, action);
    // "Salir" closes every open table only while no other window may be using them.
    frame().othersHoldTables = [this] { return othersOpen(); };
    run = [this](exchange::Frame& f) { exchange::Evaluar(f, egresos->isChecked()); };
}

/*
 * Builds the quality-control window on the shared exchange frame, adding the choice of record kind
 * and a run that examines the kind chosen.
 */
#include "app/exchange/d_calidad.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/exchange/kind_options.h"
#include "exchange/quality.h"

d_calidad::d_calidad(core::Context& ctx, QWidget* parent) : ExchangeWindow(ctx, exchange::qualityParams(), parent) {
    KindOptions options(this, "egresos", "emergencias");
    egresos = options.egresos;
    emergencias = options.emergencias;
    egresos->setChecked(true);
    extraArea()->addWidget(options.group);
    // The base class leads from month straight to action; these calls put the two buttons in
    // between.
    setTabOrder(month, egresos);
    setTabOrder(egresos, emergencias);
    setTabOrder(emergencias, action);
    // "Salir" closes every open table only while no other window may be using them.
    frame().othersHoldTables = [this] { return othersOpen(); };
    // The button is read when the run starts, so the last choice counts.
    run = [this](exchange::Frame& f) { exchange::Evaluar(f, egresos->isChecked()); };
}

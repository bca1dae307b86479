// The quality-control window "Control de calidad de información": the exchange frame
// with the option group "Egresos" / "Emergencias", whose "Evaluar" examines the month's
// discharges into the quality workbook.
#pragma once

#include "app/exchange/exchange_window.h"

class QRadioButton;

class d_calidad : public ExchangeWindow {
    Q_OBJECT
public:
    explicit d_calidad(core::Context& ctx, QWidget* parent = nullptr);

    QRadioButton *egresos, *emergencias;
};

// The trama import window "Importar información (TRAMAS)": the exchange frame whose
// "Procesar" checks the period, the import tables and the installation level.
#pragma once

#include "app/exchange/exchange_window.h"

class d_importar : public ExchangeWindow {
    Q_OBJECT
public:
    explicit d_importar(core::Context& ctx, QWidget* parent = nullptr);
};

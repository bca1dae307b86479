// The reception window "Recepción de información": the exchange frame whose
// "Recepcionar" takes the month's exchange files of the units below.
#pragma once

#include "app/exchange/exchange_window.h"

class d_recepcion : public ExchangeWindow {
    Q_OBJECT
public:
    explicit d_recepcion(core::Context& ctx, QWidget* parent = nullptr);
};

// The send window "Envio de información": the exchange frame whose "Generar" writes the
// month's exchange files and the send summary.
#pragma once

#include "app/exchange/exchange_window.h"

class d_envio : public ExchangeWindow {
    Q_OBJECT
public:
    explicit d_envio(core::Context& ctx, QWidget* parent = nullptr);
};

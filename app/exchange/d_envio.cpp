/*
 * Sets up the shared exchange frame with the send parameters and run.
 */
#include "app/exchange/d_envio.h"

#include "exchange/send.h"

d_envio::d_envio(core::Context& ctx, QWidget* parent) : ExchangeWindow(ctx, exchange::sendParams(), parent) {
    run = [](exchange::Frame& f) { exchange::Generar(f); };
}

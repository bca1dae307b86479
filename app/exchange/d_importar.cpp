/*
 * Sets up the shared exchange frame with the import parameters and run.
 */
#include "app/exchange/d_importar.h"

#include "exchange/trama_import.h"

d_importar::d_importar(core::Context& ctx, QWidget* parent) : ExchangeWindow(ctx, exchange::importParams(), parent) {
    run = [](exchange::Frame& f) { exchange::Procesar(f); };
}

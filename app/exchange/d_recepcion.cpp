#include "app/exchange/d_recepcion.h"

#include "exchange/reception.h"

d_recepcion::d_recepcion(core::Context& ctx, QWidget* parent) : ExchangeWindow(ctx, exchange::receptionParams(), parent) {
    // With no other window open, the handles the shared set still keeps are nobody's.
    run = [this](exchange::Frame& f) { exchange::Recepcionar(f, {!othersOpen()}); };
}

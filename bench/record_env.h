// The session of the registration benchmarks: an establishment installation of this
// year, configured for the establishment of a stored record.
#pragma once

#include "core/dates.h"
#include "core/session.h"
#include "core/text.h"
#include "registration/record.h"

namespace bench {

inline void configureFor(core::Session& s, const registration::Record& r) {
    s.g_s_ambito = "1";
    s.g_n_periodo = core::today().year;
    s.g_ccod_disa = core::rtrim(r.text("cod_disa"));
    s.g_ccod_red = core::rtrim(r.text("cod_red"));
    s.g_ccod_mred = core::rtrim(r.text("cod_mred"));
    s.g_crenipress = s.g_crenipress_activo = core::rtrim(r.text("renipress"));
}

}  // namespace bench

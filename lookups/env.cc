/*
 * Copies the session's flags and codes and today's date into an Env of its own; fromEntryForm, the
 * chapter and the group keep their defaults, for whoever opens the window to set.
 */
#include "lookups/env.h"

#include "core/dates.h"

namespace lookups {

Env Env::from(const core::Session& s) {
    Env e;
    e.isEgresos = s.isEgresos;
    e.isEmergencias = s.isEmergencias;
    e.isCeMorb = s.isCeMorb;
    e.isCpt = s.isCpt;
    e.isDesUps = s.isDesUps;
    e.isFiltros = s.isFiltros;
    e.g_s_ambito = s.g_s_ambito;
    e.g_ccod_disa = s.g_ccod_disa;
    e.g_ccod_red = s.g_ccod_red;
    e.g_ccod_mred = s.g_ccod_mred;
    e.g_crenipress = s.g_crenipress;
    e.g_crenipress_activo = s.g_crenipress_activo;
    e._cdisa = s._cdisa;
    e._cred = s._cred;
    e._cdpto = s._cdpto;
    e._cprov = s._cprov;
    e.today = core::today();
    return e;
}

}  // namespace lookups

// What a look-up reads besides its catalogue: the mode flags of the open forms, the
// installation, the active establishment, the report scope and today's date. It is
// taken when a window opens; nothing changes it while the modal window is open.
#pragma once

#include <string>

#include "core/session.h"
#include "dbf/value.h"

namespace lookups {

struct Env {
    bool isEgresos = false;
    bool isEmergencias = false;
    bool isCeMorb = false;
    bool isCpt = false;
    bool isDesUps = false;
    bool isFiltros = false;
    // Opened by an entry form's look-up procedure: the district list then ignores the
    // report scope, even while the report-filter window is shown.
    bool fromEntryForm = false;

    std::string g_s_ambito, g_ccod_disa, g_ccod_red, g_ccod_mred, g_crenipress;
    std::string g_crenipress_activo;
    std::string _cdisa, _cred, _cdpto, _cprov;
    // Chapter and group whose groups and categories the grouping windows list; whoever
    // opens those windows sets them.
    std::string _vm_fm_capitulo, _vm_fm_grupo;
    dbf::Date today;

    static Env from(const core::Session& s);
};

}  // namespace lookups

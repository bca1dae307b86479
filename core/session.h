// The variables the windows and procedures share for the whole run: the user, the
// installation, the active establishment, the finder values, the mode flags and the
// report criteria with the values decoded from them.
#pragma once

#include <string>

#include "dbf/value.h"

namespace core {

// The saved report settings (the `_vm` variables), with their defaults.
struct ReportSettings {
    double _vmnivel = 5;
    std::string _vmentorno;
    std::string _vmcatestablecimiento = "0";
    std::string _vmservicio = "000000";
    dbf::Date _vmfechaini;
    dbf::Date _vmfechafin;
    std::string _vmgrupoetareo1 = "ETAPAS DE VIDA";
    std::string _vmgrupoetareo2, _vmgrupoetareo3, _vmgrupoetareo4, _vmgrupoetareo5, _vmgrupoetareo6,
        _vmgrupoetareo7, _vmgrupoetareo8, _vmgrupoetareo9;
    std::string _vmgrupoetareo = "901";
    std::string _vmgrupoprofesional = "00";
    std::string _vmpersonal = "00000000000";
    bool _vmgrupomedicos = false;
    std::string _vmfinanciador = "00";
    std::string _vmgrupoetnico = "00";
    std::string _vmetnia = "00";
    std::string _vmpathqordat = "C:\\QOR\\QORV4\\QORDAT\\";

    // The name of the n-th age-group set (1..9).
    std::string& grupoEtareo(int n);
};

struct Session {
    // User and installation.
    std::string g_usuario;
    std::string g_s_ambito;
    double g_n_periodo = 9999;
    std::string g_ccod_disa, g_ccod_red, g_ccod_mred, g_crenipress;
    int g_npdigita = 0;
    std::string g_crenipress_activo;

    // Finder and duplicate-check values.
    dbf::DateTime dult_dia;
    int nreg_exis = 0;

    // Mode flags.
    bool isEgresos = false;
    bool isEmergencias = false;
    bool isFiltros = false;
    bool isCeMorb = false;
    bool isCpt = false;
    bool isDesUps = false;

    // Report criteria and what is decoded from them.
    ReportSettings vm;
    std::string _cnivelactual = "A";
    std::string _cdisa, _cred, _cmred, _ccodestab, _cdpto, _cprov, _cdist, _centinombre, _cperiodo;
    std::string _pathanno;

    bool configured() const { return g_n_periodo != 9999; }
    // Clears the installation variables: the application is unconfigured.
    void unconfigure();
};

}  // namespace core

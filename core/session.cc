/*
 * Looks up age-group names by number and resets the installation variables.
 */
#include "core/session.h"

namespace core {

std::string& ReportSettings::grupoEtareo(int n) {
    std::string* names[] = {&_vmgrupoetareo1, &_vmgrupoetareo2, &_vmgrupoetareo3, &_vmgrupoetareo4, &_vmgrupoetareo5,
                            &_vmgrupoetareo6, &_vmgrupoetareo7, &_vmgrupoetareo8, &_vmgrupoetareo9};
    // Outside 1..9 the first name is returned, so 0 and 10 both give _vmgrupoetareo1.
    return *names[(n < 1 || n > 9) ? 0 : n - 1];
}

void Session::unconfigure() {
    g_s_ambito.clear();
    g_ccod_disa.clear();
    g_ccod_red.clear();
    g_ccod_mred.clear();
    g_crenipress.clear();
    // configured() tests for this value.
    g_n_periodo = 9999;
    g_npdigita = 0;
}

}  // namespace core

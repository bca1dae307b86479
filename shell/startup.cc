/*
 * Moves the report settings between the settings file and `session.vm`. Both initialisers fill
 * that object before they run a re-check, and `Finaliza` writes it back to the path it was read
 * from.
 */
#include "shell/startup.h"

#include "core/dates.h"
#include "core/settings_file.h"

namespace shell {

void Inicializa(core::Context& ctx, core::CriteriaRechecks& c) {
    core::Session& s = ctx.session;
    s.vm = core::restoreSettings(core::readSettingsFile(ctx.settingsPath()), core::today().year);
    s._cnivelactual = "A";
    c.p_Ambito1();
    c.p_Servicio1();
    c.p_Periodo1();
    c.p_Edad1();
    // A reference, so the ethnic flags further down read what the settings hold after the
    // re-checks before them.
    const core::ReportSettings& vm = s.vm;
    bool group = vm._vmgrupoprofesional != "00";
    bool person = vm._vmpersonal != "00000000000";
    bool doctors = vm._vmgrupomedicos;
    // Exactly one of the three filters must be set for its own variant; none, or two at once,
    // falls to `p_GrupoProfesional2`.
    if (group && !person && !doctors) c.p_GrupoProfesional1();
    else if (person && !group && !doctors) c.p_Personal1();
    else if (doctors && !group && !person) c.p_GrupoMedicos();
    else c.p_GrupoProfesional2();
    c.p_Financiador1();
    bool ethnicGroup = vm._vmgrupoetnico != "00";
    bool ethnicity = vm._vmetnia != "00";
    // With both ethnic filters set, or neither, `p_GrupoEtnico2` runs.
    if (ethnicGroup && !ethnicity) c.p_GrupoEtnico1();
    else if (ethnicity && !ethnicGroup) c.p_Etnia1();
    else c.p_GrupoEtnico2();
}

void Inicializa_eess(core::Context& ctx, core::CriteriaRechecks& c) {
    // Restoring already gives both dates, and the folder, their defaults when missing.
    ctx.session.vm = core::restoreSettings(core::readSettingsFile(ctx.settingsPath()), core::today().year);
    c.p_Periodo1();
}

void Finaliza(core::Context& ctx) { core::writeSettingsFile(ctx.settingsPath(), ctx.session.vm); }

}  // namespace shell

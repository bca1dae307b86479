/*
 * Runs the shell's startup and shutdown steps against a settings file on disk. The first test
 * writes different settings, starts up and compares the re-checks that came back through a
 * recording object with the expected list. The second starts up, changes one session value, shuts
 * down and reads the value back from the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings_file.h"
#include "shell/startup.h"
#include "shell/tests/fixture.h"

using namespace shell;

namespace {

// Logs each callback by name in call order, so comparing one vector catches a wrong order, a
// repeat, a missing call or an unexpected filtros_eess.
struct Recorder : core::CriteriaRechecks {
    std::vector<std::string> calls;
    void p_Ambito1() override { calls.push_back("p_Ambito1"); }
    void p_Servicio1() override { calls.push_back("p_Servicio1"); }
    void p_Periodo1() override { calls.push_back("p_Periodo1"); }
    void p_Edad1() override { calls.push_back("p_Edad1"); }
    void p_GrupoProfesional1() override { calls.push_back("p_GrupoProfesional1"); }
    void p_Personal1() override { calls.push_back("p_Personal1"); }
    void p_GrupoMedicos() override { calls.push_back("p_GrupoMedicos"); }
    void p_GrupoProfesional2() override { calls.push_back("p_GrupoProfesional2"); }
    void p_Financiador1() override { calls.push_back("p_Financiador1"); }
    void p_GrupoEtnico1() override { calls.push_back("p_GrupoEtnico1"); }
    void p_Etnia1() override { calls.push_back("p_Etnia1"); }
    void p_GrupoEtnico2() override { calls.push_back("p_GrupoEtnico2"); }
    void filtros_eess() override { calls.push_back("filtros_eess"); }
};

}  // namespace

TEST(Inicializa, RunsTheReChecksInOrderChoosingTheOneStaffAndEthnicFilterSet) {
    struct Case { const char* file; const char* staff; const char* ethnic; };
    // The last row sets both staff values and both ethnic values, and expects the same pair of
    // calls as the empty file in the first row.
    const Case cases[] = {
        {"", "p_GrupoProfesional2", "p_GrupoEtnico2"},
        {"_vmgrupoprofesional\tC\t01\n", "p_GrupoProfesional1", "p_GrupoEtnico2"},
        {"_vmpersonal\tC\t14567890101\n_vmetnia\tC\t05\n", "p_Personal1", "p_Etnia1"},
        {"_vmgrupomedicos\tL\tT\n_vmgrupoetnico\tC\t02\n", "p_GrupoMedicos", "p_GrupoEtnico1"},
        {"_vmgrupoprofesional\tC\t01\n_vmpersonal\tC\t14567890101\n_vmgrupoetnico\tC\t02\n_vmetnia\tC\t05\n",
         "p_GrupoProfesional2", "p_GrupoEtnico2"},
    };
    for (const Case& c : cases) {
        ShellRoot r;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // Inicializa runs.
        std::ofstream(r.ctx.settingsPath()) << c.file;
        Recorder rec;
        Inicializa(r.ctx, rec);
        std::vector<std::string> want = {"p_Ambito1", "p_Servicio1", "p_Periodo1", "p_Edad1", c.staff, "p_Financiador1", c.ethnic};
        EXPECT_EQ(rec.calls, want) << c.file;
        EXPECT_EQ(r.ctx.session._cnivelactual, "A");
    }
}

TEST(Finaliza, WritesTheSettingsTheRunChanged) {
    ShellRoot r;
    Recorder rec;
    Inicializa(r.ctx, rec);
    r.ctx.session.vm._vmservicio = "240100";
    Finaliza(r.ctx);
    // Reading the file again proves the value was written, not just held in the session.
    EXPECT_EQ(core::restoreSettings(core::readSettingsFile(r.ctx.settingsPath()), 2026)._vmservicio, "240100");
}

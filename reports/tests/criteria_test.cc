#include <gtest/gtest.h>

#include <filesystem>

#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "dbf/tests/testdir.h"
#include "reports/criteria.h"

using namespace reports;

namespace {

struct Root {
    TestDir dir;
    core::ScriptedDialogs ui;
    core::Context ctx;
    std::vector<std::vector<std::string>> replies;
    Criteria crit;

    Root()
        : ctx(make(dir), ui), crit(ctx, [this](const std::string&) {
              if (replies.empty()) return std::vector<std::string>{};
              auto r = replies.front();
              replies.erase(replies.begin());
              return r;
          }) {}

    static core::Folders make(const TestDir& d) {
        std::filesystem::create_directories(d.path / "Data");
        return core::Folders::fromRoot(d.path.string());
    }

    void table(const std::string& name, std::vector<dbf::Field> fields,
               std::vector<std::vector<std::pair<const char*, dbf::Value>>> rows) {
        dbf::Table t = dbf::Table::create(ctx.folders.data + name + ".dbf", std::move(fields));
        for (auto& row : rows) {
            dbf::Record r = t.blankRecord();
            for (auto& [k, v] : row) r[k] = v;
            t.append(r);
        }
    }
};

}  // namespace

TEST(ScopeDecoding, NetworksAndMicroNetworksWithoutCodeMoveTheScopeUp) {
    struct Case {
        int level;
        const char* unit;
        int finalLevel;
        const char* caption;
        const char* red;
        const char* mred;
        bool redClear, mredClear;
    };
    const Case cases[] = {
        {2, "34;DIRESA X;01;RED A;00;SIN MR", 3, "RED: RED A", "RED A", "- - -", true, false},
        {2, "34;DIRESA X;00;SIN RED;00;SIN MR", 4, "DIRESA X", "- - -", "- - -", false, false},
        {3, "34;DIRESA X;00;SIN RED", 4, "DIRESA X", "- - -", "- - -", false, false},
        {2, "34;DIRESA X;00;SIN RED;07;MR SIETE", 2, "MICRORED: MR SIETE", "- - -", "MR SIETE", true, true},
        {1, "34;DIRESA X;00;SIN RED;00;SIN MR;0000006201;HOSP", 1, "HOSP", "- - -", "- - -", false, false},
        {8, "15;LIMA;01;LIMA;42;VES;150142", 8, "LIMA - LIMA - VES", "- - -", "- - -", false, false},
        {5, "", 5, "- - -", "- - -", "- - -", false, false},
    };
    for (const Case& c : cases) {
        Root r;
        r.ctx.session.vm._vmnivel = c.level;
        r.ctx.session.vm._vmentorno = c.unit;
        r.ctx.session.vm._vmcatestablecimiento = "4";
        r.crit.p_Ambito1();
        EXPECT_EQ(r.ctx.session.vm._vmnivel, c.finalLevel) << c.unit;
        EXPECT_EQ(r.ctx.session._centinombre, c.caption) << c.unit;
        EXPECT_EQ(r.crit.view.txtRed, c.red) << c.unit;
        EXPECT_EQ(r.crit.view.txtMRed, c.mred) << c.unit;
        EXPECT_EQ(r.crit.view.cmdRedBorrar, c.redClear) << c.unit;
        EXPECT_EQ(r.crit.view.cmdMicroredBorrar, c.mredClear) << c.unit;
        EXPECT_EQ(r.ctx.session.vm._vmentorno, c.unit);   // the stored unit is never rewritten
        EXPECT_EQ(r.ctx.session.vm._vmcatestablecimiento, c.finalLevel == 1 ? "0" : "4");
        EXPECT_EQ(r.crit.view.cboTipoEstablecimientoEnabled, c.finalLevel != 1);
    }
}

TEST(ScopeDecoding, ClearersMoveOneLevelUp) {
    Root r;
    r.ctx.session.vm._vmnivel = 8;
    r.ctx.session.vm._vmentorno = "15;LIMA;01;LIMA;42;VES;150142";
    r.crit.p_Ambito1();
    EXPECT_EQ(r.ctx.session._cnivelactual, "G");
    EXPECT_EQ(r.crit.view.titleGeografico, "Ámbito Geográfico (*)");
    r.crit.p_DistNo();
    EXPECT_EQ(r.ctx.session.vm._vmentorno, "15;LIMA;01;LIMA;42");
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 7);
    EXPECT_EQ(r.ctx.session._cprov, "01");
    r.crit.p_ProvNo();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 6);
    EXPECT_EQ(r.ctx.session._centinombre, "LIMA");
    r.crit.p_DptoNo();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 5);
    EXPECT_EQ(r.ctx.session._cnivelactual, "G");   // a national scope keeps the breakdown it had

    r.ctx.session.vm._vmnivel = 1;
    r.ctx.session.vm._vmentorno = "34;D;01;R;00;SIN;0000006201;H";
    r.crit.p_Ambito1();
    r.crit.p_EstablecimientoNo();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 3);   // its micro-network is "00"
}

TEST(Criteria, PickersStoreTheChoiceAndResetTheirNeighbours) {
    Root r;
    r.table("profesio", {dbf::Field::character("cod_prof", 2), dbf::Field::character("desc_prof", 20)},
            {{{"cod_prof", "01"}, {"desc_prof", "MEDICO"}}});
    r.table("medicos", {dbf::Field::character("codpsal", 11), dbf::Field::character("nombre", 30)},
            {{{"codpsal", "14567890101"}, {"nombre", "PEREZ JUAN"}}});
    r.replies = {{"01", "MEDICO"}, {"14567890101 ", "PEREZ JUAN"}};
    r.crit.p_GrupoProfesional();
    EXPECT_EQ(r.crit.view.txtPersonal.substr(0, 13), "Grupo: MEDICO");
    r.crit.p_Personal();
    EXPECT_EQ(r.ctx.session.vm._vmpersonal, "14567890101");
    EXPECT_EQ(r.ctx.session.vm._vmgrupoprofesional, "00");
    EXPECT_EQ(r.crit.view.txtPersonal.substr(0, 10), "PEREZ JUAN");
    r.crit.p_GrupoMedicos();
    EXPECT_EQ(r.ctx.session.vm._vmpersonal, "00000000000");
    EXPECT_EQ(r.crit.view.txtPersonal, "Solo MEDICOS");
    r.crit.p_Servicio();   // cancelled: nothing changes
    EXPECT_EQ(r.ctx.session.vm._vmservicio, "000000");
}

TEST(Criteria, ReChecksFallBackWhenTheCodeOrItsCatalogueIsGone) {
    Root r;
    r.table("financia", {dbf::Field::character("financia", 2), dbf::Field::character("desfina", 20), dbf::Field::numeric("estado", 1)},
            {{{"financia", "02"}, {"desfina", "SIS"}, {"estado", 1}}, {{"financia", "03"}, {"desfina", "OTRO"}, {"estado", 0}}});
    core::ReportSettings& vm = r.ctx.session.vm;
    vm._vmfinanciador = "02";
    r.crit.p_Financiador1();
    EXPECT_EQ(vm._vmfinanciador, "02");
    EXPECT_TRUE(r.crit.view.cmdFinanciadorBorrar);
    vm._vmfinanciador = "03";   // not active
    r.crit.p_Financiador1();
    EXPECT_EQ(vm._vmfinanciador, "00");
    EXPECT_EQ(r.crit.view.txtFinanciador, "- - -");
    vm._vmservicio = "240100";   // no ups table at all
    r.crit.p_Servicio1();
    EXPECT_EQ(vm._vmservicio, "000000");
    EXPECT_FALSE(r.crit.view.cmdUPSBorrar);
}

TEST(Criteria, PeriodAndAgeCaptions) {
    struct Case { dbf::Date a, b; const char* caption; };
    const Case cases[] = {
        {{2016, 3, 5}, {2016, 3, 5}, "05 MARZO 2016"},
        {{2016, 3, 1}, {2016, 3, 31}, "01-31 MARZO 2016"},
        {{2016, 1, 1}, {2016, 12, 31}, "01-ENERO AL 31-DICIEMBRE 2016"},
        {{2016, 9, 2}, {2016, 10, 3}, "02-SETIEMBRE AL 03-OCTUBRE 2016"},
    };
    for (const Case& c : cases) {
        Root r;
        r.ctx.session.vm._vmfechaini = c.a;
        r.ctx.session.vm._vmfechafin = c.b;
        r.crit.p_Periodo1();
        EXPECT_EQ(r.ctx.session._cperiodo, c.caption);
        EXPECT_TRUE(std::filesystem::is_directory(r.ctx.folders.temp));
        EXPECT_EQ(r.ctx.session._pathanno, r.ctx.folders.root + "2016/");
    }
    Root r;
    r.ctx.session.vm._vmgrupoetareo = "905";
    r.crit.p_Edad1();
    EXPECT_EQ(r.ctx.session.vm._vmgrupoetareo, "901");
    EXPECT_EQ(r.crit.view.txtEdad, "Según ETAPAS DE VIDA");
}

TEST(Criteria, TheInstallationPresetsItsOwnUnitAsScope) {
    Root r;
    r.table("kabmesta", {dbf::Field::character("estcests", 10), dbf::Field::character("esttdscl", 20),
                         dbf::Field::character("estcdisa", 2), dbf::Field::character("estdisa", 20),
                         dbf::Field::character("estcred", 2), dbf::Field::character("estred", 20),
                         dbf::Field::character("estcmicred", 2), dbf::Field::character("estmred", 20)},
            {{{"estcests", "0000006201"}, {"esttdscl", "HOSP SUR"}, {"estcdisa", "23"}, {"estdisa", "LIMA SUR"},
              {"estcred", "01"}, {"estred", "RED SUR"}, {"estcmicred", "05"}, {"estmred", "MR CH"}}});
    r.ctx.session.g_s_ambito = "1";
    r.ctx.session.g_crenipress = "0000006299";   // not in the master: the saved scope stays
    r.crit.filtros_eess();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 5);
    r.ctx.session.g_crenipress = "0000006201";
    r.crit.filtros_eess();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 1);
    EXPECT_EQ(r.ctx.session._ccodestab, "0000006201");
    EXPECT_EQ(core::trim(r.ctx.session._centinombre), "HOSP SUR");
}

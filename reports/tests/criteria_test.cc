/*
 * Tests the report criteria: how a stored scope is decoded, how pickers, re-checks and clear
 * buttons change the settings, and which captions the view shows. A local Root replaces the
 * look-up windows with a queue of replies and records which windows were asked for. The catalogue
 * tests write small tables first, because a re-check compares the stored code with them. Two
 * parallel arrays, kCriteria and kRows, drive the same sequence over six criteria.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text.h"
#include "reports/criteria.h"
#include "reports/tests/fixture.h"

using namespace reports;

namespace {

// The criteria over a fresh root, with look-up windows that answer from a list.
struct Root : fixture::Root {
    // Answers are consumed from the front, one for each window opened; once none are left, a
    // window answers with an empty list, which stands for a cancel.
    std::vector<std::vector<std::string>> replies;
    std::vector<std::string> opened;   // the windows the procedures opened, in order
    // Declared after the two lists its callback uses, so they are built before it and destroyed
    // after it.
    Criteria crit;

    Root()
        : crit(ctx, [this](const std::string& window) {
              // Noted before the reply is looked up, so a cancelled window is recorded too.
              opened.push_back(window);
              if (replies.empty()) return std::vector<std::string>{};
              auto r = replies.front();
              replies.erase(replies.begin());
              return r;
          }) {}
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
    // A micro-network "00" raises level 2 to 3, and a network "00" raises 3 to 4, so a unit with
    // both goes from 2 to 4. A micro-network with a code stays at level 2 even under network "00".
    // Level 1 is not raised by either, and the geographic and national levels stay as given.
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
        // Preset to a value other than "0", so that the reset made for an establishment can be
        // told from the category being left alone at other levels.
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
    // Each clearer cuts the end of the unit and moves the level up by one: 8 to 7 here, then 6,
    // then 5. The codes in front of the cut survive, as _cprov shows.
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

    // From level 1 the unit goes past level 2, because that micro-network is "00" and cannot be a
    // scope of its own, and stops at the network, level 3.
    r.ctx.session.vm._vmnivel = 1;
    r.ctx.session.vm._vmentorno = "34;D;01;R;00;SIN;0000006201;H";
    r.crit.p_Ambito1();
    r.crit.p_EstablecimientoNo();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 3);   // its micro-network is "00"
}

TEST(Criteria, PickersStoreTheChoiceAndResetTheirNeighbours) {
    Root r;
    r.table("profesio", {dbf::Field::character("cod_prof", 2), dbf::Field::character("desc_prof", 20)},
            {{"01", "MEDICO"}});
    r.table("medicos", {dbf::Field::character("codpsal", 11), dbf::Field::character("nombre", 30)},
            {{"14567890101", "PEREZ JUAN"}});
    // The second code carries a trailing blank, which must be gone when it is stored.
    r.replies = {{"01", "MEDICO"}, {"14567890101 ", "PEREZ JUAN"}};
    r.crit.p_GrupoProfesional();
    EXPECT_EQ(r.crit.view.txtPersonal.substr(0, 13), "Grupo: MEDICO");
    // Choosing a person sets the professional group back to "00", since both show in one box;
    // p_GrupoMedicos below does the same to the person.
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
    // The last column decides whether a code may be kept: "02" has 1 and survives the re-check,
    // "03" has 0 and falls back although its row exists.
    r.table("financia", {dbf::Field::character("financia", 2), dbf::Field::character("desfina", 20), dbf::Field::numeric("estado", 1)},
            {{"02", "SIS", 1}, {"03", "OTRO", 0}});
    core::ReportSettings& vm = r.ctx.session.vm;
    vm._vmfinanciador = "02";
    r.crit.p_Financiador1();
    EXPECT_EQ(vm._vmfinanciador, "02");
    EXPECT_TRUE(r.crit.view.cmdFinanciadorBorrar);
    vm._vmfinanciador = "03";   // not active
    r.crit.p_Financiador1();
    EXPECT_EQ(vm._vmfinanciador, "00");
    EXPECT_EQ(r.crit.view.txtFinanciador, "- - -");
    // With no catalogue file the re-check must not throw; it falls back to the code for no choice.
    vm._vmservicio = "240100";   // no ups table at all
    r.crit.p_Servicio1();
    EXPECT_EQ(vm._vmservicio, "000000");
    EXPECT_FALSE(r.crit.view.cmdUPSBorrar);
}

TEST(Criteria, PeriodAndAgeCaptions) {
    struct Case { dbf::Date a, b; const char* caption; };
    // A single day shows once, a range within one month shares the month's name, and a range
    // across months names both. In these cases the year is written once, at the end.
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
        // The period caption also settles the folders: the temporary one must exist, and the
        // year's path ends in the year of the dates, 2016.
        EXPECT_TRUE(std::filesystem::is_directory(r.ctx.folders.temp));
        EXPECT_EQ(r.ctx.session._pathanno, r.ctx.folders.root + "2016/");
    }
    Root r;
    // Set 905 has no name in the settings, so the caption drops it for the standard set 901.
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
            {{"0000006201", "HOSP SUR", "23", "LIMA SUR", "01", "RED SUR", "05", "MR CH"}});
    r.ctx.session.g_s_ambito = "1";
    // A code the master lacks must leave level 5 alone; the code tried next has a row and moves
    // the scope to level 1.
    r.ctx.session.g_crenipress = "0000006299";   // not in the master: the saved scope stays
    r.crit.filtros_eess();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 5);
    r.ctx.session.g_crenipress = "0000006201";
    r.crit.filtros_eess();
    EXPECT_EQ(r.ctx.session.vm._vmnivel, 1);
    EXPECT_EQ(r.ctx.session._ccodestab, "0000006201");
    // Trimmed because the name comes with the blanks of its 20-character column.
    EXPECT_EQ(core::trim(r.ctx.session._centinombre), "HOSP SUR");
}

namespace {

// The six criteria that have a catalogue, each with its look-up, box and clear button.
struct Criterion {
    // Used only to label failures through SCOPED_TRACE; the test reaches the behaviour through the
    // member pointers below.
    const char* name;
    void (Criteria::*pick)();
    void (Criteria::*recheck)();
    void (Criteria::*clear)();
    const char* window;
    // A pointer to member and not a reference, because the test builds a new Root, and with it new
    // settings, for each criterion.
    std::string core::ReportSettings::*variable;
    // The stored value for no choice: zeros, as many as the code has characters.
    const char* none;
    std::string FilterView::*box;
    bool FilterView::*button;
};

// The order must match kRows, as the test pairs the two by index. The professional group and the
// person share one box, one clear button and one clear method, and so do the ethnic group and the
// ethnicity.
const Criterion kCriteria[] = {
    {"servicio", &Criteria::p_Servicio, &Criteria::p_Servicio1, &Criteria::p_Servicio2, "hups_f",
     &core::ReportSettings::_vmservicio, "000000", &FilterView::txtUPS, &FilterView::cmdUPSBorrar},
    {"grupo profesional", &Criteria::p_GrupoProfesional, &Criteria::p_GrupoProfesional1,
     &Criteria::p_GrupoProfesional2, "hgrupoprofesional", &core::ReportSettings::_vmgrupoprofesional, "00",
     &FilterView::txtPersonal, &FilterView::cmdPersonalBorrar},
    {"personal", &Criteria::p_Personal, &Criteria::p_Personal1, &Criteria::p_GrupoProfesional2, "hpersonal_f",
     &core::ReportSettings::_vmpersonal, "00000000000", &FilterView::txtPersonal, &FilterView::cmdPersonalBorrar},
    {"financiador", &Criteria::p_Financiador, &Criteria::p_Financiador1, &Criteria::p_Financiador2, "hfinanciador",
     &core::ReportSettings::_vmfinanciador, "00", &FilterView::txtFinanciador, &FilterView::cmdFinanciadorBorrar},
    {"grupo etnico", &Criteria::p_GrupoEtnico, &Criteria::p_GrupoEtnico1, &Criteria::p_GrupoEtnico2, "hgrupoetnico",
     &core::ReportSettings::_vmgrupoetnico, "00", &FilterView::txtEtnia, &FilterView::cmdEtniaBorrar},
    {"etnia", &Criteria::p_Etnia, &Criteria::p_Etnia1, &Criteria::p_GrupoEtnico2, "hetnia_f",
     &core::ReportSettings::_vmetnia, "00", &FilterView::txtEtnia, &FilterView::cmdEtniaBorrar},
};

// Catalogues with one row each; the reply is the code, the caption the stored name.
struct Catalogue {
    const char* criterion;
    std::vector<std::string> reply;
    const char* caption;   // as the box shows it, stored width kept
};

// Each code written here must equal the trimmed code of its reply in kRows, or the re-check would
// drop the choice just made.
void catalogues(Root& r) {
    using dbf::Field;
    r.table("ups", {Field::character("codups", 6), Field::character("desupsesp", 20)},
            {{"240100", "MEDICINA"}});
    r.table("profesio", {Field::character("cod_prof", 2), Field::character("desc_prof", 20)},
            {{"01", "MEDICO"}});
    r.table("medicos", {Field::character("codpsal", 11), Field::character("nombre", 20)},
            {{"14567890101", "PEREZ JUAN"}});
    // The 1 marks the row as active; with 0 the re-check would refuse it.
    r.table("financia", {Field::character("financia", 2), Field::character("desfina", 20), Field::numeric("estado", 1)},
            {{"02", "SIS", 1}});
    r.table("etnias_grp", {Field::character("codgen", 2), Field::character("pertetnia", 20)},
            {{"01", "ANDINO"}});
    // The last column holds the group of the ethnicity, "01", which is the row written to
    // etnias_grp above.
    r.table("etnias", {Field::character("codetni", 2), Field::character("desetni", 20), Field::character("codgen", 2)},
            {{"05", "QUECHUA", "01"}});
}

// Captions keep the stored width of 20: "SIS" is followed by 17 blanks, and a group adds "Grupo: "
// in front. The reply "01 " has a blank too many on purpose, to show that the code is trimmed.
const Catalogue kRows[] = {
    {"servicio", {"240100", "MEDICINA"}, "MEDICINA            "},
    {"grupo profesional", {"01", "MEDICO"}, "Grupo: MEDICO              "},
    {"personal", {"14567890101", "PEREZ JUAN"}, "PEREZ JUAN          "},
    {"financiador", {"02", "SIS"}, "SIS                 "},
    {"grupo etnico", {"01 ", "ANDINO"}, "Grupo: ANDINO              "},
    {"etnia", {"05", "QUECHUA"}, "QUECHUA             "},
};

}  // namespace

TEST(Criteria, EachPickerReCheckAndClearerWithItsCaption) {
    for (size_t i = 0; i < std::size(kCriteria); ++i) {
        const Criterion& c = kCriteria[i];
        const Catalogue& row = kRows[i];
        SCOPED_TRACE(c.name);
        // A fresh root for each criterion, so no choice, reply or opened window carries over to
        // the next.
        Root r;
        catalogues(r);
        core::ReportSettings& vm = r.ctx.session.vm;

        (r.crit.*c.pick)();   // cancelled: nothing changes
        // Comparing the whole list shows that the picker opened its own window once and no other.
        EXPECT_EQ(r.opened, std::vector<std::string>{c.window});
        EXPECT_EQ(vm.*c.variable, c.none);
        EXPECT_EQ(r.crit.view.*c.box, "- - -");

        // The same picker runs again, now with an answer waiting in the queue.
        r.replies = {row.reply};
        (r.crit.*c.pick)();
        EXPECT_EQ(vm.*c.variable, core::trim(row.reply[0]));
        EXPECT_EQ(r.crit.view.*c.box, row.caption);
        EXPECT_TRUE(r.crit.view.*c.button);

        (r.crit.*c.recheck)();   // the catalogue still holds it
        EXPECT_EQ(r.crit.view.*c.box, row.caption);

        (r.crit.*c.clear)();
        EXPECT_EQ(vm.*c.variable, c.none);
        EXPECT_EQ(r.crit.view.*c.box, "- - -");
        EXPECT_FALSE(r.crit.view.*c.button);

        // Only the first character changes, so the code keeps its width: "000000" becomes "900000"
        // and "00" becomes "90".
        vm.*c.variable = std::string(c.none).replace(0, 1, "9");   // a code the catalogue lacks
        (r.crit.*c.recheck)();
        EXPECT_EQ(vm.*c.variable, c.none);
        EXPECT_EQ(r.crit.view.*c.box, "- - -");
        EXPECT_FALSE(r.crit.view.*c.button);

        // The code is a valid one again, so the fall-back below can come only from the missing
        // files. The folder is made anew, empty, so that it is the catalogue that is missing and
        // not its folder.
        vm.*c.variable = core::trim(row.reply[0]);   // its catalogue file gone
        std::filesystem::remove_all(r.ctx.folders.data);
        std::filesystem::create_directories(r.ctx.folders.data);
        (r.crit.*c.recheck)();
        EXPECT_EQ(vm.*c.variable, c.none);
        EXPECT_EQ(r.crit.view.*c.box, "- - -");
    }
}

TEST(Criteria, SharedBoxesHoldOneCriterionAtATime) {
    Root r;
    catalogues(r);
    core::ReportSettings& vm = r.ctx.session.vm;
    // One reply for each of the three picks that follow, in the order they are made.
    r.replies = {{"05", "QUECHUA"}, {"01", "ANDINO"}, {"05", "QUECHUA"}};
    r.crit.p_Etnia();
    r.crit.p_GrupoEtnico();
    // The two share a box, so picking the group puts the ethnicity back to "00", and picking an
    // ethnicity does the same to the group.
    EXPECT_EQ(vm._vmetnia, "00");
    EXPECT_EQ(vm._vmgrupoetnico, "01");
    r.crit.p_Etnia();
    EXPECT_EQ(vm._vmgrupoetnico, "00");
    EXPECT_EQ(core::trim(r.crit.view.txtEtnia), "QUECHUA");

    // Two replies serve four calls: p_GrupoMedicos uses none, so the first goes to p_Personal and
    // the second to p_GrupoProfesional.
    r.replies = {{"14567890101", "PEREZ JUAN"}, {"01", "MEDICO"}};
    r.crit.p_GrupoMedicos();
    r.crit.p_Personal();
    // Three criteria compete for this box, and whichever is chosen last must reset the other two.
    // The order of calls here passes from the flag to a person, to a group and back to the flag.
    EXPECT_FALSE(vm._vmgrupomedicos);
    r.crit.p_GrupoProfesional();
    EXPECT_EQ(vm._vmpersonal, "00000000000");
    EXPECT_EQ(vm._vmgrupoprofesional, "01");
    r.crit.p_GrupoMedicos();
    EXPECT_EQ(vm._vmgrupoprofesional, "00");
    EXPECT_TRUE(r.crit.view.cmdPersonalBorrar);
    r.crit.p_GrupoProfesional2();   // the one clear button of the box
    EXPECT_FALSE(vm._vmgrupomedicos);
    EXPECT_EQ(r.crit.view.txtPersonal, "- - -");
}

TEST(Criteria, PeriodAndAgePickersRunTheirDialogsThenTheCaption) {
    Root r;
    core::ReportSettings& vm = r.ctx.session.vm;
    vm._vmfechaini = {2016, 3, 5};
    vm._vmfechafin = {2016, 3, 5};
    r.crit.p_Periodo();   // cancelled
    EXPECT_EQ(r.opened, std::vector<std::string>{"hperiodo"});
    // After a cancel the caption is not rebuilt, although both dates are already set.
    EXPECT_EQ(r.crit.view.txtPeriodo, "");
    // The dialog returns no dates: a reply that is not empty just confirms, and the caption is
    // made from the dates already in the settings.
    r.replies = {{"OK"}};
    r.crit.p_Periodo();
    EXPECT_EQ(r.crit.view.txtPeriodo, "05 MARZO 2016");

    vm._vmgrupoetareo = "904";   // as the chooser leaves it: a set without a name
    // No reply is left, so the window answers empty, yet the set is still checked: 904 has no name
    // and gives way to 901. Unlike p_Periodo, p_Edad goes on after an empty answer.
    r.crit.p_Edad();
    EXPECT_EQ(r.opened.back(), "hetareox");
    EXPECT_EQ(vm._vmgrupoetareo, "901");
    vm._vmgrupoetareo = "902";
    // The name must be in the settings beside the code, or 902 would be dropped as 904 was.
    vm._vmgrupoetareo2 = "EDADES QUINQUENALES";
    r.crit.p_Edad();
    EXPECT_EQ(r.crit.view.txtEdad, "Según EDADES QUINQUENALES");
}

TEST(Criteria, TitleDoubleClickActsForAnEstablishmentOrTheWholeCountry) {
    struct Case { int level; const char* unit; bool acts; };
    // Only levels 1 and 5 let the title change the breakdown; the network, micro-network and
    // department scopes keep theirs.
    const Case cases[] = {
        {1, "34;D;01;R;02;M;0000006201;H", true},
        {5, "", true},
        {4, "34;D", false},
        {2, "34;D;01;R;02;M", false},
        {6, "15;LIMA", false},
    };
    for (const Case& c : cases) {
        Root r;
        r.ctx.session.vm._vmnivel = c.level;
        r.ctx.session.vm._vmentorno = c.unit;
        r.crit.p_Ambito1();
        // Read after p_Ambito1, which may set the breakdown from the level; the double click then
        // asks for the other of "A" and "G", so a change is visible whenever it is allowed.
        std::string before = r.ctx.session._cnivelactual;
        r.crit.tituloDblClick(before == "A" ? "G" : "A");
        EXPECT_EQ(r.ctx.session._cnivelactual != before, c.acts) << c.level;
        if (c.acts) {
            // The mark "(*)" goes with "G", so it must appear after a switch from "A" and
            // disappear after a switch from "G".
            EXPECT_EQ(r.crit.view.titleGeografico, before == "A" ? "Ámbito Geográfico (*)" : "Ámbito Geográfico");
        }
    }
}

TEST(Criteria, CategoryRowsAndTheirCodes) {
    // The ten rows include the two that are not categories: "0" for no choice and "9" for all of
    // them.
    EXPECT_EQ(categoryRows().size(), 10u);
    EXPECT_EQ(categoryText("0"), "- - -");
    EXPECT_EQ(categoryText("1"), "I-3");
    EXPECT_EQ(categoryText("8"), "III-E");
    // The leading blank is part of the text and has to be matched.
    EXPECT_EQ(categoryText("9"), " Todos");
    // An unknown code gives empty text and no error.
    EXPECT_EQ(categoryText("X"), "");
    Root r;
    // Level 4 keeps the category box enabled; at level 1 the scope decoding would reset the
    // category to "0".
    r.ctx.session.vm._vmnivel = 4;
    r.ctx.session.vm._vmentorno = "34;D";
    r.crit.p_Ambito1();
    r.crit.p_TipoEstablecimiento("9");
    EXPECT_EQ(r.ctx.session.vm._vmcatestablecimiento, "9");
    EXPECT_EQ(r.crit.view.cboTipoEstablecimiento, "9");
}

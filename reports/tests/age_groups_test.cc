/*
 * Tests the age limits, the check of a list of bands, the editor of one band, the stored sets and
 * the choice among them. A limit is one integer: day n is n, month n is 50 + n and year n is 100 +
 * n. The stored-set tests write an etareo table in a fresh root, change it through BandSet or
 * close an AgeGroupSets on it, then look at the table, the index file or the settings.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "reports/age_groups.h"
#include "reports/criteria.h"
#include "reports/tests/fixture.h"

using namespace reports;

namespace {

struct Root : fixture::Root {
    // reporte, eta_cod, eta_ed_ini, eta_ed_fin
    void bands(const std::vector<std::tuple<const char*, int, int, int>>& rows) {
        std::vector<std::vector<dbf::Value>> values;
        // The description is made from the code and the abbreviation stays empty, so a text found
        // there later was put in by the test.
        for (auto [set, cod, ini, fin] : rows) values.push_back({set, cod, "BANDA " + std::to_string(cod), "", ini, fin});
        table("etareo",
              {dbf::Field::character("reporte", 3), dbf::Field::numeric("eta_cod", 2), dbf::Field::character("eta_desc", 25),
               dbf::Field::character("eta_abrev", 11), dbf::Field::numeric("eta_ed_ini", 3),
               dbf::Field::numeric("eta_ed_fin", 3)},
              values);
    }
};

std::vector<Band> bandsOf(std::vector<std::pair<int, int>> limits) {
    std::vector<Band> out;
    // Codes follow the position, starting at 1, because size() is read before the push; the record
    // number stays 0.
    for (auto [ini, fin] : limits) out.push_back(Band{0, static_cast<int>(out.size()) + 1, "", "", ini, fin});
    return out;
}

}  // namespace

TEST(AgeLimits, ShownReadAndFollowed) {
    // 61 is 50 + 11, hence 11 months, and 199 is 100 + 99, hence 99 years. The grid puts a blank
    // between number and letter; the editor does not.
    EXPECT_EQ(gridLimit(5), " 5 D");
    EXPECT_EQ(gridLimit(101), " 1 A");
    EXPECT_EQ(gridLimit(61), "11 M");
    EXPECT_EQ(gridLimit(199), "99 A");
    EXPECT_EQ(editorLimit(61), "11M");
    EXPECT_EQ(editorLimit(199), "99A");
    EXPECT_EQ(editorLimit(5), " 5D");
    // The codes between the units are skipped: after 29 days comes month 1 (51), and after 11
    // months comes year 1 (101).
    EXPECT_EQ(successor(29), 51);
    EXPECT_EQ(successor(61), 101);
    EXPECT_EQ(successor(0), 1);
    EXPECT_EQ(successor(120), 121);

    // Outer blanks and a small letter are accepted. A count outside its unit is refused: 12M would
    // be 62, and 30D and 100A exceed 29 days and 99 years.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"11M", 61}, {"99A", 199}, {"29D", 29}, {" 5D ", 5}, {"1a", 101}, {"12M", std::nullopt},
        {"0D", std::nullopt}, {"30D", std::nullopt}, {"100A", std::nullopt}, {"D", std::nullopt},
        {"", std::nullopt}, {"5", std::nullopt}, {"5X", std::nullopt}, {"1.5A", std::nullopt},
        {"-1D", std::nullopt}};
    for (auto [text, limit] : cases) EXPECT_EQ(parseLimit(text), limit) << text;
}

TEST(AgeLimits, VerificarNamesTheFirstFault) {
    struct Case {
        std::vector<std::pair<int, int>> limits;
        const char* message;
        size_t band;
    };
    // The band is the zero-based index of the one at fault. After a band ending at 29 the next
    // must start at 51: a start of 29 overlaps, and 52 leaves a gap.
    const Case cases[] = {
        {{{1, 29}, {51, 61}, {101, 199}}, "ESTA CORRECTO", 0},
        {{{2, 29}, {51, 199}}, "No se ha definido el rango desde el Primer Dia", 0},
        {{{1, 29}, {29, 199}}, "Rango inicial se cruza con uno ya definido o ya ha considerado, en un registro anterior", 1},
        {{{1, 29}, {52, 199}}, "No se ha definido un rango exacto, con respecto al anterior registro", 1},
        {{{1, 29}, {51, 61}, {101, 150}}, "No se ha definido el rango hasta los 99 años", 2},
    };
    for (const auto& [limits, message, band] : cases) {
        auto v = verificar(bandsOf(limits));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->message, message);
        EXPECT_EQ(v->band, band);
        EXPECT_EQ(v->correct, std::string(message) == "ESTA CORRECTO");
    }
    // An empty list gets no verdict at all, neither correct nor faulty.
    EXPECT_FALSE(verificar({}));
}

TEST(BandEditor, ReadsBothLimitsOrRefusesTheFirstWrongOne) {
    // Limits 118 and 159 open as 18A and 59A.
    Band b{7, 3, "ADULTO", "ADU", 118, 159};
    BandEditor e(b);
    EXPECT_EQ(e.codigo, "3");
    EXPECT_EQ(e.desde, "18A");
    EXPECT_EQ(e.hasta, "59A");
    Band out;
    e.desde = "12M";
    e.hasta = "0D";
    // Both boxes are wrong here, and the refusal names Desde, so the lower limit is judged first;
    // once it is mended, Hasta is named.
    auto refusal = e.accept(out);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Error en Formato de Edad: Desde");
    EXPECT_EQ(refusal->focus, BandEditor::Box::Desde);
    e.desde = "11M";
    refusal = e.accept(out);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Error en Formato de Edad: Hasta");
    e.hasta = "99a";
    e.descripcion = "adulto mayor";
    // An accepted edit keeps the record number of the band it was opened on and puts the
    // description in capitals.
    EXPECT_FALSE(e.accept(out));
    EXPECT_EQ(out.recno, 7u);
    EXPECT_EQ(out.ini, 61);
    EXPECT_EQ(out.fin, 199);
    EXPECT_EQ(out.desc, "ADULTO MAYOR");
}

TEST(BandSet, AddsRemovesAndStoresBandsAtOnce) {
    Root r;
    // The 904 row sits between those of 903, so a set has to be picked out by its code and not by
    // a run of records.
    r.bands({{"903", 1, 1, 29}, {"904", 1, 1, 199}, {"903", 2, 51, 61}, {"903", 3, 101, 199}});
    {
        // The block ends the life of `s` before the set is opened again below.
        BandSet s(r.ctx.tables, "903");
        ASSERT_EQ(s.bands().size(), 3u);
        EXPECT_EQ(verificar(s.bands())->message, "ESTA CORRECTO");
        s.quitar(1);   // the month band: the next takes its number
        ASSERT_EQ(s.bands().size(), 2u);
        EXPECT_EQ(s.bands()[1].cod, 2);
        EXPECT_EQ(s.bands()[1].ini, 101);
        s.setAbrev(0, "NEONATO");
        s.agregar();   // after a band ending at 199 the new one starts there
        ASSERT_EQ(s.bands().size(), 3u);
        EXPECT_EQ(s.bands()[2].cod, 3);
        EXPECT_EQ(s.bands()[2].ini, 199);
        Band edited = s.bands()[2];
        edited.ini = 150;
        edited.fin = 199;
        edited.desc = "MAYOR";
        s.store(2, edited);
    }
    // A second BandSet has to read the table, so these checks cover what was stored and not what
    // the first object held in memory.
    BandSet again(r.ctx.tables, "903");
    ASSERT_EQ(again.bands().size(), 3u);
    EXPECT_EQ(again.bands()[0].abrev, "NEONATO");
    EXPECT_EQ(again.bands()[2].desc, "MAYOR");
    EXPECT_EQ(again.bands()[2].ini, 150);
    EXPECT_EQ(BandSet(r.ctx.tables, "904").bands().size(), 1u);   // other sets untouched

    BandSet empty(r.ctx.tables, "905");
    EXPECT_FALSE(verificar(empty.bands()));
    // With no band to follow, the new one gets code 1 and starts on day 1.
    empty.agregar();
    ASSERT_EQ(empty.bands().size(), 1u);
    EXPECT_EQ(empty.bands()[0].cod, 1);
    EXPECT_EQ(empty.bands()[0].ini, 1);
    // Ending the band at 29 makes the next one start at 51, its successor.
    empty.store(0, Band{0, 1, "", "", 1, 29});
    empty.agregar();
    EXPECT_EQ(empty.bands()[1].ini, 51);
}

TEST(AgeGroupSets, CaptionsChoicesAndNames) {
    Root r;
    r.bands({{"901", 1, 1, 199}, {"904", 1, 1, 199}});
    core::ReportSettings& vm = r.ctx.session.vm;
    // Set n has the code "90n" and its name in the variable numbered n, so this names set 906, the
    // one chosen on the next line.
    vm._vmgrupoetareo6 = "ADULTOS";
    vm._vmgrupoetareo = "906";
    AgeGroupSets w(vm);
    EXPECT_EQ(w.caption(1), "ETAPAS DE VIDA (Grupo Etáreo Estandar)");
    EXPECT_EQ(w.caption(2), "EDADES QUINQUENALES");
    EXPECT_EQ(w.caption(3), "<no definido>");
    EXPECT_EQ(w.caption(6), "ADULTOS");
    EXPECT_TRUE(w.ticked(6));
    EXPECT_FALSE(w.ticked(1));

    // A click stores the code and also the set's built-in name, which the settings did not hold
    // before.
    w.click(2);
    EXPECT_EQ(vm._vmgrupoetareo, "902");
    EXPECT_EQ(vm._vmgrupoetareo2, "EDADES QUINQUENALES");
    EXPECT_TRUE(w.bold(2));
    EXPECT_FALSE(w.ticked(6));

    EXPECT_FALSE(w.named(1));
    EXPECT_FALSE(w.named(2));
    for (int n = 3; n <= 9; ++n) {
        EXPECT_TRUE(w.named(n));
        // The name is trimmed and put in capitals before it reaches both the caption and the
        // settings.
        w.leaveName(n, "  grupo " + std::to_string(n) + " ");
        EXPECT_EQ(w.caption(n), "GRUPO " + std::to_string(n));
        EXPECT_EQ(vm.grupoEtareo(n), "GRUPO " + std::to_string(n));
    }
    EXPECT_EQ(w.nameBox(6), "GRUPO 6");
    // Blanks alone erase the name: the caption falls back to its placeholder while the name box
    // stays empty.
    w.leaveName(5, "   ");
    EXPECT_EQ(w.caption(5), "<no definido>");
    EXPECT_EQ(vm._vmgrupoetareo5, "");
    EXPECT_EQ(w.nameBox(5), "");
    w.leaveName(1, "OTRO");   // the standard set keeps its name
    EXPECT_EQ(vm._vmgrupoetareo1, "ETAPAS DE VIDA");
    EXPECT_EQ(w.bandsArgument(4), "4;GRUPO 4");
}

TEST(AgeGroupSets, ClosingRebuildsTheIndexAndDropsASetWithoutBands) {
    Root r;
    r.bands({{"901", 1, 1, 199}, {"904", 1, 1, 199}});
    core::ReportSettings& vm = r.ctx.session.vm;
    std::string idx = r.ctx.folders.data + "etareo.idx";

    AgeGroupSets w(vm);
    // The table holds bands for 901 and 904 only, so closing on set 3 returns the choice to 901.
    w.click(3);   // no bands
    w.close(r.ctx.tables);
    EXPECT_EQ(vm._vmgrupoetareo, "901");
    EXPECT_TRUE(std::filesystem::exists(idx));

    // Removed so that finding it again proves the second close built it.
    std::filesystem::remove(idx);
    AgeGroupSets x(vm);
    x.click(4);   // bands but no name: kept here, the caption's fallback drops it
    x.close(r.ctx.tables);
    EXPECT_EQ(vm._vmgrupoetareo, "904");
    EXPECT_TRUE(std::filesystem::exists(idx));
    Criteria crit(r.ctx);
    crit.p_Edad1();
    EXPECT_EQ(vm._vmgrupoetareo, "901");
    EXPECT_EQ(crit.view.txtEdad, "Según ETAPAS DE VIDA");

    // Without the table there is nothing to index, and close lets the error out.
    std::filesystem::remove(r.ctx.folders.data + "etareo.dbf");
    EXPECT_THROW(x.close(r.ctx.tables), dbf::Error);
}

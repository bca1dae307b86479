/*
 * Exercises the flat export of discharges and emergencies, from its column lists up to the form
 * that starts it. Tests that need data build a fresh Installation, append source rows made from
 * goodDischarge or goodEmergency with a few values changed, and then go in at one of four levels:
 * flatRows through rowsOf, exportFlat, exportar_data or ExportForm. The rows have to be in the
 * tables before the export call. Results are checked as named text, as files under the trama
 * folders, or as messages recorded by the scripted dialogs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>

#include "exchange/export_form.h"
#include "exchange/flat_export.h"
#include "exchange/tests/installation.h"
#include "exchange/tests/records.h"

namespace fs = std::filesystem;
using exchange::FlatCell;
using exchange::FlatKind;
using exchange_test::goodDischarge;
using exchange_test::goodEmergency;
using exchange_test::Installation;
using exchange_test::with;

namespace {

// The default range takes in 4 April 2024, the discharge date of goodDischarge, so an unchanged
// record is exported.
const dbf::Date kApril1{2024, 4, 1}, kApril30{2024, 4, 30};

// Each flat row as column name -> shown text (dates dd-mm-yyyy, numbers as written).
using Row = std::map<std::string, std::string>;

// Collects what flatRows hands to its callback, one Row per record in the order given. Cells are
// matched to flatColumns by position, so both must follow the same order, and a row must not be
// longer than the name list, which is indexed without a bounds check. Two columns of the same name
// would fall into one map entry, so the helper relies on the names being distinct.
std::vector<Row> rowsOf(Installation& in, FlatKind kind, dbf::Date from = kApril1, dbf::Date to = kApril30) {
    const std::vector<std::string>& names = exchange::flatColumns(kind);
    std::vector<Row> out;
    exchange::flatRows(*in.ctx, kind, from, to, [&](const std::vector<FlatCell>& cells) {
        Row r;
        for (size_t i = 0; i < cells.size(); ++i) {
            const FlatCell& c = cells[i];
            switch (c.type) {
            case FlatCell::Type::Empty: r[names[i]] = ""; break;
            case FlatCell::Type::Text: r[names[i]] = std::string(c.text); break;
            case FlatCell::Type::Number: r[names[i]] = core::formatNumber(c.number, 0); break;
            case FlatCell::Type::Date: r[names[i]] = core::formatDate(c.date); break;
            }
        }
        out.push_back(r);
    });
    return out;
}

TEST(FlatColumns, DischargesHave77AndEmergencies96DistinctColumns) {
    const auto& d = exchange::flatColumns(FlatKind::Discharges);
    const auto& e = exchange::flatColumns(FlatKind::Emergencies);
    // The sizes are asserted, not just expected, because the checks below index up to 76 and 95
    // and would read past the end of a shorter list.
    ASSERT_EQ(d.size(), 77u);
    ASSERT_EQ(e.size(), 96u);
    EXPECT_EQ(std::set<std::string>(d.begin(), d.end()).size(), d.size());
    EXPECT_EQ(std::set<std::string>(e.begin(), e.end()).size(), e.size());
    // Spot checks of the column letters: A, X, AF, BC, BY / AD, AX, BC, BT, BU, CR.
    EXPECT_EQ(d[0], "cod_eess");
    // Letters count from A as index 0 and AA as 26: X is 23, AF is 26 + 5 = 31, BC is 52 + 2 = 54
    // and CR is 78 + 17 = 95. An inserted or dropped column shifts those after it, so the first
    // failing point shows roughly where the order broke.
    EXPECT_EQ(d[23], "edad");
    EXPECT_EQ(d[31], "f_egreso");
    EXPECT_EQ(d[54], "cod_medico");
    EXPECT_EQ(d[76], "cpt4_des");
    EXPECT_EQ(e[29], "pac_resha");
    EXPECT_EQ(e[49], "f_egreso");
    EXPECT_EQ(e[54], "observ");
    EXPECT_EQ(e[71], "colegio_gprof");
    EXPECT_EQ(e[72], "coddiag1");
    EXPECT_EQ(e[95], "obs_diag2_des");
}

TEST(FlatColumns, TableNamesAreShortDistinctAndKeepShortOnes) {
    for (FlatKind k : {FlatKind::Discharges, FlatKind::Emergencies}) {
        const auto& names = exchange::flatColumns(k);
        std::vector<std::string> shortNames = exchange::dbaseNames(names);
        ASSERT_EQ(shortNames.size(), names.size());
        std::set<std::string> seen;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_LE(shortNames[i].size(), 10u) << names[i];
            EXPECT_TRUE(seen.insert(core::upper(shortNames[i])).second) << shortNames[i];
            if (names[i].size() <= 10) EXPECT_EQ(shortNames[i], names[i]);
        }
    }
    struct Case {
        std::vector<std::string> in, out;
    };
    // Long names lose their underscores and are then cut to ten characters: cod_cond_egre becomes
    // codcondegre, then codcondegr, while causa_ext1 fits and keeps its underscore. In the second
    // case abcdefghijk cuts to abcdefghij, taken by ABCDEFGHIJ when case is ignored, so the last
    // letter gives way to a number from 2 up. abcdefghi2 is taken too, which leaves 3, and
    // abcdefghijz, cut to the same text, gets 4.
    for (const Case& c : {Case{{"cod_cond_egre", "condicion_egre", "causa_ext1", "causa_ext1_des", "obs_prof_nombre"},
                               {"codcondegr", "condicione", "causa_ext1", "causaext1d", "obsprofnom"}},
                          // A shortened name never takes one that fits, nor one given before it.
                          Case{{"abcdefghijk", "abcdefghijz", "ABCDEFGHIJ", "abcdefghi2"},
                               {"abcdefghi3", "abcdefghi4", "ABCDEFGHIJ", "abcdefghi2"}}})
        EXPECT_EQ(exchange::dbaseNames(c.in), c.out);
}

TEST(FlatRows, EveryCodeGetsItsDescription) {
    Installation in;
    in.add("egresos", with(goodDischarge(), {{"estadio", "I"}, {"tratamien", "01"}, {"prof_parto", "2"},
                                             {"fecparto", dbf::Date{2024, 4, 2}}, {"rnvivo", 1}, {"cemorb1", "V093"}}));
    std::vector<Row> rows = rowsOf(in, FlatKind::Discharges);
    ASSERT_EQ(rows.size(), 1u);
    Row& r = rows[0];
    // Some values are worked out instead of looked up: estancia is the days from f_ingreso to
    // f_egreso, 1 to 4 April, so 3. Columns left out of this list are not compared.
    const std::pair<const char*, const char*> expected[] = {
        {"cod_eess", "0000006213"},
        {"eess", "HOSPITAL DE APOYO VILLA EL SALVADOR"},
        {"e_ubigeo", "150142"},
        {"e_dist", "VILLA EL SALVADOR"},
        {"e_cod_red", "01"},
        {"cat_eess", "II-1"},
        {"apellido", "QUISPE ÑAHUI"},
        {"tip_doc", "DNI"},
        {"documento", "141234567"},
        {"etnia", "QUECHUA"},
        {"sexo", "FEMENINO"},
        {"edad", "30"},
        {"t_edad", "AÑOS"},
        {"pac_ubigeo", "150101"},
        {"pac_dpto", "LIMA"},
        {"pac_dist", "LIMA"},
        {"f_ingreso", "01-04-2024"},
        {"f_egreso", "04-04-2024"},
        {"estancia", "3"},
        {"ups", "CIRUGÍA GENERAL"},
        {"condicion_egre", "ALTA MÉDICA"},
        {"financia", "SEGURO INTEGRAL DE SALUD (SIS)"},
        {"estadio", "ESTADIO I"},
        {"valor_t", ""},
        {"tratamiento", "CIRUGÍA"},
        {"grp_prof_parto", "OBSTETRA"},
        {"f_parto", "02-04-2024"},
        {"rn_vivo", "1"},
        {"rn_muerto", "0"},
        {"medico", "QUISPE HUAMAN JORGE LUIS"},
        {"colegio_gprof", "COLEGIO MÉDICO DEL PERÚ"},
        {"diag1", "A009"},
        {"diag1_des", "CÓLERA, NO ESPECIFICADO"},
        {"diag2_des", ""},
        {"causa_ext1_des", "PEATÓN LESIONADO EN ACCIDENTE DE TRÁNSITO NO ESPECIFICADO"},
        {"cpt1_des", "OBSERVACIÓN POR SOSPECHA DE ENFERMEDAD O AFECCIÓN NO ESPECIFICADA"},
    };
    for (const auto& [col, want] : expected) EXPECT_EQ(r[col], want) << col;
}

TEST(FlatRows, CodesWithoutCatalogueRowsKeepTheRecordWithEmptyDescriptions) {
    Installation in;
    // Five codes without a catalogue row at once, to show that a failed lookup does not drop the
    // record. medico goes empty as well, though the professional's code is not changed here,
    // because a professional is looked up together with the establishment.
    in.add("egresos", with(goodDischarge(), {{"ups", "999999"}, {"financia", "99"}, {"coddiag1", "ZZZ9"},
                                             {"sexo", "3"}, {"renipress", "9999999999"}}));
    // Registered only for another establishment: no name, the college still from the code.
    in.add("egresos", with(goodDischarge(), {{"renipress", "0000006201"}}));
    std::vector<Row> rows = rowsOf(in, FlatKind::Discharges);
    ASSERT_EQ(rows.size(), 2u);
    for (const char* col : {"ups", "financia", "diag1_des", "sexo", "eess", "medico"})
        EXPECT_EQ(rows[0][col], "") << col;
    EXPECT_EQ(rows[0]["cod_ups"], "999999");
    EXPECT_EQ(rows[1]["medico"], "");
    EXPECT_EQ(rows[1]["colegio_gprof"], "COLEGIO MÉDICO DEL PERÚ");
    EXPECT_EQ(rows[1]["eess"], "HOSPITAL DE EMERGENCIAS DEL SUR");
}

TEST(FlatRows, TheRangeIsByDischargeDateBothDaysIncluded) {
    Installation in;
    // The last date is empty, so records HC0 to HC3 are discharged on the day before, the day
    // itself, the day after, and on no date at all.
    const dbf::Date days[] = {{2024, 4, 3}, {2024, 4, 4}, {2024, 4, 5}, {}};
    for (size_t i = 0; i < std::size(days); ++i)
        in.add("egresos", with(goodDischarge(), {{"numhc", "HC" + std::to_string(i)}, {"fecegr", days[i]}}));
    // Marked deleted but dated 4 April like goodDischarge, so it lies inside each forward range
    // below and would show up if deleted rows were exported.
    in.add("egresos", with(goodDischarge(), {{"numhc", "BORRADO"}}), true);
    auto numbers = [&](dbf::Date from, dbf::Date to) {
        std::vector<std::string> n;
        for (Row& r : rowsOf(in, FlatKind::Discharges, from, to)) n.push_back(r["nro_hc"]);
        return n;
    };
    EXPECT_EQ(numbers(days[1], days[1]), std::vector<std::string>{"HC1"});
    EXPECT_EQ(numbers(days[0], days[2]), (std::vector<std::string>{"HC0", "HC1", "HC2"}));
    EXPECT_EQ(numbers(dbf::Date{2000, 1, 1}, dbf::Date{2099, 1, 1}).size(), 3u);   // the empty date never
    // A reversed range is not swapped round: no date is both on or after the 5th and on or before
    // the 3rd.
    EXPECT_TRUE(numbers(days[2], days[0]).empty());
}

TEST(FlatRows, EmergenciesTakeTheirPlacesAndObservationFromTheirOwnFields) {
    Installation in;
    in.add("emergencias", goodEmergency());
    in.add("emergencias", with(goodEmergency(), {{"ocoddiag1", "A049"}, {"ocoddiag2", ""}, {"observ", 0},
                                                 {"sexo", "2"}, {"ubig_proce", "020101"}}));
    std::vector<Row> rows = rowsOf(in, FlatKind::Emergencies);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["pac_rhdist"], "LIMA");
    EXPECT_EQ(rows[0]["pac_dist"], "VILLA EL SALVADOR");   // the provenance, not the residence
    EXPECT_EQ(rows[1]["pac_dpto"], "ANCASH");
    EXPECT_EQ(rows[1]["pac_dist"], "HUARAZ");
    EXPECT_EQ(rows[0]["ocu_dist"], "LIMA");
    EXPECT_EQ(rows[0]["obs_diag1_des"], "FIEBRE TIFOIDEA");
    EXPECT_EQ(rows[0]["obs_diag2_des"], "SHIGELOSIS DE TIPO NO ESPECIFICADO");
    EXPECT_EQ(rows[1]["obs_diag1_des"], "INFECCIÓN INTESTINAL BACTERIANA, NO ESPECIFICADA");
    EXPECT_EQ(rows[1]["obs_diag2_des"], "");
    EXPECT_EQ(rows[0]["observ"], "SI");
    EXPECT_EQ(rows[1]["observ"], "NO");
    EXPECT_EQ(rows[0]["sexo"], "MASCULINO");
    EXPECT_EQ(rows[0]["ups"], "EMERGENCIA DE CIRUGÍA GENERAL");
    EXPECT_EQ(rows[0]["des_serv"], "EMERGENCIA");
    EXPECT_EQ(rows[0]["obs_prof_nombre"], "SALAZAR ROJAS MARIA ELENA");
    EXPECT_EQ(rows[0]["medico"], "QUISPE HUAMAN JORGE LUIS");
    EXPECT_EQ(rows[0]["mot_aten"], "ACCIDENTE COMÚN");
    EXPECT_EQ(rows[0]["prioridad"], "PRIORIDAD II - URGENCIA MAYOR");
    EXPECT_EQ(rows[0]["form_ing"], "POR SUS PROPIOS MEDIOS");
    EXPECT_EQ(rows[0]["f_aten"], "10-04-2024");
    EXPECT_EQ(rows[0]["h_egreso"], "12:00");
}

TEST(FlatExport, TheTableHoldsEveryColumnUnderItsShortName) {
    Installation in;
    in.add("egresos", goodDischarge());
    in.add("egresos", with(goodDischarge(), {{"numhc", "HC-0002"}, {"fecegr", dbf::Date{2024, 5, 2}}}));
    // An earlier workbook with known text lies beside the table to be written. The inner block
    // closes its stream, so the text is on disk before the export starts.
    const std::string xlsx = in.root + "/interfa/egresos/trama/R_PLANO.xlsx";
    { std::ofstream(xlsx) << "anterior"; }
    exchange::FlatResult r = exchange::exportFlat(*in.ctx, FlatKind::Discharges, kApril1, kApril30, true);
    ASSERT_TRUE(r.written) << r.message;
    EXPECT_EQ(r.rows, 1u);
    dbf::Table t = dbf::Table::open(r.path, dbf::Access::ReadOnly);
    EXPECT_EQ(t.format(), dbf::Format::DBase3);
    std::vector<std::string> names;
    for (const dbf::Field& f : t.fields()) names.push_back(core::upper(f.name));
    std::vector<std::string> want = exchange::dbaseNames(exchange::flatColumns(FlatKind::Discharges));
    for (std::string& n : want) n = core::upper(n);
    EXPECT_EQ(names, want);
    EXPECT_EQ(t.field("edad").type, dbf::FieldType::Numeric);
    EXPECT_EQ(t.field("f_egreso").type, dbf::FieldType::Date);
    EXPECT_EQ(t.field("eess").length, 80);
    std::vector<dbf::Record> rows = t.readAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(core::rtrim(rows[0].text("apellido")), "QUISPE ÑAHUI");
    EXPECT_EQ(core::rtrim(rows[0].text("condicione")), "ALTA MÉDICA");
    EXPECT_EQ(rows[0]["f_egreso"].date(), (dbf::Date{2024, 4, 4}));
    EXPECT_EQ(exchange_test::fileText(xlsx), "anterior");   // the other extension stays
}

TEST(FlatExport, AWorkbookOfMoreRowsThanASheetHoldsIsRefused) {
    Installation in;
    for (int i = 0; i < 3; ++i) in.add("egresos", with(goodDischarge(), {{"numhc", "HC" + std::to_string(i)}}));
    const std::string xlsx = in.root + "/interfa/egresos/trama/R_PLANO.xlsx";
    { std::ofstream(xlsx) << "anterior"; }
    // The last argument sets the sheet's limit to 2 records, so three are enough to exceed it. The
    // refusal has to come before the old workbook is touched, since its text must be the same
    // afterwards.
    exchange::FlatResult r = exchange::exportFlat(*in.ctx, FlatKind::Discharges, kApril1, kApril30, false, {2});
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.message, "El rango de fechas tiene 3 registros y una hoja de Excel admite 2: no se generó el archivo. "
                         "Marque \"Exportar en DBF\" para exportarlos todos, o elija un rango menor.");
    EXPECT_EQ(exchange_test::fileText(xlsx), "anterior");
    // The limit itself is still allowed: 3 records with a limit of 3 are written and replace the
    // old text.
    r = exchange::exportFlat(*in.ctx, FlatKind::Discharges, kApril1, kApril30, false, {3});
    EXPECT_TRUE(r.written);
    EXPECT_NE(exchange_test::fileText(xlsx), "anterior");
}

TEST(FlatExport, ExportarDataOpensTheFolderWrittenAndLeavesTheSharedTablesAlone) {
    Installation in;
    in.add("emergencias", goodEmergency());
    in.ctx->tables.opendbf("egresos");
    in.ctx->tables.opendbf("cie10");
    // Counted after the shared tables are opened and before the export, so a table the export
    // leaves open, or one of these that it closes, changes the number.
    const size_t held = in.ctx->tables.openCount();
    // The last argument chooses the file: 0 gives the workbook, 1 the table. The one text the
    // dialogs may record is the folder opened at the end.
    exchange::exportar_data(*in.ctx, "exp_eme", "01-04-2024", "30-04-2024", 0);
    EXPECT_TRUE(fs::exists(in.root + "/interfa/emergencia/trama/R_PLANO.xlsx"));
    EXPECT_EQ(in.ui.texts(), std::vector<std::string>{in.root + "/interfa/emergencia/trama/"});
    EXPECT_EQ(in.ctx->tables.openCount(), held);
    EXPECT_TRUE(in.ctx->tables.isOpen("egresos") && in.ctx->tables.isOpen("cie10"));
    // Cleared so that the emptiness check covers just the next two calls: an unknown kind and a
    // missing start date both end without a message or an opened folder.
    in.ui.shown.clear();
    exchange::exportar_data(*in.ctx, "exp_otro", "01-04-2024", "30-04-2024", 1);
    exchange::exportar_data(*in.ctx, "exp_egr", "", "30-04-2024", 1);
    EXPECT_TRUE(in.ui.shown.empty());
    EXPECT_FALSE(fs::exists(in.root + "/interfa/egresos/trama/R_PLANO.dbf"));
}

// An export killed at any moment leaves its unfinished file only until the
// next export of that folder.
TEST(FlatExport, WhatAKilledExportLeftGoesWithTheNextOne) {
    for (bool asTable : {false, true}) {
        SCOPED_TRACE(asTable ? "R_PLANO.dbf" : "R_PLANO.xlsx");
        Installation in;
        in.add("egresos", goodDischarge());
        const std::string trama = in.root + "/interfa/egresos/trama/";
        const std::vector<std::string> before = exchange_test::namesIn(trama);
        auto run = [&] { exchange::exportFlat(*in.ctx, FlatKind::Discharges, kApril1, kApril30, asTable); };
        // The export runs in a child that dies just before rename number k, so its files stay on
        // disk while this process goes on. After a kill the export runs again here and has to
        // clear the remains; after the run that finishes there is nothing to repeat. For the
        // workbook, k = 1 kills and k = 2 meets no second rename, so the count is 1.
        const int kills = exchange_test::killedAtEachRename(run, [&](bool died) {
            if (died) run();
            std::vector<std::string> now = exchange_test::namesIn(trama), added;
            // set_difference needs both lists sorted, as namesIn returns them. A leftover
            // unfinished file would appear in added next to the finished one.
            std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
            EXPECT_EQ(added, std::vector<std::string>{asTable ? "R_PLANO.dbf" : "R_PLANO.xlsx"});
        });
        EXPECT_EQ(kills, asTable ? 3 : 1);   // table: made, filled, put in place; workbook: put in place
    }
}

// The folder opened at the end: one that no program opens is named in the status line.
TEST(FlatExport, AFolderThatCannotBeOpenedIsSaid) {
    Installation in;
    in.add("egresos", goodDischarge());
    // Makes the scripted dialogs report that the folder could not be opened; the export before it
    // runs as usual.
    in.ui.openSucceeds = false;
    exchange::exportar_data(*in.ctx, "exp_egr", "01-04-2024", "30-04-2024", 1);
    EXPECT_EQ(in.ui.texts("status"),
              std::vector<std::string>{"No se pudo abrir la carpeta " + in.root + "/interfa/egresos/trama/"});
}

TEST(ExportForm, TheKindComesFromTheArgumentAndEachActivationEmptiesTheRange) {
    Installation in;
    // The third argument matches neither kind and has to show neither. The dates are filled before
    // activate so that there is something to empty.
    for (auto [tabla, egr, eme] : {std::tuple{"exp_egr", true, false}, {"exp_eme", false, true}, {"otro", false, false}}) {
        exchange::ExportForm f(*in.ctx, tabla);
        f.desde = "01-04-2024";
        f.hasta = "02-04-2024";
        f.activate();
        EXPECT_EQ(f.egresosShown, egr) << tabla;
        EXPECT_EQ(f.emergenciasShown, eme) << tabla;
        EXPECT_TRUE(f.desde.empty() && f.hasta.empty());
    }
}

TEST(ExportForm, LeavingADateBoxChecksItInOrder) {
    Installation in;
    // Taken from the clock, because a fixed date would stop being in the future as time passes.
    // Today itself is allowed, tomorrow is not.
    const std::string today = core::formatDate(core::today());
    const std::string tomorrow = core::formatDate(core::addDays(core::today(), 1));
    struct Case {
        exchange::ExportForm::Box box;
        std::string desde, hasta;
        const char* message;   // "" when the box may be left
    };
    using B = exchange::ExportForm::Box;
    // The mask without digits counts as empty and the partly filled 12-0 as an invalid date, so
    // emptiness is looked at first. The two dates are compared only when the other box is filled:
    // equal dates pass, and 05-04-2024 against 04-04-2024 gives a different message depending on
    // the box being left.
    const Case cases[] = {
        {B::Desde, "  -  -    ", "", "El campo no puede estar vacio"},
        {B::Hasta, "01-04-2024", "", "El campo no puede estar vacio"},
        {B::Desde, "31-02-2024", "", "Fecha inválida. VERIFIQUE"},
        {B::Desde, "12-0 -    ", "", "Fecha inválida. VERIFIQUE"},
        {B::Desde, tomorrow, "", "Fecha futura. VERIFIQUE"},
        {B::Desde, today, "", ""},
        {B::Desde, "05-04-2024", "04-04-2024", "Fecha inicial no puede ser posterior a la fecha final. VERIFIQUE"},
        {B::Desde, "04-04-2024", "04-04-2024", ""},
        {B::Hasta, "05-04-2024", "04-04-2024", "Fecha final no puede ser anterior a la fecha inicial. VERIFIQUE"},
        {B::Hasta, "  -  -    ", "04-04-2024", ""},
        {B::Hasta, "01-04-2024", tomorrow, "Fecha futura. VERIFIQUE"},
    };
    for (const Case& c : cases) {
        exchange::ExportForm f(*in.ctx, "exp_egr");
        f.desde = c.desde;
        f.hasta = c.hasta;
        in.ui.shown.clear();
        const bool left = f.leave(c.box);
        EXPECT_EQ(left, *c.message == '\0') << c.desde << " / " << c.hasta;
        EXPECT_EQ(in.ui.texts("status"), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.desde << " / " << c.hasta;
    }
}

TEST(ExportForm, GenerarAsksForTheRangeThenExportsTheKindShown) {
    Installation in;
    in.add("egresos", goodDischarge());
    exchange::ExportForm f(*in.ctx, "exp_egr");
    // Has to come before the dates are set, since activate empties both.
    f.activate();
    f.hasta = "30-04-2024";
    // generar returns the box to go back to, or nullopt once it has exported. A missing start date
    // ends the call at once, so just one message is shown.
    EXPECT_EQ(f.generar(), exchange::ExportForm::Box::Desde);
    EXPECT_EQ(in.ui.texts(), std::vector<std::string>{"Ingrese el rango de fechas a exportar"});
    f.desde = "01-04-2024";
    f.hasta = "";
    EXPECT_EQ(f.generar(), exchange::ExportForm::Box::Hasta);
    f.hasta = "30-04-2024";
    f.exportarDbf = true;
    in.ui.shown.clear();
    EXPECT_EQ(f.generar(), std::nullopt);
    EXPECT_EQ(in.ui.texts("open"), std::vector<std::string>{in.root + "/interfa/egresos/trama/"});
    EXPECT_EQ(dbf::Table::open(in.root + "/interfa/egresos/trama/R_PLANO.dbf").liveCount(), 1u);
}

}  // namespace

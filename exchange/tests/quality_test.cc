/*
 * Checks the monthly quality control at three depths: the verdicts and observation codes of single
 * records, the pass over a month with its workbook, and the run started from the window. The
 * record tests add rows to a demo installation, run QualityChecks over them and compare the obs
 * string, the slot verdicts and the observed flag. The month tests go through examineMonth and
 * controlMonth and look at the counts, the output folder and the temporary folder. The window
 * tests drive Evaluar on a frame and read back, in order, what the fake user interface was shown.
 * Rows and catalogue changes have to be in the tables before the pass under test is called.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/quality.h"
#include "exchange/tests/installation.h"
#include "exchange/tests/records.h"

namespace fs = std::filesystem;
using exchange_test::goodDischarge;
using exchange_test::Installation;
using exchange_test::Values;
using exchange_test::with;

namespace {

// The day of the run for the record tests. A discharge on April 15 is still accepted and one on
// April 16 is observed, so moving this date changes the expected fecegr results.
const dbf::Date kToday{2024, 4, 15};

// Examines the rows given as if the run were on `today`, in order.
std::vector<exchange::Examination> examine(Installation& in, const std::vector<Values>& rows,
                                           dbf::Date today = kToday) {
    // The rows are appended to the installation's own egresos table, so a second call on the same
    // installation would examine the earlier rows again and the results would no longer line up
    // with the rows given.
    for (const Values& v : rows) in.add("egresos", v);
    dbf::Table t = dbf::Table::open(in.data("egresos.dbf"), dbf::Access::ReadOnly);
    exchange::QualityChecks checks(*in.ctx, *t.schema(), today);
    std::vector<exchange::Examination> out;
    t.forEach([&](const dbf::RowView& r) {
        // The result is placed in the vector first and filled there. The reference from back() is
        // used within this call alone, because the next emplace_back may move the elements.
        out.emplace_back();
        checks.examine(r, out.back());
    });
    return out;
}

// A catalogue row added to a demo table.
void addRow(Installation& in, const std::string& table, const Values& v) { in.add(table, v); }

// Lays one small change at a time over a discharge that passes and compares the whole obs string,
// so a code too many fails the case just as a missing one does.
TEST(QualityChecks, EachRecordCheckWritesItsCodeInItsPlace) {
    Installation in;
    // obs is the complete text expected. Codes after renipress carry their comma in front even
    // when nothing precedes them: a wrong ups alone gives ",ups", while a wrong renipress with a
    // wrong cdist gives "renipress,cdist".
    struct Case {
        const char* what;
        Values changes;
        const char* obs;
    };
    // The unchanged record is discharged on April 4: setting the admission to d4 makes it a
    // same-day stay, and a delivery on d5 falls after the discharge.
    const dbf::Date d1{2024, 4, 1}, d4{2024, 4, 4}, d5{2024, 4, 5};
    // A code missing high in a hierarchy takes the lower ones with it: department 99 also observes
    // province and district. Ages are accepted up to 24 hours, 29 days, 11 months or 120 years, 0
    // hours and 0 years are refused, and type 9 leaves the age untested. A stay from April 1 to 15
    // must store 14, but a same-day stay is observed with 0 as well as with 1. O840 asks for two
    // or more newborns when it is in coddiag1; in coddiag2 the same two newborns are observed.
    const Case cases[] = {
        {"every field and slot passes", {}, ""},
        {"service missing from ups", {{"ups", "999999"}}, ",ups"},
        {"establishment and residence district missing",
         {{"renipress", "9999999999"}, {"cdist", "99"}}, "renipress,cdist"},
        {"establishment's department", {{"e_cdpto", "99"}}, ",e_dpto,e_prov,e_dist"},
        {"establishment's district", {{"e_cdist", "99"}}, ",e_dist"},
        {"directorate", {{"cod_disa", "99"}}, ",disa,red,mred"},
        {"micro-network", {{"cod_mred", "99"}}, ",mred"},
        {"identity card of eight characters", {{"doc_iden", "11234567"}}, ",doc_iden"},
        {"document type missing", {{"doc_iden", "X1234567"}}, ",doc_iden"},
        {"other document type, any length", {{"doc_iden", "0"}}, ""},
        {"ethnicity", {{"etnia", "77"}}, ",ET"},
        {"sex", {{"sexo", "3"}}, ",sexo"},
        {"age type missing, age not tested", {{"tipoedad", "7"}, {"edad", 500}}, ",tedad"},
        {"29 days", {{"tipoedad", "3"}, {"edad", 29}}, ""},
        {"30 days", {{"tipoedad", "3"}, {"edad", 30}}, ",edad"},
        {"24 hours", {{"tipoedad", "4"}, {"edad", 24}}, ""},
        {"0 hours", {{"tipoedad", "4"}, {"edad", 0}}, ",edad"},
        {"11 months", {{"tipoedad", "2"}, {"edad", 11}}, ""},
        {"12 months", {{"tipoedad", "2"}, {"edad", 12}}, ",edad"},
        {"120 years", {{"edad", 120}}, ""},
        {"121 years", {{"edad", 121}}, ",edad"},
        {"0 years", {{"edad", 0}}, ",edad"},
        {"age not given", {{"tipoedad", "9"}, {"edad", 999}}, ""},
        {"residence department", {{"cdpto", "99"}}, ",cdpto,cprov,cdist"},
        {"residence province", {{"cprov", "99"}}, ",cprov,cdist"},
        {"discharged on the day of the run", {{"fecing", d1}, {"fecegr", kToday}, {"totalest", 14}}, ""},
        {"discharged the day after", {{"fecing", d1}, {"fecegr", dbf::Date{2024, 4, 16}}, {"totalest", 15}},
         ",fecegr"},
        {"discharged before admission", {{"fecing", d5}, {"fecegr", d4}, {"totalest", 1}}, ",fecegr,totalest"},
        {"discharged on the admission day, stored stay 1", {{"fecing", d4}, {"totalest", 1}}, ",totalest"},
        {"stay of 0", {{"fecing", d4}, {"totalest", 0}}, ",totalest"},
        {"stay that the dates do not give", {{"totalest", 4}}, ",totalest"},
        {"no admission date", {{"fecing", dbf::Date{}}}, ",totalest"},
        {"condition", {{"condicion", "9"}}, ",condicion"},
        {"financier", {{"financia", "99"}}, ",financia"},
        {"inactive financier", {{"financia", "55"}}, ",financia"},
        {"oncology codes that exist", {{"estadio", "I"}, {"valor_t", "T1"}}, ""},
        {"stage of another group", {{"estadio", "T1"}}, ",estadio"},
        {"every oncology code wrong",
         {{"estadio", "Z"}, {"valor_t", "Z"}, {"valor_n", "Z"}, {"valor_m", "Z"}, {"tratamien", "Z"}},
         ",estadio,valor_t,valor_n,valor_m,tratamien"},
        {"inactive oncology code", {{"estadio", "Q"}}, ",estadio"},
        {"a delivery that passes",
         {{"coddiag2", "O800"}, {"prof_parto", "1"}, {"fecparto", d4}, {"rnvivo", 1}}, ""},
        {"delivery by group 3", {{"coddiag2", "O800"}, {"prof_parto", "3"}, {"fecparto", d4}, {"rnvivo", 1}},
         ",prof_parto"},
        {"group 3 without a delivery", {{"prof_parto", "3"}}, ""},
        {"delivery without its date", {{"coddiag3", "O809"}, {"prof_parto", "2"}, {"rnvivo", 1}}, ",fecparto"},
        {"delivery date after discharge",
         {{"coddiag1", "O800"}, {"prof_parto", "2"}, {"fecparto", d5}, {"rnvivo", 1}}, ",fecparto"},
        {"multiple delivery only in the second slot, two newborns",
         {{"coddiag2", "O840"}, {"prof_parto", "1"}, {"fecparto", d1}, {"rnvivo", 2}}, ",rn's"},
        {"multiple delivery first, two newborns",
         {{"coddiag1", "O840"}, {"prof_parto", "1"}, {"fecparto", d1}, {"rnvivo", 1}, {"rnmuerto", 1}}, ""},
        {"multiple delivery first, five newborns",
         {{"coddiag1", "O840"}, {"prof_parto", "1"}, {"fecparto", d1}, {"rnvivo", 5}}, ""},
        {"multiple delivery first, one newborn",
         {{"coddiag1", "O840"}, {"prof_parto", "1"}, {"fecparto", d1}, {"rnvivo", 1}}, ",rn's"},
        {"single delivery, no newborn", {{"coddiag4", "O801"}, {"prof_parto", "1"}, {"fecparto", d1}}, ",rn's"},
        {"professional unknown", {{"codpsal", "19999999901"}}, ",codpsal"},
        {"professional of another establishment", {{"renipress", "0000006201"}, {"e_cdist", "42"}}, ""},
    };
    // These two rows exist but are inactive, which makes the cases with financier 55 and stage Q
    // different from those with 99 and Z, where there is no row at all. They must be added before
    // examine builds the checks.
    addRow(in, "financia", {{"financia", "55"}, {"desfina", "INACTIVO"}, {"estado", 0}});
    addRow(in, "oncologico", {{"grupo", "E"}, {"codigo", "Q"}, {"descrip", "ANULADO"}, {"estado", "I"}});
    std::vector<Values> rows;
    for (const Case& c : cases) rows.push_back(with(goodDischarge(), c.changes));
    // The cases go through a single QualityChecks object one after another, so anything a record
    // left behind in it would show up in the case that follows.
    std::vector<exchange::Examination> got = examine(in, rows);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].obs, cases[i].obs) << cases[i].what;
        // The flag is expected exactly where obs is not empty. A verdict on a code also sets it,
        // so this line proves too that the cases with an empty obs got no verdict in any slot.
        EXPECT_EQ(got[i].observed, *cases[i].obs != '\0') << cases[i].what;
    }
}

// Fails as many checks as one record can and shows that obs is cut at 200 characters instead of
// growing past its column.
TEST(QualityChecks, EveryCheckFailedFillsTheObservationsToTheirWidth) {
    Installation in;
    // Without an identity-card row the card is observed twice; deleted rows never count.
    dbf::Table t = dbf::Table::open(in.data("tipodoc.dbf"));
    // Takes the row of document type 1 out of the catalogue by marking it deleted, which leaves
    // the record in the file. The checks must then treat the type as unknown.
    t.forEach([&](const dbf::RowView& r) {
        if (core::rtrim(r.text(0)) == "1") t.markDeleted(r.recno());
    });
    // The handle is closed here, before examine builds the checks that need this catalogue.
    t.close();
    // Starts from an empty row, not from the discharge that passes, so the stay, the delivery date
    // and the newborns are missing without being named below.
    Values bad;
    for (const char* f : {"renipress", "e_cdpto", "cod_disa", "etnia", "cdpto", "ups", "financia", "codpsal", "estadio",
                          "valor_t", "valor_n", "valor_m", "tratamien"})
        bad.push_back({f, "ZZ"});
    // The unknown tipoedad keeps the age itself from being tested, which is why the expected text
    // has tedad but no edad.
    for (const char* f : {"sexo", "tipoedad", "condicion", "prof_parto"}) bad.push_back({f, "Z"});
    // Type 1 followed by a single character: the type has no live row and the length is not that
    // of an identity card, which gives doc_iden twice.
    bad.push_back({"doc_iden", "1X"});
    // Makes the record a delivery. Without it prof_parto, fecparto and rn's would not be examined.
    bad.push_back({"coddiag1", "O800"});
    bad.push_back({"fecing", dbf::Date{2024, 4, 1}});
    // Five days after the day of the run, so fecegr is observed although the discharge follows the
    // admission.
    bad.push_back({"fecegr", dbf::Date{2024, 4, 20}});
    const std::string all =
        "renipress,e_dpto,e_prov,e_dist,disa,red,mred,doc_iden,doc_iden,ET,sexo,tedad,cdpto,cprov,cdist,fecegr,"
        "totalest,ups,condicion,financia,estadio,valor_t,valor_n,valor_m,tratamien,prof_parto,fecparto,rn's,codpsal";
    auto got = examine(in, {bad});
    ASSERT_EQ(got.size(), 1u);
    // The full list has 208 characters. The first 200 end exactly after "rn's", so the last comma
    // and codpsal are lost.
    EXPECT_EQ(got[0].obs, all.substr(0, 200));
}

// Calls verdict directly with a code, a sex, an age type and an age, to pin the limits at which
// "Sexo", "Edad" or both are given.
TEST(QualityChecks, CodeVerdictsAtTheSexAndAgeBounds) {
    Installation in;
    // TF01 admits sex 2 from 10 to 55 years and TH01 either sex from 1 to 24 hours. TB01 has a
    // lower bound alone and TC01 an upper bound alone. TI01 is inactive, and TD01 is there twice
    // with different sexes to show which row decides.
    for (const Values& v : std::vector<Values>{
             {{"codigo", "TF01"}, {"sexo", "2"}, {"E_min", "10"}, {"Te_min", "1"}, {"E_max", "55"}, {"Te_max", "1"}},
             {{"codigo", "TH01"}, {"E_min", "1"}, {"Te_min", "4"}, {"E_max", "24"}, {"Te_max", "4"}},
             {{"codigo", "TB01"}, {"E_min", "1"}, {"Te_min", "1"}},
             {{"codigo", "TC01"}, {"sexo", "1"}, {"E_max", "5"}, {"Te_max", "1"}},
             {{"codigo", "TI01"}, {"tcie", "3"}, {"estado", "I"}},
             {{"codigo", "TD01"}, {"sexo", "1"}},
             {{"codigo", "TD01"}, {"sexo", "2"}}})
        addRow(in, "cie10", v);
    // Needed for its schema only: the checks are built for a record layout, though no record is
    // examined here.
    dbf::Table t = dbf::Table::open(in.data("egresos.dbf"), dbf::Access::ReadOnly);
    exchange::QualityChecks checks(*in.ctx, *t.schema(), kToday);
    struct Case {
        const char* code;
        const char* sexo;
        const char* tipo;
        double edad;
        const char* verdict;
    };
    // Both bounds are included, and ages in another unit are converted first: 1 day is 24 hours
    // and fits TH01, 2 days are 48 and do not. Type 9 skips the age but not the sex. TB01 refuses
    // 1 year although its lower bound is 1, while TC01 accepts 90 above its upper bound of 5. TI01
    // passes in spite of its state, and the first TD01 row decides, so sex 2 fails. An unknown
    // code gets its own text whatever the sex and age, and a blank code gets none.
    const Case cases[] = {
        {"TF01", "2", "1", 30, ""},           {"TF01", "1", "1", 30, "Sexo"},
        {"TF01", "1", "1", 60, "Sexo y Edad"}, {"TF01", "2", "1", 60, "Edad"},
        {"TF01", "2", "1", 10, ""},           {"TF01", "2", "1", 55, ""},
        {"TF01", "2", "1", 9, "Edad"},        {"TF01", "2", "1", 56, "Edad"},
        {"TF01", "2", "2", 120, ""},          // 120 months are 10 years
        {"TF01", "2", "2", 119, "Edad"},      {"TF01", "2", "9", 99, ""},
        {"TF01", "1", "9", 5, "Sexo"},        {"TF01", " ", "1", 30, "Sexo"},
        {"  TF01 ", "2", "1", 30, ""},        {"TH01", "4", "4", 24, ""},
        {"TH01", "4", "4", 25, "Edad"},       {"TH01", "4", "3", 1, ""},
        {"TH01", "4", "3", 2, "Edad"},        {"TH01", "4", "4", 0, "Edad"},
        {"TB01", "1", "1", 1, "Edad"},        {"TB01", "1", "9", 1, ""},
        {"TC01", "1", "1", 90, ""},           {"TI01", "2", "1", 30, ""},
        {"TD01", "2", "1", 30, "Sexo"},       {"ZZZ9", "2", "1", 30, "No existe en Tabla"},
        {"ZZZ9", "1", "9", 0, "No existe en Tabla"}, {"     ", "1", "1", 30, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checks.verdict(c.code, c.sexo, c.tipo, c.edad), c.verdict)
            << c.code << " sexo " << c.sexo << " tipo " << c.tipo << " edad " << c.edad;
}

TEST(QualityChecks, EachSlotGetsItsVerdictAndAnyVerdictObservesTheRecord) {
    Installation in;
    // O800 sits in codcpt4 here, not in a diagnosis slot. It is judged against the sex, but it
    // does not make the record a delivery, so obs stays empty.
    auto got = examine(in, {with(goodDischarge(), {{"cemorb1", "ZZZ9"}, {"codcpt4", "O800"}, {"sexo", "1"}}),
                            with(goodDischarge(), {{"coddiag1", "N40X"}, {"ups", "999999"}})});
    ASSERT_EQ(got.size(), 2u);
    // The slots left blank are compared too. cemorb1 is slot 4 and codcpt4 slot 9, so a verdict
    // written one place off fails the test.
    std::array<std::string, 10> first{};
    first[4] = "No existe en Tabla";
    first[9] = "Sexo";
    EXPECT_EQ(got[0].verdicts, first);
    EXPECT_EQ(got[0].obs, "");
    EXPECT_TRUE(got[0].observed);
    // A code whose sex and age both fail, on a record already observed by a check.
    EXPECT_EQ(got[1].verdicts[0], "Sexo y Edad");
    // The verdicts stay in their slots and are not repeated in obs, which holds the failed check
    // alone.
    EXPECT_EQ(got[1].obs, ",ups");
}

TEST(QualityMonth, ExaminesTheLiveDischargesOfTheMonthInTableOrder) {
    Installation in;
    // The numhc of each row says why it is kept or left out. A and B must come through; the others
    // are in May, deleted, without a discharge date, or in April of another year.
    in.add("egresos", with(goodDischarge(), {{"numhc", "A"}}));
    in.add("egresos", with(goodDischarge(), {{"numhc", "MAYO"}, {"fecegr", dbf::Date{2024, 5, 1}}}));
    in.add("egresos", with(goodDischarge(), {{"numhc", "BORRADO"}}), true);
    in.add("egresos", with(goodDischarge(), {{"numhc", "SIN FECHA"}, {"fecegr", dbf::Date{}}}));
    in.add("egresos", with(goodDischarge(), {{"numhc", "ABRIL 2023"}, {"fecegr", dbf::Date{2023, 4, 4}}}));
    in.add("egresos", with(goodDischarge(), {{"numhc", "B"}, {"fecegr", dbf::Date{2024, 4, 30}}}));
    std::vector<std::string> seen;
    // The return value counts the records examined and must agree with the number of calls made to
    // the function given.
    size_t n = exchange::examineMonth(*in.ctx, 2024, "04", [&](const dbf::RowView& r, const exchange::Examination&) {
        seen.push_back(core::rtrim(r.text(r.schema().index("numhc"))));
    });
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
}

// Of the three discharges one fails a check and one has an unknown code, so both ways of being
// observed enter the count of 2.
TEST(QualityMonth, WritesTheWorkbookAndErasesTheWorkTable) {
    Installation in;
    in.add("egresos", goodDischarge());
    in.add("egresos", with(goodDischarge(), {{"ups", "999999"}}));
    in.add("egresos", with(goodDischarge(), {{"coddiag2", "ZZZ9"}}));
    const exchange::Period p = Installation::period(2024, "04", false);
    for (int run = 0; run < 2; ++run) {   // the second run replaces the workbook without asking
        exchange::QualityResult r = exchange::controlMonth(*in.ctx, p);
        ASSERT_TRUE(r.written) << r.message;
        EXPECT_EQ(r.workbook, "CC_EGR202404.xls");
        EXPECT_EQ(r.examined, 3u);
        EXPECT_EQ(r.observed, 2u);
        EXPECT_TRUE(fs::exists(in.dischargeOut() + "CC_EGR202404.xls"));
        EXPECT_EQ(fs::path(r.folder), fs::path(in.dischargeOut()));
        // Names each file left behind without stopping, so one failure shows everything the run
        // did not erase.
        for (const auto& e : fs::directory_iterator(in.root + "/Temp"))
            ADD_FAILURE() << "left in the temporary folder: " << e.path();
    }
}

// A run killed at any moment leaves its work table and unfinished workbook only until a
// later run: the next name any pass takes in Temp/ removes the one, the next run in the
// output folder the other.
TEST(QualityMonth, WhatAKilledRunLeftGoesWithTheNextRuns) {
    Installation in;
    in.add("egresos", goodDischarge());
    const exchange::Period p = Installation::period(2024, "04", false);
    // The first function is the pass that gets killed, the second looks at what is left each time.
    // An ASSERT inside the second ends that call alone, not the test.
    const int kills = exchange_test::killedAtEachRename([&] { exchange::controlMonth(*in.ctx, p); }, [&](bool died) {
        // Taking a new temporary name is what clears the dead run's work table, so the folder must
        // be empty before the control is run again.
        shell::NomArchTmp(*in.ctx);
        EXPECT_TRUE(fs::is_empty(in.root + "/Temp"));
        // After a kill the workbook may be missing or half made, so the control is repeated before
        // the folder is compared. The pass that was not killed must have left the workbook by
        // itself.
        if (died) ASSERT_TRUE(exchange::controlMonth(*in.ctx, p).written);
        EXPECT_EQ(exchange_test::namesIn(in.dischargeOut()), std::vector<std::string>{"CC_EGR202404.xls"});
        EXPECT_TRUE(fs::is_empty(in.root + "/Temp"));
    });
    // A change in the number of renames that controlMonth makes has to be matched here.
    EXPECT_EQ(kills, 3);   // the work table made and filled, the workbook
}

TEST(QualityMonth, AMonthWithoutDischargesStillWritesTheHeadings) {
    Installation in;
    exchange::QualityResult r = exchange::controlMonth(*in.ctx, Installation::period(2024, "02", false));
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.examined, 0u);
    EXPECT_TRUE(fs::exists(in.dischargeOut() + "CC_EGR202402.xls"));
    // With nothing observed the message has no percentage, so the 0 records examined are not used
    // as a divisor.
    exchange::ClosingMessage m = exchange::closingMessage(r);
    EXPECT_EQ(m.text, "Proceso concluido satisfactoriamente.\r\r(0 registros observados)");
    EXPECT_EQ(m.icon, core::Icon::Information);
}

TEST(QualityMonth, AMissingOutputFolderWritesNothing) {
    Installation in;
    in.add("egresos", goodDischarge());
    fs::remove_all(in.dischargeOut());
    exchange::QualityResult r = exchange::controlMonth(*in.ctx, Installation::period(2024, "04", false));
    EXPECT_FALSE(r.written);
    // The message gives the folder as the operator knows it, on drive C:, not the directory the
    // test installation really uses.
    EXPECT_EQ(r.message, "No existe la carpeta C:\\vak_app\\interfa\\egresos\\output\\; no se generó el archivo de "
                         "observaciones. VERIFIQUE");
    EXPECT_TRUE(fs::is_empty(in.root + "/Temp"));
}

// The share is observed / examined in percent, with halves going up: 1 of 8 is 12.5 and gives 13,
// 1 of 200 is 0.5 and gives 1, 1 of 201 is just under 0.5 and gives 0. Even at 0% the text is the
// one for observed records, because the count decides and not the share.
TEST(QualityMonth, TheClosingMessageGivesTheCountAndTheShareRoundedHalfUp) {
    struct Case {
        size_t observed, examined;
        const char* share;
    };
    for (const Case& c : {Case{1, 3, "33"}, Case{2, 3, "67"}, Case{3, 3, "100"}, Case{1, 8, "13"}, Case{1, 200, "1"},
                          Case{1, 201, "0"}}) {
        exchange::QualityResult r;
        r.workbook = "CC_EGR201603.xls";
        r.observed = c.observed;
        r.examined = c.examined;
        exchange::ClosingMessage m = exchange::closingMessage(r);
        EXPECT_EQ(m.text, "Proceso concluido con REGISTROS OBSERVADOS.\r\rSe tiene " + std::to_string(c.observed) +
                              " registros observados, lo que representa al " + c.share +
                              "% de la información revisada.\rVerifique los campos OBS y Estado del archivo: "
                              "CC_EGR201603.xls");
        EXPECT_EQ(m.title, "Aplicativo VAKO - Control de Calidad");
        EXPECT_EQ(m.icon, core::Icon::Exclamation);
    }
}

// The run on the window's frame, with the shared set holding an entry form's tables.
struct QualityWindow {
    // Must be declared before the frame, whose initializer already uses the installation's
    // context.
    Installation in;
    exchange::Frame frame{*in.ctx, exchange::qualityParams()};
    QualityWindow() {
        // The installation is configured before open, so the frame opens on an establishment with
        // 2024 data.
        in.configure("1", "23", "01", "01", "0000006213", 2024);
        frame.open();
        frame.setYear(2024);
        // Months count from 0, so 3 is April; -1 leaves no month chosen.
        frame.chooseMonth(3);
    }
};

TEST(QualityRun, EvaluarShowsTheClosingMessageAndOpensTheFolderWritten) {
    QualityWindow r;
    r.in.add("egresos", goodDischarge());
    r.in.add("egresos", with(goodDischarge(), {{"ups", "999999"}}));
    r.in.add("egresos", goodDischarge());
    // Stand for the tables another window has open. The control needs the same ones and must
    // neither fail because of them nor close them.
    r.in.ctx->tables.opendbf("egresos");
    r.in.ctx->tables.opendbf("cie10");
    r.in.ctx->tables.opendbf("ups");
    const size_t held = r.in.ctx->tables.openCount();
    // Drops what opening the frame may have shown, so that shown[0] below is the first thing the
    // run itself shows.
    r.in.ui.shown.clear();
    exchange::Evaluar(r.frame, true);
    ASSERT_EQ(r.in.ui.texts("message").size(), 1u);
    EXPECT_EQ(r.in.ui.shown[0].title, "Aplicativo VAKO - Control de Calidad");
    EXPECT_NE(r.in.ui.texts("message")[0].find("Se tiene 1 registros observados, lo que representa al 33%"),
              std::string::npos);
    EXPECT_EQ(r.in.ui.texts("open"), std::vector<std::string>{r.in.dischargeOut()});
    // When the folder opens there is no status line after it; the second run, with openSucceeds
    // off, ends in one.
    EXPECT_FALSE(r.in.ui.shown.back().kind == "status");
    // A folder that no program opens is named in the status line.
    r.in.ui.openSucceeds = false;
    exchange::Evaluar(r.frame, true);
    EXPECT_EQ(r.in.ui.shown.back().kind, "status");
    EXPECT_EQ(r.in.ui.shown.back().text, "No se pudo abrir la carpeta " + r.in.dischargeOut());
    // The tables another window holds stay open, and the run may be repeated.
    EXPECT_EQ(r.in.ctx->tables.openCount(), held);
    EXPECT_TRUE(r.in.ctx->tables.isOpen("egresos") && r.in.ctx->tables.isOpen("cie10"));
    EXPECT_TRUE(r.frame.enabled.year && r.frame.enabled.action);
}

// Two things are wrong at once, no month and a missing cie10.dbf. Both texts are expected, the
// month first, and no workbook may be written.
TEST(QualityRun, TheStartOfRunChecksComeFirst) {
    QualityWindow r;
    r.frame.chooseMonth(-1);
    fs::remove(r.in.data("cie10.dbf"));
    r.in.ui.shown.clear();
    exchange::Evaluar(r.frame, true);
    EXPECT_EQ(r.in.ui.texts(), (std::vector<std::string>{"Seleccione el MES de proceso. VERIFIQUE",
                                                         "No existe el archivo cie10.dbf"}));
    EXPECT_FALSE(fs::exists(r.in.dischargeOut() + "CC_EGR202404.xls"));
}

TEST(QualityRun, EmergenciesAreNotExamined) {
    QualityWindow r;
    r.in.ui.shown.clear();
    // The second argument is the option chosen: true for discharges, false for emergencies. The
    // month is valid here, so the option alone stops the run.
    exchange::Evaluar(r.frame, false);
    EXPECT_EQ(r.in.ui.texts("message"),
              std::vector<std::string>{"El Control de Calidad examina los EGRESOS del mes: seleccione la opción "
                                       "\"Egresos\"."});
    EXPECT_TRUE(fs::is_empty(r.in.dischargeOut()));
}

// With other windows present egresos must stay open after close, and without them it must be
// closed, so the expected value is `others` itself.
TEST(QualityRun, SalirClosesEveryTableOnlyWhenNoOtherWindowHoldsThem) {
    for (bool others : {true, false}) {
        QualityWindow r;
        r.frame.othersHoldTables = [others] { return others; };
        r.in.ctx->tables.opendbf("egresos");
        r.frame.close();
        EXPECT_EQ(r.in.ctx->tables.isOpen("egresos"), others);
    }
}

}  // namespace

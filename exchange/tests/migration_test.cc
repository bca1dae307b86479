/*
 * Runs the discharge and emergency migrations against test installations and checks what they
 * leave on disk. A Legacy fixture holds an installation with one extra establishment; a test
 * writes legacy tables into its data folder, calls the migration with the fixture's folders, and
 * reads back the import table, the result counts and the _OK copy. Base rows come from discharge()
 * and emergency(), so a test spells out just the columns it changes. Expected rows are found by
 * position, which makes the order of the legacy rows part of the expectations.
 */
#include "exchange/migration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/dates.h"
#include "core/tests/progress_lines.h"
#include "exchange/script_files.h"
#include "exchange/tests/installation.h"
#include "shell/revision.h"

namespace fs = std::filesystem;
using exchange_test::Installation;

namespace {

using exchange_test::Values;

dbf::Date d(int y, int m, int day) { return {y, m, day}; }

// The legacy discharge table of the earlier system, with the columns the migration reads.
std::vector<dbf::Field> legacyDischargeFields() {
    using F = dbf::Field;
    // The order counts: fecing must stay at index 8, because the missing-column case below erases
    // the field at begin() + 8 and expects the message to name fecing.
    std::vector<F> f = {F::character("renipress", 10), F::character("numhc", 15), F::character("nomb", 60),
                        F::character("apell", 50), F::character("sexo", 1), F::numeric("edad", 3),
                        F::character("tipoedad", 1), F::character("ubigeo", 6), F::date("fecing"), F::date("fecegr"),
                        F::numeric("totalest", 4), F::character("ups", 2), F::character("condicion", 1),
                        F::character("financia", 2)};
    // Six characters hold a dotted code such as J18.91, one more than the import column takes; the
    // test of cut values depends on this width.
    for (const char* c : {"coddiag1", "coddiag2", "coddiag3", "coddiag4", "cemorb1", "cemorb2", "codcpt1", "codcpt2",
                          "codcpt3", "codcpt4"})
        f.push_back(F::character(c, 6));
    for (const char* c : {"estadio", "valor_t", "valor_n", "valor_m", "tratamien"}) f.push_back(F::character(c, 3));
    f.push_back(F::character("prof_parto", 1));
    f.push_back(F::numeric("rnvivo", 1));
    f.push_back(F::numeric("rnmuerto", 1));
    f.push_back(F::character("codpsal", 11));
    return f;
}

std::vector<dbf::Field> legacyEmergencyFields() {
    using F = dbf::Field;
    // em_fecha is ten characters of day/month/year text while the other dates are true date
    // fields. em_codest is a number, so the establishment code arrives without leading zeros and
    // still has to match 0000000123 in the master.
    return {F::numeric("em_codest", 10),   F::character("em_fecha", 10),  F::character("em_horate", 5),
            F::character("em_registr", 15), F::character("em_tipopac", 1), F::character("em_sexo", 1),
            F::numeric("em_edad", 3),       F::character("em_tedad", 1),   F::character("em_apenom", 80),
            F::character("em_direcci", 100), F::character("em_residen", 6), F::character("em_procede", 6),
            F::character("em_acompa", 50),  F::character("em_motivo", 2),  F::character("em_servici", 2),
            F::character("em_diagp", 6),    F::character("em_diags", 6),   F::character("em_condeg", 1),
            F::date("em_ofechsa"),          F::character("em_obshsa", 5),  F::character("em_destino", 2),
            F::character("em_referid", 10), F::character("em_medico", 11), F::numeric("em_observ", 1),
            F::date("em_ofechin"),          F::character("em_obshin", 5),  F::character("em_ocama", 10),
            F::character("em_omedico", 11), F::character("em_ocdx", 6),    F::date("em_fechare")};
}

// Ties an installation to one known establishment, whose values the tests look for again in the
// migrated rows: estcdisa 23, estcred 01 and estcmicred 02 come back as cod_disa, cod_red and
// cod_mred, and estcdpto 15, estcprov 01 and estcdist 42 join into e_ubig 150142.
struct Legacy {
    Installation in;

    Legacy() {
        // An establishment whose legacy code is 123.
        in.add("kabmesta", {{"estcests", "0000000123"}, {"esttdscl", "PUESTO 123"}, {"estcdisa", "23"},
                            {"estcred", "01"}, {"estcmicred", "02"}, {"estcdpto", "15"}, {"estcprov", "01"},
                            {"estcdist", "42"}, {"estccat", "I-4"}});
    }

    // Replaces a legacy table whole. A file with the same name in another letter case goes first,
    // since on a case-sensitive file system both spellings would stay side by side. Columns that a
    // row does not name keep the value of the blank record, and a call with no rows leaves a table
    // with a structure and no records.
    void legacyTable(const std::string& name, const std::vector<dbf::Field>& fields, const std::vector<Values>& rows) {
        for (const auto& e : fs::directory_iterator(in.data()))
            if (core::upper(e.path().filename().string()) == core::upper(name + ".dbf")) fs::remove(e.path());
        dbf::Table t = dbf::Table::create(in.data(name + ".dbf"), fields, dbf::Format::DBase3);
        for (const Values& v : rows) {
            dbf::Record r = t.blankRecord();
            for (const auto& [k, val] : v) r[k] = val;
            t.append(r);
        }
    }

    void discharges(const std::vector<Values>& rows) { legacyTable("egresosXXX", legacyDischargeFields(), rows); }
    void emergencies(const std::vector<Values>& rows) { legacyTable("EMERGENCIASXXX", legacyEmergencyFields(), rows); }

    std::vector<dbf::Record> imported(const std::string& table) { return in.rows(table); }
};

// A complete legacy discharge for establishment 123, admitted on 1 March and discharged on 4 March
// 2016; entries in `more` take the place of the base values. The diagnosis is written j18.9, in
// lower case and with its dot, so a row that keeps it also exercises the code cleaning.
Values discharge(const Values& more) {
    return exchange_test::with({{"renipress", "123"}, {"numhc", "HC1"}, {"nomb", "JUAN"}, {"apell", "PEREZ"},
                                {"sexo", "1"}, {"edad", 40}, {"tipoedad", "1"}, {"ubigeo", "150132"},
                                {"fecing", d(2016, 3, 1)}, {"fecegr", d(2016, 3, 4)}, {"ups", "21"},
                                {"condicion", "V"}, {"financia", "1"}, {"coddiag1", "j18.9"}},
                               more);
}

// Character columns have a fixed width, so trailing blanks are removed before a comparison with a
// plain literal.
std::string text(const dbf::Record& r, const char* column) { return core::rtrim(r.text(column)); }

}  // namespace

TEST(LegacyKeys, EstablishmentKeyAndNameSplit) {
    // The key is ten characters: blanks around the code go, a shorter code gets zeros on the left,
    // and of a longer one the last ten characters stay, so 123456789012 gives 3456789012. An empty
    // code gives ten zeros, not an empty key.
    const std::pair<const char*, const char*> keys[] = {
        {"123", "0000000123"}, {" 6213 ", "0000006213"}, {"0000006213", "0000006213"}, {"123456789012", "3456789012"},
        {"", "0000000000"}};
    for (const auto& [code, key] : keys) EXPECT_EQ(exchange::legacyEstablishmentKey(code), key) << code;
    // The first two words are taken as surnames and the rest as given names, with no regard for
    // compound surnames: DE LA CRUZ ANA is cut after DE LA. With two words or fewer nothing is
    // left for the given names.
    const std::tuple<const char*, const char*, const char*> names[] = {
        {"PEREZ GARCIA JUAN CARLOS", "PEREZ GARCIA", "JUAN CARLOS"},
        {"PEREZ JUAN", "PEREZ JUAN", ""},
        {"PEREZ JUAN   ", "PEREZ JUAN", ""},
        {"PEREZ", "PEREZ", ""},
        {"DE LA CRUZ ANA", "DE LA", "CRUZ ANA"},
        {"", "", ""},
    };
    for (const auto& [apenom, apell, nomb] : names) {
        std::string a, n;
        exchange::splitLegacyName(apenom, a, n);
        EXPECT_EQ(a, apell) << apenom;
        EXPECT_EQ(n, nomb) << apenom;
    }
}

// The second legacy row is dropped for its unknown establishment, so the rows after it move up by
// one: import row 0 is the first legacy row, but import row 5 is the W19 row, written seventh.
TEST(MigraEgr, MapsJoinsAndCleansTheLegacyDischarges) {
    Legacy l;
    // A row of the old import table, deleted or not, does not survive a run.
    l.in.add("egresos_imp", {{"renipress", "OLD"}});
    l.in.add("egresos_imp", {{"renipress", "OLDDEL"}}, true);
    // In the W19 row cemorb1 already holds X59X, so W19 stays in coddiag1 and counts as a move
    // left; its Z38.0 finds codcpt2 empty, moves there as Z380 and leaves coddiag2 empty. The last
    // row has 99203 in codcpt1, so its Z38 stays in coddiag1 and makes the second move left.
    l.discharges({
        discharge({}),
        discharge({{"renipress", "999"}}),   // no such establishment: not migrated
        discharge({{"ups", "19"}, {"edad", 18}}),
        discharge({{"ups", "19"}, {"edad", 17}, {"financia", "9"}}),
        discharge({{"ups", "19"}, {"tipoedad", "2"}, {"financia", "10"}}),
        discharge({{"ups", "19"}, {"tipoedad", "9"}, {"condicion", "F"}}),
        discharge({{"coddiag1", "W19"}, {"coddiag2", "Z38.0"}, {"cemorb1", "X59X"}}),
        discharge({{"coddiag1", "a09"}, {"coddiag2", "K35.9"}, {"coddiag3", "N18.0"}, {"coddiag4", "i48"},
                   {"codcpt1", "z012"}}),
        discharge({{"fecing", d(2016, 3, 4)}}),
        discharge({{"fecing", dbf::Date{}}, {"fecegr", d(2016, 3, 10)}, {"totalest", 4}}),
        discharge({{"coddiag1", "Z38"}, {"codcpt1", "99203"}}),
    });
    exchange::MigrationResult r = exchange::_migra_egr(l.in.ctx->folders);
    // The counts must add up: 11 rows read are 10 migrated plus 1 without an establishment.
    EXPECT_EQ(r.legacyRows, 11u);
    EXPECT_EQ(r.migrated, 10u);
    EXPECT_EQ(r.withoutEstablishment, 1u);
    EXPECT_EQ(r.movesLeft, 2u);   // the W and Z codes whose slots were taken
    std::vector<dbf::Record> rows = l.imported("egresos_imp");
    ASSERT_EQ(rows.size(), 10u);

    // The first number of each entry is the import row. e_cdist 42 comes from the master, while
    // cdist 32 comes from the row's own ubigeo 150132. For ups 19 the age decides: 18 with
    // tipoedad 1 gives 241800, 17 gives 242500, and so does 40 with tipoedad 2; with tipoedad 9
    // the code stays 19. Legacy financia 1 becomes 02, while 9 and 10 both become 10.
    exchange_test::expectTexts(rows, {
        {0, "renipress", "0000000123"}, {0, "e_ubig", "150142"}, {0, "e_cdist", "42"}, {0, "cod_disa", "23"},
        {0, "cod_red", "01"}, {0, "cod_mred", "02"}, {0, "doc_iden", "0"}, {0, "etnia", "80"}, {0, "cdpto", "15"},
        {0, "cprov", "01"}, {0, "cdist", "32"},
        {0, "ups", "240100"},   // "21", never "240600"
        {0, "financia", "02"}, {0, "condicion", "1"}, {0, "coddiag1", "J189"},
        {1, "ups", "241800"}, {1, "financia", "02"}, {1, "condicion", "1"},
        {2, "ups", "242500"}, {2, "financia", "10"},
        {3, "ups", "242500"}, {3, "financia", "10"},
        {4, "ups", "19"}, {4, "condicion", "5"},
        // External cause and factor code moves: into their empty slots only.
        {5, "coddiag1", "W19X"}, {5, "cemorb1", "X59X"}, {5, "coddiag2", ""}, {5, "codcpt2", "Z380"},
        {6, "coddiag1", "A090"}, {6, "coddiag2", "K358"}, {6, "coddiag3", "N189"}, {6, "coddiag4", "I480"},
        {6, "codcpt1", "Z012"},
        {9, "coddiag1", "Z38X"}, {9, "codcpt1", "99203"},
    });
    // The legacy row gives no totalest, so the number is worked out from the dates: 4 March less 1
    // March is 3 days.
    EXPECT_EQ(rows[0].number("totalest"), 3);
    EXPECT_EQ(rows[0].number("estado"), 4);
    EXPECT_TRUE(rows[0]["fecparto"].date().empty());
    // The registration date is the day of the run, unlike in the emergency migration, which keeps
    // the legacy row's date.
    EXPECT_EQ(rows[0]["fechareg"].dateTime().date, core::today());
    // A plain subtraction of the dates would give 0 here.
    EXPECT_EQ(rows[7].number("totalest"), 1);   // admitted and discharged the same day
    // Without an admission date, it is counted back from the discharge: 10 March less the 4 days
    // of totalest is 6 March.
    EXPECT_EQ(rows[8]["fecing"].date(), d(2016, 3, 6));

    // The dBase III copy beside it: the same rows, the registration time as text.
    const std::string ok = l.in.data("egresos_OK.dbf");
    // An ASSERT, because the checks after it open this path and mean nothing if the result names
    // another file.
    ASSERT_EQ(r.resultFile, ok);
    dbf::Table copy = dbf::Table::open(ok, dbf::Access::ReadOnly);
    EXPECT_EQ(copy.format(), dbf::Format::DBase3);
    EXPECT_EQ(copy.fields().size(), 48u);
    // dBase III has no date-time field type, so the column cannot keep the type it has in the
    // import table.
    EXPECT_EQ(copy.field("fechareg").type, dbf::FieldType::Character);
    std::vector<dbf::Record> copied = copy.readAll();
    ASSERT_EQ(copied.size(), rows.size());
    // K358 in place of the legacy K35.9 shows that the copy holds the cleaned codes.
    EXPECT_EQ(text(copied[6], "coddiag2"), "K358");
    // No table named after the establishment's legacy code may stay in the data folder.
    EXPECT_FALSE(fs::exists(l.in.data("123.dbf")));
}

// The second run starts again from the legacy table and replaces what the first one wrote, so
// neither the rows nor the moved w19 code can pile up.
TEST(MigraEgr, ARunAgainGivesTheSameRows) {
    Legacy l;
    l.discharges({discharge({}), discharge({{"numhc", "HC2"}, {"coddiag1", "w19"}})});
    exchange::_migra_egr(l.in.ctx->folders);
    std::vector<std::string> first;
    for (const dbf::Record& r : l.imported("egresos_imp")) first.push_back(exchange_test::canonical(r));
    exchange::_migra_egr(l.in.ctx->folders);
    std::vector<std::string> second;
    for (const dbf::Record& r : l.imported("egresos_imp")) second.push_back(exchange_test::canonical(r));
    EXPECT_EQ(first, second);
    // Two records, not four: the copy is written anew and not added to.
    EXPECT_EQ(dbf::Table::open(l.in.data("egresos_OK.dbf")).readAll().size(), 2u);
}

// Each case starts from a good installation and breaks one thing. The run must throw with a
// message that names the trouble, and must do so before it changes the import table or creates the
// copy; the KEPT row is the witness.
TEST(MigraEgr, StopsWithAMessageAndWritesNothing) {
    struct Case {
        std::string name;
        // Runs after the KEPT row and a valid legacy table are in place, so it can remove or
        // overwrite either.
        std::function<void(Legacy&)> spoil;
        // Looked for inside what(), so a case may give a fragment, as the damaged table does with
        // its file name.
        std::string message;
    };
    const Case cases[] = {
        {"no legacy table", [](Legacy& l) { fs::remove(l.in.data("egresosXXX.dbf")); },
         "No existe el archivo egresosXXX.dbf"},
        {"a column missing",
         [](Legacy& l) {
             auto f = legacyDischargeFields();
             f.erase(f.begin() + 8);   // fecing
             // The table is rebuilt without fecing and without rows, so the missing column has to
             // be found from the structure and not from a record.
             l.legacyTable("egresosXXX", f, {});
         },
         "La tabla egresosXXX no tiene el campo fecing; no se escribió nada."},
        {"damaged legacy table",
         [](Legacy& l) { std::ofstream(l.in.data("egresosXXX.dbf"), std::ios::trunc) << "no es una tabla"; },
         "egresosXXX.dbf"},
        {"no master", [](Legacy& l) { fs::remove(l.in.data("kabmesta.dbf")); }, "No existe el archivo kabmesta.dbf"},
        {"import lacks a column",
         [](Legacy& l) {
             // This narrow table takes the place of the egresos_imp already there. It gets a KEPT
             // row of its own because the one added before is lost with the old table, and the
             // checks after the run are the same for all cases.
             dbf::Table t = dbf::Table::create(l.in.data("egresos_imp.dbf"), {dbf::Field::character("renipress", 10)});
             dbf::Record r = t.blankRecord();
             r["renipress"] = "KEPT";
             t.append(r);
         },
         "La tabla egresos_imp no tiene el campo e_ubig; no se escribió nada."},
    };
    for (const Case& c : cases) {
        Legacy l;
        l.in.add("egresos_imp", {{"renipress", "KEPT"}});
        l.discharges({discharge({})});
        c.spoil(l);
        try {
            exchange::_migra_egr(l.in.ctx->folders);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure and goes on,
            // so the checks on the files below still run.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        std::vector<dbf::Record> kept = l.imported("egresos_imp");
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(text(kept[0], "renipress"), "KEPT") << c.name;
        EXPECT_FALSE(fs::exists(l.in.data("egresos_OK.dbf"))) << c.name;
    }
}

// A second handle keeps the import table open during the whole run. The migration must give up
// with dbf::Error before it writes the copy, and the KEPT row must still be there.
TEST(MigraEgr, AnImportTableHeldElsewhereIsLeftAlone) {
    Legacy l;
    l.in.add("egresos_imp", {{"renipress", "KEPT"}});
    l.discharges({discharge({})});
    dbf::Table held = dbf::Table::open(l.in.data("egresos_imp.dbf"));
    EXPECT_THROW(exchange::_migra_egr(l.in.ctx->folders), dbf::Error);
    // Closed first, so that this handle cannot get in the way of the read below.
    held.close();
    EXPECT_EQ(l.imported("egresos_imp").size(), 1u);
    EXPECT_FALSE(fs::exists(l.in.data("egresos_OK.dbf")));
}

// The legacy nomb column is 60 wide, so 55 letters are stored whole there and lose 5 on the way
// into the import column. J18.91 is cut to J18.9 before its dot is removed; the order matters,
// because cleaning first would give J1891, which has five characters, fits and would not be
// counted.
TEST(MigraEgr, LegacyValuesThatDoNotFitAreCutAndCounted) {
    Legacy l;
    l.discharges({discharge({{"nomb", std::string(55, 'A')}, {"coddiag1", "J18.91"}})});
    exchange::MigrationResult r = exchange::_migra_egr(l.in.ctx->folders);
    // unfit counts the cut values by column name. at() throws for a column that was not counted,
    // which fails the test as well.
    EXPECT_EQ(r.unfit.at("nomb"), 1u);
    EXPECT_EQ(r.unfit.at("coddiag1"), 1u);   // "J18.9" of "J18.91", then cleaned
    std::vector<dbf::Record> rows = l.imported("egresos_imp");
    EXPECT_EQ(text(rows[0], "nomb"), std::string(50, 'A'));
    EXPECT_EQ(text(rows[0], "coddiag1"), "J189");
}

namespace {

// A complete legacy emergency for establishment 123: attended on 1 March 2016, in observation from
// 2 March, out on 3 March. The three dates differ, so a result worked out from the wrong one
// shows.
Values emergency(const Values& more) {
    Values v = {{"em_codest", 123},         {"em_fecha", "01/03/2016"}, {"em_horate", "08:30"},
                {"em_registr", "HC9"},      {"em_tipopac", "2"},        {"em_sexo", "2"},
                {"em_edad", 30},            {"em_tedad", "1"},          {"em_apenom", "PEREZ GARCIA JUAN CARLOS"},
                {"em_motivo", "1"},         {"em_servici", "14"},       {"em_diagp", "j18.9"},
                {"em_diags", "I10"},        {"em_condeg", "2"},         {"em_ofechsa", d(2016, 3, 3)},
                {"em_obshsa", "10:00"},     {"em_destino", "4"},        {"em_ofechin", d(2016, 3, 2)},
                {"em_observ", 1},           {"em_ocdx", "k35.9"},       {"em_fechare", d(2016, 3, 3)}};
    return exchange_test::with(v, more);
}

}  // namespace

// The unknown establishment comes last here, so import rows and legacy rows share their numbers.
TEST(MigraEme, MapsJoinsAndCleansTheLegacyEmergencies) {
    Legacy l;
    l.emergencies({
        emergency({}),
        emergency({{"em_servici", "23"}, {"em_motivo", "3"}, {"em_destino", "3"}, {"em_apenom", "PEREZ JUAN"},
                   {"em_condeg", "1"}, {"em_fechare", d(2015, 12, 31)}}),
        emergency({{"em_servici", "41"}, {"em_motivo", ""}, {"em_diagp", "w19"}, {"em_diags", "Z38.0"}}),
        emergency({{"em_servici", "42"}, {"em_motivo", "9"}, {"em_destino", "6"}, {"em_tipopac", "9"}}),
        emergency({{"em_codest", 999}}),
    });
    exchange::MigrationResult r = exchange::_migra_eme(l.in.ctx->folders);
    EXPECT_EQ(r.migrated, 4u);
    EXPECT_EQ(r.withoutEstablishment, 1u);
    EXPECT_TRUE(r.unfit.empty());
    std::vector<dbf::Record> rows = l.imported("emergencias_imp");
    ASSERT_EQ(rows.size(), 4u);
    // Different legacy codes may share one new code: em_destino 4 and 3 both give 03, em_servici
    // 41 and 42 both give 230102, and an empty em_motivo gives 00 just as 9 does. A
    // three-character diagnosis is filled with X, so I10 becomes I10X. Z38.0 moves from the second
    // diagnosis to codcpt2 as Z380, and coddiag2 ends empty.
    exchange_test::expectTexts(rows, {
        {0, "renipress", "0000000123"}, {0, "e_ubig", "150142"}, {0, "cod_mred", "02"}, {0, "horate", "08:30"},
        {0, "numhc", "HC9"}, {0, "apell", "PEREZ GARCIA"}, {0, "nomb", "JUAN CARLOS"}, {0, "doc_iden", "0"},
        {0, "adoc_iden", "0"}, {0, "etnia", "80"},
        {0, "ups", "230111"},   // not "250603"
        {0, "financia", "03"}, {0, "motaten", "04"}, {0, "destino", "03"}, {0, "condicion", "5"},
        {0, "coddiag1", "J189"}, {0, "coddiag2", "I10X"},
        {0, "ocoddiag1", "k35.9"},   // observation diagnoses are left as they came
        {0, "ohoregr", "10:00"},
        {1, "ups", "241100"},
        {1, "motaten", "01"},   // legacy 3: not "04"
        {1, "destino", "03"}, {1, "apell", "PEREZ JUAN"}, {1, "nomb", ""}, {1, "condicion", "1"},
        {2, "ups", "230102"}, {2, "motaten", "00"},
        {2, "coddiag1", "W19X"},   // no external-cause move for emergencies
        {2, "coddiag2", ""}, {2, "codcpt2", "Z380"},
        {3, "ups", "230102"}, {3, "motaten", "00"}, {3, "destino", "05"}, {3, "financia", "10"},
        {0, "coddiag3", ""}, {0, "tipdiag1", ""}, {0, "prioridad", ""},
    });
    const dbf::Record& a = rows[0];
    EXPECT_EQ(a["fecate"].date(), d(2016, 3, 1));   // a legacy date held as day/month/year text
    EXPECT_EQ(a["fecegr"].date(), d(2016, 3, 3));
    EXPECT_EQ(a["ofecing"].date(), d(2016, 3, 2));
    // 3 March less 1 March gives 2; counted from the start of observation on 2 March it would be
    // 1.
    EXPECT_EQ(a.number("totalest"), 2);   // attention to discharge, not observation to discharge
    EXPECT_EQ(a.number("observ"), 1);
    EXPECT_EQ(a.number("estado"), 4);
    // The registration time is the legacy row's, not the run's.
    EXPECT_EQ(a["fechareg"].dateTime(), (dbf::DateTime{d(2016, 3, 3), 0}));
    // This row's em_fechare lies before its own attention date, so no other date of the row could
    // give this value by chance.
    EXPECT_EQ(rows[1]["fechareg"].dateTime(), (dbf::DateTime{d(2015, 12, 31), 0}));

    dbf::Table copy = dbf::Table::open(l.in.data("EMERGENCIAS_OK.dbf"), dbf::Access::ReadOnly);
    EXPECT_EQ(copy.format(), dbf::Format::DBase3);
    EXPECT_EQ(copy.fields().size(), 57u);
    EXPECT_EQ(copy.readAll().size(), 4u);
}

namespace {

using Lines = core_test::ProgressLines;

}  // namespace

// A long migration says how far it is while it runs, and the line goes at its end.
TEST(MigraEgr, ALongRunSaysHowFarItIs) {
    Legacy l;
    const size_t rows = 20000;   // long enough to be told: the first line waits a quarter of a second
    {
        // Filled by one appendAll of copies of a single record, where legacyTable() would append
        // 20,000 times. The block ends the life of the table object before the migration opens the
        // file.
        dbf::Table t = dbf::Table::create(l.in.data("egresosXXX.dbf"), legacyDischargeFields(), dbf::Format::DBase3);
        dbf::Record r = t.blankRecord();
        for (const auto& [k, val] : discharge({})) r[k] = val;
        std::vector<dbf::Record> batch(rows, r);
        t.appendAll(batch);
    }
    Lines to;
    exchange::MigrationResult r = exchange::_migra_egr(l.in.ctx->folders, &to);
    EXPECT_EQ(r.migrated, rows);
    // With no lines at all the loop below would not run, and its checks would pass without having
    // seen anything.
    ASSERT_FALSE(to.shown.empty());
    size_t before = 0;
    for (const std::string& line : to.shown) {
        std::smatch m;
        // The count is one to three digits followed by groups of three after commas: 4,500 matches
        // and 4500 does not.
        ASSERT_TRUE(std::regex_match(line, m, std::regex("Migrando ([0-9]{1,3}(,[0-9]{3})*) de 20,000 registros")))
            << line;
        std::string digits = m[1];
        // stoul stops at the first character that is not a digit, so 4,500 with its comma would be
        // read as 4.
        std::erase(digits, ',');
        const size_t done = std::stoul(digits);
        // The counts must rise strictly from 0, so a line that repeats the one before it, or that
        // reports 0, fails.
        EXPECT_GT(done, before) << line;
        EXPECT_LE(done, rows) << line;
        before = done;
    }
    // One clear for the whole run, not one for each line shown.
    EXPECT_EQ(to.cleared, 1);
}

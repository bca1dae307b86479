/*
 * Runs the schema upgrade and the first-start maintenance on small root folders and compares the
 * tables before and after. `upgradeSchema` adds, widens and drops columns; `reindexa` cleans the
 * discharges, patches the establishment master, rebuilds the hierarchy tables from it and writes
 * the index files. Both are run a second time on their own result, which must then stay as it is.
 * The last test covers `ExisteCampo`, the column check by alias.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "core/dates.h"
#include "core/text.h"
#include "dbf/index.h"
#include "shell/maintenance.h"
#include "shell/tests/maintenance_test_fixture.h"

using namespace shell;
using maint_test::Root;
using maint_test::Row;

namespace {

// Reads without translating any byte; a missing file gives an empty string.
std::string fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tells a table replaced by a new file from one left alone, even when the bytes are equal. A file
// that is not there gives 0.
ino_t inode(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each row as column -> trimmed text, for comparing values across layouts.
std::vector<std::map<std::string, std::string>> texts(const std::vector<dbf::Record>& rows) {
    std::vector<std::map<std::string, std::string>> out;
    for (const dbf::Record& r : rows) {
        std::map<std::string, std::string> m;
        for (size_t i = 0; i < r.size(); ++i) {
            // Upper case makes layouts that spell a column differently comparable, so the tests
            // must use upper-case keys such as "UPS".
            std::string name = core::upper(r.schema().fields()[i].name);
            const dbf::Value& v = r[i];
            // Trimming removes the fill, so "7" is the same in a column of 10 and in one of 15.
            // Numbers are written without decimals, and a value that is neither text nor number
            // gives an empty string, so the comparison covers text and whole numbers.
            m[name] = v.isText() ? core::rtrim(v.text()) : v.isNumber() ? core::formatNumber(v.number(), 0) : "";
        }
        out.push_back(std::move(m));
    }
    return out;
}

// One row of the establishment master. Department, province and district are the same for each,
// since the tests vary only the levels above the establishment.
Row establishment(const char* code, const char* disa, const char* disaName, const char* red, const char* redName,
                  const char* mic, const char* micName) {
    return {{"estcests", code}, {"estcdisa", disa}, {"estdisa", disaName}, {"estcred", red}, {"estred", redName},
            {"estcmicred", mic}, {"estmred", micName}, {"estcdpto", "15"}, {"estcprov", "01"}, {"estcdist", "01"}};
}

// Reads the chosen columns as trimmed text and keeps the row order, so an expected list fixes that
// order too.
std::vector<std::vector<std::string>> rowsOf(Root& root, const std::string& table, std::vector<std::string> cols) {
    std::vector<std::vector<std::string>> out;
    for (const dbf::Record& r : root.rows(table)) {
        std::vector<std::string> row;
        for (const std::string& c : cols) row.push_back(core::rtrim(r.text(c)));
        out.push_back(row);
    }
    return out;
}

}  // namespace

TEST(SchemaUpgrade, OldLayoutsGetTheirColumnsAndKeepEveryValue) {
    Root root;
    // This layout has no `cf_pdigita`; the upgrade must add it and give the existing row a 0.
    root.make("config", "cf_ambito C 1, cf_periodo N 4, cf_estab C 10",
              {{{"cf_ambito", "1"}, {"cf_periodo", 2016}, {"cf_estab", "0000005678"}}});
    // Narrow columns, a wider one, a missing one, no prioridad and no form_ing.
    std::string eme = maint_test::kEmergencias;
    // Turns the full layout text into an older one. `from` must occur in it exactly as written,
    // blanks included, because `find` otherwise returns npos and `replace` throws.
    auto narrow = [&](const std::string& from, const std::string& to) { eme.replace(eme.find(from), from.size(), to); };
    narrow("numhc C 15", "numhc C 10");
    narrow("nomb C 50", "nomb C 30");
    narrow("direcc C 100", "direcc C 150");
    narrow("ocama C 10,", "");
    narrow(",prioridad C 1, form_ing C 1", "");
    // 140 characters fit the 150 of this old column but not the 100 of the full layout, so
    // narrowing the column would cut the text and fail the comparison.
    std::string longAddress(140, 'A');
    root.make("emergencias", eme,
              {{{"numhc", "HC12345678"}, {"nomb", "JOSÉ ÑAHUI"}, {"direcc", longAddress}, {"coddiag2", "J189"}},
               {{"numhc", "7"}, {"nomb", "ANA"}}});
    // `pf_codpsal` is the column that the upgrade has to drop.
    std::string egr = std::string(maint_test::kEgresos) + ", pf_codpsal C 11";
    root.make("egresos", egr,
              {{{"numhc", "1"}, {"ups", "250400"}, {"pf_codpsal", "10000000101"}},
               {{"numhc", "2"}, {"ups", "250500"}},
               {{"numhc", "3"}, {"ups", "250401"}},
               {{"numhc", "4"}, {"ups", "25040"}}});
    // Reads the table as it is at the moment of the call, so it serves for the state after the
    // upgrade as well.
    auto before = [&](const std::string& t) { return texts(root.rows(t)); };
    auto config0 = before("config"), eme0 = before("emergencias"), egr0 = before("egresos");

    upgradeSchema(root.ctx);
    // The `ari` entries are the boxes of the error handler, and a clean upgrade shows none.
    EXPECT_TRUE(root.ui.texts("ari").empty());

    dbf::Table config = dbf::Table::open(root.data("config.dbf"));
    EXPECT_EQ(config.field("cf_pdigita").type, dbf::FieldType::Numeric);
    EXPECT_EQ(config.field("cf_pdigita").length, 1);
    // Closed again, because a table that is still open elsewhere stops its upgrade, as the next
    // test shows.
    config.close();
    auto config1 = before("config");
    EXPECT_EQ(config1[0]["CF_PDIGITA"], "0");
    // Without the added column the row must equal the old one, which proves that the stored values
    // came through.
    config1[0].erase("CF_PDIGITA");
    EXPECT_EQ(config1, config0);

    dbf::Table e = dbf::Table::open(root.data("emergencias.dbf"));
    EXPECT_EQ(e.field("numhc").length, 15);
    EXPECT_EQ(e.field("nomb").length, 50);
    EXPECT_EQ(e.field("direcc").length, 150);   // never narrowed
    EXPECT_EQ(e.field("ocama").length, 10);
    EXPECT_EQ(e.field("prioridad").length, 1);
    EXPECT_EQ(e.field("form_ing").length, 1);
    e.close();
    auto eme1 = before("emergencias");
    // The added columns must be blank in the old rows. They are then removed, so that the rest can
    // be compared with the rows read before the upgrade.
    for (auto& row : eme1) {
        EXPECT_EQ(row["PRIORIDAD"], "");
        EXPECT_EQ(row["FORM_ING"], "");
        EXPECT_EQ(row["OCAMA"], "");
        row.erase("PRIORIDAD");
        row.erase("FORM_ING");
        row.erase("OCAMA");
    }
    EXPECT_EQ(eme1, eme0);

    auto egr1 = before("egresos");
    EXPECT_FALSE(dbf::Table::open(root.data("egresos.dbf")).hasField("pf_codpsal"));
    std::vector<std::string> ups;
    for (auto& row : egr1) ups.push_back(row["UPS"]);
    // "250400" becomes "250401" and "250500" becomes "250501". "250401" is already the new code,
    // and "25040" stays because only the whole code matches, not its beginning.
    EXPECT_EQ(ups, (std::vector<std::string>{"250401", "250501", "250401", "25040"}));
    // `UPS` leaves both sides because its change was checked above. `PF_CODPSAL` leaves only the
    // old rows, since the new ones no longer have it.
    for (size_t i = 0; i < egr0.size(); ++i) {
        egr0[i].erase("PF_CODPSAL");
        egr0[i].erase("UPS");
        egr1[i].erase("UPS");
    }
    EXPECT_EQ(egr1, egr0);

    // A second run finds nothing to do and rewrites nothing.
    std::map<std::string, std::pair<ino_t, std::string>> files;
    for (const char* t : {"config", "emergencias", "egresos"})
        files[t] = {inode(root.data(std::string(t) + ".dbf")), fileBytes(root.data(std::string(t) + ".dbf"))};
    // Equal inodes and equal bytes together rule out both a replaced file and a change made in
    // place.
    upgradeSchema(root.ctx);
    for (const auto& [t, f] : files) {
        EXPECT_EQ(inode(root.data(t + ".dbf")), f.first) << t;
        EXPECT_EQ(fileBytes(root.data(t + ".dbf")), f.second) << t;
    }
}

TEST(SchemaUpgrade, ATableHeldElsewhereReachesTheErrorHandlerAndTheOthersGoOn) {
    Root root;
    root.make("config", "cf_ambito C 1");
    root.make("emergencias", "numhc C 10");
    root.make("egresos", "numhc C 15, ups C 6, pf_codpsal C 11");
    // Stays open during the upgrade, which therefore cannot have `egresos` to itself.
    dbf::Table holder = dbf::Table::open(root.data("egresos.dbf"));
    upgradeSchema(root.ctx);
    std::vector<std::string> boxes = root.ui.texts("ari");
    // Must stop the test on failure, because the next line reads the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("egresos.dbf"), std::string::npos);
    // The other two tables still get their columns, so one failure must not end the loop over the
    // tables.
    EXPECT_TRUE(dbf::Table::open(root.data("config.dbf")).hasField("cf_pdigita"));
    EXPECT_TRUE(dbf::Table::open(root.data("emergencias.dbf")).hasField("prioridad"));
    EXPECT_TRUE(holder.hasField("pf_codpsal"));
}

TEST(Reindexa, RefusedWhileWindowsHoldTables) {
    Root root;
    maint_test::catalogues(root);
    std::string before = fileBytes(root.data("egresos.dbf"));
    reindexa(root.ctx, {"Registro de Datos: Egresos", "Configuración Local"});
    // Must hold before the first entry is read. One entry also means that the refusal is all the
    // run has shown.
    ASSERT_EQ(root.ui.shown.size(), 1u);
    EXPECT_EQ(root.ui.shown[0].kind, "message");
    EXPECT_EQ(root.ui.shown[0].text, busyWindowsMessage({"Registro de Datos: Egresos", "Configuración Local"}));
    // Pins the two titles and the comma between them, which the check above leaves to
    // `busyWindowsMessage` itself.
    EXPECT_NE(root.ui.shown[0].text.find("Registro de Datos: Egresos, Configuración Local"), std::string::npos);
    EXPECT_EQ(fileBytes(root.data("egresos.dbf")), before);
    // No backup either, so the refusal comes before the work on the discharges starts.
    EXPECT_FALSE(std::filesystem::exists(root.data("bk_egresos.dbf")));
}

TEST(Reindexa, PatchesTheMasterAndRebuildsTheHierarchy) {
    Root root;
    maint_test::catalogues(root);
    // The rows cover one case each: 1 is moved to another directorate and network, 2 to another
    // directorate only, 3 gets a new name, and 4 stays as it is. 5 and 6 are one directorate in
    // two spellings, the second with a zero as its last character. 7 has no directorate code and
    // must stay out of the hierarchy tables.
    root.make("kabmesta", maint_test::kKabmesta,
              {establishment("0000000001", "20", "LIMA CIUDAD", "01", "RED UNO", "01", "MR UNO"),
               establishment("0000000002", "20", "LIMA CIUDAD", "02", "RED DOS", "00", "NINGUNA"),
               establishment("0000000003", "21", "LIMA ESTE", "03", "RED TRES", "01", "MR TRES"),
               establishment("0000000004", "34", "PUNO", "00", "SIN RED", "00", "SIN MR"),
               establishment("0000000005", "05", "AYACUCHO", "01", "HUAMANGA", "01", "MR A"),
               establishment("0000000006", "05", "AYACUCH0", "01", "HUAMANGA", "02", "MR B"),
               establishment("0000000007", "", "SIN DISA", "09", "X", "09", "X")});
    {
        dbf::Table egr = dbf::Table::open(root.data("egresos.dbf"));
        // Refers to establishment 1, whose directorate and network codes the master patches change
        // later in the same run.
        maint_test::addRows(egr, {{{"renipress", "0000000001"}, {"numhc", "1"}, {"fecing", dbf::Date{2016, 1, 1}}}});
    }
    reindexa(root.ctx);

    // The streamed text is evaluated only when the check fails, so `front` is never called on an
    // empty list.
    EXPECT_TRUE(root.ui.texts("ari").empty()) << root.ui.texts("ari").front();
    std::vector<std::string> status = root.ui.texts("status");
    const std::vector<std::string> entries = {
        "Reindexando Capitulo.dbf...", "Reindexando Grupo.dbf...",     "Reindexando Categori.dbf...",
        "Reindexando Cie10.dbf...",    "Reindexando Kabmesta.dbf...",  "Reindexando Disa.dbf...",
        "Reindexando Red.dbf...",      "Reindexando Microred.dbf...",  "Reindexando UPS.dbf...",
        "Reindexando Dpto.dbf...",     "Reindexando Provincia.dbf...", "Reindexando Distrito.dbf...",
        "Reindexando Financia.dbf...", "Reindexando Etnias_grp.dbf...", "Reindexando Etnias.dbf...",
        "Reindexando Profesio.dbf...", "Reindexando Etareo.dbf...",    "Reindexando Medicos.dbf...",
        "Terminado la reindexacion de tablas"};
    // Must hold before the subtraction below, which would otherwise step back past the start of
    // the list.
    ASSERT_GE(status.size(), entries.size());
    // Only the tail is compared, 18 tables and the closing line, because earlier steps may show
    // status lines of their own.
    EXPECT_EQ(std::vector<std::string>(status.end() - entries.size(), status.end()), entries);
    // The run must give back the tables it opened, or they would be held against later work.
    EXPECT_EQ(root.ctx.tables.openCount(), 0u);

    // The clean-up read the master before its patches.
    dbf::Record discharge = root.rows("egresos").at(0);
    // Establishment 1 had 20 and 01 at that point. The patches then give it 23 and 07, as the next
    // check shows, so patching first would put those codes here.
    EXPECT_EQ(discharge.text("cod_disa"), "20");
    EXPECT_EQ(discharge.text("cod_red"), "01");

    // Directorate 20 becomes 23, and within it network 01 becomes 07 while 02 keeps its code. 21
    // keeps its code and gets only a new name. The other rows stay as stored, including the two
    // spellings under 05.
    EXPECT_EQ(rowsOf(root, "kabmesta", {"estcests", "estcdisa", "estcred", "estdisa"}),
              (std::vector<std::vector<std::string>>{{"0000000001", "23", "07", "VORN - LIMA SUR II"},
                                                     {"0000000002", "23", "02", "VORN - LIMA SUR II"},
                                                     {"0000000003", "21", "03", "VORN - LIMA ESTE IV"},
                                                     {"0000000004", "34", "00", "PUNO"},
                                                     {"0000000005", "05", "01", "AYACUCHO"},
                                                     {"0000000006", "05", "01", "AYACUCH0"},
                                                     {"0000000007", "", "09", "SIN DISA"}}));
    // One row for each distinct pair of code and name, sorted by name, which is why 34 comes
    // before 21 and 05 appears twice. AYACUCHO and PUNO gain DIRESA in front, while names that
    // begin with VORN are taken as they are.
    EXPECT_EQ(rowsOf(root, "disa", {"cod_disa", "desc_disa"}),
              (std::vector<std::vector<std::string>>{{"05", "DIRESA AYACUCH0"},
                                                     {"05", "DIRESA AYACUCHO"},
                                                     {"34", "DIRESA PUNO"},
                                                     {"21", "VORN - LIMA ESTE IV"},
                                                     {"23", "VORN - LIMA SUR II"}}));
    // Two spellings of one directorate give two network rows, made equal by the name from disa.
    EXPECT_EQ(rowsOf(root, "red", {"cod_disa", "cod_red", "desc_red", "desc_disa"}),
              (std::vector<std::vector<std::string>>{{"05", "01", "HUAMANGA", "DIRESA AYACUCH0"},
                                                     {"05", "01", "HUAMANGA", "DIRESA AYACUCH0"},
                                                     {"21", "03", "RED TRES", "VORN - LIMA ESTE IV"},
                                                     {"23", "02", "RED DOS", "VORN - LIMA SUR II"},
                                                     {"23", "07", "RED UNO", "VORN - LIMA SUR II"},
                                                     {"34", "00", "SIN RED", "DIRESA PUNO"}}));
    // The two rows under 05 differ in their own code, so here they are no repeat. Code 00 is a
    // value like the others: NINGUNA and SIN MR get their rows too.
    EXPECT_EQ(rowsOf(root, "microred", {"cod_disa", "cod_red", "cod_mic", "desc_disa", "desc_red", "desc_mic"}),
              (std::vector<std::vector<std::string>>{{"05", "01", "01", "DIRESA AYACUCH0", "HUAMANGA", "MR A"},
                                                     {"05", "01", "02", "DIRESA AYACUCH0", "HUAMANGA", "MR B"},
                                                     {"21", "03", "01", "VORN - LIMA ESTE IV", "RED TRES", "MR TRES"},
                                                     {"23", "02", "00", "VORN - LIMA SUR II", "RED DOS", "NINGUNA"},
                                                     {"23", "07", "01", "VORN - LIMA SUR II", "RED UNO", "MR UNO"},
                                                     {"34", "00", "00", "DIRESA PUNO", "SIN RED", "SIN MR"}}));
    EXPECT_EQ(rowsOf(root, "prov", {"cod_dpto", "desc_dpto"}),
              (std::vector<std::vector<std::string>>{{"15", "LIMA"}, {"77", ""}}));
    EXPECT_EQ(rowsOf(root, "dist", {"desc_dist", "desc_prov", "desc_dpto"}),
              (std::vector<std::vector<std::string>>{{"LIMA", "LIMA", "LIMA"}}));

    // Every index file is there and matches its table; a numeric key sorts by value.
    for (const char* t : {"capitulo", "grupo", "categori", "cie10", "kabmesta", "disa", "red", "microred", "ups",
                          "dpto", "prov", "dist", "financia", "etnias_grp", "etnias", "profesio", "etareo", "medicos"})
        EXPECT_TRUE(std::filesystem::exists(root.data(std::string(t) + ".idx"))) << t;
    dbf::Table etareo = dbf::Table::open(root.data("etareo.dbf"));
    // `openOrBuild` can build an index itself, so it would not show that the run left a file; the
    // existence check above does that.
    dbf::Index ix = dbf::Index::openOrBuild(etareo, root.data("etareo.idx"), {"eta_cod"});
    // Positions count from 0, so this says that the second record has the lower key.
    EXPECT_EQ(ix.ordered(etareo), (std::vector<size_t>{1, 0}));
    dbf::Table red = dbf::Table::open(root.data("red.dbf"));
    dbf::Index rx = dbf::Index::openOrBuild(red, root.data("red.idx"), {"cod_disa", "cod_red"});
    // The key 05 with 01 is not unique, and the search must return both rows.
    EXPECT_EQ(rx.seekAll(red, {dbf::Value("05"), dbf::Value("01")}).size(), 2u);

    // A second run leaves the tables of the run as the first one left them.
    std::map<std::string, std::vector<std::map<std::string, std::string>>> first;
    // Kept as values and not as bytes, because a table written anew with the same content is no
    // difference here.
    for (const char* t : {"kabmesta", "disa", "red", "microred", "prov", "dist"}) first[t] = texts(root.rows(t));
    // This run meets a master that is already patched, with 23 for 20 and 07 for 01. A patch that
    // took its own result as input would show up in the comparison below.
    reindexa(root.ctx);
    for (const auto& [t, rows] : first) EXPECT_EQ(texts(root.rows(t)), rows) << t;
}

TEST(Reindexa, AnEmptyMasterLeavesEmptyHierarchyTablesWithTheirIndexes) {
    Root root;
    maint_test::catalogues(root);
    // Has its columns but no rows: the rebuild finds nothing to copy, yet the three tables must
    // still exist and open.
    root.make("kabmesta", maint_test::kKabmesta);
    reindexa(root.ctx);
    EXPECT_TRUE(root.ui.texts("ari").empty());
    for (const char* t : {"disa", "red", "microred"}) {
        EXPECT_TRUE(root.rows(t).empty()) << t;
        dbf::Table tb = dbf::Table::open(root.data(std::string(t) + ".dbf"));
        // The key columns come from `core::indexKey`, and an index over no rows must hold no
        // entries.
        EXPECT_EQ(dbf::Index::openOrBuild(tb, root.data(std::string(t) + ".idx"), core::indexKey(t)).size(), 0u);
    }
}

TEST(ExisteCampo, TellsWhetherTheTableOpenUnderTheAliasHasTheColumn) {
    core::ScriptedDialogs ui;
    TestDir dir;
    // The tables are created under `Data`, so the folder has to be there first.
    std::filesystem::create_directories(dir.path / "Data");
    core::Context ctx(core::Folders::fromRoot(dir.path.string()), ui);
    // Closed at once, so that the opens through `ctx.tables` below do not meet a table that is
    // still held.
    dbf::Table::create(ctx.tables.pathOf("egresos"), {dbf::Field::character("numhc", 15), dbf::Field::date("fecegr")}).close();
    dbf::Table::create(ctx.tables.pathOf("config"), {dbf::Field::numeric("cf_pdigita", 1)}).close();
    // Opens the table under the alias `ladata`, which is why the cases below ask for that alias
    // and not for the table name.
    ctx.tables.opendbf("egresos");
    ctx.tables.open(31, "config", "config");
    struct Case {
        const char *column, *alias;
        bool has;
    };
    // Letter case does not count, nor does a blank after the column name. The whole name must
    // match: "num" is too short, "numhc1" too long, and an empty name finds nothing. The last two
    // cases show that the alias decides which table is searched, since `numhc` exists only in the
    // other one.
    const Case cases[] = {
        {"numhc", "ladata", true},       {"NUMHC ", "LADATA", true},  {"fecegr", "ladata", true},
        {"pf_codpsal", "ladata", false}, {"num", "ladata", false},    {"numhc1", "ladata", false},
        {"", "ladata", false},           {"cf_pdigita", "config", true}, {"numhc", "config", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ExisteCampo(ctx.tables, c.column, c.alias), c.has) << c.column << " " << c.alias;
    // An alias that is not open is an error and not a plain false, so a caller cannot take it for
    // a missing column.
    EXPECT_THROW(ExisteCampo(ctx.tables, "numhc", "egresos"), dbf::Error);   // open as ladata only
}

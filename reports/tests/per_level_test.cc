// The per-level engine with a calling program of the test's own: the passes of each
// scope level with their narrowed criteria and the restore, the unit codes a pass
// fills, the sheets a pass gets (units left out, names, order across passes), and the
// sheets' cells and look read back with openpyxl and LibreOffice.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "core/text.h"
#include "reports/per_level.h"
#include "reports/tests/fixture.h"
#include "reports/tests/readback.h"
#include "workbook/error.h"
#include "workbook/format.h"

using namespace reports;

namespace {

namespace fs = std::filesystem;

// What one pass sees of the session at the moment its callback runs. The defaulted comparison
// covers all four members, so comparing two vectors of these checks the number and order of the
// passes as well as their criteria.
struct Seen {
    int cpresenta;
    double vmnivel;
    std::string cred, cmred;
    bool operator==(const Seen&) const = default;
};
// Lets gtest print a mismatching pass in words. It sits in the same namespace as Seen, which is
// how argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << s.cpresenta << " nivel " << s.vmnivel << " red '" << s.cred << "' mred '" << s.cmred << "'";
}

// A root with its temporary folder, as start-up leaves it.
struct TempRoot : fixture::Root {
    // The base is built before this body runs, so the folder paths in ctx are already set. The
    // work tables of a run are expected to be gone from this folder afterwards.
    TempRoot() { fs::create_directories(ctx.folders.temp); }
};

// Each case starts from network "02" and micro-network "03", so a narrowed criterion shows up as
// "00". The same three values are checked again after the call, because the passes change the
// session itself and not a copy.
TEST(PerLevelPasses, EachScopeLevelRunsItsPassesNarrowedAndGetsItsCriteriaBack) {
    struct Case {
        double vmnivel;
        std::vector<Seen> passes;
    };
    // Within a scope level the first passes keep the criteria and the later ones narrow them. For
    // level 4, passes 4 and 3 run unchanged, pass 2 runs at level 3 with network "00", and pass 1
    // at level 2 with both codes "00". For level 3, pass 1 keeps network "02" and narrows only the
    // micro-network. Level 0 runs no pass.
    const std::vector<Case> cases = {
        {5, {{5, 5, "02", "03"}, {4, 5, "02", "03"}}},
        {4, {{4, 4, "02", "03"}, {3, 4, "02", "03"}, {2, 3, "00", "03"}, {1, 2, "00", "00"}}},
        {3, {{3, 3, "02", "03"}, {2, 3, "02", "03"}, {1, 2, "02", "00"}}},
        {2, {{2, 2, "02", "03"}, {1, 2, "02", "03"}}},
        {1, {{1, 1, "02", "03"}}},
        {6, {{6, 6, "02", "03"}, {7, 6, "02", "03"}}},
        {7, {{7, 7, "02", "03"}, {8, 7, "02", "03"}}},
        {8, {{8, 8, "02", "03"}, {1, 8, "02", "03"}}},
        {0, {}},
    };
    for (const Case& c : cases) {
        core::Session s;
        s.vm._vmnivel = c.vmnivel;
        s._cred = "02";
        s._cmred = "03";
        std::vector<Seen> seen;
        // The criteria are copied during the pass. Read after the call they would show only the
        // restored values.
        ProcesosPorNivel(s, [&](int p) { seen.push_back({p, s.vm._vmnivel, s._cred, s._cmred}); });
        EXPECT_EQ(seen, c.passes) << "nivel " << c.vmnivel;
        EXPECT_EQ(s.vm._vmnivel, c.vmnivel);
        EXPECT_EQ(s._cred, "02");
        EXPECT_EQ(s._cmred, "03");
    }
}

// Level 4 is used because its last pass has the level, the network and the micro-network all
// changed, so a restore that misses one of them is noticed.
TEST(PerLevelPasses, AFailedPassStillGivesTheCriteriaBack) {
    core::Session s;
    s.vm._vmnivel = 4;
    s._cred = "02";
    s._cmred = "03";
    EXPECT_THROW(ProcesosPorNivel(s,
                                  [&](int p) {
                                      // Pass 1 comes last at this level, after passes 4, 3 and 2.
                                      // The exception leaves from the most narrowed state: level
                                      // 2, network "00", micro-network "00".
                                      if (p == 1) throw std::runtime_error("falla");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(s.vm._vmnivel, 4);
    EXPECT_EQ(s._cred, "02");
    EXPECT_EQ(s._cmred, "03");
}

// RegNiveles writes the codes that identify a unit at the given pass level and leaves the others
// blank; rowCodes reads them back from the record. unitKey is checked beside it because callers
// group their rows by it.
TEST(PerLevelRows, EachPassLevelFillsItsOwnUnitCodes) {
    TempRoot root;
    // Only the program's own column is named here. The record still takes the seven unit codes, so
    // a calling program doesn't declare them.
    WorkTable trabajo(root.ctx, {dbf::Field::character("codigo", 6)});
    // The establishment code has ten characters on purpose: the row keeps nine of them,
    // "000001234", while unitKey returns all ten.
    const UnitCodes codes{"01", "02", "03", "0000012345", "15", "01", "28"};
    struct Case {
        int cpresenta;
        UnitCodes filled;
        std::string key;
    };
    // Blank codes come back padded to their field width, two characters or nine for the
    // establishment. Levels 4, 3 and 2 add directorate, network and micro-network one after the
    // other, and 6, 7 and 8 do the same with department, province and district. Level 1 fills the
    // establishment alone, and level 5 fills nothing, so its key is empty and all rows fall into
    // one unit.
    const std::vector<Case> cases = {
        {5, {"  ", "  ", "  ", "         ", "  ", "  ", "  "}, ""},
        {4, {"01", "  ", "  ", "         ", "  ", "  ", "  "}, "01"},
        {3, {"01", "02", "  ", "         ", "  ", "  ", "  "}, "0102"},
        {2, {"01", "02", "03", "         ", "  ", "  ", "  "}, "010203"},
        {1, {"  ", "  ", "  ", "000001234", "  ", "  ", "  "}, "0000012345"},
        {6, {"  ", "  ", "  ", "         ", "15", "  ", "  "}, "15"},
        {7, {"  ", "  ", "  ", "         ", "15", "01", "  "}, "1501"},
        {8, {"  ", "  ", "  ", "         ", "15", "01", "28"}, "150128"},
    };
    for (const Case& c : cases) {
        dbf::Record row = trabajo.blankRecord();
        RegNiveles(c.cpresenta, codes, row);
        const UnitCodes got = rowCodes(row);
        const UnitCodes& want = c.filled;
        // The codes are compared as lists of strings, so a failure prints every code with its
        // padding.
        EXPECT_EQ(std::vector<std::string>({got.cod_disa, got.cod_red, got.cod_mic, got.cod_estab, got.cod_dpto, got.cod_prov, got.cod_dist}),
                  std::vector<std::string>({want.cod_disa, want.cod_red, want.cod_mic, want.cod_estab, want.cod_dpto,
                                            want.cod_prov, want.cod_dist}))
            << "nivel " << c.cpresenta;
        EXPECT_EQ(unitKey(c.cpresenta, codes), c.key);
    }
}

TEST(PerLevelNames, CellAddressesAndSheetNames) {
    // The row comes first and the column second. Three runs of 26 letters, A to Z, AA to AZ and BA
    // to BZ, use up 78 columns, so column 79 is CA.
    EXPECT_EQ(f_celda(3, 79), "CA3");
    EXPECT_EQ(f_celda(10, 7), "G10");
    struct Case {
        int chojan;
        std::string description, name;
    };
    const std::vector<Case> cases = {
        {1, "  LIMA CIUDAD  ", "0 LIMA CIUDAD"},
        {2, "", "1 "},
        {3, "RED: A/B [NORTE]*?\\:", "2 RED AB NORTE"},
        {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "0 ABCDEFGHIJKLMNOPQRSTUVWXYZ12"},
        {11, "MICRORED SAÑA ÁREA DEL SUR ESTE", "10 MICRORED SAÑA ÁREA DEL SUR "},
        {1, "O'BRIEN'", "0 O'BRIEN"},
    };
    for (const Case& c : cases) EXPECT_EQ(perLevelSheetName(c.chojan, c.description), c.name) << c.description;
}

// A root with the unit tables of one directorate and four establishments: with network
// and micro-network, without network, without either, and with a network only.
struct EngineRoot : TempRoot {
    struct Estab {
        UnitCodes codes;
        std::string name;
    };
    // The codes stand in the order directorate, network, micro-network, establishment, department,
    // province, district. Establishment codes have nine characters here, the width the work table
    // keeps, so a code read back from a row still matches in establishmentName.
    std::vector<Estab> estabs = {
        {{"01", "02", "03", "000000001", "15", "01", "01"}, "PUESTO UNO"},
        {{"01", "00", "04", "000000002", "15", "01", "02"}, "PUESTO DOS"},
        {{"01", "00", "00", "000000003", "15", "02", "01"}, "PUESTO TRES"},
        {{"01", "02", "00", "000000004", "15", "02", "02"}, "PUESTO CUATRO"},
    };

    EngineRoot() {
        using dbf::Field;
        // Directorate "02" has no establishments. It is there to show that a unit gets a sheet
        // from its rows and not from its entry in this table.
        table("disa", {Field::character("cod_disa", 2), Field::character("desc_disa", 40)},
              {{"01", "DIRESA UNO"}, {"02", "DIRESA DOS"}});
        // Code "00" has a description of its own, so a missing sheet for network "00" can't be put
        // down to a failed name lookup. The micro-network table does the same.
        table("red", {Field::character("cod_disa", 2), Field::character("cod_red", 2), Field::character("desc_red", 40)},
              {{"01", "02", "RED DOS"}, {"01", "00", "SIN RED"}});
        table("microred",
              {Field::character("cod_disa", 2), Field::character("cod_red", 2), Field::character("cod_mic", 2),
               Field::character("desc_mic", 40)},
              {{"01", "02", "03", "MICRORED TRES"}, {"01", "00", "04", "MICRORED CUATRO"}, {"01", "00", "00", "SIN MICRORED"}});
        // The default scope is the whole of directorate "01". A test that wants another scope
        // changes the session before it calls run.
        ctx.session.vm._vmnivel = 4;
        ctx.session._cdisa = "01";
        ctx.session._cred = "";
        ctx.session._cmred = "";
        ctx.session._centinombre = "DIRESA UNO";
        ctx.session._cperiodo = "01-ENERO AL 31-DICIEMBRE 2025";
    }

    // The establishments the scope of the pass admits, as a calling program's filter does.
    bool admits(const UnitCodes& c) const {
        // The session is read anew on each call, so the answer follows the narrowing that
        // ProcesosPorNivel has in force for the current pass.
        const core::Session& s = ctx.session;
        switch (static_cast<int>(s.vm._vmnivel)) {
        case 4: return c.cod_disa == s._cdisa;
        // In pass 2 of a level 4 run _cred is "00", which admits PUESTO DOS and PUESTO TRES. In
        // pass 1 the level is 2 and both codes are "00", which leaves PUESTO TRES alone.
        case 3: return c.cod_disa == s._cdisa && c.cod_red == s._cred;
        case 2: return c.cod_disa == s._cdisa && c.cod_red == s._cred && c.cod_mic == s._cmred;
        default: return true;
        }
    }

    // A run: per pass, each admitted establishment gives its unit a total row and a
    // detail row "01" (counts 1 .. 6 on each, added up per unit).
    ReportOutcome run() {
        // One object serves all passes of the run. Sheets pile up in it and their numbering goes
        // on from pass to pass, so it must be made outside the callback.
        PerLevelRun r(ctx);
        r.ctitulo1 = "TITULO";
        r.ctitulo2 = "SUBTITULO";
        r.ccriterio = "Edad Según ETAPAS DE VIDA";
        // The hook writes into row 7, the upper of the two heading rows; the column titles go in
        // row 8. Its merge is expected later among the sheet's merged ranges.
        r.ExcelHead_Adicionales = [](workbook::Sheet& s) {
            s.setText("B7", "ATENDIDOS");
            s.merge("B7:D7");
        };
        // Pass 1 units take their sheet title from here, as the unit tables written above hold no
        // establishments. An unknown code gives an empty string.
        r.establishmentName = [this](const std::string& code) {
            for (const Estab& e : estabs)
                if (core::exactEquals(e.codes.cod_estab, code)) return e.name;
            return std::string();
        };
        // Each pass builds, fills and sends a work table of its own, which goes out of scope when
        // the callback returns.
        ProcesosPorNivel(ctx.session, [&](int cpresenta) {
            std::vector<dbf::Field> own = {dbf::Field::character("codigo", 6), dbf::Field::character("descrip", 100)};
            for (int i = 1; i <= 6; ++i) own.push_back(dbf::Field::numeric("col0" + std::to_string(i), 10));
            WorkTable trabajo(ctx, own);
            // One entry per unit and detail code. The bar separates the two parts: in pass 4 the
            // keys are "01|" for the total row and "01|01" for the detail row.
            std::map<std::string, dbf::Record> rows;
            for (const Estab& e : estabs) {
                if (!admits(e.codes)) continue;
                for (const char* codigo : {"", "01"}) {
                    // try_emplace adds a blank row only for a new key; otherwise it hands back the
                    // existing one. The unit codes and texts are therefore set once, and later
                    // establishments of the same unit only add their counts.
                    auto [it, added] = rows.try_emplace(unitKey(cpresenta, e.codes) + "|" + codigo, trabajo.blankRecord());
                    dbf::Record& row = it->second;
                    if (added) {
                        RegNiveles(cpresenta, e.codes, row);
                        row["codigo"] = core::padRight(codigo, 6);
                        row["descrip"] = *codigo ? "BANDA UNO" : "TOTAL GENERAL ...";
                        for (int i = 1; i <= 6; ++i) row["col0" + std::to_string(i)] = 0.0;
                    }
                    // Column i gains i for each establishment. With the four establishments of
                    // directorate "01", col01 ends at 4 and col06 at 24.
                    for (int i = 1; i <= 6; ++i) row["col0" + std::to_string(i)] = row["col0" + std::to_string(i)].number() + i;
                }
            }
            std::vector<dbf::Record> all;
            for (auto& [k, r] : rows) all.push_back(r);
            // Appended out of order: the pass's order must come from the key.
            std::reverse(all.begin(), all.end());
            trabajo.append(all);
            // The sort has to come after the append and before SendExcel, since the rows went in
            // reversed.
            trabajo.order(cpresenta);
            // Each column gives its field, its heading, its width and a flag. The flag is set for
            // col01 alone, and B10 is the body cell the style table expects centred.
            std::vector<LevelColumn> lcampos = {{"descrip", "GRUPO", 50, false}};
            for (int i = 1; i <= 6; ++i) lcampos.push_back({"col0" + std::to_string(i), "H" + std::to_string(i), 10, i == 1});
            SendExcel(r, {cpresenta, &trabajo, lcampos});
        });
        // Called once, after the last pass, so that the workbook holds the sheets of all of them.
        return showWorkbook(r, "r_prueba");
    }
};

TEST(PerLevelSheets, ADirectorateRunWritesOneSheetPerUnitAcrossItsPasses) {
    EngineRoot root;
    ReportOutcome out = root.run();
    // The rest of the test reads the workbook file, so it stops here if the run did not end as
    // shown.
    ASSERT_EQ(out.end, ReportEnd::Shown);
    EXPECT_EQ(fs::path(out.workbook).parent_path().filename(), "Reportes");
    EXPECT_TRUE(fs::is_empty(root.ctx.folders.temp)) << "the work tables are erased";

    // Twelve rows cover the sheet completely: six title rows, two heading rows, the empty row 9,
    // two data rows and the closing row 12.
    const test::Looks look = test::looks(out.workbook, 12);
    // Network "00", micro-network "00" and the blank keys give no sheet; the narrowed
    // passes cover the establishments without network, then without micro-network.
    EXPECT_EQ(look.sheets, (std::vector<std::string>{"0 DIRESA UNO", "1 RED DOS", "2 MICRORED CUATRO", "3 PUESTO TRES"}));

    auto read = test::openpyxl({out.workbook})[out.workbook.string()];
    struct Cell {
        std::string sheet, cell, value;
    };
    // The counts trace back to the establishments of each unit. B10 of the first sheet is 4 times
    // 1 and G10 is 4 times 6. RED DOS gathers PUESTO UNO and PUESTO CUATRO, hence 2 in its first
    // count. The last two sheets hold one establishment each, so their second and third counts are
    // plainly 2 and 3.
    const std::vector<Cell> cells = {
        {"0 DIRESA UNO", "A1", "DIRESA UNO"},
        {"0 DIRESA UNO", "A2", "TODA LA DIRESA/DISA"},
        {"0 DIRESA UNO", "A3", "TITULO"},
        {"0 DIRESA UNO", "A4", "SUBTITULO"},
        {"0 DIRESA UNO", "A5", "01-ENERO AL 31-DICIEMBRE 2025"},
        {"0 DIRESA UNO", "A6", "---> Edad Según ETAPAS DE VIDA"},
        {"0 DIRESA UNO", "B7", "ATENDIDOS"},
        {"0 DIRESA UNO", "A8", "GRUPO"},
        {"0 DIRESA UNO", "G8", "H6"},
        // The unit's total row first, then its detail rows; four establishments add up.
        {"0 DIRESA UNO", "A10", "TOTAL GENERAL ..."},
        {"0 DIRESA UNO", "B10", "4"},
        {"0 DIRESA UNO", "G10", "24"},
        {"0 DIRESA UNO", "A11", "BANDA UNO"},
        {"0 DIRESA UNO", "G11", "24"},
        {"1 RED DOS", "A1", "DIRESA UNO"},
        {"1 RED DOS", "A2", "RED DOS"},
        {"1 RED DOS", "B10", "2"},
        {"2 MICRORED CUATRO", "A2", "MICRORED CUATRO"},
        {"2 MICRORED CUATRO", "C10", "2"},
        {"3 PUESTO TRES", "A2", "PUESTO TRES"},
        {"3 PUESTO TRES", "D11", "3"},
    };
    for (const Cell& c : cells) EXPECT_EQ(read.at(c.sheet, c.cell), c.value) << c.sheet << "!" << c.cell;
    // Asked through has, because at returns an empty string both for an absent cell and for an
    // empty one. Rows 9 and 12 carry borders but no value.
    EXPECT_FALSE(read.has("0 DIRESA UNO", "A9"));
    EXPECT_FALSE(read.has("0 DIRESA UNO", "A12"));
    EXPECT_EQ(read.formats["0 DIRESA UNO"]["B10"], workbook::kCountFormat);
    EXPECT_EQ(read.formats["0 DIRESA UNO"]["A10"], "General");
    EXPECT_EQ(read.widths["0 DIRESA UNO"]["A"].first, 50);
    EXPECT_EQ(read.widths["0 DIRESA UNO"]["G"].first, 10);

    const std::string s = "0 DIRESA UNO";
    // The two titles and the period span the seven columns of the table. Rows 1, 2 and 6 stay
    // unmerged, and B7:D7 comes from the heading hook.
    EXPECT_EQ(look.merges.at(s), (std::vector<std::string>{"A3:G3", "A4:G4", "A5:G5", "B7:D7"}));
    struct Style {
        std::string cell;
        std::string font, size, bold, fill, horizontal, left, right, top, bottom;
    };
    // The cells are picked at the corners and edges of each block, where the outer and the inner
    // lines meet. A dash means that the attribute is not set.
    const std::vector<Style> styles = {
        {"A1", "Tahoma", "8", "0", "-", "left", "-", "-", "-", "-"},
        {"A2", "Tahoma", "8", "0", "-", "left", "-", "-", "-", "-"},
        {"A3", "Tahoma", "10", "1", "-", "center", "-", "-", "-", "-"},
        {"A4", "Tahoma", "8", "0", "-", "center", "-", "-", "-", "-"},
        {"A6", "Tahoma", "8", "0", "-", "left", "-", "-", "-", "-"},
        // Heading block: medium edges, thin inner vertical lines, a dotted line between
        // its two rows, sky-blue fill, bold.
        {"A7", "Tahoma", "8", "1", "00CCFF", "center", "medium", "thin", "medium", "dotted"},
        {"G7", "Tahoma", "8", "1", "00CCFF", "center", "thin", "medium", "medium", "dotted"},
        {"C8", "Tahoma", "8", "1", "00CCFF", "center", "thin", "thin", "dotted", "medium"},
        // Body block: from the empty row 9 to the row after the last data row.
        {"A9", "Tahoma", "8", "0", "-", "-", "medium", "thin", "medium", "-"},
        {"B10", "Tahoma", "8", "0", "-", "center", "thin", "thin", "-", "-"},
        {"G11", "Tahoma", "8", "0", "-", "-", "thin", "medium", "-", "-"},
        {"A12", "Tahoma", "8", "0", "-", "-", "medium", "thin", "-", "medium"},
    };
    for (const Style& w : styles) {
        const test::Look& g = look.at(s, w.cell);
        EXPECT_EQ(std::vector<std::string>({g.font, g.size, g.bold, g.fill, g.horizontal, g.left, g.right, g.top, g.bottom}),
                  std::vector<std::string>({w.font, w.size, w.bold, w.fill, w.horizontal, w.left, w.right, w.top, w.bottom}))
            << w.cell;
    }
    EXPECT_EQ(look.at(s, "A7").fontColor, "000000");

    // LibreOffice opens it and shows the same.
    const auto lo = test::libreOffice({out.workbook}, fs::path(root.ctx.folders.root) / "csv");
    EXPECT_EQ(lo.at(out.workbook, "1 RED DOS", "A2"), "RED DOS");
    EXPECT_EQ(lo.at(out.workbook, "3 PUESTO TRES", "A10"), "TOTAL GENERAL ...");
}

// At level 5 neither pass narrows the criteria, so all four establishments count in both. Pass 5
// gives the sheet of the whole country and pass 4 one per directorate with rows, numbered on from
// it.
TEST(PerLevelSheets, ANationalRunNamesItsFirstSheetAfterTheScopeAndCountsOnAcrossPasses) {
    EngineRoot root;
    root.ctx.session.vm._vmnivel = 5;
    root.ctx.session._cdisa = "";
    root.ctx.session._centinombre = "- - - ALCANCE NACIONAL DE TODO EL PAIS";
    ReportOutcome out = root.run();
    ASSERT_EQ(out.end, ReportEnd::Shown);
    const test::Looks look = test::looks(out.workbook, 2);
    // The scope name is cut to fit the sheet name: "0 " and its first 28 characters. Cell A1 of
    // the second sheet still shows it in full.
    EXPECT_EQ(look.sheets, (std::vector<std::string>{"0 - - - ALCANCE NACIONAL DE TO", "1 DIRESA UNO"}));
    auto read = test::openpyxl({out.workbook})[out.workbook.string()];
    EXPECT_EQ(read.at("0 - - - ALCANCE NACIONAL DE TO", "A2"), "(TODOS)");
    EXPECT_EQ(read.at("1 DIRESA UNO", "A2"), "DIRESA UNO");
    EXPECT_EQ(read.at("1 DIRESA UNO", "A1"), "- - - ALCANCE NACIONAL DE TODO EL PAIS");
}

TEST(PerLevelSheets, AWorkbookThatCannotBeShownIsSaidAsAMissingExcel) {
    EngineRoot root;
    // The scripted dialogs report that opening failed, so the run goes through all its passes and
    // fails only at the last step.
    root.ui.openSucceeds = false;
    ReportOutcome out = root.run();
    EXPECT_EQ(out.end, ReportEnd::NotShown);
    // Comparing the whole list also proves that the message appears once and that no other comes
    // with it.
    ASSERT_EQ(root.ui.texts("message"), std::vector<std::string>{kNoExcel});
    EXPECT_EQ(root.ui.shown.back().title, "QOR Reportes v4");
    EXPECT_EQ(root.ui.shown.back().icon, core::Icon::Stop);
    // The workbook stays in Reportes/; the work tables of the passes are gone.
    EXPECT_TRUE(fs::exists(out.workbook));
    EXPECT_TRUE(fs::is_empty(root.ctx.folders.temp));

    // A run with no sheet ends with the same NotShown value. Only the absence of a dialog tells it
    // apart from a failed opening.
    fixture::Root empty;
    PerLevelRun none(empty.ctx);
    EXPECT_EQ(showWorkbook(none, "r_prueba").end, ReportEnd::NotShown);
    EXPECT_TRUE(empty.ui.shown.empty()) << "no sheet, no workbook and nothing said";
}

TEST(PerLevelSheets, AOneRowHeadingBlockKeepsItsEdges) {
    workbook::Workbook book;
    workbook::Sheet& sheet = book.addSheet("Hoja1");
    for (int c = 1; c <= 3; ++c) sheet.setText(7, static_cast<std::uint32_t>(c), "x");
    // Columns 1 to 3, a heading block from row 7 to row 7 and a body block from row 9 to row 10.
    // With equal first and last heading rows, one row has to carry both the top and the bottom
    // edge.
    LineasYBordes(sheet, 1, 3, 7, 7, 9, 10);
    workbook::test::TempDir dir;
    book.save(dir / "b.xlsx");
    const test::Looks look = test::looks(dir / "b.xlsx", 10);
    // B7 is an inner column, so its sides are thin. Its top and bottom are both medium, where a
    // two-row heading has a dotted line on one of them.
    const test::Look& b7 = look.at("Hoja1", "B7");
    EXPECT_EQ(std::vector<std::string>({b7.left, b7.right, b7.top, b7.bottom, b7.fill}),
              std::vector<std::string>({"thin", "thin", "medium", "medium", "00CCFF"}));
}

}  // namespace

TEST(PerLevelNames, AddressHelpersOfTheFirst78Columns) {
    struct Case {
        const char* call;
        // The call is wrapped so that it runs inside the assertion. Evaluated while the table is
        // built, a refused address would throw before any check.
        std::function<std::string()> address;
        const char* want;   // nullptr: refused
    };
    // Both sides of each change in letters are covered: 26 and 27, 52 and 53, 78 and 79. Rows come
    // before columns in xlsCell and xlsRange, so (1, 1, 9, 28) ends at column 28, which is 26 plus
    // 2, or AB.
    const Case cases[] = {
        {"xlsColumn(1)", [] { return xlsColumn(1); }, "A"},
        {"xlsColumn(26)", [] { return xlsColumn(26); }, "Z"},
        {"xlsColumn(27)", [] { return xlsColumn(27); }, "AA"},
        {"xlsColumn(52)", [] { return xlsColumn(52); }, "AZ"},
        {"xlsColumn(53)", [] { return xlsColumn(53); }, "BA"},
        {"xlsColumn(78)", [] { return xlsColumn(78); }, "BZ"},
        {"xlsColumn(79)", [] { return xlsColumn(79); }, nullptr},
        {"xlsColumn(0)", [] { return xlsColumn(0); }, nullptr},
        {"xlsCell(3, 7)", [] { return xlsCell(3, 7); }, "G3"},
        {"xlsCell(120, 78)", [] { return xlsCell(120, 78); }, "BZ120"},
        {"xlsCell(3, 79)", [] { return xlsCell(3, 79); }, nullptr},
        {"xlsRange(1, 1, 9, 28)", [] { return xlsRange(1, 1, 9, 28); }, "A1:AB9"},
        {"xlsRange(1, 1, 9, 80)", [] { return xlsRange(1, 1, 9, 80); }, nullptr},
        {"xlsRows(7, 8)", [] { return xlsRows(7, 8); }, "7:8"},
        {"xlsRows(10, 10)", [] { return xlsRows(10, 10); }, "10:10"},
        {"xlsColumns(2, 54)", [] { return xlsColumns(2, 54); }, "B:BB"},
        {"xlsColumns(1, 79)", [] { return xlsColumns(1, 79); }, nullptr},
    };
    for (const Case& c : cases) {
        // address() returns a std::string, so the comparison with the C string is by content and
        // not by pointer.
        if (c.want) EXPECT_EQ(c.address(), c.want) << c.call;
        else EXPECT_THROW(c.address(), workbook::Error) << c.call;
    }
    // Beyond the 78 columns the report engine's own letters go on.
    EXPECT_EQ(f_celda(3, 79), "CA3");
}

TEST(PerLevelSheets, AWorkbookIsMadeWhereItCanBeSavedAndShown) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> prepare;
        bool made;
    };
    // A missing folder is no obstacle, and neither is one spelled in lower case. A plain file
    // named Reportes is, because no folder of that name can be made beside it.
    const Case cases[] = {
        {"sin carpeta Reportes", [](const fs::path&) {}, true},
        {"carpeta reportes en minúsculas", [](const fs::path& root) { fs::create_directories(root / "reportes"); }, true},
        {"Reportes es un archivo", [](const fs::path& root) { std::ofstream(root / "Reportes") << "x"; }, false},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so that neither the folders nor the dialogs of one case
        // reach the next.
        TempRoot root;
        c.prepare(root.ctx.folders.root);
        EXPECT_EQ(xlsCreateObjeto(root.ctx), c.made) << c.name;
        if (c.made) {
            EXPECT_TRUE(root.ui.shown.empty()) << c.name;
            continue;
        }
        // This must hold before the first dialog is read, since indexing an empty list would be
        // undefined.
        ASSERT_EQ(root.ui.shown.size(), 1u) << c.name;
        const core::ScriptedDialogs::Shown& box = root.ui.shown[0];
        EXPECT_EQ(box.kind, "message");
        EXPECT_EQ(box.text, "No se puede procesar el archivo porque no tiene la aplicación\rMicrosoft Excel instalada en su computador.");
        EXPECT_EQ(box.title, "QOR Reportes v4");
        EXPECT_EQ(box.icon, core::Icon::Stop);
    }
    xlsDestroyObjeto();
}

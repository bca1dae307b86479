// The built demo root: its folders and tables, and catalogues that agree with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "dbf/index.h"
#include "tools/demo/attentions.h"
#include "tools/demo/builder.h"
#include "tools/demo/csv.h"
#include "tools/demo/embedded.h"
#include "tools/demo/generator.h"
#include "tools/demo/password.h"
#include "tools/demo/templates.h"
#include "tools/tests/helpers.h"
#include "workbook/tests/test_util.h"
#include "workbook/workbook.h"

namespace fs = std::filesystem;

namespace demo {
namespace {

using test::load;
using test::num;
using test::txt;

// One demo root is built for the whole suite and shared by the TEST_F cases below, as a build is
// too long to repeat for each. They have to leave it as they found it; a case that changes a root
// makes its own in the DemoRootBuild tests.
class DemoRoot : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. The build runs without a
    // second argument, so it takes the default treatment of an existing root.
    static void SetUpTestSuite() {
        root_ = new test::ScratchDir("root");
        buildDemoRoot(root_->str());
    }
    static void TearDownTestSuite() { delete root_; }
    static std::string data() { return root_->str() + "/Data"; }
    // Loads the table from disk at each call, so a loop that needs lookups between tables fills
    // its maps first.
    static std::vector<dbf::Record> rows(const std::string& table) { return load(data(), table); }

    // A pointer rather than an object, so that the folder is made in SetUpTestSuite and not during
    // static initialisation, before GoogleTest runs.
    static test::ScratchDir* root_;
};
test::ScratchDir* DemoRoot::root_ = nullptr;

TEST_F(DemoRoot, HasTheFoldersTemplatesAndPictures) {
    for (const std::string& folder : demoFolders())
        EXPECT_TRUE(fs::is_directory(root_->path() / folder)) << folder;
    for (const char* file : {"interfa/egresos/trama/egresos.dbf", "interfa/emergencia/trama/emergencia.dbf"})
        EXPECT_TRUE(fs::is_regular_file(root_->path() / file)) << file;
    // The templates are the import tables themselves.
    dbf::Table tpl = dbf::Table::open(root_->str() + "/interfa/emergencia/trama/emergencia.dbf", dbf::Access::ReadOnly);
    // ASSERT is not needed here, since nothing below reads the fields by position.
    EXPECT_EQ(tpl.fields().size(), 57u);

    // Every picture a window names, each beginning as its format does.
    const std::pair<const char*, std::string> named[] = {
        {"VAK.ICO", std::string("\0\0\1\0", 4)},     {"almacen.ico", std::string("\0\0\1\0", 4)},
        {"binoc.ico", std::string("\0\0\1\0", 4)},   {"my options.ico", std::string("\0\0\1\0", 4)},
        {"user.ico", std::string("\0\0\1\0", 4)},    {"new.bmp", "BM"}, {"edit.bmp", "BM"}, {"delete.bmp", "BM"},
        {"save.bmp", "BM"}, {"find.bmp", "BM"}, {"cerrar.bmp", "BM"}, {"d_envio.png", "\x89PNG"},
        {"d_recep.png", "\x89PNG"}, {"d_calidad.png", "\x89PNG"}, {"splash.png", "\x89PNG"},
        {"login.png", "\x89PNG"}, {"usuario.jpg", "\xFF\xD8\xFF"}, {"vak.jpg", "\xFF\xD8\xFF"},
        {"logotruv.gif", "GIF89a"}, {"logodorva.gif", "GIF89a"}};
    // The icon signatures above are given with their length because they begin with a zero byte:
    // built from the bare literal, the string would be empty and would match whatever the file
    // holds. A picture that is missing reads as no bytes and fails the comparison.
    for (const auto& [file, magic] : named) {
        std::ifstream in(root_->path() / "imagen" / file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.substr(0, magic.size()), magic) << file;
    }
    // A default-constructed directory_iterator is the end of the walk. The names above are
    // distinct and were each found, so an equal count means that the folder holds no other entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_->path() / "imagen"), fs::directory_iterator()),
              std::ssize(named));

    std::ifstream ico(root_->path() / "imagen/VAK.ICO", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(ico)), {});
    // An icon file starts with a 6-byte header and one 16-byte entry per image, 22 bytes for a
    // single image. The assertion keeps the reads of bytes 14 to 19 below inside the string.
    ASSERT_GE(bytes.size(), 22u);
    // Three little-endian 16-bit numbers: zero, type 1 for an icon, and a count of one image.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
    // The entry keeps the image's length from byte 14 and its position from byte 18, low byte
    // first. Without the uint8_t casts, a byte of 0x80 or more would be sign-extended where char
    // is signed and would spoil the higher bits.
    uint32_t size = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8 | uint8_t(bytes[16]) << 16;
    uint32_t offset = uint8_t(bytes[18]) | uint8_t(bytes[19]) << 8;
    // The image has to end exactly where the file does: one at offset 22 with a length of 1128
    // needs a file of 1150 bytes.
    EXPECT_EQ(offset + size, bytes.size());
}

TEST_F(DemoRoot, EveryReportTemplateIsInPlantillas) {
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(templateNames().empty());
    // templateNames() joins the morbidity and the indicator names. writeTemplates() also runs the
    // immunisation writer, whose names it does not add; the sheets of those workbooks are covered
    // by the print test below.
    for (const std::string& name : templateNames()) {
        SCOPED_TRACE(name);
        fs::path file = root_->path() / "Plantillas" / (name + ".xltx");
        ASSERT_TRUE(fs::is_regular_file(file));
        workbook::Workbook book = workbook::Workbook::open(file);
        // The sheets its programs take: "Hoja1", but in the maternal workbook.
        const std::vector<std::string> sheets = name == "R01_Egr_PartosFto2015"
                                                    ? std::vector<std::string>{"RESUMEN", "Partos"}
                                                : name == "R_DNT_Fto2016" ? std::vector<std::string>{"HTA", "Hoja1"}
                                                                          : std::vector<std::string>{"Hoja1"};
        // Looks for the sheets that are needed and lets others pass; the print test below counts
        // the sheets exactly.
        for (const std::string& sheet : sheets) EXPECT_TRUE(book.findSheet(sheet)) << sheet;
    }
}

// Every template prints on landscape pages scaled to one page across (the immunisation
// forms, up to 208 columns, to three), its heading rows on every page, its title row
// tall enough for its large font and its wrapped headings tall enough for their lines.
TEST_F(DemoRoot, EveryTemplatePrintsAcrossWithItsHeadingsOnEveryPage) {
    // What one sheet should print like. `titles` is the range of rows repeated on every page,
    // written as the workbook stores it, with dollar signs.
    struct Sheet {
        const char* templ;
        const char* sheet;
        const char* titles;
        int pagesWide;
        // Lower bounds, not exact heights. 21 is kTitleRowHeight, and 34, 51 and 68 are two, three
        // and four wrapped lines of 17 points.
        std::map<std::uint32_t, double> atLeast;   // row -> height in points
    };
    std::vector<Sheet> sheets;
    // The bands are fitted in a width of 12, which leaves room for 11.5. "60 años a" counts 9 ×
    // 1.05 = 9.45, and a blank with "más" would bring it to 13.65, so lines() starts a second line
    // and the row becomes 2 × 17 = 34.
    for (const char* m : {"R03_Morbilidad_ev1", "R03_Morbilidad_q1", "R03_Morbilidad_ev2", "R03_Morbilidad_q2",
                          "R03_Morbilidad_ev3", "R03_Morbilidad_q3", "R03_Egr_Morbilidad_ev", "R03_Egr_Morbilidad_q"})
        sheets.push_back({m, "Hoja1", "$9:$11", 1, {{4, 21}, {10, 34}}});   // "60 años a más" takes two lines
    sheets.push_back({"R01_Egr_PartosFto2015", "RESUMEN", "$2:$4", 1, {{2, 21}, {10, 34}, {64, 51}}});
    // By the count of lines(), that text in a width of 6 has room for 5.5 and fills five lines, 85
    // points: "Enfermera" takes two, "/" no longer fits after it, and "Interno" takes two more.
    // The 68 asked for here is a floor below that.
    sheets.push_back({"R01_Egr_PartosFto2015", "Partos", "$9:$11", 1, {{3, 21}, {11, 68}}});   // "Enfermera / Interno" in 6
    for (const char* m : {"R02_Egr_Meses", "R02_Eme_Meses"}) sheets.push_back({m, "Hoja1", "$9:$9", 1, {{3, 21}}});
    for (const char* m : {"R04_Egr_Ups_Sexo", "R05_Egr_Ups_Estancias", "R06_Egr_Ups_Estancias_Reshab"})
        sheets.push_back({m, "Hoja1", "$10:$10", 1, {{3, 21}}});
    // Applies to the sheet pushed last, R06_Egr_Ups_Estancias_Reshab, so this line must stay right
    // after the loop and that name at its end. Each word counts 9.45 of the 11.5 available, so the
    // two take two lines.
    sheets.back().atLeast[10] = 34;   // "Estancias masculino" in 12
    sheets.push_back({"R_DNT_Fto2016", "HTA", "$8:$8", 1, {{3, 21}}});
    // No title row to measure here, hence the empty map: the page layout is still checked, but no
    // height.
    sheets.push_back({"R_DNT_Fto2016", "Hoja1", "$1:$1", 1, {}});
    // A workbook with two sheets has two entries, because the total below counts sheets and not
    // files.
    sheets.push_back({"201_Reporte_Inmunizaciones_FtoB12013", "Form B - Niño, MER y otros", "$14:$16", 3, {{4, 21}}});
    sheets.push_back({"201_Reporte_Inmunizaciones_FtoB12013", "Form B - Niño", "$14:$16", 3, {{4, 21}}});
    sheets.push_back({"201_Reporte_Inmunizaciones_FtoB12014", "Form B - Niño", "$14:$16", 3, {{4, 21}}});
    for (const char* m : {"201_Reporte_Inmunizaciones_FtoB1B2(Administrativo)_2015", "201_Reporte_Inmunizaciones_FtoB1B2(Ubigeo)_2015"})
        sheets.push_back({m, "Form B - Niño, MER y otros", "$14:$16", 3, {{4, 21}}});

    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(root_->path() / "Plantillas")) files.push_back(e.path());
    // Reads all the files in one call. The result is keyed by the path as text and then by the
    // sheet's name.
    const auto read = workbook::test::printLayouts(files);
    size_t seen = 0;
    for (const auto& [file, inFile] : read) seen += inFile.size();
    // Together with the lookups below, which need every entry to exist, equal counts make the
    // table and the folder match one to one. A new template or sheet therefore needs an entry
    // above.
    EXPECT_EQ(seen, sheets.size());   // no sheet left out of the table
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(std::string(s.templ) + " " + s.sheet);
        // at() throws when the file or sheet is absent, which fails the test. The path is put
        // together from the same parts as in the directory walk, so that the two texts are equal.
        const auto& layout = read.at((root_->path() / "Plantillas" / (std::string(s.templ) + ".xltx")).string()).at(s.sheet);
        EXPECT_EQ(layout.orientation, "landscape");
        EXPECT_TRUE(layout.fitToPage);
        EXPECT_EQ(layout.pagesWide, s.pagesWide);
        // Zero leaves the number of pages down open, so the rows set it and the scale depends on
        // the width alone.
        EXPECT_EQ(layout.pagesTall, 0);
        EXPECT_EQ(layout.titles, s.titles);
        for (const auto& [row, points] : s.atLeast) {
            // A row without a height of its own is missing from the map and fails too.
            // fitHeadingRow() sets none for a heading of one line, which is why such rows are not
            // listed above.
            const auto h = layout.heights.find(row);
            EXPECT_TRUE(h != layout.heights.end() && h->second >= points) << "row " << row;
        }
    }
}

// The widest unit of the templates, the morbidity report by five-year ages (38 columns),
// filled with 150 rows as the report does: LibreOffice prints it on pages that each hold
// every column.
TEST_F(DemoRoot, AFilledMorbidityReportPrintsOnAFewPagesAcross) {
    workbook::Workbook book = workbook::Workbook::open(root_->path() / "Plantillas" / "R03_Morbilidad_q2.xltx");
    workbook::Sheet& s = book.sheet("Hoja1");
    // Rows 12 to 161, 150 in all, starting right under the headings of rows 9 to 11.
    for (std::uint32_t r = 12; r < 162; ++r) {
        s.setText(r, 1, "A" + std::to_string(r));
        s.setText(r, 2, "DIAGNÓSTICO DE PRUEBA CON UNA DESCRIPCIÓN LARGA NÚMERO " + std::to_string(r));
        for (std::uint32_t c = 3; c <= 39; ++c) s.setNumber(r, c, r + c);
    }
    test::ScratchDir out("printed");
    // A ScratchDir gives a path without making the folder, so it has to exist before the workbook
    // is saved there.
    fs::create_directories(out.path());
    book.save(out.path() / "morbilidad.xlsx");
    const int pages = workbook::test::printedPages(out.path() / "morbilidad.xlsx", out.path() / "pdf");
    // The lower bound keeps a count of zero from passing as a small number of pages.
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 3) << pages;   // the same rows took 24 pages, each a part of their width
}

TEST_F(DemoRoot, EveryTableHasItsColumnsRowsAndIndex) {
    // Walks the schema, so a table added to it is checked here without a change to this test.
    for (const TableDef& def : demoSchema()) {
        SCOPED_TRACE(def.name);
        dbf::Table t = dbf::Table::open(data() + "/" + def.name + ".dbf", dbf::Access::ReadOnly);
        EXPECT_EQ(t.format(), def.format);
        EXPECT_EQ(t.codePage(), dbf::CodePage::Windows1252);
        // The loop below indexes both lists with the same position, so a difference in length has
        // to end the test here.
        ASSERT_EQ(t.fields().size(), def.fields.size());
        for (size_t i = 0; i < def.fields.size(); ++i) {
            EXPECT_TRUE(dbf::sameName(t.fields()[i].name, def.fields[i].name)) << def.fields[i].name;
            EXPECT_TRUE(t.fields()[i].sameDefinition(def.fields[i])) << def.fields[i].name;
        }
        // A table without an embedded CSV is expected to be empty. Where there is one, its first
        // row holds the column names and is not counted: a CSV of 11 rows gives 10 records.
        size_t expected = 0;
        if (auto csv = embeddedFile("data/" + def.name + ".csv")) expected = parseCsv(*csv).size() - 1;
        // The outpatient attentions are synthetic: this year's walk and 2013's.
        if (def.name == "qor") expected = attentionCombinations(4) + attentionCombinations(2);
        EXPECT_EQ(t.liveCount(), expected);
        std::string idx = data() + "/" + def.name + ".idx";
        // Checked in both directions: an index file beside a table whose key is empty is a failure
        // as well.
        EXPECT_EQ(fs::exists(idx), !def.indexKey.empty());
        if (!def.indexKey.empty()) {
            // The saved index matches its table: opening it rewrites nothing.
            auto written = fs::last_write_time(idx);
            // openOrBuild() would write the file again if it did not suit the table, so the time
            // of the last write is taken before the call and compared after it.
            dbf::Index index = dbf::Index::openOrBuild(t, idx, def.indexKey);
            EXPECT_EQ(index.size(), expected);
            EXPECT_EQ(fs::last_write_time(idx), written);
        }
    }
}

// The test above takes its counts from the embedded CSVs and would accept a row added to one of
// them for these tables. Here they are held at no records at all.
TEST_F(DemoRoot, StartsUnconfiguredAndWithoutRecords) {
    for (const char* table : {"config", "egresos", "emergencias", "egresos_imp", "emergencias_imp",
                              "emergencia_imp", "medicos_imp", "transm"})
        EXPECT_TRUE(rows(table).empty()) << table;
}

TEST_F(DemoRoot, AdminLogsInWithTheUpperCasePassword) {
    auto users = rows("usuarios");
    // ASSERT, because users[0] is read next.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(txt(users[0], "usr_logi"), "ADMIN");
    std::string stored = txt(users[0], "usr_pass");
    EXPECT_TRUE(stored.starts_with("$argon2id$"));
    // The login box turns letters to upper case as they are typed.
    EXPECT_TRUE(verifyPassword(stored, "VAKO2016"));
    // Shows that the check can fail, which the accepted password alone would not.
    EXPECT_FALSE(verifyPassword(stored, "VAKO2017"));
    // The salt is drawn at build time: two builds never ship the same text.
    EXPECT_NE(stored, hashPassword("VAKO2016"));
}

TEST_F(DemoRoot, EstablishmentsSitInTheirHierarchyAndGeography) {
    // The names are keyed by the codes joined from the top level down, since a network's code is
    // looked up together with its DISA's, and a micro-network's with both.
    std::map<std::string, std::string> disa, red, mic, dist, prov, dpto;
    for (auto& r : rows("disa")) disa[txt(r, "cod_disa")] = txt(r, "desc_disa");
    for (auto& r : rows("red")) red[txt(r, "cod_disa") + txt(r, "cod_red")] = txt(r, "desc_red");
    for (auto& r : rows("microred"))
        mic[txt(r, "cod_disa") + txt(r, "cod_red") + txt(r, "cod_mic")] = txt(r, "desc_mic");
    for (auto& r : rows("dpto")) dpto[txt(r, "cod_dpto")] = txt(r, "desc_dpto");
    for (auto& r : rows("prov")) prov[txt(r, "cod_dpto") + txt(r, "cod_prov")] = txt(r, "desc_prov");
    for (auto& r : rows("dist")) dist[txt(r, "ubigeo")] = txt(r, "desc_dist");

    std::set<std::string> disaSeen, redSeen, micSeen, codes;
    std::set<std::string> categories;
    bool noNetwork = false, noMicro = false;
    const std::set<std::string> eight = {"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E"};
    for (auto& e : rows("kabmesta")) {
        std::string code = txt(e, "estcests");
        SCOPED_TRACE(code);
        EXPECT_EQ(code.size(), 10u);
        // insert() reports false for a code already in the set, so this also proves that no
        // establishment code occurs twice.
        EXPECT_TRUE(codes.insert(code).second);
        std::string d = txt(e, "estcdisa"), n = txt(e, "estcred"), m = txt(e, "estcmicred");
        // The names the index rebuild gives the hierarchy: "DIRESA " before all but 21 and 23.
        std::string disaName = (d == "21" || d == "23" ? "" : "DIRESA ") + txt(e, "estdisa");
        // Indexing a map with a code it lacks gives an empty name, so an unknown code shows up as
        // a difference from the name in the master.
        EXPECT_EQ(disa[d], disaName);
        EXPECT_EQ(red[d + n], txt(e, "estred"));
        EXPECT_EQ(mic[d + n + m], txt(e, "estmred"));
        disaSeen.insert(d); redSeen.insert(d + n); micSeen.insert(d + n + m);
        std::string p = txt(e, "estcdpto"), v = txt(e, "estcprov"), s = txt(e, "estcdist");
        EXPECT_EQ(dpto[p], txt(e, "estdpto"));
        EXPECT_EQ(prov[p + v], txt(e, "estprov"));
        EXPECT_EQ(dist[p + v + s], txt(e, "estdist"));
        EXPECT_TRUE(std::set<std::string>({"01", "02", "03", "04"}).count(txt(e, "estctests")));
        categories.insert(txt(e, "estccat"));
        noNetwork = noNetwork || n == "00";
        // "00" stands for the absence of a level. An establishment without a network is counted by
        // the line above, and this one takes those that have a network but no micro-network.
        noMicro = noMicro || (n != "00" && m == "00");
    }
    // Nothing in the hierarchy tables that the rebuild from the master would drop.
    EXPECT_EQ(disaSeen.size(), disa.size());
    EXPECT_EQ(redSeen.size(), red.size());
    EXPECT_EQ(micSeen.size(), mic.size());
    EXPECT_EQ(disa.size(), 2u);
    // The demo data has to contain both cases, so that reports meet them.
    EXPECT_TRUE(noNetwork && noMicro);
    for (const std::string& c : eight) EXPECT_TRUE(categories.count(c)) << c;
    // At least one establishment lies outside the eight categories, so that a filter on them has
    // something to leave out.
    EXPECT_TRUE(std::any_of(categories.begin(), categories.end(), [&](auto& c) { return !eight.count(c); }));

    // The province and district rows repeat the names of the levels above them, and the copies
    // have to agree with the tables they come from.
    for (auto& r : rows("prov")) EXPECT_EQ(dpto[txt(r, "cod_dpto")], txt(r, "desc_dpto"));
    for (auto& r : rows("dist")) {
        EXPECT_EQ(txt(r, "ubigeo"), txt(r, "cod_dpto") + txt(r, "cod_prov") + txt(r, "cod_dist"));
        EXPECT_EQ(prov[txt(r, "cod_dpto") + txt(r, "cod_prov")], txt(r, "desc_prov"));
        EXPECT_EQ(dpto[txt(r, "cod_dpto")], txt(r, "desc_dpto"));
    }
    // The short code is the establishment's code without its leading zero: nine characters, as the
    // codes in the master have ten.
    for (auto& r : rows("establec")) EXPECT_TRUE(codes.count("0" + txt(r, "cod_estab"))) << txt(r, "cod_estab");
}

TEST_F(DemoRoot, Cie10GroupsIntoCategoriesGroupsAndChapters) {
    std::map<std::string, std::string> catGroup, catChapter, groupChapter;
    std::set<std::string> chapters;
    for (auto& r : rows("capitulo")) chapters.insert(txt(r, "cod_cap"));
    for (auto& r : rows("grupo")) groupChapter[txt(r, "cod_gru")] = txt(r, "cod_cap");
    for (auto& r : rows("categori")) {
        catGroup[txt(r, "cod_cat")] = txt(r, "cod_gru");
        catChapter[txt(r, "cod_cat")] = txt(r, "cod_cap");
    }
    EXPECT_EQ(chapters.size(), 22u);
    for (auto& [group, chapter] : groupChapter) EXPECT_TRUE(chapters.count(chapter)) << group;
    for (auto& [cat, group] : catGroup) {
        // Stops before the next line, where indexing with an unknown group would add an empty
        // entry to the map.
        ASSERT_TRUE(groupChapter.count(group)) << cat;
        // The chapter is stored with both the category and its group, and both ways to it must
        // give the same one.
        EXPECT_EQ(catChapter[cat], groupChapter[group]) << cat;
        // A group is a range of categories: "A00-A09".
        EXPECT_TRUE(cat >= group.substr(0, 3) && cat <= group.substr(4, 3)) << cat << " " << group;
    }
    // Codes the clean-up rewrites must not be live catalogue codes, or a stored record would change.
    const std::set<std::string> rewritten = {"J1891", "F1011", "S8220", "M8447", "S9230", "M0609", "M7105",
                                             "A09X", "A09", "N7681", "I48X", "K359", "K85X", "L89X",
                                             "N180", "O60X", "P77", "R17", "R18", "R32", "R33", "R51"};
    // Counts the codes by the first character of their type for the minimums at the end.
    std::map<char, int> kinds;
    for (auto& r : rows("cie10")) {
        std::string code = txt(r, "codigo"), tcie = txt(r, "tcie"), sexo = txt(r, "sexo");
        SCOPED_TRACE(code);
        // Needed before the first character and the three-character category are taken.
        ASSERT_GE(code.size(), 4u);
        ++kinds[tcie[0]];
        // A code beginning with a digit is a procedure, with no category to look up. The cast is
        // there because isdigit() is undefined for a negative char.
        bool cpt = std::isdigit(static_cast<unsigned char>(code[0]));
        if (cpt) { EXPECT_EQ(tcie, "3"); }
        else {
            EXPECT_TRUE(catGroup.count(code.substr(0, 3)));
            // V, W, X and Y give type 2, Z gives 3 and other letters 1: V010 is 2, Z000 is 3 and
            // A000 is 1.
            EXPECT_EQ(tcie, std::string("VWXY").find(code[0]) != std::string::npos ? "2" : code[0] == 'Z' ? "3" : "1");
        }
        // Such a code may stay in the catalogue, provided that its state is not "A".
        if (rewritten.count(code)) { EXPECT_NE(txt(r, "estado"), "A"); }
        // Age limits come as pairs of number and age type.
        EXPECT_EQ(txt(r, "Te_min").empty(), txt(r, "Te_max").empty());
        // With the line above, this makes Te_min, Te_max and E_min either all filled or all empty.
        EXPECT_EQ(txt(r, "Te_min").empty(), txt(r, "E_min").empty());
        std::string cat = code.substr(0, 3);
        if (code[0] == 'O') { EXPECT_EQ(sexo, "2"); }
        // Comparing as text works because a category is one letter and two digits, always of the
        // same length. Procedure codes begin with a digit and fall outside.
        if (cat >= "N40" && cat <= "N51") { EXPECT_EQ(sexo, "1"); }
        if (code[0] == 'P') { EXPECT_EQ(txt(r, "Te_max"), "3"); }
        // A sex of 1 or 2 is accepted, and any other value has to be empty.
        if (sexo == "1" || sexo == "2") continue;
        EXPECT_TRUE(sexo.empty());
    }
    EXPECT_GT(kinds['1'], 200);
    EXPECT_GT(kinds['2'], 30);
    EXPECT_GT(kinds['3'], 40);
}

TEST_F(DemoRoot, SmallCataloguesReferToEachOther) {
    std::set<std::string> colleges, groups, ups;
    for (auto& r : rows("colegios")) colleges.insert(txt(r, "cod_col"));
    for (auto& r : rows("etnias_grp")) groups.insert(txt(r, "codgen"));
    std::map<std::string, std::string> professionCollege;
    for (auto& r : rows("profesio")) {
        EXPECT_TRUE(colleges.count(txt(r, "cod_col"))) << txt(r, "cod_prof");
        // Kept for the check of the staff codes below, which end in the college of the profession.
        professionCollege[txt(r, "cod_prof")] = txt(r, "cod_col");
    }
    for (auto& r : rows("etnias")) EXPECT_TRUE(groups.count(txt(r, "codgen"))) << txt(r, "codetni");
    std::set<std::string> establishments;
    for (auto& r : rows("kabmesta")) establishments.insert(txt(r, "estcests"));
    for (auto& r : rows("medicos")) {
        std::string code = txt(r, "codpsal");
        SCOPED_TRACE(code);
        // The exact length makes substr(9) below the last two characters.
        ASSERT_EQ(code.size(), 11u);
        EXPECT_EQ(code[0], '1');
        // A profession that is not in the catalogue yields an empty college here and so fails the
        // comparison.
        EXPECT_EQ(code.substr(9), professionCollege[txt(r, "cod_prof")]);
        EXPECT_TRUE(establishments.count(txt(r, "cod_2000")));
    }
    for (auto& r : rows("ups")) {
        std::string code = txt(r, "codups");
        EXPECT_EQ(code.size(), 6u);
        EXPECT_TRUE(code.starts_with("23") || code.starts_with("24") || code.starts_with("25")) << code;
        EXPECT_EQ(txt(r, "Te_min").empty(), txt(r, "Te_max").empty()) << code;
        // Only the active units enter the set, so the checks below tell an active unit from one
        // that is inactive or absent.
        if (num(r, "estado") == 1) ups.insert(code);
    }
    EXPECT_TRUE(ups.count("250401") && ups.count("250501"));
    EXPECT_FALSE(ups.count("250400") || ups.count("250500"));
    std::map<std::string, int> onco;
    for (auto& r : rows("oncologico")) {
        ++onco[txt(r, "grupo")];
        EXPECT_LE(txt(r, "codigo").size(), 3u);
    }
    for (const char* g : {"E", "T", "N", "M", "TO"}) EXPECT_GT(onco[g], 0) << g;
}

TEST_F(DemoRoot, EveryAgeGroupSetIsComplete) {
    // The limits run from 1 to 29, from 51 to 61 and from 101 to 199. After a band that ends at 29
    // the next begins at 51, after 61 at 101, and otherwise one further on.
    auto next = [](int limit) { return limit == 29 ? 51 : limit == 61 ? 101 : limit + 1; };
    std::map<std::string, std::vector<std::pair<int, int>>> sets;
    // The bands keep the order of the table's rows, so each set has to be stored from its lowest
    // band to its highest.
    for (auto& r : rows("etareo")) sets[txt(r, "reporte")].push_back({num(r, "eta_ed_ini"), num(r, "eta_ed_fin")});
    ASSERT_EQ(sets.size(), 9u);
    for (auto& [set, bands] : sets) {
        int expected = 1;
        for (auto [from, to] : bands) {
            // Each band has to begin where the one before it left off, so a gap, an overlap or a
            // band out of order fails here.
            EXPECT_EQ(from, expected) << set;
            EXPECT_LE(from, to) << set;
            expected = next(to);
        }
        EXPECT_EQ(bands.back().second, 199) << set;
    }
    // Five and 17 are also the numbers of captions that bandCaptions() gives the morbidity
    // templates. A set and its captions have to change together, or the counts land under the
    // wrong headings.
    EXPECT_EQ(sets["901"].size(), 5u);
    EXPECT_EQ(sets["902"].size(), 17u);
}

// Not a fixture test: it fills, damages and rebuilds folders of its own and leaves the shared root
// alone.
TEST(DemoRootBuild, RefusesAForeignFolderAndReplacesItsOwn) {
    test::ScratchDir dir("refuse");
    fs::create_directories(dir.path());
    { std::ofstream(dir.path() / "nota.txt") << "datos del usuario"; }
    EXPECT_THROW(buildDemoRoot(dir.str()), std::runtime_error);
    EXPECT_TRUE(fs::exists(dir.path() / "nota.txt"));
    // The refusal has to come before anything is written, leaving the user's folder without a
    // trace of the build.
    EXPECT_FALSE(fs::exists(dir.path() / "Data"));

    fs::remove(dir.path() / "nota.txt");
    // The folder exists but is empty now, and that is accepted without ExistingRoot::Replace.
    buildDemoRoot(dir.str());
    { std::ofstream(dir.path() / "Data" / "extra.dbf") << "x"; }
    buildDemoRoot(dir.str(), ExistingRoot::Replace);
    // Replacing clears the old tables away first, rather than writing over those with the same
    // names.
    EXPECT_FALSE(fs::exists(dir.path() / "Data" / "extra.dbf"));
    EXPECT_TRUE(fs::exists(dir.path() / "Data" / "cie10.dbf"));
    // A build cut short before its tables is built again without being asked.
    fs::remove_all(dir.path() / "Data");
    buildDemoRoot(dir.str());
    EXPECT_TRUE(fs::exists(dir.path() / "Data" / "cie10.dbf"));

    test::ScratchDir file("file");
    { std::ofstream(file.path()) << "no soy carpeta"; }
    // A path that is a file and not a folder is refused as well.
    EXPECT_THROW(buildDemoRoot(file.str()), std::runtime_error);
}

// A root that holds tables keeps its records: a build refuses it unless told to replace
// it, and the templates alone can be written into it.
TEST(DemoRootBuild, KeepsTheRecordsOfARootUnlessToldToReplaceIt) {
    test::ScratchDir dir("records");
    buildDemoRoot(dir.str());
    const std::string data = dir.str() + "/Data";
    {
        // The inner block closes the table before the records are read back and the root is built
        // again.
        dbf::Table egresos = dbf::Table::open(data + "/egresos.dbf");
        generateDischarges(egresos, data, 50, 2024, 3);
    }
    const fs::path templ = dir.path() / "Plantillas" / "R02_Egr_Meses.xltx";
    // One template is taken away and a user's file added. The missing one tells whether a call
    // wrote templates, and the added one whether it cleared the folder.
    fs::remove(templ);
    { std::ofstream(dir.path() / "Plantillas" / "de_usuario.xltx") << "mía"; }

    // A root with tables raises a type of its own, so that a caller can tell it from a folder that
    // is not a demo root.
    EXPECT_THROW(buildDemoRoot(dir.str()), RootHoldsTables);
    EXPECT_EQ(load(data, "egresos").size(), 50u);
    EXPECT_FALSE(fs::exists(templ));

    writeDemoTemplates(dir.str());
    // Writing the templates restores the missing one and leaves the 50 records in place.
    EXPECT_EQ(load(data, "egresos").size(), 50u);
    for (const std::string& name : templateNames())
        EXPECT_TRUE(fs::is_regular_file(dir.path() / "Plantillas" / (name + ".xltx"))) << name;
    EXPECT_TRUE(fs::exists(dir.path() / "Plantillas" / "de_usuario.xltx"));

    buildDemoRoot(dir.str(), ExistingRoot::Replace);
    EXPECT_TRUE(load(data, "egresos").empty());

    // The templates go only into a root.
    test::ScratchDir none("none");
    fs::create_directories(none.path());
    // An empty folder is good enough for a build, as the test above shows, but not for the
    // templates alone.
    EXPECT_THROW(writeDemoTemplates(none.str()), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(none.path()));
}

}  // namespace
}  // namespace demo

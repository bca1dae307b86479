// The morbidity reports on a small root: bands and sexes, the four levels and the three
// kinds, the older programs, read back from the saved workbooks with openpyxl and with
// LibreOffice.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "reports/morbidity.h"
#include "reports/tests/morbidity_root.h"
#include "workbook/cellref.h"
#include "workbook/tests/test_util.h"

using namespace reports;
using reports::test::MorbidityRoot;

namespace {

// AgeBands::column answers with a zero-based index and -1 for no column, so the test adds 1 and
// the table can use sheet numbering with 0 for none. Sexo "1" takes the odd column of a band's
// pair and "2" the even one.
TEST(AgeBands, SexAndAgeGiveOneColumnUnknownsNone) {
    struct Case {
        const char* set;
        const char* sexo;
        long edad;
        const char* tipoedad;
        int column;   // col01 is 1; 0 for none
    };
    // Ages on both sides of a limit fix the bands: under "901" 11 gives column 1 and 12 gives 3;
    // under "902" 80 gives 31 and 81 gives 33. Age types "2", "3" and "4" land in the first band
    // whatever the number, as 99 with "3" does.
    const Case cases[] = {
        {"901", "1", 11, "1", 1},  {"901", "1", 12, "1", 3},  {"901", "1", 59, "1", 7},  {"901", "1", 60, "1", 9},
        {"901", "2", 17, "1", 4},  {"901", "1", 30, "2", 1},  {"901", "2", 99, "3", 2},  {"901", "1", 23, "4", 1},
        {"901", "2", 120, "1", 10}, {"902", "1", 5, "1", 1},  {"902", "1", 6, "1", 3},   {"902", "1", 80, "1", 31},
        {"902", "1", 81, "1", 33}, {"902", "2", 0, "1", 2},   {"902", "2", 45, "1", 18}, {"902", "1", 11, "2", 1},
        {"901", "", 40, "1", 0},   {"901", "3", 40, "1", 0},  {"902", "2", 40, "9", 0},  {"902", "2", 40, "", 0},
        {"901", "1", 40, "5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " sexo " + c.sexo + " edad " + std::to_string(c.edad) + " tipo " + c.tipoedad);
        std::optional<AgeBands> b = AgeBands::of(c.set);
        // The optional is dereferenced on the next line, so an unknown set has to end the test
        // here.
        ASSERT_TRUE(b);
        EXPECT_EQ(b->column(c.sexo, c.tipoedad, c.edad) + 1, c.column);
    }
    // Five bands by two sexes and the total make 11 columns; seventeen bands make 35.
    EXPECT_EQ(AgeBands::of("901")->columns(), 11);
    EXPECT_EQ(AgeBands::of("902")->columns(), 35);
    EXPECT_FALSE(AgeBands::of("903"));
}

// The second argument matters only beside "emergencias": "D" and "*" pick their own kinds there,
// while a blank falls back to Discharges. With "egresos" even "D" stays Discharges.
TEST(MorbidityKind, ArgumentsSelectTheKind) {
    EXPECT_EQ(morbidityKind("egresos", ""), MorbidityKind::Discharges);
    EXPECT_EQ(morbidityKind("emergencias", "D"), MorbidityKind::Emergencies);
    EXPECT_EQ(morbidityKind("emergencias", "*"), MorbidityKind::ByDiagnosisType);
    EXPECT_EQ(morbidityKind("emergencias", ""), MorbidityKind::Discharges);
    EXPECT_EQ(morbidityKind("egresos", "D"), MorbidityKind::Discharges);
    // The source still follows the first argument.
    core::Session s;
    // Kind and table are chosen apart: a blank type gives the Discharges kind but still reads
    // emergencias, and an unknown first argument reads egresos.
    EXPECT_EQ(morbidity(s, Classification::SubCategory, "emergencias", "").table, "emergencias");
    EXPECT_EQ(morbidity(s, Classification::SubCategory, "otra", "*").table, "egresos");
}

// One sheet row: key, description, diagnosis type, and the counts by column (col01 = 1).
struct Row {
    std::string key, desc, type;
    // Sparse: a column left out is expected as 0. The last column is a total of its own and may
    // exceed the sum of the others, because attentions of unknown sex or age type count there
    // alone.
    std::map<int, int> counts;
};

// What a workbook must hold.
struct Expect {
    std::string name{};
    ReportOutcome outcome{};
    std::string title{}, label{};
    // These flags follow the report's set-up: fiveYear goes with set "902", typed adds the
    // diagnosis type as a third column, older expects the other templates, hiddenKey expects
    // column A hidden.
    bool fiveYear = false, typed = false, older = false, hiddenKey = false;
    std::vector<Row> rows{};

    int countColumns() const { return fiveYear ? 35 : 11; }
    // The sheet column of the total: key, description, perhaps the type, then the counts. Set
    // "901" untyped gives 2 + 0 + 11 = 13, column M; "902" typed gives 2 + 1 + 35 = 38.
    int lastColumn() const { return 2 + (typed ? 1 : 0) + countColumns(); }

    // Builds the expected sheet as cell name to text, so one map serves both the openpyxl and the
    // LibreOffice comparison. The date cell depends on the age set alone and does not move when
    // the type column is added.
    std::map<std::string, std::string> cells() const {
        std::map<std::string, std::string> c = {
            {"A4", title}, {"C5", "Periodo: 01/03/2016 al 31/03/2016"}, {"C6", "NACIONAL"},
            {"C7", "Edad Según ETAPAS DE VIDA"}, {"A8", label}, {fiveYear ? "U2" : "M2", "03/07/2016"}};
        // Data rows start at sheet row 12, under the template's headings.
        std::uint32_t r = 12;
        for (const Row& row : rows) {
            std::uint32_t col = 1;
            // Writing a value also moves to the next column, so the order of the put calls is the
            // column order of the sheet.
            auto put = [&](const std::string& v) { c[workbook::cellName(r, col++)] = v; };
            put(row.key);
            put(row.desc);
            if (typed) put(row.type);
            for (int i = 1; i <= countColumns(); ++i) {
                auto it = row.counts.find(i);
                // Zeros are expected as written cells, not as blanks.
                put(std::to_string(it == row.counts.end() ? 0 : it->second));
            }
            ++r;
        }
        return c;
    }
};

const char* kA010 = "Fiebre tifoidea";
const char* kA011 = "Fiebre paratifoidea A";
const char* kA090 = "Otras gastroenteritis y colitis de origen infeccioso";
const char* kA099 = "Gastroenteritis y colitis de origen no especificado";
const char* kJ189 = "Neumonía, no especificada";
const char* kJ200 = "Bronquitis aguda debida a Mycoplasma pneumoniae";

// The discharges by sub-category and set "901": R1, R2 and R7 for A090 (R7 of no known
// sex: total only); R6 (months), R13 and R14 for A010; R3's other codes drop out;
// R11 names J200 twice; R9 (age type 9) and R8 (sex 3) count in the total alone.
const std::vector<Row> kDx901 = {
    {"A010", kA010, "", {{1, 2}, {9, 1}, {11, 3}}},
    {"A090", kA090, "", {{1, 1}, {3, 1}, {11, 3}}},
    {"A099", kA099, "", {{3, 1}, {9, 1}, {11, 2}}},
    {"J189", kJ189, "", {{4, 1}, {7, 1}, {11, 3}}},
    {"J200", kJ200, "", {{1, 1}, {2, 2}, {9, 1}, {11, 5}}},
};

// The discharges of kDx901 spread over the other bands, so the totals agree and only their column
// moves from 11 to 35. A090's two banded discharges, in columns 1 and 3 there, meet in column 5
// here; A010's two of column 1 part into 1 and 3.
const std::vector<Row> kDx902 = {
    {"A010", kA010, "", {{1, 1}, {3, 1}, {31, 1}, {35, 3}}},
    {"A090", kA090, "", {{5, 2}, {35, 3}}},
    {"A099", kA099, "", {{5, 1}, {33, 1}, {35, 2}}},
    {"J189", kJ189, "", {{8, 1}, {23, 1}, {35, 3}}},
    {"J200", kJ200, "", {{1, 1}, {2, 2}, {23, 1}, {35, 5}}},
};

// "E" and "T" are the two emergency titles; any other letter, "H" in the calls below, gives the
// hospital one. The word is passed apart from the label because they can differ: the title has
// "Sub-Categoría", cell A8 "Sub-Categoria".
std::string title(const std::string& kind, const std::string& word) {
    if (kind == "E") return "Morbilidad de Emergencias según " + word + " por Sexo";
    if (kind == "T") return "Afecciones de Emergencias por Tipo de Diagnóstico según " + word + " por Sexo";
    return "Morbilidad de Hospitalización según " + word + " por Sexo";
}

// file -> cell -> value, and file -> column letters -> (width, hidden), from openpyxl.
struct ReadBack {
    std::map<std::string, std::map<std::string, std::string>> cells;
    std::map<std::string, std::map<std::string, std::pair<double, bool>>> widths;
};

// Runs the reading script once over all the files and parses its tab-separated lines: file,
// "cell", name, value, or file, "width", letters, width, hidden flag.
ReadBack openpyxl(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(REPORTS_TEST_SCRIPTS) + "/read_workbooks.py", "Hoja1"};
    for (const auto& f : files) argv.push_back(f.string());
    std::string out;
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void. The script's output
    // is shown when it fails.
    EXPECT_EQ(workbook::test::run(argv, &out), 0) << out;
    ReadBack rb;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream parts(line);
        for (std::string p; std::getline(parts, p, '\t');) f.push_back(p);
        // Splitting yields no last field when the line ends in a tab, so a cell with an empty
        // value has three fields and is not stored. The comparison further down reads a missing
        // cell as empty.
        if (f.size() == 4 && f[1] == "cell") rb.cells[f[0]][f[2]] = f[3];
        if (f.size() == 5 && f[1] == "width") rb.widths[f[0]][f[2]] = {std::stod(f[3]), f[4] == "1"};
    }
    return rb;
}

// Runs the reports first, collecting what each workbook must hold, then reads all the workbooks
// back in one go with each program and compares them one by one.
TEST(MorbidityReports, WorkbooksReadBackWithOpenpyxlAndLibreOffice) {
    MorbidityRoot root;
    core::Session& s = root.ctx.session;
    FilterView view;
    view.txtEdad = "Según ETAPAS DE VIDA";
    const auto when = reports::test::march7();

    std::vector<Expect> expected;
    // Runs one report and keeps its outcome beside the expected content. A failed ASSERT leaves
    // just this lambda: that report is not added to the list and the remaining ones still run.
    auto add = [&](const std::string& name, ReportDefinition d, Expect e) {
        e.name = name;
        e.outcome = runReport(root.ctx, view, d, when);
        ASSERT_EQ(e.outcome.end, ReportEnd::Shown) << name;
        expected.push_back(std::move(e));
    };

    // The age set lives in the session, so it holds for the definitions built and run from here
    // until it is changed to "902".
    s.vm._vmgrupoetareo = "901";
    add("dx egresos 901", morbidity(s, Classification::SubCategory, "egresos"),
        {.title = title("H", "Sub-Categoría"), .label = "Sub-Categoria", .rows = kDx901});
    // Categories add up their sub-categories: A09 joins A090 and A099, so column 3 is 1 + 1 = 2
    // and the total 3 + 2 = 5.
    add("cat egresos 901", morbidity(s, Classification::Category, "egresos"),
        {.title = title("H", "Categoria"), .label = "Categoria",
         .rows = {{"A01", "Fiebres tifoidea y paratifoidea", "", {{1, 2}, {9, 1}, {11, 3}}},
                  {"A09", "Diarrea y gastroenteritis de presunto origen infeccioso", "", {{1, 1}, {3, 2}, {9, 1}, {11, 5}}},
                  {"J18", "Neumonía, organismo no especificado", "", {{4, 1}, {7, 1}, {11, 3}}},
                  {"J20", "Bronquitis aguda", "", {{1, 1}, {2, 2}, {9, 1}, {11, 5}}}}});
    // A00-A09 joins A01 and A09: column 1 is 2 + 1 = 3, the total 3 + 5 = 8. For groups and
    // chapters the key is still written, but in a hidden column.
    add("gru egresos 901", morbidity(s, Classification::Group, "egresos"),
        {.title = title("H", "Grupo"), .label = "Grupo", .hiddenKey = true,
         .rows = {{"A00-A09", "Enfermedades infecciosas intestinales", "", {{1, 3}, {3, 2}, {9, 2}, {11, 8}}},
                  {"J09-J18", "Influenza [gripe] y neumonía", "", {{4, 1}, {7, 1}, {11, 3}}},
                  {"J20-J22", "Otras infecciones agudas de las vías respiratorias inferiores", "",
                   {{1, 1}, {2, 2}, {9, 1}, {11, 5}}}}});
    // Chapter 10 joins J18 and J20, with totals 3 + 5 = 8; chapter 01 has the one group A00-A09
    // and repeats its counts.
    add("cap egresos 901", morbidity(s, Classification::Chapter, "egresos"),
        {.title = title("H", "Capitulo"), .label = "Capitulo", .hiddenKey = true,
         .rows = {{"01", "Ciertas enfermedades infecciosas y parasitarias", "", {{1, 3}, {3, 2}, {9, 2}, {11, 8}}},
                  {"10", "Enfermedades del sistema respiratorio", "",
                   {{1, 1}, {2, 2}, {4, 1}, {7, 1}, {9, 1}, {11, 8}}}}});
    // Definitive diagnoses only: a code met only as presumptive (A011) gives no row.
    add("dx emergencias D 901", morbidity(s, Classification::SubCategory, "emergencias", "D"),
        {.title = title("E", "Sub-Categoría"), .label = "Sub-Categoria",
         .rows = {{"A010", kA010, "", {{1, 1}, {11, 1}}},
                  {"A090", kA090, "", {{1, 1}, {11, 2}}},
                  {"A099", kA099, "", {{3, 1}, {9, 1}, {11, 2}}},
                  {"J189", kJ189, "", {{4, 1}, {7, 1}, {11, 2}}},
                  {"J200", kJ200, "", {{1, 1}, {2, 1}, {11, 3}}}}});
    // The definitive rows above rolled up: chapter 01 has 1 + 2 + 2 = 5 and chapter 10 has 2 + 3 =
    // 5.
    add("cap emergencias D 901", morbidity(s, Classification::Chapter, "emergencias", "D"),
        {.title = title("E", "Capitulo"), .label = "Capitulo", .hiddenKey = true,
         .rows = {{"01", "Ciertas enfermedades infecciosas y parasitarias", "", {{1, 2}, {3, 1}, {9, 1}, {11, 5}}},
                  {"10", "Enfermedades del sistema respiratorio", "", {{1, 1}, {2, 1}, {4, 1}, {7, 1}, {11, 5}}}}});
    // One row per code and type; a null or empty type is a row of its own.
    add("dx emergencias * 901", morbidity(s, Classification::SubCategory, "emergencias", "*"),
        {.title = title("T", "Sub-Categoría"), .label = "Sub-Categoria", .typed = true,
         .rows = {{"A010", kA010, "", {{1, 1}, {11, 1}}},
                  {"A010", kA010, "D", {{1, 1}, {11, 1}}},
                  {"A011", kA011, "P", {{9, 1}, {11, 1}}},
                  {"A090", kA090, "D", {{1, 1}, {11, 2}}},
                  {"A090", kA090, "P", {{3, 1}, {11, 1}}},
                  {"A099", kA099, "D", {{3, 1}, {9, 1}, {11, 2}}},
                  {"J189", kJ189, "D", {{4, 1}, {7, 1}, {11, 2}}},
                  {"J189", kJ189, "P", {{11, 1}}},
                  {"J200", kJ200, "", {{2, 1}, {11, 1}}},
                  {"J200", kJ200, "D", {{1, 1}, {2, 1}, {11, 3}}},
                  {"J200", kJ200, "R", {{9, 1}, {11, 1}}}}});
    // Types stay apart when codes are joined: A01 takes its blank and "D" rows from A010 and its
    // "P" row from A011, and A09 "D" totals 2 + 2 = 4. The blank type sorts first.
    add("cat emergencias * 901", morbidity(s, Classification::Category, "emergencias", "*"),
        {.title = title("T", "Categoria"), .label = "Categoria", .typed = true,
         .rows = {{"A01", "Fiebres tifoidea y paratifoidea", "", {{1, 1}, {11, 1}}},
                  {"A01", "Fiebres tifoidea y paratifoidea", "D", {{1, 1}, {11, 1}}},
                  {"A01", "Fiebres tifoidea y paratifoidea", "P", {{9, 1}, {11, 1}}},
                  {"A09", "Diarrea y gastroenteritis de presunto origen infeccioso", "D", {{1, 1}, {3, 1}, {9, 1}, {11, 4}}},
                  {"A09", "Diarrea y gastroenteritis de presunto origen infeccioso", "P", {{3, 1}, {11, 1}}},
                  {"J18", "Neumonía, organismo no especificado", "D", {{4, 1}, {7, 1}, {11, 2}}},
                  {"J18", "Neumonía, organismo no especificado", "P", {{11, 1}}},
                  {"J20", "Bronquitis aguda", "", {{2, 1}, {11, 1}}},
                  {"J20", "Bronquitis aguda", "D", {{1, 1}, {2, 1}, {11, 3}}},
                  {"J20", "Bronquitis aguda", "R", {{9, 1}, {11, 1}}}}});
    // The older programs: the same rows, their own templates, the total's width set too.
    add("older dx 901", olderMorbidity(s, Classification::SubCategory),
        {.title = title("H", "Sub-Categoría"), .label = "Sub-Categoria", .older = true, .rows = kDx901});

    // From here on the expected rows need fiveYear, which moves the total to column 35 and the
    // date cell to U2.
    s.vm._vmgrupoetareo = "902";
    add("dx egresos 902", morbidity(s, Classification::SubCategory, "egresos"),
        {.title = title("H", "Sub-Categoría"), .label = "Sub-Categoria", .fiveYear = true, .rows = kDx902});
    // J189 "P" has nothing but its total: an attention that fits no band still makes a row.
    add("dx emergencias * 902", morbidity(s, Classification::SubCategory, "emergencias", "*"),
        {.title = title("T", "Sub-Categoría"), .label = "Sub-Categoria", .fiveYear = true, .typed = true,
         .rows = {{"A010", kA010, "", {{1, 1}, {35, 1}}},
                  {"A010", kA010, "D", {{3, 1}, {35, 1}}},
                  {"A011", kA011, "P", {{31, 1}, {35, 1}}},
                  {"A090", kA090, "D", {{5, 1}, {35, 2}}},
                  {"A090", kA090, "P", {{5, 1}, {35, 1}}},
                  {"A099", kA099, "D", {{5, 1}, {33, 1}, {35, 2}}},
                  {"J189", kJ189, "D", {{8, 1}, {23, 1}, {35, 2}}},
                  {"J189", kJ189, "P", {{35, 1}}},
                  {"J200", kJ200, "", {{2, 1}, {35, 1}}},
                  {"J200", kJ200, "D", {{1, 1}, {2, 1}, {35, 3}}},
                  {"J200", kJ200, "R", {{23, 1}, {35, 1}}}}});
    // Column 5 takes two from A090 and one from A099, and the total is 3 + 3 + 2 = 8, as under set
    // "901".
    add("older gru 902", olderMorbidity(s, Classification::Group),
        {.title = title("H", "Grupo"), .label = "Grupo", .fiveYear = true, .older = true, .hiddenKey = true,
         .rows = {{"A00-A09", "Enfermedades infecciosas intestinales", "", {{1, 1}, {3, 1}, {5, 3}, {31, 1}, {33, 1}, {35, 8}}},
                  {"J09-J18", "Influenza [gripe] y neumonía", "", {{8, 1}, {23, 1}, {35, 3}}},
                  {"J20-J22", "Otras infecciones agudas de las vías respiratorias inferiores", "",
                   {{1, 1}, {2, 2}, {23, 1}, {35, 5}}}}});

    std::vector<std::filesystem::path> files;
    for (const Expect& e : expected) files.push_back(e.outcome.workbook);
    ReadBack py = openpyxl(files);
    workbook::test::convertToCsv(files, root.dir.path / "csv");

    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const std::string file = e.outcome.workbook.string();
        const std::string stem = e.outcome.workbook.stem().string();
        EXPECT_EQ(e.outcome.workbook.parent_path().filename(), "Reportes");
        // Typed is asked before the title, because the typed title contains "Emergencias" too and
        // would otherwise be given suffix 3 in place of 1.
        const std::string templ = e.older ? (e.fiveYear ? "R03_Egr_Morbilidad_q" : "R03_Egr_Morbilidad_ev")
                                          : std::string(e.fiveYear ? "R03_Morbilidad_q" : "R03_Morbilidad_ev") +
                                                (e.typed ? "1" : e.title.find("Emergencias") != std::string::npos ? "3" : "2");
        // The underscore is part of the comparison, so a template whose name merely begins the
        // same way does not match.
        EXPECT_EQ(stem.substr(0, templ.size() + 1), templ + "_");

        const std::map<std::string, std::string> want = e.cells();
        // A file the script did not report gives an empty map here, and its cells then fail one by
        // one.
        const auto& got = py.cells[file];
        for (const auto& [cell, value] : want) {
            auto it = got.find(cell);
            EXPECT_EQ(it == got.end() ? "" : it->second, value) << "openpyxl " << cell;
        }
        // Nothing below the last row; the template's scope label stays.
        EXPECT_FALSE(got.count(workbook::cellName(12 + static_cast<std::uint32_t>(e.rows.size()), 1)));
        EXPECT_FALSE(got.count(workbook::cellName(12 + static_cast<std::uint32_t>(e.rows.size()), 2)));
        EXPECT_EQ(got.count("B6") ? got.at("B6") : "", "Ámbito :");

        const auto& widths = py.widths[file];
        // A width of -1 stands for a column without a recorded width; it equals none of the
        // expected widths.
        auto width = [&](std::uint32_t column) {
            auto it = widths.find(workbook::columnLetters(column));
            return it == widths.end() ? std::pair<double, bool>{-1, false} : it->second;
        };
        EXPECT_EQ(width(1).second, e.hiddenKey);
        // The key column's width is checked just where the column is visible.
        if (!e.hiddenKey) {
            EXPECT_EQ(width(1).first, 15);
        }
        EXPECT_EQ(width(2).first, 60);
        if (e.typed) {
            EXPECT_EQ(width(3).first, 15);
        }
        // The column before the total is the last band's, which both the current and the older
        // programs set to 6.
        EXPECT_EQ(width(static_cast<std::uint32_t>(e.lastColumn()) - 1).first, 6);
        // The total keeps the template's width in the current programs.
        EXPECT_EQ(width(static_cast<std::uint32_t>(e.lastColumn())).first, e.older ? 6 : 8);

        // LibreOffice shows the same cells.
        auto csv = workbook::test::readCsv(root.dir.path / "csv" / (stem + "-Hoja1.csv"));
        for (const auto& [cell, value] : want) {
            workbook::CellRef ref = workbook::parseCell(cell);
            // Cell references count from 1 and the CSV vectors from 0. A cell beyond the end of
            // the CSV becomes "(vacía)", which no expected value equals, so a blank type must be
            // there as an empty field.
            std::string shown = ref.row <= csv.size() && ref.column <= csv[ref.row - 1].size()
                                    ? csv[ref.row - 1][ref.column - 1]
                                    : "(vacía)";
            EXPECT_EQ(shown, value) << "LibreOffice " << cell;
        }
    }
}

}  // namespace

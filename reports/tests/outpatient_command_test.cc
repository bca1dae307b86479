// The command vak_outpatient as an operator runs it inside a demo root: its help, its
// failures with their Spanish messages and exit codes, and the immunisation workbooks
// of both editions and both periods under the criteria saved in vak_app.mem, where
// every count column but the always-0 ones counts some attention of the demo, read
// back with openpyxl and opened by LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/dates.h"
#include "core/settings_file.h"
#include "dbf/tests/testdir.h"
#include "reports/tests/desktop_stand_in.h"
#include "reports/tests/immunisation_columns.h"
#include "reports/tests/readback.h"
#include "tools/demo/builder.h"
#include "workbook/cellref.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status;
    std::string output;
};
Ran command(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VAK_OUTPATIENT};
    argv.insert(argv.end(), args.begin(), args.end());
    Ran r;
    r.status = workbook::test::run(argv, &r.output);
    return r;
}

bool says(const Ran& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

std::vector<fs::path> workbooks(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "Reportes", ec)) out.push_back(e.path());
    return out;
}

TEST(OutpatientCommand, helpAndFailures) {
    const Ran help = command({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(says(help, "Uso: vak_outpatient <programa> [carpeta raíz]"));
    EXPECT_TRUE(says(help, "programa1"));
    EXPECT_TRUE(says(help, "1_2"));

    TestDir dir;
    const std::string root = dir.file("vak");
    demo::buildDemoRoot(root);
    struct Failure {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::vector<Failure> failures = {
        {{}, 2, "Uso: vak_outpatient"},
        {{"programa9", root}, 2, "no existe el programa \"programa9\""},
        {{"programa1", root, "otro"}, 2, "Uso: vak_outpatient"},
        {{"programa1", dir.file("nada")}, 1, "no se encuentra la carpeta de datos"},
    };
    for (const Failure& f : failures) {
        const Ran r = command(f.args);
        EXPECT_EQ(r.status, f.status) << r.output;
        EXPECT_TRUE(says(r, f.says)) << r.output;
    }

    // Saved criteria the attention table has no field for.
    struct Saved {
        std::function<void(core::ReportSettings&)> set;
        const char* says;
    };
    const std::vector<Saved> saved = {
        {[](core::ReportSettings& vm) { vm._vmgrupoprofesional = "04"; }, "Personal: grupo profesional"},
        {[](core::ReportSettings& vm) { vm._vmgrupoetnico = "01"; }, "Etnia: grupo étnico"},
        // A saved period over two years is kept at start-up, for the report to refuse.
        {[](core::ReportSettings& vm) { vm._vmfechaini = {2013, 11, 1}; }, "El periodo de fechas debe corresponder al mismo Año"},
    };
    for (const Saved& s : saved) {
        core::ReportSettings vm;
        vm._vmfechaini = {2014, 1, 1};
        vm._vmfechafin = {2014, 12, 31};
        s.set(vm);
        core::writeSettingsFile(root + "/vak_app.mem", vm);
        for (const char* program : {"programa1", "1_2"}) {
            const Ran r = command({program, root});
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_TRUE(says(r, s.says)) << r.output;
        }
    }
    EXPECT_TRUE(workbooks(root).empty());
    EXPECT_TRUE(fs::is_empty(fs::path(root) / "Temp"));
}

// The workbook opens with the desktop's program, its path printed; where no program
// opens it the report says so, as every report does, and the workbook stays in
// Reportes/. r_gene11 takes its kind on the line: one other than "A", "B" or "C" makes
// no workbook.
TEST(OutpatientCommand, theWorkbookOpensWithTheDesktopsProgram) {
    TestDir dir;
    const std::string root = dir.file("vak");
    demo::buildDemoRoot(root);
    core::writeSettingsFile(root + "/vak_app.mem", core::restoreSettings({}, core::today().year));
    using Desktop = reports::test::DesktopStandIn;
    const std::string noExcel =
        "No se puede procesar el archivo porque no tiene la aplicación\nMicrosoft Excel instalada en su computador.";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Desktop::Kind desktop;
        int status;
        bool made, opened;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {"r_gene11_A", {"r_gene11_A", root}, Desktop::Kind::Opens, 0, true, true, {}},
        {"r_gene11 with its kind", {"r_gene11", "C", root}, Desktop::Kind::Opens, 0, true, true, {}},
        {"a kind that is none", {"r_gene11", "a", root}, Desktop::Kind::Opens, 1, false, false,
         {"r_gene11 \"a\": no se generó el libro"}},
        {"r_gene11, nothing to open it", {"r_gene11", "B", root}, Desktop::Kind::Missing, 1, true, false,
         {noExcel, "el libro quedó sin abrir en"}},
        {"programa1, nothing to open it", {"programa1", root}, Desktop::Kind::Missing, 1, true, false,
         {noExcel, "el libro quedó sin abrir en"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<fs::path> before = workbooks(root);
        Desktop desktop(c.desktop);
        const Ran r = command(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        for (const std::string& text : c.says) EXPECT_TRUE(says(r, text)) << r.output;
        std::vector<fs::path> made;
        for (const fs::path& p : workbooks(root))
            if (std::find(before.begin(), before.end(), p) == before.end()) made.push_back(p);
        ASSERT_EQ(made.size(), c.made ? 1u : 0u) << r.output;
        if (c.made) EXPECT_TRUE(says(r, "Libro: " + made[0].string())) << r.output;
        EXPECT_EQ(desktop.files(c.opened ? 1 : 0),
                  c.opened ? std::vector<std::string>{made[0].string()} : std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(fs::path(root) / "Temp"));
    }
}

// The columns of the rows sheet from E on whose rows add up to more than 0.
std::set<int> counted(const reports::test::Sheets& s, const std::string& sheet) {
    std::set<int> out;
    for (const auto& [cell, value] : s.cells.at(sheet)) {
        const workbook::CellRef ref = workbook::parseCell(cell);
        if (ref.row >= 17 && ref.column >= 5 && !value.empty() && value != "0") out.insert(static_cast<int>(ref.column) - 4);
    }
    return out;
}

TEST(OutpatientCommand, demoRootWorkbooksCountEveryColumn) {
    const reports::test::DesktopStandIn desktop;
    TestDir dir;
    const std::string root = dir.file("vak");
    demo::buildDemoRoot(root);
    using namespace reports::test;
    struct Run {
        const char* program;
        int year;
        const char* sheet;
        std::set<int> columns;
    };
    const std::vector<Run> runs = {
        {"programa1", 2013, "Form B - Niño, MER y otros", countingColumns(135, kSilentUpTo2013)},
        {"1_2", 2013, "Form B - Niño", countingColumns(135, kSilentUpTo2013)},
        {"programa1", 0, "Form B - Niño, MER y otros", countingColumns(204, kSilentFrom2014)},
        {"1_2", 0, "Form B - Niño", countingColumns(122, kSilentOlderFrom2014)},
    };
    std::vector<fs::path> made;
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.program) + " " + std::to_string(run.year));
        core::ReportSettings vm = core::restoreSettings({}, core::today().year);
        if (run.year) {
            vm._vmfechaini = {run.year, 1, 1};
            vm._vmfechafin = {run.year, 12, 31};
        }
        core::writeSettingsFile(root + "/vak_app.mem", vm);
        const std::vector<fs::path> before = workbooks(root);
        const Ran r = command({run.program, root});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<fs::path> after = workbooks(root);
        ASSERT_EQ(after.size(), before.size() + 1);
        fs::path book;
        for (const fs::path& p : after)
            if (std::find(before.begin(), before.end(), p) == before.end()) book = p;
        made.push_back(book);
        const auto read = reports::test::openpyxl({book});
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(counted(read.begin()->second, run.sheet), run.columns);
        EXPECT_TRUE(fs::is_empty(fs::path(root) / "Temp"));
    }
    // LibreOffice opens each workbook and shows its first row.
    const reports::test::Shown shown = reports::test::libreOffice(made, dir.file("csv"));
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_FALSE(shown.at(made[i], runs[i].sheet, "A17").empty()) << made[i];
}

}  // namespace

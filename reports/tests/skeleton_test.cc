// The report skeleton as a user sees it: the template check and its waits, the steps
// of a run in the status window, the work table's life, a workbook that cannot be
// written or opened, the tables other windows hold, the establishment caption.
#include <gtest/gtest.h>

#include <fstream>

#include "dbf/tests/crash_points.h"
#include "reports/morbidity.h"
#include "reports/tests/morbidity_root.h"
#include "reports/tests/stopped_run.h"
#include "workbook/tests/test_util.h"
#include "workbook/error.h"
#include "workbook/workbook.h"

using namespace reports;
using reports::test::MorbidityRoot;

namespace {

namespace fs = std::filesystem;

// The statuses come back in the order they were shown, so a test that compares the whole list also
// fails on an extra, missing or misplaced step.
std::vector<std::string> statuses(const core::ScriptedDialogs& ui) { return ui.texts("status"); }

// Each case starts from the one template the root provides, sets it aside, empties Plantillas and
// copies it back under the case's names. The copies have the same bytes whatever their extension,
// so a case differs from the next by name alone.
TEST(ReportSkeleton, TemplateCheckLooksForXltThenXltx) {
    struct Case {
        const char* name;
        const char* set;
        std::vector<const char*> present;   // files left in Plantillas (under these names)
        std::vector<std::string> waits;     // what the check says before going on or ending
        bool runs;
    };
    // The check names the missing file with its extension in capitals, whatever the letter case on
    // disk, so the cases only add .XLT or .XLTX to this.
    const std::string x = "No existe el archivo R03_Morbilidad_ev2";
    // The .XLT name is tried first. With only the .xltx there, one wait is shown and the run goes
    // on; with the .xlt there, no wait is shown, even if the .xltx lies beside it; with neither,
    // both waits are shown and the run ends. Set 903 yields no template name, so its waits show a
    // bare extension and the R03 file in the folder does not help.
    const Case cases[] = {
        {"only .xltx", "901", {"R03_Morbilidad_ev2.xltx"}, {x + ".XLT"}, true},
        {"other letter case", "901", {"r03_morbilidad_EV2.XLTX"}, {x + ".XLT"}, true},
        {"only .xlt", "901", {"R03_Morbilidad_ev2.xlt"}, {}, true},
        {"both", "901", {"R03_Morbilidad_ev2.xltx", "R03_Morbilidad_ev2.xlt"}, {}, true},
        {"neither", "901", {}, {x + ".XLT", x + ".XLTX"}, false},
        {"a set of the user's", "903", {"R03_Morbilidad_ev2.xltx"},
         {"No existe el archivo .XLT", "No existe el archivo .XLTX"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorbidityRoot root;
        const fs::path folder = root.dir.path / "Plantillas";
        const fs::path made = folder / "R03_Morbilidad_ev2.xltx";
        // The template has to leave Plantillas before the next line empties that folder, or there
        // would be nothing left to copy from.
        fs::rename(made, root.dir.path / "plantilla");
        for (const fs::path& f : root.files("Plantillas")) fs::remove(f);
        for (const char* name : c.present) fs::copy_file(root.dir.path / "plantilla", folder / name);
        root.ctx.session.vm._vmgrupoetareo = c.set;

        ReportOutcome out = r_morb_dx(root.ctx, FilterView{}, "egresos");
        std::vector<std::string> shown = statuses(root.ui);
        // A run that goes on shows more statuses after the waits, so only the first ones are
        // compared. The min keeps the range inside the list when fewer were shown than expected;
        // the comparison then fails instead of reading past the end.
        std::vector<std::string> waits(shown.begin(), shown.begin() + static_cast<long>(std::min(shown.size(), c.waits.size())));
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(out.end, c.runs ? ReportEnd::Shown : ReportEnd::NoTemplate);
        // When the check ends the run, the waits must be the whole list of statuses: a "Procesando
        // ..." after them would mean the run had begun.
        if (!c.runs) {
            // Nothing opened, nothing made.
            EXPECT_EQ(shown.size(), c.waits.size());
            EXPECT_TRUE(root.files("Temp").empty());
            EXPECT_FALSE(fs::exists(root.dir.path / "Reportes"));
        }
    }
}

TEST(ReportSkeleton, ARunSaysEachStepAndLeavesOnlyItsWorkbook) {
    MorbidityRoot root;
    const fs::path templ = root.dir.path / "Plantillas" / "R03_Morbilidad_ev2.xltx";
    // The template's bytes are kept to show, after the run, that the report filled a copy and left
    // the template as it was.
    const std::string before = workbook::test::readFile(templ);
    // The work table is gone before the workbook is opened, the workbook complete then.
    bool tempEmpty = false, saved = false;
    // The hook looks at the disk at the moment the workbook is handed over for opening. After the
    // run it would be too late to tell whether the work table went before the opening or after it.
    root.ui.opening = [&](const std::string& path) {
        tempEmpty = root.files("Temp").empty();
        saved = fs::exists(path) && fs::file_size(path) > 0;
    };
    ReportOutcome out = r_morb_dx(root.ctx, FilterView{}, "egresos");
    ASSERT_EQ(out.end, ReportEnd::Shown);
    EXPECT_TRUE(tempEmpty);
    EXPECT_TRUE(saved);
    // Without the hook, the second run below cannot overwrite the two flags, and root, which
    // outlives them, no longer holds references to them.
    root.ui.opening = nullptr;
    // The root comes with just the .xltx, so even a good run starts with the wait for the .XLT.
    EXPECT_EQ(statuses(root.ui), (std::vector<std::string>{"No existe el archivo R03_Morbilidad_ev2.XLT",
                                                          "Procesando ...", "Abriendo aplicación Excel.",
                                                          "Preparando la tabla del reporte", "Listo...."}));
    EXPECT_EQ(root.ui.texts("open"), std::vector<std::string>{out.workbook.string()});
    EXPECT_EQ(out.workbook.parent_path(), root.dir.path / "Reportes");
    // The work table was a file of the temporary folder while the run lasted.
    EXPECT_EQ(fs::path(out.cfiletmp0).parent_path(), root.dir.path / "Temp");
    // The outcome still gives the work table's path after the file is gone, which lets the test
    // check its folder and its leading "~".
    EXPECT_EQ(fs::path(out.cfiletmp0).filename().string().substr(0, 1), "~");
    EXPECT_TRUE(root.files("Temp").empty());
    EXPECT_EQ(workbook::test::readFile(templ), before);

    // A second run makes a second workbook.
    ReportOutcome again = r_morb_cap(root.ctx, FilterView{}, "emergencias", "*");
    // The names must differ and both files must be there: a second run that reused the name would
    // leave one workbook in Reportes.
    EXPECT_NE(again.workbook, out.workbook);
    EXPECT_EQ(root.files("Reportes").size(), 2u);
}

// A workbook that no program opens is said as a missing Excel and stays in Reportes/;
// one that cannot be saved says why. Either way the work table goes.
TEST(ReportSkeleton, AWorkbookThatNoProgramOpensIsSaidAsNoExcelAndOneNotSavedSaysWhy) {
    // The expected text is a function of the root because the message quotes a path that exists
    // only once the case's root has been made. The saved flag tells whether a workbook must remain
    // on disk although none was shown.
    struct Case {
        const char* name;
        std::function<void(MorbidityRoot&)> spoil;
        std::function<std::string(const MorbidityRoot&)> says;
        bool saved;
    };
    const std::string noExcel =
        "No se puede procesar el archivo porque no tiene la aplicación\rMicrosoft Excel instalada en su computador.";
    const Case cases[] = {
        {"no program opens it", [](MorbidityRoot& r) { r.ui.openSucceeds = false; },
         [&](const MorbidityRoot&) { return noExcel; }, true},
        {"the folder cannot be made", [](MorbidityRoot& r) { std::ofstream(r.dir.path / "Reportes") << "x"; },
         [](const MorbidityRoot& r) {
             // A plain file already bears the name Reportes, so the folder cannot be made and the
             // message gives that as the reason.
             return "No se pudo crear la carpeta " + (r.dir.path / "Reportes").string() +
                    ": una parte de la ruta no es una carpeta";
         },
         false},
        {"the disk is full",
         [](MorbidityRoot& r) {
             // The folder is made beforehand so that the failure falls on saving the workbook and
             // not on making the folder, which has a message of its own.
             fs::create_directories(r.dir.path / "Reportes");
             crash::diskFullUnder((r.dir.path / "Reportes").string());
         },
         [](const MorbidityRoot& r) {
             // The expected text stops partway through the file name, since the test compares just
             // the start of the message. The end of it, with the extension and the reason, is
             // looked for separately below.
             return "No se pudo guardar el archivo " + (r.dir.path / "Reportes" / "R03_Morbilidad_ev").string();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorbidityRoot root;
        c.spoil(root);
        ReportOutcome out = r_morb_cat(root.ctx, FilterView{}, "egresos");
        // This call stands right after the run, ahead of the assertions: a failing ASSERT_EQ
        // leaves the test at once and would skip it.
        crash::diskFullUnder("");
        EXPECT_EQ(out.end, ReportEnd::NotShown);
        ASSERT_EQ(root.ui.texts("message").size(), 1u);
        // Taking the last thing shown also proves that nothing, not even a status, follows the
        // message. The assertion above makes sure the list is not empty.
        const core::ScriptedDialogs::Shown& box = root.ui.shown.back();
        EXPECT_EQ(box.text.substr(0, c.says(root).size()), c.says(root));
        if (std::string(c.name) == "the disk is full") {
            EXPECT_NE(box.text.find(".xlsx: no queda espacio en el disco"), std::string::npos) << box.text;
        }
        EXPECT_EQ(box.icon, core::Icon::Stop);
        EXPECT_EQ(box.title, "Exportar a Excel");
        EXPECT_FALSE(root.ui.saw("Listo...."));
        EXPECT_TRUE(root.files("Temp").empty());
        // A run that saved nothing may leave the path empty or give one that does not exist; both
        // count as not saved.
        EXPECT_EQ(!out.workbook.empty() && fs::exists(out.workbook), c.saved);
        // In the case where Reportes is a plain file there is no folder to list. With the disk
        // full the folder is there and must be empty, so a half-written workbook may not stay
        // behind.
        if (fs::is_directory(root.dir.path / "Reportes")) {
            EXPECT_EQ(root.files("Reportes").size(), c.saved ? 1u : 0u);
        }
    }
}

// Ctrl-C or a SIGTERM while the run is under way end it through its clean-up: its work
// table goes.
TEST(ReportSkeleton, ARunStoppedByTheUserLeavesNoWorkTable) {
    crash::letStopsThrough();
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        MorbidityRoot root;
        // The result is a process wait status, read with the W macros: the run ends in a process
        // of its own, and this one lives on to look at the folder it left.
        const int status = test::stoppedRun(root.ctx, "Procesando ...", sig, [](core::Context& ctx) {
            r_morb_dx(ctx, FilterView{}, "egresos");
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        // Dying of the very signal, and not with an exit code, shows that the clean-up lets the
        // stop take its course afterwards.
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(root.files("Temp").empty());
    }
}

// The two cases fail at different points: the first file cannot be read as a workbook, the second
// reads well but lacks the sheet the report writes to. Both must come out as workbook::Error with
// a telling word in the text.
TEST(ReportSkeleton, ATemplateThatCannotBeFilledGoesToTheErrorHandler) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"not a workbook", [](const fs::path& t) { std::ofstream(t) << "no soy un libro"; }, "dañado"},
        {"no sheet Hoja1",
         [](const fs::path& t) {
             workbook::Workbook other;
             other.addSheet("Otra");
             other.saveTemplate(t);
         },
         "Hoja1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorbidityRoot root;
        c.spoil(root.dir.path / "Plantillas" / "R03_Morbilidad_ev2.xltx");
        try {
            r_morb_dx(root.ctx, FilterView{}, "egresos");
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // throwing, so the checks after the catch still run.
            ADD_FAILURE() << "the report ran";
        } catch (const workbook::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The run ended before any workbook, its work table erased all the same.
        EXPECT_TRUE(root.files("Temp").empty());
        EXPECT_FALSE(fs::exists(root.dir.path / "Reportes"));
        EXPECT_FALSE(root.ui.saw("Listo...."));
    }
}

// The report reads the same files that are open here, one of them under the alias ladata. It must
// neither close these slots nor leave them unable to write.
TEST(ReportSkeleton, TablesOtherWindowsHoldStayOpenAndWritable) {
    MorbidityRoot root;
    core::TableSet& tables = root.ctx.tables;
    tables.open(14, "cie10", "cie10");
    tables.open(1, "egresos", "ladata");
    ASSERT_EQ(r_morb_gru(root.ctx, FilterView{}, "egresos").end, ReportEnd::Shown);
    ASSERT_TRUE(tables.find("cie10") && tables.find("ladata"));
    EXPECT_EQ(tables.find("cie10")->table.liveCount(), 8u);
    // Appending through the window's own handle is the proof that it still writes: the count goes
    // from 15 live rows to 16.
    dbf::Record r = tables.find("ladata")->table.blankRecord();
    r["numhc"] = std::string("R16");
    tables.find("ladata")->table.append(r);
    EXPECT_EQ(tables.find("ladata")->table.liveCount(), 16u);
}

TEST(ReportSkeleton, EstablishmentInstallationCaptionsTheLastRecordsEstablishment) {
    MorbidityRoot root;
    root.ctx.session.g_s_ambito = "1";
    ReportOutcome out = r_morb_dx(root.ctx, FilterView{}, "egresos");
    ASSERT_EQ(out.end, ReportEnd::Shown);
    // The cells are read from the saved file, so the test covers what was written to disk and not
    // just what the run held in memory.
    workbook::Workbook book = workbook::Workbook::open(out.workbook);
    workbook::Sheet& h = book.sheet("Hoja1");
    EXPECT_EQ(std::get<std::string>(h.value("B6")), "Establecimiento :");
    EXPECT_EQ(std::get<std::string>(h.value("C6")), "0000000002 - HOSPITAL DOS");

    // No record in the period: the header and the date, no row, an empty caption.
    root.ctx.session.vm._vmfechaini = {2015, 1, 1};
    root.ctx.session.vm._vmfechafin = {2015, 1, 31};
    out = r_morb_dx(root.ctx, FilterView{}, "egresos");
    ASSERT_EQ(out.end, ReportEnd::Shown);
    // The assignment replaces the workbook that h refers into, so the sheet is fetched again and h
    // is not used from here on.
    book = workbook::Workbook::open(out.workbook);
    workbook::Sheet& empty = book.sheet("Hoja1");
    EXPECT_EQ(std::get<std::string>(empty.value("B6")), "Establecimiento :");
    EXPECT_EQ(std::get<std::string>(empty.value("C6")), "");
    EXPECT_EQ(std::get<std::string>(empty.value("A4")), "Morbilidad de Hospitalización según Sub-Categoría por Sexo");
    EXPECT_TRUE(std::holds_alternative<std::string>(empty.value("M2")));
    // Row 12 is where the result rows begin; an empty A12 means that no row was written.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.value("A12")));
}

// A report program of another shape: its own template, header, result and columns.
TEST(ReportSkeleton, ADefinitionOfItsOwnWritesItsCellsByTheColumnList) {
    MorbidityRoot root;
    workbook::Workbook t;
    // E12 lies in the first result row, under the column of the empty value, so it shows whether
    // an empty value overwrites what the template has there.
    t.addSheet("Datos").setText("E12", "de la plantilla");
    t.saveTemplate(root.dir.path / "Plantillas" / "R99_Prueba.xltx");

    ReportDefinition d;
    d.program = "r_prueba";
    d.templateName = "R99_Prueba";
    d.sheet = "Datos";
    d.workColumns = {dbf::Field::character("codigo", 10)};
    // The aggregate fills xDataReporte by position: the fifth value of the row belongs to the
    // fifth field. The row takes in a text with outer blanks, a number, a date, a date with time
    // and an empty value, one of each kind.
    d.aggregate = [](ReportSource& ladata, ReportRun& run) {
        double n = 0;
        ladata.forEach([&](const dbf::RowView&) { ++n; });
        run.xDataReporte.fields = {"texto", "cuenta", "dia", "hora", "nada"};
        run.xDataReporte.rows = {{std::string("  con blancos  "), n, workbook::Date{2016, 3, 7},
                                  workbook::DateTime{2016, 3, 7, 8, 5, 9}, std::monostate{}}};
    };
    d.header = [](const ReportRun& run) { return std::vector<HeaderCell>{{1, 1, run.ctx.session._cperiodo}}; };
    d.dateCell = workbook::CellRef{2, 1};
    // The list's order decides the sheet's columns: texto goes to A, cuenta to B, dia to C, hora
    // to D and nada to E.
    d.columns = {{"texto", "texto", 20}, {"cuenta", "-", 0}, {"dia", "dia", 11}, {"hora", "hora", 18}, {"nada", "-", 5}};
    d.widths = WidthRule::All;
    ReportOutcome out = runReport(root.ctx, FilterView{}, d, reports::test::march7());
    ASSERT_EQ(out.end, ReportEnd::Shown);

    workbook::Workbook book = workbook::Workbook::open(out.workbook);
    workbook::Sheet& s = book.sheet("Datos");
    EXPECT_EQ(std::get<std::string>(s.value("A1")), "Periodo: 01/03/2016 al 31/03/2016");
    // The day given to runReport, 7 March, is written month first, while the date with time in D12
    // is written day first.
    EXPECT_EQ(std::get<std::string>(s.value("A2")), "03/07/2016");
    EXPECT_EQ(std::get<std::string>(s.value("A12")), "con blancos");
    EXPECT_EQ(std::get<double>(s.value("B12")), 14);
    // A date stays a date: its serial day, whatever kind the reopened cell reads as.
    const workbook::Value day12 = s.value("C12");
    const auto* asDate = std::get_if<workbook::Date>(&day12);
    EXPECT_EQ(asDate ? workbook::serial(*asDate) : std::get<double>(day12), workbook::serial(workbook::Date{2016, 3, 7}));
    EXPECT_EQ(std::get<std::string>(s.value("D12")), "07-03-2016 08:05:09");
    // The empty value leaves its cell alone, so the template's text survives.
    EXPECT_EQ(std::get<std::string>(s.value("E12")), "de la plantilla");

    // A field the result lacks is the definition's fault, named for the error handler.
    d.columns.push_back({"falta", "-", 5});
    try {
        runReport(root.ctx, FilterView{}, d);
        ADD_FAILURE() << "ran without its field";
    } catch (const workbook::Error& e) {
        EXPECT_NE(std::string(e.what()).find("falta"), std::string::npos) << e.what();
    }
}

}  // namespace

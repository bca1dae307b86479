// Every maternal, monthly, stay and non-communicable-disease program as a user meets
// it: its template missing, and the tables an open entry form holds, which a run
// leaves open and writable.
#include <gtest/gtest.h>

#include "reports/maternal.h"
#include "reports/monthly.h"
#include "reports/ncd_list.h"
#include "reports/service_stays.h"
#include "reports/tests/unit_root.h"

using namespace reports;
using reports::test::Rec;
using reports::test::UnitRoot;

namespace {

namespace fs = std::filesystem;

// Brings programs with different arguments to one call, so both tests can walk the same list.
// `templ` is the template's name without extension, since a missing one is reported under two.
struct Program {
    const char* name;
    const char* templ;
    std::function<ReportOutcome(core::Context&)> run;
};

// The list is built once and shared. The view is static too, which lets the functions use it
// without capturing it and keeps it alive as long as they are.
const std::vector<Program>& programs() {
    static const FilterView view;
    static const std::vector<Program> p = {
        {"r_egr_partos", "R01_Egr_PartosFto2015", [](core::Context& c) { return r_egr_partos(c, view, "Egreso"); }},
        {"r_egr_partos_e", "R01_Egr_PartosFto2015", [](core::Context& c) { return r_egr_partos_e(c, view, "Parto"); }},
        {"r_tot_meses_t", "R02_Egr_Meses", [](core::Context& c) { return r_tot_meses_t(c, view, "egresos"); }},
        {"r_tot_meses_t emergencias", "R02_Eme_Meses", [](core::Context& c) { return r_tot_meses_t(c, view, "emergencias"); }},
        {"r_tot_meses_e", "R02_Egr_Meses", [](core::Context& c) { return r_tot_meses_e(c, view, "otra"); }},
        {"r_egr_meses_e", "R02_Egr_Meses", [](core::Context& c) { return r_egr_meses_e(c, view); }},
        {"r_egr_meses_t", "R02_Egr_Meses", [](core::Context& c) { return r_egr_meses_t(c, view); }},
        {"r_egr_meses", "R02_Egr_Meses", [](core::Context& c) { return r_egr_meses(c, view); }},
        {"r_egr_04", "R04_Egr_Ups_Sexo", [](core::Context& c) { return r_egr_04(c, view); }},
        {"r_egr_05", "R05_Egr_Ups_Estancias", [](core::Context& c) { return r_egr_05(c, view); }},
        {"r_egr_07", "R06_Egr_Ups_Estancias_Reshab", [](core::Context& c) { return r_egr_07(c, view); }},
        {"r_dnt", "R_DNT_Fto2016", [](core::Context& c) { return r_dnt(c, view, "egresos"); }},
        {"r_dnt emergencias", "R_DNT_Fto2016", [](core::Context& c) { return r_dnt(c, view, "emergencias"); }},
    };
    return p;
}

// Two deliveries that also carry I10, hypertension, so the maternal and the chronic disease
// programs both find a diagnosis of theirs. The second differs only in its establishment.
std::vector<Rec> records() {
    Rec a;
    a.dx = {"O800", "I10", "", ""};
    a.prof_parto = "1";
    a.fecparto = "14-03-2016";
    Rec b = a;
    b.renipress = "0000000031";
    return {a, b};
}

TEST(IndicatorPrograms, AMissingTemplateIsSaidAndNothingIsMade) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        // A new root each time, so only this program's template is missing; several programs share
        // one.
        UnitRoot root;
        // Compared without extension, so that no variant of the template is left to be found.
        for (const fs::path& f : root.files("Plantillas"))
            if (f.stem() == p.templ) fs::remove(f);
        const ReportOutcome out = p.run(root.ctx);
        EXPECT_EQ(out.end, ReportEnd::NoTemplate);
        const std::string base = std::string("No existe el archivo ") + p.templ;
        // The whole list is compared: the two names are tried in this order and nothing else is
        // said.
        EXPECT_EQ(root.ui.texts("status"), (std::vector<std::string>{base + ".XLT", base + ".XLTX"}));
        EXPECT_TRUE(root.files("Temp").empty());
        EXPECT_FALSE(fs::exists(fs::path(root.root) / "Reportes"));
    }
}

// An entry form keeps the record table, the master and a catalogue open in the shared
// slots: each run leaves them open, and the form's next save goes in.
TEST(IndicatorPrograms, TablesAnEntryFormHoldsStayOpenAndWritable) {
    UnitRoot root;
    root.records("egresos", records());
    root.records("emergencias", records());
    // One root and one set of open tables serve the whole list, so a table closed by one program
    // would be missed right after it.
    core::TableSet& tables = root.ctx.tables;
    tables.open(1, "egresos", "ladata");
    tables.open(2, "kabmesta", "kabmesta", dbf::Access::Shared, true);
    tables.open(14, "ups", "ups");
    // Starts at the two records written above and grows by one after each program.
    size_t rows = 2;
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        const ReportOutcome out = p.run(root.ctx);
        EXPECT_EQ(out.end, ReportEnd::Shown);
        EXPECT_EQ(root.ui.texts("status").back(), "Listo....");
        // Looked up again after each run, and fatal when absent, because the lines below use the
        // results directly.
        ASSERT_TRUE(tables.find("ladata") && tables.find("kabmesta") && tables.find("ups"));
        EXPECT_EQ(tables.find("kabmesta")->table.liveCount(), 9u);
        dbf::Table& egresos = tables.find("ladata")->table;
        // Stands for the form's save: a row goes in through the handle opened before the runs. The
        // number makes each one distinct, "NUEVO2" first, and later programs run with these nearly
        // blank rows in the table.
        dbf::Record r = egresos.blankRecord();
        r["numhc"] = "NUEVO" + std::to_string(rows);
        egresos.append(r);
        EXPECT_EQ(egresos.liveCount(), ++rows);
    }
    EXPECT_TRUE(root.files("Temp").empty());
}

}  // namespace

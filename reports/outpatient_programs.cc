/*
 * Keeps the table that ties a typed program name to the function that runs it, and looks names up
 * in it.
 */
#include "reports/outpatient_programs.h"

#include "reports/immunisation.h"
#include "reports/outpatient_report.h"

namespace reports {
namespace {

// The table's function pointer takes only a context and a view, so each wrapper fixes the report
// letter.
ReportOutcome r_gene11_A(core::Context& ctx, const FilterView& view) { return r_gene11(ctx, view, "A"); }
ReportOutcome r_gene11_B(core::Context& ctx, const FilterView& view) { return r_gene11(ctx, view, "B"); }
ReportOutcome r_gene11_C(core::Context& ctx, const FilterView& view) { return r_gene11(ctx, view, "C"); }

}  // namespace

const std::vector<OutpatientProgram>& outpatientPrograms() {
    // Built once on the first call and never changed, so pointers to its entries stay valid.
    static const std::vector<OutpatientProgram> programs = {
        {"programa1", "Reporte de inmunizaciones (Formato B), filas en árbol por unidad del ámbito", programa1},
        {"1_2", "Reporte de inmunizaciones (Formato B), edición anterior en lista plana", programa1_2},
        {"r_gene11_A", "Atendidos y atenciones por sexo según grupo etareo (r_gene11 \"A\")", r_gene11_A},
        {"r_gene11_B", "Atendidos y atenciones por servicio según sexo (r_gene11 \"B\")", r_gene11_B},
        {"r_gene11_C", "Atendidos y atenciones por sexo según financiadores (r_gene11 \"C\")", r_gene11_C},
    };
    return programs;
}

const OutpatientProgram* findOutpatientProgram(std::string_view name) {
    // Compares whole text, case included: "r_gene11_A" is found, "r_gene11" and "r_gene11_a" give
    // nullptr.
    for (const OutpatientProgram& p : outpatientPrograms())
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace reports

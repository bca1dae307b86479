#include "reports/outpatient_programs.h"

#include "reports/immunisation.h"

namespace reports {

const std::vector<OutpatientProgram>& outpatientPrograms() {
    static const std::vector<OutpatientProgram> programs = {
        {"programa1", "Reporte de inmunizaciones (Formato B), filas en árbol por unidad del ámbito", programa1},
        {"1_2", "Reporte de inmunizaciones (Formato B), edición anterior en lista plana", programa1_2},
    };
    return programs;
}

const OutpatientProgram* findOutpatientProgram(std::string_view name) {
    for (const OutpatientProgram& p : outpatientPrograms())
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace reports

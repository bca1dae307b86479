#include "reports/outpatient_programs.h"

namespace reports {

const std::vector<OutpatientProgram>& outpatientPrograms() {
    static const std::vector<OutpatientProgram> programs = {
    };
    return programs;
}

const OutpatientProgram* findOutpatientProgram(std::string_view name) {
    for (const OutpatientProgram& p : outpatientPrograms())
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace reports

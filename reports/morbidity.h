// The morbidity reports: the diagnosis mentions of discharges or emergency attentions
// counted by CIE-10 sub-category, category, group or chapter, in columns of age band and
// sex, into the morbidity workbooks. Each program is a report definition of the skeleton;
// the counting is one pass over the filtered records into counters kept in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"

namespace reports {

// The classification level a program counts by.
enum class Classification { SubCategory, Category, Group, Chapter };

enum class MorbidityKind {
    Discharges,        // every mention
    Emergencies,       // mentions of definitive diagnoses (type "D") only
    ByDiagnosisType,   // every mention, one row per code and diagnosis type
};

// The kind the arguments select: ("emergencias", "D") and ("emergencias", "*") the two
// emergency kinds, any other pair the discharges (the source still follows `xtabla`).
MorbidityKind morbidityKind(const std::string& xtabla, const std::string& xtdx);

// The age bands and sex of a mention for an age-group set: "901" life stages, "902"
// five-year ages; no other set has bands.
class AgeBands {
public:
    // Nothing for a set without fixed bands.
    static std::optional<AgeBands> of(const std::string& set);

    // Count columns: a male and a female one per band, then the total.
    int columns() const { return 2 * static_cast<int>(upTo_.size() + 1) + 1; }
    int total() const { return columns() - 1; }
    // The band-and-sex column (from 0) of a mention, -1 when its sex is neither "1" nor
    // "2" or its age type is not "1" to "4". Months, days and hours go to the first band.
    int column(std::string_view sexo, std::string_view tipoedad, long edad) const;

private:
    explicit AgeBands(std::vector<int> upTo) : upTo_(std::move(upTo)) {}
    std::vector<int> upTo_;   // the last age in years of each band but the last
};

// The report definitions of `r_morb_dx` .. `r_morb_cap` for their arguments, and of the
// older discharge-only `r_egr_morb_dx_e` .. `r_egr_morb_cap_e`.
ReportDefinition morbidity(const core::Session& s, Classification c, const std::string& xtabla,
                           const std::string& xtdx = "");
ReportDefinition olderMorbidity(const core::Session& s, Classification c);

// The programs, as the menu starts them.
ReportOutcome r_morb_dx(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx = "");
ReportOutcome r_morb_cat(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx = "");
ReportOutcome r_morb_gru(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx = "");
ReportOutcome r_morb_cap(core::Context& ctx, const FilterView& view, const std::string& xtabla, const std::string& xtdx = "");
// The older programs: no menu bar starts them.
ReportOutcome r_egr_morb_dx_e(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_morb_cat_e(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_morb_gru_e(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_morb_cap_e(core::Context& ctx, const FilterView& view);

}  // namespace reports

// The immunisation report ("Form B") over the outpatient-care attentions: one row per
// unit of the report scope with the vaccinations counted by the count rules of the
// period, into the workbook of its template. `programa1` nests its rows into a tree
// (networks, their micro-networks, their establishments) and counts only the
// attentions that carry a vaccine code; its older edition `1_2` lists the units one
// level under the scope, then the smaller units that belong to it directly, as a flat
// list. Both are unit-row reports whose units come from the QOR establishment table.
#pragma once

#include <string>

#include "core/context.h"
#include "core/session.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"
#include "reports/unit_rows.h"

namespace reports {

enum class ImmunisationEdition {
    Tree,   // `programa1`
    Flat,   // `1_2`
};

// The refusal of a period that spans two years.
inline constexpr const char* kPeriodTwoYears = "El periodo de fechas debe corresponder al mismo Año";
// The sheets the rows go to.
inline constexpr const char* kTreeSheet = "Form B - Niño, MER y otros";
inline constexpr const char* kFlatSheet = "Form B - Niño";

// The template's base name for the criteria.
std::string immunisationTemplate(const core::Session& s, ImmunisationEdition e);

// The units of the attentions: one place per row of `establec`, each attention by its
// `cod_estab`, with the nine-character code and `desc_estab` as the establishment's.
Places qorPlaces(const ReportSource& src);

UnitRowReport immunisation(const core::Session& s, ImmunisationEdition e);

ReportOutcome programa1(core::Context& ctx, const FilterView& view);
ReportOutcome programa1_2(core::Context& ctx, const FilterView& view);

}  // namespace reports

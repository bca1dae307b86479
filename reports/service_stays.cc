/*
 * Builds the definitions of three reports of one shape: the filtered discharges are grouped by
 * place and service, men and women are added up apart, and each group found in the lookup tables
 * gives a row. serviceTable takes names and cell addresses from a fixed table and packs the work
 * into callbacks, which runReport calls later: aggregate, then header, then writeRows. The
 * aggregate step copies the filtered records, sums the copy in parallel, joins the groups to the
 * lookup tables and stores the rows. The two sum columns must stay last in the work table, because
 * they are filled by position from its end.
 */
#include "reports/service_stays.h"

#include <map>
#include <optional>
#include <utility>

#include "core/text.h"
#include "dbf/scan.h"
#include "reports/relations.h"
#include "reports/set_query.h"
#include "reports/stored_rows.h"

namespace reports {
namespace {

using dbf::Field;

// What sets the three reports apart on paper: their names, the cells of the date, period and
// scope, and the value handed to writeStoredRows as `sortTo`.
struct Program {
    const char* name;
    const char* templateName;
    const char* date;
    const char* period;
    const char* scope;
    std::uint32_t sortTo;
};

// The enum value is the index, so the entries must stand in the order of ServiceTable. The array
// is static, so a reference to an entry stays valid after the call.
const Program& program(ServiceTable which) {
    static const Program programs[] = {
        {"r_egr_04", "R04_Egr_Ups_Sexo", "G2", "C5", "C6", 7},
        {"r_egr_05", "R05_Egr_Ups_Estancias", "K2", "C5", "C6", 7},
        {"r_egr_07", "R06_Egr_Ups_Estancias_Reshab", "L2", "D5", "D6", 8},
    };
    return programs[static_cast<int>(which)];
}

// Men's and women's sums of one group.
struct Sums {
    double men = 0, women = 0;
};

// The service caption: code, "-", the first two characters of `desups`, a blank and
// `desupsesp`, each as stored.
std::string serviceCaption(const dbf::Record& ups) {
    // With "301", "HOSPITAL" and "CIRUGIA" this gives "301-HO CIRUGIA". A `desups` of fewer than
    // two characters is taken whole, and an empty one does not throw.
    return ups.text("codups") + "-" + ups.text("desups").substr(0, 2) + " " + ups.text("desupsesp");
}

}  // namespace

ReportDefinition serviceTable(ServiceTable which) {
    const Program& p = program(which);
    const bool residence = which == ServiceTable::Residence;
    const bool stays = which != ServiceTable::Discharges;
    const std::string men = stays ? "est_mas" : "mas", women = stays ? "est_fem" : "fem";

    ReportDefinition d;
    d.program = p.name;
    d.templateName = p.templateName;
    // The work table holds the rows of the sheet (`x3`).
    if (residence)
        d.workColumns = {Field::character("ubigeo", 6),     Field::character("desc_dpto", 30),
                         Field::character("desc_prov", 40), Field::character("desc_dist", 40),
                         Field::character("desups", 70)};
    else
        d.workColumns = {Field::character("renipress", 10), Field::character("esttdscl", 80),
                         Field::character("estccat", 5), Field::character("desups", 70)};
    d.workColumns.push_back(Field::numeric(men, 10));
    d.workColumns.push_back(Field::numeric(women, 10));
    // The sheet shows the work columns under the same names and in the same order, the two sums
    // last.
    for (const Field& f : d.workColumns) d.columns.push_back({f.name, f.name, 0});

    // The flags are captured by value because they are locals of serviceTable, which has returned
    // by the time this step runs.
    d.aggregate = [residence, stays](ReportSource& ladata, ReportRun& run) {
        auto related = [&](const char* table, const char* key) {
            dbf::Table t = run.ctx.tables.openOwn(table);
            return RelatedTable(t, key);
        };
        const RelatedTable ups = related("ups", "codups");
        // Read for the residence report alone; the dereference further down stands behind the same
        // flag.
        const std::optional<RelatedTable> dist = residence ? std::optional(related("dist", "ubigeo")) : std::nullopt;

        // The groups of the copy: establishment (or residence) and service.
        FilteredCopy copy = copyFiltered(run.ctx, ladata);
        // Columns are located in the copy's own schema, since the scan below reads rows of the
        // copy and not of `ladata`.
        const dbf::Schema& s = *copy.table.schema();
        const StoredText place = StoredText::of(s, residence ? "ubigeo" : "renipress"),
                           service = StoredText::of(s, "ups"), sexo = StoredText::of(s, "sexo");
        if (stays) ladata.column("totalest");   // a table without it is named for the error handler
        const int totalest = s.index("totalest");
        using Groups = std::map<std::pair<std::string, std::string>, Sums>;
        // Each range of the copy sums on its own thread; the ranges are added in row order.
        const dbf::Scan scan(copy.table);
        const std::shared_ptr<const dbf::Schema>& schema = scan.schemaPtr();
        std::vector<Groups> parts = scan.each<Groups>([&](Groups& groups, const dbf::Row& row) {
            const dbf::RowView r(schema, row.data(), row.recno());
            // The group is made before the sex is looked at, so one whose rows hold neither "1"
            // nor "2" still exists, with 0 and 0. Each part has a map of its own, which is why no
            // lock is taken.
            Sums& g = groups[{std::string(place.get(r.data())), std::string(service.get(r.data()))}];
            // Two discharges of men with 3 and 5 days add 2 to `men` when discharges are counted
            // and 8 when stays are summed.
            const double measure = stays ? r.number(totalest) : 1;
            const std::string_view sex = sexo.get(r.data());
            if (sex == "1") g.men += measure;
            if (sex == "2") g.women += measure;
        });
        // The first part becomes the total and the rest are added to it, so there has to be at
        // least one part.
        Groups groups = std::move(parts[0]);
        for (size_t i = 1; i < parts.size(); ++i)
            for (const auto& [key, sums] : parts[i]) {
                // A group that the earlier parts did not have starts here at 0 and 0.
                Sums& g = groups[key];
                g.men += sums.men;
                g.women += sums.women;
            }

        // The rows: the groups whose establishment (or district) and service are in
        // their tables; the others drop out.
        storeResult(run, [&](const dbf::Table& work) {
            std::vector<dbf::Record> rows;
            // The map is ordered, so the rows come out by place and then by service.
            for (const auto& [key, sums] : groups) {
                // An empty code is turned away before the look-up, because a lookup row with a
                // blank key would otherwise match it.
                const dbf::Record* where = key.first.empty() ? nullptr
                                           : residence       ? dist->get(key.first)
                                                             : ladata.relations().kabmesta.get(key.first);
                const dbf::Record* unit = key.second.empty() ? nullptr : ups.get(key.second);
                if (!where || !unit) continue;
                dbf::Record r = work.blankRecord();
                if (residence) {
                    for (const char* f : {"ubigeo", "desc_dpto", "desc_prov", "desc_dist"}) r[f] = where->text(f);
                } else {
                    // The code comes from the group's key, the description and category from the
                    // establishment's row.
                    r["renipress"] = key.first;
                    for (const char* f : {"esttdscl", "estccat"}) r[f] = where->text(f);
                }
                r["desups"] = serviceCaption(*unit);
                // Counted from the end because the leading columns differ in number: the residence
                // table has seven fields and its sums go to positions 5 and 6, the others have six
                // and use 4 and 5.
                r[static_cast<size_t>(work.fields().size() - 2)] = sums.men;
                r[static_cast<size_t>(work.fields().size() - 1)] = sums.women;
                rows.push_back(std::move(r));
            }
            return rows;
        });
    };
    // `p` refers to the static table, not to a local, so capturing it by reference outlives this
    // function.
    d.header = [&p](const ReportRun& run) {
        const core::Session& s = run.ctx.session;
        return std::vector<HeaderCell>{HeaderCell::at(p.period, s._cperiodo), HeaderCell::at(p.scope, s._centinombre)};
    };
    d.dateCell = workbook::parseCell(p.date);
    d.firstRow = 11;
    // No width or number format: the template's stand.
    d.writeRows = [&p](workbook::Workbook&, workbook::Sheet& sheet, const ReportDefinition& def, const ReportRun& run) {
        writeStoredRows(sheet, def.firstRow, run.xDataReporte, def.columns, p.sortTo, def.program);
    };
    return d;
}

// The three entry points differ only in the enum value; the date of the run is the moment of the
// call, from runReport's default argument.
ReportOutcome r_egr_04(core::Context& ctx, const FilterView& view) {
    return runReport(ctx, view, serviceTable(ServiceTable::Discharges));
}
ReportOutcome r_egr_05(core::Context& ctx, const FilterView& view) {
    return runReport(ctx, view, serviceTable(ServiceTable::Stays));
}
ReportOutcome r_egr_07(core::Context& ctx, const FilterView& view) {
    return runReport(ctx, view, serviceTable(ServiceTable::Residence));
}

}  // namespace reports

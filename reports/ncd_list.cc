/*
 * Builds the definition of the case-list report and hands it to the skeleton's runner. The
 * definition is mostly callbacks: the aggregate step turns filtered source rows into cases and
 * stores them as work-table rows, and the writing step later puts the stored rows on a sheet. The
 * two share no variables, only the run and the column names, so a field renamed in one place must
 * be renamed in the others.
 */
#include "reports/ncd_list.h"

#include "core/ncd_cases.h"
#include "core/text.h"
#include "dbf/scan.h"
#include "reports/set_query.h"
#include "reports/stored_rows.h"

namespace reports {

ReportDefinition ncdCases(const std::string& xtabla) {
    using dbf::Field;
    ReportDefinition d;
    d.program = "r_dnt";
    d.table = core::exactEquals(xtabla, "emergencias") ? "emergencias" : "egresos";
    d.templateName = "R_DNT_Fto2016";
    // The work table is the case table `x5`.
    d.workColumns = {Field::character("adm", 6),       Field::character("ubigeo", 6),   Field::character("eess", 10),
                     Field::character("codigo", 5),    Field::numeric("edad", 3),       Field::character("tipoedad", 1),
                     Field::date("fecegr"),            Field::character("numhc", 15),   Field::character("doc_iden", 11),
                     Field::character("apell", 50),    Field::character("nomb", 50),    Field::numeric("gedad", 1),
                     Field::numeric("mes", 2),         Field::numeric("cant", 10)};
    for (const std::string& name : core::ncd::caseColumns()) d.columns.push_back({name, name, 0});

    // The table name is captured by value because the callback runs after this function has
    // returned and its local definition is gone.
    d.aggregate = [table = d.table](ReportSource& ladata, ReportRun& run) {
        // Declared outside the block below, so the cases outlive the filtered copy and its scan,
        // which are released before the result is stored.
        core::ncd::CaseList list;
        {
            FilteredCopy copy = copyFiltered(run.ctx, ladata);
            const core::ncd::SourceReader reader(*copy.table.schema(), table);
            // Read on the scan's threads, listed in stored order.
            const dbf::Scan scan(copy.table);
            const std::shared_ptr<const dbf::Schema>& schema = scan.schemaPtr();
            // The lambda returns a value for each row, so no row is dropped here. Collecting ends
            // before the loop body starts, so the list is filled by one thread and needs no lock.
            for (const core::ncd::Source& c : scan.collect<core::ncd::Source>([&](const dbf::Row& r) {
                     return std::optional(reader.read(dbf::RowView(schema, r.data(), r.recno())));
                 }))
                list.add(c);
        }
        storeResult(run, [&](const dbf::Table& work) {
            std::vector<dbf::Record> rows;
            for (const core::ncd::Case& c : list.cases()) {
                dbf::Record r = work.blankRecord();
                r["adm"] = c.adm;
                r["ubigeo"] = c.ubigeo;
                r["eess"] = c.eess;
                r["codigo"] = c.codigo;
                r["edad"] = c.edad;
                r["tipoedad"] = c.tipoedad;
                r["fecegr"] = c.fecegr;
                r["numhc"] = c.numhc;
                r["doc_iden"] = c.doc_iden;
                r["apell"] = c.apell;
                r["nomb"] = c.nomb;
                r["gedad"] = static_cast<double>(c.gedad);
                r["mes"] = static_cast<double>(c.mes);
                r["cant"] = static_cast<double>(c.cant);
                rows.push_back(std::move(r));
            }
            return rows;
        });
    };
    d.sheet = "HTA";
    // The session is read when the header is written, not when the definition is built.
    d.header = [](const ReportRun& run) {
        const core::Session& s = run.ctx.session;
        return std::vector<HeaderCell>{HeaderCell::at("C4", s._cperiodo), HeaderCell::at("C5", s._centinombre),
                                       HeaderCell::at("C6", run.ccriterio)};
    };
    d.dateCell = workbook::parseCell("J2");
    d.firstRow = 2;
    // Row 1 names the columns; no width or number format: the template's stand.
    d.writeRows = [](workbook::Workbook& book, workbook::Sheet&, const ReportDefinition& def, const ReportRun& run) {
        // The sheet passed in is left unnamed and unused: the header's sheet is "HTA", while the
        // rows go to "Hoja1".
        workbook::Sheet& list = book.sheet("Hoja1");
        // Sheet columns count from 1, so field 0 is named in column 1.
        for (size_t i = 0; i < def.columns.size(); ++i) list.setText(1, static_cast<std::uint32_t>(i + 1), def.columns[i].field);
        writeStoredRows(list, def.firstRow, run.xDataReporte, def.columns, 14, def.program);
    };
    return d;
}

ReportOutcome r_dnt(core::Context& ctx, const FilterView& view, const std::string& xtabla) {
    return runReport(ctx, view, ncdCases(xtabla));
}

}  // namespace reports

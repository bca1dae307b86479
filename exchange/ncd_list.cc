/*
 * Copies the discharge table to a dBase III file, then reads that copy row by row into a case list
 * and returns the cases with their counts.
 */
#include "exchange/ncd_list.h"

#include "dbf/table.h"
#include "exchange/script_files.h"

namespace exchange {

NcdListResult r_plano(const core::Folders& folders) {
    NcdListResult res;
    {
        dbf::Table egresos = dbf::Table::open(requireFile(folders.data, "egresos.dbf"), dbf::Access::ReadOnly);
        core::ncd::SourceReader check(*egresos.schema(), "egresos");   // names a missing column before any copy
        res.copy = outputFile(folders.data, kNcdCopyFile);
        egresos.copyTo(res.copy, dbf::Format::DBase3);
    }
    // The source table is closed by now; the reader takes its columns from the copy's own schema.
    dbf::Table copy = dbf::Table::open(res.copy, dbf::Access::ReadOnly);
    core::ncd::SourceReader reader(*copy.schema(), "LadataTmp1");
    core::ncd::CaseList list;
    copy.forEach([&](const dbf::RowView& row) {
        ++res.discharges;
        list.add(reader.read(row));
    });
    res.preselected = list.preselectedRecords();
    res.cases = list.cases();
    return res;
}

}  // namespace exchange

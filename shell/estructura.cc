/*
 * Writes a source table out as a DBF and an XLS file in the output folder of the given kind and
 * returns the DBF path. An unknown kind returns an empty string before any folder or file is
 * touched.
 */
#include "shell/estructura.h"

#include <filesystem>

#include "core/table_export.h"
#include "dbf/files.h"

namespace shell {

std::string estructura(core::Context& ctx, const std::string& kind) {
    std::string source, folder, name;
    if (kind == "egresos") {
        source = "egresos_imp";
        folder = ctx.folders.tramaEgr;
        name = "egresos";
    } else if (kind == "emergencia") {
        source = "emergencia_imp";
        folder = ctx.folders.tramaEme;
        name = "emergencia";
    } else {
        return {};
    }
    std::filesystem::create_directories(folder);
    // Folder and name are joined directly, so the folder must end in its separator. A file already
    // there under another letter case keeps its name.
    std::string target = dbf::findNoCase(folder + name + ".dbf").value_or(folder + name + ".dbf");
    {
        dbf::Table t = dbf::Table::open(ctx.tables.pathOf(source), dbf::Access::ReadOnly);
        t.copyTo(target, t.format());
        core::copyToXls(t, dbf::findNoCase(folder + name + ".xls").value_or(folder + name + ".xls"));
    }
    ctx.ui.status("Archivo generado: " + target, kind == "egresos" ? 100000 : -1);
    return target;
}

}  // namespace shell

/*
 * Takes its name from NomArchTmp and turns an empty answer into an Io error.
 */
#include "reports/temp_file.h"

#include "dbf/error.h"
#include "shell/scope.h"

namespace reports {

TempFile::TempFile(const core::Context& ctx) : file_(shell::NomArchTmp(ctx)) {
    if (file_.empty())
        throw dbf::Error(dbf::ErrorCode::Io, ctx.folders.temp, "No hay nombres libres en la carpeta temporal");
}

}  // namespace reports

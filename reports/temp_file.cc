#include "reports/temp_file.h"

#include <filesystem>

#include "dbf/error.h"
#include "shell/scope.h"

namespace reports {

TempFile::TempFile(const core::Context& ctx) : path_(shell::NomArchTmp(ctx)) {
    if (path_.empty())
        throw dbf::Error(dbf::ErrorCode::Io, ctx.folders.temp, "No hay nombres libres en la carpeta temporal");
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), keep_(other.keep_) {
    other.path_.clear();
}

TempFile::~TempFile() {
    if (!keep_) erase();
}

void TempFile::erase() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace reports

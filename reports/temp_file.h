// A file of the temporary folder under a fresh name from `NomArchTmp`, erased when its
// owner goes, however it goes (a failure thrown on the way, exit(), SIGINT and SIGTERM
// included: it is in the care of dbf/temp_files.h). Report runs keep their work tables
// and copies in such files.
#pragma once

#include <string>

#include "core/context.h"
#include "dbf/temp_files.h"

namespace reports {

class TempFile {
public:
    // Takes a name that no file has yet; creates nothing. Throws dbf::Error naming the
    // temporary folder when `NomArchTmp` finds no free name.
    explicit TempFile(const core::Context& ctx);
    TempFile(TempFile&& other) noexcept = default;
    TempFile& operator=(TempFile&&) = delete;

    const std::string& path() const { return file_.path(); }
    // Erases the file now (a missing file is no failure).
    void erase() { file_.discard(); }

private:
    dbf::OwnedTemp file_;
};

}  // namespace reports

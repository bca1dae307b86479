// A file of the temporary folder under a fresh name from `NomArchTmp`, erased when its
// owner goes, however it goes (a failure thrown on the way included), unless kept.
// Report runs keep their work tables and copies in such files.
#pragma once

#include <string>

#include "core/context.h"

namespace reports {

class TempFile {
public:
    // Takes a name that no file has yet; creates nothing. Throws dbf::Error naming the
    // temporary folder when `NomArchTmp` finds no free name.
    explicit TempFile(const core::Context& ctx);
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    // Leaves the file in place when the owner goes.
    void keep() { keep_ = true; }
    // Erases the file now (a missing file is no failure).
    void erase();

private:
    std::string path_;
    bool keep_ = false;
};

}  // namespace reports

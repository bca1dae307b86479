// `r_plano`, the developer script of the non-communicable-disease list: a dBase III copy
// of the whole discharge table ("LadataTmp1.dbf" in the data folder) and, over it, the
// case list that the case-list report builds over its filtered records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/ncd_cases.h"
#include "core/paths.h"

namespace exchange {

inline constexpr const char* kNcdCopyFile = "LadataTmp1.dbf";

struct NcdListResult {
    size_t discharges = 0;    // rows of the copy
    size_t preselected = 0;   // of them, those with a listed category in some slot
    std::vector<core::ncd::Case> cases;
    std::string copy;         // the copy's path; it stays for inspection
};

// Throws ScriptError or dbf::Error (Spanish, naming the file).
NcdListResult r_plano(const core::Folders& folders);

}  // namespace exchange

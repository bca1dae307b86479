// The legacy migration scripts `_migra_egr` and `_migra_eme`: the discharge and
// emergency tables of the earlier recording system (`egresosXXX`, `EMERGENCIASXXX` in
// the data folder) joined to the establishment master, mapped onto the record
// tables' columns, cleaned with the code clean-up rules and written as the import
// tables `egresos_imp` / `emergencias_imp`, with a dBase III copy beside them.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/paths.h"
#include "core/progress.h"

namespace exchange {

struct MigrationResult {
    size_t legacyRows = 0;             // live rows of the legacy table
    size_t migrated = 0;               // rows now in the import table
    size_t withoutEstablishment = 0;   // legacy rows whose establishment the master lacks
    size_t movesLeft = 0;              // rows whose V-Y or Z diagnosis stayed: its slot was taken
    // Per import column: legacy values cut to its width, or unreadable as its kind.
    std::map<std::string, size_t> unfit;
    std::string importTable, resultFile;
};

// Each throws ScriptError or dbf::Error, with a Spanish message naming the file, and
// then has changed nothing: the import table is written whole as a new file renamed
// over the old one, and the result file is written after it. How far the run is goes to
// `progress` ("Migrando 250,000 de 1,000,000 registros").
MigrationResult _migra_egr(const core::Folders& folders, core::Progress* progress = nullptr);
MigrationResult _migra_eme(const core::Folders& folders, core::Progress* progress = nullptr);

// The name split of a legacy emergency's surnames and given names: the text before the
// second blank and the text after it; all of it the surnames when it holds fewer than
// two blanks (trailing blanks aside).
void splitLegacyName(const std::string& apenom, std::string& apell, std::string& nomb);

// The establishment key of a legacy code: trimmed, filled on the left with "0" to ten
// characters, its last ten when longer.
std::string legacyEstablishmentKey(const std::string& code);

}  // namespace exchange

// The maintenance run `reindexa`: brings the tables of an installation up to the layout
// the system expects (`_bitacora`), cleans the record tables (`_revision`), patches the
// establishment master and rebuilds the hierarchy tables and every index file.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"

namespace shell {

// The message shown instead of the run while windows hold tables open.
std::string busyWindowsMessage(const std::vector<std::string>& windows);

// `reindexa`. `windowsHoldingTables` names the open windows that keep tables open
// (entry forms, configuration, registry, exchange windows): while there is any, the run
// is refused with a message, since it would close their tables under them. The caller
// (menu, login, the `reindexa` form) resumes when the run has ended; no table is open.
void reindexa(core::Context& ctx, const std::vector<std::string>& windowsHoldingTables = {});

// The schema upgrade of `config`, `emergencias` and `egresos`, each table held
// exclusively and rewritten at most once (not at all when it already has its layout).
void upgradeSchema(core::Context& ctx);

// `ExisteCampo`: whether the table open under the alias has a column of that name
// (letter case and surrounding blanks aside). Throws dbf::Error when no table is open
// under the alias.
bool ExisteCampo(core::TableSet& tables, const std::string& column, const std::string& alias);

// `_bitacora`: the schema upgrade, then the record clean-up.
void _bitacora(core::Context& ctx);

// The 18 index entries in their order, with the master patches and the hierarchy
// rebuilds; each entry shows its status text first.
void rebuildIndexes(core::Context& ctx);

}  // namespace shell

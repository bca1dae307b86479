// The operator scripts by name, for the command that runs one inside a root folder:
// each works in that root's folders and says on the output what it wrote.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/progress.h"

namespace exchange {

struct OperatorScript {
    const char* name;
    const char* description;
};
const std::vector<OperatorScript>& operatorScripts();
bool isOperatorScript(const std::string& name);

// Runs the named script; throws (ScriptError, dbf::Error, ...) with a Spanish message
// when it fails. A long one tells `progress` how far it is.
void runOperatorScript(const std::string& name, const core::Folders& folders, std::ostream& out,
                       core::Progress* progress = nullptr);

}  // namespace exchange

#include "exchange/script_files.h"

#include "dbf/files.h"

namespace exchange {

std::string requireFile(const std::string& folder, const std::string& name) {
    if (auto found = dbf::findNoCase(folder + name)) return *found;
    throw ScriptError("No existe el archivo " + name + " en " + folder);
}

std::string outputFile(const std::string& folder, const std::string& name) {
    return dbf::findNoCase(folder + name).value_or(folder + name);
}

}  // namespace exchange

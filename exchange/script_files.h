// Where the operator scripts find and put their files: inside the folders of the root
// they run in, names matched without regard to letter case.
#pragma once

#include <stdexcept>
#include <string>

#include "dbf/value.h"

namespace exchange {

// A failure of an operator script, with its message in Spanish.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The existing file `name` of the folder; ScriptError "No existe el archivo ..." otherwise.
std::string requireFile(const std::string& folder, const std::string& name);
// The file `name` of the folder to write: an existing file of that name in any letter
// case, so that it is replaced, or the name as given.
std::string outputFile(const std::string& folder, const std::string& name);

// A stored value as the scripts read and list it: text without trailing blanks, a
// number without decimals unless it has some (then two), a date dd-mm-yyyy, a logical
// "T" or "F", a null "".
std::string textOf(const dbf::Value& v);

}  // namespace exchange

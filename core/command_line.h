// The command line of a program run by hand inside a root folder:
// `<command> <name> [root]`, the current folder when no root is named, and "--help" or
// "-h" for the help.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "core/paths.h"

namespace core {

struct CommandRun {
    std::string name;
    Folders folders;
};

// What to run, or the exit code of a command line that runs nothing: 0 after the help
// (printed to stdout), 2 for wrong arguments or an unknown name (`what`, as "el
// programa", is said in the message), 1 for a root without a data folder; each with its
// message on stderr.
std::variant<int, CommandRun> readCommandLine(int argc, char** argv, const char* command, const char* what,
                                              const std::function<void(std::FILE*)>& usage,
                                              const std::function<bool(std::string_view)>& known);

}  // namespace core

// The command line of a program run by hand inside a root folder:
// `<command> <name> [the name's own arguments] [root]`, the current folder when no root
// is named; read with the options of every command (core/command_options.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/command_options.h"
#include "core/paths.h"

namespace core {

struct CommandRun {
    std::string name;
    std::vector<std::string> more;   // the name's own arguments
    Folders folders;
};

// What to run, or the exit code of a command line that runs nothing: those of
// readArguments, 2 also for an unknown name (`what`, as "el programa", is said in the
// message), 1 for a root without a data folder; each with its message on stderr.
// `takes` gives how many arguments of its own a name takes; nothing for an unknown name.
std::variant<int, CommandRun> readCommandLine(int argc, char** argv, const CommandSyntax& syntax, const char* what,
                                              const std::function<std::optional<size_t>(std::string_view)>& takes);

}  // namespace core

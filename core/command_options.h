// The command line of every program the project ships to be run by hand: "--help" (or
// "-h") prints its usage; an option is a word that starts with "-" and must be one the
// command knows; "--" ends the options, so that what follows is taken as it stands (a
// folder named "-x"); the count of the other arguments is checked. A line that runs
// nothing ends with status 0 after the help, 2 after a refusal. Uses only the standard
// library, so the engine's own tool shares it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

struct CommandSyntax {
    const char* command;                      // as the messages name it, "vak_demo_root"
    std::function<void(std::FILE*)> usage;    // the usage text, ending in a line break
    std::vector<std::string> options;         // the options it knows, "--reemplazar"
    size_t minArguments = 0;
    size_t maxArguments = 0;
};

struct CommandArguments {
    std::vector<std::string> arguments;   // the words that are not options, in order
    std::vector<std::string> options;     // the options given
    bool has(std::string_view option) const;
};

// The arguments of the line, or the exit status of one that runs nothing: 0 after the
// usage on stdout; 2 after a message naming what is wrong (an unknown option, an
// argument missing or one too many) and the usage, on stderr.
std::variant<int, CommandArguments> readArguments(int argc, char** argv, const CommandSyntax& syntax);

// A refusal found by the command itself: "<command>: <why>" and the usage on stderr; 2.
int refuseArguments(const CommandSyntax& syntax, const std::string& why);

}  // namespace core

/*
 * Sorts the words of a command line into arguments and options, then checks them against the
 * command's syntax. Refusals go through refuseArguments, so they share one form and status 2.
 */
#include "core/command_options.h"

#include <algorithm>

namespace core {

bool CommandArguments::has(std::string_view option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
}

int refuseArguments(const CommandSyntax& syntax, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n\n", syntax.command, why.c_str());
    syntax.usage(stderr);
    return 2;
}

std::variant<int, CommandArguments> readArguments(int argc, char** argv, const CommandSyntax& syntax) {
    CommandArguments line;
    bool optionsEnd = false;
    std::string unknown;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // A lone "-" counts as an argument, as does whatever follows "--".
        if (optionsEnd || word.size() < 2 || word[0] != '-') {
            line.arguments.emplace_back(word);
        } else if (word == "--") {
            optionsEnd = true;
        } else if (word == "--help" || word == "-h") {
            // The help wins over anything else on the line.
            syntax.usage(stdout);
            return 0;
        } else if (std::find(syntax.options.begin(), syntax.options.end(), word) != syntax.options.end()) {
            // An option given twice is kept once.
            if (!line.has(word)) line.options.emplace_back(word);
        } else if (unknown.empty()) {
            // The first unknown option is remembered and refused after the loop, so that a later
            // "--help" still wins.
            unknown = word;
        }
    }
    if (!unknown.empty()) return refuseArguments(syntax, "opción desconocida \"" + unknown + "\".");
    if (line.arguments.size() < syntax.minArguments) return refuseArguments(syntax, "faltan argumentos.");
    // The index names the first word too many: with a maximum of 1, "a b c" reports "b".
    if (line.arguments.size() > syntax.maxArguments)
        return refuseArguments(syntax, "sobra el argumento \"" + line.arguments[syntax.maxArguments] + "\".");
    return line;
}

}  // namespace core

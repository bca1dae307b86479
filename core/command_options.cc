#include "core/command_options.h"

#include <algorithm>

namespace core {

bool CommandArguments::has(std::string_view option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
}

int refuseArguments(const CommandSpec& spec, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n\n", spec.command, why.c_str());
    spec.usage(stderr);
    return 2;
}

std::variant<int, CommandArguments> readArguments(int argc, char** argv, const CommandSpec& spec) {
    CommandArguments line;
    bool optionsEnd = false;
    std::string unknown;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (optionsEnd || word.size() < 2 || word[0] != '-') {
            line.arguments.emplace_back(word);
        } else if (word == "--") {
            optionsEnd = true;
        } else if (word == "--help" || word == "-h") {
            // The help wins over anything else on the line.
            spec.usage(stdout);
            return 0;
        } else if (std::find(spec.options.begin(), spec.options.end(), word) != spec.options.end()) {
            if (!line.has(word)) line.options.emplace_back(word);
        } else if (unknown.empty()) {
            unknown = word;
        }
    }
    if (!unknown.empty()) return refuseArguments(spec, "opción desconocida \"" + unknown + "\".");
    if (line.arguments.size() < spec.minArguments) return refuseArguments(spec, "faltan argumentos.");
    if (line.arguments.size() > spec.maxArguments)
        return refuseArguments(spec, "sobra el argumento \"" + line.arguments[spec.maxArguments] + "\".");
    return line;
}

}  // namespace core

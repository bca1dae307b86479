/*
 * Turns a command line into a named run with its folders, or into an exit code. readArguments
 * first separates options from arguments; then takes says how many arguments the name needs, and
 * the count is checked against that.
 */
#include "core/command_line.h"

#include <filesystem>

namespace core {

std::variant<int, CommandRun> readCommandLine(int argc, char** argv, const CommandSyntax& syntax, const char* what,
                                              const std::function<std::optional<size_t>(std::string_view)>& takes) {
    CommandSyntax line = syntax;
    // Loose bounds, since the real ones depend on the name: at least one makes args[0] exist, and
    // argc cannot be exceeded.
    line.minArguments = 1;
    line.maxArguments = static_cast<size_t>(argc);
    auto read = readArguments(argc, argv, line);
    if (const int* code = std::get_if<int>(&read)) return *code;
    const std::vector<std::string>& args = std::get<CommandArguments>(read).arguments;
    const std::optional<size_t> own = takes(args[0]);
    if (!own) return refuseArguments(syntax, std::string("no existe ") + what + " \"" + args[0] + "\".");
    if (args.size() < 1 + *own) return refuseArguments(syntax, "faltan argumentos de " + args[0] + ".");
    // The name and its own arguments may be followed by one root: with own = 1, two or three words
    // pass.
    if (args.size() > 2 + *own) return refuseArguments(syntax, "sobra el argumento \"" + args[2 + *own] + "\".");

    std::error_code ec;
    std::filesystem::path root = args.size() == 2 + *own ? std::filesystem::path(args.back())
                                                         : std::filesystem::current_path(ec);
    root = std::filesystem::absolute(root, ec);
    CommandRun run{args[0], {args.begin() + 1, args.begin() + 1 + static_cast<long>(*own)},
                   Folders::fromRoot(root.string())};
    if (!isFolder(run.folders.data)) {
        std::fprintf(stderr, "%s: no se encuentra la carpeta de datos: %s\n", syntax.command, run.folders.data.c_str());
        return 1;
    }
    return run;
}

}  // namespace core

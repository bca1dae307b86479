#include "core/command_line.h"

#include <filesystem>

namespace core {

std::variant<int, CommandRun> readCommandLine(int argc, char** argv, const char* command, const char* what,
                                              const std::function<void(std::FILE*)>& usage,
                                              const std::function<bool(std::string_view)>& known) {
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        usage(stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        usage(stderr);
        return 2;
    }
    if (!known(argv[1])) {
        std::fprintf(stderr, "%s: no existe %s \"%s\".\n\n", command, what, argv[1]);
        usage(stderr);
        return 2;
    }
    std::error_code ec;
    std::filesystem::path root = argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::current_path(ec);
    root = std::filesystem::absolute(root, ec);
    CommandRun run{argv[1], Folders::fromRoot(root.string())};
    if (!isFolder(run.folders.data)) {
        std::fprintf(stderr, "%s: no se encuentra la carpeta de datos: %s\n", command, run.folders.data.c_str());
        return 1;
    }
    return run;
}

}  // namespace core

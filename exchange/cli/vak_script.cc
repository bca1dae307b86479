// vak_script <script> [root]: runs one operator script (the legacy migration, the
// outpatient flat text and its count, the non-communicable-disease list) inside a root
// folder, the current one by default, as the application works inside the folder it
// starts in.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/paths.h"
#include "exchange/operator_scripts.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: vak_script <script> [carpeta raíz]\n"
                 "Ejecuta un script de operador dentro de la carpeta raíz de una instalación (la carpeta\n"
                 "actual si no se indica otra); las tablas se leen de su carpeta Data y las tramas se\n"
                 "escriben en sus carpetas interfa.\n\nScripts:\n");
    for (const exchange::OperatorScript& s : exchange::operatorScripts())
        std::fprintf(to, "  %-11s %s\n", s.name, s.description);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        usage(stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        usage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (!exchange::isOperatorScript(name)) {
        std::fprintf(stderr, "vak_script: no existe el script \"%s\".\n\n", name.c_str());
        usage(stderr);
        return 2;
    }
    try {
        std::filesystem::path root = argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::current_path();
        root = std::filesystem::absolute(root);
        core::Folders folders = core::Folders::fromRoot(root.string());
        if (!std::filesystem::is_directory(folders.data)) {
            std::fprintf(stderr, "vak_script: no se encuentra la carpeta de datos: %s\n", folders.data.c_str());
            return 1;
        }
        exchange::runOperatorScript(name, folders, std::cout);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::fprintf(stderr, "vak_script: %s: %s\n", name.c_str(), e.what());
        return 1;
    }
    return 0;
}

// vak_demo_root <root>: builds a fresh demo root folder for the program.
#include <cstdio>
#include <exception>
#include <variant>

#include "core/command_options.h"
#include "tools/demo/builder.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: vak_demo_root <carpeta raíz>\n"
                 "Crea una carpeta raíz de demostración: sus tablas con los catálogos, las plantillas de\n"
                 "los reportes, las imágenes y las carpetas de intercambio.\n");
}

}  // namespace

int main(int argc, char** argv) {
    const core::CommandSpec spec{"vak_demo_root", usage, {}, 1, 1};
    const auto line = core::readArguments(argc, argv, spec);
    if (const int* code = std::get_if<int>(&line)) return *code;
    const std::string& root = std::get<core::CommandArguments>(line).arguments[0];
    try {
        demo::buildDemoRoot(root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vak_demo_root: %s\n", e.what());
        return 1;
    }
    std::printf("Carpeta de demostración creada en %s\n", root.c_str());
    return 0;
}

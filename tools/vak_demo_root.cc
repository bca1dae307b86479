// vak_demo_root <root>: builds a fresh demo root folder for the program.
#include <cstdio>
#include <exception>

#include "tools/demo/builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Uso: vak_demo_root <carpeta raíz>\n");
        return 2;
    }
    try {
        demo::buildDemoRoot(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vak_demo_root: %s\n", e.what());
        return 1;
    }
    std::printf("Carpeta de demostración creada en %s\n", argv[1]);
    return 0;
}

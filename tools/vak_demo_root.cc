// vak_demo_root [--reemplazar | --solo-plantillas] <root>: builds a demo root folder for
// the program, or gives an existing root the report templates alone.
#include <cstdio>
#include <exception>
#include <variant>

#include "core/command_options.h"
#include "core/errors.h"
#include "tools/demo/builder.h"

namespace {

// These constants serve both the accepted syntax and the later has() tests, so the two can't drift
// apart.
constexpr const char* kReplace = "--reemplazar";
constexpr const char* kTemplatesOnly = "--solo-plantillas";

// The caller picks the stream, so the same text can serve as requested help or as an error
// message.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: vak_demo_root [--reemplazar | --solo-plantillas] <carpeta raíz>\n"
                 "Crea una carpeta raíz de demostración: sus tablas con los catálogos, las plantillas de\n"
                 "los reportes, las imágenes y las carpetas de intercambio. Una carpeta que ya tiene\n"
                 "tablas no se toca, salvo con una de estas opciones:\n"
                 "  --reemplazar       vacía la carpeta de demostración y la crea de nuevo (sus registros se pierden)\n"
                 "  --solo-plantillas  escribe solo las plantillas de los reportes en su carpeta Plantillas;\n"
                 "                     las tablas y sus registros quedan como están\n");
}

}  // namespace

int main(int argc, char** argv) {
    const core::CommandSyntax syntax{"vak_demo_root", usage, {kReplace, kTemplatesOnly}, 1, 1};
    const auto line = core::readArguments(argc, argv, syntax);
    // readArguments gives either an exit code, when the run must end here, or the parsed
    // arguments.
    if (const int* code = std::get_if<int>(&line)) return *code;
    const core::CommandArguments& args = std::get<core::CommandArguments>(line);
    // The syntax accepts each option by itself, so the clash between them has to be refused here,
    // before anything is written.
    if (args.has(kReplace) && args.has(kTemplatesOnly))
        return core::refuseArguments(syntax, "--reemplazar y --solo-plantillas no van juntas.");
    const std::string& root = args.arguments[0];
    try {
        if (args.has(kTemplatesOnly)) {
            // This path returns before buildDemoRoot, which is why the tables and their records
            // stay as they are.
            demo::writeDemoTemplates(root);
            std::printf("Plantillas escritas en %s/Plantillas; las tablas no se modificaron.\n", root.c_str());
            return 0;
        }
        // Without the option, a folder that already holds tables ends in RootHoldsTables instead
        // of being overwritten.
        demo::buildDemoRoot(root, args.has(kReplace) ? demo::ExistingRoot::Replace : demo::ExistingRoot::Refuse);
    } catch (const demo::RootHoldsTables& e) {
        // Handlers are tried in order, so this one stands before the general one to add advice on
        // the two options.
        std::fprintf(stderr,
                     "vak_demo_root: %s\n"
                     "Con --reemplazar se crea de nuevo y sus registros se pierden; con --solo-plantillas\n"
                     "recibe solo las plantillas de los reportes.\n",
                     e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vak_demo_root: %s\n", core::failureMessage(e).c_str());
        return 1;
    }
    std::printf("Carpeta de demostración creada en %s\n", root.c_str());
    return 0;
}

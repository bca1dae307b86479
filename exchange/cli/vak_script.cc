// vak_script <script> [root]: runs one operator script (the legacy migration, the
// outpatient flat text and its count, the non-communicable-disease list) inside a root
// folder, the current one by default, as the application works inside the folder it
// starts in.
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/command_line.h"
#include "core/errors.h"
#include "core/progress.h"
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
    const core::CommandSyntax syntax{"vak_script", usage};
    const auto line = core::readCommandLine(argc, argv, syntax, "el script", [](std::string_view n) {
        return exchange::isOperatorScript(std::string(n)) ? std::optional<size_t>(0) : std::nullopt;
    });
    if (const int* code = std::get_if<int>(&line)) return *code;
    const core::CommandRun& run = std::get<core::CommandRun>(line);
    try {
        core::TerminalProgress progress(stderr);
        exchange::runOperatorScript(run.name, run.folders, std::cout, &progress);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::fprintf(stderr, "vak_script: %s: %s\n", run.name.c_str(), core::failureMessage(e).c_str());
        return 1;
    }
    return 0;
}

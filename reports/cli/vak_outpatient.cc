// vak_outpatient <program> [root]: runs one outpatient-care report program inside a
// root folder (the current one by default) under the report criteria saved in its
// vak_app.mem, as the application would at start-up, and saves the workbook under
// Reportes/. Messages go to the terminal; nothing is opened on the desktop.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/dialogs.h"
#include "core/command_line.h"
#include "reports/criteria.h"
#include "reports/outpatient_programs.h"
#include "shell/scope.h"
#include "shell/startup.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: vak_outpatient <programa> [carpeta raíz]\n"
                 "Ejecuta un programa de reportes de consulta externa dentro de la carpeta raíz de una\n"
                 "instalación (la carpeta actual si no se indica otra), con los criterios de reporte\n"
                 "guardados en su vak_app.mem. El libro se guarda en su carpeta Reportes.\n\nProgramas:\n");
    for (const reports::OutpatientProgram& p : reports::outpatientPrograms())
        std::fprintf(to, "  %-11s %s\n", p.name, p.description);
}

// The dialogs of a terminal: what a window would show is printed; questions get "no",
// the error handler's question "Cancelar"; the workbook's path is printed, not opened.
class TerminalDialogs : public core::Dialogs {
public:
    void message(const std::string& text, const std::string&, core::Icon icon) override {
        std::fprintf(icon == core::Icon::Stop || icon == core::Icon::Exclamation ? stderr : stdout, "%s\n",
                     text.c_str());
    }
    bool yesNo(const std::string& text, const std::string&, core::Icon) override {
        std::fprintf(stderr, "%s (No)\n", text.c_str());
        return false;
    }
    core::Choice abortRetryIgnore(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return core::Choice::Abort;
    }
    void status(const std::string& text, int) override { std::printf("%s\n", text.c_str()); }
    bool openWithDesktop(const std::string& path) override {
        std::printf("Libro: %s\n", path.c_str());
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const core::CommandSpec spec{"vak_outpatient", usage};
    const auto line = core::readCommandLine(argc, argv, spec, "el programa", [](std::string_view n) {
        return reports::findOutpatientProgram(n) ? std::optional<size_t>(0) : std::nullopt;
    });
    if (const int* code = std::get_if<int>(&line)) return *code;
    const core::CommandRun& run = std::get<core::CommandRun>(line);
    const reports::OutpatientProgram& program = *reports::findOutpatientProgram(run.name);
    try {
        TerminalDialogs ui;
        core::Context ctx(run.folders, ui);
        reports::Criteria criteria(ctx);
        shell::miAmbito(ctx);
        shell::Inicializa(ctx, criteria);
        if (program.run(ctx, criteria.view).end != reports::ReportEnd::Shown) {
            std::fprintf(stderr, "vak_outpatient: %s: no se generó el libro.\n", program.name);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "vak_outpatient: %s: %s\n", program.name, e.what());
        return 1;
    }
    return 0;
}

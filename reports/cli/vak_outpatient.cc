// vak_outpatient <program> [root]: runs one outpatient-care report program inside a
// root folder (the current one by default) under the report criteria saved in its
// vak_app.mem, as the application would at start-up, saves the workbook under
// Reportes/ and opens it with the desktop's program, as every report does. Messages go
// to the terminal.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/command_line.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "reports/criteria.h"
#include "reports/outpatient_programs.h"
#include "reports/outpatient_report.h"
#include "shell/scope.h"
#include "shell/startup.h"
#include "workbook/opener.h"

namespace {

// The attention report with the kind given on the line.
constexpr std::string_view kReportWithKind = "r_gene11";

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: vak_outpatient <programa> [carpeta raíz]\n"
                 "     vak_outpatient r_gene11 <tipo> [carpeta raíz]\n"
                 "Ejecuta un programa de reportes de consulta externa dentro de la carpeta raíz de una\n"
                 "instalación (la carpeta actual si no se indica otra), con los criterios de reporte\n"
                 "guardados en su vak_app.mem. El libro se guarda en su carpeta Reportes y se abre con\n"
                 "el programa del escritorio.\n\nProgramas:\n");
    for (const reports::OutpatientProgram& p : reports::outpatientPrograms())
        std::fprintf(to, "  %-11s %s\n", p.name, p.description);
    std::fprintf(to, "  %-11s %s\n", "r_gene11",
                 "Atendidos y atenciones del tipo dado: \"A\", \"B\" o \"C\"; otro tipo no cuenta nada");
}

// The dialogs of a terminal: what a window would show is printed; questions get "no",
// the error handler's question "Cancelar"; the workbook's path is printed, then opened
// with the desktop's program.
class TerminalDialogs : public core::Dialogs {
public:
    void message(const std::string& text, const std::string&, core::Icon icon) override {
        // A box's lines are joined by CR, which a terminal would print over each other.
        std::string lines = text;
        for (char& c : lines)
            if (c == '\r') c = '\n';
        std::fprintf(icon == core::Icon::Stop || icon == core::Icon::Exclamation ? stderr : stdout, "%s\n",
                     lines.c_str());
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
        std::fflush(stdout);
        return workbook::DesktopOpener().open(path);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const core::CommandSyntax syntax{"vak_outpatient", usage};
    const auto line = core::readCommandLine(argc, argv, syntax, "el programa", [](std::string_view n) {
        if (n == kReportWithKind) return std::optional<size_t>(1);
        return reports::findOutpatientProgram(n) ? std::optional<size_t>(0) : std::nullopt;
    });
    if (const int* code = std::get_if<int>(&line)) return *code;
    const core::CommandRun& run = std::get<core::CommandRun>(line);
    const std::string shown = run.more.empty() ? run.name : run.name + " \"" + run.more[0] + "\"";
    try {
        TerminalDialogs ui;
        core::Context ctx(run.folders, ui);
        reports::Criteria criteria(ctx);
        shell::miAmbito(ctx);
        shell::Inicializa(ctx, criteria);
        const reports::ReportOutcome out = run.name == kReportWithKind
                                               ? reports::r_gene11(ctx, criteria.view, run.more[0])
                                               : reports::findOutpatientProgram(run.name)->run(ctx, criteria.view);
        std::fflush(stdout);
        if (out.end != reports::ReportEnd::Shown) {
            if (out.workbook.empty())
                std::fprintf(stderr, "vak_outpatient: %s: no se generó el libro.\n", shown.c_str());
            else
                std::fprintf(stderr, "vak_outpatient: %s: el libro quedó sin abrir en %s\n", shown.c_str(),
                             out.workbook.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "vak_outpatient: %s: %s\n", shown.c_str(), core::failureMessage(e).c_str());
        return 1;
    }
    return 0;
}

/*
 * Turns exceptions into an error number and a Spanish text, and runs operations under a box that
 * lets the user decide what happens next. When the operation passed to guarded throws, errorNumber
 * and failureMessage fill a Failure, errorBoxText lays it out, and the answer runs the operation
 * again, returns false or throws AbortProgram. The table name is asked for after the failure, once
 * the operation has unwound.
 */
#include "core/errors.h"

#include <filesystem>
#include <system_error>

#include "dbf/error.h"

namespace core {

int errorNumber(const std::exception& e) {
    auto* d = dynamic_cast<const dbf::Error*>(&e);
    if (!d) return 1;
    // Numbers of the dBase tradition where one exists.
    switch (d->code()) {
    case dbf::ErrorCode::NotFound: return 1;
    case dbf::ErrorCode::Io: return 1104;
    case dbf::ErrorCode::Damaged: return 15;
    case dbf::ErrorCode::CodePage: return 1914;
    case dbf::ErrorCode::InUse: return 1705;
    case dbf::ErrorCode::ValueTooWide: return 1881;
    case dbf::ErrorCode::BadValue: return 9;
    case dbf::ErrorCode::NoSuchField: return 12;
    case dbf::ErrorCode::NoSuchRecord: return 5;
    case dbf::ErrorCode::ReadOnly: return 111;
    }
    // The switch has no default, so a code outside its cases ends here with the general number.
    return 1;
}

std::string failureMessage(const std::exception& e) {
    const auto* sys = dynamic_cast<const std::system_error*>(&e);
    // Only these two categories carry system error numbers that systemReason can word; a category
    // with its own numbering would give the reason of an unrelated error.
    if (!sys || (sys->code().category() != std::generic_category() && sys->code().category() != std::system_category()))
        return e.what();
    std::string text = "Error del sistema";
    // A filesystem_error can be built without a path; the general wording then stays.
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e); fs && !fs->path1().empty())
        text = "No se pudo usar " + fs->path1().string();
    return text + ": " + dbf::systemReason(sys->code().value());
}

std::string errorBoxText(const Failure& f) {
    const char* cr = "\r";
    return std::string("Ha ocurrido un error inesperado:") + cr +
           "Mensaje de error: " + f.message + cr +
           "Número de error : " + std::to_string(f.number) + cr +
           "Línea de error  : " + f.operation + cr +
           "Número de línea : " + std::to_string(f.line) + cr +
           "Módulo de error : " + f.module + cr +
           "Tabla procesando: " + f.table + cr +
           cr +
           "El programa finalizará, pero no olvide copiar e informar de este error" + cr +
           "a la TRUV - DORVA";
}

// Retry calls op again from its start, so op must bear being repeated after a partial run.
// Exceptions not derived from std::exception pass straight through.
bool guarded(Dialogs& ui, const std::string& module, const std::string& operation,
             const std::function<std::string()>& currentTable, const std::function<void()>& op, int line) {
    for (;;) {
        try {
            op();
            return true;
        } catch (const AbortProgram&) {
            // AbortProgram is a std::exception too, so this handler must come first: otherwise an
            // Abort chosen in a nested guarded call would open a second box in the outer one.
            throw;
        } catch (const std::exception& e) {
            Failure f{module, errorNumber(e), failureMessage(e), operation, line, currentTable ? currentTable() : ""};
            switch (ui.abortRetryIgnore(errorBoxText(f), "Aplicativo VAKO")) {
            case Choice::Abort: throw AbortProgram();
            case Choice::Retry: continue;
            case Choice::Ignore: return false;
            }
        }
    }
}

}  // namespace core

// The one error handler: a failure that no window catches is shown with Abort, Retry
// and Ignore. The box names the operation, never the values it carried.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "core/dialogs.h"

namespace core {

struct Failure {
    std::string module;      // procedure or window that failed
    int number = 0;          // error number
    std::string message;
    std::string operation;   // what was being done, without its values
    int line = 0;
    std::string table;       // full path of the current table, or ""
};

// Thrown by the handler when the user chooses Abort: the program quits at once,
// without saving the report settings.
class AbortProgram : public std::exception {
public:
    const char* what() const noexcept override { return "abort"; }
};

// The number given to an exception: engine errors by their kind, others 1.
int errorNumber(const std::exception& e);
// What the box says of an exception: the layers' own messages as they are; a failure
// of the system that the standard library reports (in English) said in Spanish, with
// the file named.
std::string failureMessage(const std::exception& e);
std::string errorBoxText(const Failure& f);

// `ControlErrores` around one operation: on failure shows the box; Retry runs the
// operation again, Ignore returns false, Abort throws AbortProgram.
bool guarded(Dialogs& ui, const std::string& module, const std::string& operation,
             const std::function<std::string()>& currentTable, const std::function<void()>& op, int line = 0);

}  // namespace core

// Every window action runs under the error handler; no exception ever crosses the
// event loop. Abort quits at once, without saving the report settings.
#pragma once

#include <functional>
#include <string>

#include "core/context.h"

namespace app {

// What Abort does; tests replace it.
extern std::function<void(int)> quitNow;

// Runs the operation under `ControlErrores`; false when it failed and was ignored.
bool guarded(core::Context& ctx, const std::string& module, const std::string& operation,
             const std::function<void()>& op);

}  // namespace app

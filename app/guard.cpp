/*
 * Hands an operation to the core error handler and answers AbortProgram with exit code 1; the
 * false after quitNow is reached only if a replacement returns.
 */
#include "app/guard.h"

#include <cstdlib>

#include "core/errors.h"

namespace app {

std::function<void(int)> quitNow = [](int code) { std::exit(code); };

bool guarded(core::Context& ctx, const std::string& module, const std::string& operation,
             const std::function<void()>& op) {
    try {
        return core::guarded(ctx.ui, module, operation, [&ctx] { return ctx.tables.currentPath(); }, op);
    } catch (const core::AbortProgram&) {
        quitNow(1);
        return false;
    }
}

}  // namespace app

// Restoring the report settings at start-up and saving them at an orderly end.
#pragma once

#include "core/context.h"
#include "core/criteria_rechecks.h"

namespace shell {

// `Inicializa`: restores the settings file, gives each setting of the wrong kind its
// default, and runs the re-checks in their order.
void Inicializa(core::Context& ctx, core::CriteriaRechecks& criteria);

// The settings part of `Finaliza`: writes every report setting to the settings file.
void Finaliza(core::Context& ctx);

}  // namespace shell

// Restoring the report settings at start-up and saving them at an orderly end.
#pragma once

#include "core/context.h"
#include "core/criteria_rechecks.h"

namespace shell {

// `Inicializa`: restores the settings file, gives each setting of the wrong kind its
// default, and runs the re-checks in their order.
void Inicializa(core::Context& ctx, core::CriteriaRechecks& criteria);

// `Inicializa_eess`: the reduced initialiser (nothing calls it): restores the settings,
// defaults the two period dates when either is missing, runs the period caption and
// gives `_vmpathqordat` its default.
void Inicializa_eess(core::Context& ctx, core::CriteriaRechecks& criteria);

// The settings part of `Finaliza`: writes every report setting to the settings file.
void Finaliza(core::Context& ctx);

}  // namespace shell

// Small services the whole program uses: the scope reader, the reply splitter and
// temporary table names.
#pragma once

#include <string>

#include "core/context.h"

namespace shell {

// `miAmbito`: reads the first configuration row whose `cf_estado` is "1" into the
// installation variables; with none, the application is unconfigured.
void miAmbito(core::Context& ctx);

// `CArgumento`: the n-th field (from 1) of a ";"-joined text, blanks kept; "" past the end.
std::string CArgumento(const std::string& text, int n);

// `NomArchTmp`: a path in the temporary folder ("~" + 7 capitals or digits + ".tmp")
// that no file has yet; creates nothing. After 99 taken names it gives "".
std::string NomArchTmp(const core::Context& ctx);

}  // namespace shell

namespace shell {

// `SetFilterX`: restricts `ladata` (slot 1) to the report period by `fecegr` and to the
// report scope through each row's establishment in `kabmesta`. False when `ladata` is
// not open or the scope level is unknown (the filter is then left as it was).
bool SetFilterX(core::Context& ctx);

}  // namespace shell

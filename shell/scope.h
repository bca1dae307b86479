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
// that no file has yet; creates nothing. After 99 taken names it gives "". The
// characters carry the process id (dbf/temp_files.h), and what processes that no
// longer run left in the folder is removed first.
std::string NomArchTmp(const core::Context& ctx);

// At start-up: removes what runs that no longer run left in the root's folders (the
// temporary folder, Reportes, the data folder, the trama, output and input folders) and
// finishes the replacements they left half done. Never fails: a folder it cannot tidy
// is left to the pass that writes there.
void removeLeftovers(const core::Context& ctx);

}  // namespace shell

namespace shell {

// `SetFilterX`: restricts `ladata` (slot 1) to the report period by `fecegr` and to the
// report scope through each row's establishment in `kabmesta`. False when `ladata` is
// not open or the scope level is unknown (the filter is then left as it was).
bool SetFilterX(core::Context& ctx);

// `TablaRepo`: a work table under a fresh temporary name with `codigo` (text 6), `desc1`
// (text 80), `sexo` (text 1) and `col01` to `col18` (numbers of 10 digits); its path.
std::string TablaRepo(core::Context& ctx);

// `opendbf_b`: opens as `ladata` the table of the report year in the year folder
// (`_pathanno`, name "_" year ".dbf"); false, with "El Año <year>, no ha sido importado
// ni procesado", when it does not exist.
bool opendbf_b(core::Context& ctx, const std::string& name);

}  // namespace shell

// Small services the whole program uses: the scope reader, the reply splitter and
// temporary table names.
#pragma once

#include <string>
#include <vector>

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

// `SetFilterD`: the filter of `SetFilterX` on the table of slot 11, whose rows reach
// their establishment in the QOR table `establec` by `cod_estab`: the period by
// `fecegr`, at an establishment `renipress`, above it the unit codes of `establec`
// (`cod_disa` ... `cod_dist`). `establec` is read through a handle of its own. False as
// `SetFilterX`, and when slot 11 is empty.
bool SetFilterD(core::Context& ctx);

// `TablaRepo`: a work table under a fresh temporary name with `codigo` (text 6), `desc1`
// (text 80), `sexo` (text 1) and `col01` to `col18` (numbers of 10 digits); its path.
std::string TablaRepo(core::Context& ctx);

// `opendbf_b`: opens as `ladata` the table of the report year in the year folder
// (`_pathanno`, name "_" year ".dbf"); false, with "El Año <year>, no ha sido importado
// ni procesado", when it does not exist.
bool opendbf_b(core::Context& ctx, const std::string& name);

// The heading lines and the row array of an older report: column 0 holds the
// descriptions, every other column a count.
struct ReportArray {
    std::vector<std::vector<std::string>> headings;   // each line: one text per column
    struct Row {
        std::string description;
        std::vector<double> counts;   // one per column after the first
    };
    std::vector<Row> rows;
};

// `ReDimArrM1`: "DESCRIPCION." over the descriptions, then the blocks "ATENDIDOS" and
// "ATENCIONES", each with a "TOTAL" column and one column per age band of the report's
// set (`_vmgrupoetareo`, the bands' `eta_abrev` in `eta_cod` order, `etareo` opened
// by `opendbf`); a single row "TOTAL" at zero.
ReportArray ReDimArrM1(core::Context& ctx);
// `ReDimArrM2`: the same headings with "TOTAL", "MASCULINO" and "FEMENINO" in each
// block; a single row "TOTAL GENERAL" at zero.
ReportArray ReDimArrM2();

// `cmd`, the developer script: `egresos` as `ladata`, related to `kabmesta` by
// `renipress`, `medicos` by `codpsal` and `etnias` by `etnia` (each opened by
// `opendbf`), kept to the discharges of 2016 of directorate "33" with financier "02"
// whose professional's `cod_prof` is a physician's. Throws dbf::Error for a table
// that is missing or lacks a column the filter reads.
void cmd(core::TableSet& tables);

}  // namespace shell

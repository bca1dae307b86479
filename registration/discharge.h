// One hospital discharge as `egresos` stores it (48 columns in insert order), and the
// discharge buffer: the record being typed, found or saved, shared by the entry form,
// its finder and the look-ups under the buffer's variable names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "dbf/value.h"

namespace registration {

struct DischargeRecord {
    std::string renipress, e_ubig, e_cdpto, e_cprov, e_cdist, cod_disa, cod_red, cod_mred;
    std::string numhc, nomb, apell, doc_iden, etnia, sexo;
    double edad = 0;
    std::string tipoedad, ubigeo, cdpto, cprov, cdist;
    dbf::Date fecing, fecegr;
    double totalest = 0;
    std::string ups, condicion, financia;
    std::array<std::string, 4> coddiag;
    std::array<std::string, 2> cemorb;
    std::array<std::string, 4> codcpt;
    std::string estadio, valor_t, valor_n, valor_m, tratamien, prof_parto;
    dbf::Date fecparto;
    double rnvivo = 0, rnmuerto = 0;
    std::string codpsal;
    dbf::DateTime fechareg;
    double estado = 0;
};

// The 48 column names in the order the save inserts them.
const std::vector<std::string>& egresosColumns();

// A column's value; nullopt for a name that is not one of the 48.
std::optional<dbf::Value> columnValue(const DischargeRecord& r, std::string_view column);
// Sets a column from a value of its kind (text, number, date, date-time); false for an
// unknown name.
bool setColumn(DischargeRecord& r, std::string_view column, const dbf::Value& v);

// The record as a row of the given table (columns matched by name).
dbf::Record toRow(const DischargeRecord& r, const dbf::Table& table);
// A stored row as a record; columns the table lacks stay empty.
DischargeRecord fromRow(const dbf::Record& row);

// The discharge buffer. `n_estado` is `rec.estado`; `cpf_codpsal` serves the older form.
struct DischargeBuffer {
    DischargeRecord rec;
    std::string cpf_codpsal;

    // Buffer variable of a column: `cRenipress`, `ce_ubig`, `nedad`, `ctedad`, `dfecpar`,
    // `n_estado`...; "" for `fechareg`, which no variable holds.
    static std::string variableOf(std::string_view column);
    // The column of a buffer variable (letter case ignored); "" when it is none.
    static std::string columnOf(std::string_view variable);
    // Stores a value given as text, as a look-up hands it: numbers and dd-mm-yyyy dates
    // are read; false for an unknown variable or a value of the wrong kind.
    bool set(std::string_view variable, const std::string& text);
    // "Nuevo": texts empty, numbers 0, the three dates today.
    void clearForNew(const dbf::Date& today);
};

}  // namespace registration

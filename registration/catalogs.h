// The catalogue rows the entry forms read, found exactly as their checks ask: the row of
// a code under a field's rule, a physician of the establishment, an ethnicity, a
// district, an establishment, and the rows of their lists. Tables are taken from the
// one set of open tables and opened again when someone closed them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tables.h"
#include "registration/checks.h"

namespace registration {

struct CodeRow {
    std::string descrip;
    Limits limits;
};

struct District {
    std::string cod_dpto, cod_prov, cod_dist, desc_dist, desc_prov, ubigeo;
};

struct Establishment {
    std::string estcests, esttdscl, estccat, estcdisa, estcred, estcmicred, estcdpto, estcprov, estcdist;
};

struct ListItem {
    std::string shown;
    std::string code;
};

// Which catalogue rows a code field accepts: a `cie10` code of some kinds with `estado`
// "A" (the delivery categories O80 to O84 left out where the rule says so), or a
// service of `ups` with `estado` 1 and a code of some prefixes.
enum class CodeRule {
    Diagnosis,            // tcie "1"
    EmergencyDiagnosis,   // tcie "1", not O80-O84
    DiagnosisOrCause,     // tcie "1" or "2", not O80-O84
    ExternalCause,        // tcie "2"
    Procedure,            // tcie "3"
    HospitalService,      // codes beginning "24" or "25"
    EmergencyService,     // codes beginning "23"
};

class Catalogs {
public:
    explicit Catalogs(core::TableSet& tables) : tables_(tables) {}

    // Opens the tables a form opens with it.
    void open(const std::vector<std::string>& tables);

    // The first row (in stored order) of the code under the rule.
    std::optional<CodeRow> code(CodeRule rule, std::string_view code);
    // `descrip` of the first row with this code, whatever its type and state.
    std::optional<std::string> cie10Description(std::string_view code);
    std::optional<std::string> serviceDescription(std::string_view code);
    // Physician of colleges "01", "05" or "06" of the establishment: its `codpsal` and `nombre`.
    std::optional<std::pair<std::string, std::string>> physician(std::string_view code, std::string_view renipress);
    std::optional<std::string> physicianName(std::string_view code);
    std::optional<std::string> ethnicity(std::string_view code);
    std::optional<District> district(std::string_view ubigeo);
    std::optional<Establishment> establishment(std::string_view estcests);

    // The rows of a list by the column it fills: "tipodoc", "financia", "sexo",
    // "tipoedad", "condicion", "prof_parto", "estadio", "valor_t", "valor_n",
    // "valor_m", "tratamien", "ambito", "cod_disa", "motaten", "destino", "prioridad",
    // "form_ing", "tipdiag".
    std::vector<ListItem> list(std::string_view box);
    // Networks of a directorate, micro-networks of a network, establishments of the eight
    // categories under a micro-network.
    std::vector<ListItem> networks(std::string_view disa);
    std::vector<ListItem> microNetworks(std::string_view disa, std::string_view red);
    std::vector<ListItem> establishments(std::string_view disa, std::string_view red, std::string_view mred);

private:
    core::TableSet& tables_;
    core::TableSet::Slot& slot(const std::string& name);
    // Rows whose `column` equals `value` exactly, in stored order, through the table's
    // index when its key is that one column.
    std::vector<size_t> rowsWith(core::TableSet::Slot& s, const std::string& column, std::string_view value);
};

}  // namespace registration

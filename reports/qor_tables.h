// The tables of the outpatient-care information system QOR that the outpatient reports
// read, from the data folder and read-only: the attention table `qor` is the report
// source; the establishment table `establec` (by `cod_estab`), the service table
// `tablaups` (by `cod_servsa`), the ethnicity table `tabetnia` (by `cod_etni`) and the
// personnel table `mstrpers` (by `plaza`) are read once each into a map, and an
// attention reaches its row there by its own key.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/tables.h"
#include "dbf/record.h"
#include "reports/record_filter.h"
#include "reports/relations.h"

namespace reports {

inline constexpr const char* kAttentions = "qor";

// Whether a record table is the QOR attention table (letter case ignored).
bool isAttentionTable(std::string_view table);

struct QorTables {
    RelatedTable establec;   // by `cod_estab`
    RelatedTable tablaups;   // by `cod_servsa`
    RelatedTable tabetnia;   // by `cod_etni`
    RelatedTable mstrpers;   // by `plaza`

    // Throws dbf::Error for a table that is missing or lacks its key.
    static QorTables load(const core::TableSet& tables);
};

// The QOR code (nine characters) of an establishment of the application's master (ten):
// the master's code without its leading zero. Nothing for a code no QOR establishment
// can have.
std::optional<std::string> qorEstablishment(std::string_view estcests);

// Where the report criteria read an attention: the period on its date `fecegr`, the
// scope on its `establec` row (reached by `cod_estab`) and, at an establishment, on
// `cod_estab` itself; the category on its master row (by `renipress`); the service on
// `cod_servsa`, the financier on `cod_fina` and the ethnicity on `cod_etni`. The
// attention has no professional and no ethnic group.
FilterFields attentionFields(const Relations& rel, const QorTables& qor);

// The six code slots of an attention, each read in place with its blanks: `diagnost`n
// (1), `codigo`n (6) and `labconf`n (3), n = 1 to 6.
struct AttentionSlots {
    struct Slot {
        StoredText diagnost, codigo, labconf;
    };
    std::array<Slot, 6> each;

    // Throws NoSuchField for a slot column the table lacks.
    static AttentionSlots of(const dbf::Schema& s);
};

// A text column's stored bytes, blanks kept (blanks for a null value).
std::string_view blankBytes(const StoredText& c);
inline std::string_view storedBytes(const StoredText& c, const char* row) {
    if (c.isNull(row)) return blankBytes(c);
    return std::string_view(row + c.offset, static_cast<size_t>(c.length));
}

}  // namespace reports

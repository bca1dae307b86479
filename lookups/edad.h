// The age-range dialog `hedad` without its widgets: two ages in days, months or years,
// returned as two coded age limits (days n, months 50 + n, years 100 + n).
#pragma once

#include <optional>
#include <string>

#include "lookups/reply.h"

namespace lookups {

class Edad {
public:
    // The boxes show the coded limits given (`_vm_fm_EdadIni`, `_vm_fm_EdadFin`); both 0
    // show 1 day to 99 years.
    Edad(double edadIni, double edadFin);

    // "Desde:" and "Hasta:": an age of at most two digits and its unit "A", "M" or "D".
    std::string fromAge, fromUnit, toAge, toUnit;

    enum class Box { FromUnit, ToUnit, FromAge, ToAge };
    struct Refusal {
        std::string message;
        Box focus;
    };
    // "Aceptar": the reply (lower and upper limit, each three characters padded on the
    // left with blanks), or the first refusal.
    std::optional<Refusal> accept(Reply& reply) const;

    static const char* const kUnits[3];
};

}  // namespace lookups

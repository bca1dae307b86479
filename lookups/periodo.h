// The report period dialog `hperiodo` without its widgets: a period within one year,
// from 2010 to the current year, stored in `_vmfechaini` and `_vmfechafin`.
#pragma once

#include <optional>
#include <string>

#include "core/session.h"
#include "dbf/value.h"

namespace lookups {

class Periodo {
public:
    // Opening: stored criteria that are not dates become the current year (and stay so
    // even when the dialog is cancelled); the boxes show the period.
    Periodo(core::ReportSettings& vm, dbf::Date today);

    // The boxes' texts: "Año/Periodo:", "De:" and "A:" (dd-mm-yyyy).
    std::string year, from, to;

    // Leaving the year box moves both dates into the year typed, keeping day and month.
    void leaveYear();

    enum class Box { Year, From, To };
    struct Refusal {
        std::string message;
        Box focus;
    };
    // "Aceptar": the first check that fails, or nullopt once both dates are stored.
    std::optional<Refusal> accept();

private:
    core::ReportSettings& vm_;
    dbf::Date today_;
};

}  // namespace lookups

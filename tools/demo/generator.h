// Synthetic but valid discharges and emergency attentions, for benchmarks and demos.
// Every code comes from the catalogues of the data folder and passes the entry
// forms' checks: sex and age within the limits of each diagnosis, procedure and
// service, dates inside the given year and not after today, stay consistent with the
// dates, establishment and location from the establishment master, a professional
// of the establishment, state 1 and a registration time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf/table.h"

namespace demo {

// Appends n discharges to the open egresos table. Keys (establishment, clinical record,
// admission date) never repeat one already in the table. Throws std::runtime_error in
// Spanish when the year is after the current one or the catalogues cannot make a
// valid record (for instance, no establishment with active professionals).
void generateDischarges(dbf::Table& egresos, const std::string& dataDir, size_t n, int year, uint32_t seed);

// The same for emergency attentions, keyed by establishment, clinical record,
// attention date and hour.
void generateEmergencies(dbf::Table& emergencias, const std::string& dataDir, size_t n, int year, uint32_t seed);

}  // namespace demo

// Synthetic outpatient attentions for the attention table `qor`: establishments from
// the QOR establishment table, services, financiers, ethnicities and personnel posts
// from their QOR tables, and vaccination slots that walk every combination of a set of
// ages, the vaccine codes, their markers and four shapes of the rest of the record
// (sex, group markers in other slots, a comorbid diagnosis, a Z2061 slot of type "R"),
// so that every count column of the immunisation report can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf/table.h"

namespace demo {

// How many attentions walk every combination once: `shapes` 4 walks the four shapes,
// 2 the first two (those periods up to 2013 tell apart).
size_t attentionCombinations(int shapes = 4);

// Appends n attentions dated in the year (not after today), the combinations walked in
// turn from a shuffled start and the establishments, dates and other codes at random.
// Throws std::runtime_error in Spanish when the year is after the current one or the
// QOR tables give no establishment.
void generateAttentions(dbf::Table& qor, const std::string& dataDir, size_t n, int year, uint32_t seed,
                        int shapes = 4);

}  // namespace demo

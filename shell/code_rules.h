// The code clean-up rules as data: the ordered tables that normalise service, financier,
// condition, motive, destination and diagnosis codes, and the few steps that are not a
// table. The maintenance clean-up, the legacy migration and the outpatient flat text
// each apply the ones they need, in their own order; every table is written once, here.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace shell::codes {

// One row of a code table: a value equal to `from` becomes `to`.
struct Remap {
    std::string_view from, to;
};

// How a value meets a row's old code: as stored (trailing blanks aside, a leading blank
// counts, a prefix never matches) or trimmed of blanks on both sides first.
enum class Compare { Stored, Trimmed };

// The rows run over the value one after another, as passes over a table do: a value one
// row changed is changed again only by a later row. True when any row changed it.
bool remap(std::string& value, std::span<const Remap> rows, Compare how);

// Retired two-digit hospital service codes (`ups`), compared as stored.
inline constexpr Remap kHospitalServices[] = {
    {"21", "240100"}, {"24", "240600"}, {"26", "240900"}, {"23", "241100"}, {"22", "241200"},
    {"25", "241300"}, {"42", "241500"}, {"41", "241600"}, {"11", "241800"}, {"50", "242100"},
    {"18", "242201"}, {"32", "242500"}, {"31", "243200"}, {"12", "250601"}, {"13", "250602"},
    {"14", "250603"}, {"15", "250604"}, {"16", "250605"}, {"17", "250606"}};
// The hospital table's age rule, after its rows, for the codes "19", "29" and "51":
// adults to "241800", children (and ages in months, days or hours) to "242500"; any
// other age type leaves the code.
void hospitalServiceByAge(std::string& ups, std::string_view tipoedad, double edad);

// Retired two-digit emergency service codes (`ups`), compared as stored.
inline constexpr Remap kEmergencyServices[] = {
    {"21", "230101"}, {"41", "230102"}, {"42", "230102"}, {"11", "230103"}, {"24", "230104"}, {"32", "230106"},
    {"18", "230107"}, {"25", "230108"}, {"22", "230109"}, {"14", "230111"}, {"26", "230112"}};

// One-digit financier codes to the two-digit ones (`financia`). The migration compares
// them trimmed; the maintenance as stored, followed by its stray forms.
inline constexpr Remap kFinanciers[] = {{"9", "10"}, {"4", "09"}, {"5", "04"}, {"3", "05"},
                                        {"2", "03"}, {"1", "02"}, {"0", "01"}};
inline constexpr Remap kFinancierStrays[] = {{" 4", "09"}, {" 2", "03"}, {" 1", "02"},
                                             {".0", "01"}, {"00", "01"}, {"", "01"}};
// "0" put in front of the trimmed code, its last two characters kept.
void padFinancier(std::string& financia);

// The letters of the discharge condition (`condicion`), compared trimmed.
inline constexpr Remap kConditionLetters[] = {{"V", "1"}, {"F", "5"}};
// The emergency condition "2" (`condicion`), compared trimmed.
inline constexpr Remap kEmergencyConditions[] = {{"2", "5"}};
// The condition an empty `condicion` takes.
inline constexpr std::string_view kEmptyCondition = "1";

// Legacy emergency motives (`motaten`, after their two-digit step), as stored.
inline constexpr Remap kMotives[] = {{"09", "00"}, {"06", "11"}, {"05", "10"}, {"04", "08"},
                                     {"01", "04"}, {"03", "01"}, {"02", "03"}};
// Legacy emergency destinations (`destino`, after their two-digit step), as stored.
inline constexpr Remap kDestinations[] = {{"04", "03"}, {"05", "04"}, {"06", "05"}};
// The two-digit step: the last two characters of "00" followed by the trimmed code.
void padTwoDigits(std::string& code);

// Characters of which the first occurrence leaves each diagnosis, in this order.
inline constexpr char kStrayCharacters[] = {'.', ',', '+', '*'};
// Fixed diagnosis corrections, first group: compared trimmed.
inline constexpr Remap kTrimmedDiagnosisFixes[] = {{"J1891", "J189"}, {"F1011", "F101"}, {"S8220", "S822"},
                                                   {"M8447", "M844"}, {"S9230", "S923"}, {"M0609", "M060"},
                                                   {"M7105", "M710"}};
// Fixed diagnosis corrections, second group: compared as stored.
inline constexpr Remap kStoredDiagnosisFixes[] = {
    {"A09X", "A090"}, {"A09", "A090"}, {"N7681", "N768"}, {"I48X", "I480"}, {"K359", "K358"},
    {"K85X", "K850"}, {"L89X", "L890"}, {"N180", "N189"}, {"O60X", "O600"}, {"P77", "P77X"},
    {"R17", "R17X"},  {"R18", "R18X"}, {"R32", "R32X"},   {"R33", "R33X"},  {"R51", "R51X"}};
// The outpatient flat text's two more rows: the first ahead of the second group, the
// second after its "A09" row.
inline constexpr Remap kOutpatientDiagnosisFixes[] = {{"A09.X", "A090"}, {"J05.0", "J050"}};

// Code shape steps over a set of code slots, each in its own pass over the slots.
void upperCase(std::span<std::string> slots);
// The first occurrence of each stray character, character by character.
void removeStrayCharacters(std::span<std::string> slots);
// A code of exactly three characters, once trimmed, gets "X" after them.
void completeThreeCharacters(std::span<std::string> slots);
// The first group of fixed corrections, then the second.
void fixDiagnoses(std::span<std::string> slots);
// The outpatient flat text's corrections: the second group with its two more rows.
void fixOutpatientDiagnoses(std::span<std::string> slots);

}  // namespace shell::codes

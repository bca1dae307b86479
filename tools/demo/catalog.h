// What the record generator needs of an installation's catalogues, read from its
// data folder: the codes a valid record may carry and the limits that bind them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dbf/value.h"

namespace demo::detail {

// Age in hours of an age type ("1" years ... "4" hours) and number; 0 for other types.
double ageHours(const std::string& type, double value);

// A catalogue row's sex and age limits (cie10 and ups carry the same five columns).
struct Limits {
    std::string sexo;          // "1", "2" or empty for either
    bool hasAge = false;       // Te_min given
    double lowHours = 0, highHours = 0;

    bool admits(const std::string& sexo, const std::string& ageType, int age) const;
};

struct Code {
    std::string code;
    Limits limits;
};

struct Establishment {
    std::string code, dpto, prov, dist, disa, red, mred;
    std::vector<std::string> physicians;   // active professionals of college "01"
    std::vector<std::string> staff;        // active professionals of colleges "01", "05", "06"
};

struct District {
    std::string ubigeo, dpto, prov, dist;
};

struct Catalogues {
    std::vector<Establishment> establishments;   // of the eight categories, with active staff
    std::vector<std::string> allEstablishments;  // every code of the master
    std::vector<District> districts;
    std::vector<std::string> ethnicities, financiers, docTypes, conditions;
    std::vector<std::string> motives, destinations, priorities, arrivals, deliveryGroups;
    std::map<std::string, std::vector<std::string>> oncology;   // by grupo: "E", "T", "N", "M", "TO"
    std::vector<Code> diagnoses, externalCauses, procedures;    // active cie10 rows by tcie
    std::vector<Code> hospitalServices, emergencyServices;       // active ups rows, "24"/"25" and "23"
};

// Throws std::runtime_error (in Spanish) when a table is missing or unreadable.
Catalogues loadCatalogues(const std::string& dataDir, const dbf::Date& today);

// What the outpatient attention generator needs: the QOR establishments with the
// master code of each (blank when the master lacks it) and the codes of the QOR
// services, financiers, ethnicities and personnel posts, and the active diagnoses.
struct AttentionCatalogues {
    struct Place {
        std::string codEstab, renipress;
    };
    std::vector<Place> establishments;
    std::vector<std::string> services, financiers, ethnicities, posts;
    std::vector<std::string> diagnoses;
};

// Throws std::runtime_error (in Spanish) when a table is missing or unreadable.
AttentionCatalogues loadAttentionCatalogues(const std::string& dataDir);

}  // namespace demo::detail

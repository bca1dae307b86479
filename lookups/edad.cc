#include "lookups/edad.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace lookups {
namespace {

// The age and unit a coded limit shows; a value above 199 leaves the boxes empty.
void decode(double coded, std::string& age, std::string& unit) {
    long v = std::lround(coded);
    if (v <= 29) age = std::to_string(v), unit = "D";
    else if (v <= 61) age = std::to_string(v - 50), unit = "M";
    else if (v <= 199) age = std::to_string(v - 100), unit = "A";
}

std::optional<int> coded(const std::string& ageBox, const std::string& unit) {
    std::string t = core::trim(ageBox);
    int age = 0;
    if (t.empty() || t.size() > 2) return std::nullopt;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        age = age * 10 + (c - '0');
    }
    if (unit == "D" && age >= 1 && age <= 29) return age;
    if (unit == "M" && age >= 1 && age <= 11) return 50 + age;
    if (unit == "A" && age >= 1 && age <= 99) return 100 + age;
    return std::nullopt;
}

bool knownUnit(const std::string& u) { return u == "D" || u == "M" || u == "A"; }

std::string padded(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%3d", v);
    return b;
}

}  // namespace

const char* const Edad::kUnits[3] = {"A", "M", "D"};

Edad::Edad(double edadIni, double edadFin) {
    if (edadIni == 0 && edadFin == 0) {
        fromAge = "1", fromUnit = "D", toAge = "99", toUnit = "A";
        return;
    }
    decode(edadIni, fromAge, fromUnit);
    decode(edadFin, toAge, toUnit);
}

std::optional<Edad::Refusal> Edad::accept(Reply& reply) const {
    if (!knownUnit(fromUnit)) return Refusal{"Falta definir El Tipo de Edad 'DESDE'", Box::FromUnit};
    if (!knownUnit(toUnit)) return Refusal{"Falta definir El Tipo de Edad 'HASTA'", Box::ToUnit};
    std::optional<int> lo = coded(fromAge, fromUnit);
    if (!lo) return Refusal{"La Edad no coincide con el Tipo de la Edad", Box::FromAge};
    std::optional<int> hi = coded(toAge, toUnit);
    if (!hi) return Refusal{"La Edad no coincide con el Tipo de la Edad", Box::ToAge};
    reply = {padded(*lo), padded(*hi)};
    return std::nullopt;
}

}  // namespace lookups

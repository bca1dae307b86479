/*
 * Turns two coded limits into the texts of the dialog's boxes and, on acceptance, the boxes back
 * into a reply. The constructor fills the boxes through decode; accept reads whatever they hold by
 * then, stops at the first refusal and writes the reply only when both ages pass.
 */
#include "lookups/edad.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "lookups/coded_age.h"

namespace lookups {
namespace {

// The age and unit a coded limit shows; a value above 199 leaves the boxes empty.
void decode(double coded, std::string& age, std::string& unit) {
    long v = std::lround(coded);
    if (v > 199) return;
    AgeParts p = ageParts(v);
    age = std::to_string(p.number);
    unit = std::string(1, p.unit);
}

// An age of at most two digits.
std::optional<int> coded(const std::string& ageBox, const std::string& unit) {
    // Blanks around the digits are not counted, so " 7 " passes and "100" is refused before
    // codedAge sees it.
    if (core::trim(ageBox).size() > 2) return std::nullopt;
    return codedAge(ageBox, unit);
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
    // Both units are checked before either age, because an age can only be judged against its
    // unit. Ages 5 "M" to 20 "A" give 55 and 120, so the reply is " 55" and "120".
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

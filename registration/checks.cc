/*
 * Decides whether what was typed in an entry form may stand and words the message when it may not.
 * The functions work on their arguments alone and keep no state, so they can be called in any
 * order. Checks that return an optional give nullopt for accepted input. Age limits are compared
 * in hours through edad_dx(), and the tests on diagnoses look at the first three characters of
 * each code. The functions in `keys` filter typed text but do not judge whether a date or an hour
 * exists.
 */
#include "registration/checks.h"

#include "core/dates.h"
#include "core/text.h"

namespace registration {
namespace {

// Blank or unreadable text counts as 0, so a lowest age with a unit but no number starts at birth.
double number(std::string_view s) {
    std::optional<double> n = core::parseNumber(core::trim(s));
    return n ? *n : 0.0;
}

std::string first3(const std::string& s) { return core::trim(s).substr(0, 3); }

template <class Test>
bool any(const Diagnoses& d, Test t) {
    for (const std::string& code : d)
        if (t(first3(code))) return true;
    return false;
}

// Text order with both ends included: "D09" lies in D00 to D09, and "D10" falls after it.
bool between(const std::string& c, const char* lo, const char* hi) { return c >= lo && c <= hi; }

}  // namespace

// Brings ages in different units to hours. A year is 365.25 days of 24 hours, 8766, and a month a
// twelfth of that, 730.5, so 12 months equal 1 year exactly. An unknown unit gives 0.
double edad_dx(std::string_view tipo, double edad) {
    std::string t = core::trim(tipo);
    if (t == "1") return edad * 8766.0;
    if (t == "2") return edad * 730.5;
    if (t == "3") return edad * 24.0;
    if (t == "4") return edad;
    return 0.0;
}

bool sexFits(const Limits& l, std::string_view csexo) {
    return core::isBlank(l.sexo) || core::exactEquals(l.sexo, csexo);
}

bool ageFits(const Limits& l, std::string_view ctedad, double nedad) {
    // Age type "9" passes with no comparison, and so does a row without a unit for its lowest age,
    // even if it has a highest one.
    if (core::exactEquals(ctedad, "9") || core::isBlank(l.te_min)) return true;
    double hours = edad_dx(ctedad, nedad);
    // Both ends are included. Limits of 10 and 55 years give 87660 to 482130 hours: 120 months
    // make 87660 and pass, 119 months make 86929.5 and do not.
    return hours >= edad_dx(l.te_min, number(l.e_min)) && hours <= edad_dx(l.te_max, number(l.e_max));
}

// A repeated service has no message of its own, so its text is empty.
std::string repeatedMessage(CodeKind k) {
    switch (k) {
    case CodeKind::Diagnosis: return "Diagnóstico ya registrado. VERIFIQUE";
    case CodeKind::Procedure: return "Procedimiento ya registrado. VERIFIQUE";
    case CodeKind::ExternalCause: return "Causa externa de Morbilidad ya registrada. VERIFIQUE";
    case CodeKind::Service: return "";
    }
    return "";
}

std::string sexMessage(CodeKind k) {
    switch (k) {
    case CodeKind::Diagnosis:
        return "El SEXO establecido para el diagnóstico ingresado no coincide con el sexo del paciente. VERIFIQUE";
    case CodeKind::Procedure:
        return "El SEXO establecido para el procedimiento ingresado no coincide con el sexo del paciente. VERIFIQUE";
    case CodeKind::ExternalCause:
        return "El SEXO establecido para la Causa externa de Morbilidad ingresada no coincide con el sexo del "
               "paciente. VERIFIQUE";
    case CodeKind::Service:
        return "El SEXO establecido para la UPS ingresada no coincide con el sexo del paciente. VERIFIQUE";
    }
    return "";
}

std::string ageMessage(CodeKind k) {
    switch (k) {
    case CodeKind::Diagnosis:
        return "EL rango de EDAD establecido para el diagnóstico ingresado NO corresponde con la edad del "
               "paciente. VERIFIQUE";
    case CodeKind::Procedure:
        return "EL rango de EDAD establecido para el procedimiento ingresado NO corresponde con la edad del "
               "paciente. VERIFIQUE";
    case CodeKind::ExternalCause:
        return "EL rango de EDAD establecido para la Causa externa de Morbilidad ingresada NO corresponde con la "
               "edad del paciente. VERIFIQUE";
    case CodeKind::Service:
        return "EL rango de EDAD establecido para la UPS ingresada NO corresponde con la edad del paciente. "
               "VERIFIQUE";
    }
    return "";
}

// One matching diagnosis is enough. "C509" is cut to "C50" and matches; D10 to D36 lie between the
// ranges and do not.
bool oncologySection(const Diagnoses& d) {
    return any(d, [](const std::string& c) {
        return between(c, "C00", "C97") || between(c, "D00", "D09") || between(c, "D37", "D48");
    });
}

bool deliverySection(const Diagnoses& d) {
    return any(d, [](const std::string& c) { return c.size() == 3 && between(c, "O80", "O84"); });
}

bool externalCauseSection(const Diagnoses& d) {
    return any(d, [](const std::string& c) { return !c.empty() && (c[0] == 'S' || c[0] == 'T'); });
}

// A total of 1 clashes with the multiple birth code O84, and 2 to 5 with the single birth codes
// O80 to O83: 2 with "O800" is refused, 2 with "O842" passes. Without a delivery code, 1 to 5
// pass. Above 5 the codes no longer matter and the icon changes to Stop.
std::optional<Refusal> valida_rn(int total, const Diagnoses& d) {
    const std::string t = std::to_string(total);
    if (total <= 0)
        return Refusal{"Falta ingresar el Nro de Recién Nacidos Vivos y/o Muertos. VERIFIQUE", core::Icon::Exclamation};
    if (total == 1) {
        if (any(d, [](const std::string& c) { return c == "O84"; }))
            return Refusal{"El Nro total de Recién Nacidos (Vivos y Muertos) es: " + t +
                               ", NO coincide con el código CIE de parto múltiple ingresado. VERIFIQUE",
                           core::Icon::Exclamation};
        return std::nullopt;
    }
    if (total <= 5) {
        if (any(d, [](const std::string& c) { return c.size() == 3 && between(c, "O80", "O83"); }))
            return Refusal{"El Nro total de Recién Nacidos (Vivos y Muertos) es: " + t +
                               ", NO coincide con el código CIE de parto único ingresado. VERIFIQUE",
                           core::Icon::Exclamation};
        return std::nullopt;
    }
    return Refusal{"El Nro total de Recién Nacidos (Vivos y Muertos) es: " + t + ". VERIFIQUE", core::Icon::Stop};
}

// Length is counted in characters after trimming and must match exactly. Types other than "1", "2"
// and "3" are not checked.
std::optional<std::string> documentNumberRefusal(std::string_view type, std::string_view number) {
    size_t n = core::utf8Length(core::trim(number));
    std::string t = core::trim(type);
    if (t == "1" && n != 8) return "Nro DNI inválido, VERIFIQUE";
    if (t == "2" && n != 9) return "Nro Carné inválido, VERIFIQUE";
    if (t == "3" && n != 7) return "Nro Pasaporte inválido, VERIFIQUE";
    return std::nullopt;
}

// Refuses only numbers that are too short: nine digits of type "1" pass here but not in
// documentNumberRefusal(). Accepted input gives an empty string.
std::string documentMinimumRefusal(std::string_view type, std::string_view number) {
    size_t n = core::utf8Length(core::trim(number));
    std::string t = core::trim(type);
    if (t == "1" && n < 8) return "Falta ingresar el Nro de DNI. VERIFIQUE";
    if (t == "2" && n < 9) return "Falta ingresar el Nro de Carné. VERIFIQUE";
    if (t == "3" && n < 7) return "Falta ingresar el Nro de Pasaporte. VERIFIQUE";
    return "";
}

// Types "0" and "9" stand alone and drop any number; type "1" with 12345678 gives "112345678".
std::string docIden(std::string_view type, std::string_view number) {
    std::string t = core::trim(type);
    if (t == "0" || t == "9") return t;
    if (t == "1" || t == "2" || t == "3") return t + core::trim(number);
    return "";
}

// The highest value of each unit is still accepted: 11 months pass, 12 are refused.
std::optional<std::string> ageMaximumRefusal(std::string_view tipo, double edad) {
    std::string t = core::trim(tipo);
    if (t == "1" && edad > 120) return "Nro AÑOS inválido, VERIFIQUE";
    if (t == "2" && edad > 11) return "Nro MESES inválido, VERIFIQUE";
    if (t == "3" && edad > 28) return "Nro DÍAS inválido, VERIFIQUE";
    if (t == "4" && edad > 23) return "Nro HORAS inválido, VERIFIQUE";
    return std::nullopt;
}

// The future test comes first, so it decides the message when both fail. An empty discharge date
// skips the comparison, and equal dates pass.
std::optional<std::string> admissionDateRefusal(const dbf::Date& fecing, const dbf::Date& fecegr, const dbf::Date& today) {
    if (fecing > today) return "Fecha futura. VERIFIQUE";
    if (!fecegr.empty() && fecing > fecegr)
        return "Fecha Ingreso no puede ser posterior a la fecha de Egreso. VERIFIQUE";
    return std::nullopt;
}

std::optional<std::string> dischargeDateRefusal(const dbf::Date& fecegr, const dbf::Date& fecing, const dbf::Date& today) {
    if (fecegr > today) return "Fecha futura. VERIFIQUE";
    if (!fecing.empty() && fecegr < fecing)
        return "Fecha Egreso no puede ser anterior a la fecha de Ingreso. VERIFIQUE";
    return std::nullopt;
}

// The delivery may fall on the day of admission or of discharge; a bound whose date is empty is
// not applied.
std::optional<std::string> deliveryDateRefusal(const dbf::Date& fecparto, const dbf::Date& fecing,
                                               const dbf::Date& fecegr, const dbf::Date& today) {
    if (fecparto > today) return "Fecha futura. VERIFIQUE";
    if (!fecing.empty() && fecparto < fecing)
        return "Fecha de parto no puede ser anterior a la fecha de Ingreso. VERIFIQUE";
    if (!fecegr.empty() && fecparto > fecegr)
        return "Fecha de parto no puede ser posterior a la fecha de Egreso. VERIFIQUE";
    return std::nullopt;
}

namespace keys {
namespace {

// Width counts accepted characters, not bytes, so "Ñ" takes one place and a rejected character
// none: digits at width 3 turn "1a234" into "123".
template <class Accepts>
std::string keep(std::string_view typed, size_t width, bool upperCase, Accepts accepts) {
    std::string out;
    size_t n = 0;
    core::forEachChar(upperCase ? core::upper(typed) : std::string(typed), [&](std::string_view c) {
        if (n < width && accepts(c)) {
            out += c;
            ++n;
        }
    });
    return out;
}

bool isDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }
bool isLetter(std::string_view c) {
    return c.size() == 1 && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

}  // namespace

// `highest` caps each digit separately: with '2', "1325" becomes "12".
std::string digits(std::string_view typed, size_t width, char highest) {
    return keep(typed, width, false, [&](std::string_view c) { return isDigit(c) && c[0] <= highest; });
}

std::string lettersAndDigits(std::string_view typed, size_t width) {
    return keep(typed, width, true, [](std::string_view c) { return isDigit(c) || isLetter(c); });
}

// isLetter() knows only ASCII, so Ñ has to be named here; a character such as "É" is dropped.
std::string names(std::string_view typed, size_t width, bool address) {
    return keep(typed, width, true, [&](std::string_view c) {
        return isLetter(c) || c == " " || c == "Ñ" || c == "ñ" || (address && (isDigit(c) || c == "-"));
    });
}

std::string capitals(std::string_view typed, size_t width) {
    return keep(typed, width, true, [](std::string_view) { return true; });
}

// "12/10" becomes "12-10". The characters kept are one byte each, so the cut at ten cannot split
// one.
std::string date(std::string_view typed) {
    std::string out;
    for (char c : typed)
        if ((c >= '0' && c <= '9') || c == '-' || c == '/' || c == ' ') out += c == '/' ? '-' : c;
    return out.substr(0, 10);
}

std::string hour(std::string_view typed) {
    std::string d;
    for (char c : typed)
        if (c >= '0' && c <= '9' && d.size() < 4) d += c;
    // From the third digit on, the colon is put in here: "184" gives "18:4" and "1845" gives
    // "18:45".
    if (d.size() > 2) return d.substr(0, 2) + ":" + d.substr(2);
    // The colon the user typed after the hour stays, so typing "18:45" reads as typed.
    const bool colon = d.size() == 2 && typed.find(':') != std::string_view::npos;
    return colon ? d + ":" : d;
}

}  // namespace keys

long stayDays(const dbf::Date& fecing, const dbf::Date& fecegr) {
    long d = core::daysBetween(fecing, fecegr);
    // Admission and discharge on the same day count as a stay of one day.
    return d == 0 ? 1 : d;
}

// Uses years of 365 days and months of 30, unlike edad_dx(): 12 months give 360 here, not 365, so
// results of the two do not compare. An age in hours counts as one day whatever its value.
double ageInDays(std::string_view tipo, double edad) {
    std::string t = core::trim(tipo);
    if (t == "1") return edad * 365;
    if (t == "2") return edad * 30;
    if (t == "3") return edad;
    if (t == "4") return 1;
    return 0;
}

}  // namespace registration

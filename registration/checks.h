// The discharge rules that need no table: the age in hours and the sex and age limits
// of a catalogue row, the three sections the diagnoses open, the newborn rule, and the
// field checks on documents, ages, dates and the stay.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/dialogs.h"
#include "dbf/value.h"

namespace registration {

// `edad_dx`: an age of the given type in hours ("1" years, "2" months, "3" days,
// "4" hours; any other type 0).
double edad_dx(std::string_view tipo, double edad);

// Sex and age limits of a `cie10` or `ups` row; no age limit while `te_min` is empty.
struct Limits {
    std::string sexo, e_min, te_min, e_max, te_max;
};
bool sexFits(const Limits& l, std::string_view csexo);
// Bounds included; age type "9" always fits.
bool ageFits(const Limits& l, std::string_view ctedad, double nedad);

enum class CodeKind { Diagnosis, Procedure, ExternalCause, Service };
std::string repeatedMessage(CodeKind k);   // "" for the service
std::string sexMessage(CodeKind k);
std::string ageMessage(CodeKind k);

// The diagnoses as the four fields show them.
using Diagnoses = std::array<std::string, 4>;
bool oncologySection(const Diagnoses& d);
bool deliverySection(const Diagnoses& d);
bool externalCauseSection(const Diagnoses& d);

struct Refusal {
    std::string message;
    core::Icon icon = core::Icon::None;
};

// `valida_rn`: the total of live and dead newborns against the delivery codes shown.
std::optional<Refusal> valida_rn(int total, const Diagnoses& d);

// The document number on leaving: exact length by document type.
std::optional<std::string> documentNumberRefusal(std::string_view type, std::string_view number);
// The save's test: minimum length by document type ("" when it passes).
std::string documentMinimumRefusal(std::string_view type, std::string_view number);
// What `doc_iden` stores for a type and number.
std::string docIden(std::string_view type, std::string_view number);

// The age-type list: the message when the age is above the type's maximum.
std::optional<std::string> ageMaximumRefusal(std::string_view tipo, double edad);

// Date fields on leaving (non-empty dates only).
std::optional<std::string> admissionDateRefusal(const dbf::Date& fecing, const dbf::Date& fecegr, const dbf::Date& today);
std::optional<std::string> dischargeDateRefusal(const dbf::Date& fecegr, const dbf::Date& fecing, const dbf::Date& today);
std::optional<std::string> deliveryDateRefusal(const dbf::Date& fecparto, const dbf::Date& fecing,
                                               const dbf::Date& fecegr, const dbf::Date& today);

// Key filters of the text fields: the typed text with the refused characters left out,
// cut to the field's width in characters.
namespace keys {
// Digits from '0' to `highest`.
std::string digits(std::string_view typed, size_t width, char highest = '9');
// A to Z, a to z and digits, in capitals (no Ñ, no blank).
std::string lettersAndDigits(std::string_view typed, size_t width);
// Letters with Ñ and ñ and the blank, in capitals; with `address`, digits and "-" too.
std::string names(std::string_view typed, size_t width, bool address = false);
// Every character, in capitals.
std::string capitals(std::string_view typed, size_t width);
// A date typed as dd-mm-yyyy ("/" taken for "-"), with the blanks of a box not filled yet.
std::string date(std::string_view typed);
// An hour "HH:MM": up to four digits, the colon after the second.
std::string hour(std::string_view typed);
}  // namespace keys

// Discharge minus admission in days, 0 counted as 1.
long stayDays(const dbf::Date& fecing, const dbf::Date& fecegr);
// The patient's age in days for the stay check: years x 365, months x 30, days x 1,
// hours 1, other types 0.
double ageInDays(std::string_view tipo, double edad);

}  // namespace registration

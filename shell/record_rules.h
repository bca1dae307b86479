// The code clean-up rules of the record tables, as plain functions over the columns of
// one record that they read and write, built on the code tables of code_rules.h. The
// maintenance clean-up applies them to every row; the exchange scripts apply all or
// part of them to the records they take in.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/record.h"
#include "dbf/table.h"
#include "dbf/value.h"

namespace shell {

// Text values here carry no trailing blanks (they never count in a comparison);
// leading blanks are kept, since they do.

// The columns of one `egresos` row that the discharge rules touch.
struct DischargeFields {
    std::string renipress, e_ubig, e_cdpto, e_cprov, e_cdist, cod_disa, cod_red, cod_mred;
    double edad = 0;
    std::string tipoedad;
    std::string ubigeo, cdpto, cprov, cdist;
    dbf::Date fecing, fecegr;
    double totalest = 0;
    std::string ups, condicion, financia;
    std::array<std::string, 4> coddiag, codcpt;
    std::array<std::string, 2> cemorb;

    bool operator==(const DischargeFields&) const = default;
};

// The columns of one `emergencias` row that the emergency rules touch.
struct EmergencyFields {
    std::string renipress, e_ubig, cod_disa, cod_red, cod_mred;
    std::string ups;
    std::array<std::string, 4> coddiag, codcpt;
    dbf::Date fecate, fecegr;
    double totalest = 0;

    bool operator==(const EmergencyFields&) const = default;
};

// Where an establishment lies, as the master `kabmesta` says. The parts keep their
// stored width, so that joined they give the six-character location code.
struct EstablishmentPlace {
    std::string dpto, prov, dist;   // estcdpto, estcprov, estcdist
    std::string disa, red, mred;    // estcdisa, estcred, estcmicred
};

// The master rows by establishment code (`estcests`, trailing blanks ignored); of two
// rows with one code the first counts.
class EstablishmentPlaces {
public:
    static EstablishmentPlaces load(dbf::Table& kabmesta);
    void add(std::string_view estcests, EstablishmentPlace place);
    const EstablishmentPlace* find(std::string_view renipress) const;
    size_t size() const { return byCode_.size(); }

private:
    std::unordered_map<std::string, EstablishmentPlace> byCode_;
};

// Retired two-digit hospital service codes to the six-digit ones; "19", "29" and
// "51" by the patient's age.
void remapHospitalService(DischargeFields& f);
// Establishment location and hierarchy from the master, for rows without a
// location or with a network or micro-network code ".0".
void refillDischargeLocation(DischargeFields& f, const EstablishmentPlaces& master);
// The location refill's first pass alone: rows without a location.
void refillEmptyDischargeLocation(DischargeFields& f, const EstablishmentPlaces& master);
// One-digit financier codes to the two-digit ones.
void remapFinancier(std::string& financia);
// The letters V and F of the discharge condition to its codes.
void remapCondition(std::string& condicion);
// Upper case, stray characters, three-character codes and the fixed
// corrections of the diagnosis slots; upper case of the procedure slots.
void shapeCodes(std::array<std::string, 4>& coddiag, std::array<std::string, 4>& codcpt);
// A first or second diagnosis that is an external cause (V to Y) moves to its
// external-cause slot. A move happens only into an empty slot; returns false when one
// was left undone because its slot was taken.
bool moveExternalCauses(DischargeFields& f);
// A first or second diagnosis that is a Z code moves to its procedure slot,
// under the same empty-slot condition.
bool moveZCodes(std::array<std::string, 4>& coddiag, std::array<std::string, 4>& codcpt);
// The stay from the dates (0 days count as 1), and a missing date from the
// other one and the stay.
void refillStay(dbf::Date& admission, dbf::Date& discharge, double& totalest);
// Department, province and district codes cut from the location codes.
void splitLocations(DischargeFields& f);
// A six-character location code's characters 1-2, 3-4 and its last two.
void splitLocation(const std::string& code, std::string& dpto, std::string& prov, std::string& dist);
// Retired two-digit emergency service codes to the six-digit ones.
void remapEmergencyService(std::string& ups);
// Establishment location and hierarchy from the master, for rows without a location.
void refillEmergencyLocation(EmergencyFields& f, const EstablishmentPlaces& master);

// Every discharge rule above, in the order of the clean-up. False when a move was left undone.
bool applyDischargeRules(DischargeFields& f, const EstablishmentPlaces& master);
// Every emergency rule above, in the order of the clean-up. False when a move was left undone.
bool applyEmergencyRules(EmergencyFields& f, const EstablishmentPlaces& master);

// One rule column: its name and where its value lives in the fields struct (one of
// the three accessors is set).
template <class F>
struct RuleColumn {
    const char* name;
    std::string* (*text)(F&) = nullptr;
    dbf::Date* (*date)(F&) = nullptr;
    double* (*number)(F&) = nullptr;
};
const std::vector<RuleColumn<DischargeFields>>& dischargeRuleColumns();
const std::vector<RuleColumn<EmergencyFields>>& emergencyRuleColumns();

// The rule columns of a record of `egresos` or `emergencias` (or of a table with the
// same column names), and back. Throws dbf::Error for a missing column.
DischargeFields dischargeFields(const dbf::Record& r);
void storeDischargeFields(const DischargeFields& f, dbf::Record& r);
EmergencyFields emergencyFields(const dbf::Record& r);
void storeEmergencyFields(const EmergencyFields& f, dbf::Record& r);

}  // namespace shell

// The count rules of the immunisation report, as data: each rule is a count column, an
// age band of the coded age, the vaccine codes it tests, the markers (lab values) it
// takes and the side conditions it asks of the record; a record that meets a rule adds
// 1 to its column (1 for each code of a rule whose codes count apart). Three rule sets:
// the periods up to 2013, the periods from 2014, and the older edition's from 2014.
//
// The rules read the record features of an attention: its six code slots (diagnosis
// type, code, marker), its coded age and sex, and the slot images joined into the
// texts `lcodigost`, `ncodigost` and `llabconft` that the side conditions search.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/value.h"

namespace reports::vaccine {

// The markers the rules name; Other is any other stored value.
enum Lab : uint8_t {
    Blank, L1, L2, L3, D1, D2, D3, DU, DA, DDA, B1, B2, B3, BU, BDA,
    G, P, ST, CE, AER, TER, FRO, RSA, OTR, TS, HSH, PNP, M, BOM, DCI, EST, Other
};
using Labs = uint64_t;
constexpr Labs labs(std::initializer_list<Lab> l) {
    Labs m = 0;
    for (Lab x : l) m |= Labs{1} << x;
    return m;
}

// Conditions a rule asks of the whole record, besides its slot test.
enum class Side : uint8_t {
    WithoutZ2061,      // "Z2061 " nowhere in the slots
    WithRZ2061Blank,   // "RZ2061    " in `lcodigost`
    WithRZ2061Any,     // "RZ2061 " in `lcodigost`
    WithCEInSlots,     // "CE " in `lcodigost`
    WithCEMarker,      // "CE " as a slot's marker
    WithG,             // "G  " in `lcodigost`
    WithoutG,
    WithST,            // "ST " as a slot's marker
    WithRiskMarker,    // "TS ", "HSH", "PNP", "M  ", "BOM", "DCI" or "EST" as a slot's marker
    Comorbid,          // `lcomorb` "T"
    Female,            // `lsexo` "F"
    Male,              // `lsexo` "M"
    EndsOnOrAfterCutoff,    // the period ends on or after the September 2013 cut-off
    EndsOnOrBeforeCutoff,
};

inline constexpr int kNoUpperAge = 9999;

struct Rule {
    int column = 0;                   // count column, from 1
    int ageFrom = 0, ageTo = 0;       // inclusive, coded ages
    std::vector<std::string> codes;   // one test per code, each adding 1 ...
    std::vector<uint8_t> ids;         // their ids among the tested codes (Features::Slot::code)
    uint32_t idMask = 0;              // bit n for the id n
    uint32_t numberMask = 0;          // the bits of the five-digit codes among them
    bool either = false;              // ... or one test for any of them, adding 1 at most
    Labs labs = 0;                    // the markers the tested slot may carry
    std::vector<Side> sides;
    // A marker of a single (or first/single) dose: the test also holds for a slot with
    // one of `alsoLabs` when `marker` is the marker of some slot of the record.
    Labs alsoLabs = 0;
    Lab marker = Other;
};

struct RuleSet {
    int columns = 0;                  // count columns written
    bool numbersInAnySlot = false;    // five-digit codes are tested whatever the slot's type
    std::vector<Rule> rules;
};

const RuleSet& upTo2013();
const RuleSet& from2014();
// The older edition's set from 2014 (122 columns).
const RuleSet& olderFrom2014();

// The last day of September 2013.
inline constexpr dbf::Date kCutoff{2013, 9, 30};

// The stored bytes of one slot: `diagnost` (1), `codigo` (6), `labconf` (3).
struct SlotBytes {
    std::string_view diagnost, codigo, labconf;
};

struct Features {
    int ledad = 0;
    char lsexo = ' ';
    // The three texts, of fixed length; the last two, which few rules read, made of the
    // first when first read.
    char lcodigo[65];
    std::string_view lcodigost() const { return {lcodigo, sizeof lcodigo}; }
    std::string_view ncodigost() const;
    std::string_view llabconft() const;
    struct Slot {
        char type = ' ';
        uint8_t code = 0;   // 1 + position in the codes the rules test; 0 for another code
        Lab lab = Other;    // read for a slot of a tested code only
    };
    std::array<Slot, 6> slots;
    uint32_t codes = 0;     // bit n for a slot of the code of id n
    // The markers of the six slots, and whether a slot of type "R" or "D" holds a code
    // of the comorbidity list: few records meet a rule that asks, so they are read from
    // `lcodigo` when first asked.
    Labs present() const;
    bool lcomorb() const;

private:
    mutable char ncodigo_[59], llabconf_[23];
    mutable bool joined_ = false;
    mutable int8_t comorbid_ = -1;
    mutable bool marked_ = false;
    mutable Labs present_ = 0;
    void join() const;
};
Features features(const std::array<SlotBytes, 6>& slots, int edad, std::string_view sexo);
// The same of six slots stored one after the other at `slots`, each its type, code and
// marker (60 bytes), as the attention table keeps them.
Features features(const char* slots, int edad, std::string_view sexo);

// Whether a stored code (six bytes, blank-padded) is one of those the prefiltered copy
// keeps its records for.
bool copiedCode(std::string_view codigo);

// A rule set ready for the records of one run: the rules by age, the cut-off decided.
class Counting {
public:
    Counting(const RuleSet& set, const dbf::Date& periodEnd);
    // Adds the record's hits to the row (count column n at index n - 1).
    void count(const Features& f, int64_t* row) const;
    // The hits of one record on a row of its own.
    std::vector<int64_t> hits(const Features& f) const;
    int columns() const { return set_->columns; }

private:
    const RuleSet* set_;
    // The rules of each coded age (capped) that test each code id: the rules of age a
    // and id n are rules_[at_[a * kIds + n] .. at_[a * kIds + n + 1]).
    static constexpr size_t kIds = 32;
    std::vector<uint32_t> at_;
    std::vector<const Rule*> rules_;
    int topAge_ = 0;
    bool cutoffAfter_, cutoffBefore_;
    bool holds(const Rule& r, const Features& f) const;
    int hitsOf(const Rule& r, const Features& f) const;
};

}  // namespace reports::vaccine

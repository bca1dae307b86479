/*
 * Turns the six diagnosis slots of an attention into vaccination counts, one report column per
 * rule. The rule sets are built once each from compact tables and then only read. `features`
 * reduces a record to its code ids, slot types, markers, age and sex, leaving the costlier views
 * of the slots to be worked out on first request. `Counting` indexes one rule set by age and code
 * id, so that `count` tests just the rules a record could meet and adds their hits to the caller's
 * row. Codes and markers are compared as blank-padded words, so the tables and the stored fields
 * must be packed alike.
 */
#include "reports/immunisation_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace reports::vaccine {
namespace {

// The codes the rules test, in the order of their ids (from 1).
constexpr std::string_view kTestedCodes[] = {
    "90585", "Z232", "90744", "Z246", "90713", "Z240", "90712", "90723", "Z276", "Z2781", "Z251", "90669",
    "Z238", "90681", "Z268", "90657", "Z2511", "90707", "Z274", "Z243", "Z271", "90717", "90701", "90708",
    // kept by the copy, tested by no rule
    "Z244", "Z275", "90649", "Z258"};

// Cuts a longer text to n bytes and fills a shorter one with blanks, the width at which `codeId`
// accepts a code: "Z232" becomes "Z232" and two blanks.
std::string padded(std::string_view s, size_t n) {
    std::string out(s.substr(0, n));
    out.resize(n, ' ');
    return out;
}

// The first n bytes of a text, blank-padded, as a word read from memory holds them.
static_assert(std::endian::native == std::endian::little, "stored bytes are read as little-endian words");
constexpr uint64_t packed(std::string_view s, size_t n) {
    uint64_t v = 0;
    // The first character lands in the lowest byte. The cast to unsigned char keeps a byte above
    // 127 from being sign-extended over the higher bytes.
    for (size_t i = 0; i < n; ++i) v |= uint64_t{static_cast<unsigned char>(i < s.size() ? s[i] : ' ')} << (8 * i);
    return v;
}

// A few packed texts with their small numbers, each in a slot of its own, so that a
// look-up is one probe: every code slot of every record is looked up here. Made when the
// program is built.
template <class Value, size_t kSlots = 256>
class PackedIds {
public:
    // Gives `none` for a key that was not put in. The `used_` test matters for a key of zero,
    // which would otherwise match the zero that an unused slot holds.
    constexpr Value find(uint64_t key, Value none) const {
        const size_t s = slot(key);
        return used_[s] && keys_[s] == key ? values_[s] : none;
    }
    // The first multiplier of a mixed sequence that puts every key in a slot of its own.
    template <size_t N>
    static constexpr PackedIds of(const std::array<uint64_t, N>& keys, const std::array<Value, N>& values) {
        // Tries k = 1, 2, 3 and so on until no two keys share a slot. Two equal keys would share
        // one under every multiplier, so a code or marker entered twice would keep the search from
        // ending and stop the build.
        for (uint64_t k = 1;; ++k) {
            uint64_t m = k * 0x9E3779B97F4A7C15ull;
            m = (m ^ (m >> 30)) * 0xBF58476D1CE4E5B9ull;
            m = (m ^ (m >> 27)) * 0x94D049BB133111EBull;
            // The low bit is set to make the multiplier odd: multiplying by an odd number modulo
            // 2^64 never maps two different keys to the same product.
            m = (m ^ (m >> 31)) | 1;
            // One bit per slot, 256 bits in four words; a bit found already set means that two
            // keys collide under this multiplier.
            std::array<uint64_t, kSlots / 64> taken{};
            bool apart = true;
            for (size_t i = 0; i < N && apart; ++i) {
                // The same product and shift as `slot`, written out because no object holds the
                // multiplier yet. The two must change together, or the slots checked here would
                // not be those filled below.
                const size_t s = static_cast<size_t>((keys[i] * m) >> 56);
                apart = !(taken[s / 64] >> (s % 64) & 1);
                taken[s / 64] |= uint64_t{1} << (s % 64);
            }
            if (!apart) continue;
            PackedIds p;
            p.multiplier_ = m;
            for (size_t i = 0; i < N; ++i) {
                const size_t s = p.slot(keys[i]);
                p.used_[s] = true;
                p.keys_[s] = keys[i];
                p.values_[s] = values[i];
            }
            return p;
        }
    }

private:
    static_assert(kSlots == 256, "a slot is the top byte of the product");
    // The shift by 56 leaves the top 8 bits of the 64-bit product, a number from 0 to 255, which
    // is why the class insists on 256 slots.
    constexpr size_t slot(uint64_t key) const { return static_cast<size_t>((key * multiplier_) >> 56); }
    uint64_t multiplier_ = 0;
    std::array<uint64_t, kSlots> keys_{};
    std::array<Value, kSlots> values_{};
    std::array<bool, kSlots> used_{};
};

// The tested codes packed, with their ids.
constexpr PackedIds<uint8_t> kCodeIds = [] {
    std::array<uint64_t, std::size(kTestedCodes)> keys{};
    std::array<uint8_t, std::size(kTestedCodes)> ids{};
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = packed(kTestedCodes[i], 6);
        // Ids start at 1 because 0 means "no tested code". The position in kTestedCodes is the id,
        // so "90585" is 1, "Z232" is 2 and "Z258" is 28; each must stay below 32 to fit the 32-bit
        // code masks.
        ids[i] = static_cast<uint8_t>(i + 1);
    }
    return PackedIds<uint8_t>::of(keys, ids);
}();

// Gives the id of a stored six-byte code, or 0 for any other code or width. The whole field is
// compared, blanks included, so "Z251" and "Z2511" stay two codes although one begins with the
// other.
uint8_t codeId(std::string_view codigo) {
    // Every tested code begins with a 9 or a Z.
    if (codigo.size() != 6 || (codigo[0] != '9' && codigo[0] != 'Z')) return 0;
    // Read as words, never through a copy on the stack, which would stall the load.
    uint32_t lo;
    uint16_t hi;
    std::memcpy(&lo, codigo.data(), 4);
    std::memcpy(&hi, codigo.data() + 4, 2);
    // Four low bytes and two high ones make the same 48-bit key that `packed` builds for the
    // table.
    return kCodeIds.find(lo | uint64_t{hi} << 32, 0);
}

// Stops the building of a rule set when a rule names a code absent from kTestedCodes. Without an
// id the rule could never match, and its column would stay at zero with no sign of why.
uint8_t idOf(const std::string& code) {
    const uint8_t id = codeId(padded(code, 6));
    if (id == 0) throw std::logic_error("código de vacuna sin número: " + code);
    return id;
}

// The markers by name, packed, in the order of Lab.
constexpr PackedIds<Lab> kLabIds = [] {
    // The position of a name is cast straight to its Lab value, so this list must keep the order
    // of the enumeration. The assertion checks only the count, not the order. The empty name packs
    // to three blanks and so stands for a field left blank.
    constexpr std::string_view names[] = {"", "1", "2", "3", "D1", "D2", "D3", "DU", "DA", "DDA", "B1", "B2", "B3",
                                          "BU", "BDA", "G", "P", "ST", "CE", "AER", "TER", "FRO", "RSA", "OTR", "TS",
                                          "HSH", "PNP", "M", "BOM", "DCI", "EST"};
    static_assert(std::size(names) == Other, "a name for every marker but Other");
    std::array<uint64_t, std::size(names)> keys{};
    std::array<Lab, std::size(names)> ids{};
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = packed(names[i], 3);
        ids[i] = static_cast<Lab>(i);
    }
    return PackedIds<Lab>::of(keys, ids);
}();

// Maps a three-byte marker field to its Lab. A marker without a name, or a field of another width,
// gives Other, whereas three blanks give Blank.
Lab labOf(std::string_view labconf) {
    if (labconf.size() != 3) return Other;
    uint16_t lo;
    std::memcpy(&lo, labconf.data(), 2);
    return kLabIds.find(lo | uint32_t{static_cast<unsigned char>(labconf[2])} << 16, Other);
}

// The comorbidity list, by the length of its entries.
struct Comorbidities {
    // One flag for each pair of bytes, indexed by the first times 256 plus the second, so a
    // two-character entry is found without hashing.
    std::vector<bool> two = std::vector<bool>(65536);
    std::unordered_set<uint32_t> longer;   // three and four characters, packed
    std::vector<bool> first = std::vector<bool>(256);   // the first characters of the entries
    Comorbidities() {
        const char* list[] = {
            "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "F0", "F2", "G1", "G2", "I2", "I3", "I4", "I6",
            "J6",
            "A15", "A16", "A17", "A18", "A19", "B20", "B21", "B22", "B23", "B24", "K50", "E66", "I10", "L93", "O11",
            "O24", "E10", "E11", "E12", "E13", "E14", "E15", "E16", "E20", "E21", "E22", "E25", "E26", "E27", "E31",
            "E32", "F79", "G30", "G31", "G32", "G35", "G40", "G80", "G81", "G82", "G91", "I05", "I06", "I07", "I08",
            "I09", "I11", "I12", "I13", "I15", "I50", "I51", "I52", "J18", "J41", "J42", "J43", "J44", "J45", "J46",
            "J47", "J70", "J80", "J81", "J82", "J83", "J84", "K72", "M05", "M06", "M30", "M31", "M32", "M33", "M34",
            "M35", "M36", "M45", "N00", "N03", "N04", "N18", "N19", "N25", "N26", "N27", "N28", "Q90", "Q96",
            "K769", "K750", "M353", "Q858", "Q984", "I694"};
        for (const char* e : list) {
            // The length of an entry decides its table: "C5" sets one flag in `two`, while "E11"
            // and "K769" go packed into `longer`.
            const size_t n = std::strlen(e);
            first[static_cast<unsigned char>(e[0])] = true;
            if (n == 2) two[static_cast<unsigned char>(e[0]) << 8 | static_cast<unsigned char>(e[1])] = true;
            else longer.insert(packed(e, n));
        }
    }
    static uint32_t packed(const char* s, size_t n) {
        // The length goes into the top four bits and each character is shifted 7 further than the
        // last. Four ASCII characters fill bits 0 to 27 exactly, so no two entries, and no three-
        // and four-character text, share a word.
        uint32_t v = static_cast<uint32_t>(n) << 28;
        for (size_t i = 0; i < n; ++i) v = v ^ (static_cast<uint32_t>(static_cast<unsigned char>(s[i])) << (7 * i));
        return v;
    }
    // A code whose first two, three or four characters are an entry of that length.
    bool of(std::string_view code) const {
        // The first character turns away most other codes before the larger tables are read. A
        // code of fewer than two characters never matches.
        if (code.size() < 2 || !first[static_cast<unsigned char>(code[0])]) return false;
        if (two[static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1])]) return true;
        // Tries the first three characters, then the first four: "E119" matches through "E11",
        // whereas "K761" finds neither "K76" nor "K761" and is refused.
        for (size_t n = 3; n <= 4 && n <= code.size(); ++n)
            if (longer.count(packed(code.data(), n))) return true;
        return false;
    }
};

bool comorbidCode(std::string_view code) {
    // Built at the first call and then only read. The language guarantees that threads arriving
    // together build it once.
    static const Comorbidities list;
    return list.of(code);
}

bool has(std::string_view text, const char* token) { return text.find(token) != std::string_view::npos; }

// Lab sets as the rule tables name them.
constexpr Labs kDose1 = labs({L1, D1, B1}), kDose2 = labs({L2, D2, B2}), kDose3 = labs({L3, D3, B3});
// The additional doses are a class apart from doses 1 to 3, so one slot's marker never falls both
// here and in a numbered-dose set.
constexpr Labs kAdditional = labs({DA, DDA, BDA});
constexpr Labs kBlank = labs({Blank});
// Up to 2013.
constexpr Labs kBlankOrDose1 = kBlank | kDose1, kBlankOr1 = labs({Blank, L1});
constexpr Labs kDose2OrAdditional = kDose2 | kAdditional;
// From 2014.
constexpr Labs kFirstSingle = labs({L1, D1, DU, B1, BU});
// A plain "1" belongs to kFirstSingle but not to this set, so the two are not interchangeable with
// Blank added.
constexpr Labs kBlankOrFirstSingle = labs({Blank, D1, DU, B1, BU});
// Shares no marker with kDose1 or kDose2. Columns that split one vaccine into dose 1, dose 2 and
// single therefore never count the same slot twice.
constexpr Labs kSingle = labs({Blank, DU, BU});
constexpr Labs kAdditionalNoBDA = labs({DA, DDA});

struct Band {
    int from, to;
};
// Ages are coded numbers: months are 50 plus the month, so 52 to 61 is 2 to 11 months, and years
// are 100 plus the year, so 104 is 4 years. Both ends of a band belong to it.
constexpr Band kMonths2to11{52, 61}, kYear1{101, 101}, kYear2{102, 102}, kYear3{103, 103}, kYear4{104, 104};
constexpr Band kGrid[5] = {kMonths2to11, kYear1, kYear2, kYear3, kYear4};

// Builds a RuleSet row by row. Each call returns the table so that rows can be chained, and
// `either` and `marker` first add a plain rule and then adjust the one just added.
class Table {
public:
    // `numbersInAnySlot` lets codes that begin with a digit count in a slot of any type; otherwise
    // a code counts only in a slot of type "D". It holds for the whole set.
    explicit Table(int columns, bool numbersInAnySlot) {
        set_.columns = columns;
        set_.numbersInAnySlot = numbersInAnySlot;
    }
    Table& add(int column, Band b, std::vector<std::string> codes, Labs l, std::vector<Side> sides = {}) {
        Rule r;
        r.column = column;
        r.ageFrom = b.from;
        r.ageTo = b.to;
        r.codes = std::move(codes);
        for (const std::string& c : r.codes) {
            // Besides the ids, the rule keeps them as a bit mask, so that one AND tells whether a
            // record has any of its codes. `numberMask` marks those that begin with a digit, which
            // `numbersInAnySlot` applies to.
            r.ids.push_back(idOf(c));
            r.idMask |= uint32_t{1} << r.ids.back();
            if (c[0] >= '0' && c[0] <= '9') r.numberMask |= uint32_t{1} << r.ids.back();
        }
        r.labs = l;
        r.sides = std::move(sides);
        set_.rules.push_back(std::move(r));
        return *this;
    }
    // A rule that adds at most 1 per record. A plain rule adds 1 for each of its codes that
    // passes, so a record with both "90712" and "Z240" would add 2 there and adds 1 here.
    Table& either(int column, Band b, std::vector<std::string> codes, Labs l) {
        add(column, b, std::move(codes), l);
        set_.rules.back().either = true;
        return *this;
    }
    // A marker of a single or first/single dose.
    Table& marker(int column, Band b, std::vector<std::string> codes, Lab x, Labs doses) {
        // The slot of the code passes in one of two ways: it carries the marker x itself, or it
        // carries one of `doses` while x stands in any of the six slots. A slot has a single
        // marker field, so a dose and x need two slots.
        add(column, b, std::move(codes), labs({x}));
        set_.rules.back().alsoLabs = doses;
        set_.rules.back().marker = x;
        return *this;
    }
    // A row of the grid of the months and years up to 4: one column per band, 0 for none.
    Table& grid(const std::array<int, 5>& columns, const std::vector<std::string>& codes, Labs l,
                const std::vector<Side>& sides = {}) {
        // Column numbers start at 1, which leaves 0 free to mean that the band has no rule of this
        // kind.
        for (size_t i = 0; i < 5; ++i)
            if (columns[i]) add(columns[i], kGrid[i], codes, l, sides);
        return *this;
    }
    // Moves the set out and leaves the table empty, so it is the last call on a table.
    RuleSet take() { return std::move(set_); }
    // Keeps the rules of the columns that pass.
    template <class Keep>
    Table& only(Keep keep) {
        std::erase_if(set_.rules, [&](const Rule& r) { return !keep(r.column); });
        return *this;
    }
    Table& from(const RuleSet& other) {
        set_.rules = other.rules;
        return *this;
    }

private:
    RuleSet set_;
};

// With one argument the band is that single age: age(110) is 110 to 110.
constexpr Band age(int from, int to = -1) { return {from, to < 0 ? from : to}; }
constexpr Band ageFrom(int from) { return {from, kNoUpperAge}; }

}  // namespace

// The set is built at the first call and lives until the program ends. Counting keeps pointers to
// its rules, so it must not be copied to a temporary and passed on.
const RuleSet& upTo2013() {
    static const RuleSet set = [] {
        Table t(135, true);
        const std::vector<Side> noZ2061 = {Side::WithoutZ2061};
        // A blank-marked "90744" at age 1 goes to column 4 when the period ends on or after the
        // cutoff and to column 5 when it ends on or before it; a period ending on the cutoff
        // itself counts in both. "90744" marked "1" goes to column 5 whatever the date.
        t.add(1, age(1), {"90585", "Z232"}, kBlankOr1)
            .add(2, age(2, 28), {"90585", "Z232"}, kBlankOrDose1)
            .add(3, age(29, 61), {"90585", "Z232"}, kBlankOrDose1)
            .add(4, age(1), {"90744"}, kBlank, {Side::EndsOnOrAfterCutoff})
            .add(5, age(1), {"90744"}, labs({L1}))
            .add(5, age(1), {"Z246"}, kBlankOr1)
            .add(5, age(1), {"90744"}, kBlank, {Side::EndsOnOrBeforeCutoff})
            .add(6, age(2), {"90744", "Z246"}, kBlankOr1);
        // Each row gives the columns of one vaccine and dose for 2 to 11 months and for years 1,
        // 2, 3 and 4: "90713" dose 1 is column 7 in the months and 115 at 4 years. A 0 marks a
        // band with no such column; several of those vaccines have narrower rules of their own
        // below.
        t.grid({7, 42, 65, 90, 115}, {"90713"}, kDose1, noZ2061)
            .grid({8, 43, 66, 91, 116}, {"90713"}, kDose2, noZ2061)
            .grid({10, 45, 68, 93, 118}, {"90712", "Z240"}, kDose1, noZ2061)
            .grid({11, 46, 69, 94, 119}, {"90712", "Z240"}, kDose2, noZ2061)
            .grid({12, 47, 70, 95, 120}, {"90712", "Z240"}, kDose3, noZ2061)
            .grid({13, 48, 71, 96, 121}, {"90723", "Z276"}, kDose1)
            .grid({14, 49, 72, 97, 122}, {"90723", "Z276"}, kDose2)
            .grid({15, 50, 73, 98, 123}, {"90723", "Z276"}, kDose3)
            .grid({16, 51, 74, 99, 124}, {"Z2781"}, kDose2)
            .grid({17, 52, 75, 100, 125}, {"Z2781"}, kDose3)
            .grid({18, 53, 76, 101, 126}, {"90744", "Z246"}, kDose2)
            .grid({19, 54, 77, 102, 127}, {"90744", "Z246"}, kDose3)
            .grid({20, 55, 78, 103, 128}, {"Z251"}, kDose2)
            .grid({21, 56, 79, 104, 129}, {"Z251"}, kDose3)
            .grid({0, 33, 58, 83, 108}, {"90657", "Z2511"}, kBlankOrDose1)
            .grid({0, 0, 61, 86, 111}, {"90669", "Z238"}, kBlankOrDose1)
            .grid({0, 37, 64, 89, 114}, {"90717", "Z243"}, kBlankOrDose1)
            .add(32, kYear1, {"90707", "Z274"}, kBlankOrDose1)
            .grid({0, 0, 80, 105, 130}, {"90707"}, kDose1)
            .grid({0, 38, 81, 106, 0}, {"90707"}, kDose2OrAdditional)
            .add(131, kYear4, {"90707"}, kDose2)
            .grid({0, 57, 82, 107, 132}, {"90585"}, kDose1, {Side::WithCEInSlots});
        // Sends the months' polio doses accompanied by an "R" slot of Z2061 with a blank marker to
        // columns 28 to 30. The grid rows with WithoutZ2061 refuse those records, so a dose is not
        // counted in both places.
        const std::vector<Side> rBlank = {Side::WithRZ2061Blank};
        t.add(22, age(52, 56), {"90681", "Z268"}, kDose1)
            .add(23, age(52, 56), {"90681", "Z268"}, kDose2)
            .add(24, kMonths2to11, {"90669", "Z238"}, kDose1)
            .add(25, kMonths2to11, {"90669", "Z238"}, kDose2)
            .add(26, age(57, 61), {"90657", "Z2511"}, kDose1)
            .add(27, age(57, 61), {"90657", "Z2511"}, kDose2)
            .add(28, kMonths2to11, {"90713", "Z240"}, kDose1, rBlank)
            .add(29, kMonths2to11, {"90713", "Z240"}, kDose2, rBlank)
            .add(30, kMonths2to11, {"90713", "Z240"}, kDose3, rBlank)
            .add(31, kYear1, {"90669", "Z238"}, kDose3)
            .add(34, kYear1, {"90657"}, kDose2)
            .add(35, kYear1, {"90669", "Z238"}, kDose1)
            .add(36, kYear1, {"90669", "Z238"}, kDose2)
            .add(39, kYear1, {"90701", "Z271"}, kAdditional)
            .add(40, kYear1, {"90712"}, kAdditional)
            .add(41, kYear1, {"Z251"}, kAdditional)
            .add(133, kYear4, {"90701", "Z271"}, kAdditional)
            .add(134, kYear4, {"90712"}, kAdditional)
            .add(135, kYear4, {"90707", "Z274"}, kAdditional);
        return t.take();
    }();
    return set;
}

namespace {

// The rules from 2014 of both editions up to 4 years, but for the three columns the
// editions narrow differently and the columns past the four-year section.
Table childrenFrom2014(int columns) {
    // From 2014 the type counts for every code: a slot passes only with type "D", whether its code
    // starts with a digit or a letter.
    Table t(columns, false);
    const std::vector<Side> noZ2061 = {Side::WithoutZ2061};
    // At age 1 a "90744" with a blank marker goes to column 4 and one marked "DU" to column 5. A
    // blank "Z246" goes to neither.
    t.add(1, age(1), {"90585", "Z232"}, kBlankOrFirstSingle)
        .add(2, age(2, 28), {"90585", "Z232"}, kFirstSingle)
        .add(3, age(29, 61), {"90585", "Z232"}, kFirstSingle)
        .add(4, age(1), {"90744"}, kBlank)
        .add(5, age(1), {"90744", "Z246"}, kFirstSingle);
    t.grid({6, 41, 60, 81, 102}, {"90713"}, kDose1, noZ2061)
        .grid({7, 42, 61, 82, 103}, {"90713"}, kDose2, noZ2061)
        .grid({8, 43, 62, 83, 104}, {"90712"}, kDose3, noZ2061)
        .grid({10, 45, 64, 85, 106}, {"90712", "Z240"}, kDose2, noZ2061)
        .grid({12, 47, 66, 87, 108}, {"90723", "Z276"}, kDose1)
        .grid({13, 48, 67, 88, 109}, {"90723", "Z276"}, kDose2)
        .grid({14, 49, 68, 89, 110}, {"90723", "Z276"}, kDose3)
        .grid({15, 50, 69, 90, 111}, {"Z2781"}, kDose2)
        .grid({16, 51, 70, 91, 112}, {"Z2781"}, kDose3)
        .grid({17, 52, 71, 92, 113}, {"90744", "Z246"}, kDose2)
        .grid({18, 53, 72, 93, 114}, {"90744", "Z246"}, kDose3)
        .grid({19, 54, 73, 94, 115}, {"Z251"}, kDose2)
        .grid({20, 55, 74, 95, 116}, {"Z251"}, kDose3)
        .add(31, kYear1, {"90707", "Z274"}, kDose1)
        .grid({0, 0, 75, 96, 117}, {"90707"}, kDose1)
        .grid({0, 38, 76, 97, 118}, {"90707"}, kDose2)
        .grid({0, 56, 77, 98, 119}, {"90585"}, kDose1, {Side::WithCEMarker})
        .grid({0, 37, 59, 80, 101}, {"90717", "Z243"}, kBlankOrFirstSingle)
        .grid({0, 0, 57, 78, 99}, {"90657", "Z2511"}, kBlankOrFirstSingle, {Side::Comorbid})
        .grid({0, 0, 58, 79, 100}, {"90669", "Z238"}, kBlankOrFirstSingle, {Side::Comorbid});
    // At 1 year "90657" is split by its marker: "D1" goes to column 32, "D2" to 33 and "DU" or
    // blank to 34. The three sets are disjoint, so each slot lands in one column.
    t.add(21, age(52, 56), {"90681", "Z268"}, kDose1)
        .add(22, age(52, 56), {"90681", "Z268"}, kDose2)
        .add(23, kMonths2to11, {"90669", "Z238"}, kDose1)
        .add(24, kMonths2to11, {"90669", "Z238"}, kDose2)
        .add(25, age(57, 61), {"90657", "Z2511"}, kDose1)
        .add(26, age(57, 61), {"90657", "Z2511"}, kDose2)
        .add(30, kYear1, {"90669", "Z238"}, kDose3)
        .add(32, kYear1, {"90657", "Z2511"}, kDose1)
        .add(33, kYear1, {"90657"}, kDose2)
        .add(34, kYear1, {"90657", "Z2511"}, kSingle)
        .add(35, kYear1, {"90669", "Z238"}, kDose1)
        .add(36, kYear1, {"90669", "Z238"}, kDose2)
        .add(39, kYear1, {"90701", "Z271"}, kAdditional)
        .add(40, kYear1, {"90712"}, kAdditional);
    return t;
}

// The three columns of 90713 + Z240 with a type "R" Z2061 slot, by the side condition.
void withRZ2061(Table& t, Side side) {
    // Columns 27 to 29 take the records that WithoutZ2061 keeps out of the "90713" grid rows. Take
    // "90713" marked "1" at 3 months, next to an "R" slot of Z2061 marked "2": WithRZ2061Any puts
    // it in column 27, WithRZ2061Blank in none.
    t.add(27, kMonths2to11, {"90713", "Z240"}, kDose1, {side})
        .add(28, kMonths2to11, {"90713", "Z240"}, kDose2, {side})
        .add(29, kMonths2to11, {"90713", "Z240"}, kDose3, {side});
}

}  // namespace

// Starts from the children's rules shared with the older set and adds the columns from 121 to 204,
// for later ages and risk groups. Column numbers are positions in the report's rows, so moving one
// shifts the count to another heading.
const RuleSet& from2014() {
    static const RuleSet set = [] {
        Table t = childrenFrom2014(204);
        withRZ2061(t, Side::WithRZ2061Any);
        t.either(122, kYear2, {"90712", "Z240"}, kAdditionalNoBDA)
            .either(123, kYear3, {"90712", "Z240"}, kAdditionalNoBDA)
            .either(124, kYear4, {"90712", "Z240"}, kAdditionalNoBDA)
            .add(121, kYear4, {"90701", "Z271"}, kAdditional);
        // Z2781 from 10 years: dose 1, 2 and 3 in three columns, women without and with
        // "G  " in the slots, men.
        const Labs doses[3] = {kDose1, kDose2, kDose3};
        // Three neighbouring columns, one per dose, starting at `first`. Each women's band takes
        // six, so 110 to 111 uses 125 to 127 without the "G" marker and 128 to 130 with it.
        auto z2781 = [&](int first, Band b, std::vector<Side> sides) {
            for (int d = 0; d < 3; ++d) t.add(first + d, b, {"Z2781"}, doses[d], sides);
        };
        const Band w[4] = {age(110, 111), age(112, 117), age(118, 129), age(130, 149)};
        const int without[4] = {125, 131, 137, 143}, with[4] = {128, 134, 140, 146};
        for (int i = 0; i < 4; ++i) {
            z2781(without[i], w[i], {Side::Female, Side::WithoutG});
            z2781(with[i], w[i], {Side::Female, Side::WithG});
        }
        const Band m[5] = {age(110, 111), age(112, 117), age(118, 129), age(130, 159), ageFrom(160)};
        // The men's columns run on from 149 in threes, up to 161 to 163 for the open band from
        // 160.
        for (int i = 0; i < 5; ++i) z2781(149 + 3 * i, m[i], {Side::Male});
        // 90657 + Z2511 and 90708 from 5 years.
        const std::vector<std::string> flu = {"90657", "Z2511"};
        const Band f[5] = {age(105, 111), age(112, 117), age(118, 129), age(130, 149), age(150, 164)};
        // From 5 to 64 years the age columns need a comorbidity; from 65 on, column 169 takes a
        // single dose without one. The marker columns 170 to 172 overlap these: at 130 a comorbid
        // record with "DU" and a "G" in another slot counts in both 167 and 170.
        for (int i = 0; i < 5; ++i) t.add(164 + i, f[i], flu, kSingle, {Side::Comorbid});
        t.add(169, ageFrom(165), flu, kSingle)
            .marker(170, ageFrom(105), flu, G, labs({DU, BU}))
            .marker(171, ageFrom(105), flu, P, labs({DU, BU}))
            .marker(172, ageFrom(118), flu, ST, labs({DU, BU}));
        const Labs young = labs({Blank, FRO, RSA, OTR, D1, DU, B1, BU});
        // From 118 on a slot marked "ST", "AER" or "TER" counts in its age column and again in the
        // marker's own: "90708" marked "ST" at 120 adds to 175 and 177.
        const Labs adult = young | labs({ST, AER, TER});
        const Labs firstSingle = labs({D1, DU, B1, BU});
        t.add(173, age(105, 111), {"90708"}, young)
            .add(174, age(112, 117), {"90708"}, young)
            .add(175, age(118, 129), {"90708"}, adult)
            .add(176, age(130, 149), {"90708"}, adult)
            .marker(177, ageFrom(118), {"90708"}, ST, firstSingle)
            .marker(178, ageFrom(118), {"90708"}, AER, firstSingle)
            .marker(179, ageFrom(118), {"90708"}, TER, firstSingle)
            .marker(180, ageFrom(105), {"90708"}, FRO, firstSingle)
            .marker(181, ageFrom(105), {"90708"}, RSA, firstSingle)
            .marker(182, ageFrom(105), {"90708"}, OTR, firstSingle);
        // 90744 + Z246 from 5 years by dose.
        const std::vector<std::string> hepB = {"90744", "Z246"};
        const Band h[4] = {age(105, 111), age(112, 117), age(118, 129), age(130, 159)};
        // Four bands of three doses fill columns 183 to 194: dose 2 at 118 to 129 is 183 + 3 * 2 +
        // 1 = 190.
        for (int i = 0; i < 4; ++i)
            for (int d = 0; d < 3; ++d) t.add(183 + 3 * i + d, h[i], hepB, doses[d]);
        for (int d = 0; d < 3; ++d) {
            // These columns repeat doses already counted by age, for records that also carry "ST"
            // or a risk marker. The dose fills the marker field of its own slot, so the other
            // marker has to stand in another slot.
            t.add(195 + d, ageFrom(118), hepB, doses[d], {Side::WithST});
            t.add(198 + d, ageFrom(105), hepB, doses[d], {Side::WithRiskMarker});
        }
        // 90717 + Z243 from 5 years.
        const Band y[4] = {age(105, 111), age(112, 117), age(118, 129), age(130, 159)};
        for (int i = 0; i < 4; ++i) t.add(201 + i, y[i], {"90717", "Z243"}, kBlankOrFirstSingle);
        return t.take();
    }();
    return set;
}

// Shares the children's rules with `from2014` but differs past them: here column 121 is the
// additional "90712" dose, there the additional "90701" and "Z271". A set must go with the
// template of its own edition.
const RuleSet& olderFrom2014() {
    static const RuleSet set = [] {
        Table t = childrenFrom2014(122);
        withRZ2061(t, Side::WithRZ2061Blank);
        t.add(120, kYear4, {"90701", "Z271"}, kAdditional).add(121, kYear4, {"90712"}, kAdditional);
        return t.take();
    }();
    return set;
}

Features features(const std::array<SlotBytes, 6>& slots, int edad, std::string_view sexo) {
    Features f;
    f.ledad = edad;
    // An empty sex becomes a blank, which satisfies neither the Female nor the Male condition.
    f.lsexo = sexo.empty() ? ' ' : sexo[0];
    // Copies a field at its fixed width, cutting a longer one and filling a shorter one with
    // blanks, so that every slot keeps its place in the joined text.
    auto put = [](char* to, std::string_view from, size_t n) {
        if (from.size() == n) return static_cast<void>(std::memcpy(to, from.data(), n));
        const size_t k = std::min(from.size(), n);
        std::memcpy(to, from.data(), k);
        std::memset(to + k, ' ', n - k);
    };
    for (size_t n = 0; n < 6; ++n) {
        const SlotBytes& s = slots[n];
        // A slot takes 11 bytes of the text: type, six of code, three of marker and a ";" before
        // the next. The separator keeps a search from matching across two slots.
        char* l = f.lcodigo + 11 * n;
        if (n) l[-1] = ';';
        put(l, s.diagnost, 1);
        put(l + 1, s.codigo, 6);
        put(l + 7, s.labconf, 3);
        // The record's own bytes where they have the width, rather than their copies just made.
        const std::string_view code = s.codigo.size() == 6 ? s.codigo : std::string_view(l + 1, 6);
        Features::Slot& slot = f.slots[n];
        slot.type = l[0];
        slot.code = codeId(code);
        // The marker of an untested code is not looked up here, as no rule reads a slot whose id
        // is 0. Its bytes stay in the joined text, where `present` and the side conditions still
        // see them.
        if (!slot.code) continue;
        f.codes |= uint32_t{1} << slot.code;
        slot.lab = labOf(s.labconf.size() == 3 ? s.labconf : std::string_view(l + 7, 3));
    }
    return f;
}

// The quick form for slots stored back to back. `slots` must point at 60 readable bytes, ten per
// slot as type, code and marker; `packedSlots` checks that layout before the report takes this
// path.
Features features(const char* slots, int edad, std::string_view sexo) {
    Features f;
    f.ledad = edad;
    f.lsexo = sexo.empty() ? ' ' : sexo[0];
    for (size_t n = 0; n < 6; ++n) {
        const char* from = slots + 10 * n;
        char* l = f.lcodigo + 11 * n;
        if (n) l[-1] = ';';
        std::memcpy(l, from, 10);
        Features::Slot& slot = f.slots[n];
        slot.type = from[0];
        slot.code = codeId(std::string_view(from + 1, 6));
        if (!slot.code) continue;
        f.codes |= uint32_t{1} << slot.code;
        slot.lab = labOf(std::string_view(from + 7, 3));
    }
    return f;
}

// Collects the markers of all six slots, including those whose code no rule tests, since a risk
// marker may stand beside any code. The result is kept in the object although the method is const,
// so one Features must not be shared between threads.
Labs Features::present() const {
    if (!marked_) {
        for (size_t n = 0; n < 6; ++n) present_ |= Labs{1} << labOf(std::string_view(lcodigo + 11 * n + 7, 3));
        marked_ = true;
    }
    return present_;
}

bool Features::lcomorb() const {
    // A negative value means not yet worked out, 0 no and 1 yes. The list is searched at most once
    // per record, and only when a rule asks for it.
    if (comorbid_ < 0) {
        comorbid_ = 0;
        for (size_t n = 0; n < 6; ++n) {
            const char* l = lcodigo + 11 * n;
            // Only slots of type "R" or "D" can show a comorbidity; any other type is passed over
            // even if its code is in the list.
            if ((l[0] == 'R' || l[0] == 'D') && comorbidCode(std::string_view(l + 1, 6))) comorbid_ = 1;
        }
    }
    return comorbid_ == 1;
}

// Fills two further joined texts together: code and marker without the type, ten bytes per slot
// with the separator, and the marker alone, four bytes per slot. Both are made on the first
// request for either.
void Features::join() const {
    for (size_t n = 0; n < 6; ++n) {
        const char* l = lcodigo + 11 * n;
        char* c = ncodigo_ + 10 * n;
        char* b = llabconf_ + 4 * n;
        if (n) c[-1] = b[-1] = ';';
        std::memcpy(c, l + 1, 9);
        std::memcpy(b, l + 7, 3);
    }
    joined_ = true;
}

std::string_view Features::ncodigost() const {
    if (!joined_) join();
    return {ncodigo_, sizeof ncodigo_};
}

std::string_view Features::llabconft() const {
    if (!joined_) join();
    return {llabconf_, sizeof llabconf_};
}

// True also for the four codes at the end of kTestedCodes that no rule names: a record with only
// those passes the tree report's filter and adds nothing to the columns.
bool copiedCode(std::string_view codigo) { return codeId(codigo) != 0; }

// Lays the rules out in one array, grouped by age and then code id, with `at_` holding where each
// group starts. It keeps pointers into `set`, which must therefore outlive the object and stay
// unchanged.
Counting::Counting(const RuleSet& set, const dbf::Date& periodEnd) : set_(&set) {
    // Makes a date a number whose order is the calendar's: 5 March 2013 becomes 20130305.
    const auto day = [](const dbf::Date& d) { return d.year * 10000 + d.month * 100 + d.day; };
    cutoffAfter_ = day(periodEnd) >= day(kCutoff);
    cutoffBefore_ = day(periodEnd) <= day(kCutoff);
    // An open band counts with its first age, since nothing changes above it. With an open band
    // from 165 and closed ones up to 164, `topAge_` is 165 and every older age shares place 166.
    for (const Rule& r : set.rules) topAge_ = std::max(topAge_, r.ageTo == kNoUpperAge ? r.ageFrom : r.ageTo);
    // Ages past the last closed band read the place after it, that of the open bands.
    const int ages = topAge_ + 2;
    // Visits each pair of age and code id that a rule covers. It runs twice, first to count and
    // then to fill, and both runs must visit the same places or the groups would overflow into
    // each other.
    auto each = [&](auto&& fn) {
        for (const Rule& r : set.rules)
            for (int a = std::max(r.ageFrom, 0); a <= std::min(r.ageTo, ages - 1); ++a)
                for (uint32_t ids = r.idMask; ids; ids &= ids - 1)
                    fn(static_cast<size_t>(a) * kIds + static_cast<size_t>(std::countr_zero(ids)), r);
    };
    at_.assign(static_cast<size_t>(ages) * kIds + 1, 0);
    // Counts one place ahead, so that the running sum below turns each entry into the start of its
    // group and the next entry into its end.
    each([&](size_t place, const Rule&) { ++at_[place + 1]; });
    for (size_t i = 1; i < at_.size(); ++i) at_[i] += at_[i - 1];
    rules_.resize(at_.back());
    // The next free position of each group, starting as a copy of the starts so that `at_` itself
    // stays intact while the rules are filled in.
    std::vector<uint32_t> next(at_.begin(), at_.end() - 1);
    each([&](size_t place, const Rule& r) { rules_[next[place]++] = &r; });
}

bool Counting::holds(const Rule& r, const Features& f) const {
    // Every condition of the rule has to hold; a rule without conditions passes.
    for (Side s : r.sides) {
        switch (s) {
        case Side::WithoutZ2061:
            if (has(set_->numbersInAnySlot ? f.ncodigost() : f.lcodigost(), "Z2061 ")) return false;
            break;
        // Type, six-byte code and blank marker make up the ten characters sought. WithRZ2061Any
        // leaves the marker out and accepts whatever it is.
        case Side::WithRZ2061Blank: if (!has(f.lcodigost(), "RZ2061    ")) return false; break;
        case Side::WithRZ2061Any: if (!has(f.lcodigost(), "RZ2061 ")) return false; break;
        // A search through the whole joined text, type and code included, whereas WithCEMarker
        // looks at the marker fields alone.
        case Side::WithCEInSlots: if (!has(f.lcodigost(), "CE ")) return false; break;
        case Side::WithCEMarker: if (!(f.present() & labs({CE}))) return false; break;
        case Side::WithG: if (!has(f.lcodigost(), "G  ")) return false; break;
        case Side::WithoutG: if (has(f.lcodigost(), "G  ")) return false; break;
        case Side::WithST: if (!(f.present() & labs({ST}))) return false; break;
        case Side::WithRiskMarker:
            if (!(f.present() & labs({TS, HSH, PNP, M, BOM, DCI, EST}))) return false;
            break;
        case Side::Comorbid: if (!f.lcomorb()) return false; break;
        case Side::Female: if (f.lsexo != 'F') return false; break;
        case Side::Male: if (f.lsexo != 'M') return false; break;
        case Side::EndsOnOrAfterCutoff: if (!cutoffAfter_) return false; break;
        case Side::EndsOnOrBeforeCutoff: if (!cutoffBefore_) return false; break;
        }
    }
    return true;
}

// Gives how many of the rule's codes pass, 0 when a side condition fails. The same code in two
// slots counts once; two codes of the rule count 2 unless it is an `either` rule.
int Counting::hitsOf(const Rule& r, const Features& f) const {
    if (!(r.idMask & f.codes)) return 0;
    auto slotTest = [&](size_t i, Labs l) {
        const uint8_t id = r.ids[i];
        // The freedom from type applies per code: in the set up to 2013, "90713" passes in an "R"
        // slot while "Z240" in the same rule still needs a "D".
        const bool anyType = set_->numbersInAnySlot && (r.numberMask >> id & 1);
        for (const Features::Slot& s : f.slots)
            if (s.code == id && (anyType || s.type == 'D') && (l >> s.lab & 1)) return true;
        return false;
    };
    auto test = [&](size_t i) {
        return slotTest(i, r.labs) || (r.alsoLabs && (f.present() >> r.marker & 1) && slotTest(i, r.alsoLabs));
    };
    int hits = 0;
    for (size_t i = 0; i < r.ids.size(); ++i)
        if (test(i)) {
            ++hits;
            if (r.either) break;
        }
    // The side conditions come last because they may search text or the comorbidity list, which is
    // wasted on a rule that no slot meets.
    if (hits && !holds(r, f)) return 0;
    return hits;
}

// Adds to the row without clearing it, so a unit's records can be counted into it one after the
// other. The row needs room for the highest column of the set.
void Counting::count(const Features& f, int64_t* row) const {
    // Keeps the index within the table: ages above `topAge_` share the last place, which only open
    // bands reach.
    const size_t a = static_cast<size_t>(std::clamp(f.ledad, 0, topAge_ + 1));
    const uint32_t* at = at_.data() + a * kIds;
    // Only the rules of the record's codes: a rule of several of them is tested at the
    // first one.
    for (uint32_t left = f.codes; left; left &= left - 1) {
        const int id = std::countr_zero(left);
        // The record's codes with a lower id, already handled. With "90657" (16) and "Z2511" (17)
        // both present, a rule naming the two is tested at 16 and skipped at 17; otherwise its
        // hits would be added twice.
        const uint32_t before = f.codes & ((uint32_t{1} << id) - 1);
        for (uint32_t i = at[id]; i < at[id + 1]; ++i) {
            const Rule* r = rules_[i];
            if (r->idMask & before) continue;
            // A place may stand for a clamped age, so the record's own age is held against the
            // band once more.
            if (f.ledad < r->ageFrom || f.ledad > r->ageTo) continue;
            if (const int h = hitsOf(*r, f)) row[r->column - 1] += h;
        }
    }
}

// The counts of one record on its own, in a fresh row of zeros where column c is at index c - 1.
std::vector<int64_t> Counting::hits(const Features& f) const {
    std::vector<int64_t> row(static_cast<size_t>(set_->columns), 0);
    count(f, row.data());
    return row;
}

}  // namespace reports::vaccine

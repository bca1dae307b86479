// The record filter of the report criteria (`FilterCad`): which of its ten terms apply
// and the values they compare, taken once from the criteria; and the same filter
// compiled for one record table and its relations into a test of a stored row.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "core/professions.h"
#include "core/session.h"
#include "dbf/record.h"
#include "reports/key_memo.h"
#include "reports/relations.h"

namespace reports {

// The ten terms, each present or not; codes compare whole, trailing blanks aside.
struct RecordFilter {
    struct Period {
        dbf::Date from, to;   // both days included
    };
    std::optional<Period> period;        // `fecegr` within the period
    int level = 5;                       // scope: 1-4 and 6-8 add a term, any other none
    std::string disa, red, mred, estab, dpto, prov, dist;
    std::string category = "0";          // "1"-"8" one category, "9" all eight, else none
    std::optional<std::string> servicio;           // `ups`
    std::optional<std::string> grupoProfesional;   // the professional's `medicos.cod_prof`
    std::optional<std::string> personal;           // `codpsal`
    bool soloMedicos = false;                      // `medicos.cod_prof` a physicians' profession
    std::optional<std::string> financiador;        // `financia`
    std::optional<std::string> grupoEtnico;        // the ethnicity's `etnias.codgen`
    std::optional<std::string> etnia;              // `etnia`

    // The `estccat` texts the category term admits; empty when it adds no term.
    std::vector<std::string> categories() const;
    // The period and the scope alone (`SetFilterX`), and the other eight terms alone
    // (`f_Validado`): together they make the whole filter.
    RecordFilter periodAndScope() const;
    RecordFilter population() const;
};

// `FilterCad`: the filter of the criteria as they stand: the period always, then each
// criterion that differs from its none value.
RecordFilter FilterCad(const core::Session& s);
// `FilterCad_Eess`: the period term alone (`fecegr` from `_vmfechaini` to `_vmfechafin`).
RecordFilter FilterCad_Eess(const core::Session& s);

// The profession codes of physicians: "01" to "22", "43", "45", "51".
using core::isPhysicianProfession;

// A text column of a stored row read in place, at its fixed offset: its bytes without
// trailing blanks, empty when null. Resolved once per run by name.
struct StoredText {
    int offset = -1, length = 0;
    int nullByte = -1;
    unsigned char nullMask = 0;

    // Throws NoSuchField when the table has no such column.
    static StoredText of(const dbf::Schema& s, std::string_view name);
    // `row`: the stored row, delete mark first.
    std::string_view get(const char* row) const;
    bool isNull(const char* row) const {
        return nullByte >= 0 && (static_cast<unsigned char>(row[nullByte]) & nullMask);
    }
};

// Where the terms of the filter read a record table: the record's own columns and the
// related tables with their keys. The discharges and emergencies find the scope and the
// category in the establishment master; the outpatient attentions their scope in the
// QOR establishment table and their population on columns of their own, and have no
// column for four of the terms.
struct FilterFields {
    struct Related {
        const RelatedTable* table = nullptr;
        std::string key;   // the record's column that reaches the row
    };
    std::string fecegr = "fecegr";
    // The scope's codes (levels 2-4 and 6-8) and the names of their fields there:
    // directorate, network, micro-network, department, province, district.
    Related areas;
    std::array<std::string, 6> areaFields{"estcdisa", "estcred", "estcmicred", "estcdpto", "estcprov", "estcdist"};
    // The establishment (level 1) on a column of the record, with the scope's code as
    // that column holds it (nothing when it cannot hold it).
    std::string estab = "renipress";
    std::function<std::optional<std::string>(std::string_view)> estabCode;
    Related master;   // `estccat`, the category
    // Columns of the record; "" where the table has none.
    std::string servicio = "ups", personal = "codpsal", financiador = "financia", etnia = "etnia";
    Related medicos;  // `cod_prof`: professional group and physicians only; no table: none
    Related etnias;   // `codgen`: ethnic group; no table: none

    // The discharge and emergency tables over their relations.
    static FilterFields records(const Relations& rel);
};

// A criterion set on the report criteria that the record table has no field for; its
// message names the criterion.
struct UnsupportedCriterion : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A RecordFilter bound to a record table's columns (resolved once, by name) and to the
// relations, with each related table's terms worked out once per related row. A test
// allocates nothing and changes nothing, so one filter serves many threads at once.
class RowFilter {
public:
    // Throws NoSuchField when a present term needs a column the table or a related table
    // lacks, UnsupportedCriterion for a term the fields have no column for.
    RowFilter(const RecordFilter& f, const dbf::Schema& records, const FilterFields& fields);
    RowFilter(const RecordFilter& f, const dbf::Schema& records, const Relations& rel)
        : RowFilter(f, records, FilterFields::records(rel)) {}

    // What the tests of one thread remember of the rows before: the answer of each related
    // term for each key it met as stored.
    class Memo {
        friend class RowFilter;
        std::array<KeyMemo<char>, 4> keys_;
    };

    bool operator()(const dbf::RowView& row) const { return test(row.data()); }
    // A stored row of the record table, delete mark first (what a parallel scan's rows hold).
    bool test(const char* row) const;
    // The same, with the memo of the thread's rows before.
    bool test(const char* row, Memo& memo) const;

    // The terms on the record's own columns (the period among them) alone.
    [[gnu::always_inline]] bool ownTermsPass(const char* row) const;
    // When every term on a related table reads `table` by the record's column `key`: for
    // each row of `table`, then for a record without one, whether those terms pass.
    // Nothing when some term reads another table or column.
    std::optional<std::vector<char>> relatedByRow(const RelatedTable& table, const StoredText& key) const;

private:
    using Column = StoredText;
    struct Equal {
        Column column;
        std::string value;   // in the table's code page, trailing blanks dropped
        bool possible = true;   // false when the value cannot be stored in the table at all
    };
    // Rows of a related table that pass its terms, and what a record without one gets.
    struct Related {
        const RelatedTable* table = nullptr;
        Column key;
        std::vector<char> passes;
        bool missing = false;
        bool memo = false;   // the key is short enough for the memo
    };

    bool relatedPasses(const Related& r, const char* row) const;

    dbf::CodePage cp_;
    bool period_ = false;
    Column fecegr_;
    uint64_t from_ = 0, to_ = 0;   // "yyyymmdd" as a big-endian number
    std::vector<Equal> equals_;
    std::vector<Related> related_;

    [[gnu::always_inline]] bool inPeriod(const char* row) const;
};

// The period's test runs on every row a pass reads: here, to be inlined.
namespace storedDay {

inline uint64_t bigEndian(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
}

// The stored bytes of a D column are a real day: eight digits of a valid date.
inline bool realDay(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // Eight digits in two word tests: each byte's high half 3, and still 3 once 6 is added.
    constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull, three = 0x3030303030303030ull;
    if ((v & high) != three || ((v + 0x0606060606060606ull) & high) != three) return false;
    const auto* d = reinterpret_cast<const unsigned char*>(p);
    return dbf::Date{(d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0'),
                     (d[4] - '0') * 10 + (d[5] - '0'), (d[6] - '0') * 10 + (d[7] - '0')}
        .valid();
}

}  // namespace storedDay

inline bool RowFilter::inPeriod(const char* row) const {
    if (fecegr_.nullByte >= 0 && (static_cast<unsigned char>(row[fecegr_.nullByte]) & fecegr_.nullMask)) return false;
    const char* p = row + fecegr_.offset;
    // "yyyymmdd" orders as the dates do, and as its bytes read big-end first; only a
    // day inside the period is read whole.
    const uint64_t day = storedDay::bigEndian(p);
    if (day < from_ || day > to_) return false;
    return storedDay::realDay(p);
}

inline bool RowFilter::ownTermsPass(const char* row) const {
    if (period_ && !inPeriod(row)) return false;
    for (const Equal& e : equals_)
        if (!e.possible || e.column.get(row) != e.value) return false;
    return true;
}

}  // namespace reports

// The non-communicable-disease case list: the CIE-10 codes of hypertensive disease,
// diabetes mellitus, other disorders of internal pancreatic secretion and disorders of
// lipoprotein metabolism, the age bands, and the list itself, one row per record and
// diagnosis slot that mentions one of them. The developer script over the whole
// discharge table and the case-list report over the filtered records build it alike.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/record.h"
#include "dbf/value.h"

namespace core::ncd {

// Categories that pre-select a record, compared with the first three characters of any
// of its four diagnoses.
inline constexpr std::string_view kCategories[] = {"I10", "I11", "I12", "I13", "E10", "E11",
                                                   "E12", "E13", "E14", "E16", "E78"};
// Categories a code mentions by its first three characters.
inline constexpr std::string_view kMentionCategories[] = {"I10", "I11", "I12", "I13"};
// Sub-categories a code mentions by its first four characters: E10 to E14 with the
// fourth characters 2, 3, 4, 5, 7, 8 and 9; E160 to E162; E780 to E789 but E787.
const std::vector<std::string>& mentionSubcategories();

// Whether any of the codes has one of the pre-selecting categories.
bool preselected(std::span<const std::string> coddiag);
// Whether a code, as stored, mentions a listed disease (a code shorter than the
// entry, such as "E11", does not).
bool mentions(std::string_view code);

// Age bands of ages in years (`tipoedad` "1"), bounds included; every other age is band 0.
struct AgeBand {
    int band, from, to;
};
inline constexpr AgeBand kAgeBands[] = {{1, 5, 11}, {2, 12, 17}, {3, 18, 29}, {4, 30, 39}, {5, 40, 59}, {6, 60, 999}};
int ageBand(double edad, std::string_view tipoedad);

// The columns of a discharge or emergency record that the list reads (both tables use
// these names). Texts without their trailing blanks.
struct Source {
    std::string cod_disa, cod_red, cod_mred, e_ubig, renipress;
    std::array<std::string, 4> coddiag;
    double edad = 0;
    std::string tipoedad;
    dbf::Date fecegr;
    std::string numhc, doc_iden, apell, nomb;
};

// Reads Source values from the rows of one table layout.
class SourceReader {
public:
    // Throws dbf::Error (NoSuchField) naming the first column the layout lacks.
    explicit SourceReader(const dbf::Schema& schema, const std::string& table = "");
    Source read(const dbf::RowView& row) const;
    static const std::vector<std::string>& columns();

private:
    std::vector<int> index_;
};

// One row of the case list.
struct Case {
    std::string adm;        // cod_disa + cod_red + cod_mred, two characters each
    std::string ubigeo;     // e_ubig
    std::string eess;       // renipress
    std::string codigo;     // the mentioned code, as stored in its slot
    double edad = 0;
    std::string tipoedad;
    dbf::Date fecegr;
    std::string numhc, doc_iden, apell, nomb;
    int gedad = 0;          // age band
    int mes = 0;            // month of fecegr, 0 without one
    size_t cant = 0;        // records sharing every column from adm to nomb, in one slot
};

// The column names of the case list, in their order ("adm" to "cant").
const std::vector<std::string>& caseColumns();

class CaseList {
public:
    // Takes one record; one that is not pre-selected counts nowhere.
    void add(const Source& record);
    // Records taken that were pre-selected.
    size_t preselectedRecords() const { return preselected_; }
    // The list: the rows of slot 1, then of slots 2, 3 and 4, each slot's rows in the
    // order of the first record of each, every row kept.
    std::vector<Case> cases() const;

private:
    struct Slot {
        std::vector<Case> rows;
        std::unordered_map<std::string, size_t> byKey;
    };
    std::array<Slot, 4> slots_;
    size_t preselected_ = 0;
};

}  // namespace core::ncd

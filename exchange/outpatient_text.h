// The outpatient flat-text scripts: `r_trama` writes the discharges of April 2016 as
// the 31-field "|" text file of the outpatient-care system QOR, with the tables of the
// discharges that miss a required value and its working tables, into the discharge
// trama folder; `r_tra_rev` counts the lines written per establishment into a workbook.
// The code normalisations go to the script's own copy of each row, never to `egresos`.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/paths.h"

namespace exchange {

inline constexpr const char* kOutpatientTextFile = "00000000_2016_04_QOR1.txt";
inline constexpr const char* kOutpatientCountFile = "tot_reg_egr_trama.xls";

// The observation tables, in the order they are written.
const std::vector<std::string>& observationTables();

struct OutpatientResult {
    size_t discharges = 0;                   // live rows of egresos
    std::map<std::string, size_t> observed;  // rows of each observation table
    size_t selected = 0;                     // t_x00
    size_t lines = 0;                        // t_X3
    size_t written = 0;                      // t_x4, the lines of the text file
    size_t withoutDescription = 0;           // t_x5
    size_t stripped = 0;                     // "|", CR and LF taken out of written fields
    size_t linesStripped = 0;                // written lines that had any
    std::string textFile;
};

// Throws ScriptError or dbf::Error (Spanish, naming the file). The text file is written
// whole under another name and then put in place of the old one.
OutpatientResult r_trama(const core::Folders& folders);

struct EstablishmentCount {
    std::string estdisa, c2, esttdscl;
    size_t nro = 0;
};
// Reads t_x4 of the trama folder; writes the count workbook there and returns its rows.
std::vector<EstablishmentCount> r_tra_rev(const core::Folders& folders);

// The record's field rules, one by one.
namespace qor {
// Field 4: the clinical history number.
std::string clinicalHistory(const std::string& numhc);
// Fields 5 and 6: the document type and number.
std::pair<std::string, std::string> document(const std::string& doc_iden);
// Fields 7 and 8 from the stored surnames (leading blanks count); `text` is S and
// `split` the position it was split at.
struct Surnames {
    std::string first, second, text;
    int split = 0;
};
Surnames surnames(const std::string& apell);
// Field 9: the given names.
std::string givenNames(const std::string& nomb);
// Fields 19, 21 and 23: a diagnosis in dotted form.
std::string diagnosis(const std::string& code);
// Field 31: the discharge condition.
std::string condition(const std::string& condicion);
// Each pair of consecutive blanks, from the left, replaced by `with`.
std::string pairsOfBlanks(const std::string& s, const std::string& with);
}  // namespace qor

}  // namespace exchange

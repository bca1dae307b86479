// The tables and columns that the exchange names, in one place. Everything else of a
// record table travels column for column as the table itself has it.
#pragma once

#include <string>
#include <vector>

namespace exchange {

namespace table {
inline const std::string egresos = "egresos";
inline const std::string emergencias = "emergencias";
inline const std::string medicos = "medicos";
inline const std::string kabmesta = "kabmesta";
}  // namespace table

namespace col {
// Record tables: the establishment and the discharge date that places a row in a month.
inline const std::string renipress = "renipress";
inline const std::string fecegr = "fecegr";
// Professionals: the pair that identifies a row, and its name.
inline const std::string codpsal = "codpsal";
inline const std::string cod_2000 = "cod_2000";
inline const std::string nombre = "nombre";
// Establishment master.
inline const std::string estcests = "estcests";
inline const std::string estccat = "estccat";
inline const std::string estcdisa = "estcdisa";
inline const std::string estcred = "estcred";
inline const std::string estcmicred = "estcmicred";
}  // namespace col

// The ten code slots of a discharge, in their order: four diagnoses, two external
// causes, four procedures.
inline const std::vector<std::string> kDischargeCodes = {"coddiag1", "coddiag2", "coddiag3", "coddiag4", "cemorb1",
                                                         "cemorb2",  "codcpt1",  "codcpt2",  "codcpt3",  "codcpt4"};

// What a received professional overwrites in the row it matches; a new row takes these
// and the matching pair.
inline const std::vector<std::string> kProfessionalValues = {"nombre", "plaza", "cod_prof", "cod_cond", "fecha_ing",
                                                             "fecha_baja"};

}  // namespace exchange

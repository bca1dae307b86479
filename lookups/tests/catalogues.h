// One small fixture of every catalogue the look-ups list, with the rows that tell the
// members' lists apart.
#pragma once

#include <algorithm>

#include "lookups/tests/fixture.h"

namespace fixture {

// Every catalogue, or only those named.
inline void catalogues(Root& root, std::initializer_list<const char*> only = {}) {
    // Puts the name filter in front of Root::table, so the calls below read the same whether all
    // catalogues or only a few are written. An empty list of names means all of them.
    struct Only {
        Root& root;
        std::vector<std::string> names;
        void table(const std::string& n, const std::vector<std::string>& cols, const std::vector<std::vector<std::string>>& rows) {
            if (names.empty() || std::find(names.begin(), names.end(), n) != names.end()) root.table(n, cols, rows);
        }
    } r{root, {only.begin(), only.end()}};
    // "aguaruna" is stored in lower case because names are compared as stored: a search for "A"
    // must miss it. "PEÑA" brings in a letter outside ASCII.
    r.table("etnias", {"codetni", "desetni"}, {{"01", "ASHANINKA"}, {"02", "aguaruna"}, {"80", "MESTIZO"}, {"81", "PEÑA"}});
    r.table("etnias_grp", {"codgen", "pertetnia"}, {{"01", "ANDINO"}, {"02", "AMAZONICO"}});
    // The ubigeo joins the three codes, so 15, 01 and 42 give 150142. Three rows share cod_dist
    // "01", which therefore identifies a district only together with its department and province.
    r.table("dist", {"cod_dpto", "cod_prov", "cod_dist", "desc_dist", "desc_prov", "desc_dpto", "ubigeo"},
            {{"15", "01", "01", "LIMA", "LIMA", "LIMA", "150101"},
             {"15", "01", "42", "VILLA EL SALVADOR", "LIMA", "LIMA", "150142"},
             {"15", "02", "01", "BARRANCA", "BARRANCA", "LIMA", "150201"},
             {"01", "01", "01", "CHACHAPOYAS", "CHACHAPOYAS", "AMAZONAS", "010101"}});
    r.table("dpto", {"cod_dpto", "desc_dpto"}, {{"01", "AMAZONAS"}, {"15", "LIMA"}});
    // Province "01" exists in both departments, so a list that forgot the department would show
    // one row too many.
    r.table("prov", {"cod_dpto", "cod_prov", "desc_prov", "desc_dpto"},
            {{"15", "01", "LIMA", "LIMA"}, {"15", "02", "BARRANCA", "LIMA"}, {"01", "01", "CHACHAPOYAS", "AMAZONAS"}});
    // The tcie column separates diagnoses (1), external causes (2) and procedures (3). O800 and
    // O82 fall inside the O80-O84 range that the emergency list leaves out, and O85X lies just
    // past it. B000 has estado "I" and must not be listed.
    r.table("cie10", {"codigo", "descrip", "tcie", "estado"},
            {{"A000", "COLERA", "1", "A"},
             {"O800", "PARTO UNICO ESPONTANEO", "1", "A"},
             {"O85X", "SEPSIS PUERPERAL", "1", "A"},
             {"O82", "PARTO POR CESAREA", "1", "A"},
             {"V010", "PEATON LESIONADO", "2", "A"},
             {"59400", "PARTO VAGINAL", "3", "A"},
             {"B000", "ECZEMA HERPETICO", "1", "I"},
             {"A010", "fiebre tifoidea", "1", "A"}});
    // The first two digits of the code assign a service to a form: 23 for emergency, 24 and 25 for
    // discharge. 230200 shares its desups with 230100 but is inactive, and 301000 belongs to
    // neither form.
    r.table("ups", {"codups", "desups", "desupsesp", "estado"},
            {{"230100", "EMERGENCIA", "EMERGENCIA ADULTOS", "1"},
             {"230200", "EMERGENCIA", "EMERGENCIA PEDIATRICA", "0"},
             {"240100", "HOSPITALIZACION", "MEDICINA GENERAL", "1"},
             {"250100", "UCI", "CUIDADOS INTENSIVOS", "1"},
             {"301000", "CONSULTA", "CONSULTA EXTERNA", "1"}});
    // The rows move away from 0000006213 one step at a time: 6214 shares its micro-network but has
    // category I-1, 6300 shares only the network, 7000 only the directorate, and 9000 lies in
    // another directorate. Each scope level therefore gives a different list.
    r.table("kabmesta", {"estcests", "esttdscl", "estccat", "estcdisa", "estdisa", "estcred", "estred", "estcmicred", "estmred"},
            {{"0000006213", "HOSPITAL SAN JOSE", "II-1", "23", "DISA LIMA SUR", "01", "RED SUR", "02", "MICRO A"},
             {"0000006214", "PUESTO SALUD VILLA", "I-1", "23", "DISA LIMA SUR", "01", "RED SUR", "02", "MICRO A"},
             {"0000006300", "CENTRO SALUD NORTE", "I-3", "23", "DISA LIMA SUR", "01", "RED SUR", "03", "MICRO B"},
             {"0000007000", "HOSPITAL REGIONAL", "II-2", "23", "DISA LIMA SUR", "02", "RED ESTE", "01", "MICRO C"},
             {"0000009000", "HOSPITAL AMAZONAS", "II-1", "01", "DISA AMAZONAS", "01", "RED CHACHA", "01", "MICRO D"}});
    // The last two digits of codpsal are the cod_col of the row's profession: cod_prof "03" goes
    // with 05 in 14178902305. One leaving date lies far ahead and one falls on the tests' fixed
    // day. 14012345601 appears at two establishments, so the code alone does not identify a row.
    r.table("medicos", {"codpsal", "nombre", "plaza", "cod_2000", "cod_prof", "cod_cond", "fecha_ing", "fecha_baja"},
            {{"14012345601", "QUISPE HUAMAN JORGE", "0", "0000006213", "01", "01", "02-03-2009", ""},
             {"14178902305", "SALAZAR ROJAS MARIA", "0", "0000006213", "03", "01", "15-07-2011", ""},
             {"14200000106", "PEREZ LUNA ANA", "0", "0000006213", "04", "02", "01-01-2012", "31-12-2099"},
             {"14300000101", "TORRES GIL LUIS", "0", "0000006213", "01", "01", "01-01-2010", "15-06-2016"},
             {"14400000103", "ROJAS PAZ ELENA", "0", "0000006213", "06", "01", "01-01-2010", ""},
             {"14500000101", "MENDOZA RUIZ CARLOS", "0", "0000007000", "01", "01", "01-01-2010", ""},
             {"14012345601", "QUISPE HUAMAN JORGE", "0", "0000007000", "01", "01", "01-01-2010", ""}});
    // The two codes are deliberately unequal for some professions: "06" is the cod_prof of one row
    // and the cod_col of another, so mixing them up changes the lists.
    r.table("profesio", {"cod_prof", "desc_prof", "cod_col", "estado"},
            {{"01", "MEDICO CIRUJANO", "01", "1"},
             {"03", "OBSTETRA", "05", "1"},
             {"04", "ENFERMERA", "06", "1"},
             {"06", "TECNOLOGO MEDICO", "03", "1"},
             {"09", "BIOLOGO", "07", "1"},
             {"10", "MEDICO INACTIVO", "01", "0"}});
    r.table("capitulo", {"cod_cap", "desc_cap"}, {{"01", "CIERTAS ENFERMEDADES INFECCIOSAS"}, {"02", "NEOPLASIAS"}});
    r.table("grupo", {"cod_gru", "desc_gru", "cod_cap"},
            {{"A00-A09", "ENFERMEDADES INFECCIOSAS INTESTINALES", "01"}, {"C00-C14", "TUMORES DEL LABIO", "02"}});
    // Each category carries the keys of both levels above it, and these must match the rows of
    // grupo and capitulo: A00 belongs to A00-A09 in chapter 01.
    r.table("categori", {"cod_cat", "desc_cat", "cod_gru", "cod_cap"},
            {{"A00", "COLERA", "A00-A09", "01"}, {"A01", "FIEBRES TIFOIDEA", "A00-A09", "01"}, {"C00", "TUMOR DEL LABIO", "C00-C14", "02"}});
    r.table("disa", {"cod_disa", "desc_disa"}, {{"01", "AMAZONAS"}, {"23", "LIMA SUR"}});
    r.table("red", {"cod_disa", "cod_red", "desc_red", "desc_disa"},
            {{"23", "00", "SIN RED", "LIMA SUR"}, {"23", "01", "RED SUR", "LIMA SUR"}, {"01", "02", "RED CHACHAPOYAS", "AMAZONAS"}});
    // Code "00" is an ordinary row here, listed as 230000 or 230100, and must not be taken for a
    // missing code.
    r.table("microred", {"cod_disa", "cod_red", "cod_mic", "desc_disa", "desc_red", "desc_mic"},
            {{"23", "00", "00", "LIMA SUR", "SIN RED", "SIN MICRORED"},
             {"23", "01", "01", "LIMA SUR", "RED SUR", "MICRO A"},
             {"23", "01", "00", "LIMA SUR", "RED SUR", "SIN MICRORED"}});
    r.table("financia", {"financia", "desfina", "estado"}, {{"01", "USUARIO", "1"}, {"02", "SIS", "1"}, {"03", "SOAT", "0"}});
}

}  // namespace fixture

/*
 * Runs one named script and writes its report to the given stream. runOperatorScript picks the
 * branch by name, calls the script and hands its result to a report function, which turns counts
 * and paths into text. As the result is passed as an argument, a script that throws leaves no
 * report behind; `cmd` differs, because listKept reads and prints in one pass. The names in
 * operatorScripts have to match the branches of runOperatorScript.
 */
#include "exchange/operator_scripts.h"

#include <algorithm>

#include "core/dates.h"
#include "core/tables.h"
#include "exchange/migration.h"
#include "exchange/ncd_list.h"
#include "exchange/outpatient_text.h"
#include "exchange/script_files.h"
#include "shell/scope.h"

namespace exchange {
namespace {

// The counts and the two paths are printed on each run. The two notices at the end appear only
// when something is left to check by hand: moves not made, or values cut or unread, listed per
// column in name order, as the map keeps them.
void reportMigration(std::ostream& out, const std::string& name, const MigrationResult& r, const std::string& legacy,
                     const std::string& import) {
    out << name << ": " << r.migrated << " de " << r.legacyRows << " registros de " << legacy << " pasaron a "
        << import << " (" << r.withoutEstablishment << " sin establecimiento en kabmesta).\n";
    out << "Tabla de importación: " << r.importTable << "\n";
    out << "Copia dBase III: " << r.resultFile << "\n";
    if (r.movesLeft)
        out << r.movesLeft << " registros conservan un diagnóstico por mover porque el campo de destino ya tiene un "
            << "código. VERIFIQUE\n";
    if (!r.unfit.empty()) {
        out << "Valores del sistema anterior recortados a su campo o que no se pudieron leer:";
        for (const auto& [column, n] : r.unfit) out << " " << column << " " << n << ";";
        out << " VERIFIQUE\n";
    }
}

void reportTrama(std::ostream& out, const OutpatientResult& r) {
    out << "r_trama: " << r.written << " líneas escritas en " << r.textFile << "\n";
    out << "Egresos leídos: " << r.discharges << "; seleccionados de abril de 2016 (t_x00): " << r.selected
        << "; líneas (t_X3): " << r.lines << "; escritas (t_x4): " << r.written
        << "; sin descripción del diagnóstico 1 (t_x5): " << r.withoutDescription << "\n";
    out << "Observaciones:";
    // at throws for an absent name; r_trama enters a count for each name in observationTables,
    // zero included, so each one is found.
    for (const std::string& t : observationTables()) out << " " << t << " " << r.observed.at(t) << ";";
    out << "\n";
    out << "Caracteres \"|\", CR o LF quitados de los campos escritos: " << r.stripped << " (en " << r.linesStripped
        << " líneas)\n";
}

void reportCounts(std::ostream& out, const std::vector<EstablishmentCount>& rows, const core::Folders& folders) {
    out << "estdisa\tc2\testtdscl\tnro\n";
    for (const EstablishmentCount& c : rows) out << c.estdisa << "\t" << c.c2 << "\t" << c.esttdscl << "\t" << c.nro << "\n";
    // The path is built by the same call that r_tra_rev uses to write the sheet, so folder and
    // file name have to change in both places together.
    out << "r_tra_rev: " << rows.size() << " establecimientos en " << outputFile(folders.tramaEgr, kOutpatientCountFile)
        << "\n";
}

std::string whole(double v) { return core::formatNumber(v, 0); }

void reportCases(std::ostream& out, const NcdListResult& r) {
    // The cells below are written out one by one in the order these headings are expected to have;
    // a column added or moved in caseColumns has to be followed here.
    const std::vector<std::string>& columns = core::ncd::caseColumns();
    for (size_t i = 0; i < columns.size(); ++i) out << (i ? "\t" : "") << columns[i];
    out << "\n";
    for (const core::ncd::Case& c : r.cases)
        out << c.adm << "\t" << c.ubigeo << "\t" << c.eess << "\t" << c.codigo << "\t" << whole(c.edad) << "\t"
            << c.tipoedad << "\t" << core::formatDate(c.fecegr) << "\t" << c.numhc << "\t" << c.doc_iden << "\t"
            << c.apell << "\t" << c.nomb << "\t" << c.gedad << "\t" << c.mes << "\t" << c.cant << "\n";
    out << "r_plano: " << r.cases.size() << " filas de " << r.preselected << " egresos preseleccionados de "
        << r.discharges << "; copia: " << r.copy << "\n";
}

// The discharges `cmd` keeps, with every column of `egresos`, as its browse shows them.
void listKept(std::ostream& out, const core::Folders& folders) {
    core::TableSet tables(folders.data);
    shell::cmd(tables);
    // Relies on cmd having opened the discharges under the name `ladata`.
    core::TableSet::Slot& ladata = *tables.find("ladata");
    const std::vector<dbf::Field>& fields = ladata.table.fields();
    for (size_t i = 0; i < fields.size(); ++i) out << (i ? "\t" : "") << fields[i].name;
    out << "\n";
    size_t read = 0, kept = 0;
    ladata.table.forEach([&](const dbf::RowView& r) {
        ++read;
        // The scan also visits rows that the filter rejects, so the filter is applied here; `read`
        // counts the rows visited and `kept` the ones printed.
        if (!ladata.filter(r)) return;
        ++kept;
        // The position in `fields` is also the column index of the row, which keeps each value
        // under its heading.
        for (size_t i = 0; i < fields.size(); ++i) out << (i ? "\t" : "") << textOf(r.value(static_cast<int>(i)));
        out << "\n";
    });
    out << "cmd: " << kept << " de " << read << " egresos (2016, DISA 33, financiador 02, médicos)\n";
}

}  // namespace

const std::vector<OperatorScript>& operatorScripts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<OperatorScript> scripts = {
        {"_migra_egr", "egresos del sistema anterior (egresosXXX) a egresos_imp y egresos_OK.dbf"},
        {"_migra_eme", "emergencias del sistema anterior (EMERGENCIASXXX) a emergencias_imp y EMERGENCIAS_OK.dbf"},
        {"r_trama", "egresos de abril de 2016 en la trama de consulta externa 00000000_2016_04_QOR1.txt"},
        {"r_tra_rev", "líneas de la trama por establecimiento en tot_reg_egr_trama.xls"},
        {"r_plano", "lista de enfermedades no transmisibles sobre LadataTmp1.dbf"},
        {"cmd", "egresos de 2016 de la DISA 33 con financiador 02 atendidos por médicos"},
    };
    return scripts;
}

bool isOperatorScript(const std::string& name) {
    const auto& s = operatorScripts();
    return std::any_of(s.begin(), s.end(), [&](const OperatorScript& o) { return name == o.name; });
}

void runOperatorScript(const std::string& name, const core::Folders& folders, std::ostream& out,
                       core::Progress* progress) {
    // The two migrations are the only scripts that take `progress`; the others run without telling
    // how far they are.
    if (name == "_migra_egr") reportMigration(out, name, _migra_egr(folders, progress), "egresosXXX", "egresos_imp");
    else if (name == "_migra_eme")
        reportMigration(out, name, _migra_eme(folders, progress), "EMERGENCIASXXX", "emergencias_imp");
    else if (name == "r_trama") reportTrama(out, r_trama(folders));
    else if (name == "r_tra_rev") reportCounts(out, r_tra_rev(folders), folders);
    else if (name == "r_plano") reportCases(out, r_plano(folders));
    else if (name == "cmd") listKept(out, folders);
    else throw ScriptError("No existe el script " + name);
}

}  // namespace exchange

// A root folder with small catalogues in the installation's layout, an empty `egresos`,
// the session of an establishment installation and dialogs answered from a script.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "dbf/tests/testdir.h"
#include "core/record_layout.h"
#include "registration/discharge_form.h"
#include <map>
#include <sstream>

namespace fixture {

// The installation's layout of the tables the form reads: name:type[:length[:decimals]].
inline std::vector<dbf::Field> fields(const std::string& table) {
    // Tables with a record layout, such as `egresos` and `emergencias`, take their columns from
    // it, so the tests follow the layout the program uses. The map below serves the catalogues.
    if (const core::RecordLayout* l = core::layouts::find(table)) return l->fields();
    // Columns are separated by blanks and their parts by colons: "nro_orden:N:2:0" is a numeric
    // column two wide without decimals. It is static, so it is built on the first call only.
    static const std::map<std::string, std::string> layouts = {
        {"ambito", "ambito:C:1 desamb:C:30"},
        {"disa", "cod_disa:C:2 desc_disa:C:60"},
        {"red", "cod_disa:C:2 cod_red:C:2 desc_red:C:70 desc_disa:C:60"},
        {"microred", "cod_disa:C:2 cod_red:C:2 cod_mic:C:2 desc_disa:C:60 desc_red:C:70 desc_mic:C:50"},
        {"kabmesta", "estcests:C:10 esttdscl:C:80 estccat:C:5 estctests:C:2 esttipest:C:50 estcins:C:2 estcdisa:C:2 estdisa:C:50 estcred:C:2 estred:C:70 estcmicred:C:2 estmred:C:50 estcdpto:C:2 estdpto:C:30 estcprov:C:2 estprov:C:40 estcdist:C:2 estdist:C:40"},
        {"tipodoc", "cod_doc:C:1 des_doc:C:30"},
        {"tipoedad", "ed_codigo:C:1 ed_descrip:C:20"},
        {"cond_egre", "cod_cond:C:1 des_cond:C:30"},
        {"financia", "financia:C:2 desfina:C:50 estado:N:1:0 iafa:C:2"},
        {"gprofparto", "gpfcod:C:1 gpfdes:C:40 estado:C:1"},
        {"oncologico", "grupo:C:2 codigo:C:3 descrip:C:60 estado:C:1 nro_orden:N:2:0"},
        {"etnias", "codetni:C:2 desetni:C:50 codgen:C:2"},
        {"dist", "cod_dpto:C:2 cod_prov:C:2 cod_dist:C:2 desc_dist:C:40 desc_prov:C:40 desc_dpto:C:30 ubigeo:C:6"},
        {"medicos", "codpsal:C:11 nombre:C:40 plaza:N:6:0 cod_2000:C:10 cod_prof:C:2 cod_cond:C:2 fecha_ing:D fecha_baja:D"},
        {"cie10", "codigo:C:5 descrip:C:150 tcie:C:1 estado:C:1 sexo:C:1 E_min:C:3 Te_min:C:1 E_max:C:3 Te_max:C:1"},
        {"ups", "codups:C:6 desups:C:40 desupsesp:C:60 estado:N:1:0 sexo:C:1 E_min:C:3 Te_min:C:1 E_max:C:3 Te_max:C:1 tablaz:C:6"},
        {"motivos", "ma_codigo:C:2 ma_descrip:C:50 ma_estado:C:1"},
        {"destinos", "de_codigo:C:2 de_descrip:C:50 de_estado:C:1"},
        {"prioridad", "prioridad:C:1 des_pri:C:50"},
        {"form_ing", "form_ing:C:1 des_form:C:50"},
    };
    std::vector<dbf::Field> out;
    // An unknown table name throws std::out_of_range here, so a new catalogue needs its entry in
    // the map first.
    std::istringstream in(layouts.at(table));
    for (std::string col; in >> col;) {
        std::vector<std::string> p;
        std::istringstream parts(col);
        // "estado:N:1:0" becomes the four parts estado, N, 1 and 0.
        for (std::string x; std::getline(parts, x, ':');) p.push_back(x);
        // The letter decides how many parts are read: C needs a length, N a length and decimals, D
        // nothing more. Other letters end up as a date and time column, so a mistyped letter is
        // not reported.
        const char type = p[1][0];
        if (type == 'C') out.push_back(dbf::Field::character(p[0], std::stoi(p[2])));
        else if (type == 'N') out.push_back(dbf::Field::numeric(p[0], std::stoi(p[2]), std::stoi(p[3])));
        else if (type == 'D') out.push_back(dbf::Field::date(p[0]));
        else out.push_back(dbf::Field::dateTime(p[0]));
    }
    return out;
}

// Writes rows into a table of the installation's layout: the columns named, in order.
inline void write(const std::string& dataDir, const std::string& name, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
    // The name is appended directly to the folder, so dataDir must end with a separator. With no
    // columns and no rows, the call just creates an empty table.
    dbf::Table t = dbf::Table::create(dataDir + name + ".dbf", fields(name));
    for (const auto& row : rows) {
        // Columns that the caller does not name stay blank, which lets the catalogues below fill
        // just what the tests need.
        dbf::Record r = t.blankRecord();
        // Values are matched to columns by position, so each row needs at least as many values as
        // there are columns.
        for (size_t i = 0; i < columns.size(); ++i) {
            const dbf::Field& f = t.field(columns[i]);
            // An empty text becomes 0 because std::stod throws on it.
            if (f.type == dbf::FieldType::Numeric) r[columns[i]] = row[i].empty() ? 0.0 : std::stod(row[i]);
            else if (f.type == dbf::FieldType::Date) r[columns[i]] = *core::parseDate(row[i]);
            else r[columns[i]] = row[i];
        }
        t.append(r);
    }
}

// ctx is declared after dir and ui, so it is destroyed before the folder object and the dialogs it
// was given.
struct Root {
    TestDir dir;
    core::ScriptedDialogs ui;
    std::unique_ptr<core::Context> ctx;
    registration::DischargeState state;

    Root() {
        // The slash is added because paths are built by plain concatenation.
        core::Folders f = core::Folders::fromRoot(dir.path.string() + "/");
        std::filesystem::create_directories(f.data);
        const std::string d = f.data;
        write(d, "egresos", {}, {});
        write(d, "emergencias", {}, {});
        // Code 09 is the one inactive reason, for checks that must leave inactive entries out.
        write(d, "motivos", {"ma_codigo", "ma_descrip", "ma_estado"},
              {{"01", "ACCIDENTE COMUN", "1"}, {"02", "ACCIDENTE DE TRABAJO", "1"}, {"03", "ACCIDENTE DE TRANSITO", "1"},
               {"04", "AGRESION", "1"}, {"05", "LESION AUTOINFLIGIDA", "1"}, {"06", "FENOMENO NATURAL", "1"},
               {"07", "ENFERMEDAD", "1"}, {"08", "INTOXICACION", "1"}, {"09", "RETIRADO", "0"},
               {"10", "EMERGENCIA OBSTETRICA", "1"}, {"11", "OTRO MOTIVO", "1"}});
        write(d, "destinos", {"de_codigo", "de_descrip", "de_estado"},
              {{"01", "DOMICILIO", "1"}, {"02", "HOSPITALIZACION", "1"}, {"03", "REFERENCIA", "1"},
               {"04", "FUGA", "1"}, {"05", "FALLECIMIENTO", "1"}});
        write(d, "prioridad", {"prioridad", "des_pri"}, {{"1", "PRIORIDAD I"}, {"2", "PRIORIDAD II"}, {"3", "PRIORIDAD III"}});
        write(d, "form_ing", {"form_ing", "des_form"}, {{"1", "PROPIOS MEDIOS"}, {"2", "AMBULANCIA"}});
        write(d, "ambito", {"ambito", "desamb"}, {{"1", "ESTABLECIMIENTO"}, {"2", "MICRORED"}});
        write(d, "disa", {"cod_disa", "desc_disa"}, {{"34", "LIMA CIUDAD"}});
        write(d, "red", {"cod_disa", "cod_red", "desc_red"}, {{"34", "01", "RED UNO"}});
        write(d, "microred", {"cod_disa", "cod_red", "cod_mic", "desc_mic"}, {{"34", "01", "02", "MICRORED DOS"}});
        // The first establishment is the one installed; its location 15, 01, 01 is what a saved
        // discharge must carry as e_ubig 150101. The second shares its micro-network, the third is
        // in micro-network 09.
        write(d, "kabmesta",
              {"estcests", "esttdscl", "estccat", "estcdisa", "estcred", "estcmicred", "estcdpto", "estcprov", "estcdist"},
              {{"0000005954", "HOSPITAL UNO", "II-1", "34", "01", "02", "15", "01", "01"},
               {"0000000002", "PUESTO", "I-1", "34", "01", "02", "15", "01", "02"},
               {"0000001234", "HOSPITAL DESTINO", "II-2", "34", "01", "09", "15", "01", "03"}});
        // Types 0 and 9 stand for a patient without a document; the form locks the number for type
        // 0.
        write(d, "tipodoc", {"cod_doc", "des_doc"}, {{"0", "SIN DOCUMENTO"}, {"1", "DNI"}, {"2", "CARNE"}, {"3", "PASAPORTE"}, {"9", "NO SABE"}});
        write(d, "tipoedad", {"ed_codigo", "ed_descrip"}, {{"1", "AÑOS"}, {"2", "MESES"}, {"3", "DIAS"}, {"4", "HORAS"}, {"9", "IGNORADO"}});
        write(d, "cond_egre", {"cod_cond", "des_cond"},
              {{"1", "VIVO"}, {"2", "FALLECIDO"}, {"3", "REFERIDO"}, {"4", "FUGA"}, {"5", "MUERTO"}});
        // One code has a single character and one entry is inactive, so both the width and the
        // state of a code come into play.
        write(d, "financia", {"financia", "desfina", "estado"}, {{"1", "SIS", "1"}, {"02", "ESSALUD", "1"}, {"03", "OTRO", "0"}});
        write(d, "gprofparto", {"gpfcod", "gpfdes", "estado"}, {{"2", "OBSTETRA", "1"}, {"1", "MEDICO", "1"}});
        // grupo separates the lists: E1 is chosen as the stage and R as the treatment. The TO rows
        // are written against their nro_orden, Q with 2 before R with 1, so file order and list
        // order differ.
        write(d, "oncologico", {"grupo", "codigo", "descrip", "estado", "nro_orden"},
              {{"E", "E1", "ESTADIO I", "A", "1"}, {"T", "T1", "T1", "A", "1"}, {"TO", "Q", "QUIRURGICO", "A", "2"},
               {"TO", "R", "RADIOTERAPIA", "A", "1"}});
        write(d, "etnias", {"codetni", "desetni"}, {{"80", "MESTIZO"}, {"01", "ASHANINKA"}});
        // Districts 01 and 03 exist but 02, where the second establishment lies, does not. A good
        // discharge uses 150103 so that the patient's district differs from the establishment's.
        write(d, "dist", {"cod_dpto", "cod_prov", "cod_dist", "desc_dist", "desc_prov", "ubigeo"},
              {{"15", "01", "01", "LIMA", "LIMA", "150101"}, {"15", "01", "03", "ATE", "LIMA", "150103"}});
        // The last two digits of the code are the college: the code ending in 03 is refused as
        // responsible physician although it belongs to the establishment. The last row belongs to
        // another establishment.
        write(d, "medicos", {"codpsal", "nombre", "cod_2000"},
              {{"14567890101", "PEREZ JUAN", "0000005954"}, {"14567890103", "ENFERMERA ANA", "0000005954"},
               {"14567890206", "OBSTETRA LUZ", "0000005954"},
               {"19999999901", "OTRO LUGAR", "0000000002"}});
        // tcie separates diagnoses (1), external causes (2) and procedures (3). sexo limits a code
        // to men (1) or women (2). Each age limit goes with its own unit from tipoedad: P07 runs
        // from 0 to 28 days, O80 from 10 to 55 years. Empty limits mean no restriction, and Z001
        // is inactive.
        write(d, "cie10", {"codigo", "descrip", "tcie", "estado", "sexo", "E_min", "Te_min", "E_max", "Te_max"},
              {{"A09", "DIARREA", "1", "A", "", "", "", "", ""},
               {"J18", "NEUMONIA", "1", "A", "", "", "", "", ""},
               {"N40", "HIPERPLASIA DE PROSTATA", "1", "A", "1", "", "", "", ""},
               {"P07", "PREMATURO", "1", "A", "", "0", "3", "28", "3"},
               {"C50", "TUMOR DE MAMA", "1", "A", "", "", "", "", ""},
               {"O80", "PARTO UNICO", "1", "A", "2", "10", "1", "55", "1"},
               {"O84", "PARTO MULTIPLE", "1", "A", "2", "10", "1", "55", "1"},
               {"S72", "FRACTURA DE FEMUR", "1", "A", "", "", "", "", ""},
               {"W01", "CAIDA", "2", "A", "", "", "", "", ""},
               {"X00", "FUEGO", "2", "A", "", "", "", "", ""},
               {"V01", "PEATON", "2", "A", "", "", "", "", ""},
               {"V99", "TRANSPORTE", "2", "A", "", "", "", "", ""},
               {"X44", "ENVENENAMIENTO", "2", "A", "", "", "", "", ""},
               {"Y15", "ALCOHOL", "2", "A", "", "", "", "", ""},
               {"Z001", "INACTIVO", "1", "I", "", "", "", "", ""},
               {"99203", "CONSULTA", "3", "A", "", "", "", "", ""},
               {"59400", "ATENCION PARTO", "3", "A", "2", "", "", "", ""}});
        // The two paediatric services run from 0 days to 14 years, so the lower and upper limits
        // use different units. The 2301 to 2303 services are emergency ones, which the discharge
        // form does not accept.
        write(d, "ups", {"codups", "desupsesp", "estado", "sexo", "E_min", "Te_min", "E_max", "Te_max"},
              {{"240100", "MEDICINA", "1", "", "", "", "", ""},
               {"250200", "PEDIATRIA", "1", "", "0", "3", "14", "1"},
               {"230100", "EMERGENCIA", "1", "", "", "", "", ""},
               {"240900", "GINECOLOGIA", "1", "2", "", "", "", ""},
               {"230200", "EMERGENCIA GINECOLOGICA", "1", "2", "", "", "", ""},
               {"230300", "EMERGENCIA PEDIATRICA", "1", "", "0", "3", "14", "1"}});
        // Built after the tables are written, so whatever the context opens already exists.
        ctx = std::make_unique<core::Context>(f, ui);
        core::Session& s = ctx->session;
        // Scope 1 is the establishment; tests that need a wider scope change it before opening a
        // form or a finder.
        s.g_s_ambito = "1";
        // The working year follows the clock because the form compares it with the year of
        // discharge, and the good discharge below ends today.
        s.g_n_periodo = core::today().year;
        s.g_ccod_disa = "34";
        s.g_ccod_red = "01";
        s.g_ccod_mred = "02";
        // The finder tests set g_crenipress_activo themselves; here just the installed
        // establishment is given.
        s.g_crenipress = "0000005954";
    }

    std::string data() const { return ctx->folders.data; }
};

// A discharge that passes every check, typed into a form in new mode.
inline void typeGood(registration::DischargeForm& f) {
    const std::string today = core::formatDate(core::today());
    // Three days of stay: above zero, so a newborn of 0 days fails the stay check, and short
    // enough not to trigger the question about long stays.
    const std::string before = core::formatDate(core::addDays(core::today(), -3));
    // Typed in small letters on purpose; the key filter turns it into HC123, which is what the
    // tests look for.
    f.type("numhc", "hc123");
    // The type goes before the number because choosing it can empty the number, as type 0 does.
    f.choose("tipodoc", "1");
    f.type("doc_iden", "45678901");
    f.type("etnia", "80");
    // Typing a code does not look it up; Enter does, and fills in the description. The codes below
    // are confirmed in the same way.
    f.enter("etnia");
    f.choose("financia", "02");
    f.type("apell", "QUISPE MAMANI");
    f.type("nomb", "ROSA");
    f.choose("sexo", "2");
    f.type("edad", "30");
    f.choose("tipoedad", "1");
    // The save splits this into 15, 01 and 03.
    f.type("ubigeo", "150103");
    f.enter("ubigeo");
    f.type("fecing", before);
    f.leave("fecing");
    f.type("fecegr", today);
    f.leave("fecegr");
    f.choose("condicion", "1");
    f.type("coddiag1", "A09");
    f.enter("coddiag1");
    f.type("ups", "240100");
    f.enter("ups");
    f.type("codpsal", "14567890101");
    f.enter("codpsal");
}

}  // namespace fixture

namespace fixture {

// `egresos` as it was before the schema upgrade dropped the attending professional.
inline void olderEgresos(const Root& r) {
    // Puts an empty table with the 49 older columns under the name of the one that Root created
    // with 48.
    dbf::Table::create(r.data() + "egresos.dbf", core::layouts::egresosOlder().fields());
}

}  // namespace fixture

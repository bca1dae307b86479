// A small root for the unit-row and set-query report tests: the demo root's tables and
// templates, with a master of nine establishments in two directorates and two
// departments, their name tables, services and districts, and the records each test
// gives.
//
//   establishment     name                       cat    type ins  disa red mred  dpto prov dist
//   0000000011        HOSPITAL ONCE              II-1   01   01   23   01  01    15   01   42
//   0000000012        HOSPITAL DOCE              II-2   02   01   23   01  01    15   01   33
//   0000000021        CENTRO VEINTIUNO           I-3    03   01   23   01  02    15   01   08
//   0000000025        INSTITUTO VEINTICINCO      II-E   04   01   23   01  02    15   01   08
//   0000000031        HOSPITAL TREINTAIUNO       III-1  04   01   23   02  01    15   02   01
//   0000000032        HOSPITAL TREINTAIDOS       I-4    01   02   23   02  02    15   02   01
//   0000000033        HOSPITAL SIN REGISTROS     II-1   01   01   23   02  02    15   02   02
//   0000000041        HOSPITAL CALLAO            III-E  01   01   24   01  01    07   01   01
//   0000000042        CENTRO CALLAO              I-3    03   01   24   01  01    07   01   01
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"
#include "tools/demo/builder.h"
#include "tools/demo/schema.h"

namespace reports::test {

// One record; the fields that a test does not give keep these values.
struct Rec {
    // The default establishment, date and place fit together: the day lies inside the session's
    // March 2016 period, and the establishment stands in district 150142 of the master.
    std::string renipress = "0000000011";
    std::string fecegr = "15-03-2016";
    std::string sexo = "2";
    double edad = 25;
    std::string tipoedad = "1";
    std::array<std::string, 4> dx{};
    std::array<std::string, 4> cpt{};
    std::array<std::string, 4> tipdiag{};   // emergencies only
    std::string prof_parto{};
    std::string fecparto{};
    double rnvivo = 0, rnmuerto = 0;
    bool nullBirths = false;   // `rnvivo` and `rnmuerto` null
    std::string ups = "240100";
    double totalest = 1;
    // Stored in `ubigeo` for discharges and in `ubig_resha` for emergencies.
    std::string ubigeo = "150142";
    std::string numhc{};       // "HC" and the record's number when empty
    std::string apell = "PEREZ", nomb = "ANA";
    std::string doc_iden = "100000001";
    std::string financia = "02";
    // These are not derived from `renipress`. A test that sets only `renipress` to "0000000041"
    // still gets a record with directorate 23, although the master puts that establishment in 24.
    std::string cod_disa = "23", cod_red = "01", cod_mred = "01", e_ubig = "150142";
};

// The member order matters: `root` is made from `dir`, and `ctx` is built from both `root` and
// `ui`, so each must be declared after what it uses.
struct UnitRoot {
    TestDir dir;
    std::string root = dir.file("vak");
    core::ScriptedDialogs ui;
    core::Context ctx;

    // The demo root is built while `ctx` is being initialised, so its folders and tables exist
    // before the body overwrites some of them.
    UnitRoot() : ctx(make(root), ui) {
        replace("kabmesta",
                {{"0000000011", "HOSPITAL ONCE", "II-1", "01", "01", "23", "01", "01", "15", "01", "42"},
                 {"0000000012", "HOSPITAL DOCE", "II-2", "02", "01", "23", "01", "01", "15", "01", "33"},
                 {"0000000021", "CENTRO VEINTIUNO", "I-3", "03", "01", "23", "01", "02", "15", "01", "08"},
                 {"0000000025", "INSTITUTO VEINTICINCO", "II-E", "04", "01", "23", "01", "02", "15", "01", "08"},
                 {"0000000031", "HOSPITAL TREINTAIUNO", "III-1", "04", "01", "23", "02", "01", "15", "02", "01"},
                 {"0000000032", "HOSPITAL TREINTAIDOS", "I-4", "01", "02", "23", "02", "02", "15", "02", "01"},
                 {"0000000033", "HOSPITAL SIN REGISTROS", "II-1", "01", "01", "23", "02", "02", "15", "02", "02"},
                 {"0000000041", "HOSPITAL CALLAO", "III-E", "01", "01", "24", "01", "01", "07", "01", "01"},
                 {"0000000042", "CENTRO CALLAO", "I-3", "03", "01", "24", "01", "01", "07", "01", "01"}},
                {"estcests", "esttdscl", "estccat", "estctests", "estcins", "estcdisa", "estcred", "estcmicred",
                 "estcdpto", "estcprov", "estcdist"});
        replace("disa", {{"23", "DISA LIMA SUR"}, {"24", "DISA CALLAO"}}, {"cod_disa", "desc_disa"});
        replace("red", {{"23", "01", "RED UNO"}, {"23", "02", "RED DOS"}, {"24", "01", "RED CALLAO"}},
                {"cod_disa", "cod_red", "desc_red"});
        replace("microred",
                {{"23", "01", "01", "MR UNO UNO"}, {"23", "01", "02", "MR UNO DOS"}, {"23", "02", "01", "MR DOS UNO"},
                 {"23", "02", "02", "MR DOS DOS"}, {"24", "01", "01", "MR CALLAO"}},
                {"cod_disa", "cod_red", "cod_mic", "desc_mic"});
        replace("dpto", {{"15", "LIMA"}, {"07", "CALLAO"}}, {"cod_dpto", "desc_dpto"});
        replace("prov", {{"15", "01", "LIMA"}, {"15", "02", "BARRANCA"}, {"07", "01", "CALLAO"}},
                {"cod_dpto", "cod_prov", "desc_prov"});
        // The province name comes before the department name in these rows, and `ubigeo` is the
        // three codes joined: 15, 01 and 42 give 150142.
        replace("dist",
                {{"15", "01", "42", "VILLA EL SALVADOR", "LIMA", "LIMA", "150142"},
                 {"15", "01", "33", "SAN JUAN DE MIRAFLORES", "LIMA", "LIMA", "150133"},
                 {"15", "01", "08", "CHORRILLOS", "LIMA", "LIMA", "150108"},
                 {"15", "02", "01", "BARRANCA", "BARRANCA", "LIMA", "150201"},
                 {"15", "02", "02", "PARAMONGA", "BARRANCA", "LIMA", "150202"},
                 {"07", "01", "01", "CALLAO", "CALLAO", "CALLAO", "070101"}},
                {"cod_dpto", "cod_prov", "cod_dist", "desc_dist", "desc_prov", "desc_dpto", "ubigeo"});
        // The last row gives two values for three columns, so its `desupsesp` keeps what a blank
        // record holds.
        replace("ups",
                {{"240100", "HOSPITALIZACION", "MEDICINA GENERAL"}, {"240600", "HOSPITALIZACION", "CIRUGIA GENERAL"},
                 {"250601", "HOSPITALIZACION", "GINECOLOGIA"}},
                {"codups", "desups", "desupsesp"});
        // Both record tables start empty, so a report counts nothing from the demo data and a test
        // sees only the records it gives.
        records("egresos", {});
        records("emergencias", {});

        core::Session& s = ctx.session;
        // The period covers the whole of March 2016, and level 5 with breakdown "A" is the
        // starting scope. `scope` later changes the level, the codes and in most cases the
        // breakdown; the period, `g_s_ambito` and `_centinombre` stay as set here.
        s.vm._vmfechaini = {2016, 3, 1};
        s.vm._vmfechafin = {2016, 3, 31};
        s.vm._vmnivel = 5;
        s._cnivelactual = "A";
        s.g_s_ambito = "5";
        s._cperiodo = "01-31 MARZO 2016";
        s._centinombre = "- - -";
    }

    // Static because it runs in the constructor's initialiser list, before `ctx` exists.
    static core::Folders make(const std::string& root) {
        demo::buildDemoRoot(root);
        return core::Folders::fromRoot(root);
    }

    // A table of the demo layout with only these rows, the given columns filled in order.
    void replace(const std::string& name, const std::vector<std::vector<std::string>>& rows,
                 const std::vector<std::string>& columns) {
        // The name must be a table of the demo schema, whose definition supplies both the fields
        // and the format.
        const demo::TableDef* def = demo::findTable(demo::demoSchema(), name);
        // The name is joined straight onto the data folder, so that path has to end with its
        // separator.
        dbf::Table t = dbf::Table::create(ctx.folders.data + name + ".dbf", def->fields, def->format);
        for (const auto& row : rows) {
            dbf::Record r = t.blankRecord();
            // A row may be shorter than the column list, and its remaining fields stay blank, but
            // it must never be longer.
            for (size_t i = 0; i < row.size(); ++i) r[columns[i]] = row[i];
            t.append(r);
        }
    }

    // The record table (`egresos` or `emergencias`) with only these records.
    void records(const std::string& table, const std::vector<Rec>& recs) {
        const demo::TableDef* def = demo::findTable(demo::demoSchema(), table);
        // Works on a copy, so the schema's own definition is unchanged. The birth counts are made
        // nullable here because `nullBirths` stores nulls in them.
        std::vector<dbf::Field> fields = def->fields;
        for (dbf::Field& f : fields)
            if (f.name == "rnvivo" || f.name == "rnmuerto") f = f.allowNull();
        dbf::Table t = dbf::Table::create(ctx.folders.data + table + ".dbf", fields, def->format);
        const bool discharges = table == "egresos";
        int n = 0;
        std::vector<dbf::Record> rows;
        for (const Rec& c : recs) {
            dbf::Record r = t.blankRecord();
            r["renipress"] = c.renipress;
            // The counter moves only for records without a number of their own: numbers "", "HC9",
            // "" are stored as HC1, HC9, HC2.
            r["numhc"] = c.numhc.empty() ? "HC" + std::to_string(++n) : c.numhc;
            // The text must be a valid date with the day first, as the parsed result is used
            // without a fallback.
            r["fecegr"] = *core::parseDate(c.fecegr);
            r["sexo"] = c.sexo;
            r["edad"] = c.edad;
            r["tipoedad"] = c.tipoedad;
            r["apell"] = c.apell;
            r["nomb"] = c.nomb;
            r["doc_iden"] = c.doc_iden;
            r["financia"] = c.financia;
            r["cod_disa"] = c.cod_disa;
            r["cod_red"] = c.cod_red;
            r["cod_mred"] = c.cod_mred;
            r["e_ubig"] = c.e_ubig;
            r["ups"] = c.ups;
            r["totalest"] = c.totalest;
            r[discharges ? "ubigeo" : "ubig_resha"] = c.ubigeo;
            // The arrays count from 0 and the columns from 1, so `dx[0]` goes to `coddiag1` and
            // `cpt[3]` to `codcpt4`.
            for (size_t k = 0; k < 4; ++k) {
                r["coddiag" + std::to_string(k + 1)] = c.dx[k];
                r["codcpt" + std::to_string(k + 1)] = c.cpt[k];
            }
            if (!discharges)
                for (size_t k = 0; k < 4; ++k) r["tipdiag" + std::to_string(k + 1)] = c.tipdiag[k];
            // For emergencies the birth values of a record are ignored, just as `tipdiag` is for
            // discharges.
            if (discharges) {
                r["prof_parto"] = c.prof_parto;
                // An empty text leaves the date blank instead of being parsed.
                if (!c.fecparto.empty()) r["fecparto"] = *core::parseDate(c.fecparto);
                // `nullBirths` wins over any counts given. Both branches are wrapped in Value
                // because a conditional needs one common type.
                r["rnvivo"] = c.nullBirths ? dbf::Value(dbf::Null{}) : dbf::Value(c.rnvivo);
                r["rnmuerto"] = c.nullBirths ? dbf::Value(dbf::Null{}) : dbf::Value(c.rnmuerto);
            }
            rows.push_back(std::move(r));
        }
        t.appendAll(rows);
    }

    // The files of a folder under the root.
    std::vector<std::filesystem::path> files(const std::string& folder) const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty list instead of an
        // exception, so an empty result does not prove that the folder exists. Subfolders are not
        // entered, and the order is unspecified.
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(root) / folder, ec))
            out.push_back(e.path());
        return out;
    }

    void scope(int level, const std::string& a = "", const std::string& b = "", const std::string& c = "",
               const std::string& estab = "");
};

// The scope: level and codes as the criteria decode them (administrative codes below
// level 5, geographic ones above).
inline void setScope(core::Session& s, int level, const std::string& a = "", const std::string& b = "",
                     const std::string& c = "", const std::string& estab = "") {
    s.vm._vmnivel = level;
    // All seven codes are cleared first, so that none from an earlier scope restricts the new one.
    s._cdisa = s._cred = s._cmred = s._ccodestab = s._cdpto = s._cprov = s._cdist = "";
    // `a`, `b` and `c` are department, province and district here, and `estab` is ignored. For
    // example, level 7 with "15", "02" selects province 02 of department 15.
    if (level >= 6) {
        s._cdpto = a;
        s._cprov = b;
        s._cdist = c;
        // The breakdown follows the level in both branches. Level 5 takes neither and keeps the
        // earlier value, so a caller that wants the country by departments sets "G" itself after
        // the call.
        s._cnivelactual = "G";
    } else if (level != 5) {
        // Here the same arguments are directorate, network and micro-network. Level 2 with "23",
        // "01", "02" selects one micro-network, while level 1 also needs `estab`.
        s._cdisa = a;
        s._cred = b;
        s._cmred = c;
        s._ccodestab = estab;
        s._cnivelactual = "A";
    }
}

// Defined outside the class because it calls `setScope`, which is declared only after it.
inline void UnitRoot::scope(int level, const std::string& a, const std::string& b, const std::string& c,
                            const std::string& estab) {
    setScope(ctx.session, level, a, b, c, estab);
}

}  // namespace reports::test

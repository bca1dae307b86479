// A small installation root for the maintenance tests: the record tables with their
// columns, the establishment master, the hierarchy and geographic tables, catalogues.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

namespace maint_test {

// "name C 10, edad N 3, fecing D, fechareg T" -> fields.
inline std::vector<dbf::Field> fields(const std::string& layout) {
    // Splits at the commas, then reads blank-separated words from each item, so the blank after a
    // comma does no harm. "edad N 3" gives a numeric field of width 3. "fecing D" has no third
    // word: the read into len fails and leaves 0, which the D and T cases do not use. Columns come
    // out in the order of the text.
    std::vector<dbf::Field> out;
    std::stringstream in(layout);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::stringstream one(item);
        std::string name, type;
        int len = 0;
        one >> name >> type >> len;
        // A type letter other than these four matches no case and adds no column, without a
        // message.
        switch (type[0]) {
        case 'C': out.push_back(dbf::Field::character(name, len)); break;
        case 'N': out.push_back(dbf::Field::numeric(name, len)); break;
        case 'D': out.push_back(dbf::Field::date(name)); break;
        case 'T': out.push_back(dbf::Field::dateTime(name)); break;
        }
    }
    return out;
}

// Adjacent literals join into one string, so each line but the last must end in its comma. The
// order counts: the listing test reads numhc at index 8. The width N 4 of totalest limits the stay
// that a corrected row can hold.
inline const char* kEgresos =
    "renipress C 10, e_ubig C 6, e_cdpto C 2, e_cprov C 2, e_cdist C 2, cod_disa C 2, cod_red C 2, cod_mred C 2,"
    "numhc C 15, nomb C 50, apell C 50, doc_iden C 11, etnia C 2, sexo C 1, edad N 3, tipoedad C 1, ubigeo C 6,"
    "cdpto C 2, cprov C 2, cdist C 2, fecing D, fecegr D, totalest N 4, ups C 6, condicion C 1, financia C 2,"
    "coddiag1 C 5, coddiag2 C 5, coddiag3 C 5, coddiag4 C 5, cemorb1 C 5, cemorb2 C 5, codcpt1 C 5, codcpt2 C 5,"
    "codcpt3 C 5, codcpt4 C 5, estadio C 3, valor_t C 3, valor_n C 3, valor_m C 3, tratamien C 3, prof_parto C 1,"
    "fecparto D, rnvivo N 1, rnmuerto N 1, codpsal C 11, fechareg T, estado N 1";

// Has 57 columns against the 48 of the discharges. There are no cemorb columns and no split
// location parts such as cdpto or e_cdpto here.
inline const char* kEmergencias =
    "renipress C 10, e_ubig C 6, cod_disa C 2, cod_red C 2, cod_mred C 2, fecate D, horate C 5, numhc C 15,"
    "doc_iden C 11, etnia C 2, financia C 2, sexo C 1, edad N 3, tipoedad C 1, nomb C 50, apell C 50, direcc C 100,"
    "ubig_resha C 6, ubig_proce C 6, acompana C 50, adoc_iden C 11, motaten C 2, sitocurren C 6, ups C 6,"
    "coddiag1 C 5, tipdiag1 C 1, coddiag2 C 5, tipdiag2 C 1, coddiag3 C 5, tipdiag3 C 1, coddiag4 C 5,"
    "tipdiag4 C 1, codcpt1 C 5, codcpt2 C 5, codcpt3 C 5, codcpt4 C 5, condicion C 1, fecegr D, horegr C 5,"
    "destino C 2, des_eess C 10, des_ups C 6, codpsal C 11, observ N 1, ofecing D, ohoring C 5, ofecegr D,"
    "ohoregr C 5, totalest N 4, ocama C 10, ocodpsal C 11, ocoddiag1 C 5, ocoddiag2 C 5, fechareg T, estado N 1,"
    "prioridad C 1, form_ing C 1";

// The revision tests mostly create this master without rows. The table must still exist, because
// the pass runs no code rule when it cannot read it.
inline const char* kKabmesta =
    "estcests C 10, esttdscl C 80, estcdisa C 2, estdisa C 50, estcred C 2, estred C 70, estcmicred C 2,"
    "estmred C 50, estcdpto C 2, estcprov C 2, estcdist C 2";

using Row = std::map<std::string, dbf::Value>;

// Starts from a blank record, so a test names just the columns it cares about. Rows are appended
// in the order given, and the duplicate tests compare positions that depend on it.
inline void addRows(dbf::Table& t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        dbf::Record rec = t.blankRecord();
        for (const auto& [k, v] : r) rec[k] = v;
        t.append(rec);
    }
}

// A root folder with its data and trama folders; tables are made by the test.
struct Root {
    // ctx is built from dir and ui, so both must stay declared above it.
    TestDir dir;
    core::ScriptedDialogs ui;
    core::Context ctx;

    Root() : ctx(makeFolders(dir), ui) {}
    // With other dialogs than the recording script.
    explicit Root(core::Dialogs& dialogs) : ctx(makeFolders(dir), dialogs) {}

    // Static, because it runs in the initializer list before ctx exists. The folders must be there
    // first: tables go into Data and the duplicate listings into the trama folders.
    static core::Folders makeFolders(const TestDir& d) {
        for (const char* f : {"Data", "interfa/egresos/trama", "interfa/emergencia/trama"})
            std::filesystem::create_directories(d.path / f);
        return core::Folders::fromRoot(d.path.string());
    }

    // The name is appended without a separator, so folders.data has to end in one.
    std::string data(const std::string& file) const { return ctx.folders.data + file; }

    // Returns the table still open, for tests that go on writing to it. Close it before a revision
    // pass, which does not rewrite a table that is open elsewhere; make() closes it at once.
    dbf::Table table(const std::string& name, const std::string& layout, const std::vector<Row>& rows = {}) {
        dbf::Table t = dbf::Table::create(data(name + ".dbf"), fields(layout));
        addRows(t, rows);
        return t;
    }
    void make(const std::string& name, const std::string& layout, const std::vector<Row>& rows = {}) {
        table(name, layout, rows).close();
    }
    std::vector<dbf::Record> rows(const std::string& name) {
        return dbf::Table::open(data(name + ".dbf"), dbf::Access::ReadOnly).readAll();
    }
};

// The catalogues the index entries need, one key column each (and a row or two).
inline void catalogues(Root& root) {
    // kabmesta is not among these tables, so a test that needs the master makes it itself.
    root.make("capitulo", "cod_cap C 2", {{{"cod_cap", "01"}}});
    root.make("grupo", "cod_gru C 7");
    root.make("categori", "cod_cat C 3");
    root.make("cie10", "codigo C 5", {{{"codigo", "A090"}}});
    root.make("ups", "codups C 6");
    root.make("financia", "financia C 2");
    root.make("etnias_grp", "codgen C 2");
    root.make("etnias", "codetni C 2");
    root.make("profesio", "cod_prof C 2");
    // Stored as 2 and then 1, so the file order differs from the key order.
    root.make("etareo", "eta_cod N 2", {{{"eta_cod", 2}}, {{"eta_cod", 1}}});
    root.make("medicos", "codpsal C 11");
    root.make("config", "cf_ambito C 1, cf_periodo N 4", {{{"cf_ambito", "1"}, {"cf_periodo", 2016}}});
    root.make("disa", "cod_disa C 2, desc_disa C 60", {{{"cod_disa", "99"}, {"desc_disa", "VIEJA"}}});
    root.make("red", "cod_disa C 2, cod_red C 2, desc_red C 70, desc_disa C 60");
    root.make("microred", "cod_disa C 2, cod_red C 2, cod_mic C 2, desc_disa C 60, desc_red C 70, desc_mic C 50");
    root.make("dpto", "cod_dpto C 2, desc_dpto C 30", {{{"cod_dpto", "15"}, {"desc_dpto", "LIMA"}}});
    // The first row says OTRO where dpto has LIMA for code 15, and the second refers to a code 77
    // that dpto does not hold.
    root.make("prov", "cod_dpto C 2, cod_prov C 2, desc_prov C 40, desc_dpto C 30",
              {{{"cod_dpto", "15"}, {"cod_prov", "01"}, {"desc_prov", "LIMA"}, {"desc_dpto", "OTRO"}},
               {{"cod_dpto", "77"}, {"cod_prov", "01"}, {"desc_prov", "SIN DEPARTAMENTO"}, {"desc_dpto", "X"}}});
    root.make("dist", "cod_dpto C 2, cod_prov C 2, cod_dist C 2, desc_dist C 40, desc_prov C 40, desc_dpto C 30",
              {{{"cod_dpto", "15"}, {"cod_prov", "01"}, {"cod_dist", "01"}, {"desc_dist", "LIMA"}}});
    root.make("egresos", maint_test::kEgresos);
    root.make("emergencias", maint_test::kEmergencias);
}

// Rows of a csv file (no quoted line breaks in what the tests write).
inline std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::string field;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            // The doubled quote has to be tested before the single one, or it would close the
            // field. The line a,"b,c","d""e" gives the fields a, then b,c and then d"e.
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') field += c, ++i;
            else if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) row.push_back(field), field.clear();
            else field += c;
        }
        // The last field has no comma after it, so it is added here. An empty line therefore gives
        // a row with one empty field.
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace maint_test

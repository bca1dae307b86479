// A small root for the report tests: the demo templates in Plantillas, a master of two
// establishments, the four CIE-10 catalogues and fifteen discharges and emergency
// attentions, fourteen of them in March 2016.
//
// The catalogues: A010 and A011 (category A01), A090 and A099 (A09), all in group
// A00-A09 of chapter 01; J189 (J18, group J09-J18) and J200 (J20, group J20-J22), of
// chapter 10; K359, whose category K35 has a group missing from `grupo`; X999, whose
// category X99 is missing. Z000 is no code of `cie10`.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"
#include "tools/demo/templates.h"

namespace reports::test {

using dbf::Field;

// One record: sex, age, age type, then code and diagnosis type of each of its four
// slots ("" empty; type "~" stands for a null type).
struct Mention {
    std::string code, type;
};
struct Case {
    std::string sexo;
    double edad;
    std::string tipoedad;
    std::vector<Mention> dx;
    std::string fecegr = "15-03-2016";
    std::string renipress = "0000000001";
};

// R1..R15; R10 lies outside March. `emergencies` gives the emergency attentions'
// slots and types, where R14 names A011 instead of A010.
inline std::vector<Case> cases(bool emergencies) {
    std::vector<Case> c = {
        {"1", 11, "1", {{"A090", "D"}}},
        {"1", 12, "1", {{"A090", "P"}, {"A099", "D"}}},
        {"1", 59, "1", {{"J189", "D"}, {"K359", "D"}, {"X999", "D"}, {"Z000", "D"}}},
        {"1", 60, "1", {{"J200", "R"}}},
        {"2", 17, "1", {{"J189", "D"}}},
        {"1", 30, "2", {{"A010", "~"}}},
        {"", 40, "1", {{"A090", "D"}}},
        {"3", 40, "1", {{"J189", "P"}}},
        {"2", 40, "9", {{"J200", "D"}}},
        {"1", 40, "1", {{"A090", "D"}}, "01-04-2016"},
        {"2", 0, "1", {{"", ""}, {"J200", "D"}, {"", ""}, {"J200", ""}}},
        {"1", 81, "1", {{"A099", "D"}}},
        {"1", 6, "1", {{"A010", "D"}}},
        {"1", 80, "1", {{emergencies ? "A011" : "A010", "P"}}},
        {"1", 5, "1", {{"J200", "D"}}, "15-03-2016", "0000000002"},
    };
    return c;
}

// 7 March 2016, 10:00 local time: a run that day dates its workbook 03/07/2016.
inline std::chrono::system_clock::time_point march7() {
    std::tm t{};
    t.tm_year = 116;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 10;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

struct MorbidityRoot {
    TestDir dir;
    core::ScriptedDialogs ui;
    core::Context ctx;

    MorbidityRoot() : ctx(make(dir), ui) {
        table("kabmesta", {Field::character("estcests", 10), Field::character("esttdscl", 80), Field::character("estccat", 5)},
              {{"0000000001", "HOSPITAL UNO", "II-1"}, {"0000000002", "HOSPITAL DOS", "II-2"}});
        table("medicos", {Field::character("codpsal", 11), Field::character("cod_prof", 2)}, {});
        table("etnias", {Field::character("codetni", 2), Field::character("codgen", 2)}, {});
        table("capitulo", {Field::character("cod_cap", 2), Field::character("desc_cap", 150)},
              {{"01", "Ciertas enfermedades infecciosas y parasitarias"},
               {"10", "Enfermedades del sistema respiratorio"},
               {"11", "Enfermedades del sistema digestivo"}});
        table("grupo", {Field::character("cod_gru", 7), Field::character("desc_gru", 150), Field::character("cod_cap", 2)},
              {{"A00-A09", "Enfermedades infecciosas intestinales", "01"},
               {"J09-J18", "Influenza [gripe] y neumonía", "10"},
               {"J20-J22", "Otras infecciones agudas de las vías respiratorias inferiores", "10"}});
        table("categori",
              {Field::character("cod_cat", 3), Field::character("desc_cat", 150), Field::character("cod_gru", 7),
               Field::character("cod_cap", 2)},
              {{"A01", "Fiebres tifoidea y paratifoidea", "A00-A09", "01"},
               {"A09", "Diarrea y gastroenteritis de presunto origen infeccioso", "A00-A09", "01"},
               {"J18", "Neumonía, organismo no especificado", "J09-J18", "10"},
               {"J20", "Bronquitis aguda", "J20-J22", "10"},
               {"K35", "Apendicitis aguda", "K35-K38", "11"}});
        table("cie10", {Field::character("codigo", 5), Field::character("descrip", 150), Field::character("tcie", 1)},
              {{"A010", "Fiebre tifoidea", "1"},
               {"A011", "Fiebre paratifoidea A", "1"},
               {"A090", "Otras gastroenteritis y colitis de origen infeccioso", "1"},
               {"A099", "  Gastroenteritis y colitis de origen no especificado  ", "1"},
               {"J189", "Neumonía, no especificada", "1"},
               {"J200", "Bronquitis aguda debida a Mycoplasma pneumoniae", "1"},
               {"K359", "Apendicitis aguda, no especificada", "1"},
               {"X999", "Agresión con objeto cortante", "2"}});
        records("egresos", false);
        records("emergencias", true);
        demo::writeTemplates(ctx.folders.templates);

        core::Session& s = ctx.session;
        s.vm._vmfechaini = {2016, 3, 1};
        s.vm._vmfechafin = {2016, 3, 31};
        s.g_s_ambito = "5";
        s._cperiodo = "Periodo: 01/03/2016 al 31/03/2016";
        s._centinombre = "NACIONAL";
    }

    static core::Folders make(const TestDir& d) {
        for (const char* f : {"Data", "Temp", "Plantillas"}) std::filesystem::create_directories(d.path / f);
        return core::Folders::fromRoot(d.path.string());
    }

    void table(const std::string& name, std::vector<Field> fields, const std::vector<std::vector<std::string>>& rows) {
        dbf::Table t = dbf::Table::create(ctx.folders.data + name + ".dbf", std::move(fields));
        for (const auto& row : rows) {
            dbf::Record r = t.blankRecord();
            for (size_t i = 0; i < row.size(); ++i) r[i] = row[i];
            t.append(r);
        }
    }

    void records(const std::string& name, bool emergencies) {
        std::vector<Field> f = {Field::character("renipress", 10), Field::character("numhc", 15), Field::date("fecegr"),
                                Field::character("sexo", 1), Field::numeric("edad", 3), Field::character("tipoedad", 1)};
        for (int k = 1; k <= 4; ++k) {
            f.push_back(Field::character("coddiag" + std::to_string(k), 5).allowNull());
            if (emergencies) f.push_back(Field::character("tipdiag" + std::to_string(k), 1).allowNull());
        }
        dbf::Table t = dbf::Table::create(ctx.folders.data + name + ".dbf", f);
        int n = 0;
        for (const Case& c : cases(emergencies)) {
            dbf::Record r = t.blankRecord();
            r["renipress"] = c.renipress;
            r["numhc"] = "R" + std::to_string(++n);
            r["fecegr"] = *core::parseDate(c.fecegr);
            r["sexo"] = c.sexo;
            r["edad"] = c.edad;
            r["tipoedad"] = c.tipoedad;
            for (size_t k = 0; k < c.dx.size(); ++k) {
                r["coddiag" + std::to_string(k + 1)] = c.dx[k].code;
                if (emergencies)
                    r["tipdiag" + std::to_string(k + 1)] =
                        c.dx[k].type == "~" ? dbf::Value(dbf::Null{}) : dbf::Value(c.dx[k].type);
            }
            t.append(r);
        }
    }

    // The files of a folder under the root.
    std::vector<std::filesystem::path> files(const std::string& folder) const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.path / folder, ec)) out.push_back(e.path());
        return out;
    }
};

}  // namespace reports::test

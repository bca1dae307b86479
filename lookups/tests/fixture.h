// Small catalogue tables in a fresh root folder, with the columns the installation's
// tables have, and a context over them that answers dialogs from a script.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

namespace fixture {

using dbf::Field;

// The column layouts by table name, built on first use and shared afterwards. Root::table looks
// names up with at(), so a table without an entry here throws std::out_of_range. The widths matter
// to the tests: replies are expected at full stored width, so changing a length here also changes
// the padding they must name.
inline const std::map<std::string, std::vector<Field>>& schemas() {
    static const std::map<std::string, std::vector<Field>> s = {
        {"etnias", {Field::character("codetni", 2), Field::character("desetni", 50), Field::character("codgen", 2)}},
        {"etnias_grp", {Field::character("codgen", 2), Field::character("pertetnia", 50)}},
        {"dist",
         {Field::character("cod_dpto", 2), Field::character("cod_prov", 2), Field::character("cod_dist", 2),
          Field::character("desc_dist", 40), Field::character("desc_prov", 40), Field::character("desc_dpto", 30),
          Field::character("ubigeo", 6)}},
        {"dpto", {Field::character("cod_dpto", 2), Field::character("desc_dpto", 30)}},
        {"prov",
         {Field::character("cod_dpto", 2), Field::character("cod_prov", 2), Field::character("desc_prov", 40),
          Field::character("desc_dpto", 30)}},
        {"cie10",
         {Field::character("codigo", 5), Field::character("descrip", 150), Field::character("tcie", 1),
          Field::character("estado", 1), Field::character("sexo", 1), Field::character("E_min", 3),
          Field::character("Te_min", 1), Field::character("E_max", 3), Field::character("Te_max", 1)}},
        {"ups",
         {Field::character("codups", 6), Field::character("desups", 40), Field::character("desupsesp", 60),
          Field::numeric("estado", 1)}},
        {"kabmesta",
         {Field::character("estcests", 10), Field::character("esttdscl", 80), Field::character("estccat", 5),
          Field::character("estcdisa", 2), Field::character("estdisa", 50), Field::character("estcred", 2),
          Field::character("estred", 70), Field::character("estcmicred", 2), Field::character("estmred", 50)}},
        {"medicos",
         {Field::character("codpsal", 11), Field::character("nombre", 40), Field::numeric("plaza", 6),
          Field::character("cod_2000", 10), Field::character("cod_prof", 2), Field::character("cod_cond", 2),
          Field::date("fecha_ing"), Field::date("fecha_baja")}},
        {"profesio",
         {Field::character("cod_prof", 2), Field::character("desc_prof", 50), Field::character("cod_col", 2),
          Field::numeric("estado", 1)}},
        {"capitulo", {Field::character("cod_cap", 2), Field::character("desc_cap", 150)}},
        {"grupo", {Field::character("cod_gru", 7), Field::character("desc_gru", 150), Field::character("cod_cap", 2)}},
        {"categori",
         {Field::character("cod_cat", 3), Field::character("desc_cat", 150), Field::character("cod_gru", 7),
          Field::character("cod_cap", 2)}},
        {"disa", {Field::character("cod_disa", 2), Field::character("desc_disa", 60)}},
        {"red",
         {Field::character("cod_disa", 2), Field::character("cod_red", 2), Field::character("desc_red", 70),
          Field::character("desc_disa", 60)}},
        {"microred",
         {Field::character("cod_disa", 2), Field::character("cod_red", 2), Field::character("cod_mic", 2),
          Field::character("desc_disa", 60), Field::character("desc_red", 70), Field::character("desc_mic", 50)}},
        {"financia",
         {Field::character("financia", 2), Field::character("desfina", 50), Field::numeric("estado", 1)}},
    };
    return s;
}

// Writes a table: the rows give the named columns in order; the others stay empty.
// Numbers are written as text ("1"), dates as dd-mm-yyyy.
inline void write(const std::string& path, const std::vector<Field>& fields, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
    dbf::Table t = dbf::Table::create(path, fields);
    for (const auto& row : rows) {
        // Starting from a blank record is what leaves the unnamed columns empty, as codgen is in
        // the etnias rows.
        dbf::Record r = t.blankRecord();
        // Stops at the shorter list, so a row may give fewer values than there are columns.
        for (size_t i = 0; i < columns.size() && i < row.size(); ++i) {
            const Field& f = t.field(columns[i]);
            // The column's type decides how the text is converted. Empty text becomes 0 because
            // std::stod throws on it. Date text must be something parseDate accepts, since the
            // result is dereferenced directly; the medicos rows pass "" where there is no leaving
            // date.
            if (f.type == dbf::FieldType::Numeric) r[columns[i]] = row[i].empty() ? 0.0 : std::stod(row[i]);
            else if (f.type == dbf::FieldType::Date) r[columns[i]] = *core::parseDate(row[i]);
            else r[columns[i]] = row[i];
        }
        t.append(r);
    }
}

// One test's installation: its folder, its scripted dialogs and the context over both. The order
// of the members matters. They are built from top to bottom and ctx is made from dir and ui, so
// those two must be declared first; they are then also destroyed after it.
struct Root {
    TestDir dir;
    core::ScriptedDialogs ui;
    core::Context ctx;

    // makeData runs as an argument, so the data folder exists before the Folders are built from
    // the root path.
    Root() : ctx(core::Folders::fromRoot(makeData(dir)), ui) {}

    void table(const std::string& name, const std::vector<std::string>& columns,
               const std::vector<std::vector<std::string>>& rows) {
        // The folder and the name are joined without a separator, so folders.data has to end in
        // one.
        write(ctx.folders.data + name + ".dbf", schemas().at(name), columns, rows);
    }

    // The installation: level, establishment and its hierarchy.
    void configure(const std::string& level, const std::string& estab = "0000006213", const std::string& disa = "23",
                   const std::string& red = "01", const std::string& mred = "02") {
        // Writes the session fields directly, without reading any configuration. The defaults
        // agree with the kabmesta row of 0000006213 in the catalogues: directorate 23, network 01,
        // micro-network 02. A test that passes another establishment should pass its hierarchy
        // too, or the two will disagree.
        ctx.session.g_s_ambito = level;
        // The same year as the fixed date used by the look-up tests.
        ctx.session.g_n_periodo = 2016;
        ctx.session.g_crenipress = estab;
        ctx.session.g_ccod_disa = disa;
        ctx.session.g_ccod_red = red;
        ctx.session.g_ccod_mred = mred;
    }

private:
    // Static because it runs in the constructor's initializer list, before ctx exists; it uses
    // only the directory, which is already built. create_directories does not fail when the folder
    // is already there.
    static std::string makeData(const TestDir& d) {
        std::filesystem::create_directories(d.path / "Data");
        return d.path.string();
    }
};

}  // namespace fixture

// A demo root for the independent readers of what the operator scripts write.
//   trama_sample <root>               builds it with a year of discharges of 2016 and a
//                                     few crafted ones of April
//   trama_sample --plantillas <root>  fills the emergency template from the migrated
//                                     import table and writes both import templates
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "shell/estructura.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"

namespace {

// Pairs are applied in order, so a later one with the same name replaces an earlier one. The rows
// made in build depend on this.
void add(dbf::Table& t, const std::vector<std::pair<std::string, dbf::Value>>& values) {
    dbf::Record r = t.blankRecord();
    for (const auto& [k, v] : values) r[k] = v;
    t.append(r);
}

// Deletes the root and builds it again; nothing that was there survives.
void build(const std::string& root) {
    std::filesystem::remove_all(root);
    demo::buildDemoRoot(root);
    const std::string data = root + "/Data/";
    dbf::Table t = dbf::Table::open(data + "egresos.dbf");
    demo::generateDischarges(t, data, 1500, 2016, 11);
    // The common part of the crafted rows. It is discharged on 6 April 2016, so both fall in April
    // of the generated year.
    const std::vector<std::pair<std::string, dbf::Value>> april = {
        {"renipress", "0000006213"}, {"fecing", dbf::Date{2016, 4, 2}}, {"fecegr", dbf::Date{2016, 4, 6}},
        {"doc_iden", "187654321"},   {"sexo", "2"},                      {"financia", "02"},
        {"ups", "240100"},           {"coddiag1", "J189"},               {"codpsal", "14012345601"},
        {"condicion", "1"},          {"edad", 30},                       {"tipoedad", "1"}};
    // Copies the common part and puts the extra pairs at the end, where they win in add: X-2 names
    // financia twice and ends up with 2, not 02.
    auto with = [&](std::vector<std::pair<std::string, dbf::Value>> more) {
        auto v = april;
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    // Text that is awkward to write out: bars inside the values, an Ñ, surnames of several words
    // and, in the second row, two blanks between the names.
    add(t, with({{"numhc", "|X-1|"}, {"apell", "DE LA CRUZ PEÑA"}, {"nomb", "ROSA|MARIA"}}));
    add(t, with({{"numhc", "X-2"}, {"apell", "LA TORRE DIAZ"}, {"nomb", "ANA  LUZ"}, {"financia", "2"}}));
}

// Works on a root that already exists and does not build one, so the other mode has to run first.
void templates(const std::string& root) {
    core::ScriptedDialogs ui;
    core::Context ctx(core::Folders::fromRoot(root), ui);
    {
        dbf::Table from = dbf::Table::open(ctx.folders.data + "emergencias_imp.dbf", dbf::Access::ReadOnly);
        // The two names differ by one letter: emergencias_imp is the source, emergencia_imp the
        // template. Rows are appended, so a second run on the same root adds them again. The block
        // closes both tables before estructura is called.
        dbf::Table to = dbf::Table::open(ctx.folders.data + "emergencia_imp.dbf");
        to.appendAll(from.readAll());
    }
    shell::estructura(ctx, "egresos");
    shell::estructura(ctx, "emergencia");
}

}  // namespace

// The number of arguments chooses the mode. Wrong usage returns 2 and an exception from either
// mode returns 1.
int main(int argc, char** argv) {
    try {
        if (argc == 2) build(argv[1]);
        else if (argc == 3 && std::string(argv[1]) == "--plantillas") templates(argv[2]);
        else {
            std::fprintf(stderr, "Uso: trama_sample [--plantillas] <carpeta>\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trama_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Builds an establishment's demo root with a generated year and a few records that the
// checks observe, runs the quality control of April 2024 and the flat exports of April
// (workbook and table, both kinds) and of an empty range, for the independent readers.
// Usage: exchange_quality_sample <root>; writes <root>/expected.json.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "exchange/flat_export.h"
#include "exchange/quality.h"
#include "exchange/tests/installation.h"
#include "exchange/tests/records.h"

namespace fs = std::filesystem;
using exchange_test::goodDischarge;
using exchange_test::with;

namespace {

// Elements go in unescaped, so they must hold no quotes or backslashes; main passes field and
// column names. An empty vector gives [] and the names a and b give ["a", "b"].
std::string jsonList(const std::vector<std::string>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", \"" : "\"") + v[i] + "\"";
    return out + "]";
}

// Starts from a blank record, so fields that values does not name stay blank. The table is opened
// anew for each call, which is why main closes its own handle on the same path first.
void append(const std::string& path, const exchange_test::Values& values) {
    dbf::Table t = dbf::Table::open(path);
    dbf::Record r = t.blankRecord();
    for (const auto& [k, v] : values) r[k] = v;
    t.append(r);
}

}  // namespace

int main(int argc, char** argv) {
    // The exit code is 2 for wrong usage, 1 when any step throws and 0 once expected.json has been
    // written.
    if (argc != 2) {
        std::fprintf(stderr, "Uso: exchange_quality_sample <carpeta>\n");
        return 2;
    }
    try {
        const std::string root = argv[1];
        // Deletes whatever the given folder holds, so that files of an earlier run cannot pass for
        // results of this one.
        fs::remove_all(root);
        demo::buildDemoRoot(root);
        core::ScriptedDialogs ui;
        core::Context ctx(core::Folders::fromRoot(root), ui);
        const std::string egresos = ctx.folders.data + "egresos.dbf";
        {
            dbf::Table t = dbf::Table::open(egresos);
            demo::generateDischarges(t, ctx.folders.data, 600, 2024, 11);
            // A deleted row among the generated ones, set before any control or export runs.
            t.markDeleted(1);
        }
        {
            dbf::Table t = dbf::Table::open(ctx.folders.data + "emergencias.dbf");
            demo::generateEmergencies(t, ctx.folders.data, 600, 2024, 12);
        }
        // Each of the three rows is goodDischarge() with a few fields replaced, and its numhc
        // marks it for whoever looks it up in the results. The last one has an empty discharge
        // date.
        append(egresos, with(goodDischarge(), {{"numhc", "QC-UPS"}, {"ups", "999999"}}));
        append(egresos, with(goodDischarge(), {{"numhc", "QC-CIE"}, {"coddiag1", "ZZZ9"}, {"renipress", "0000006201"}}));
        append(egresos, with(goodDischarge(), {{"numhc", "QC-NADA"}, {"fecegr", dbf::Date{}}}));

        const exchange::Period april{2024, "04", "C:\\vak_app\\interfa\\egresos\\output\\",
                                     "C:\\vak_app\\interfa\\emergencia\\output\\"};
        exchange::QualityResult q = exchange::controlMonth(ctx, april);
        // A control that wrote nothing reports it in its result and does not throw; turning that
        // into an exception ends the run with its message and exit code 1.
        if (!q.written) throw std::runtime_error(q.message);

        const dbf::Date from{2024, 4, 1}, to{2024, 4, 30};
        // The generated rows are of 2024, so two days of January 2000 match none of them.
        exchange::FlatResult empty =
            exchange::exportFlat(ctx, exchange::FlatKind::Emergencies, {2000, 1, 1}, {2000, 1, 2}, false);
        // Moved to a fixed name before the other exports run, so readers can find it without
        // knowing how exports are named. If no file was written, the rename throws and the run
        // fails.
        fs::rename(empty.path, root + "/vacio.xlsx");
        size_t rows[2] = {0, 0};
        for (exchange::FlatKind k : {exchange::FlatKind::Discharges, exchange::FlatKind::Emergencies})
            for (bool table : {true, false}) {
                exchange::FlatResult r = exchange::exportFlat(ctx, k, from, to, table);
                if (!r.written) throw std::runtime_error(r.message);
                // The comparison gives the index: 0 for discharges, 1 for emergencies. The table
                // is exported first and the workbook second, so the count that stays is the
                // workbook's.
                rows[k == exchange::FlatKind::Emergencies] = r.rows;
            }

        // Opened after every export has succeeded, so a run that fails earlier leaves no
        // expected.json.
        std::ofstream out(root + "/expected.json");
        out << "{\"examined\": " << q.examined << ", \"observed\": " << q.observed
            << ", \"workbook\": \"" << q.workbook << "\", \"discharges\": " << rows[0]
            << ", \"emergencies\": " << rows[1] << ",\n \"trabajo\": ";
        std::vector<std::string> names;
        for (const dbf::Field& f : exchange::trabajoFields()) names.push_back(f.name);
        out << jsonList(names);
        // Gives four keys: egr_columns, egr_dbf, eme_columns and eme_dbf. The dbf lists are worked
        // out from the same columns by dbaseNames.
        for (auto [key, kind] : {std::pair{"egr", exchange::FlatKind::Discharges},
                                 std::pair{"eme", exchange::FlatKind::Emergencies}}) {
            out << ",\n \"" << key << "_columns\": " << jsonList(exchange::flatColumns(kind));
            out << ",\n \"" << key << "_dbf\": " << jsonList(exchange::dbaseNames(exchange::flatColumns(kind)));
        }
        out << "}\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

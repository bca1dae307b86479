// Builds a demo root as an establishment with a generated year and sends April from
// it, for the independent readers of the exchange files. Usage: exchange_sample <root>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "exchange/send.h"
#include "exchange/tests/installation.h"

// Exit code 2 means wrong usage. Code 1 covers both an exception and a send that was refused,
// since sendMonth reports a refusal in its result.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Uso: exchange_sample <carpeta>\n");
        return 2;
    }
    try {
        // Everything under the given folder is deleted before the demo root is built there.
        std::filesystem::remove_all(argv[1]);
        demo::buildDemoRoot(argv[1]);
        core::ScriptedDialogs ui;
        core::Context ctx(core::Folders::fromRoot(argv[1]), ui);
        {
            // The configuration row is added and its table closed before miAmbito runs. Level 1
            // with network 01 and micro-network 01 makes the establishment code 0000006213 the
            // unit that names the files.
            dbf::Table t = dbf::Table::open(ctx.folders.data + "config.dbf");
            dbf::Record r = t.blankRecord();
            for (auto [k, v] : {std::pair{"cf_ambito", "1"}, {"cf_disa", "23"}, {"cf_red", "01"}, {"cf_micro", "01"},
                                {"cf_estab", "0000006213"}, {"cf_estado", "1"}})
                r[k] = v;
            // Set apart from the others because the pairs above hold text and this value is a
            // number.
            r["cf_periodo"] = 2024;
            t.append(r);
        }
        shell::miAmbito(ctx);
        {
            dbf::Table t = dbf::Table::open(ctx.folders.data + "egresos.dbf");
            demo::generateDischarges(t, ctx.folders.data, 600, 2024, 7);
            // A deleted row is in the table before the send reads it.
            t.markDeleted(0);
        }
        {
            dbf::Table t = dbf::Table::open(ctx.folders.data + "emergencias.dbf");
            demo::generateEmergencies(t, ctx.folders.data, 600, 2024, 8);
        }
        exchange::SendResult r = exchange::sendMonth(ctx, exchange_test::Installation::period(2024, "04", false));
        if (!r.sent) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

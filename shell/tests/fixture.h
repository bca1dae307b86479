// A small root folder with the tables the shell reads, for tests.
#pragma once

#include <filesystem>

#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

// `ctx` is built from `dir` and `ui`, so it must stay declared after them: members are constructed
// from top to bottom and destroyed in reverse.
struct ShellRoot {
    TestDir dir;
    core::ScriptedDialogs ui;
    core::Context ctx;

    ShellRoot() : ctx(make(dir), ui) {}

    // The subfolders must exist before a table can be created in them, and this runs while `ctx`
    // is being built.
    static core::Folders make(const TestDir& d) {
        for (const char* sub : {"Data", "Temp", "imagen"}) std::filesystem::create_directories(d.path / sub);
        return core::Folders::fromRoot(d.path.string());
    }

    // Returns the new table still open, so a caller that keeps it also holds the file.
    dbf::Table table(const std::string& name, std::vector<dbf::Field> fields) {
        return dbf::Table::create(ctx.folders.data + name + ".dbf", std::move(fields));
    }

    template <typename... Cols>
    static void add(dbf::Table& t, std::initializer_list<std::pair<const char*, dbf::Value>> values) {
        // Starts from a blank record, so columns not named in `values` stay blank.
        dbf::Record r = t.blankRecord();
        for (auto& [k, v] : values) r[k] = v;
        t.append(r);
    }

    void configTable() {
        // The returned table is dropped at once; tests open `config` again to add rows.
        table("config", {dbf::Field::character("cf_ambito", 1), dbf::Field::numeric("cf_periodo", 4),
                         dbf::Field::character("cf_descrip", 30), dbf::Field::character("cf_disa", 2),
                         dbf::Field::character("cf_red", 2), dbf::Field::character("cf_micro", 2),
                         dbf::Field::character("cf_estab", 10), dbf::Field::character("cf_rutain", 60),
                         dbf::Field::character("cf_rutasa", 60), dbf::Field::character("cf_rutaine", 60),
                         dbf::Field::character("cf_rutasae", 60), dbf::Field::character("cf_estado", 1),
                         dbf::Field::numeric("cf_pdigita", 1)});
    }
};

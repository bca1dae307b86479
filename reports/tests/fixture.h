// A fresh root folder with an empty data folder, a context whose dialogs answer from a
// script, and small tables written column by column.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

namespace fixture {

struct Root {
    TestDir dir;
    core::ScriptedDialogs ui;
    core::Context ctx;

    Root() : ctx(make(dir), ui) {}

    static core::Folders make(const TestDir& d) {
        std::filesystem::create_directories(d.path / "Data");
        return core::Folders::fromRoot(d.path.string());
    }

    // A table of the data folder; each row gives its values in column order (a date
    // column also takes "dd-mm-yyyy").
    void table(const std::string& name, std::vector<dbf::Field> fields, const std::vector<std::vector<dbf::Value>>& rows) {
        dbf::Table t = dbf::Table::create(ctx.folders.data + name + ".dbf", std::move(fields));
        for (const auto& row : rows) {
            dbf::Record r = t.blankRecord();
            for (size_t i = 0; i < row.size(); ++i) {
                bool dateText = t.fields()[i].type == dbf::FieldType::Date && row[i].isText();
                r[i] = dateText ? dbf::Value(*core::parseDate(row[i].text())) : row[i];
            }
            t.append(r);
        }
    }
};

}  // namespace fixture

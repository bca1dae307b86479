// One installation for the exchange tests: a demo root folder with its catalogues, one
// configuration row read into the session as the start-up reads it, professionals
// for the establishments it registers, and synthetic records.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "dbf/table.h"
#include "dbf/tests/crash_points.h"
#include "dbf/tests/testdir.h"
#include "exchange/frame.h"
#include "shell/scope.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"

namespace exchange_test {

struct Installation {
    TestDir dir;
    std::string root;
    core::ScriptedDialogs ui;
    std::unique_ptr<core::Context> ctx;

    Installation() : root(dir.file("vak")) {
        demo::buildDemoRoot(root);
        ctx = std::make_unique<core::Context>(core::Folders::fromRoot(root), ui);
    }

    std::string data(const std::string& name = "") const { return ctx->folders.data + name; }
    std::string dischargeIn() const { return root + "/interfa/egresos/input/"; }
    std::string dischargeOut() const { return root + "/interfa/egresos/output/"; }
    std::string emergencyIn() const { return root + "/interfa/emergencia/input/"; }
    std::string emergencyOut() const { return root + "/interfa/emergencia/output/"; }

    // Writes the one configuration row and reads it into the session.
    void configure(const std::string& level, const std::string& disa, const std::string& red, const std::string& mred,
                   const std::string& estab, int year = 2024) {
        dbf::Table t = dbf::Table::open(data("config.dbf"));
        dbf::Record r = t.blankRecord();
        r["cf_ambito"] = level;
        r["cf_periodo"] = year;
        r["cf_descrip"] = "NIVEL " + level;
        r["cf_disa"] = disa;
        r["cf_red"] = red;
        r["cf_micro"] = mred;
        r["cf_estab"] = estab;
        r["cf_rutaine"] = "C:\\vak_app\\interfa\\egresos\\input";
        r["cf_rutasae"] = "C:\\vak_app\\interfa\\egresos\\output";
        r["cf_rutain"] = "C:\\vak_app\\interfa\\emergencia\\input";
        r["cf_rutasa"] = "C:\\vak_app\\interfa\\emergencia\\output";
        r["cf_estado"] = "1";
        t.append(r);
        t.close();
        shell::miAmbito(*ctx);
    }

    // Every professional of the demo list, once for each of these establishments.
    void staff(const std::vector<std::string>& establishments) {
        dbf::Table t = dbf::Table::open(data("medicos.dbf"), dbf::Access::Exclusive);
        std::vector<dbf::Record> rows = t.readAll(), out;
        for (const std::string& e : establishments)
            for (dbf::Record r : rows) {
                r["cod_2000"] = e;
                out.push_back(r);
            }
        t.rewrite(out);
    }

    void generate(size_t discharges, size_t emergencies, int year, uint32_t seed) {
        {
            dbf::Table t = dbf::Table::open(data("egresos.dbf"));
            demo::generateDischarges(t, data(), discharges, year, seed);
        }
        dbf::Table t = dbf::Table::open(data("emergencias.dbf"));
        demo::generateEmergencies(t, data(), emergencies, year, seed + 1000);
    }

    // Appends a row with these values (the other columns empty); returns its number.
    size_t add(const std::string& table, const std::vector<std::pair<std::string, dbf::Value>>& values,
               bool deleted = false) {
        dbf::Table t = dbf::Table::open(data(table + ".dbf"));
        dbf::Record r = t.blankRecord();
        for (const auto& [k, v] : values) r[k] = v;
        size_t at = t.append(r);
        if (deleted) t.markDeleted(at);
        return at;
    }

    std::vector<dbf::Record> rows(const std::string& table) const {
        return dbf::Table::open(data(table + ".dbf"), dbf::Access::ReadOnly).readAll();
    }

    // The period of the frame, with the configured folders (output or input).
    static exchange::Period period(int year, const std::string& month, bool input) {
        const std::string side = input ? "input" : "output";
        return {year, month, "C:\\vak_app\\interfa\\egresos\\" + side + "\\",
                "C:\\vak_app\\interfa\\emergencia\\" + side + "\\"};
    }
};

// Copies what one installation sent into the input folders of another.
inline void carry(const Installation& from, const Installation& to) {
    namespace fs = std::filesystem;
    for (const auto& [out, in] : {std::pair{from.dischargeOut(), to.dischargeIn()}, std::pair{from.emergencyOut(), to.emergencyIn()}})
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".dbf") fs::copy_file(e.path(), in + e.path().filename().string(), fs::copy_options::overwrite_existing);
}

// A row as text, column by column in the table's order: what "the same record" means.
// Date-times are compared by their date, the time an exchange file does not carry.
inline std::string canonical(const dbf::Record& r) {
    std::string out;
    for (size_t i = 0; i < r.size(); ++i) {
        const dbf::Value& v = r[i];
        out += r.schema().fields()[i].name + "=";
        if (v.isText()) out += core::rtrim(v.text());
        else if (v.isNumber()) out += core::formatNumber(v.number(), 4);
        else if (v.isDate()) out += core::formatDate(v.date());
        else if (v.isDateTime()) out += core::formatDate(v.dateTime().date);
        else if (v.isLogical()) out += v.logical() ? "T" : "F";
        out += '|';
    }
    return out;
}

using Values = std::vector<std::pair<std::string, dbf::Value>>;

// The values of `base` with those of `more` put over them (or added).
inline Values with(Values base, const Values& more) {
    for (const auto& m : more) {
        auto it = std::find_if(base.begin(), base.end(), [&](const auto& b) { return b.first == m.first; });
        if (it != base.end()) it->second = m.second;
        else base.push_back(m);
    }
    return base;
}

// The text of each (row, column) named, blanks at the end aside, against what is wanted.
inline void expectTexts(const std::vector<dbf::Record>& rows,
                        const std::vector<std::tuple<size_t, const char*, const char*>>& cases) {
    for (const auto& [row, column, want] : cases) {
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(core::rtrim(rows[row].text(column)), want) << "row " << row << ", " << column;
    }
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `pass` run in a child killed before each of its renames in turn, then once whole; after
// each run `after` looks at what it left (`died`: it was killed). Returns the kills.
inline int killedAtEachRename(const std::function<void()>& pass, const std::function<void(bool died)>& after) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed before rename " + std::to_string(k));
        const bool died = crash::killedAt(crash::Call::Rename, k, pass);
        after(died);
        if (!died) return k - 1;
    }
}

// The names in a folder.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace exchange_test

// What the engine's file handling promises beyond one table: failures said in Spanish
// with the file named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/table.h"
#include "dbf/tests/crash_points.h"
#include "dbf/tests/testdir.h"

using namespace dbf;
namespace fs = std::filesystem;

namespace {

std::string text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

Table smallTable(const std::string& path, bool memo = false) {
    std::vector<Field> f = {Field::character("k", 4)};
    if (memo) f.push_back(Field::memo("nota"));
    Table t = Table::create(path, f, Format::Extended, CodePage::Windows1252, Access::Exclusive);
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["k"] = "K" + std::to_string(i);
        if (memo) r["nota"] = std::string(100, 'a');
        t.append(r);
    }
    t.markDeleted(1);
    return t;
}

TEST(SystemReasons, AreSaidInSpanishNeverInTheSystemsEnglish) {
    const std::pair<int, const char*> known[] = {
        {ENOSPC, "no queda espacio en el disco"}, {EACCES, "no hay permiso para usarlo"},
        {EPERM, "no hay permiso para usarlo"},    {EROFS, "el disco es de solo lectura"},
        {ENOENT, "el archivo o la carpeta no existe"}, {EDQUOT, "se agotó la cuota de disco"},
        {EPROTO, "error del sistema EPROTO"},
    };
    for (const auto& [err, said] : known) EXPECT_EQ(systemReason(err), said) << err;
    for (int err = 1; err < 134; ++err)
        EXPECT_EQ(systemReason(err).find(std::strerror(err)), std::string::npos) << systemReason(err);
}

// The engine's failures of the system name the file and say why in Spanish.
TEST(SystemReasons, TheEngineNamesTheFileAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const TestDir&)> fail;
        const char* reason;
        const char* english;
    };
    const Case cases[] = {
        {"a table in a folder that does not exist",
         [](const TestDir& d) { Table::create(d.file("nada/t.dbf"), {Field::character("k", 4)}); },
         "el archivo o la carpeta no existe", "No such file"},
        {"an append on a full disk",
         [](const TestDir& d) {
             Table t = Table::open(d.file("t.dbf"));
             crash::diskFullUnder(d.path.string());
             t.append(t.blankRecord());
         },
         "no queda espacio en el disco", "No space left"},
        {"a pack on a full disk",
         [](const TestDir& d) {
             Table t = Table::open(d.file("t.dbf"), Access::Exclusive);
             crash::diskFullUnder(d.path.string());
             t.pack();
         },
         "no queda espacio en el disco", "No space left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        smallTable(dir.file("t.dbf")).close();
        const std::string before = text(dir.file("t.dbf"));
        try {
            c.fail(dir);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            EXPECT_EQ(said.find(c.english), std::string::npos) << said;
            EXPECT_NE(said.find(dir.path.string()), std::string::npos) << said;
        }
        crash::diskFullUnder("");
        EXPECT_EQ(text(dir.file("t.dbf")), before);
        EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"t.dbf"});
    }
}

}  // namespace

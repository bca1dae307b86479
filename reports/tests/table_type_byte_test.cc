// The switch of a table file's first byte, on copies of real tables and on files of
// other first bytes: each procedure undoes the other and touches nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dbf/error.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"
#include "reports/table_type_byte.h"

using namespace reports;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as stored, which the whole-file comparisons below depend on.
// A file that cannot be opened reads as an empty string.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed when the
// statement ends and the next line can already read the file.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

}  // namespace

TEST(TableTypeByte, EachSwitchUndoesTheOtherOnACopy) {
    TestDir dir;
    const fs::path original = dir.path / "egresos.dbf";
    struct Case {
        const char* name;
        unsigned char first;   // what the file starts with
        bool closes;           // FCerrar switches it
        unsigned char closed;  // the byte after FCerrar
        bool opens;            // FAbrir then switches it
        unsigned char opened;  // the byte after FAbrir
    };
    // Not every case is a round trip: the one that starts at 4 is left alone by FCerrar, yet
    // FAbrir turns it into 3. With 0x83 and 'X' neither call changes anything and both return
    // false.
    const Case cases[] = {
        {"dBase III", 3, true, 4, true, 3},
        {"extendida", '0', true, '1', true, '0'},
        {"ya cerrada", 4, false, 4, true, 3},
        {"extendida ya cerrada", '1', false, '1', true, '0'},
        {"dBase III con memo", 0x83, false, 0x83, false, 0x83},
        {"otro", 'X', false, 'X', false, 'X'},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the table's lifetime before the file is read and rewritten as
            // raw bytes.
            dbf::Table t = dbf::Table::create(original.string(), {dbf::Field::character("numhc", 15)},
                                              c.first == 3 ? dbf::Format::DBase3 : dbf::Format::Extended);
            dbf::Record r = t.blankRecord();
            r["numhc"] = "HC1";
            t.append(r);
        }
        std::string stored = bytesOf(original);
        // Only the first byte is forced to the case's value; the rest stays as the table was
        // created, so 4, 0x83 and 'X' sit on an Extended body.
        stored[0] = static_cast<char>(c.first);
        write(original, stored);
        const fs::path copy = dir.path / "copia.dbf";
        // The copy of the previous case is still there, and without the overwrite option the
        // second case would fail here.
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing);

        EXPECT_EQ(FCerrar(copy.string()), c.closes) << c.name;
        std::string after = bytesOf(copy);
        EXPECT_EQ(static_cast<unsigned char>(after[0]), c.closed) << c.name;
        EXPECT_EQ(after.substr(1), stored.substr(1)) << c.name;
        if (c.closed == 4) EXPECT_THROW(dbf::Table::open(copy.string()), dbf::Error) << c.name;   // no table type

        EXPECT_EQ(FAbrir(copy.string()), c.opens) << c.name;
        after = bytesOf(copy);
        EXPECT_EQ(static_cast<unsigned char>(after[0]), c.opened) << c.name;
        EXPECT_EQ(after.substr(1), stored.substr(1)) << c.name;
        // Only files that start open come back to their exact first state, so only these are
        // compared whole and reopened to find their one record.
        if (c.first == 3 || c.first == '0') {
            EXPECT_EQ(after, stored) << c.name;
            dbf::Table back = dbf::Table::open(copy.string());
            EXPECT_EQ(back.liveCount(), 1u) << c.name;
        }
        EXPECT_EQ(bytesOf(original), stored) << c.name;
    }
}

TEST(TableTypeByte, AFileThatCannotBeSwitchedIsNamed) {
    TestDir dir;
    const fs::path table = dir.path / "t.dbf";
    write(table, std::string(1, '\x03') + "resto");
    // The target starts with 3, a byte FCerrar would switch, so following the link would show in
    // the check of the target below.
    fs::create_symlink(table, dir.path / "enlace.dbf");
    fs::create_directories(dir.path / "carpeta.dbf");
    write(dir.path / "vacio.dbf", "");
    for (const char* name : {"no_existe.dbf", "enlace.dbf", "carpeta.dbf"}) {
        const std::string path = (dir.path / name).string();
        for (bool (*fn)(const std::string&) : {&FCerrar, &FAbrir}) {
            try {
                fn(path);
                // Reached only when the call returned without throwing; it records the failure and
                // lets the remaining names run.
                ADD_FAILURE() << name;
            } catch (const dbf::Error& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_EQ(bytesOf(table)[0], '\x03');   // the link's target is left alone
    // An empty file has no first byte to switch: the answer is false, not an error, and the file
    // stays empty.
    EXPECT_FALSE(FCerrar((dir.path / "vacio.dbf").string()));
    EXPECT_EQ(bytesOf(dir.path / "vacio.dbf"), "");
}

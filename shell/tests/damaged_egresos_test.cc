// The first-start maintenance on a root whose `egresos` is damaged: it says so and
// leaves the table, its backup and its duplicate listing as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "shell/maintenance.h"
#include "shell/tests/maintenance_test_fixture.h"

using maint_test::Root;

namespace {

// Reads in binary mode so that the comparison sees the raw bytes; a file that cannot be opened
// gives an empty string.
std::string fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Low byte first. The casts keep a byte of 0x80 or more from counting as negative: the bytes 0xC1
// 0x02 give 705.
int le16(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s.at(at)) | (static_cast<unsigned char>(s.at(at + 1)) << 8);
}

// The inverse of `le16`: 705 is stored as 0xC1 0x02. Bits above the sixteenth are lost.
void put16(std::string& s, size_t at, int v) {
    s.at(at) = static_cast<char>(v & 0xFF);
    s.at(at + 1) = static_cast<char>(v >> 8);
}

// The field descriptor of a column of the discharge table.
size_t descriptorOf(const std::string& bytes, const char* name) {
    // Descriptors are 32 bytes long, start after the 32-byte file header and end at a 0x0D byte.
    // The zero byte after the name rules out a longer column name with the same start.
    for (size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\x0D'; at += 32)
        if (bytes.compare(at, std::strlen(name), name) == 0 && bytes[at + std::strlen(name)] == '\0') return at;
    // Marks the test as failed without stopping it.
    ADD_FAILURE() << name;
    return 0;
}

}  // namespace

TEST(DamagedEgresos, TheFirstStartMaintenanceRefusesItAndChangesNoFileOfIt) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Offset 8 of the header holds its length and offset 10 the record length. In a Visual FoxPro
    // header 263 bytes follow the 0x0D that ends the field list, hence the length minus 264.
    const Case cases[] = {
        // Every row would be read one byte off: "A009" as "009 C".
        {"header length one byte more", [](std::string& s) { put16(s, 8, le16(s, 8) + 1); }},
        {"a date column declared 4 wide",
         [](std::string& s) {
             size_t d = descriptorOf(s, "FECPARTO");
             // Byte 16 of a descriptor is the field width. The record length shrinks by the same 4
             // bytes, so the two still agree and only the width of the date is wrong.
             s.at(d + 16) = 4;
             put16(s, 10, le16(s, 10) - 4);
             // Bytes 12 to 15 hold the offset of a field in the record, which the narrower date
             // has shifted, so they are cleared.
             for (size_t at = 32; s[at] != '\x0D'; at += 32) std::memset(&s[at + 12], 0, 4);
         }},
        {"two columns of one name", [](std::string& s) { std::memcpy(&s[descriptorOf(s, "NOMB")], "APELL", 5); }},
        {"end of the field list overwritten", [](std::string& s) { s.at(le16(s, 8) - 264) = 'X'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Root root;
        maint_test::catalogues(root);
        root.make("kabmesta", maint_test::kKabmesta);
        {
            // The block ends the life of the table object before the file is read and overwritten
            // below.
            dbf::Table egr = dbf::Table::open(root.data("egresos.dbf"));
            maint_test::addRows(egr, {{{"renipress", "A009"}, {"numhc", "1"}, {"fecing", dbf::Date{2016, 1, 1}}},
                                      {{"renipress", "A009"}, {"numhc", "2"}, {"fecing", dbf::Date{2016, 1, 2}}}});
        }
        // What an earlier run left: a backup and a listing.
        root.make("bk_egresos", "renipress C 10", {{{"renipress", "A009"}}});
        const std::string listing = root.ctx.folders.tramaEgr + "Dup_egresos.xls";
        std::ofstream(listing) << "listado anterior";
        std::string bytes = fileBytes(root.data("egresos.dbf"));
        c.damage(bytes);
        std::ofstream(root.data("egresos.dbf"), std::ios::binary | std::ios::trunc) << bytes;
        const std::string backup = fileBytes(root.data("bk_egresos.dbf"));

        shell::reindexa(root.ctx);   // the script answers Ignore to the error handler

        std::vector<std::string> boxes = root.ui.texts("ari");
        // Without a box the loop below would check nothing and pass.
        ASSERT_FALSE(boxes.empty());
        for (const std::string& b : boxes) {
            EXPECT_NE(b.find("egresos.dbf"), std::string::npos) << b;
            EXPECT_NE(b.find("dañad"), std::string::npos) << b;
        }
        // `bytes` holds the damaged content, so the maintenance may neither repair nor rewrite the
        // table.
        EXPECT_EQ(fileBytes(root.data("egresos.dbf")), bytes);
        EXPECT_EQ(fileBytes(root.data("bk_egresos.dbf")), backup);
        EXPECT_EQ(fileBytes(listing), "listado anterior");
        // The run goes on past the refused table and still reports its end.
        EXPECT_TRUE(root.ui.saw("Terminado la reindexacion de tablas"));
    }
}

/*
 * Builds small tables with known rows and checks how an index over their columns sorts, seeks and
 * survives on disk. Row numbers in the checks count from 0 in the order of appending, so they
 * depend on the order in which the rows are written. The tests of stored indexes save one, change
 * the table or the file, and then call openOrBuild, which must answer for the table as it now
 * stands. Index files edited byte by byte get a new checksum first, so that a later check has to
 * turn them down.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "dbf/index.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

// Row 0 has the key 3402, rows 1 and 3 share 3301, row 2 has 3400 and row 4 has 3310. The tests
// name rows by these numbers, so new rows belong at the end.
Table redTable(const TestDir& dir) {
    Table t = Table::create(dir.file("red.dbf"), {Field::character("cod_disa", 2), Field::character("cod_red", 2),
                                                  Field::character("desc_red", 20)});
    const char* rows[][3] = {{"34", "02", "SUR"}, {"33", "01", "NORTE"}, {"34", "00", "SIN RED"},
                             {"33", "01", "NORTE BIS"}, {"33", "10", "ESTE"}};
    for (auto& row : rows) {
        Record r = t.blankRecord();
        r["cod_disa"] = row[0];
        r["cod_red"] = row[1];
        r["desc_red"] = row[2];
        t.append(r);
    }
    return t;
}

std::string bytesOf(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites an index file's checksum after the test changed its content.
void reseal(const std::string& p, std::string bytes) {
    // The hash runs over all bytes but the last eight, which hold the checksum itself, and wraps
    // at 64 bits. The cast to unsigned char keeps a byte above 0x7F from being sign-extended
    // before the xor.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i + 8 < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    // The checksum is stored lowest byte first in the last eight bytes, so the file must be at
    // least eight bytes long.
    for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST(Indexes, ConcatenatedKeysSeekExactlyAndScanInOrder) {
    TestDir dir;
    Table t = redTable(dir);
    Index ix = Index::build(t, {"cod_disa", "cod_red"});
    EXPECT_EQ(ix.keyLength(), 4u);
    std::vector<std::string> order;
    for (size_t r : ix.ordered(t)) order.push_back(trimmed(t.read(r).text("desc_red")));
    // The keys sort as 3301, 3301, 3310, 3400, 3402, which are rows 1, 3, 4, 2 and 0.
    EXPECT_EQ(order, (std::vector<std::string>{"NORTE", "NORTE BIS", "ESTE", "SIN RED", "SUR"}));
    // The first of equal keys is the first in physical order.
    EXPECT_EQ(ix.seek(t, {"33", "01"}), 1u);
    EXPECT_EQ(ix.seekAll(t, {"33", "01"}).size(), 2u);
    EXPECT_EQ(ix.seek(t, {"34", "00"}), 2u);
    EXPECT_FALSE(ix.seek(t, {"33", "1"}));     // a shorter text is not a prefix match
    EXPECT_FALSE(ix.seek(t, {"33", "011"}));   // nor does a longer one match
    EXPECT_FALSE(ix.seek(t, {"35", "01"}));
    EXPECT_EQ(ix.prefix(t, "33").size(), 3u);
    EXPECT_EQ(ix.seek(t, {"33 ", "01"}), 1u);  // trailing blanks do not count
}

TEST(Indexes, NumericKeysSortByValue) {
    TestDir dir;
    Table t = Table::create(dir.file("etareo.dbf"), {Field::numeric("eta_cod", 4)});
    for (int v : {905, -3, 12, 901, 100}) {
        Record r = t.blankRecord();
        r["eta_cod"] = v;
        t.append(r);
    }
    Index ix = Index::build(t, {"eta_cod"});
    std::vector<double> got;
    for (size_t r : ix.ordered(t)) got.push_back(t.read(r).number("eta_cod"));
    // Compared as plain text, "100" would come before "12"; the expected order needs the keys to
    // follow the numeric value, with the negative number first.
    EXPECT_EQ(got, (std::vector<double>{-3, 12, 100, 901, 905}));
    EXPECT_EQ(ix.seek(t, {901}), 3u);
}

TEST(Indexes, AStaleIndexIsRebuiltNeverTrusted) {
    TestDir dir;
    Table t = redTable(dir);
    std::string idx = dir.file("red.idx");
    Index::build(t, {"cod_disa", "cod_red"}).save(idx);
    Index loaded = Index::openOrBuild(t, idx, {"cod_disa", "cod_red"});
    EXPECT_EQ(loaded.seek(t, {"33", "10"}), 4u);

    // Another program changes the table behind the index file's back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        Table other = Table::open(t.path());
        Record r = other.read(4);
        r["cod_red"] = "11";
        other.update(4, r);
        other.markDeleted(1);
        Record n = other.blankRecord();
        n["cod_disa"] = "35";
        n["cod_red"] = "01";
        // The table had rows 0 to 4, so this one becomes row 5.
        other.append(n);
    }
    // The index loaded before the change is asked again, without being reopened, and must notice
    // that the table has moved on: row 4 now has the key 3311.
    EXPECT_FALSE(loaded.seek(t, {"33", "10"}));
    EXPECT_EQ(loaded.seek(t, {"33", "11"}), 4u);
    EXPECT_EQ(loaded.seek(t, {"33", "01"}), 3u);   // row 1 is deleted now
    EXPECT_EQ(loaded.seek(t, {"35", "01"}), 5u);
    Index reopened = Index::openOrBuild(t, idx, {"cod_disa", "cod_red"});
    EXPECT_EQ(reopened.seek(t, {"33", "11"}), 4u);

    // A damaged index file is rebuilt too.
    { std::ofstream(idx, std::ios::binary | std::ios::trunc) << "VAKIDX01 basura"; }
    EXPECT_EQ(Index::openOrBuild(t, idx, {"cod_disa", "cod_red"}).seek(t, {"35", "01"}), 5u);
    // One made for another key is not taken for this one.
    Index::build(t, {"desc_red"}).save(idx);
    EXPECT_EQ(Index::openOrBuild(t, idx, {"cod_disa", "cod_red"}).keyLength(), 4u);
}

TEST(Indexes, AMatchingFileWithKeysOutOfOrderOrAnotherKeyWidthIsRebuilt) {
    TestDir dir;
    Table t = redTable(dir);
    std::string idx = dir.file("red.idx");
    Index::build(t, {"cod_disa", "cod_red"}).save(idx);
    const std::string good = bytesOf(idx);
    // The keys start after magic, stamp, the two names and the two counts.
    const size_t keys = 8 + 32 + 4 + (4 + 8) + (4 + 7) + 4 + 4;
    // The sum above comes to 75. The key stored there trades its four bytes with those 16 further
    // on, which breaks the sort order while the stamp still matches the table.
    std::string swapped = good;
    std::swap_ranges(swapped.begin() + keys, swapped.begin() + keys + 4, swapped.begin() + keys + 16);
    reseal(idx, swapped);
    EXPECT_EQ(Index::openOrBuild(t, idx, {"cod_disa", "cod_red"}).seek(t, {"34", "02"}), 0u);
    // One made over columns of the same names but other widths, given this table's stamp.
    Table other = Table::create(dir.file("otra.dbf"), {Field::character("cod_disa", 2), Field::character("cod_red", 3)});
    other.append(other.blankRecord());
    Index::build(other, {"cod_disa", "cod_red"}).save(idx);
    std::string wider = bytesOf(idx);
    const Stamp s = t.stamp();
    // The stamp goes in as four 64-bit numbers, lowest byte first, from byte 8 just after the
    // magic. With it forged, the key width is what gives the file away: 2 + 3 = 5 bytes instead of
    // 4.
    const uint64_t stamp[4] = {s.size, s.records, static_cast<uint64_t>(s.mtimeNs), s.inode};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 8; ++i) wider[8 + 8 * k + i] = static_cast<char>((stamp[k] >> (8 * i)) & 0xFF);
    reseal(idx, wider);
    Index rebuilt = Index::openOrBuild(t, idx, {"cod_disa", "cod_red"});
    EXPECT_EQ(rebuilt.keyLength(), 4u);
    EXPECT_EQ(rebuilt.size(), 5u);
}

TEST(Indexes, AnEmptyTableGivesAnEmptyIndexFile) {
    TestDir dir;
    Table t = Table::create(dir.file("disa.dbf"), {Field::character("cod_disa", 2)});
    std::string idx = dir.file("disa.idx");
    Index::build(t, {"cod_disa"}).save(idx);
    Index ix = Index::openOrBuild(t, idx, {"cod_disa"});
    EXPECT_EQ(ix.size(), 0u);
    EXPECT_FALSE(ix.seek(t, {"33"}));
    EXPECT_THROW(Index::build(t, {"nada"}), Error);
}

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "dbf/index.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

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
        other.append(n);
    }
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

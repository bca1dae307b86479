// The record clean-up over a table read on several threads writes byte for byte what it
// writes on one.
#include <gtest/gtest.h>

#include <fstream>

#include "dbf/scan.h"
#include "shell/revision.h"
#include "shell/tests/maintenance_test_fixture.h"

using maint_test::Root;

namespace {

// A table's bytes but the date of its last change.
std::string tableBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    if (s.size() > 4) s.replace(1, 3, 3, '\0');
    return s;
}

// A pass over 40,000 discharges, repeats of every kind spread over the table; the new
// table, the backup and the counts.
std::vector<std::string> cleanUp(unsigned threads) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta,
              {{{"estcests", "0000005678"}, {"estcdisa", "34"}, {"estcred", "01"}, {"estcmicred", "02"}}});
    {
        dbf::Table t = root.table("egresos", maint_test::kEgresos);
        std::vector<dbf::Record> batch;
        for (int i = 0; i < 40000; ++i) {
            // Rows from 31,000 on repeat earlier ones: every other one in all columns, the
            // rest in the listing's key only (another registration time).
            const int base = i % 31000;
            dbf::Record r = t.blankRecord();
            r["renipress"] = "0000005678";
            r["numhc"] = std::to_string(base);
            r["nomb"] = "ANA";
            r["fecing"] = dbf::Date{2016, 1 + base % 12, 1 + base % 28};
            r["ups"] = base % 5 ? "240100" : "24";
            r["coddiag1"] = "A090";
            r["fechareg"] = dbf::DateTime{{2016, 6, 15}, (i >= 31000 && i % 2 ? i : base) * 1000};
            r["estado"] = 1;
            batch.push_back(std::move(r));
        }
        t.appendAll(batch);
        for (size_t i = 0; i < 40000; i += 997) t.markDeleted(i);
    }
    dbf::setScanThreadLimit(threads);
    shell::RevisionResult r = shell::revisePass(root.ctx, shell::RecordTable::Discharges);
    dbf::setScanThreadLimit(0);
    return {tableBytes(root.data("egresos.dbf")), tableBytes(root.data("bk_egresos.dbf")),
            std::to_string(r.live) + " " + std::to_string(r.distinct) + " " + std::to_string(r.listingRows) + " " +
                std::to_string(r.movesLeft) + " " + std::to_string(r.notFitting)};
}

}  // namespace

TEST(RevisionOnThreads, WritesWhatOneThreadWrites) {
    const std::vector<std::string> one = cleanUp(1), many = cleanUp(0);
    EXPECT_EQ(one[2], many[2]);
    EXPECT_TRUE(one[0] == many[0]) << "the new table differs";
    EXPECT_TRUE(one[1] == many[1]) << "the backup differs";
    EXPECT_EQ(one[2], "39959 35469 17962 0 0");   // live, kept, listed, rules left, not fitting
}

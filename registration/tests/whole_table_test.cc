// The finder's opening and the duplicate key map over a table large enough to be read on
// several threads: what they find lies in every range of rows.
#include <gtest/gtest.h>

#include "dbf/scan.h"
#include "registration/finder.h"
#include "registration/store.h"
#include "registration/tests/fixture.h"

namespace registration {
namespace {

TEST(WholeTablePasses, OnSeveralThreadsFindWhatLiesInEveryRange) {
    fixture::Root root;
    RecordStore store(root.ctx->tables, core::layouts::egresos());
    dbf::Table& t = store.table();
    constexpr size_t kRows = 60000;   // about 18 MB: several ranges
    const std::string own = "0000005954", other = "0000000002";
    const dbf::DateTime early{{2016, 3, 1}, 1000};
    // Rows of the latest day, spread over the table, one of them deleted; a later row of
    // another establishment; a key repeated far apart.
    const std::vector<size_t> latestDay = {7, 21013, 40026, 59999}, deleted = {21013};
    std::vector<dbf::Record> rows;
    for (size_t i = 0; i < kRows; ++i) {
        dbf::Record r = t.blankRecord();
        r["renipress"] = i == 30000 ? other : own;
        r["numhc"] = "HC" + std::to_string(i % 50000);
        r["fecing"] = dbf::Date{2016, 3, 1};
        const bool last = std::find(latestDay.begin(), latestDay.end(), i) != latestDay.end();
        r["fechareg"] = i == 30000 ? dbf::DateTime{{2016, 3, 10}, 0}
                                   : last ? dbf::DateTime{{2016, 3, 9}, static_cast<int32_t>(i)} : early;
        rows.push_back(std::move(r));
    }
    t.appendAll(rows);
    for (size_t d : deleted) t.markDeleted(d);
    ASSERT_GT(dbf::Scan(t).threads(), 1u);

    root.ctx->session.g_crenipress_activo = own;
    Finder f(t, root.ctx->session);
    std::vector<std::string> listed;
    for (size_t i = 0; i < f.rowCount(); ++i) listed.push_back(f.cells(i)[0]);
    EXPECT_EQ(listed, (std::vector<std::string>{"HC7", "HC40026", "HC9999"}));
    EXPECT_EQ(root.ctx->session.dult_dia, (dbf::DateTime{{2016, 3, 9}, 59999}));

    auto key = [](const std::string& renipress, const std::string& numhc) {
        Record r(core::layouts::egresos());
        r.set("renipress", renipress);
        r.set("numhc", numhc);
        r.set("fecing", dbf::Date{2016, 3, 1});
        return r;
    };
    EXPECT_EQ(store.rowsWithKey(key(own, "HC9999")), (std::vector<size_t>{9999, 59999}));
    EXPECT_EQ(store.rowsWithKey(key(own, "HC21013")), (std::vector<size_t>{}));
    EXPECT_EQ(store.countKey(key(own, "HC49999")), 1u);
    EXPECT_EQ(store.countKey(key(other, "HC30000")), 1u);
}

}  // namespace
}  // namespace registration

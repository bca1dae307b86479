/*
 * Checks how discharges and emergency attentions are stored, listed and read back, using real
 * tables in a temporary root folder. Each fixture inserts a few rows through RecordStore, then
 * opens a Finder, which takes a snapshot of the rows in the session's scope and starts with those
 * of the last registration day. Searches filter that snapshot, while copyInto goes back to the
 * table for the chosen row. The session is shared state: it must hold the scope and the active
 * establishment before a Finder is opened, and opening one writes dult_dia back into it. The last
 * plain test covers the mapping between form variable names and columns.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "registration/finder.h"
#include "registration/store.h"
#include "registration/tests/fixture.h"

namespace registration {
namespace {

// Builds a discharge without touching the table. Columns not set here, estado and fechareg among
// them, keep what a new Record holds, so values found in them later were not put there by the
// test.
Record discharge(const std::string& renipress, const std::string& numhc, const std::string& apell,
                 const std::string& nomb, const std::string& doc, dbf::Date fecegr) {
    Record r(core::layouts::egresos());
    r.set("renipress", renipress);
    r.set("numhc", numhc);
    r.set("apell", apell);
    r.set("nomb", nomb);
    r.set("doc_iden", doc);
    // One date serves as both admission and discharge, so rows built with the same clinical record
    // and date describe the same discharge.
    r.set("fecing", fecegr);
    r.set("fecegr", fecegr);
    r.set("coddiag1", "A09");
    return r;
}

// The time part is counted in milliseconds since midnight: 23:59 is 1439 minutes, so 86340000, and
// 0:01 is 60000.
dbf::DateTime at(int y, int m, int d, int h, int min) { return {{y, m, d}, (h * 60 + min) * 60000}; }

struct FinderTest : ::testing::Test {
    fixture::Root root;
    // Built from root.ctx, so root has to be declared first; members are initialised in the order
    // of declaration and destroyed in reverse.
    RecordStore store{root.ctx->tables, core::layouts::egresos()};

    void SetUp() override {
        const char* own = "0000005954";
        const char* other = "0000000002";
        struct Row { const char* ren; const char* hc; const char* apell; const char* nomb; const char* doc; dbf::DateTime reg; };
        // The first two rows and C7 are two minutes apart but on different calendar days, which
        // shows that the default list goes by day and not by elapsed hours. D12 is registered last
        // of all, so it would take over the list if the establishment were ignored. The document
        // number carries its type code as first digit: 1 followed by 45678901.
        const Row rows[] = {
            {own, "A123", "PEREZ", "JUAN CARLOS", "145678901", at(2016, 3, 4, 23, 59)},
            {own, "B12", "PEREZ GOMEZ", "JUAN", "2123456789", at(2016, 3, 4, 23, 59)},
            {own, "C7", "QUISPE", "ROSA", "9", at(2016, 3, 5, 0, 1)},
            {other, "D12", "OTRO", "LUGAR", "0", at(2016, 3, 9, 10, 0)},
        };
        for (const Row& r : rows) {
            Record d = discharge(r.ren, r.hc, r.apell, r.nomb, r.doc, {2016, 3, 5});
            // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
            // half-filled table.
            ASSERT_TRUE(store.insertIfNew(d, r.reg));
        }
        // Has to be set before a test opens its Finder, because the snapshot is limited to this
        // establishment.
        root.ctx->session.g_crenipress_activo = own;
    }

    // Reduces the list to its first cell, the clinical record number, in the order the finder
    // shows it. An exact comparison therefore also checks the order.
    std::vector<std::string> listed(const Finder& f) {
        std::vector<std::string> out;
        for (size_t i = 0; i < f.rowCount(); ++i) out.push_back(f.cells(i)[0]);
        return out;
    }
};

TEST_F(FinderTest, DefaultListIsTheLastRegistrationDayOfTheEstablishment) {
    Finder f(store.table(), root.ctx->session);
    EXPECT_EQ(listed(f), std::vector<std::string>{"C7"});
    // Opening the finder leaves the latest registration moment of the listed establishment in the
    // session, with its time, not just the day.
    EXPECT_EQ(root.ctx->session.dult_dia, at(2016, 3, 5, 0, 1));

    root.ctx->session.g_s_ambito = "2";   // above the establishment: every establishment
    Finder all(store.table(), root.ctx->session);
    EXPECT_EQ(listed(all), std::vector<std::string>{"D12"});
}

TEST_F(FinderTest, SearchesBySubstringDateAndKeepTheListOnEmptyText) {
    Finder f(store.table(), root.ctx->session);
    struct Case { Finder::Mode mode; const char* text; std::vector<std::string> rows; };
    // The cases run in order on one Finder, and the blank text depends on the search just before
    // it. Names are matched against surnames and given names joined by one space: "PEREZ JUAN" is
    // found in "PEREZ JUAN CARLOS" but not in "PEREZ GOMEZ JUAN", while "EZ G" matches across the
    // two surnames. A text that is no date gives an empty list instead of keeping the former one.
    const Case cases[] = {
        {Finder::Mode::HistClinica, "12", {"A123", "B12"}},   // D12 is another establishment's
        {Finder::Mode::HistClinica, "   ", {"A123", "B12"}},  // blank keeps the last search
        {Finder::Mode::DocIdentidad, "45678901", {"A123"}},
        {Finder::Mode::ApellidosNombres, "PEREZ JUAN", {"A123"}},
        {Finder::Mode::ApellidosNombres, "JUAN", {"A123", "B12"}},
        {Finder::Mode::ApellidosNombres, "EZ G", {"B12"}},
        {Finder::Mode::FEgreso, "05-03-2016", {"A123", "B12", "C7"}},
        {Finder::Mode::FEgreso, "no es fecha", {}},
    };
    for (const Case& c : cases) {
        f.search(c.mode, c.text);
        EXPECT_EQ(listed(f), c.rows) << c.text;
        EXPECT_EQ(f.canChoose(), !c.rows.empty());
    }
    // The text is put in capitals and cut at 30 characters; the space after TORRE is the thirtieth
    // and is kept.
    EXPECT_EQ(Finder::boxText("perez juan carlos de la torre y mas"), "PEREZ JUAN CARLOS DE LA TORRE ");
}

TEST_F(FinderTest, TheChosenRowFillsTheBufferButNotTheRegistrationTime) {
    Finder f(store.table(), root.ctx->session);
    Record b(core::layouts::egresosOlder());
    // The value is put in beforehand to show that copying a row leaves this column of the older
    // layout as it was.
    b.set("pf_codpsal", "KEEP");
    f.copyInto(0, b);
    EXPECT_EQ(core::rtrim(b.text("numhc")), "C7");
    EXPECT_EQ(b.number("estado"), 1);
    // The row was registered on 5 March at 0:01, yet the copy leaves the time empty in the buffer.
    EXPECT_TRUE(b.dateTime("fechareg").empty());
    EXPECT_EQ(b.text("pf_codpsal"), "KEEP");
}

TEST_F(FinderTest, RowsSavedAfterOpeningAreNotListed) {
    Finder f(store.table(), root.ctx->session);
    // Z99 belongs to the active establishment, so the snapshot is the reason it is not found, not
    // the filter by establishment.
    ASSERT_TRUE(store.insertIfNew(discharge("0000005954", "Z99", "NUEVO", "X", "9", {2016, 3, 5}), at(2016, 3, 5, 9, 0)));
    f.search(Finder::Mode::HistClinica, "Z99");
    EXPECT_EQ(f.rowCount(), 0u);
}

TEST_F(FinderTest, TwoWorkstationsCannotBothInsertOneDischarge) {
    // A second workstation: its own open set over the same folder, its key map built first.
    core::TableSet second(root.data());
    RecordStore other(second, core::layouts::egresos());
    Record r = discharge("0000005954", "NEW1", "A", "B", "9", {2016, 3, 6});
    // Counting first makes the second store build its key map while the row does not exist yet.
    // The insert below must then notice a row that this map has never seen.
    EXPECT_EQ(other.countKey(r), 0u);
    ASSERT_TRUE(store.insertIfNew(r, at(2016, 3, 6, 8, 0)));
    // The registration time differs by a minute and the row is still refused, so that time is not
    // part of the key.
    EXPECT_FALSE(other.insertIfNew(r, at(2016, 3, 6, 8, 1)));
    EXPECT_EQ(other.countKey(r), 1u);
    // The four rows of SetUp plus one; the refused insert added nothing.
    EXPECT_EQ(store.table().liveCount(), 5u);
}

TEST_F(FinderTest, RowsDeletedElsewhereNoLongerCountAsDuplicates) {
    // Same values as the C7 row of SetUp, so its key matches that row.
    Record r = discharge("0000005954", "C7", "QUISPE", "ROSA", "9", {2016, 3, 5});
    core::TableSet second(root.data());
    RecordStore other(second, core::layouts::egresos());
    // Makes sure the second store knows the row before it is deleted through the first one;
    // otherwise the zero below would prove nothing.
    ASSERT_EQ(other.countKey(r), 1u);
    store.remove(r);
    EXPECT_EQ(other.countKey(r), 0u);
    // With no live row left for the key, removing is an error and not a silent success.
    EXPECT_THROW(store.remove(r), StoreError);
}

TEST(DischargeBufferTest, VariablesMapToColumns) {
    const core::RecordLayout& l = core::layouts::egresosOlder();
    const BufferNames& n = dischargeNames();
    struct Case { const char* column; const char* variable; };
    // The variable names follow no single rule (ctedad, dfecpar, n_estado), so irregular ones are
    // listed. An empty name means that the column has no form variable, as with fechareg.
    for (const Case& c : {Case{"renipress", "cRenipress"}, Case{"tipoedad", "ctedad"}, Case{"fecparto", "dfecpar"},
                          Case{"estado", "n_estado"}, Case{"edad", "nedad"}, Case{"fecing", "dfecing"},
                          Case{"coddiag3", "ccoddiag3"}, Case{"fechareg", ""}, Case{"pf_codpsal", "cpf_codpsal"}})
        EXPECT_EQ(n.variableOf(l, c.column), c.variable);
    EXPECT_EQ(core::layouts::egresos().size(), 48u);
    EXPECT_EQ(l.size(), 49u);
    Record b(l);
    EXPECT_TRUE(n.set(b, "ccdpto", "15"));
    // Variable names are matched without regard to case.
    EXPECT_TRUE(n.set(b, "CCODDIAG2", "J18"));
    // Leading blanks are accepted in a number. The refused "x" after it must leave the 42 in
    // place, which the last expectation checks.
    EXPECT_TRUE(n.set(b, "nedad", " 42"));
    EXPECT_FALSE(n.set(b, "nedad", "x"));
    EXPECT_FALSE(n.set(b, "zzz", "1"));
    EXPECT_EQ(b.text("cdpto"), "15");
    EXPECT_EQ(b.text("coddiag2"), "J18");
    EXPECT_EQ(b.number("edad"), 42);
}

}  // namespace
}  // namespace registration

namespace registration {
namespace {

// The emergency finder `heme` over a few attentions of two establishments.
struct EmergencyFinderTest : ::testing::Test {
    fixture::Root root;
    RecordStore store{root.ctx->tables, core::layouts::emergencias()};

    // Registers one attention. The attention date, discharge date and registration time are
    // separate arguments because the searches and the default list use different ones.
    void add(const char* renipress, const char* numhc, const char* doc, const char* apell, const char* nomb,
             dbf::Date fecate, dbf::Date fecegr, dbf::DateTime registered, double estado = 1) {
        Record r(core::layouts::emergencias());
        r.set("renipress", renipress);
        r.set("numhc", numhc);
        r.set("doc_iden", doc);
        r.set("apell", apell);
        r.set("nomb", nomb);
        r.set("fecate", fecate);
        r.set("horate", "10:00");
        r.set("fecegr", fecegr);
        // A fixed stay, whatever the dates: B12 covers one day but its cell is expected to show 3,
        // so the list takes the column and does not compute it.
        r.set("totalest", 3.0);
        // A failure here returns from add only; the caller goes on with its next line.
        ASSERT_TRUE(store.insertIfNew(r, registered));
        // Other states are written straight into the table after the insert. The new row is the
        // last one, and rows count from 0, hence recordCount() - 1.
        if (estado != 1) store.table().setValue(store.table().recordCount() - 1, "estado", dbf::Value(estado));
    }

    // The order of the calls fixes the row numbers: B12 is row 1, which a later test changes
    // directly.
    void SetUp() override {
        add("0000005954", "A123", "145678901", "PEREZ", "JUAN", {2016, 1, 4}, {2016, 1, 5}, at(2016, 1, 5, 8, 0));
        add("0000005954", "B12", "9", "QUISPE", "ROSA", {2016, 1, 5}, {2016, 1, 6}, at(2016, 1, 6, 9, 0), 2);
        add("0000005954", "C1", "312345678", "ROJAS", "ANA", {2016, 1, 6}, {2016, 1, 6}, at(2016, 1, 6, 7, 0), 4);
        add("0000000002", "D12", "0", "OTRO", "LUGAR", {2016, 1, 9}, {2016, 1, 9}, at(2016, 1, 9, 10, 0));
        root.ctx->session.g_crenipress_activo = "0000005954";
    }

    std::vector<std::string> listed(const Finder& f) {
        std::vector<std::string> out;
        for (size_t i = 0; i < f.rowCount(); ++i) out.push_back(f.cells(i)[0]);
        return out;
    }
    // The third argument names the date column to show, so the fourth cell holds the attention
    // date. The finder is built from the session as it is at the call, so set the session first.
    Finder open() { return Finder(store.table(), root.ctx->session, "fecate"); }
};

TEST_F(EmergencyFinderTest, TheDefaultListIsTheLastDayOfTheEstablishmentOrOfEveryone) {
    Finder f = open();
    EXPECT_EQ(listed(f), (std::vector<std::string>{"B12", "C1"}));   // the last day, not today
    EXPECT_EQ(root.ctx->session.dult_dia, at(2016, 1, 6, 9, 0));
    EXPECT_EQ(f.cells(0), (std::vector<std::string>{"B12", "9", "QUISPE ROSA", "05-01-2016", "06-01-2016", "3"}));
    EXPECT_EQ(f.snapshotRows(), 3u);   // the establishment's rows only
    EXPECT_GT(f.snapshotBytes(), 0u);

    root.ctx->session.g_s_ambito = "3";
    EXPECT_EQ(listed(open()), std::vector<std::string>{"D12"});

    root.ctx->session.g_s_ambito = "1";
    // This establishment is in the catalogue but has no attentions. The last day must come out
    // empty rather than keep the one left by the former finder.
    root.ctx->session.g_crenipress_activo = "0000001234";   // no attention registered yet
    Finder none = open();
    EXPECT_EQ(none.rowCount(), 0u);
    EXPECT_FALSE(none.canChoose());
    EXPECT_TRUE(root.ctx->session.dult_dia.empty());
}

TEST_F(EmergencyFinderTest, TheFourSearchesOverTheSnapshot) {
    Finder f = open();
    struct Case { Finder::Mode mode; const char* text; std::vector<std::string> rows; };
    // Searches cover the whole snapshot and not just the last day: A123 was registered on the 5th
    // and is still found. "1" matches the documents 145678901 and 312345678 but not "9".
    const Case cases[] = {
        {Finder::Mode::HistClinica, "12", {"A123", "B12"}},
        {Finder::Mode::HistClinica, "  ", {"A123", "B12"}},   // a blank text keeps the list
        {Finder::Mode::DocIdentidad, "1", {"A123", "C1"}},    // the type code is searched too
        {Finder::Mode::ApellidosNombres, "QUISPE ROSA", {"B12"}},
        {Finder::Mode::ApellidosNombres, "A", {"C1", "B12", "A123"}},
        {Finder::Mode::FEgreso, "06-01-2016", {"B12", "C1"}},
        {Finder::Mode::FEgreso, "05-01-2016", {"A123"}},      // discharge dates, not attention dates
        {Finder::Mode::FEgreso, "ayer", {}},
    };
    for (const Case& c : cases) {
        f.search(c.mode, c.text);
        std::vector<std::string> got = listed(f), want = c.rows;
        // The order of the results is not part of what is checked here, so both sides are sorted.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.text;
        EXPECT_EQ(f.canChoose(), !c.rows.empty()) << c.text;
    }
}

TEST_F(EmergencyFinderTest, TheChoiceIsReadWholeFromTheTableWithItsState) {
    Finder f = open();
    // Saved or changed after the opening: the list keeps what it showed, the choice reads the row.
    add("0000005954", "Z9", "9", "NUEVO", "X", {2016, 1, 6}, {2016, 1, 6}, at(2016, 1, 6, 9, 30));
    // Row 1 is B12, changed behind the finder's back.
    store.table().setValue(1, "nomb", dbf::Value(std::string("ROSA MARIA")));
    f.search(Finder::Mode::HistClinica, "Z9");
    EXPECT_EQ(f.rowCount(), 0u);
    f.search(Finder::Mode::HistClinica, "B12");
    ASSERT_EQ(f.rowCount(), 1u);
    EXPECT_EQ(f.cells(0)[2], "QUISPE ROSA");
    Record buffer(core::layouts::emergencias());
    f.copyInto(0, buffer);
    EXPECT_EQ(core::rtrim(buffer.text("nomb")), "ROSA MARIA");
    EXPECT_EQ(buffer.number("estado"), 2);
    EXPECT_TRUE(buffer.dateTime("fechareg").empty());
    // The same buffer is filled twice, so the 4 also shows that the second choice replaces the
    // state 2 left by the first.
    f.search(Finder::Mode::HistClinica, "C1");
    f.copyInto(0, buffer);
    EXPECT_EQ(buffer.number("estado"), 4);   // a migrated row keeps its state
}

}  // namespace
}  // namespace registration

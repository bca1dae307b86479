/*
 * Runs a report source's filter and its lookups in related tables over nine small records, and
 * checks the captions built from the same criteria. A filter test sets the start-up criteria in
 * the session, changes some and opens the source, which binds the criteria as they stand then;
 * what is set later does not reach it. The records that pass are compared as a set of their numhc,
 * so their order is not tested. On the way, the helper that collects them puts the same rows
 * through the filter's faster forms and expects the same answers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "core/text.h"
#include "reports/caption.h"
#include "reports/source.h"
#include "reports/tests/fixture.h"

using namespace reports;
using dbf::Field;

namespace {

// A root with a small master, professionals, ethnicities and nine discharges, of which
// R1 to R5 lie in March 2016 (R5's establishment, professional and ethnicity are in
// no catalogue), R6 to R8 lie outside it and R9 is deleted.
struct Root : fixture::Root {
    // The catalogues hold near misses on purpose. Establishment 4 shares the network,
    // micro-network, province and district codes of establishment 1 but lies in another
    // directorate and department, so a term that compared just the lower codes would let R4 in.
    Root() {
        table("kabmesta",
              {Field::character("estcests", 10), Field::character("estccat", 5), Field::character("estcdisa", 2),
               Field::character("estcred", 2), Field::character("estcmicred", 2), Field::character("estcdpto", 2),
               Field::character("estcprov", 2), Field::character("estcdist", 2)},
              {{"0000000001", "II-1", "34", "01", "02", "15", "01", "42"},
               {"0000000002", "I-3", "34", "01", "03", "15", "01", "33"},
               {"0000000003", "III-E", "34", "02", "01", "15", "02", "01"},
               {"0000000004", "I-1", "35", "01", "02", "16", "01", "42"},
               {"0000000002", "III-1", "99", "09", "09", "99", "09", "09"}});   // a later copy never answers
        // Professional 10000000303 is listed as 45 first and as 30 later. The first row answers,
        // so R3 counts under group 45 and not under group 30.
        table("medicos", {Field::character("codpsal", 11), Field::character("cod_prof", 2), Field::character("cod_2000", 10)},
              {{"10000000101", "01", "0000000001"},
               {"10000000202", "30", "0000000002"},
               {"10000000303", "45", "0000000003"},
               {"10000000303", "30", "0000000001"},   // the same professional at another establishment
               {"10000000404", "", "0000000004"}});
        // Ethnicities 01 and 02 belong to group 01, and 03 to group 02. Code 09, which R5 bears,
        // is left out.
        table("etnias", {Field::character("codetni", 2), Field::character("codgen", 2)},
              {{"01", "01"}, {"02", "01"}, {"03", "02"}});
        records("egresos", {});
    }

    // numhc, renipress, fecegr, ups, codpsal, financia, etnia (and fecate for emergencies).
    void records(const std::string& name, std::vector<Field> extra) {
        // Extra fields go after these seven, so the rows below, which give seven values, fit with
        // or without them; a test that needs values in an extra column sets them afterwards.
        std::vector<Field> fields = {Field::character("numhc", 15),   Field::character("renipress", 10),
                                     Field::date("fecegr"),           Field::character("ups", 6),
                                     Field::character("codpsal", 11), Field::character("financia", 2),
                                     Field::character("etnia", 2)};
        for (Field& f : extra) fields.push_back(f);
        // R2 and R3 lie on the first and last day of March, R8 and R6 on the days just outside, so
        // an end of the period taken as exclusive, or a day too wide, shows up. R7 has no
        // discharge date at all.
        table(name, fields,
              {{"R1", "0000000001", "05-03-2016", "240100", "10000000101", "02", "01"},
               {"R2", "0000000002", "01-03-2016", "240200", "10000000202", "01", "03"},
               {"R3", "0000000003", "31-03-2016", "240100", "10000000303", "02", "02"},
               {"R4", "0000000004", "15-03-2016", "240100", "10000000404", "02", "01"},
               {"R5", "0000000009", "10-03-2016", "240100", "19999999999", "02", "09"},
               {"R6", "0000000001", "01-04-2016", "240100", "10000000101", "02", "01"},
               {"R7", "0000000001", "", "240100", "10000000101", "02", "01"},
               {"R8", "0000000001", "29-02-2016", "240100", "10000000101", "02", "01"},
               {"R9", "0000000002", "02-03-2016", "240100", "10000000202", "02", "01"}});
        dbf::Table t = dbf::Table::open(ctx.folders.data + name + ".dbf");
        // Rows count from 0, so 8 is R9. Its date is in March: being deleted is what keeps it out.
        t.markDeleted(8);
    }

    // The start-up criteria over March 2016.
    void startUp() {
        // Fresh settings undo the case before. The place codes, such as _cdisa, are in the session
        // itself and keep their old values, which does no harm because the fresh level, 5, reads
        // none of them.
        ctx.session.vm = core::ReportSettings{};
        ctx.session.vm._vmfechaini = {2016, 3, 1};
        ctx.session.vm._vmfechafin = {2016, 3, 31};
    }

    // Returns the numhc of the rows that pass under the session's present criteria, and on the way
    // checks that the filter's three ways of testing a row agree.
    std::set<std::string> passing(const std::string& table = "egresos") {
        ReportSource src = AbrirBD(ctx, table);
        const int numhc = src.column("numhc");
        std::set<std::string> out;
        src.forEach([&](const dbf::RowView& r) { out.insert(core::rtrim(r.text(numhc))); });
        // The same test with a memo of each key's answers, every row met twice, and with
        // the terms on the master worked out once per master row when they all read it.
        const RowFilter& f = *src.rowFilter();
        // One memo serves both rounds: the first fills it and the second is answered from it, so a
        // wrong stored answer shows as a difference from the plain test.
        RowFilter::Memo memo;
        const RelatedTable& master = src.relations().kabmesta;
        const StoredText renipress = StoredText::of(src.schema(), "renipress");
        // There is a value here only when the related terms can be answered from the master alone;
        // otherwise the per-row comparison below is skipped.
        const std::optional<std::vector<char>> byRow = f.relatedByRow(master, renipress);
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < src.table().recordCount(); ++i) {
                // The filter judges a row's bytes and not its deletion mark, so deleted rows are
                // left out here, as forEach does by itself.
                if (src.table().isDeleted(i)) continue;
                const std::string row = src.table().readRaw(i);
                const bool passes = f.test(row.data());
                EXPECT_EQ(f.test(row.data(), memo), passes) << table << " row " << i;
                if (!byRow) continue;
                const int m = master.findRaw(renipress.get(row.data()), src.schema().codePage());
                // The answers have one slot more than the master has rows, for codes it lacks.
                // R5's 0000000009 is not found, gives a negative number and reads that last slot,
                // which also covers criteria without a term on the master.
                const bool perRow = (*byRow)[m < 0 ? master.size() : static_cast<size_t>(m)] != 0;
                // The two halves together must equal the full test: the terms on the record's own
                // columns, and the stored answer for its master row.
                EXPECT_EQ(f.ownTermsPass(row.data()) && perRow, passes) << table << " row " << i;
            }
        return out;
    }
};

using Ids = std::set<std::string>;
// R5 belongs here although no catalogue knows its codes: the period reads the record alone, and a
// missing related row matters just to terms that ask for one.
const Ids kMarch = {"R1", "R2", "R3", "R4", "R5"};

}  // namespace

TEST(RecordFilter, EachTermAloneAndTheExclusivePairs) {
    struct Case {
        const char* name;
        std::function<void(core::Session&)> set;
        Ids expected;
    };
    // Makes a setter for the levels by health network. The level decides which of the codes count,
    // so a case may give more than its level reads: level 5 passes the whole of March in spite of
    // directorate 34.
    auto scope = [](int level, const char* disa, const char* red, const char* mred, const char* estab) {
        return [=](core::Session& s) {
            s.vm._vmnivel = level;
            s._cdisa = disa;
            s._cred = red;
            s._cmred = mred;
            s._ccodestab = estab;
        };
    };
    // The same for the levels by geography, 6 to 8. A level also compares the codes above it:
    // district 42 of province 01 exists in departments 15 and 16, and just R1, in 15, may pass.
    auto geo = [](int level, const char* dpto, const char* prov, const char* dist) {
        return [=](core::Session& s) {
            s.vm._vmnivel = level;
            s._cdpto = dpto;
            s._cprov = prov;
            s._cdist = dist;
        };
    };
    // Level 1 compares the record's own code, so R5 passes without a master row; the other scopes
    // go through the master. R2 shows which copy answers: its code is first in directorate 34 and
    // again in 99, and it passes for 34. Category 9 means the eight listed categories and not the
    // absence of a term, so R4, of category I-1, stays out, as does R5, which has none.
    const Case cases[] = {
        {"start-up criteria: the period alone", [](core::Session&) {}, kMarch},
        {"a single day", [](core::Session& s) { s.vm._vmfechaini = s.vm._vmfechafin = {2016, 3, 5}; }, {"R1"}},
        {"establishment: the record's own code", scope(1, "34", "01", "02", "0000000009"), {"R5"}},
        {"establishment", scope(1, "34", "01", "02", "0000000001"), {"R1"}},
        {"micro-network", scope(2, "34", "01", "02", ""), {"R1"}},
        {"network", scope(3, "34", "01", "", ""), {"R1", "R2"}},
        {"directorate: the first master row of a code", scope(4, "34", "", "", ""), {"R1", "R2", "R3"}},
        {"national", scope(5, "34", "", "", ""), kMarch},
        {"a level out of range adds no term", scope(9, "34", "", "", ""), kMarch},
        {"department", geo(6, "15", "", ""), {"R1", "R2", "R3"}},
        {"province", geo(7, "15", "01", ""), {"R1", "R2"}},
        {"district", geo(8, "15", "01", "42"), {"R1"}},
        {"category I-3", [](core::Session& s) { s.vm._vmcatestablecimiento = "1"; }, {"R2"}},
        {"category III-E", [](core::Session& s) { s.vm._vmcatestablecimiento = "8"; }, {"R3"}},
        {"category Todos: the eight", [](core::Session& s) { s.vm._vmcatestablecimiento = "9"; }, {"R1", "R2", "R3"}},
        {"service", [](core::Session& s) { s.vm._vmservicio = "240100"; }, {"R1", "R3", "R4", "R5"}},
        {"professional group", [](core::Session& s) { s.vm._vmgrupoprofesional = "01"; }, {"R1"}},
        {"professional group: the first row of a code", [](core::Session& s) { s.vm._vmgrupoprofesional = "30"; },
         {"R2"}},
        {"one professional, on the record's code", [](core::Session& s) { s.vm._vmpersonal = "19999999999"; }, {"R5"}},
        {"physicians only", [](core::Session& s) { s.vm._vmgrupomedicos = true; }, {"R1", "R3"}},
        {"financier", [](core::Session& s) { s.vm._vmfinanciador = "01"; }, {"R2"}},
        {"ethnic group", [](core::Session& s) { s.vm._vmgrupoetnico = "01"; }, {"R1", "R3", "R4"}},
        {"ethnicity", [](core::Session& s) { s.vm._vmetnia = "03"; }, {"R2"}},
        {"group and professional",
         [](core::Session& s) {
             // When both of a pair are set, both must hold. Professional 10000000202 is of group
             // 30, so R2 passes.
             s.vm._vmgrupoprofesional = "30";
             s.vm._vmpersonal = "10000000202";
         },
         {"R2"}},
        {"group and another's professional",
         [](core::Session& s) {
             // The same professional is not of group 01. Had one term replaced the other, R1 or R2
             // would pass.
             s.vm._vmgrupoprofesional = "01";
             s.vm._vmpersonal = "10000000202";
         },
         {}},
        {"group and physicians",
         [](core::Session& s) {
             // Group 45 is a physicians' profession, so the two terms agree on R3, while R1, a
             // physician of group 01, drops out.
             s.vm._vmgrupoprofesional = "45";
             s.vm._vmgrupomedicos = true;
         },
         {"R3"}},
        {"professional and physicians",
         [](core::Session& s) {
             // This professional is of group 30, which is not a physicians' profession, so the two
             // terms leave nothing.
             s.vm._vmpersonal = "10000000202";
             s.vm._vmgrupomedicos = true;
         },
         {}},
        {"ethnic group and ethnicity",
         [](core::Session& s) {
             // R3 is in the group but of ethnicity 02, so the narrower term removes it and leaves
             // R1 and R4.
             s.vm._vmgrupoetnico = "01";
             s.vm._vmetnia = "01";
         },
         {"R1", "R4"}},
        {"another group and ethnicity",
         [](core::Session& s) {
             // Ethnicity 01 belongs to group 01, so asking for it within group 02 finds no record.
             s.vm._vmgrupoetnico = "02";
             s.vm._vmetnia = "01";
         },
         {}},
        {"every term",
         [](core::Session& s) {
             // R1 meets each of these terms, so this case fails as soon as one of them wrongly
             // rejects a record when combined with the others.
             s.vm._vmnivel = 4;
             s._cdisa = "34";
             s.vm._vmcatestablecimiento = "9";
             s.vm._vmservicio = "240100";
             s.vm._vmgrupoprofesional = "01";
             s.vm._vmpersonal = "10000000101";
             s.vm._vmgrupomedicos = true;
             s.vm._vmfinanciador = "02";
             s.vm._vmgrupoetnico = "01";
             s.vm._vmetnia = "01";
         },
         {"R1"}},
    };
    Root r;
    for (const Case& c : cases) {
        // The tables are shared by the cases and just read; the criteria must be reset before each
        // case, or the terms of the last one would still apply.
        r.startUp();
        c.set(r.ctx.session);
        EXPECT_EQ(r.passing(), c.expected) << c.name;
    }
}

TEST(RecordFilter, CodesCompareWholeWithTrailingBlanksAside) {
    Root r;
    r.startUp();
    r.ctx.session.vm._vmservicio = "2401";   // a prefix never matches
    EXPECT_EQ(r.passing(), Ids{});
    // Blanks at the end of a criterion are ignored, as are those that pad the stored value.
    r.ctx.session.vm._vmservicio = "240200  ";
    EXPECT_EQ(r.passing(), Ids{"R2"});
    // Service 000000 stands for no service term: records of service 240100 pass, and it is the
    // financier that leaves R2 out.
    r.ctx.session.vm._vmservicio = "000000";
    r.ctx.session.vm._vmfinanciador = "02 ";
    EXPECT_EQ(r.passing(), (Ids{"R1", "R3", "R4", "R5"}));
    // A criterion the table's code page cannot hold must match nothing. Dropping the term would
    // let the whole of March through.
    r.ctx.session.vm._vmfinanciador = "Ω2";   // not even storable in the table: nothing passes
    EXPECT_EQ(r.passing(), Ids{});
}

TEST(RecordFilter, EmergenciesCountByTheirDischargeDate) {
    Root r;
    r.records("emergencias", {Field::date("fecate")});
    {
        // The inner block closes this handle, so the changes are made before the source opens the
        // file.
        dbf::Table t = dbf::Table::open(r.ctx.folders.data + "emergencias.dbf");
        t.setValue(5, "fecate", dbf::Date{2016, 3, 31});   // R6: attended in March, discharged in April
        t.setValue(0, "fecate", dbf::Date{2016, 2, 28});   // R1: attended in February, discharged in March
    }
    r.startUp();
    // The set is the same as for discharges. Going by fecate would have lost R1 and let R6 in.
    EXPECT_EQ(r.passing("emergencias"), kMarch);
}

// Only a real day of the period passes: stored bytes that order inside it but are no
// digits or no day do not.
TEST(RecordFilter, OnlyARealDayOfThePeriodPasses) {
    Root r;
    r.startUp();
    ReportSource src = AbrirBD(r.ctx, "egresos");
    const RowFilter& f = *src.rowFilter();
    std::string row = src.table().readRaw(0);   // R1, in March
    // The test writes straight into the stored bytes, since a date setter could not produce such
    // values. The offset gives where fecegr begins in the raw row.
    const size_t at = static_cast<size_t>(StoredText::of(src.schema(), "fecegr").offset);
    // Compared as plain text, "2016031/" lies between "20160301" and "20160331", because its
    // seventh byte, 1, falls between 0 and 3. A range check on the bytes would accept it, so the
    // digits have to be checked too. "20160300" and "20160332" are the values just outside the two
    // ends.
    const std::pair<const char*, bool> cases[] = {{"20160315", true}, {"20160331", true}, {"20160332", false},
                                                  {"20160300", false}, {"2016031/", false}, {"2016031*", false},
                                                  {"2016032-", false}, {"20160:15", false}};
    for (const auto& [day, passes] : cases) {
        // Eight bytes replace eight, so the fields behind the date keep their places.
        row.replace(at, 8, day);
        EXPECT_EQ(f.test(row.data()), passes) << day;
    }
}

TEST(RecordFilter, FilterCadBindsTheCriteriaAsTheyStand) {
    core::Session s;
    s.vm._vmfechaini = {2016, 1, 1};
    s.vm._vmfechafin = {2016, 12, 31};
    // A session with nothing set but the period gives a filter with no other term: level 5, no
    // categories and the optional terms empty.
    RecordFilter f = FilterCad(s);
    ASSERT_TRUE(f.period);
    EXPECT_EQ(f.period->to, (dbf::Date{2016, 12, 31}));
    EXPECT_EQ(f.level, 5);
    EXPECT_TRUE(f.categories().empty());
    EXPECT_FALSE(f.servicio || f.grupoProfesional || f.personal || f.soloMedicos || f.financiador || f.grupoEtnico ||
                 f.etnia);
    s.vm._vmservicio = "240100";
    s.vm._vmetnia = "05";
    s.vm._vmcatestablecimiento = "9";
    RecordFilter g = FilterCad(s);
    EXPECT_EQ(g.servicio, "240100");
    EXPECT_EQ(g.etnia, "05");
    // The single choice 9 opens out into eight category codes, in this order; I-1 is not among
    // them.
    EXPECT_EQ(g.categories(), (std::vector<std::string>{"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E"}));
    s.vm._vmservicio = "000000";   // what was bound stays bound
    // The filter holds its own copy of the criteria, so a source already open is not affected when
    // the user changes them.
    EXPECT_EQ(g.servicio, "240100");
    for (const char* code : {"01", "09", "22", "43", "45", "51"}) EXPECT_TRUE(isPhysicianProfession(code)) << code;
    // The codes are compared whole: "1" is not read as "01", and "010" does not match by its
    // start. The neighbours 23 and 44 show that the range has gaps and ends where it should.
    for (const char* code : {"", "00", "23", "30", "44", "1", "010"}) EXPECT_FALSE(isPhysicianProfession(code)) << code;
}

TEST(ReportSource, ReadsThroughItsOwnHandlesAndGivesTheRelatedRows) {
    Root r;
    r.startUp();
    // With both tables already open in the window's table set, the counts at the end can show that
    // the source opened its own handles and closed none of these.
    ASSERT_TRUE(r.ctx.tables.opendbf("kabmesta"));   // held by another window
    ASSERT_TRUE(r.ctx.tables.opendbf("egresos"));
    {
        // The table is asked for in capitals although its file was made in lower case, so the name
        // must be found regardless of letter case.
        ReportSource src = AbrirBD(r.ctx, "EGRESOS");
        const int numhc = src.column("numhc");
        size_t seen = 0;
        src.forEach([&](const dbf::RowView& row) {
            ++seen;
            std::string id = core::rtrim(row.text(numhc));
            const dbf::Record* m = src.kabmesta(row);
            const dbf::Record* p = src.medicos(row);
            if (id == "R5") {
                // A code without a catalogue row gives a null pointer, so a caller has to test the
                // result before reading from it.
                EXPECT_EQ(m, nullptr);
                EXPECT_EQ(p, nullptr);
                EXPECT_EQ(src.etnias(row), nullptr);
            }
            if (id == "R2") {
                EXPECT_EQ(m->text("estcdisa"), "34");   // the first row of its code
            }
            if (id == "R3") {
                // The first of the professional's two rows answers, 45 and not 30.
                EXPECT_EQ(p->text("cod_prof"), "45");
            }
        });
        EXPECT_EQ(seen, 5u);
        int stops = 0;
        // The callback's result says whether to go on: the first call gives 1 < 2, true, the
        // second 2 < 2, false, and the scan ends after two rows.
        src.scan([&](const dbf::RowView&) { return ++stops < 2; });
        EXPECT_EQ(stops, 2);
        EXPECT_THROW(src.column("nada"), dbf::Error);
        // Taking the filter away drops the period too, so the same open source now gives eight
        // rows: nine less the deleted R9.
        src.setFilter(std::nullopt);
        seen = 0;
        src.forEach([&](const dbf::RowView&) { ++seen; });
        EXPECT_EQ(seen, 8u);   // every live row
    }
    // The source is gone by now, and the two window tables are still open, with egresos under the
    // alias ladata.
    EXPECT_EQ(r.ctx.tables.openCount(), 2u);
    EXPECT_EQ(r.ctx.tables.find("ladata")->name, "egresos");

    // This way of opening binds no filter, even though the session has a period set, so the rows
    // outside March come through as well.
    ReportSource all = AbrirBD_materno(r.ctx, "egresos");
    EXPECT_FALSE(all.filter());
    size_t n = 0;
    all.forEach([&](const dbf::RowView&) { ++n; });
    EXPECT_EQ(n, 8u);

    // The catalogues are needed at opening: without etnias the source fails even though no
    // ethnicity term is set.
    std::filesystem::remove(r.ctx.folders.data + "etnias.dbf");
    EXPECT_THROW(AbrirBD(r.ctx, "egresos"), dbf::Error);
    EXPECT_THROW(AbrirBD(r.ctx, "../egresos"), dbf::Error);
}

// What a parallel scan does: the one filter and relations tested from several threads on
// stored rows' bytes.
TEST(ReportSource, OneFilterServesSeveralThreadsOnStoredRows) {
    Root r;
    r.startUp();
    // Two related tables take part, etnias for the group and the master for the department, so the
    // threads share both lookups. R2 falls to its ethnicity, R4 to its department, and R5 has
    // neither row.
    r.ctx.session.vm._vmgrupoetnico = "01";
    r.ctx.session.vm._vmnivel = 6;
    r.ctx.session._cdpto = "15";
    ReportSource src = AbrirBD(r.ctx, "egresos");
    // The rows are copied out before the threads start, so what they share is read-only: the
    // filter, the relations and these bytes.
    std::vector<std::string> rows;
    for (size_t i = 0; i < src.table().recordCount(); ++i)
        if (!src.table().isDeleted(i)) rows.push_back(src.table().readRaw(i));
    std::vector<std::thread> threads;
    // Each thread counts in its own element of the two lists, so no lock is needed, and the totals
    // are read after the joins.
    std::vector<size_t> passed(4), related(4);
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (const std::string& row : rows) {
                    if (src.passes(row.data())) ++passed[t];
                    if (src.kabmesta(row.data())) ++related[t];
                }
        });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < 4; ++t) {
        // Two rows pass in each of the 200 rounds, giving 400 for each thread; a lookup disturbed
        // by another thread would change the count.
        EXPECT_EQ(passed[t], 200u * 2);    // R1 and R3
        EXPECT_EQ(related[t], 200u * 7);   // every live row but R5's
    }
}

TEST(ReportSource, APresentTermNeedsItsColumn) {
    Root r;
    // The table has no rows, so the error expected below can come just from opening it and not
    // from testing a record.
    r.table("sinetnia", {Field::character("renipress", 10), Field::date("fecegr")}, {});
    r.startUp();
    // The period needs fecegr, which is there; a missing column is no fault while no term reads
    // it.
    EXPECT_NO_THROW(AbrirBD(r.ctx, "sinetnia"));
    r.ctx.session.vm._vmetnia = "01";
    EXPECT_THROW(AbrirBD(r.ctx, "sinetnia"), dbf::Error);
}

TEST(CriteriaCaption, QuotesTheWindowsCaptionsVerbatim) {
    struct Case {
        const char* name;
        std::function<void(core::ReportSettings&, FilterView&)> set;
        const char* caption;
    };
    const Case cases[] = {
        {"start-up", [](core::ReportSettings&, FilterView&) {}, "Edad Según ETAPAS DE VIDA"},
        {"physicians only",
         [](core::ReportSettings& vm, FilterView& v) {
             // The settings tell which criteria are on, and the view supplies the words the window
             // shows for them; a case sets both, as the caption is built from the two together.
             vm._vmgrupomedicos = true;
             v.txtPersonal = "Solo MEDICOS";
         },
         "Edad Según ETAPAS DE VIDA; Personal Solo MEDICOS"},
        {"a category",
         [](core::ReportSettings& vm, FilterView& v) {
             // The category comes first and has no label, so its caption begins with a blank.
             vm._vmcatestablecimiento = "1";
             v.cboTipoEstablecimiento = "1";
         },
         " I-3; Edad Según ETAPAS DE VIDA"},
        {"every part",
         [](core::ReportSettings& vm, FilterView& v) {
             // The parts follow a fixed order, category, UPS, age, personnel, financier,
             // ethnicity, joined by "; ". Blanks at the end of the window's texts are cut, so
             // "MEDICINA   " gives "UPS MEDICINA".
             vm._vmcatestablecimiento = v.cboTipoEstablecimiento = "9";
             vm._vmservicio = "240100";
             v.txtUPS = "MEDICINA   ";
             vm._vmgrupoprofesional = "01";
             v.txtPersonal = "Grupo: MEDICO   ";
             vm._vmfinanciador = "02";
             v.txtFinanciador = "SIS  ";
             vm._vmetnia = "05";
             v.txtEtnia = "QUECHUA ";
             v.txtEdad = "Según EDADES QUINQUENALES";
         },
         " Todos; UPS MEDICINA; Edad Según EDADES QUINQUENALES; Personal Grupo: MEDICO; Financiador SIS; "
         "Etnia QUECHUA"},
        {"one professional and an ethnic group",
         [](core::ReportSettings& vm, FilterView& v) {
             vm._vmpersonal = "14567890101";
             v.txtPersonal = "PEREZ JUAN";
             vm._vmgrupoetnico = "01";
             v.txtEtnia = "Grupo: ANDINO";
         },
         "Edad Según ETAPAS DE VIDA; Personal PEREZ JUAN; Etnia Grupo: ANDINO"},
    };
    for (const Case& c : cases) {
        core::ReportSettings vm;
        FilterView v;
        // The age text is set before the case's own changes, so that a case can replace it; the
        // age part appears in the caption even at start-up.
        v.txtEdad = "Según ETAPAS DE VIDA";
        c.set(vm, v);
        EXPECT_EQ(f_DescCriterio(vm, v), c.caption) << c.name;
    }
}

TEST(CriteriaCaption, ColumnLetters) {
    // The letters count in 26s without a zero, so the changes of letter are what matter: 52 is 1 x
    // 26 + 26, AZ, and 53 is 2 x 26 + 1, BA. Likewise 208 is 7 x 26 + 26, GZ, and 209 is 8 x 26 +
    // 1, HA.
    const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},  {27, "AA"}, {52, "AZ"},
                                                 {53, "BA"}, {208, "GZ"}, {209, "HA"}};
    for (auto [n, letters] : cases) EXPECT_EQ(f_celdaC(n), letters) << n;
    // Columns count from 1, so 0 has no letters and must throw.
    EXPECT_THROW(f_celdaC(0), std::exception);
}

// The source helpers the older engine keeps: every record, the period alone, and the
// closing of the source's slots.
TEST(OlderSourceHelpers, EveryRecordThePeriodAloneAndTheSourceSlotsClosed) {
    Root r;
    r.startUp();
    // These criteria contradict one another on purpose: financier 01 leaves R2 and department 16
    // leaves R4. AbrirBD therefore finds nothing, and rows from the other helpers show that they
    // ignore these terms.
    r.ctx.session.vm._vmfinanciador = "01";
    r.ctx.session.vm._vmnivel = 6;
    r.ctx.session._cdpto = "16";
    r.ctx.session.vm._vmgrupomedicos = true;
    auto ids = [](ReportSource& src) {
        Ids out;
        const int numhc = src.column("numhc");
        src.forEach([&](const dbf::RowView& row) { out.insert(core::rtrim(row.text(numhc))); });
        return out;
    };
    struct Case {
        const char* name;
        std::function<ReportSource()> open;
        Ids rows;
    };
    const Ids live = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8"};
    const Case cases[] = {
        {"AbrirBD", [&] { return AbrirBD(r.ctx, "egresos"); }, {}},
        {"AbrirBD_sf", [&] { return AbrirBD_sf(r.ctx, "egresos"); }, live},
        {"FilterCad_Eess",
         [&] {
             // The source opens without a filter and then gets one with the period alone, which
             // brings the live rows down to those of March.
             ReportSource src = AbrirBD_sf(r.ctx, "egresos");
             src.setFilter(FilterCad_Eess(r.ctx.session));
             return src;
         },
         kMarch},
    };
    for (const Case& c : cases) {
        ReportSource src = c.open();
        EXPECT_EQ(ids(src), c.rows) << c.name;
    }
    const RecordFilter period = FilterCad_Eess(r.ctx.session);
    ASSERT_TRUE(period.period);
    EXPECT_EQ(period.period->from, (dbf::Date{2016, 3, 1}));
    EXPECT_EQ(period.period->to, (dbf::Date{2016, 3, 31}));

    for (const char* t : {"egresos", "kabmesta", "medicos", "etnias"}) ASSERT_TRUE(r.ctx.tables.opendbf(t)) << t;
    // The master is opened a second time under another alias, to show that the closing goes by
    // alias and not by file.
    r.ctx.tables.open(30, "kabmesta", "otra");
    CerrarBD(r.ctx.tables);
    for (const char* alias : {"ladata", "kabmesta", "medicos", "etnias"}) EXPECT_EQ(r.ctx.tables.find(alias), nullptr) << alias;
    ASSERT_NE(r.ctx.tables.find("otra"), nullptr);
    // Five tables were open and four are closed, leaving the one under "otra".
    EXPECT_EQ(r.ctx.tables.openCount(), 1u);
    // A second call finds none of its aliases open and must do nothing, so it may be repeated.
    CerrarBD(r.ctx.tables);   // nothing left of its own to close
    EXPECT_EQ(r.ctx.tables.openCount(), 1u);
}

/*
 * Runs the look-ups without widgets over the fixture catalogues and compares what they list, find
 * and reply. A typical test writes tables into a fresh Root, builds an Env that carries the
 * calling form's mode and scope, and gets a Lookup from openLookup. The table in cases() drives
 * the largest test: the mode is set first, then the opening list is compared, then the searches
 * run one after another on the same Lookup. The other tests cover replies, captions, the search
 * text, the current row, the snapshot and the trimming of reply fields.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lookups/lookup.h"
#include "lookups/tests/catalogues.h"

using namespace lookups;

namespace {

// The fixed date keeps lists that depend on leaving dates from changing with the calendar. It is
// also the leaving date of 14300000101, whom the entry list omits, so a person counts as gone on
// that very day.
Env baseEnv() {
    Env e;
    e.today = {2016, 6, 15};
    e.g_crenipress_activo = "0000006213";
    return e;
}

// Finds the member by name, copies its table and builds the list. A missing table or column throws
// from here, which the test that opens every member relies on.
Lookup openLookup(fixture::Root& r, const std::string& name, const Env& env) {
    const Member& m = member(name);
    return Lookup(m, Snapshot::of(r.ctx.tables, m.table, m.ownHandle), env);
}

// The first grid column of every listed row.
std::vector<std::string> codes(const Lookup& l) {
    std::vector<std::string> out;
    // For members with a joined code, column 0 holds the whole join, such as "230101" for a
    // micro-network.
    for (size_t i = 0; i < l.rowCount(); ++i) out.push_back(l.cell(i, 0));
    return out;
}

using Codes = std::vector<std::string>;

// One member in one mode. An empty mode leaves baseEnv as it is. The codes are compared in listed
// order, which is the stored order of the fixture rows, so moving a row in the catalogues can
// break a case.
struct Case {
    const char* what;
    const char* member;
    std::function<void(Env&)> mode;
    Codes opening;
    std::vector<std::pair<std::string, Codes>> searches;   // each one after the other
};

// Sets the configured scope, which is separate from the active establishment in baseEnv. The
// hierarchy stays at 23, 01, 02, and the level decides how much of it counts: 1 the establishment,
// 2 the micro-network, 3 the network, 4 the directorate, 5 everything.
void installation(Env& e, const char* level, const char* estab = "0000006213") {
    e.g_s_ambito = level;
    e.g_ccod_disa = "23";
    e.g_ccod_red = "01";
    e.g_ccod_mred = "02";
    e.g_crenipress = estab;
}

// An empty search does not always bring back the opening list. hestable tests the category only on
// opening: at level 2 it opens with 0000006213 (II-1), and the empty search adds 0000006214 (I-1).
// hpersonal_f opens with every row, yet even an empty search hides college 03. hups_f drops
// inactive services only when there is a text.
const std::vector<Case>& cases() {
    // A text may match anywhere in the code or the name, where the member searches both: "0101"
    // finds 150101 and 010101. The typed text is put in upper case but the stored one is not, so
    // "a" finds ASHANINKA and PEÑA and misses aguaruna. Joined codes are searched as one string,
    // so "10" finds "0102" across the boundary between directorate and network.
    static const std::vector<Case> all = {
        {"etnias: whole table, lower-case names never match", "hetnia", {}, {"01", "02", "80", "81"},
         {{"80", {"80"}}, {"a", {"01", "81"}}, {"Ñ", {"81"}}, {"zz", {}}, {"", {"01", "02", "80", "81"}}}},
        {"report ethnicities alike", "hetnia_f", {}, {"01", "02", "80", "81"}, {{"MESTI", {"80"}}}},
        {"districts from an entry form: every district; code side is the six digits", "hdist",
         [](Env& e) { e.isEgresos = true; e.fromEntryForm = true; e.isFiltros = true; }, {"150101", "150142", "150201", "010101"},
         {{"0101", {"150101", "010101"}}, {"LIMA", {"150101"}}, {"EL SALV", {"150142"}}}},
        {"districts from the report filters: the scope's province only", "hdist",
         [](Env& e) { e.isFiltros = true; e._cdpto = "15"; e._cprov = "01"; }, {"150101", "150142"},
         {{"01", {"150101", "150142"}}, {"BARRANCA", {}}, {"", {"150101", "150142"}}}},
        {"districts from the report filters without a province: none", "hdist",
         [](Env& e) { e.isFiltros = true; e._cdpto = "15"; }, {}, {{"", {}}}},
        {"discharge diagnoses list delivery codes", "hdx", [](Env& e) { e.isEgresos = true; },
         {"A000", "O800", "O85X", "O82", "A010"}, {{"PARTO", {"O800", "O82"}}, {"fiebre", {}}, {"59400", {}}}},
        {"discharge external causes", "hdx", [](Env& e) { e.isEgresos = true; e.isCeMorb = true; }, {"V010"}, {}},
        {"discharge procedures", "hdx", [](Env& e) { e.isEgresos = true; e.isCpt = true; e.isCeMorb = true; }, {"59400"}, {}},
        {"emergency diagnoses leave out O80-O84", "hdx", [](Env& e) { e.isEmergencias = true; }, {"A000", "O85X", "A010"},
         {{"PARTO", {}}}},
        {"emergency diagnoses and external causes", "hdx", [](Env& e) { e.isEmergencias = true; e.isCeMorb = true; },
         {"A000", "O85X", "V010", "A010"}, {}},
        {"emergency procedures", "hdx", [](Env& e) { e.isEmergencias = true; e.isCpt = true; }, {"59400"}, {}},
        {"discharge services: active 24 and 25", "hups", [](Env& e) { e.isEgresos = true; }, {"240100", "250100"},
         {{"MEDICINA", {"240100"}}, {"EMERGENCIA", {}}}},
        {"emergency services: active 23", "hups", [](Env& e) { e.isEmergencias = true; }, {"230100"}, {}},
        {"destination services: active 24 and 25", "hups", [](Env& e) { e.isEmergencias = true; e.isDesUps = true; },
         {"240100", "250100"}, {}},
        {"destination establishment: the whole master", "hestable_e", {},
         {"0000006213", "0000006214", "0000006300", "0000007000", "0000009000"},
         {{"HOSPITAL", {"0000006213", "0000007000", "0000009000"}}, {"6300", {"0000006300"}}}},
        {"entry professionals: active, own establishment, colleges 01 05 06", "hpersonal", {},
         {"14012345601", "14178902305", "14200000106"}, {{"QUISPE", {"14012345601"}}, {"ROJAS", {"14178902305"}}}},
        {"physicians", "hpersonal_1", {}, {"14012345601"}, {}},
        {"obstetricians", "hpersonal_2", {}, {"14178902305"}, {}},
        {"nurses", "hpersonal_3", {}, {"14200000106"}, {}},
        {"registry at an establishment: its own, leavers too", "hpersonal_m", [](Env& e) { installation(e, "1"); },
         {"14012345601", "14178902305", "14200000106", "14300000101"}, {{"ROJAS", {"14178902305"}}}},
        {"registry above the establishment: every establishment", "hpersonal_m", [](Env& e) { installation(e, "3"); },
         {"14012345601", "14178902305", "14200000106", "14300000101", "14500000101", "14012345601"}, {}},
        {"hestable at level 1: the establishment of a listed category", "hestable", [](Env& e) { installation(e, "1"); },
         {"0000006213"}, {{"", {"0000006213"}}}},
        {"hestable at level 1 of category I-1: empty until a search", "hestable",
         [](Env& e) { installation(e, "1", "0000006214"); }, {}, {{"", {"0000006214"}}, {"PUESTO", {"0000006214"}}}},
        {"hestable at level 2: its micro-network", "hestable", [](Env& e) { installation(e, "2"); }, {"0000006213"},
         {{"", {"0000006213", "0000006214"}}, {"NORTE", {}}}},
        {"hestable at level 3: its network", "hestable", [](Env& e) { installation(e, "3"); }, {"0000006213", "0000006300"},
         {{"", {"0000006213", "0000006214", "0000006300"}}}},
        {"hestable at level 4: its directorate", "hestable", [](Env& e) { installation(e, "4"); },
         {"0000006213", "0000006300", "0000007000"}, {}},
        {"hestable at level 5: every listed category, then everything", "hestable", [](Env& e) { installation(e, "5"); },
         {"0000006213", "0000006300", "0000007000", "0000009000"},
         {{"", {"0000006213", "0000006214", "0000006300", "0000007000", "0000009000"}}}},
        {"hestable without configuration: everything", "hestable", [](Env& e) { installation(e, ""); },
         {"0000006213", "0000006214", "0000006300", "0000007000", "0000009000"}, {}},
        {"establishment list: the scope, no category test", "mestable", [](Env& e) { installation(e, "2"); },
         {"0000006213", "0000006214"}, {{"SALUD", {"0000006214"}}}},
        {"chapters", "hcapitulo", {}, {"01", "02"}, {{"NEO", {"02"}}}},
        {"groups of the chapter set", "hgrupom", [](Env& e) { e._vm_fm_capitulo = "01"; }, {"A00-A09"}, {{"TUMORES", {}}}},
        {"groups without a chapter: none", "hgrupom", {}, {}, {{"", {}}}},
        {"categories of the group set", "hcategori", [](Env& e) { e._vm_fm_grupo = "A00-A09"; }, {"A00", "A01"},
         {{"C", {"A00"}}, {"TUMOR", {}}}},
        {"directorates", "hdisa", {}, {"01", "23"}, {{"SUR", {"23"}}}},
        {"networks of the scope's directorate; the joined code is searched", "hred", [](Env& e) { e._cdisa = "01"; },
         {"0102"}, {{"10", {"0102"}}, {"SUR", {}}, {"", {"0102"}}}},
        {"networks without a directorate: none", "hred", {}, {}, {{"", {}}}},
        {"micro-networks of the scope's network, 00 included", "hmicrred", [](Env& e) { e._cdisa = "23"; e._cred = "01"; },
         {"230101", "230100"}, {{"MICRO A", {"230101"}}}},
        {"micro-networks of network 00", "hmicrred", [](Env& e) { e._cdisa = "23"; e._cred = "00"; }, {"230000"}, {}},
        {"micro-networks with only a directorate: none", "hmicrred", [](Env& e) { e._cdisa = "23"; }, {}, {}},
        {"departments", "hdpto", {}, {"01", "15"}, {{"LIM", {"15"}}}},
        {"provinces of the scope's department", "hprov", [](Env& e) { e._cdpto = "15"; }, {"1501", "1502"},
         {{"BAR", {"1502"}}, {"CHACHA", {}}}},
        {"provinces without a department: none", "hprov", {}, {}, {}},
        {"report services: everything, a text only the active", "hups_f", {},
         {"230100", "230200", "240100", "250100", "301000"},
         {{"", {"230100", "230200", "240100", "250100", "301000"}}, {"EMERGENCIA", {"230100"}}}},
        {"professions: the name is searched, not the code", "hgrupoprofesional", {},
         {"01", "03", "04", "06", "09", "10"}, {{"01", {}}, {"MEDICO", {"01", "06", "10"}}}},
        {"report professionals: every row, a search hides college 03", "hpersonal_f", {},
         {"14012345601", "14178902305", "14200000106", "14300000101", "14400000103", "14500000101", "14012345601"},
         {{"", {"14012345601", "14178902305", "14200000106", "14300000101", "14500000101", "14012345601"}},
          {"ROJAS", {"14178902305"}}}},
        {"financiers: active only, in every search", "hfinanciador", {}, {"01", "02"}, {{"SOAT", {}}, {"", {"01", "02"}}}},
        {"ethnic groups", "hgrupoetnico", {}, {"01", "02"}, {{"AMAZ", {"02"}}}},
    };
    return all;
}

}  // namespace

TEST(Members, OpeningListsAndSearches) {
    fixture::Root r;
    // Written once for all cases; the loop only reads the tables.
    fixture::catalogues(r);
    for (const Case& c : cases()) {
        // The cases share the same assertion lines, so this trace is what tells which one failed.
        SCOPED_TRACE(c.what);
        // A fresh Env for each case keeps the flags of one mode out of the next.
        Env e = baseEnv();
        // Calling an empty std::function throws, so cases without a mode must skip this.
        if (c.mode) c.mode(e);
        Lookup l = openLookup(r, c.member, e);
        EXPECT_EQ(codes(l), c.opening);
        EXPECT_EQ(l.canChoose(), !c.opening.empty());
        for (const auto& [text, expected] : c.searches) {
            SCOPED_TRACE("Buscar \"" + text + "\"");
            // The same Lookup is searched again and again, so each search has to start from the
            // catalogue and not from the previous result: after "zz" empties the ethnicities, ""
            // must bring back all four.
            l.search(text);
            EXPECT_EQ(codes(l), expected);
            EXPECT_EQ(l.canChoose(), !expected.empty());
            // Index 0 is expected even when nothing is listed, so current() does not prove that a
            // row exists; canChoose() does.
            EXPECT_EQ(l.current(), 0u);
        }
    }
}

TEST(Members, EveryMemberOpensOverItsCatalogue) {
    fixture::Root r;
    fixture::catalogues(r);
    // The loop takes its names from members(), so a new member is covered without a change here,
    // but its table must be added to the fixture's schemas and catalogues. No mode is set, so
    // members must also open with only the base environment.
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        EXPECT_NO_THROW(openLookup(r, m.name, baseEnv()));
    }
}

TEST(Members, RepliesCarryTheStoredFieldsInOrder) {
    fixture::Root r;
    fixture::catalogues(r);
    struct ReplyCase {
        const char* member;
        std::function<void(Env&)> mode;
        std::string search;
        Reply reply;
    };
    // Widens a text to its stored column width, as replies keep trailing blanks. The width counts
    // bytes and must not be smaller than the text, or the unsigned subtraction wraps; the texts
    // passed here are plain ASCII.
    auto pad = [](std::string s, size_t w) { return s + std::string(w - s.size(), ' '); };
    // The fields follow each member's own order, with codes and names alternating from the highest
    // level down and, for districts, the six-digit code last. "O82  " shows a code shorter than
    // its five-byte column. "UCI" gives an empty reply because it stands only in desups, so the
    // list has no row to choose.
    const std::vector<ReplyCase> replies = {
        {"hetnia", {}, "MESTIZO", {"80", pad("MESTIZO", 50)}},
        {"hdist", [](Env& e) { e.isEgresos = true; }, "BARRANCA",
         {"15", pad("LIMA", 30), "02", pad("BARRANCA", 40), "01", pad("BARRANCA", 40), "150201"}},
        {"hdx", [](Env& e) { e.isEgresos = true; }, "O82", {"O82  ", ""}},
        {"hups", [](Env& e) { e.isEgresos = true; }, "UCI", {}},   // the service name is not searched
        {"hups", [](Env& e) { e.isEgresos = true; }, "CUIDADOS", {"250100", pad("CUIDADOS INTENSIVOS", 60)}},
        {"hestable_e", {}, "REGIONAL", {"0000007000", pad("HOSPITAL REGIONAL", 80)}},
        {"hpersonal", {}, "PEREZ", {"14200000106", pad("PEREZ LUNA ANA", 40)}},
        {"hestable", [](Env& e) { installation(e, "5"); }, "AMAZONAS",
         {"01", pad("DISA AMAZONAS", 50), "01", pad("RED CHACHA", 70), "01", pad("MICRO D", 50), "0000009000",
          pad("HOSPITAL AMAZONAS", 80)}},
        {"mestable", [](Env& e) { installation(e, "5"); }, "AMAZONAS", {}},
        {"hred", [](Env& e) { e._cdisa = "23"; }, "SUR", {"23", pad("LIMA SUR", 60), "01", pad("RED SUR", 70)}},
        {"hmicrred", [](Env& e) { e._cdisa = "23"; e._cred = "01"; }, "MICRO",
         {"23", pad("LIMA SUR", 60), "01", pad("RED SUR", 70), "01", pad("MICRO A", 50)}},
        {"hprov", [](Env& e) { e._cdpto = "15"; }, "BARRANCA", {"15", pad("LIMA", 30), "02", pad("BARRANCA", 40)}},
    };
    for (const ReplyCase& c : replies) {
        SCOPED_TRACE(std::string(c.member) + " " + c.search);
        Env e = baseEnv();
        if (c.mode) c.mode(e);
        Lookup l = openLookup(r, c.member, e);
        // choose() takes the current row, which after a search is the first match. "MICRO" matches
        // both micro-networks of network 01, and the reply is the one stored first.
        l.search(c.search);
        EXPECT_EQ(l.choose(), c.reply);
    }
}

TEST(Members, CaptionsAndHeadersFollowTheMode) {
    fixture::Root r;
    fixture::catalogues(r);
    struct View {
        std::function<void(Env&)> mode;
        const char* caption;
        const char* header;
    };
    // External causes replace the diagnoses in the discharge form but join them in the emergency
    // form, which is why that header names both. The texts are compared letter for letter, so
    // changing one in the member's definition means changing it here.
    const std::vector<View> views = {
        {[](Env& e) { e.isEgresos = true; }, "Seleccionar DIAGNÓSTICO", "Diagnóstio"},
        {[](Env& e) { e.isEgresos = true; e.isCeMorb = true; }, "Seleccionar Causa Externa de Morbilidad", "Causa Externa de Morb."},
        {[](Env& e) { e.isEgresos = true; e.isCpt = true; }, "Seleccionar PROCEDIMIENTOS", "Procedimiento"},
        {[](Env& e) { e.isEmergencias = true; }, "Seleccionar DIAGNÓSTICO de la Emergencia", "Diagnóstico"},
        {[](Env& e) { e.isEmergencias = true; e.isCeMorb = true; }, "Seleccionar", "Diagnóstico y/o Causa Externa de Morb."},
        {[](Env& e) { e.isEmergencias = true; e.isCpt = true; }, "Seleccionar PROCEDIMIENTOS", "Procedimiento"},
    };
    for (const View& v : views) {
        Env e = baseEnv();
        v.mode(e);
        Lookup l = openLookup(r, "hdx", e);
        EXPECT_EQ(l.caption(), v.caption);
        // An ASSERT, since the next lines index both columns and must not run with fewer.
        ASSERT_EQ(l.columns().size(), 2u);
        EXPECT_EQ(l.columns()[0].header, "Cód.");
        EXPECT_EQ(l.columns()[1].header, v.header);
    }
    Env e = baseEnv();
    // Both codes are needed: with only a directorate the list is empty and cell(0, ...) would have
    // no row to read.
    e._cdisa = "23";
    e._cred = "01";
    Lookup micro = openLookup(r, "hmicrred", e);
    EXPECT_EQ(micro.cell(0, 2), "red sur");   // the network shown in lower case
    EXPECT_EQ(micro.cell(0, 1), "MICRO A");
}

TEST(Lookup, SearchTextIsTheBoxText) {
    EXPECT_EQ(Lookup::boxText("lima"), "LIMA");
    EXPECT_EQ(Lookup::boxText("peña"), "PEÑA");
    // The box holds twelve characters, so the fourteen letters lose the last two.
    EXPECT_EQ(Lookup::boxText("abcdefghijklmn"), "ABCDEFGHIJKL");
    // The limit counts characters and not bytes: twelve Ñ take 24 bytes in UTF-8, and none may be
    // cut in half.
    EXPECT_EQ(Lookup::boxText("ñññññññññññññ"), "ÑÑÑÑÑÑÑÑÑÑÑÑ");

    fixture::Root r;
    fixture::catalogues(r);
    Env e = baseEnv();
    e.isEgresos = true;
    Lookup l = openLookup(r, "hdist", e);
    // Two blanks, eight characters and two blanks make exactly twelve, so the length limit removes
    // nothing here and only the trimming is tested.
    l.search("  villa el  ");   // outer blanks dropped, inner ones searched
    EXPECT_EQ(l.cfilter(), "VILLA EL");
    EXPECT_EQ(codes(l), Codes{"150142"});
    // Text that cannot be encoded must find nothing; treating it as an empty search would list
    // every district.
    l.search("ПРИВЕТ");   // text no code page of the table holds
    EXPECT_EQ(codes(l), Codes{});
}

TEST(Lookup, TheCurrentRowIsChosenAndAnEmptyListChoosesNothing) {
    fixture::Root r;
    fixture::catalogues(r);
    Lookup l = openLookup(r, "hetnia", baseEnv());
    // Counted from 0, so this is the third stored row, "80".
    l.setCurrent(2);
    EXPECT_EQ(field(l.choose(), 1), "80");
    l.setCurrent(99);   // out of the list: stays
    EXPECT_EQ(field(l.choose(), 1), "80");
    l.search("NOTHING");
    EXPECT_FALSE(l.canChoose());
    // An empty list gives the same reply as a window closed without a choice, so a caller has one
    // case to handle.
    EXPECT_EQ(l.choose(), Reply{});
}

TEST(Snapshot, ReadsTheOpenTableWithoutDisturbingTheSet) {
    fixture::Root r;
    fixture::catalogues(r);
    // Opened first so that the snapshot takes the path through the open slot. The ASSERT also
    // guards the find() below, whose result is dereferenced.
    ASSERT_TRUE(r.ctx.tables.opendbf("etnias"));
    // The open count and the current slot are noted before the snapshot so that they can be
    // compared after it.
    size_t open = r.ctx.tables.openCount();
    int current = r.ctx.tables.currentSlot();
    // A row the open handle sees is in the snapshot, a deleted one is not.
    dbf::Table& t = r.ctx.tables.find("etnias")->table;
    // Deletes "01", the first of four rows. The snapshot numbers only the rows it copied, so its
    // row 0 is "02" and its indexes no longer match the table's record numbers.
    t.markDeleted(0);
    Snapshot s = Snapshot::of(r.ctx.tables, "etnias", false);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.text(0, s.require("codetni")), "02");
    EXPECT_EQ(r.ctx.tables.openCount(), open);
    EXPECT_EQ(r.ctx.tables.currentSlot(), current);
    // A table nobody has open is read without entering the set.
    Snapshot d = Snapshot::of(r.ctx.tables, "dist", false);
    EXPECT_EQ(d.size(), 4u);
    EXPECT_FALSE(r.ctx.tables.isOpen("dist"));
}

TEST(Snapshot, AMissingTableOrColumnIsAnError) {
    fixture::Root r;
    // No table has been written yet, so opening the file is what fails.
    EXPECT_THROW(Snapshot::of(r.ctx.tables, "cie10", true), dbf::Error);
    r.table("dpto", {"cod_dpto"}, {{"01"}});
    // Uses write directly because Root::table would apply the full cie10 layout. Copying a table
    // needs no particular column, so it is building the diagnosis list over this single column
    // that has to throw.
    fixture::write(r.ctx.folders.data + "cie10.dbf", {dbf::Field::character("codigo", 5)}, {"codigo"}, {{"A000"}});
    Env e = baseEnv();
    e.isEgresos = true;
    EXPECT_THROW(Lookup(member("hdx"), Snapshot::of(r.ctx.tables, "cie10", true), e), dbf::Error);
}

TEST(Reply, FieldsAreTrimmedAndMissingOnesEmpty) {
    // The third field exists but is empty and the fourth does not exist. Both read as "", so
    // field() alone cannot tell them apart; the size of the reply can.
    Reply r = {" 01 ", "LIMA SUR  ", ""};
    EXPECT_EQ(field(r, 1), "01");
    EXPECT_EQ(field(r, 2), "LIMA SUR");
    EXPECT_EQ(field(r, 3), "");
    EXPECT_EQ(field(r, 4), "");
    EXPECT_EQ(field(r, 0), "");
}

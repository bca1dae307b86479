/*
 * Checks the reception of a month's exchange files into the tables of a receiving installation. A
 * Receiver is configured at a level, gets records of its own and exchange files in its input
 * folders, and then runs the reception for April 2024, directly or through the window. The tests
 * compare the tables, the counts and the files left in the folders. A refused run is checked by
 * taking state() after everything is in place and comparing it afterwards, so nothing may be
 * written between the two. The last test kills the reception in a child process at many moments
 * and requires whole tables and a clean second run.
 */
#include "exchange/reception.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "exchange/exchange_file.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange::Kind;
using exchange_test::fileText;
using exchange_test::Installation;

namespace {

// A record reduced to what decides its reception: whose it is, its discharge date and a history
// number to recognise it by. The date may be empty. The texts are borrowed pointers and must
// outlive the call that uses the row.
struct Row {
    const char* estab;
    dbf::Date fecegr;
    const char* numhc;
};

// codpsal and cod_2000 together identify the professional; nombre and plaza are the values that a
// merge replaces. The pointers are borrowed, as in Row.
struct Professional {
    const char *codpsal, *nombre, *cod_2000;
    int plaza;
};

// A receiving installation, its own records and the exchange files brought to it.
struct Receiver : Installation {
    // The establishment is left blank, since a receiver works for a whole level above it. The
    // later codes have defaults that the higher levels may leave as they are.
    explicit Receiver(const char* level, const char* disa = "23", const char* red = "01", const char* mred = "01") {
        configure(level, disa, red, mred, "");
    }

    // Static, so rows can be filled inside a function that writes a file without having a Receiver
    // at hand.
    static void fillRecord(dbf::Record& r, const Row& row) {
        r["renipress"] = row.estab;
        r["numhc"] = row.numhc;
        r["fecegr"] = row.fecegr;
        // Only the emergency layout has fecate. A row without a discharge date still gets an
        // attention date, April 30.
        if (r.has("fecate")) r["fecate"] = row.fecegr.empty() ? dbf::Date{2024, 4, 30} : row.fecegr;
        // The time is in milliseconds of the day: 3723000 is 01:02:03. A received record is
        // expected to keep the day and lose this time.
        r["fechareg"] = dbf::DateTime{{2024, 5, 3}, 3723000};
    }

    // Adds a record to the receiver's own table, not to a file, with the same values that
    // fillRecord gives.
    void own(const std::string& table, const Row& row, bool deleted = false) {
        std::vector<std::pair<std::string, dbf::Value>> values = {
            {"renipress", row.estab}, {"numhc", row.numhc}, {"fecegr", row.fecegr},
            {"fechareg", dbf::DateTime{{2024, 5, 3}, 3723000}}};
        if (table == "emergencias") values.push_back({"fecate", row.fecegr.empty() ? dbf::Date{2024, 4, 30} : row.fecegr});
        add(table, values, deleted);
    }

    // Writes an exchange file the way a send does, from rows of the receiver's layout
    // (its columns changed first by `columns`, when given).
    std::string file(const std::string& table, const std::string& name, const std::function<void(dbf::Table&)>& rows,
                     const std::function<void(std::vector<dbf::Field>&)>& columns = {}) {
        // The same scratch table serves one call after another; it is not one of the exchange
        // files.
        const std::string scratch = ctx->folders.temp + "fuente.dbf";
        {
            // This inner block closes both tables at its end, so the rows are complete on disk
            // when the scratch table is opened again below.
            dbf::Table src = dbf::Table::open(data(table + ".dbf"), dbf::Access::ReadOnly);
            std::vector<dbf::Field> fields = src.fields();
            if (columns) columns(fields);
            // The offsets belong to the layout they were read from and would no longer fit once
            // `columns` has resized or dropped a field.
            for (dbf::Field& f : fields) f.offset = 0;
            dbf::Table s = dbf::Table::create(scratch, fields);
            rows(s);
        }
        dbf::Table s = dbf::Table::open(scratch);
        // Professionals travel in the discharge folder; only emergencies have a folder of their
        // own.
        const std::string folder = table == "emergencias" ? emergencyIn() : dischargeIn();
        // The filter lets every row through, including those of another month or establishment, so
        // it is the reception that has to leave them out.
        exchange::writeExchangeFile(s, folder + name, [](const dbf::RowView&) { return true; });
        return folder + name;
    }
    std::string records(const std::string& table, const std::string& name, const std::vector<Row>& rows) {
        return file(table, name, [&](dbf::Table& t) {
            for (const Row& row : rows) {
                dbf::Record r = t.blankRecord();
                fillRecord(r, row);
                t.append(r);
            }
        });
    }
    std::string professionals(const std::string& name, const std::vector<Professional>& rows) {
        return file("medicos", name, [&](dbf::Table& t) {
            for (const Professional& p : rows) {
                dbf::Record r = t.blankRecord();
                r["codpsal"] = p.codpsal;
                r["nombre"] = p.nombre;
                r["cod_2000"] = p.cod_2000;
                r["plaza"] = p.plaza;
                r["fecha_ing"] = dbf::Date{2020, 1, 1};
                t.append(r);
            }
        });
    }

    exchange::ReceptionResult receive(const exchange::ReceptionOptions& o = {}) {
        return exchange::receiveMonth(*ctx, period(2024, "04", true), o);
    }
    // The run of "Recepcionar" on the window's frame, April 2024 chosen.
    void runWindow(exchange::Frame& f) {
        // ASSERT_TRUE returns from this method only. The calling test goes on, and its own
        // expectations then fail.
        ASSERT_TRUE(f.open());
        f.setYear(2024);
        f.chooseMonth(3);
        exchange::Recepcionar(f);
    }

    std::vector<std::string> numhcs(const std::string& table) const {
        std::vector<std::string> out;
        for (const dbf::Record& r : rows(table)) out.push_back(core::rtrim(r.text("numhc")));
        return out;
    }
    // The table files as they are now, their header date aside.
    std::string state() const {
        // Raw bytes, so deleted rows and their order count as well. The first 4 bytes hold the
        // version and the date of the last update, which would differ between days without any
        // record having changed.
        std::string s;
        for (const char* t : {"egresos.dbf", "emergencias.dbf", "medicos.dbf"}) s += fileText(data(t)).substr(4);
        return s;
    }
    // The category decides whether the establishment is received at all: I-3 is taken in these
    // tests, I-1 and I-2 are not.
    void addEstablishment(const char* code, const char* category, const char* disa, const char* red, const char* mic) {
        add("kabmesta", {{"estcests", code}, {"estccat", category}, {"estcdisa", disa}, {"estcred", red}, {"estcmicred", mic}});
    }
};

std::vector<std::string> codes(const std::vector<exchange::Unit>& units) {
    std::vector<std::string> out;
    for (const auto& u : units) out.push_back(u.code);
    return out;
}

// A unit is one sender of files. Its code grows shorter with the level: the establishment itself
// at level 2, then directorate, network and micro-network (230101) at level 3, directorate and
// network (2301) at level 4, and the directorate alone (23) at level 5.
TEST(ReceptionUnits, ByLevelFromTheMaster) {
    const struct {
        const char *level, *disa, *red, *mred;
        std::vector<std::string> units;
        std::vector<std::string> second;   // the establishments taken for the second unit
    } cases[] = {
        {"2", "23", "01", "01", {"0000006211", "0000006212", "0000006213"}, {"0000006212"}},
        {"3", "23", "01", "", {"230100", "230101", "230102"}, {"0000006211", "0000006212", "0000006213"}},
        {"4", "23", "", "", {"2300", "2301", "2302", "2303"}, {"0000006211", "0000006212", "0000006213", "0000006214",
                                                              "0000006215", "0000006217"}},
        {"5", "", "", "", {"12", "23"}, {"0000006201", "0000006202", "0000006203", "0000006204", "0000006211",
                                         "0000006212", "0000006213", "0000006214", "0000006215", "0000006217",
                                         "0000006221", "0000006222", "0000006223", "0000006224", "0000006231",
                                         "0000006232", "0000006233", "0000006234"}},
    };
    for (const auto& c : cases) {
        Receiver r(c.level, c.disa, c.red, c.mred);
        dbf::Table k = dbf::Table::open(r.data("kabmesta.dbf"));
        auto units = exchange::receptionUnits(r.ctx->session, k);
        EXPECT_EQ(codes(units), c.units) << c.level;
        // Stops the test before units[1] is read when there are fewer than two units.
        ASSERT_GE(units.size(), 2u);
        EXPECT_EQ(units[1].establishments, c.second) << c.level;
    }
    // The micro-network "00" holds the establishments without a micro-network.
    Receiver net("3", "23", "01");
    dbf::Table k = dbf::Table::open(net.data("kabmesta.dbf"));
    EXPECT_EQ(exchange::receptionUnits(net.ctx->session, k)[0].establishments, std::vector<std::string>{"0000006217"});
}

// Unit codes become the start of file names. Here "62X3" is a unit of the micro-network itself,
// and "/." would end up in the code of a unit of the network. Either one refuses the whole run,
// not just that unit.
TEST(ReceptionUnits, ACodeThatCannotNameAFileRefusesTheRun) {
    Receiver micro("2");
    micro.addEstablishment("62X3", "I-3", "23", "01", "01");
    Receiver net("3", "23", "01");
    net.addEstablishment("0000006299", "I-1", "23", "01", "/.");
    for (Receiver* r : {&micro, &net}) {
        // A well-formed file lies ready in both cases, which shows that it is the master table
        // that stops the run.
        r->records("egresos", "0000006213_EG_202404.dbf", {{"0000006213", {2024, 4, 1}, "N1"}});
        const std::string before = r->state();
        exchange::ReceptionResult res = r->receive();
        EXPECT_FALSE(res.received);
        EXPECT_NE(res.message.find("dígitos"), std::string::npos) << res.message;
        EXPECT_EQ(r->state(), before);
    }
}

// The replacement works by establishment and month. H1 to H4 give way to the two April rows in the
// file, while March, the other establishment's month and the record without a discharge date stay.
TEST(Reception, AnEstablishmentMonthInTheFileReplacesTheReceiversWhole) {
    Receiver r("2");
    for (const char* h : {"H1", "H2", "H3", "H4"}) r.own("egresos", {"0000006213", {2024, 4, 10}, h});
    r.own("egresos", {"0000006213", {2024, 3, 10}, "M1"});
    r.own("egresos", {"0000006211", {2024, 3, 5}, "D1"}, true);   // deleted by another window
    r.own("egresos", {"0000006212", {2024, 4, 2}, "K1"});
    r.own("egresos", {"0000006213", {}, "SIN"});
    // Of these four rows N1 and N2 are taken, on the last and the first day of April. X1 falls in
    // May, and Z1 belongs to an establishment that this file does not speak for.
    r.records("egresos", "0000006213_EG_202404.dbf",
              {{"0000006213", {2024, 4, 30}, "N1"}, {"0000006213", {2024, 5, 1}, "X1"},
               {"0000006211", {2024, 4, 3}, "Z1"}, {"0000006213", {2024, 4, 1}, "N2"}});
    // Outside the micro-network's set (category I-2): neither read nor deleted.
    const std::string outside = r.records("egresos", "0000006216_EG_202404.dbf", {{"0000006216", {2024, 4, 1}, "Q1"}});
    r.own("emergencias", {"0000006213", {2024, 4, 8}, "OLD"});
    {
        const std::string em = r.file("emergencias", "0000006213_EM_202404.dbf", [](dbf::Table& t) {
            dbf::Record a = t.blankRecord();
            a["renipress"] = "0000006213";
            a["numhc"] = "E1";
            // Attended in March and discharged in April, so it belongs to April. E2 is the
            // reverse, attended in April and discharged in May, and is left out.
            a["fecate"] = dbf::Date{2024, 3, 31};
            a["fecegr"] = dbf::Date{2024, 4, 1};
            t.append(a);
            a["numhc"] = "E2";
            a["fecate"] = dbf::Date{2024, 4, 30};
            a["fecegr"] = dbf::Date{2024, 5, 1};
            t.append(a);
        });
    }
    exchange::ReceptionResult res = r.receive();
    ASSERT_TRUE(res.received) << res.message;
    // The records kept come first in their old order, followed by the new ones in the order of the
    // file.
    EXPECT_EQ(r.numhcs("egresos"), (std::vector<std::string>{"M1", "K1", "SIN", "N1", "N2"}));
    EXPECT_EQ(r.numhcs("emergencias"), std::vector<std::string>{"E1"});   // by its discharge date
    EXPECT_EQ(res.discharges, 2u);
    EXPECT_EQ(res.emergencies, 1u);
    // Discharges and emergencies count apart: establishment 0000006213 had one month replaced in
    // each table.
    EXPECT_EQ(res.establishmentMonths, 2u);
    // Everything of the record travels: the registration time keeps its day.
    EXPECT_EQ(r.rows("egresos").back()["fechareg"].dateTime(), (dbf::DateTime{{2024, 5, 3}, 0}));
    EXPECT_FALSE(fs::exists(r.dischargeIn() + "0000006213_EG_202404.dbf"));
    EXPECT_FALSE(fs::exists(r.emergencyIn() + "0000006213_EM_202404.dbf"));
    EXPECT_TRUE(fs::exists(outside));
    // The file outside the set is not among those consumed, which is why it is still in the
    // folder.
    EXPECT_EQ(res.consumed.size(), 2u);
}

// An empty month in the file does not mean that the receiver's month should be emptied. H1 must
// survive, because the file holds only a March row.
TEST(Reception, AnEstablishmentWithoutRowsInItsFileKeepsItsMonthAndNoTableIsRewritten) {
    Receiver r("2");
    r.own("egresos", {"0000006213", {2024, 4, 10}, "H1"});
    r.own("egresos", {"0000006211", {2024, 3, 5}, "D1"}, true);
    r.records("egresos", "0000006213_EG_202404.dbf", {{"0000006213", {2024, 3, 30}, "N1"}});
    const std::string before = r.state();
    ASSERT_TRUE(r.receive().received);
    EXPECT_EQ(r.state(), before);   // the deleted row too: nothing was replaced
    // The file is used up all the same, although no record was taken from it.
    EXPECT_FALSE(fs::exists(r.dischargeIn() + "0000006213_EG_202404.dbf"));
}

TEST(Reception, ProfessionalsAreMergedOnTheirCodeAndEstablishment) {
    Receiver r("2");
    r.staff({"0000006213"});
    const auto before = r.rows("medicos");
    const std::string known = core::rtrim(before[0].text("codpsal"));
    const std::string gone = core::rtrim(before[1].text("codpsal"));
    {
        dbf::Table m = dbf::Table::open(r.data("medicos.dbf"));
        // Record numbers start at 0, so this is the professional read above as before[1].
        m.markDeleted(1);
    }
    r.professionals("0000006213_ME_202404.dbf",
                    {{known.c_str(), "nuevo nombre", "0000006213", 7},
                     {known.c_str(), "otro lugar", "0000006212", 1},   // the same code elsewhere: a new row
                     {"19999999901", "primero", "0000006213", 1},
                     {"19999999901", "después ñandú", "0000006213", 2},   // the later row's values stay
                     {gone.c_str(), "de vuelta", "0000006213", 3}});     // a deleted row is no match
    exchange::ReceptionResult res = r.receive();
    ASSERT_TRUE(res.received) << res.message;
    EXPECT_EQ(res.professionalsUpdated, 1u);
    // Inserted are the known code at 0000006212, the new code 19999999901 and the code whose row
    // was deleted. The second row of 19999999901 changes the one just inserted and adds to neither
    // count, so the five rows give 1 update and 3 inserts.
    EXPECT_EQ(res.professionalsInserted, 3u);
    dbf::Table m = dbf::Table::open(r.data("medicos.dbf"));
    // recordCount includes the row marked deleted, which keeps its place and is not revived by the
    // merge.
    EXPECT_EQ(m.recordCount(), before.size() + 3);
    EXPECT_TRUE(m.isDeleted(1));
    auto after = m.readAll();
    // Names are stored in capitals, accented letters and ñ included, as the second name below
    // shows.
    EXPECT_EQ(core::rtrim(after[0].text("nombre")), "NUEVO NOMBRE");
    EXPECT_EQ(after[0].number("plaza"), 7);
    EXPECT_EQ(after[0]["fecha_ing"].date(), (dbf::Date{2020, 1, 1}));
    // The inserts lie at the end in file order, so 19999999901 is next to last, just before the
    // code that came back.
    const dbf::Record& later = after[after.size() - 2];
    EXPECT_EQ(core::rtrim(later.text("codpsal")), "19999999901");
    EXPECT_EQ(core::rtrim(later.text("nombre")), "DESPUÉS ÑANDÚ");
    EXPECT_EQ(later.number("plaza"), 2);
    EXPECT_EQ(core::rtrim(after.back().text("codpsal")), gone);
    // The index file follows the rewritten table.
    auto ix = dbf::Index::openOrBuild(m, r.data("medicos.idx"), {"codpsal"});
    // Two matches, at 0000006213 and at 0000006212. An index still describing the old table would
    // not know the inserted one.
    EXPECT_EQ(ix.seekAll(m, {dbf::Value(known)}).size(), 2u);
}

TEST(Reception, ReceivingTheSameFilesTwiceGivesTheSameTablesAsOnce) {
    Receiver r("2");
    r.staff({"0000006213"});
    // Other records around those received, so the comparison also covers what the reception has to
    // leave alone.
    r.generate(60, 60, 2024, 5);
    const std::string eg = r.records("egresos", "0000006213_EG_202404.dbf",
                                     {{"0000006213", {2024, 4, 30}, "N1"}, {"0000006213", {2024, 4, 1}, "N2"}});
    const std::string me = r.professionals("0000006213_ME_202404.dbf", {{"19999999901", "ana", "0000006213", 1}});
    const std::string eg2 = r.records("egresos", "0000006212_EG_202404.dbf", {{"0000006212", {2024, 4, 9}, "K1"}});
    std::map<std::string, std::string> saved;
    // The bytes are kept because a successful reception deletes its files; they are written back
    // for the second run.
    for (const std::string& f : {eg, me, eg2}) saved[f] = fileText(f);
    ASSERT_TRUE(r.receive().received);
    const std::string once = r.state();
    for (const auto& f : saved) EXPECT_FALSE(fs::exists(f.first));
    for (const auto& [f, bytes] : saved) std::ofstream(f, std::ios::binary) << bytes;
    ASSERT_TRUE(r.receive().received);
    // The second run replaces the same months with the same records and finds the professional
    // already there, so even the order of the rows must not change.
    EXPECT_EQ(r.state(), once);
}

// Covers how files are matched to units: by the unit code at the start of the name, with a suffix
// allowed after the month and without regard to capitals.
TEST(Reception, ANetworkTakesEachFileOfItsUnitsOnItsOwn) {
    Receiver r("3", "23", "01");
    r.addEstablishment("0000006218", "I-3", "23", "01", "00");   // a second one without micro-network
    r.addEstablishment("0000006299", "I-1", "23", "01", "09");   // a unit with no hospital category
    r.own("egresos", {"0000006217", {2024, 4, 10}, "OLD17"});
    r.own("egresos", {"0000006218", {2024, 4, 10}, "OLD18"});
    // Both send as 230100: the operator kept one file under its name and renamed the other.
    r.records("egresos", "230100_EG_202404.dbf",
              {{"0000006217", {2024, 4, 1}, "A17"}, {"0000006213", {2024, 4, 1}, "NOT"}});
    // Lower-case "eg" and a suffix after the month: still a discharge file of unit 230100.
    r.records("egresos", "230100_eg_202404_0000006218.dbf", {{"0000006218", {2024, 4, 2}, "B18"}});
    // C13 belongs to micro-network 01 and is taken. The row of 0000006217 belongs to unit 230100
    // and is ignored here, just as the row "NOT" is in the other unit's file.
    r.records("egresos", "230101_EG_202404.dbf", {{"0000006213", {2024, 4, 3}, "C13"}, {"0000006217", {2024, 4, 3}, "NO"}});
    r.professionals("230109_ME_202404.dbf", {{"19999999901", "nadie", "0000006299", 1}});
    const size_t staff = r.rows("medicos").size();
    exchange::ReceptionResult res = r.receive();
    ASSERT_TRUE(res.received) << res.message;
    EXPECT_EQ(r.numhcs("egresos"), (std::vector<std::string>{"A17", "B18", "C13"}));
    EXPECT_EQ(r.rows("medicos").size(), staff);   // the unit without establishments is not merged
    // The professionals' file counts too: it is removed although its unit has no establishment to
    // merge for.
    EXPECT_EQ(res.consumed.size(), 4u);
    EXPECT_TRUE(fs::is_empty(r.dischargeIn()));
}

// One file is sound and one is not a table at all. The sound one must not be applied either, since
// a run is taken whole or not at all.
TEST(Reception, ADamagedFileRefusesTheRunAndChangesNothing) {
    Receiver r("3", "23", "01");
    r.own("egresos", {"0000006217", {2024, 4, 10}, "OLD17"});
    r.records("egresos", "230100_EG_202404.dbf", {{"0000006217", {2024, 4, 1}, "A17"}});
    std::ofstream(r.dischargeIn() + "230101_EG_202404.dbf") << "no es una tabla";
    const std::string before = r.state();
    exchange::ReceptionResult res = r.receive();
    EXPECT_FALSE(res.received);
    EXPECT_NE(res.message.find("El archivo 230101_EG_202404.dbf no se puede recepcionar"), std::string::npos)
        << res.message;
    EXPECT_NE(res.message.find("No se ha modificado ninguna tabla"), std::string::npos);
    EXPECT_EQ(r.state(), before);
    EXPECT_TRUE(fs::exists(r.dischargeIn() + "230100_EG_202404.dbf"));
    EXPECT_TRUE(fs::exists(r.dischargeIn() + "230101_EG_202404.dbf"));
}

// A refused run: the file named with what is wrong, no table changed, no file deleted.
void expectRefused(Receiver& r, const std::vector<std::string>& files, const std::string& name, const std::string& says) {
    // Read here, so the caller must have put its files and records in place before the call.
    const std::string before = r.state();
    exchange::ReceptionResult res = r.receive();
    EXPECT_FALSE(res.received) << name;
    // `says` has to follow the file name directly, but the reason may go on after it.
    EXPECT_NE(res.message.find("El archivo " + name + " no se puede recepcionar: " + says), std::string::npos)
        << res.message;
    EXPECT_NE(res.message.find("No se ha modificado ninguna tabla"), std::string::npos) << res.message;
    EXPECT_EQ(r.state(), before) << name;
    for (const std::string& f : files) EXPECT_TRUE(fs::exists(f)) << f;
}

std::string inputFolder(const Receiver& r, Kind kind) {
    return kind == Kind::Emergencies ? r.emergencyIn() : r.dischargeIn();
}

// The file name says one kind and the columns are those of another. Each kind is tried under the
// names of the other two, six cases in all.
TEST(Reception, AFileOfOneKindUnderTheNameOfAnotherIsRefusedNamingTheColumn) {
    Receiver r("2");
    r.own("egresos", {"0000006212", {2024, 4, 2}, "K1"});
    r.own("emergencias", {"0000006213", {2024, 4, 2}, "E1"});
    // A sound file of another establishment in the same run; neither its rows may be taken nor the
    // file deleted.
    const std::string good = r.records("egresos", "0000006212_EG_202404.dbf", {{"0000006212", {2024, 4, 9}, "K2"}});
    // Writes the file under the correct name of its kind; the loop then renames it to the kind it
    // pretends to be.
    auto write = [&](Kind kind) {
        const std::string name = exchange::exchangeFileName("0000006213", kind, 2024, "04");
        if (kind == Kind::Professionals) return r.professionals(name, {{"19999999901", "ana", "0000006213", 1}});
        return r.records(kind == Kind::Discharges ? "egresos" : "emergencias", name, {{"0000006213", {2024, 4, 1}, "N1"}});
    };
    // The message names the first column that differs. Discharges and emergencies agree in the
    // first two columns, so there the difference is reported at column 3.
    const struct {
        Kind kind, as;
        const char* says;
    } cases[] = {
        {Kind::Discharges, Kind::Professionals, "sus columnas no son las de medicos: su columna 1 es renipress y debería ser codpsal"},
        {Kind::Discharges, Kind::Emergencies, "sus columnas no son las de emergencias: su columna 3 es e_cdpto y debería ser cod_disa"},
        {Kind::Professionals, Kind::Discharges, "sus columnas no son las de egresos: su columna 1 es codpsal y debería ser renipress"},
        {Kind::Professionals, Kind::Emergencies, "sus columnas no son las de emergencias: su columna 1 es codpsal y debería ser renipress"},
        {Kind::Emergencies, Kind::Discharges, "sus columnas no son las de egresos: su columna 3 es cod_disa y debería ser e_cdpto"},
        {Kind::Emergencies, Kind::Professionals, "sus columnas no son las de medicos: su columna 1 es renipress y debería ser codpsal"},
    };
    for (const auto& c : cases) {
        const std::string name = exchange::exchangeFileName("0000006213", c.as, 2024, "04");
        const std::string renamed = inputFolder(r, c.as) + name;
        fs::rename(write(c.kind), renamed);
        expectRefused(r, {good, renamed}, name, c.says);
        // Removed so that the next case finds only its own wrong file beside the good one.
        fs::remove(renamed);
    }
}

TEST(Reception, ADischargeFileWithAColumnOfAnotherKindOrTooNarrowIsRefused) {
    using exchange_test::Values;
    using exchange_test::with;
    using Columns = std::vector<dbf::Field>;
    // Gives a function that swaps in the new definition of the column with the same name. Its
    // place is kept, so the order of columns still matches and only the type or width is wrong.
    auto redefine = [](dbf::Field f) {
        return [f](Columns& c) {
            for (dbf::Field& g : c)
                if (dbf::sameName(g.name, f.name)) g = f;
        };
    };
    const Values row = {{"renipress", "0000006213"}, {"numhc", "N1"}, {"fecing", dbf::Date{2024, 4, 1}},
                        {"fecegr", dbf::Date{2024, 4, 3}}, {"edad", 30}, {"totalest", 2}};
    // A column must have the expected type and be no narrower than the receiver's: numhc of 10
    // against 15 could cut a history number, and totalest of 2 against 4 could not hold a long
    // stay. Dropping the last column tests the list of columns itself.
    const struct {
        const char* what;
        std::function<void(Columns&)> columns;
        Values values;
        const char* says;
    } cases[] = {
        {"admission date as text", redefine(dbf::Field::character("fecing", 10)), {{"fecing", "01-04-2024"}},
         "la columna fecing no es una fecha"},
        {"discharge date as text", redefine(dbf::Field::character("fecegr", 10)), {{"fecegr", "03-04-2024"}},
         "la columna fecegr no es una fecha"},
        {"age as text", redefine(dbf::Field::character("edad", 3)), {{"edad", "30"}}, "la columna edad no es un número"},
        {"state as a date", redefine(dbf::Field::date("estado")), {}, "la columna estado no es un número"},
        {"clinical history too narrow", redefine(dbf::Field::character("numhc", 10)), {},
         "la columna numhc tiene ancho 10 y en egresos tiene 15"},
        {"stay too narrow", redefine(dbf::Field::numeric("totalest", 2)), {},
         "la columna totalest tiene ancho 2 y en egresos tiene 4"},
        {"a column left out", [](Columns& c) { c.pop_back(); }, {}, "sus columnas no son las de egresos: le falta la columna estado"},
    };
    Receiver r("2");
    r.own("egresos", {"0000006213", {2024, 4, 10}, "H1"});
    for (const auto& c : cases) {
        const std::string name = "0000006213_EG_202404.dbf";
        const std::string path = r.file("egresos", name, [&](dbf::Table& t) {
            dbf::Record rec = t.blankRecord();
            // The case's values are laid over the common row, so a column turned into text also
            // gets a text value.
            for (const auto& [k, v] : with(row, c.values)) rec[k] = v;
            t.append(rec);
        }, c.columns);
        SCOPED_TRACE(c.what);
        expectRefused(r, {path}, name, c.says);
        fs::remove(path);
    }
    // The registration time as the text an earlier copy wrote is one of the forms it travels in.
    r.file("egresos", "0000006213_EG_202404.dbf", [&](dbf::Table& t) {
        dbf::Record rec = t.blankRecord();
        for (const auto& [k, v] : with(row, {{"fechareg", "02-05-2024 10:00:00"}})) rec[k] = v;
        t.append(rec);
    }, redefine(dbf::Field::character("fechareg", 19)));
    ASSERT_TRUE(r.receive().received);
    EXPECT_EQ(r.numhcs("egresos"), std::vector<std::string>{"N1"});
    // 10 hours are 10 × 3600 × 1000 = 36000000 milliseconds. Read from text, the hour is kept
    // along with the day.
    EXPECT_EQ(r.rows("egresos")[0]["fechareg"].dateTime(), (dbf::DateTime{{2024, 5, 2}, 36000000}));
}

// The header of a table says how many records follow. A count that is too low would let a month be
// replaced with part of its records, so it is refused just as one that is too high.
TEST(Reception, AFileWhoseCountDoesNotMatchItsSizeIsRefused) {
    Receiver r("2");
    for (const char* h : {"H1", "H2", "H3"}) r.own("egresos", {"0000006213", {2024, 4, 10}, h});
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({"0000006213", {2024, 4, 1 + i % 30}, "N"});
    const std::string path = r.records("egresos", "0000006213_EG_202404.dbf", rows);
    const std::string sound = fileText(path);
    const struct {
        // The file really holds 40 records: a count of 10 leaves 30 unaccounted for, 0 leaves all
        // 40, and 41 asks for one that is not there.
        uint32_t count;
        const char* says;
    } cases[] = {
        {10, "está dañado: su encabezado cuenta 10 registros y el archivo tiene 30 más después de ellos"},
        {1, "está dañado: su encabezado cuenta 1 registros y el archivo tiene 39 más después de ellos"},
        {0, "está dañado: su encabezado cuenta 0 registros y el archivo tiene 40 más después de ellos"},
        {41, "La tabla está dañada: el encabezado indica 41 registros pero el archivo contiene menos"},
    };
    for (const auto& c : cases) {
        // Each case starts from the sound bytes, so the changes do not add up.
        std::string bytes = sound;
        // The count is stored in bytes 4 to 7, lowest byte first: 41 becomes 29 00 00 00 in
        // hexadecimal.
        for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<char>((c.count >> (8 * b)) & 0xFF);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        expectRefused(r, {path}, "0000006213_EG_202404.dbf", c.says);
    }
}

// The unit's files of one kind may carry the same establishment month: it is gathered
// from all of them, a record in two files taken from the later name.
TEST(Reception, AnEstablishmentMonthInTwoFilesOfARunIsGatheredFromBoth) {
    const char* x1 = "0000006218";   // sends as the network's micro-network "00"
    const char* x2 = "0000006217";   // the same
    // x1Later tells whether the file of x1 comes later by name. A dot sorts before an underscore,
    // so the name with a suffix follows the plain one; with two suffixes, 0000006218 follows
    // 0000006217.
    const struct {
        const char *x1Name, *x2Name;
        bool x1Later;
    } cases[] = {
        {"230100_EG_202404_0000006218.dbf", "230100_EG_202404.dbf", true},
        {"230100_EG_202404.dbf", "230100_EG_202404_0000006217.dbf", false},
        {"230100_EG_202404_0000006218.dbf", "230100_EG_202404_0000006217.dbf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x1Name);
        Receiver r("3", "23", "01");
        r.addEstablishment(x1, "I-3", "23", "01", "00");
        for (const char* h : {"OLD1", "OLD2"}) r.own("egresos", {x2, {2024, 4, 10}, h});
        r.own("egresos", {x1, {2024, 4, 10}, "OLD3"});
        using Rows = std::vector<std::tuple<const char*, std::string, const char*>>;
        auto write = [&](const std::string& table, std::string name, const Rows& rows) {
            // The emergency file keeps the rest of the name, so which of the two comes later is
            // the same for both kinds.
            if (table == "emergencias") name.replace(name.find("_EG_"), 4, "_EM_");
            r.file(table, name, [&](dbf::Table& t) {
                for (const auto& [estab, numhc, nomb] : rows) {
                    dbf::Record rec = t.blankRecord();
                    // c_str() points into the tuple's string, which lives until fillRecord has
                    // copied the number into the record.
                    Receiver::fillRecord(rec, {estab, {2024, 4, 20}, numhc.c_str()});
                    rec["nomb"] = nomb;
                    t.append(rec);
                }
            });
        };
        Rows own2, own1;
        for (int i = 1; i <= 30; ++i) own2.emplace_back(x2, "B" + std::to_string(i), "DE X2");
        for (int i = 1; i <= 20; ++i) own1.emplace_back(x1, "A" + std::to_string(i), "DE X1");
        // nomb shows which file a record came from. B5 is in both files and must be kept once; B31
        // is in x1's file only and must not be lost.
        own1.emplace_back(x2, "B5", "DE X1");    // registered at X1 for X2, also in X2's file
        own1.emplace_back(x2, "B31", "DE X1");   // registered at X1 for X2 only
        // x2's file is written first in all three cases, so the order in which the files were made
        // cannot explain the result.
        write("egresos", c.x2Name, own2);
        write("egresos", c.x1Name, own1);
        // Emergency attentions: the same attention (history, date and hour) in both files.
        write("emergencias", c.x2Name, {{x2, "E1", "DE X2"}, {x2, "E2", "DE X2"}});
        write("emergencias", c.x1Name, {{x2, "E2", "DE X1"}});
        exchange::Frame f(*r.ctx, exchange::receptionParams());
        r.runWindow(f);
        EXPECT_EQ(r.ui.texts("message"), std::vector<std::string>{"Proceso concluido."});
        // Gathers the records by establishment as "history name". A multiset keeps repeated
        // entries, so a record taken from both files would show in the size.
        auto held = [&](const std::string& table) {
            std::map<std::string, std::multiset<std::string>> out;
            for (const dbf::Record& rec : r.rows(table))
                out[core::rtrim(rec.text("renipress"))].insert(core::rtrim(rec.text("numhc")) + " " +
                                                                core::rtrim(rec.text("nomb")));
            return out;
        };
        const std::string later = c.x1Later ? "DE X1" : "DE X2";
        auto eg = held("egresos");
        EXPECT_EQ(eg[x1].size(), 20u);
        EXPECT_EQ(eg[x1].count("A1 DE X1"), 1u);
        // 30 records from x2's own file plus B31. B5 does not count twice, which would make 32.
        EXPECT_EQ(eg[x2].size(), 31u);
        EXPECT_EQ(eg[x2].count("B31 DE X1"), 1u);
        EXPECT_EQ(eg[x2].count("B5 " + later), 1u);
        // The old records have no nomb, so their entry ends in the space that separates the two
        // parts.
        EXPECT_EQ(eg[x2].count("OLD1 "), 0u);
        EXPECT_EQ(held("emergencias")[x2], (std::multiset<std::string>{"E1 DE X2", "E2 " + later}));
        EXPECT_TRUE(fs::is_empty(r.emergencyIn()));
        EXPECT_TRUE(fs::is_empty(r.dischargeIn()));
    }
}

// Work names do not grow from a received file's name, so a name as long as the system
// allows is taken like any other.
TEST(Reception, FilesWithNamesAsLongAsAllowedAreReceived) {
    Receiver r("2");
    const struct {
        const char *estab, *numhc;
        size_t length;
    } files[] = {{"0000006212", "N1", 247}, {"0000006213", "N2", 255}};
    for (const auto& f : files) {
        const std::string stem = std::string(f.estab) + "_EG_202404_";
        // Written under a short name and renamed afterwards, so only the reception has to deal
        // with the long one.
        const std::string sent = r.records("egresos", "corto.dbf", {{f.estab, {2024, 4, 1}, f.numhc}});
        // Fills the name up to the exact length. The stem has 21 characters and the ending 4, so
        // 255 takes 230 letters and 247 takes 222.
        fs::rename(sent, r.dischargeIn() + stem + std::string(f.length - stem.size() - 4, 'x') + ".dbf");
    }
    exchange::ReceptionResult res = r.receive();
    ASSERT_TRUE(res.received) << res.message;
    EXPECT_EQ(r.numhcs("egresos"), (std::vector<std::string>{"N1", "N2"}));
    EXPECT_EQ(res.consumed.size(), 2u);
    EXPECT_TRUE(fs::is_empty(r.dischargeIn()));
}

TEST(Reception, ATableInUseIsNamedAndNothingChanges) {
    Receiver r("2");
    r.records("egresos", "0000006213_EG_202404.dbf", {{"0000006213", {2024, 4, 1}, "N1"}});
    const std::string before = r.state();
    for (const char* t : {"emergencias", "medicos"}) {
        dbf::Table other = dbf::Table::open(r.data(std::string(t) + ".dbf"));   // another window's
        // Even with the option that lets the shared set give way, a handle outside that set still
        // blocks the run.
        exchange::ReceptionResult res = r.receive({true});
        EXPECT_FALSE(res.received);
        // rfind from position 0 makes this a test of how the message begins: the table in use must
        // be named first.
        EXPECT_EQ(res.message.rfind("La tabla " + std::string(t) + ".dbf está en uso", 0), 0u) << res.message;
        EXPECT_EQ(r.state(), before);
        EXPECT_TRUE(fs::exists(r.dischargeIn() + "0000006213_EG_202404.dbf"));
    }
    // The shared set's own handle, left by a window already closed, gives way when allowed.
    r.ctx->tables.opendbf("egresos");
    // Without the option the shared handle blocks like any other. With it the same files are
    // received, which also shows that the refused runs had left them intact.
    EXPECT_FALSE(r.receive().received);
    EXPECT_TRUE(r.receive({true}).received);
    EXPECT_EQ(r.numhcs("egresos"), std::vector<std::string>{"N1"});
}

TEST(Reception, TheRunOfTheWindow) {
    {
        Receiver r("2");
        r.records("egresos", "0000006213_EG_202404.dbf", {{"0000006213", {2024, 4, 1}, "N1"}});
        exchange::Frame f(*r.ctx, exchange::receptionParams());
        r.runWindow(f);
        EXPECT_EQ(r.ui.texts("message"), std::vector<std::string>{"Proceso concluido."});
        // The last three things shown are the message and the two folders opened, so the message
        // is third from the end.
        EXPECT_EQ(r.ui.shown[r.ui.shown.size() - 3].icon, core::Icon::Information);
        EXPECT_EQ(r.ui.texts("open"), (std::vector<std::string>{r.dischargeIn(), r.emergencyIn()}));
        // A finished reception leaves the controls disabled.
        EXPECT_FALSE(f.enabled.year || f.enabled.action);
        EXPECT_EQ(r.numhcs("egresos"), std::vector<std::string>{"N1"});
    }
    {
        // Folders that no program opens are named in the status line.
        Receiver r("2");
        // The reception itself succeeds here; only showing the folders fails, and that is reported
        // after the closing message.
        r.records("egresos", "0000006213_EG_202404.dbf", {{"0000006213", {2024, 4, 1}, "N1"}});
        r.ui.openSucceeds = false;
        exchange::Frame f(*r.ctx, exchange::receptionParams());
        r.runWindow(f);
        EXPECT_EQ(r.ui.shown.back().kind, "status");
        EXPECT_EQ(r.ui.shown.back().text, "No se pudieron abrir las carpetas " + r.dischargeIn() + " y " + r.emergencyIn());
    }
    {
        // At an establishment: the refusal, after the table checks, also with no month chosen.
        Installation e;
        e.configure("1", "23", "01", "01", "0000006213");
        exchange::Frame f(*e.ctx, exchange::receptionParams());
        ASSERT_TRUE(f.open());
        e.ui.shown.clear();
        // No month has been chosen, so two texts are expected: the request for a month as a
        // message and the refusal of this level in the status line.
        exchange::Recepcionar(f);
        EXPECT_EQ(e.ui.texts("message"), std::vector<std::string>{"Seleccione el MES de proceso. VERIFIQUE"});
        EXPECT_EQ(e.ui.texts("status"), std::vector<std::string>{exchange::kNoReceptionMessage});
    }
}

// A reception killed at any moment leaves each table whole, as before or as after, and
// a run afterwards ends in the tables of an undisturbed run.
TEST(Reception, AKilledRunLeavesWholeTablesAndARerunEndsTheSame) {
    Receiver r("3", "23", "01");
    r.staff({"0000006213", "0000006217"});
    // Large tables make the run long enough for kills to land in different stages of it.
    r.generate(15000, 15000, 2024, 21);
    const auto unitRows = [&](const std::vector<const char*>& estabs) {
        std::vector<Row> rows;
        // The establishments take turns and the days run from 1 to 30, so the rows all fall in
        // April and are shared evenly.
        for (int i = 0; i < 2000; ++i) rows.push_back({estabs[i % estabs.size()], {2024, 4, 1 + i % 30}, "K"});
        return rows;
    };
    r.records("egresos", "230101_EG_202404.dbf", unitRows({"0000006213", "0000006211"}));
    r.records("emergencias", "230101_EM_202404.dbf", unitRows({"0000006213"}));
    r.records("egresos", "230100_EG_202404.dbf", unitRows({"0000006217"}));
    r.professionals("230101_ME_202404.dbf", {{"19999999901", "ana", "0000006213", 1}});
    // Files and tables are held in memory as they were at the start, because each run consumes the
    // files and may rewrite the tables.
    std::map<std::string, std::string> files;
    for (const std::string& dir : {r.dischargeIn(), r.emergencyIn()})
        for (const auto& e : fs::directory_iterator(dir)) files[e.path().string()] = fileText(e.path().string());
    std::map<std::string, std::string> tables;
    for (const char* t : {"egresos.dbf", "emergencias.dbf", "medicos.dbf"}) tables[r.data(t)] = fileText(r.data(t));
    auto restore = [&] {
        for (const auto& m : {&files, &tables})
            for (const auto& [p, bytes] : *m) std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    };
    auto runChild = [&]() -> pid_t {
        // The reception runs in a forked child, since SIGKILL has to end it without ending the
        // test.
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            // The child leaves through _exit, so the destructors and exit handlers inherited from
            // the test do not run a second time in it.
            bool ok = r.receive().received;
            ::_exit(ok ? 0 : 1);
        }
        return pid;
    };
    auto t0 = std::chrono::steady_clock::now();
    // One undisturbed run gives both the time to spread the kills over and the tables that later
    // runs are compared with.
    pid_t pid = runChild();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - t0;
    std::map<std::string, std::string> after;
    for (const auto& [p, bytes] : tables) after[p] = fileText(p).substr(4);
    // If the run changed nothing, before and after would be the same and the checks below would
    // prove nothing.
    ASSERT_NE(after[r.data("egresos.dbf")], tables[r.data("egresos.dbf")].substr(4));

    int sawBefore = 0, sawAfter = 0;
    const int kPoints = 24;
    for (int i = 0; i < kPoints; ++i) {
        restore();
        pid = runChild();
        // The waits grow by a sixteenth of the whole run: point 0 kills at once, point 16 after
        // one full duration and point 23 after about 1.44, so the last kills normally come when
        // the child has finished.
        std::this_thread::sleep_for(whole * i * 3 / (2 * kPoints));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        for (const auto& [p, bytes] : tables) {
            const std::string now = fileText(p).substr(4);
            // Judged table by table: one may already be new while another is still old, but none
            // may be a mixture.
            const bool old = now == bytes.substr(4), renewed = now == after[p];
            EXPECT_TRUE(old || renewed) << p << " killed at point " << i;
            sawBefore += old;
            // A table that the run does not change would equal both, and is then counted as before
            // only.
            sawAfter += renewed && !old;
            dbf::Table::open(p).readAll();   // opens and reads whole
        }
        // The repeated run starts from whatever the dead one left, tables partly replaced and
        // files partly deleted, without restoring anything.
        ASSERT_TRUE(r.receive().received) << "re-run after point " << i;
        for (const auto& [p, bytes] : after) EXPECT_EQ(fileText(p).substr(4), bytes) << p << " after point " << i;
        for (const std::string& dir : {r.dischargeIn(), r.emergencyIn()}) EXPECT_TRUE(fs::is_empty(dir));
    }
    // Both outcomes must have been seen. Otherwise the kills came too early or too late and the
    // test would have passed without trying the moment of the change.
    EXPECT_GT(sawBefore, 0);
    EXPECT_GT(sawAfter, 0);
    // ".~" marks work files written beside the tables; none may remain once the last repeated run
    // has ended.
    for (const std::string& dir : {r.data()})
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().string().find(".~"), std::string::npos) << "left beside: " << e.path();
}

}  // namespace

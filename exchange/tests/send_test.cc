/*
 * Runs monthly sends on installations built for each test and reads back what they leave on disk.
 * One table of cases fixes which unit code and row filter a level and its codes give. The other
 * tests configure a Sender, put records in it, send through sendMonth or through Generar in a
 * window frame, and then compare rows, summary text, messages and folder contents. The failure
 * tests also take a snapshot of both output folders before the send, to show that the files of a
 * month change together or not at all.
 */
#include "exchange/send.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "dbf/files.h"
#include "dbf/tests/crash_points.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange::Kind;
using exchange_test::fileText;
using exchange_test::Installation;

namespace {

// Level 1 normally sends under its own establishment code. With micro-network 00 the unit is 23,
// 01 and 00 joined, 230100, and with network 00 as well it is 2300. Levels 2, 3 and 4 drop one
// part at a time: 230101, 2301, 23.
TEST(SendPlan, UnitCodeAndRowsByLevelAndConfiguration) {
    const struct {
        const char *level, *disa, *red, *mred, *estab;
        // An empty only means that rows are not limited to one establishment. An empty unit
        // without a refusal, as at level 5, means there is nothing to name a file after, which is
        // not an error.
        const char *unit, *only;
        bool refused;
    } cases[] = {
        {"1", "23", "01", "01", "0000006213", "0000006213", "0000006213", false},
        {"1", "23", "01", "00", "0000006217", "230100", "", false},
        {"1", "23", "00", "00", "0000006201", "2300", "0000006201", false},
        {"1", "23", "00", "05", "0000006201", "", "", true},   // no network but a micro-network
        {"2", "23", "01", "01", "", "230101", "", false},
        {"3", "23", "01", "01", "", "2301", "", false},
        {"4", "23", "01", "01", "", "23", "", false},
        {"5", "23", "01", "01", "", "", "", false},
        {"1", "23", "01", "01", "00000062", "", "", true},      // codes that cannot name a file
        {"1", "23", "01", "01", "../../etc/", "", "", true},
        {"2", "2a", "01", "01", "", "", "", true},
        {"3", "23", "1", "01", "", "", "", true},
        {"", "", "", "", "", "", "", true},
    };
    for (const auto& c : cases) {
        // The session is filled by hand, so the plan is checked without an installation or any
        // table.
        core::Session s;
        s.g_s_ambito = c.level;
        s.g_ccod_disa = c.disa;
        s.g_ccod_red = c.red;
        s.g_ccod_mred = c.mred;
        s.g_crenipress = c.estab;
        exchange::SendPlan p = exchange::sendPlan(s);
        EXPECT_EQ(p.unit, c.unit) << c.level << c.red << c.mred << c.estab;
        EXPECT_EQ(p.establishment, c.only) << c.level << c.red << c.mred;
        // Only the presence of a refusal is compared, not its wording.
        EXPECT_EQ(!p.refusal.empty(), c.refused) << c.level << c.red << c.mred << c.estab;
    }
}

// An installation with a few hand-written records and professionals.
struct Sender : Installation {
    // Admission and discharge get the same date, so one argument decides the month of the row. The
    // registration field holds a time as well as a date, which lets a test see what the sent file
    // keeps of it.
    void discharge(const char* estab, dbf::Date fecegr, const char* numhc, bool deleted = false) {
        add("egresos",
            {{"renipress", estab}, {"numhc", numhc}, {"fecing", fecegr}, {"fecegr", fecegr},
             {"fechareg", dbf::DateTime{{2024, 5, 2}, 45296000}}, {"estado", 1}},
            deleted);
    }
    // Attendance and leaving are given apart, so that a test can tell which of the two decides the
    // month.
    void emergency(const char* estab, dbf::Date fecate, dbf::Date fecegr, const char* numhc) {
        add("emergencias", {{"renipress", estab}, {"numhc", numhc}, {"fecate", fecate}, {"fecegr", fecegr}});
    }
    // Professionals go to the discharge folder together with the discharges; only emergencies have
    // a folder of their own. Unit 0000006213 and month 04 give 0000006213_EG_202404.dbf for
    // discharges.
    std::vector<dbf::Record> sent(Kind k, const std::string& unit, const char* month = "04") const {
        const std::string folder = k == Kind::Emergencies ? emergencyOut() : dischargeOut();
        return dbf::Table::open(folder + exchange::exchangeFileName(unit, k, 2024, month)).readAll();
    }
    bool exists(Kind k, const std::string& unit, const char* month = "04") const {
        const std::string folder = k == Kind::Emergencies ? emergencyOut() : dischargeOut();
        return fs::exists(folder + exchange::exchangeFileName(unit, k, 2024, month));
    }
    std::string summary() const { return fileText(dischargeOut() + "resumen_envio.txt"); }
    // Calls sendMonth without a window, so the result or the exception reaches the test directly.
    exchange::SendResult send(const char* month = "04") { return exchange::sendMonth(*ctx, period(2024, month, false)); }
    // A summary of an earlier send, then the run of "Generar" for April in the window's frame.
    void generar(exchange::Frame& f) {
        // The planted text tells three outcomes apart: still there when the send did not touch the
        // summary, replaced after a send with rows, gone after a month without any.
        std::ofstream(dischargeOut() + "resumen_envio.txt") << "anterior\r\n";
        // A failed assertion here leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(f.open());
        // Months count from zero, so 3 is April.
        f.chooseMonth(3);
        exchange::Generar(f);
    }

    // Records of three establishments around April 2024.
    void fill() {
        // For establishment 0000006213 April holds A1 and A2, on the first and last day. A3 is
        // deleted, M1 falls one day before and SIN has no discharge date, so none of these may
        // appear in an April file.
        discharge("0000006213", {2024, 4, 1}, "A1");
        discharge("0000006213", {2024, 4, 30}, "A2");
        discharge("0000006213", {2024, 4, 15}, "A3", true);
        discharge("0000006213", {2024, 3, 31}, "M1");
        discharge("0000006213", {}, "SIN");
        discharge("0000006211", {2024, 4, 10}, "B1");
        emergency("0000006213", {2024, 3, 31}, {2024, 4, 1}, "E1");   // attended in March, out in April
        emergency("0000006213", {2024, 4, 2}, {}, "E2");              // never left: no month
        emergency("0000006211", {2024, 4, 5}, {2024, 4, 5}, "E3");
        // Both establishments get the same number of professionals; the tests count on one of them
        // owning exactly half of the table.
        staff({"0000006213", "0000006211"});
    }
};

// Character fields come padded to their width, so the blanks at the end are cut before comparing.
std::vector<std::string> column(const std::vector<dbf::Record>& rows, const char* name) {
    std::vector<std::string> out;
    for (const dbf::Record& r : rows) out.push_back(core::rtrim(r.text(name)));
    return out;
}

TEST(Send, AnEstablishmentSendsItsMonthByDischargeDateAndItsProfessionals) {
    Sender s;
    s.configure("1", "23", "01", "01", "0000006213");
    s.fill();
    exchange::SendResult r = s.send();
    ASSERT_TRUE(r.sent) << r.message;
    auto eg = s.sent(Kind::Discharges, "0000006213");
    // A3, M1 and SIN are left out for the reasons fill gives, and B1 because it belongs to another
    // establishment.
    EXPECT_EQ(column(eg, "numhc"), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(eg[0]["fechareg"].date(), (dbf::Date{2024, 5, 2}));   // the date of a date-time
    // E1 was attended on 31 March but left on 1 April, and the date of leaving is the one that
    // counts.
    EXPECT_EQ(column(s.sent(Kind::Emergencies, "0000006213"), "numhc"), std::vector<std::string>{"E1"});
    auto me = s.sent(Kind::Professionals, "0000006213");
    const size_t demoStaff = s.rows("medicos").size() / 2;
    EXPECT_EQ(me.size(), demoStaff);
    for (const dbf::Record& m : me) EXPECT_EQ(core::rtrim(m.text("cod_2000")), "0000006213");
    // Every source column, in order.
    dbf::Table src = dbf::Table::open(s.data("egresos.dbf"));
    dbf::Table out = dbf::Table::open(s.dischargeOut() + "0000006213_EG_202404.dbf");
    // Must hold before the loop, which uses the same index on both field lists.
    ASSERT_EQ(out.fields().size(), src.fields().size());
    for (size_t i = 0; i < src.fields().size(); ++i) EXPECT_TRUE(dbf::sameName(out.fields()[i].name, src.fields()[i].name));

    const std::string today = core::formatDate(core::today());
    char want[300];
    // Counts are right-aligned in ten places after one space, so a single digit has ten spaces
    // before it. The lines follow the order discharges, professionals, emergencies and end in CR
    // LF.
    std::snprintf(want, sizeof want,
                  "%s 0000006213_EG_202404.dbf:          2 registros enviados\r\n"
                  "%s 0000006213_ME_202404.dbf: %10zu registros enviados\r\n"
                  "%s 0000006213_EM_202404.dbf:          1 registros enviados\r\n",
                  today.c_str(), today.c_str(), demoStaff, today.c_str());
    EXPECT_EQ(s.summary(), want);
    ASSERT_EQ(r.files.size(), 3u);
    // The result lists the files in the order of the summary, so the first one is the discharges
    // with A1 and A2.
    EXPECT_EQ(r.files[0].rows, 2u);
}

// The two installations differ in the network code. With network 01 and micro-network 00 the file
// takes rows of both establishments, B1 and E3 included; with both at 00 it takes only those of
// the configured one.
TEST(Send, WithoutMicroNetworkEveryRowWithoutNetworkOnlyTheEstablishments) {
    Sender a;
    a.configure("1", "23", "01", "00", "0000006217");
    a.fill();
    ASSERT_TRUE(a.send().sent);
    EXPECT_EQ(column(a.sent(Kind::Discharges, "230100"), "numhc"), (std::vector<std::string>{"A1", "A2", "B1"}));
    EXPECT_EQ(column(a.sent(Kind::Emergencies, "230100"), "numhc"), (std::vector<std::string>{"E1", "E3"}));
    // Without a filter on the establishment the professionals are not filtered either, so the
    // whole table goes.
    EXPECT_EQ(a.sent(Kind::Professionals, "230100").size(), a.rows("medicos").size());

    Sender b;
    b.configure("1", "23", "00", "00", "0000006213");
    b.fill();
    ASSERT_TRUE(b.send().sent);
    EXPECT_EQ(column(b.sent(Kind::Discharges, "2300"), "numhc"), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(b.sent(Kind::Professionals, "2300").size(), b.rows("medicos").size() / 2);
}

// The three discharges are A1, A2 and B1, the two emergencies E1 and E3. The deleted, undated and
// March rows stay out at these levels too.
TEST(Send, TheLevelsAboveSendEveryRowUnderTheirUnitCode) {
    for (auto [level, unit] : {std::pair{"2", "230101"}, std::pair{"3", "2301"}, std::pair{"4", "23"}}) {
        Sender s;
        s.configure(level, "23", "01", "01", "");
        s.fill();
        ASSERT_TRUE(s.send().sent);
        EXPECT_EQ(s.sent(Kind::Discharges, unit).size(), 3u) << level;
        EXPECT_EQ(s.sent(Kind::Emergencies, unit).size(), 2u) << level;
        // Professionals of every date of leaving.
        EXPECT_EQ(s.sent(Kind::Professionals, unit).size(), s.rows("medicos").size()) << level;
    }
}

// The first case has a micro-network without a network, the second an establishment code of five
// digits where the accepted ones have ten.
TEST(Send, ARefusedConfigurationWritesNothingAndKeepsTheSummary) {
    for (auto [red, mred, estab] : {std::tuple{"00", "05", "0000006201"}, std::tuple{"01", "01", "62013"}}) {
        Sender s;
        s.configure("1", "23", red, mred, estab);
        s.fill();
        exchange::Frame f(*s.ctx, exchange::sendParams());
        s.generar(f);
        EXPECT_EQ(s.summary(), "anterior\r\n");
        // The one entry left is the planted summary, so no exchange file and no temporary one was
        // made.
        EXPECT_EQ(std::distance(fs::directory_iterator(s.dischargeOut()), fs::directory_iterator()), 1);
        ASSERT_EQ(s.ui.texts("message").size(), 1u);
        EXPECT_NE(s.ui.texts("message")[0].find("VERIFIQUE en: Adminstración\\Configuración Local"), std::string::npos);
        EXPECT_FALSE(s.ui.saw("Proceso concluido."));
        EXPECT_TRUE(s.ui.texts("open").empty());
        EXPECT_TRUE(f.enabled.action);   // nothing was done: the same month can be tried again
    }
}

// Neither the records nor the staff of fill belong to 0000006212, so all three kinds come out
// empty.
TEST(Send, AMonthWithoutRowsLeavesNoFileAndNoSummaryAndStillConcludes) {
    Sender s;
    s.configure("1", "23", "01", "01", "0000006212");   // an establishment without professionals
    s.fill();
    exchange::Frame f(*s.ctx, exchange::sendParams());
    s.generar(f);
    // The planted summary has gone too: a month without rows removes the old note, while a refusal
    // keeps it.
    EXPECT_TRUE(fs::is_empty(s.dischargeOut()));
    EXPECT_TRUE(fs::is_empty(s.emergencyOut()));
    EXPECT_EQ(s.ui.texts("message"),
              std::vector<std::string>{"Proceso concluido.\r\rEGRESOS:\r" + s.dischargeOut() + "\r\rEMERGENCIAS:\r" +
                                       s.emergencyOut()});
    // The closing message comes first and the folders are opened after it.
    EXPECT_EQ(s.ui.shown.back().kind, "open");
    // The folders actually written are opened.
    EXPECT_EQ(s.ui.texts("open"), (std::vector<std::string>{s.dischargeOut(), s.emergencyOut()}));
    // A concluded run locks the year and the button, unlike a refused one, which leaves the button
    // enabled for another try.
    EXPECT_FALSE(f.enabled.year || f.enabled.action);
}

// Sends April, then March, then April again. The March send in between shows that the summary is
// begun anew and not added to.
TEST(Send, ASecondSendOverwritesTheFilesAndStartsANewSummary) {
    Sender s;
    s.configure("1", "23", "01", "01", "0000006213");
    s.fill();
    ASSERT_TRUE(s.send().sent);
    s.discharge("0000006213", {2024, 4, 20}, "A4");
    // M1 left on 31 March. E1 was attended that same day but left in April, so March has no
    // emergencies.
    ASSERT_TRUE(s.send("03").sent);   // March: only the discharge M1
    EXPECT_EQ(fileText(s.dischargeOut() + "resumen_envio.txt").find("_EG_202404"), std::string::npos);
    ASSERT_TRUE(s.send().sent);
    EXPECT_EQ(column(s.sent(Kind::Discharges, "0000006213"), "numhc"), (std::vector<std::string>{"A1", "A2", "A4"}));
    const std::string sum = s.summary();
    EXPECT_NE(sum.find("0000006213_EG_202404.dbf:          3 registros enviados\r\n"), std::string::npos);
    // One line for each kind; a summary that went on from the March send would have more.
    EXPECT_EQ(std::count(sum.begin(), sum.end(), '\n'), 3);
}

// Level 5 gives neither a unit nor a refusal, so the run concludes and opens both folders without
// writing. The old summary stays, unlike after a month without rows.
TEST(Send, TheNationalOfficeWritesNothingAndLeavesTheSummary) {
    Sender s;
    s.configure("5", "", "", "", "");
    s.fill();
    exchange::Frame f(*s.ctx, exchange::sendParams());
    s.generar(f);
    EXPECT_EQ(s.summary(), "anterior\r\n");
    EXPECT_TRUE(s.ui.texts("message")[0].rfind("Proceso concluido.", 0) == 0);
    EXPECT_EQ(s.ui.texts("open").size(), 2u);
}

TEST(Send, AMissingOutputFolderIsSaidAndNothingIsWritten) {
    Sender s;
    s.configure("1", "23", "01", "01", "0000006213");
    s.fill();
    // Only the emergency folder is missing. The discharge folder could take its files, but both
    // are checked before anything is written, so it gets none.
    fs::remove_all(s.emergencyOut());
    std::ofstream(s.dischargeOut() + "resumen_envio.txt") << "anterior\r\n";
    exchange::SendResult r = s.send();
    EXPECT_FALSE(r.sent);
    // The folder named is the one looked for on disk.
    EXPECT_EQ(r.message, "No existe la carpeta " + s.emergencyOut() + "; no se generó ningún archivo. VERIFIQUE");
    EXPECT_EQ(s.summary(), "anterior\r\n");
    EXPECT_FALSE(s.exists(Kind::Discharges, "0000006213"));
}

// Every file of the two output folders and its bytes.
std::map<std::string, std::string> outputs(const Sender& s) {
    // Keyed by full path, so comparing two snapshots finds a changed file, a missing one and a
    // leftover temporary one alike.
    std::map<std::string, std::string> out;
    for (const std::string& folder : {s.dischargeOut(), s.emergencyOut()})
        for (const auto& e : fs::directory_iterator(folder)) out[e.path().string()] = fileText(e.path().string());
    return out;
}

// A send that fails half-way (a full disk) leaves the files of the send before as they
// were, and none of its own: a receiver never finds a month of which one kind is new
// and another missing or old.
TEST(Send, AFailedSendLeavesTheFilesOfTheSendBeforeAndNoneOfItsOwn) {
    struct Case {
        const char* what;
        // A function and not a fixed path, because each run has a Sender with a root of its own.
        std::string (*full)(const Sender&);   // where writes fail
    };
    const Case cases[] = {
        {"the emergency file", [](const Sender& s) { return s.dischargeOut() + "0000006213_EM_"; }},
        {"the summary", [](const Sender& s) { return s.dischargeOut() + "resumen_envio.txt"; }},
        {"every file", [](const Sender& s) { return s.root; }},
    };
    for (const Case& c : cases)
        for (bool before : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (before ? ", after an earlier send" : ", first send"));
            Sender s;
            s.configure("1", "23", "01", "01", "0000006213");
            s.fill();
            if (before) ASSERT_TRUE(s.send().sent);
            // Before a first send this is empty, so the comparison below then demands that the
            // failed send left no file at all.
            const auto earlier = outputs(s);
            // Makes the new discharge file differ from the earlier one, three rows against two;
            // without it an overwritten file could go unnoticed.
            s.discharge("0000006213", {2024, 4, 20}, "A4");
            // Set after the records are in place, so that the failure falls on the send and not on
            // the preparation.
            crash::diskFullUnder(c.full(s));
            try {
                s.send();
                ADD_FAILURE() << "the send went through";
            } catch (const dbf::Error& e) {
                // The error has to give the cause and also a path under the output folders, so
                // that the operator knows which disk is full.
                EXPECT_NE(std::string(e.what()).find("no queda espacio en el disco"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(s.root + "/interfa/"), std::string::npos) << e.what();
            }
            crash::diskFullUnder("");
            EXPECT_EQ(outputs(s), earlier);
            // With room again the month goes whole.
            ASSERT_TRUE(s.send().sent);
            EXPECT_EQ(s.sent(Kind::Discharges, "0000006213").size(), 3u);
            // Discharges, professionals and the summary in one folder, emergencies in the other.
            EXPECT_EQ(outputs(s).size(), 4u);
        }
}

// A send killed before each step that puts a file under a name: each file under its own
// name is whole, and once the next run has swept the folder (as any pass that writes
// there, or the next start, does) the month is wholly the earlier send or wholly the new.
TEST(Send, ASendKilledAtEachRenameLeavesTheMonthWhollyOldOrWhollyNew) {
    // Counts the runs that were really killed. Three files with two renames each, one for the note
    // and four to put everything in place make 6 + 1 + 4 = 11, so the twelfth run survives and
    // ends the loop.
    int points = 0;
    // Has no upper limit: it ends with the first run in which the send finishes before reaching
    // rename k. A fresh installation each time keeps one killed run from affecting the next.
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed before rename " + std::to_string(k));
        Sender s;
        s.configure("1", "23", "01", "01", "0000006213");
        s.fill();
        ASSERT_TRUE(s.send().sent);
        const auto earlier = outputs(s);
        // A row is added to each of the two kinds, so old and new differ in both: two discharges
        // and one emergency before, three and two after. A mixture would show.
        s.discharge("0000006213", {2024, 4, 20}, "A4");
        s.emergency("0000006213", {2024, 4, 20}, {2024, 4, 21}, "E4");
        const bool died = crash::killedAt(crash::Call::Rename, k, [&] { s.send(); });
        // Checked before the sweep: even straight after the kill, the file under each final name
        // must open and read.
        for (Kind kind : {Kind::Discharges, Kind::Professionals, Kind::Emergencies})
            EXPECT_NO_THROW(s.sent(kind, "0000006213"));
        // The sweep must come before the snapshot, since a killed send can leave temporary files
        // that belong to neither state.
        dbf::removeStaleTempsIn(s.dischargeOut());
        dbf::removeStaleTempsIn(s.emergencyOut());
        const auto now = outputs(s);
        for (const auto& [path, bytes] : now) EXPECT_EQ(path.find(".~"), std::string::npos) << "left: " << path;
        // The number of discharges decides which send the month is taken to be, and everything
        // else must then agree with it.
        const bool isNew = s.sent(Kind::Discharges, "0000006213").size() == 3;
        if (isNew) {
            EXPECT_EQ(s.sent(Kind::Emergencies, "0000006213").size(), 2u);
            EXPECT_NE(s.summary().find("_EG_202404.dbf:          3 registros"), std::string::npos);
            EXPECT_NE(s.summary().find("_EM_202404.dbf:          2 registros"), std::string::npos);
            EXPECT_EQ(now.size(), 4u);
        } else {
            // Compares every byte, the summary included, and not just the number of rows.
            EXPECT_EQ(now, earlier);
        }
        if (!died) {
            // A send that was not interrupted cannot leave the old month.
            EXPECT_TRUE(isNew);
            break;
        }
        ++points;
    }
    // Three files made and filled (two renames each), the note, then the four files.
    EXPECT_EQ(points, 11);
}

// The exchange files are copies of the records: they take their tables' permissions.
TEST(Send, TheFilesTakeTheirTablesPermissions) {
    Sender s;
    s.configure("1", "23", "01", "01", "0000006213");
    s.fill();
    ::chmod(s.data("egresos.dbf").c_str(), 0600);
    ::chmod(s.data("emergencias.dbf").c_str(), 0640);
    // The two tables have different modes, so a single default given to all the files could not
    // pass. They are set before the send because the files take them as they are made.
    ASSERT_TRUE(s.send().sent);
    // Gives -1 for a file that is not there, which equals no mode, so a missing file fails the
    // comparison.
    auto mode = [](const std::string& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(s.dischargeOut() + "0000006213_EG_202404.dbf"), 0600);
    EXPECT_EQ(mode(s.emergencyOut() + "0000006213_EM_202404.dbf"), 0640);
}

// The folders opened at the end: one that no program opens is named in the status line.
TEST(Send, AFolderThatCannotBeOpenedIsSaid) {
    // Failing to open the first folder does not keep the second from being tried: two attempts are
    // recorded, and one status text at the end names both.
    Sender s;
    s.configure("1", "23", "01", "01", "0000006213");
    s.fill();
    s.ui.openSucceeds = false;
    exchange::Frame f(*s.ctx, exchange::sendParams());
    s.generar(f);
    EXPECT_EQ(s.ui.texts("open").size(), 2u);
    EXPECT_EQ(s.ui.shown.back().kind, "status");
    EXPECT_EQ(s.ui.shown.back().text,
              "No se pudieron abrir las carpetas " + s.dischargeOut() + " y " + s.emergencyOut());
}

}  // namespace

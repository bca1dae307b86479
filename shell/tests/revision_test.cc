/*
 * Runs revisePass on real tables in a temporary root and checks the three things it leaves: a
 * backup of the rows as found, a listing of rows that share a key, and a table without exact
 * copies to which the code rules were applied. Tests fill the table, close it, run the pass, then
 * compare its result, the dialog texts and the files read back from disk. Later tests make single
 * steps fail or kill the pass in a child process, to check that the table is whole either way.
 * Reading the listing needs LibreOffice.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <tuple>

#include "core/text.h"
#include "shell/revision.h"
#include "shell/tests/maintenance_test_fixture.h"
#include "workbook/tests/soffice.h"

using namespace shell;
using maint_test::Root;
using maint_test::Row;

namespace {

// The time is held in milliseconds of the day: 08:05:09 is 29109 seconds, so 29109000.
const dbf::DateTime kMorning{{2016, 6, 15}, (8 * 3600 + 5 * 60 + 9) * 1000};
const dbf::DateTime kEvening{{2016, 6, 15}, (20 * 3600) * 1000};

// Entries in more replace the defaults or add columns. The defaults already suit the rules, for
// instance ups 240100 and a totalest of 2 for 1 to 3 June, so a test that wants to see a
// correction passes an old code such as ups "24".
Row discharge(const std::string& numhc, std::map<std::string, dbf::Value> more = {}) {
    Row r = {{"renipress", "0000005678"}, {"e_ubig", "150101"}, {"numhc", numhc}, {"nomb", "ANA"},
             {"apell", "PEREZ"}, {"edad", 30}, {"tipoedad", "1"}, {"fecing", dbf::Date{2016, 6, 1}},
             {"fecegr", dbf::Date{2016, 6, 3}}, {"totalest", 2}, {"ups", "240100"}, {"financia", "02"},
             {"condicion", "1"}, {"coddiag1", "A090"}, {"fechareg", kMorning}, {"estado", 1}};
    for (auto& [k, v] : more) r[k] = v;
    return r;
}

std::string fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Character columns come back filled with blanks, which are cut here. A value that is not text
// gives an empty string, so positions still match the rows.
std::vector<std::string> column(const std::vector<dbf::Record>& rows, const char* name) {
    std::vector<std::string> out;
    for (const dbf::Record& r : rows) out.push_back(core::rtrim(r[name].isText() ? r.text(name) : ""));
    return out;
}

// The sheets LibreOffice reads from one listing, concatenated (each with its header row).
std::vector<std::vector<std::string>> readListing(const TestDir& dir, const std::string& xls) {
    std::string out = dir.file("csv");
    std::string why;
    EXPECT_TRUE(soffice_test::convertToCsv({xls}, out, &why)) << "soffice (LibreOffice) is needed by this test:\n" << why;
    std::vector<std::vector<std::string>> rows;
    // The converted sheets are found by the name of the workbook at the start of theirs.
    std::string stem = std::filesystem::path(xls).stem().string();
    std::vector<std::string> sheets;
    for (auto& e : std::filesystem::directory_iterator(out))
        if (e.path().extension() == ".csv" && e.path().filename().string().rfind(stem, 0) == 0)
            sheets.push_back(e.path().string());
    // A directory is read in no fixed order; sorting by name makes the row order repeatable.
    std::sort(sheets.begin(), sheets.end());
    for (const std::string& s : sheets)
        for (auto& r : maint_test::readCsv(s)) rows.push_back(r);
    return rows;
}

}  // namespace

TEST(Revision, DischargesBackupListingAndDistinctRewrite) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta);
    {
        // pf_extra is not one of the 48 record columns. It must appear in the backup and the
        // listing, which have 49, and be gone from the rewritten table. The block ends before the
        // pass so that t is closed: a table still open would stop the rewrite.
        dbf::Table t = root.table("egresos", std::string(maint_test::kEgresos) + ", pf_extra C 4");
        maint_test::addRows(t, {
            discharge("111"), discharge("111"), discharge("111"),             // three copies: one stays
            discharge("222"), discharge("222", {{"fechareg", kEvening}}),     // differ only in fechareg
            discharge("333", {{"apell", "RIOS"}}), discharge("333", {{"apell", "RIOS   "}}),   // trailing blanks
            discharge("444", {{"nomb", " ANA"}}), discharge("444"),           // leading blank: same key, two rows
            discharge("555"), discharge("556"),                               // a key column differs
            discharge("12", {{"nomb", "3ANA"}}), discharge("123", {{"nomb", "ANA"}}),   // the join hides the border
            discharge("666", {{"ups", "24"}, {"financia", "3"}, {"pf_extra", "zz"}}),
            discharge("777"), discharge("777"),
        });
        t.markDeleted(t.recordCount() - 1);   // a deleted copy is gone for good
    }
    RevisionResult r = revisePass(root.ctx, RecordTable::Discharges);

    std::string listing = root.ctx.folders.tramaEgr + "Dup_egresos.xls";
    EXPECT_EQ(root.ui.texts("status"),
              (std::vector<std::string>{"Revisión de registros duplicados de Egresos...",
                                        "3 registros duplicados encontrados y quitados de Egresos. VERIFIQUE",
                                        "Ver los registros dulplicados en " + listing}));
    EXPECT_TRUE(root.ui.texts("ari").empty());
    // Of 16 rows one is deleted, which leaves 15. Two copies of 111 and one of 333 go, so 12 stay.
    // The listing goes by the joined key and so holds more than was removed: three of 111, two
    // each of 222, 333 and 444, and the pair 12 and 123, in all 11. For that pair "12" with "3ANA"
    // and "123" with "ANA" join to the same text.
    EXPECT_EQ(r.live, 15u);
    EXPECT_EQ(r.distinct, 12u);
    EXPECT_EQ(r.listingRows, 11u);

    dbf::Table t = dbf::Table::open(root.data("egresos.dbf"));
    ASSERT_EQ(t.fields().size(), 48u);
    for (size_t i = 0; i < 48; ++i) EXPECT_TRUE(dbf::sameName(t.fields()[i].name, recordColumns(RecordTable::Discharges)[i]));
    EXPECT_EQ(t.field("fechareg").type, dbf::FieldType::DateTime);
    std::vector<dbf::Record> rows = t.readAll();
    EXPECT_EQ(column(rows, "numhc"),
              (std::vector<std::string>{"111", "222", "222", "333", "444", "444", "555", "556", "12", "123", "666", "777"}));
    EXPECT_EQ(rows[2]["fechareg"].dateTime(), kEvening);   // the time survives the rewrite
    EXPECT_EQ(core::rtrim(rows[10].text("ups")), "240600");  // the code rules ran on the rows that stayed
    EXPECT_EQ(rows[10].text("financia"), "05");

    dbf::Table bk = dbf::Table::open(root.data("bk_egresos.dbf"));
    EXPECT_EQ(bk.format(), dbf::Format::DBase3);
    EXPECT_EQ(bk.fields().size(), 49u);
    std::vector<dbf::Record> saved = bk.readAll();
    ASSERT_EQ(saved.size(), 15u);
    // The dBase III format has no date and time type, so the backup holds fechareg as text.
    EXPECT_EQ(saved[4].text("fechareg"), "15-06-2016 20:00:00");
    EXPECT_EQ(core::rtrim(saved[13].text("ups")), "24");      // as found, before the rules
    EXPECT_EQ(core::rtrim(saved[13].text("pf_extra")), "zz");

    std::vector<std::vector<std::string>> sheet = readListing(root.dir, listing);
    ASSERT_EQ(sheet.size(), 12u);
    EXPECT_EQ(sheet[0][0], "renipress");
    EXPECT_EQ(sheet[0].size(), 49u);
    std::vector<std::string> listed;
    // Index 8 is numhc, and row 0 is the header. The order is that of text, so 12 and 123 come
    // after 111 and before 222.
    for (size_t i = 1; i < sheet.size(); ++i) listed.push_back(sheet[i][8]);
    // Listing order: establishment, location, ..., numhc, nomb, apell.
    EXPECT_EQ(listed, (std::vector<std::string>{"111", "111", "111", "12", "123", "222", "222", "333", "333", "444", "444"}));
}

TEST(Revision, EmergenciesListWhatDiffersOutsideTheKeyAndKeepIt) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta);
    auto eme = [](const std::string& numhc, std::map<std::string, dbf::Value> more = {}) {
        Row r = {{"renipress", "0000005678"}, {"e_ubig", "150101"}, {"numhc", numhc}, {"fecate", dbf::Date{2016, 6, 1}},
                 {"horate", "08:00"}, {"nomb", "MARIA DEL CARMEN"}, {"direcc", "AV. SOL 1"}, {"ups", "230101"},
                 {"coddiag1", "w19"}, {"fechareg", kMorning}, {"estado", 1}};
        for (auto& [k, v] : more) r[k] = v;
        return r;
    };
    // Three pairs share a key and are listed, 6 rows in all. The pairs 1 and 2 differ in direcc
    // and in the end of nomb, which the key does not tell apart, so both rows stay. Only the
    // second 3 is an exact copy, and 7 rows become 6.
    root.make("emergencias", maint_test::kEmergencias,
              {eme("1"), eme("1", {{"direcc", "AV. LUNA 2"}}), eme("2"), eme("2", {{"nomb", "MARIA DEL ROSARIO"}}),
               eme("3"), eme("3"), eme("4", {{"ups", "21"}})});
    RevisionResult r = revisePass(root.ctx, RecordTable::Emergencies);
    EXPECT_EQ(root.ui.texts("status"),
              (std::vector<std::string>{
                  "Revisión de registros duplicados de Emergencias...",
                  "1 registros duplicados encontrados y quitados de Emergencias. VERIFIQUE",
                  "Ver los registros dulplicados en " + root.ctx.folders.tramaEme + "Dup_Emergencias.xls"}));
    EXPECT_EQ(r.listingRows, 6u);
    std::vector<dbf::Record> rows = root.rows("emergencias");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].schema().size(), 57u);
    EXPECT_EQ(column(rows, "numhc"), (std::vector<std::string>{"1", "1", "2", "2", "3", "4"}));
    EXPECT_EQ(core::rtrim(rows[0].text("coddiag1")), "W19X");   // shaped, and not moved in an emergency
    EXPECT_EQ(core::rtrim(rows[5].text("ups")), "230101");
}

// The rewritten table keeps its permissions, and the backup of every patient record
// takes them, whatever the umask and an older backup's.
TEST(Revision, TheTableKeepsItsPermissionsAndTheBackupTakesThem) {
    // The umask belongs to the whole process, so the old value is kept and put back at the end.
    // With 022 a file created in the usual way would get 0644, which differs from both modes
    // tested here.
    const mode_t umask = ::umask(022);
    for (auto [which, table, backup, mode] :
         {std::tuple{RecordTable::Discharges, "egresos", "bk_egresos.dbf", 0600},
          std::tuple{RecordTable::Emergencies, "emergencias", "bk_emergencias.dbf", 0640}}) {
        SCOPED_TRACE(table);
        Root root;
        root.make("kabmesta", maint_test::kKabmesta);
        root.make(table, which == RecordTable::Discharges ? maint_test::kEgresos : maint_test::kEmergencias);
        // An older backup with wider permissions stands in the way; the new one must not take them
        // over.
        std::ofstream(root.data(backup)) << "respaldo anterior";
        ::chmod(root.data(backup).c_str(), 0644);
        ::chmod(root.data(std::string(table) + ".dbf").c_str(), static_cast<mode_t>(mode));
        ASSERT_TRUE(revisePass(root.ctx, which).rewritten);
        for (const std::string& file : {std::string(table) + ".dbf", std::string(backup)}) {
            struct stat st;
            ASSERT_EQ(::stat(root.data(file).c_str(), &st), 0) << file;
            EXPECT_EQ(static_cast<int>(st.st_mode & 0777), mode) << file;
        }
    }
    ::umask(umask);
}

TEST(Revision, AnEmptyTableStillReportsAndWritesItsFiles) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta);
    root.make("egresos", maint_test::kEgresos);
    revisePass(root.ctx, RecordTable::Discharges);
    EXPECT_TRUE(root.ui.saw("0 registros duplicados encontrados y quitados de Egresos. VERIFIQUE"));
    // With no rows the backup is still a table that opens, and the listing has just its header
    // with the 48 columns.
    EXPECT_EQ(dbf::Table::open(root.data("bk_egresos.dbf")).liveCount(), 0u);
    std::vector<std::vector<std::string>> sheet = readListing(root.dir, root.ctx.folders.tramaEgr + "Dup_egresos.xls");
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].size(), 48u);
}

TEST(Revision, FailuresStopBeforeTheRewriteOrSkipOnlyTheirStep) {
    struct Case {
        const char* what;
        // Breaks one thing in a fresh root before the pass. Trouble with the listing folder or the
        // master costs only that step, while trouble with the backup or the table itself stops the
        // rewrite.
        std::function<void(Root&)> spoil;
        bool rewritten;
        const char* boxMentions;
    };
    // Stands for the other program: it keeps a table open while the pass runs, so it has to live
    // outside the lambdas that fill it.
    std::optional<dbf::Table> holder;
    const Case cases[] = {
        {"no trama folder", [](Root& r) { std::filesystem::remove_all(r.ctx.folders.tramaEgr); }, true, "Dup_egresos"},
        {"backup held by another program",
         [&](Root& r) {
             r.make("bk_egresos", "x C 1");
             holder.emplace(dbf::Table::open(r.data("bk_egresos.dbf"), dbf::Access::Exclusive));
         },
         false, "bk_egresos"},
        {"table open elsewhere", [&](Root& r) { holder.emplace(dbf::Table::open(r.data("egresos.dbf"))); }, false,
         "egresos.dbf"},
        {"a column missing",
         [](Root& r) {
             dbf::Table t = dbf::Table::open(r.data("egresos.dbf"), dbf::Access::Exclusive);
             t.alter({dbf::AlterStep::drop("estadio")});
         },
         false, "no tiene el campo estadio"},
        {"no master", [](Root& r) { std::filesystem::remove(r.data("kabmesta.dbf")); }, true, "kabmesta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Root root;
        root.make("kabmesta", maint_test::kKabmesta);
        root.make("egresos", maint_test::kEgresos, {discharge("1"), discharge("1"), discharge("2", {{"ups", "24"}})});
        c.spoil(root);
        // Read after spoil, because the case that drops a column changes the table itself. What
        // must stay the same is the table as the pass found it.
        std::string before = fileBytes(root.data("egresos.dbf"));
        RevisionResult r = revisePass(root.ctx, RecordTable::Discharges);   // the script answers Ignore
        // Lets go of the table before the checks open it again.
        holder.reset();
        std::vector<std::string> boxes = root.ui.texts("ari");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.boxMentions), std::string::npos) << boxes[0];
        EXPECT_EQ(r.rewritten, c.rewritten);
        EXPECT_EQ(root.ui.saw("1 registros duplicados encontrados y quitados de Egresos. VERIFIQUE"), c.rewritten);
        // The message that names the listing may appear only when the listing was written, so it
        // is compared with r.listed and not with the outcome of the rewrite.
        EXPECT_EQ(root.ui.saw("Ver los registros dulplicados en " + root.ctx.folders.tramaEgr + "Dup_egresos.xls"),
                  r.listed);
        if (!c.rewritten) EXPECT_EQ(fileBytes(root.data("egresos.dbf")), before);
        else EXPECT_EQ(root.rows("egresos").size(), 2u);
        // Copies are removed without the master too, but the second row keeps its old code 24.
        if (std::string(c.what) == "no master") {   // without the master no rule runs
            EXPECT_EQ(core::rtrim(root.rows("egresos")[1].text("ups")), "24");
        }
    }
}

TEST(Revision, ADamagedOldBackupIsReplacedAndNoTemporaryFileStays) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta);
    root.make("egresos", maint_test::kEgresos, {discharge("1"), discharge("2")});
    std::ofstream(root.data("bk_egresos.dbf"), std::ios::binary) << "no es una tabla";
    RevisionResult r = revisePass(root.ctx, RecordTable::Discharges);
    EXPECT_TRUE(r.backedUp);
    EXPECT_EQ(dbf::Table::open(root.data("bk_egresos.dbf")).liveCount(), 2u);
    // Names with .~ in them are those of unfinished files, and a pass that ends normally must
    // leave none.
    for (auto& e : std::filesystem::directory_iterator(root.ctx.folders.data))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
}

TEST(Revision, RowsTheRulesCannotSettleStayAsTheyAreAndAreCounted) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta);
    // The first two rows each have a code to move and a target that is taken, which makes
    // movesLeft 2. In the third the stay from 1980 to 2016 comes to 13149 days, five digits for a
    // field of four.
    root.make("egresos", maint_test::kEgresos,
              {discharge("1", {{"coddiag1", "W19X"}, {"cemorb1", "X59X"}}),             // slot taken
               discharge("2", {{"coddiag1", "Z38X"}, {"codcpt1", "99203"}, {"ups", "24"}}),
               discharge("3", {{"fecing", dbf::Date{1980, 1, 1}}, {"fecegr", dbf::Date{2016, 1, 1}}, {"ups", "24"}})});
    RevisionResult r = revisePass(root.ctx, RecordTable::Discharges);
    EXPECT_EQ(r.movesLeft, 2u);
    EXPECT_EQ(r.notFitting, 1u);
    EXPECT_TRUE(root.ui.saw("2 registros de Egresos conservan un diagnóstico por mover porque el campo de destino ya "
                            "tiene un código. VERIFIQUE"));
    EXPECT_TRUE(root.ui.saw("1 registros de Egresos no se corrigieron porque un valor corregido no cabe en su campo. "
                            "VERIFIQUE"));
    std::vector<dbf::Record> rows = root.rows("egresos");
    EXPECT_EQ(core::rtrim(rows[0].text("cemorb1")), "X59X");
    EXPECT_EQ(core::rtrim(rows[0].text("coddiag1")), "W19X");
    EXPECT_EQ(core::rtrim(rows[1].text("ups")), "240600");   // what fits is still corrected
    EXPECT_EQ(core::rtrim(rows[2].text("ups")), "24");       // a 13149-day stay does not fit 4 digits
    // A row with a value that does not fit is left whole: neither the stay nor the ups code, which
    // would have fitted, is changed.
    EXPECT_EQ(rows[2].number("totalest"), 2);
}

// A process killed anywhere in the pass leaves the old table or the new one, whole, and
// a whole backup.
TEST(Revision, AKilledPassLeavesTheOldOrTheNewTable) {
    Root root;
    root.make("kabmesta", maint_test::kKabmesta);
    {
        dbf::Table t = root.table("egresos", std::string(maint_test::kEgresos) + ", pf_extra C 4");
        std::vector<dbf::Record> batch;
        // The numbers repeat after 15000, so the last 5000 rows are exact copies and the new table
        // must have 15000. The old code 24 in every row shows later whether the rules ran.
        for (int i = 0; i < 20000; ++i) {
            dbf::Record rec = t.blankRecord();
            for (auto& [k, v] : discharge(std::to_string(i % 15000), {{"ups", "24"}})) rec[k] = v;
            batch.push_back(std::move(rec));
        }
        t.appendAll(batch);
    }
    const std::string original = fileBytes(root.data("egresos.dbf"));
    auto restore = [&] {
        // Puts the old contents back. The stream is a temporary, so it is flushed and closed at
        // the end of the statement, before the next pass starts.
        std::ofstream(root.data("egresos.dbf"), std::ios::binary | std::ios::trunc) << original;
    };
    auto runChild = [&]() -> pid_t {
        // The pass runs in a child so that it can be killed without ending the test. The child
        // leaves through _exit, which skips the destructors and exit handlers it inherited, so it
        // cannot clean up what the parent still uses.
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            revisePass(root.ctx, RecordTable::Discharges);
            ::_exit(0);
        }
        return pid;
    };
    // One whole run gives the new table and the time the pass takes.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = runChild();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The run has to end by itself with code 0, or its table and its time would be no measure for
    // the rounds below.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto whole = std::chrono::steady_clock::now() - t0;
    std::vector<dbf::Record> renewed = root.rows("egresos");
    ASSERT_EQ(renewed.size(), 15000u);

    int sawOld = 0, sawNew = 0;
    const int kPoints = 30;
    // The last point is the moment the new table has just replaced the old one, watched
    // for rather than timed, so a loaded machine cannot make every kill land too soon.
    auto inode = [&] {
        // A replaced file has another inode even though its name is the same, which is how the
        // parent sees the change. If stat fails the result is 0, which also differs from the old
        // inode.
        struct stat st;
        return ::stat(root.data("egresos.dbf").c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    auto killOnceReplaced = [&](pid_t child, ino_t old) {
        // With WNOHANG the result is 0 while the child runs. If the child ends by itself first,
        // this call has already collected it and the loop stops, so no signal goes to a process
        // number that is no longer its own.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (inode() != old) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    // Round i waits i/20 of the whole time: nothing in round 0, the full time in round 20 and 1.45
    // times that in round 29. Round 30 watches the inode.
    for (int i = 0; i <= kPoints; ++i) {
        restore();
        // Read again in each round, after restore, since an earlier pass may have replaced the
        // file.
        const ino_t before = inode();
        pid = runChild();
        if (i == kPoints) {
            killOnceReplaced(pid, before);
        } else {
            // Points run a little past the whole run's time, which varies from run to run.
            std::this_thread::sleep_for(whole * i * 3 / (2 * kPoints));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        dbf::Table t = dbf::Table::open(root.data("egresos.dbf"));
        // The number of columns tells the tables apart: 49 with pf_extra is the old one, 48 the
        // new.
        if (t.fields().size() == 49u) {
            ++sawOld;
            t.close();
            // Equal to the last byte, so the pass may not write into the old table before it is
            // replaced.
            EXPECT_EQ(fileBytes(root.data("egresos.dbf")), original) << "killed at point " << i;
        } else {
            ++sawNew;
            std::vector<dbf::Record> rows = t.readAll();
            ASSERT_EQ(rows.size(), renewed.size()) << "killed at point " << i;
            // Compares every 997th row, 16 of the 15000, which is enough to show a shifted or cut
            // table.
            for (size_t k = 0; k < rows.size(); k += 997) EXPECT_EQ(rows[k].text("numhc"), renewed[k].text("numhc"));
            // The last row is already corrected, even when the kill came just after the
            // replacement. The rules must therefore run before the new table takes the old one's
            // place.
            EXPECT_EQ(core::rtrim(rows.back().text("ups")), "240600");
        }
        // The backup of the whole run before, or the new one: never an emptied one.
        EXPECT_EQ(dbf::Table::open(root.data("bk_egresos.dbf")).liveCount(), 20000u) << "killed at point " << i;
        // What a killed writer leaves is only its unfinished file beside the table.
        for (auto& e : std::filesystem::directory_iterator(root.ctx.folders.data))
            if (e.path().filename().string().find(".~") != std::string::npos) std::filesystem::remove(e.path());
    }
    // Both outcomes must have been seen at least once, or the rounds would have tested only one
    // side of the replacement.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

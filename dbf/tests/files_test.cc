// What the engine's file handling promises beyond one table: failures said in Spanish
// with the file named, temporary files that go however their process ends, leftovers
// of stopped processes swept by the next one, permissions kept by rewrites and taken by
// copies, files put in place together or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/table.h"
#include "dbf/temp_files.h"
#include "dbf/tests/crash_points.h"
#include "dbf/tests/testdir.h"

using namespace dbf;
namespace fs = std::filesystem;

namespace {

std::string text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The id of a process that has ended.
pid_t endedProcess() {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
}

Table smallTable(const std::string& path, bool memo = false) {
    std::vector<Field> f = {Field::character("k", 4)};
    if (memo) f.push_back(Field::memo("nota"));
    Table t = Table::create(path, f, Format::Extended, CodePage::Windows1252, Access::Exclusive);
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["k"] = "K" + std::to_string(i);
        if (memo) r["nota"] = std::string(100, 'a');
        t.append(r);
    }
    t.markDeleted(1);
    return t;
}

TEST(SystemReasons, AreSaidInSpanishNeverInTheSystemsEnglish) {
    const std::pair<int, const char*> known[] = {
        {ENOSPC, "no queda espacio en el disco"}, {EACCES, "no hay permiso para usarlo"},
        {EPERM, "no hay permiso para usarlo"},    {EROFS, "el disco es de solo lectura"},
        {ENOENT, "el archivo o la carpeta no existe"}, {EDQUOT, "se agotó la cuota de disco"},
        {EPROTO, "error del sistema EPROTO"},
    };
    for (const auto& [err, said] : known) EXPECT_EQ(systemReason(err), said) << err;
    for (int err = 1; err < 134; ++err)
        EXPECT_EQ(systemReason(err).find(std::strerror(err)), std::string::npos) << systemReason(err);
}

// The engine's failures of the system name the file and say why in Spanish.
TEST(SystemReasons, TheEngineNamesTheFileAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const TestDir&)> fail;
        const char* reason;
        const char* english;
    };
    const Case cases[] = {
        {"a table in a folder that does not exist",
         [](const TestDir& d) { Table::create(d.file("nada/t.dbf"), {Field::character("k", 4)}); },
         "el archivo o la carpeta no existe", "No such file"},
        {"an append on a full disk",
         [](const TestDir& d) {
             Table t = Table::open(d.file("t.dbf"));
             crash::diskFullUnder(d.path.string());
             t.append(t.blankRecord());
         },
         "no queda espacio en el disco", "No space left"},
        {"a pack on a full disk",
         [](const TestDir& d) {
             Table t = Table::open(d.file("t.dbf"), Access::Exclusive);
             crash::diskFullUnder(d.path.string());
             t.pack();
         },
         "no queda espacio en el disco", "No space left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        smallTable(dir.file("t.dbf")).close();
        const std::string before = text(dir.file("t.dbf"));
        try {
            c.fail(dir);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            EXPECT_EQ(said.find(c.english), std::string::npos) << said;
            EXPECT_NE(said.find(dir.path.string()), std::string::npos) << said;
        }
        crash::diskFullUnder("");
        EXPECT_EQ(text(dir.file("t.dbf")), before);
        EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"t.dbf"});
    }
}

// A process's temporary files go when it ends by exit(), SIGINT or SIGTERM; a file put in
// place stays, and a forked child that exits leaves its parent's files alone.
TEST(TempOwner, TheFilesOfAProcessGoHoweverItEnds) {
    struct Case {
        const char* what;
        std::function<void()> end;
        int signal;   // 0: exits with status 3
    };
    const Case cases[] = {
        {"SIGTERM", [] { ::raise(SIGTERM); }, SIGTERM},
        {"SIGINT", [] { ::raise(SIGINT); }, SIGINT},
        {"exit", [] { std::exit(3); }, 0},
    };
    crash::letStopsThrough();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        smallTable(dir.file("t.dbf")).close();
        const std::string placed = dir.file("placed.txt");
        pid_t child = ::fork();
        if (child == 0) {
            TempFile beside = createSiblingTemp(dir.file("t.dbf"));
            OwnedTemp work(workFileName(dir.path.string() + "/"));
            Table::create(work.path(), {Field::character("k", 4)}).close();
            TempFile done = createSiblingTemp(placed);
            durableRename(done.fd, done.path, placed);
            // A child of this process that exits takes none of them.
            pid_t grandchild = ::fork();
            if (grandchild == 0) std::exit(0);
            ::waitpid(grandchild, nullptr, 0);
            if (namesIn(dir.path).size() != 4) ::_exit(9);
            c.end();
            ::_exit(8);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 3);
        }
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"placed.txt", "t.dbf"}));
    }
}

// A stop that comes while another thread is making a file in care (created, not yet
// taken into care) removes that file too: the stop waits for the step to end.
TEST(TempOwner, AStopWaitsForTheFileAnotherThreadIsMaking) {
    crash::letStopsThrough();
    TestDir dir;
    const std::string made = dir.file("made.tmp");
    pid_t child = ::fork();
    if (child == 0) {
        ownTemp(dir.file("none.tmp"));   // the process has files in care: a stop removes them
        std::atomic<bool> created{false};
        std::thread maker([&] {
            TempStep step;
            ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
            created = true;
            ::usleep(200000);
            ownTemp(made);
        });
        while (!created) ::usleep(1000);
        ::raise(SIGTERM);
        ::_exit(8);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(namesIn(dir.path).empty());
}

// What a stopped process left is known by its name and removed once that process no
// longer runs; the work files of the temporary folder only by the sweep of that folder.
TEST(StaleTemps, EveryKindOfLeftoverOfAStoppedProcessGoesAndNothingElse) {
    const std::string gone = std::to_string(endedProcess()), alive = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool inFolder, inTempFolder;   // removed by the sweep of a folder / of the temporary folder
    };
    const std::vector<Case> cases = {
        {"t.dbf.~" + gone + "_0", true, true},
        {"R_PLANO.xlsx.~" + gone + "_3.Ab3dE9", true, true},          // libzip's, beside ours
        {".CC_EGR201603.xls." + gone + "_0", true, true},             // earlier versions' workbooks
        {".R_PLANO.xlsx." + gone + "_0.x1Yz0Q", true, true},
        {"t.dbf.~" + alive + "_0", false, false},
        {".CC_EGR201603.xls." + alive + "_0", false, false},
        {"t.dbf.~x_1", false, false},
        {"R_PLANO.xlsx", false, false},
        {"CC_EGR201603.xls", false, false},
        {".oculto", false, false},
        {"~ABC.tmp", false, false},
        {"notas.txt.~" + gone + "_0.largo", false, false},
    };
    for (bool tempFolder : {false, true}) {
        SCOPED_TRACE(tempFolder ? "temporary folder" : "any folder");
        TestDir dir;
        for (const Case& c : cases) std::ofstream(dir.file(c.name)) << "x";
        // Work files named by a process that has ended, and by this one.
        pid_t child = ::fork();
        if (child == 0) {
            std::ofstream(workFileName(dir.path.string() + "/")) << "x";
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        const std::string mine = workFileName(dir.path.string() + "/");
        std::ofstream(mine) << "x";
        const size_t before = namesIn(dir.path).size();
        int removed = tempFolder ? removeStaleWorkFiles(dir.path.string()) : removeStaleTempsIn(dir.path.string());
        size_t expected = 0;
        for (const Case& c : cases) {
            const bool goes = tempFolder ? c.inTempFolder : c.inFolder;
            EXPECT_EQ(fs::exists(dir.file(c.name)), !goes) << c.name;
            expected += goes;
        }
        expected += tempFolder;   // the ended process's work file
        EXPECT_EQ(static_cast<size_t>(removed), expected);
        EXPECT_EQ(namesIn(dir.path).size(), before - expected);
        EXPECT_TRUE(fs::exists(mine));
    }
}

// A rewrite keeps the permissions of the file it replaces, whatever the umask; a copy of
// a table takes the table's.
TEST(Permissions, RewritesKeepThemAndCopiesTakeTheTables) {
    const mode_t umask = ::umask(022);
    struct Case {
        const char* what;
        int mode;
        bool memo;
        std::function<void(Table&)> rewrite;
    };
    const Case cases[] = {
        {"pack", 0600, false, [](Table& t) { t.pack(); }},
        {"alter", 0640, false, [](Table& t) { t.alter({AlterStep::add(Field::numeric("n", 2))}); }},
        {"rewrite", 0660, false, [](Table& t) { t.rewrite({t.read(0)}); }},
        {"rebuild", 0604, false, [](Table& t) { t.rebuild(t.fields(), [](RowSink&) {}); }},
        {"zap", 0600, false, [](Table& t) { t.zap(); }},
        {"pack with memos", 0600, true, [](Table& t) { t.pack(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const std::string p = dir.file("egresos.dbf"), memo = dir.file("egresos.fpt");
        smallTable(p, c.memo).close();
        ::chmod(p.c_str(), static_cast<mode_t>(c.mode));
        if (c.memo) ::chmod(memo.c_str(), static_cast<mode_t>(c.mode));
        {
            Table t = Table::open(p, Access::Exclusive);
            c.rewrite(t);
        }
        EXPECT_EQ(modeOf(p), c.mode);
        if (c.memo) {
            EXPECT_EQ(modeOf(memo), c.mode);
        }
        // The copy takes the table's permissions, also over an older copy of others.
        const std::string copy = dir.file("bk_egresos.dbf");
        Table::create(copy, {Field::character("k", 4)}).close();
        ::chmod(copy.c_str(), 0666);
        Table::open(p).copyTo(copy, Format::DBase3);
        EXPECT_EQ(modeOf(copy), c.mode);
        // Replacing a table silently keeps its permissions too.
        Table::create(p, {Field::character("k", 4)}).close();
        EXPECT_EQ(modeOf(p), c.mode);
    }
    // A new table gets the usual ones.
    TestDir dir;
    ::umask(027);
    Table::create(dir.file("nueva.dbf"), {Field::character("k", 4)}).close();
    EXPECT_EQ(modeOf(dir.file("nueva.dbf")), 0640);
    ::umask(umask);
}

// Files replaced and removed together, one of them in another folder, by a process
// killed before each of its renames: once the next process has swept the note's folder,
// either all of them are old or all are new.
TEST(ReplaceTogether, AcrossTwoFoldersWithARemovalKilledAtEachRenameIsWhollyOldOrWhollyNew) {
    int points = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed before rename " + std::to_string(k));
        TestDir root;
        const fs::path a = root.path / "a", b = root.path / "b";
        fs::create_directories(a);
        fs::create_directories(b);
        auto put = [](const fs::path& p, const char* t) { std::ofstream(p) << t; };
        put(a / "uno.dbf", "uno viejo");
        put(a / "resumen.txt", "resumen viejo");
        put(b / "dos.dbf", "dos viejo");
        const bool died = crash::killedAt(crash::Call::Rename, k, [&] {
            auto fresh = [](const fs::path& target, const char* t) {
                TempFile f = createSiblingTemp(target.string());
                (void)!::write(f.fd, t, std::strlen(t));
                ::close(f.fd);
                return f.path;
            };
            const std::string one = fresh(a / "uno.dbf", "uno nuevo");
            const std::string two = fresh(a / "dos.dbf", "dos nuevo");   // beside the note, for b
            bool committed = false;
            replaceTogether({{one, (a / "uno.dbf").string()}, {two, (b / "dos.dbf").string()},
                             {"", (a / "resumen.txt").string()}},
                            (a / "resumen.txt.~replace").string(), committed);
        });
        removeStaleTempsIn(a.string());
        const bool isNew = text((a / "uno.dbf").string()) == "uno nuevo";
        EXPECT_EQ(text((b / "dos.dbf").string()), isNew ? "dos nuevo" : "dos viejo");
        EXPECT_EQ(fs::exists(a / "resumen.txt"), !isNew);
        EXPECT_EQ(namesIn(a), (isNew ? std::vector<std::string>{"uno.dbf"}
                                     : std::vector<std::string>{"resumen.txt", "uno.dbf"}));
        EXPECT_EQ(namesIn(b), std::vector<std::string>{"dos.dbf"});
        if (!died) {
            EXPECT_TRUE(isNew);
            break;
        }
        ++points;
        // Until the note is in place the old files stand; from then on, the new ones.
        EXPECT_EQ(isNew, k > 1);
    }
    EXPECT_EQ(points, 3);   // the note, then the two files
}

// A file published under a new name never replaces one of that name.
TEST(PublishNew, TakesOnlyANameThatNoFileHas) {
    TestDir dir;
    const std::string taken = dir.file("libro.xlsx"), free = dir.file("libro_2.xlsx");
    std::ofstream(taken) << "de otro";
    TempFile f = createSiblingTemp(taken);
    (void)!::write(f.fd, "nuevo", 5);
    EXPECT_FALSE(durablePublishNew(f.fd, f.path, taken));
    EXPECT_EQ(text(taken), "de otro");
    EXPECT_TRUE(durablePublishNew(f.fd, f.path, free));
    ::close(f.fd);
    EXPECT_EQ(text(free), "nuevo");
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"libro.xlsx", "libro_2.xlsx"}));
}

}  // namespace

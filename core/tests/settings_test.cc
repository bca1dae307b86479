#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "core/dates.h"
#include "core/settings_file.h"
#include "dbf/tests/testdir.h"

using namespace core;

TEST(SettingsFile, RoundTripsEverySettingWithItsKind) {
    TestDir dir;
    ReportSettings vm;
    vm._vmnivel = 2;
    vm._vmentorno = "34;LIMA SUR\t;01;RED\n;02;MR";
    vm._vmfechaini = {2016, 3, 1};
    vm._vmfechafin = {2016, 3, 31};
    vm._vmgrupoetareo5 = "Según Ñ";
    vm._vmgrupomedicos = true;
    vm._vmpathqordat = "D:\\QOR\\";
    writeSettingsFile(dir.file("vak_app.mem"), vm);
    StoredSettings s = readSettingsFile(dir.file("vak_app.mem"));
    EXPECT_EQ(s.size(), 23u);
    ReportSettings back = restoreSettings(s, 2026);
    EXPECT_EQ(back._vmnivel, 2);
    EXPECT_EQ(back._vmentorno, vm._vmentorno);
    EXPECT_EQ(back._vmfechaini, vm._vmfechaini);
    EXPECT_EQ(back._vmgrupoetareo5, "Según Ñ");
    EXPECT_TRUE(back._vmgrupomedicos);
    EXPECT_EQ(back._vmpathqordat, "D:\\QOR\\");
}

TEST(SettingsFile, WrongOrMissingKindsTakeTheirDefaultsInPairs) {
    TestDir dir;
    std::string p = dir.file("vak_app.mem");
    {
        std::ofstream out(p);
        out << "_vmnivel\tC\t2\n"                 // a level stored as text
            << "_vmentorno\tC\t34;X\n"
            << "_vmfechaini\tD\t01-03-2016\n"     // no end date
            << "_vmservicio\tN\t240100\n"
            << "basura sin tabuladores\n"
            << "_vmotra\tC\tdesconocida\n"          // not a setting: ignored
            << "\x01\x02\xff\t\t\n"
            << "_vmgrupoetareo\tC\t902\n";
    }
    ReportSettings vm = restoreSettings(readSettingsFile(p), 2026);
    EXPECT_EQ(vm._vmnivel, 5);
    EXPECT_EQ(vm._vmentorno, "");
    EXPECT_EQ(vm._vmfechaini, (dbf::Date{2026, 1, 1}));
    EXPECT_EQ(vm._vmfechafin, (dbf::Date{2026, 12, 31}));
    EXPECT_EQ(vm._vmservicio, "000000");
    EXPECT_EQ(vm._vmgrupoetareo, "902");
    EXPECT_EQ(vm._vmgrupoetareo1, "ETAPAS DE VIDA");
    // No file: every default.
    EXPECT_TRUE(readSettingsFile(dir.file("nada.mem")).empty());
}

// The settings file is outside input: a code of another width, a category outside the
// list, a scope whose codes do not fit its level or a broken period take the none value
// or the default, as the start-up re-checks do for a code that its catalogue lacks.
TEST(SettingsFile, CodesOfAnotherFormFallBackToTheirNoneValue) {
    struct Case {
        const char* lines;
        const char* setting;
        std::string expected;
    };
    const Case cases[] = {
        {"_vmservicio\tC\t2401\n", "_vmservicio", "000000"},
        {"_vmservicio\tC\t240100\n", "_vmservicio", "240100"},
        {"_vmservicio\tC\t24 100\n", "_vmservicio", "000000"},
        {"_vmgrupoprofesional\tC\t001\n", "_vmgrupoprofesional", "00"},
        {"_vmpersonal\tC\t1234\n", "_vmpersonal", "00000000000"},
        {"_vmpersonal\tC\t14567890101\n", "_vmpersonal", "14567890101"},
        {"_vmfinanciador\tC\t2\n", "_vmfinanciador", "00"},
        {"_vmgrupoetnico\tC\t\n", "_vmgrupoetnico", "00"},
        {"_vmetnia\tC\t0' OR 1\n", "_vmetnia", "00"},
        {"_vmcatestablecimiento\tC\t9\n", "_vmcatestablecimiento", "9"},
        {"_vmcatestablecimiento\tC\tI-3\n", "_vmcatestablecimiento", "0"},
        {"_vmcatestablecimiento\tC\t\n", "_vmcatestablecimiento", "0"},
        {"_vmnivel\tN\t4\n_vmentorno\tC\t34;DIRESA\n", "_vmentorno", "34;DIRESA"},
        {"_vmnivel\tN\t4\n_vmentorno\tC\t345;DIRESA\n", "_vmentorno", ""},
        {"_vmnivel\tN\t1\n_vmentorno\tC\t34;D;01;R;02;M;62;H\n", "_vmentorno", ""},
        {"_vmnivel\tN\t1\n_vmentorno\tC\t34;D;01;R;02;M;0000006201;H\n", "_vmentorno", "34;D;01;R;02;M;0000006201;H"},
        {"_vmnivel\tN\t9\n_vmentorno\tC\t34;D\n", "_vmentorno", ""},
        {"_vmnivel\tN\t2.5\n_vmentorno\tC\t34;D;01;R;02;M\n", "_vmentorno", ""},
        {"_vmnivel\tN\t8\n_vmentorno\tC\t15;LIMA;01;LIMA\n", "_vmentorno", ""},
        {"_vmfechaini\tD\t01-03-2016\n_vmfechafin\tD\t31-03-2016\n", "_vmfechaini", "01-03-2016"},
        // Two dates stay as they are, whatever their years and order: the reports check them.
        {"_vmfechaini\tD\t01-03-2016\n_vmfechafin\tD\t28-02-2016\n", "_vmfechaini", "01-03-2016"},
        {"_vmfechaini\tD\t01-11-2015\n_vmfechafin\tD\t29-02-2016\n", "_vmfechaini", "01-11-2015"},
        {"_vmfechaini\tD\t01-11-2015\n_vmfechafin\tD\t29-02-2016\n", "_vmfechafin", "29-02-2016"},
        // One that is not a date resets both.
        {"_vmfechaini\tD\t\n_vmfechafin\tD\t31-03-2016\n", "_vmfechafin", "31-12-2026"},
        {"_vmfechaini\tD\t31-02-2016\n_vmfechafin\tD\t31-03-2016\n", "_vmfechafin", "31-12-2026"},
        {"_vmfechaini\tC\t01-03-2016\n_vmfechafin\tD\t31-03-2016\n", "_vmfechaini", "01-01-2026"},
    };
    for (const Case& c : cases) {
        TestDir dir;
        std::string p = dir.file("vak_app.mem");
        std::ofstream(p) << c.lines;
        ReportSettings vm = restoreSettings(readSettingsFile(p), 2026);
        // What is restored, read back through the file.
        writeSettingsFile(dir.file("back.mem"), vm);
        dbf::Value v = readSettingsFile(dir.file("back.mem")).at(c.setting);
        std::string got = v.isDate() ? formatDate(v.date()) : v.text();
        EXPECT_EQ(got, c.expected) << c.lines;
        if (std::string(c.setting) == "_vmentorno" && c.expected.empty()) {
            EXPECT_EQ(vm._vmnivel, 5) << c.lines;
        }
    }
}

// The settings file comes from outside: only a regular file of a bounded size is read,
// at once; anything else gives every setting its default.
TEST(SettingsFile, OnlyARegularFileOfBoundedSizeIsRead) {
    const std::string good = "_vmservicio\tC\t240100\n";
    // `good`, then skipped lines up to `size` bytes.
    auto padded = [&](size_t size) {
        std::string s = good;
        while (s.size() < size) s += std::string(std::min<size_t>(99, size - s.size() - 1), '#') + "\n";
        return s;
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const TestDir& dir)> make;
        bool read;
    };
    const std::vector<Case> cases = {
        {"a regular file", [&](const std::string& p, const TestDir&) { std::ofstream(p) << good; }, true},
        {"one at the limit", [&](const std::string& p, const TestDir&) { std::ofstream(p) << padded(kSettingsFileLimit); },
         true},
        {"one byte past it",
         [&](const std::string& p, const TestDir&) { std::ofstream(p) << padded(kSettingsFileLimit + 1); }, false},
        {"a link to a regular file",
         [&](const std::string& p, const TestDir& d) {
             std::ofstream(d.file("real.mem")) << good;
             std::filesystem::create_symlink(d.file("real.mem"), p);
         },
         true},
        {"a link to /dev/zero", [](const std::string& p, const TestDir&) { std::filesystem::create_symlink("/dev/zero", p); },
         false},
        {"a FIFO", [](const std::string& p, const TestDir&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"a folder", [](const std::string& p, const TestDir&) { std::filesystem::create_directory(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const std::string p = dir.file("vak_app.mem");
        c.make(p, dir);
        auto reading = std::async(std::launch::async, [&] { return readSettingsFile(p); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A reader held by a FIFO: a writer that comes and goes lets it end.
            const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "the read did not end";
        }
        const StoredSettings s = reading.get();
        EXPECT_EQ(!s.empty(), c.read);
        EXPECT_EQ(restoreSettings(s, 2026)._vmservicio, c.read ? "240100" : "000000");
    }
}

#include <gtest/gtest.h>

#include <fstream>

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

/*
 * Checks the list that r_plano builds from the egresos table, the copy it leaves in the data
 * folder and the text its command prints. Each test prepares an installation and runs the script
 * on its folders. The first one goes from the returned cases to the copy on disk, and then to the
 * same list as tab-separated lines.
 */
#include "exchange/ncd_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "exchange/operator_scripts.h"
#include "exchange/script_files.h"
#include "exchange/tests/installation.h"

using exchange_test::Installation;

namespace {

using exchange_test::Values;

// The entries of dx go into coddiag1 to coddiag4 in order. The time part of fechareg is in
// milliseconds after midnight: 3600000 is one hour, which the copy shows as 01:00:00.
Values discharge(const std::string& numhc, std::array<const char*, 4> dx, double edad, dbf::Date fecegr) {
    return {{"renipress", "0000006213"}, {"cod_disa", "23"}, {"cod_red", "01"}, {"cod_mred", "01"},
            {"e_ubig", "150142"},        {"numhc", numhc},   {"apell", "PEREZ"}, {"nomb", "ANA"},
            {"doc_iden", "112345678"},   {"edad", edad},     {"tipoedad", "1"},  {"fecegr", fecegr},
            {"coddiag1", dx[0]},         {"coddiag2", dx[1]}, {"coddiag3", dx[2]}, {"coddiag4", dx[3]},
            {"fechareg", dbf::DateTime{{2016, 4, 1}, 3600000}}};
}

}  // namespace

TEST(RPlano, ListsTheMentionsOverACopyOfTheWholeTable) {
    Installation in;
    in.add("egresos", discharge("A", {"I10X", "", "E119", ""}, 45, {2016, 12, 3}));
    in.add("egresos", discharge("B", {"E100", "", "", ""}, 30, {2016, 5, 1}));   // pre-selected, no mention
    in.add("egresos", discharge("C", {"E785", "", "", ""}, 4, {}));
    // The same values as the row before, so both fall into one case with cant 2.
    in.add("egresos", discharge("C", {"E785", "", "", ""}, 4, {}));
    in.add("egresos", discharge("D", {"J189", "", "", ""}, 30, {2016, 5, 1}));
    in.add("egresos", discharge("E", {"I10X", "", "", ""}, 60, {2016, 5, 1}), true);   // deleted: never copied
    exchange::NcdListResult r = exchange::r_plano(in.ctx->folders);
    // Five rows are live; A, B and the two C rows are pre-selected, D with J189 is not.
    EXPECT_EQ(r.discharges, 5u);
    EXPECT_EQ(r.preselected, 4u);
    ASSERT_EQ(r.cases.size(), 3u);
    EXPECT_EQ(r.cases[0].codigo, "I10X");
    // cod_disa 23, cod_red 01 and cod_mred 01, joined.
    EXPECT_EQ(r.cases[0].adm, "230101");
    EXPECT_EQ(r.cases[0].mes, 12);
    EXPECT_EQ(r.cases[0].gedad, 5);
    EXPECT_EQ(r.cases[1].codigo, "E785");
    EXPECT_EQ(r.cases[1].cant, 2u);
    EXPECT_EQ(r.cases[1].gedad, 0);
    // An empty discharge date gives month 0.
    EXPECT_EQ(r.cases[1].mes, 0);
    EXPECT_EQ(r.cases[2].codigo, "E119");   // slot 3 after slot 1

    // The copy stays in the data folder: every live row and column, dBase III.
    ASSERT_EQ(r.copy, in.data(exchange::kNcdCopyFile));
    {
        // Opened in a block of its own, so that the handle is gone before the second run replaces
        // the copy.
        dbf::Table copy = dbf::Table::open(r.copy, dbf::Access::ReadOnly);
        EXPECT_EQ(copy.format(), dbf::Format::DBase3);
        EXPECT_EQ(copy.fields().size(), 48u);
        EXPECT_EQ(copy.liveCount(), 5u);
        EXPECT_EQ(core::rtrim(copy.read(0).text("fechareg")), "01-04-2016 01:00:00");
    }

    // The command's output is the list it leaves: a header and one line per row. A
    // second run replaces the copy.
    std::ostringstream out;
    exchange::runOperatorScript("r_plano", in.ctx->folders, out);
    std::istringstream lines(out.str());
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header, "adm\tubigeo\teess\tcodigo\tedad\ttipoedad\tfecegr\tnumhc\tdoc_iden\tapell\tnomb\tgedad\tmes\tcant");
    EXPECT_EQ(first, "230101\t150142\t0000006213\tI10X\t45\t1\t03-12-2016\tA\t112345678\tPEREZ\tANA\t5\t12\t1");
}

// A missing source table must stop the script before the copy is created.
TEST(RPlano, NamesWhatIsMissing) {
    Installation in;
    std::filesystem::remove(in.data("egresos.dbf"));
    EXPECT_THROW(exchange::r_plano(in.ctx->folders), exchange::ScriptError);
    EXPECT_FALSE(std::filesystem::exists(in.data(exchange::kNcdCopyFile)));
}

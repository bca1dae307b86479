// The developer script `cmd` run as an operator script: the discharges it keeps, each
// with every column of `egresos`, and a count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/error.h"
#include "exchange/operator_scripts.h"
#include "exchange/tests/installation.h"

using exchange_test::Installation;

TEST(CmdScript, ListsTheDischargesItKeepsWithEveryColumn) {
    Installation in;
    // Ties the establishment of both discharges to DISA 33, the one named in the script's closing
    // line.
    in.add("kabmesta", {{"estcests", "0000003301"}, {"estcdisa", "33"}});
    // A physician of the demo list (profession "04") and one who is not ("30").
    in.add("medicos", {{"codpsal", "13333333330"}, {"cod_prof", "30"}, {"cod_2000", "0000003301"}});
    // The two discharges agree in establishment, date and `financia`, so the profession behind
    // `codpsal` alone decides which one is kept.
    const std::vector<std::pair<std::string, std::string>> discharges = {{"KEPT", "14012345601"}, {"NURSE", "13333333330"}};
    for (const auto& [numhc, codpsal] : discharges)
        in.add("egresos", {{"renipress", "0000003301"}, {"numhc", numhc}, {"fecegr", dbf::Date{2016, 7, 9}},
                           {"financia", "02"}, {"codpsal", codpsal}});
    std::ostringstream out;
    exchange::runOperatorScript("cmd", in.ctx->folders, out);

    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // The column names, one kept discharge and the closing count.
    ASSERT_EQ(lines.size(), 3u) << out.str();
    std::string header;
    const dbf::Table egresos = dbf::Table::open(in.data("egresos.dbf"), dbf::Access::ReadOnly);
    // Built from the table itself, so a column added to `egresos` needs no change here.
    for (const dbf::Field& f : egresos.fields())
        header += (header.empty() ? "" : "\t") + f.name;
    EXPECT_EQ(lines[0], header);
    // Equal numbers of tabs mean the row has as many columns as the header.
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '\t'), std::count(header.begin(), header.end(), '\t'));
    // The tabs on both sides show that the value is written without its padding blanks.
    EXPECT_NE(lines[1].find("\tKEPT\t"), std::string::npos) << lines[1];
    // Dates are written day first: 9 July 2016 becomes 09-07-2016.
    EXPECT_NE(lines[1].find("\t09-07-2016\t"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "cmd: 1 de 2 egresos (2016, DISA 33, financiador 02, médicos)");
    EXPECT_TRUE(exchange::isOperatorScript("cmd"));

    // With the `etnias` table gone the script must fail before its first output, so that no
    // partial list is left in the stream.
    std::filesystem::remove(in.data("etnias.dbf"));
    std::ostringstream none;
    EXPECT_THROW(exchange::runOperatorScript("cmd", in.ctx->folders, none), dbf::Error);
    EXPECT_EQ(none.str(), "");
}

/*
 * Checks the script that turns the discharges of April 2016 into a text file of bar-separated
 * lines, from its field rules up to the files it writes. The qor functions are tested alone on
 * plain strings; the r_trama tests then fill egresos, run the script and compare counts, text,
 * selection tables and observation tables. r_tra_rev works on what r_trama has left in the output
 * folder, so r_trama has to run first in the same installation.
 */
#include "exchange/outpatient_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange/script_files.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange_test::Installation;
using namespace exchange;

namespace {

using exchange_test::Values;

dbf::Date d(int y, int m, int day) { return {y, m, day}; }

// A discharge of April 2016 that passes every selection step; `more` changes it.
Values discharge(const Values& more) {
    // The values are in raw form, with a doubled blank in the names and a three-character R17, so
    // even the unchanged row passes through the field rules.
    return exchange_test::with({{"renipress", "0000006213"}, {"fecing", d(2016, 4, 1)}, {"fecegr", d(2016, 4, 5)},
                                {"numhc", "HC 0001"}, {"doc_iden", "112345678"}, {"apell", "DE LA CRUZ PEREZ"},
                                {"nomb", "JUAN  CARLOS"}, {"sexo", "1"}, {"financia", "2"}, {"ups", "240100"},
                                {"coddiag1", "J189"}, {"coddiag3", "R17"}, {"codpsal", "14567890102"},
                                {"condicion", "4"}, {"edad", 40}, {"tipoedad", "1"}},
                               more);
}

// Every field ends with a bar, the last one included, and the line ends with CR LF whatever the
// platform's own line ending is.
std::string join(const std::vector<std::string>& fields) {
    std::string s;
    for (const std::string& f : fields) s += f + "|";
    return s + "\r\n";
}

std::vector<dbf::Record> table(const std::string& path) { return dbf::Table::open(path, dbf::Access::ReadOnly).readAll(); }

}  // namespace

TEST(QorFields, SurnameRule) {
    // LA joins the next word for TORRE, ROSA, CRUZ and MADRID but not for PUENTE, so LA PUENTE
    // DIAZ is cut right after LA. The result is in capitals, and a doubled blank between the
    // surnames counts as one.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"DE LA CRUZ PEREZ", "DE LA CRUZ", "PEREZ"},
        {"LA TORRE DIAZ", "LA TORRE", "DIAZ"},
        {"LA PUENTE DIAZ", "LA", "PUENTE DIAZ"},
        {"PEREZ", "PEREZ", ""},
        {"perez  diaz", "PEREZ", "DIAZ"},
        {"LA ROSA SOTO", "LA ROSA", "SOTO"},
        {"la cruz vega", "LA CRUZ", "VEGA"},
        {"LA MADRID PAZ", "LA MADRID", "PAZ"},
        {"PEÑA DIAZ", "PEÑA", "DIAZ"},
        {" PEREZ DIAZ", "PEREZ DIAZ", "DIAZ"},   // a leading blank: the whole text is the first surname
        // What the rule leaves unsettled: as if the text had no leading blank, and
        // "DE LA" without another blank whole.
        {" LA TORRE DIAZ", "LA TORRE", "DIAZ"},
        {"DE LA CRUZ", "DE LA CRUZ", ""},
        {"", "", ""},
    };
    for (const auto& [apell, first, second] : cases) {
        qor::Surnames s = qor::surnames(apell);
        EXPECT_EQ(s.first, first) << "'" << apell << "'";
        EXPECT_EQ(s.second, second) << "'" << apell << "'";
    }
    EXPECT_EQ(qor::surnames("PEREZ  DIAZ").text, "PEREZ DIAZ");
    // split is the place, counted from 1, of the blank between the surnames: PEREZ has five
    // letters, so the blank is at 6.
    EXPECT_EQ(qor::surnames("PEREZ DIAZ").split, 6);
}

TEST(QorFields, DiagnosisDocumentConditionAndNames) {
    // Three characters, a dot and the fourth, with X where there is no fourth. A fifth is dropped,
    // so J1891 gives J18.9 just as J189 does. An empty code stays empty and does not turn into a
    // dot and an X.
    const std::pair<const char*, const char*> dx[] = {
        {"J189", "J18.9"}, {"", ""},          {"J45", "J45.X"},  {"J1891", "J18.9"}, {"F1011", "F10.1"},
        {"M7105", "M71.0"}, {" j189 ", "J18.9"}, {"R17X", "R17.X"}, {"A090", "A09.0"}, {"S8220", "S82.2"}};
    for (const auto& [code, want] : dx) EXPECT_EQ(qor::diagnosis(code), want) << code;
    // The first character is the type and the rest the number. Type 1 needs eight digits that are
    // not all zero: 112345678 gives 12345678, while seven digits, nine digits or eight zeros fall
    // back to type 7 with no number. 4123 falls back too, but 3ABC keeps its type and its letters.
    const std::tuple<const char*, const char*, const char*> docs[] = {
        {"112345678", "1", "12345678"}, {"11234567", "7", ""}, {"100000000", "7", ""}, {"1123456789", "7", ""},
        {"4123", "7", ""},              {"0", "7", ""},        {"9", "7", ""},         {"212345", "2", "12345"},
        {" 3ABC", "3", "ABC"},          {"", "7", ""}};
    for (const auto& [doc, type, number] : docs) {
        auto [t, n] = qor::document(doc);
        EXPECT_EQ(t, type) << doc;
        EXPECT_EQ(n, number) << doc;
    }
    // Not a plain padding with zero: 4 and 5 move up by one, while 1 and 2 keep their number.
    const std::pair<const char*, const char*> conditions[] = {{"4", "05"}, {"5", "06"}, {"1", "01"}, {" 2", "02"}};
    for (const auto& [c, want] : conditions) EXPECT_EQ(qor::condition(c), want) << c;
    // One bar goes from each end, so ||A|| keeps its inner pair. Blanks are removed before the cut
    // to 11 characters, which is why the value with two blanks inside still yields eleven digits.
    const std::pair<const char*, const char*> histories[] = {
        {"|HC2|", "HC2"},         {"AB  CD", "ABCD"},   {"AB   CD", "ABCD"}, {"123456789012345", "12345678901"},
        {"12  345678901234", "12345678901"}, {"||A||", "|A|"}};
    for (const auto& [numhc, want] : histories) EXPECT_EQ(qor::clinicalHistory(numhc), want) << numhc;
    // Blanks go in pairs here, unlike in the clinical history: two vanish, three leave one. The
    // result is in capitals and is cut at 35 characters.
    const std::pair<std::string, std::string> names[] = {
        {"JUAN  CARLOS", "JUANCARLOS"}, {"JUAN   CARLOS", "JUAN CARLOS"}, {" ana ", "ANA"},
        {std::string(40, 'b'), std::string(35, 'B')}};
    for (const auto& [nomb, want] : names) EXPECT_EQ(qor::givenNames(nomb), want) << nomb;
}

TEST(RTrama, WritesTheLinesAndTablesOfApril2016) {
    Installation in;
    // The rows thin out in steps. The first four are selected; HC5 and HC6 were discharged outside
    // April, HC7 has ups 99, HC8 was admitted in 1999, and the last one lacks a history number and
    // a surname. HC3 then gets no line because of its codpsal, and HC4 is held back for its
    // diagnosis, which leaves two lines.
    const std::vector<Values> rows = {
        discharge({}),
        discharge({{"numhc", "|HC2|"}, {"doc_iden", "4XYZ"}, {"apell", "LA TORRE DIAZ"}, {"nomb", "ANA|MARIA"},
                   {"financia", "1"}, {"coddiag1", "A09X"}, {"coddiag2", "J1891"}, {"coddiag3", ""},
                   {"condicion", "5"}, {"sexo", "2"}}),
        discharge({{"numhc", "HC3"}, {"codpsal", "100000000xx"}}),   // in t_x00, no line
        discharge({{"numhc", "HC4"}, {"coddiag1", "J45"}}),          // no description: t_x5
        discharge({{"numhc", "HC5"}, {"fecegr", d(2016, 3, 30)}, {"fecing", d(2016, 3, 1)}}),
        discharge({{"numhc", "HC6"}, {"fecegr", d(2016, 5, 2)}, {"financia", ""}, {"condicion", ""}}),
        discharge({{"numhc", "HC7"}, {"ups", "99"}}),
        discharge({{"numhc", "HC8"}, {"fecing", d(1999, 4, 1)}}),
        discharge({{"numhc", ""}, {"apell", ""}, {"codpsal", "123"}}),
    };
    for (const Values& v : rows) in.add("egresos", v);
    const std::string trama = in.ctx->folders.tramaEgr;
    {
        // Longer than the new text, so a run that wrote over the file without emptying it first
        // would leave a tail of x.
        std::ofstream stale(trama + kOutpatientTextFile, std::ios::binary);
        stale << std::string(5000, 'x') << "\r\n";
    }
    const std::string before = exchange_test::fileText(in.data("egresos.dbf"));

    OutpatientResult r = r_trama(in.ctx->folders);
    EXPECT_EQ(exchange_test::fileText(in.data("egresos.dbf")), before) << "egresos was changed";
    EXPECT_EQ(r.discharges, rows.size());
    EXPECT_EQ(r.selected, 4u);
    // Of the 4 selected rows HC3 gives no line; of the 3 lines, the one with J45 has no
    // description, so 2 are written.
    EXPECT_EQ(r.lines, 3u);
    EXPECT_EQ(r.written, 2u);
    EXPECT_EQ(r.withoutDescription, 1u);
    // The bar inside ANA|MARIA would read as a field separator, so it is removed and counted. The
    // bars around HC2 go by the clinical history rule and do not add to this count.
    EXPECT_EQ(r.stripped, 1u);
    EXPECT_EQ(r.linesStripped, 1u);

    // renipress loses its first two characters, and codpsal 14567890102 gives its second to ninth
    // characters, 45678901. The empty second diagnosis still takes its two places, so the fields
    // after it do not shift.
    const std::string first = join({"201604", "00006213", "20160401", "HC0001", "1", "12345678", "DE LA CRUZ", "PEREZ",
                                    "JUANCARLOS", "", "1", "1", "", "", "", "", "", "", "J18.9", "1", "", "",
                                    "R17.X", "1", "20160405", "", "", "21", "", "45678901", "05"});
    // Document 4XYZ ends as type 7 without a number. A09X reaches the line as A09.0, because the
    // selected copy first turns it into A090.
    const std::string second = join({"201604", "00006213", "20160401", "HC2", "7", "", "LA TORRE", "DIAZ", "ANAMARIA",
                                     "", "2", "0", "", "", "", "", "", "", "A09.0", "1", "J18.9", "1", "", "",
                                     "20160405", "", "", "21", "", "45678901", "06"});
    EXPECT_EQ(exchange_test::fileText(trama + kOutpatientTextFile), first + second);

    // Observation tables: every month, all columns, after the script's own normalisations.
    std::map<std::string, size_t> want = {{"o_ups", 1},   {"o_financia", 1}, {"o_renipress", 0}, {"o_fecing", 1},
                                          {"o_numhc", 1}, {"o_apell", 1},    {"o_nomb", 0},      {"o_sexo", 0},
                                          {"o_coddiag1", 0}, {"o_codpsal", 1}, {"o_condicion", 0}};
    // The whole map is compared before the loop, since want[name] adds a zero for a name it does
    // not hold and would not reveal an unexpected table.
    EXPECT_EQ(r.observed, want);
    for (const std::string& name : observationTables()) {
        dbf::Table t = dbf::Table::open(trama + name + ".dbf", dbf::Access::ReadOnly);
        EXPECT_EQ(t.format(), dbf::Format::DBase3) << name;
        EXPECT_EQ(t.fields().size(), 48u) << name;
        EXPECT_EQ(t.liveCount(), want[name]) << name;
    }
    std::vector<dbf::Record> noFinancier = table(trama + "o_financia.dbf");
    EXPECT_EQ(core::rtrim(noFinancier.at(0).text("financia")), "0");   // an empty financier ends as "0"
    // The empty condition of HC6 has become 1 by the time the rows are observed, which is why
    // o_condicion counts 0 rows.
    EXPECT_EQ(core::rtrim(noFinancier.at(0).text("condicion")), "1");
    EXPECT_EQ(core::rtrim(table(trama + "o_ups.dbf").at(0).text("numhc")), "HC7");

    // t_x00 holds the four selected rows, HC3 among them, before the ones without a line are taken
    // out.
    std::vector<dbf::Record> x00 = table(trama + "t_x00.dbf");
    ASSERT_EQ(x00.size(), 4u);
    EXPECT_EQ(core::rtrim(x00[1].text("coddiag1")), "A090");   // normalised in the copy
    EXPECT_EQ(core::rtrim(x00[0].text("coddiag3")), "R17X");
    EXPECT_EQ(core::rtrim(x00[2].text("numhc")), "HC3");
    std::vector<dbf::Record> x3 = table(trama + "t_X3.dbf");
    ASSERT_EQ(x3.size(), 3u);
    EXPECT_EQ(core::rtrim(x3[0].text("c7a")), "DE LA CRUZ PEREZ");
    // DE LA CRUZ has ten characters, so the blank before PEREZ is the eleventh.
    EXPECT_EQ(x3[0].number("c7b"), 11);
    EXPECT_EQ(core::rtrim(x3[0].text("c19a")), "J189");
    EXPECT_EQ(core::rtrim(x3[0].text("c19_des")), "NEUMONÍA, NO ESPECIFICADA");
    EXPECT_EQ(core::rtrim(x3[1].text("c21a")), "J1891");
    // The line left out of the text for want of a description is kept here, with its code already
    // dotted.
    std::vector<dbf::Record> x5 = table(trama + "t_x5.dbf");
    ASSERT_EQ(x5.size(), 1u);
    EXPECT_EQ(core::rtrim(x5[0].text("c19")), "J45.X");
    EXPECT_EQ(table(trama + "t_x4.dbf").size(), 2u);
}

// The one discharge is of June, so nothing is selected. The text file must still exist, with no
// bytes in it, so that an earlier month's text cannot be taken for the result.
TEST(RTrama, WithoutAprilDischargesTheFileIsEmptyAndEveryTableWritten) {
    Installation in;
    in.add("egresos", discharge({{"fecegr", d(2016, 6, 5)}}));
    OutpatientResult r = r_trama(in.ctx->folders);
    EXPECT_EQ(r.written, 0u);
    const std::string trama = in.ctx->folders.tramaEgr;
    EXPECT_TRUE(fs::exists(trama + kOutpatientTextFile));
    EXPECT_EQ(fs::file_size(trama + kOutpatientTextFile), 0u);
    for (const char* t : {"t_x00.dbf", "t_X3.dbf", "t_x4.dbf", "t_x5.dbf", "o_condicion.dbf"})
        EXPECT_TRUE(fs::exists(trama + t)) << t;
}

TEST(RTrama, MissingTablesAndFoldersAreNamed) {
    {
        Installation in;
        fs::remove(in.data("cie10.dbf"));
        // The inner try looks at the message and throws again, so that EXPECT_THROW can check the
        // type of the same exception.
        EXPECT_THROW(
            try { r_trama(in.ctx->folders); } catch (const ScriptError& e) {
                EXPECT_NE(std::string(e.what()).find("No existe el archivo cie10.dbf"), std::string::npos);
                throw;
            },
            ScriptError);
    }
    // A fresh installation, because the one above has already lost its cie10 table and would fail
    // for that reason.
    Installation in;
    fs::remove_all(in.ctx->folders.tramaEgr);
    EXPECT_THROW(r_trama(in.ctx->folders), ScriptError);
}

TEST(RTraRev, CountsTheWrittenLinesPerEstablishment) {
    Installation in;
    in.add("egresos", discharge({}));
    in.add("egresos", discharge({{"numhc", "B"}}));
    in.add("egresos", discharge({{"numhc", "C"}, {"renipress", "0000006201"}}));
    in.add("egresos", discharge({{"numhc", "D"}, {"renipress", "0099999999"}}));   // not in the master
    // Leaves the t_x4 table that the count below reads.
    r_trama(in.ctx->folders);
    // The counts come in ascending order of c2, the eight-character form of renipress used in the
    // text, so 00006201 stands before 00006213 although its row was added later.
    std::vector<EstablishmentCount> counts = r_tra_rev(in.ctx->folders);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].c2, "00006201");
    EXPECT_EQ(counts[0].nro, 1u);
    EXPECT_EQ(counts[1].c2, "00006213");
    EXPECT_EQ(counts[1].nro, 2u);
    EXPECT_EQ(counts[1].esttdscl, "HOSPITAL DE APOYO VILLA EL SALVADOR");
    EXPECT_EQ(counts[1].estdisa, "VORN - LIMA SUR II");
    EXPECT_GT(fs::file_size(in.ctx->folders.tramaEgr + kOutpatientCountFile), 512u);
    // Without t_x4 there is nothing to count, and the script must fail instead of returning an
    // empty list.
    fs::remove(in.ctx->folders.tramaEgr + "t_x4.dbf");
    EXPECT_THROW(r_tra_rev(in.ctx->folders), ScriptError);
}

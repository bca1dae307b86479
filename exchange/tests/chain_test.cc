// End to end: five levels of installations, each built from the demo root and given
// synthetic records; a month sent from the establishments climbs to the national office.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "exchange/reception.h"
#include "exchange/send.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange_test::canonical;
using exchange_test::carry;
using exchange_test::Installation;

namespace {

constexpr int kYear = 2024;
// The row counts from 0, so row 3 is the fourth month. `inApril` tests for month 4 and the
// expected file names contain 202404: another month or year means changing all of them together.
constexpr int kMonthRow = 3;   // "04 Abril"

// Membership of the month goes by the discharge date `fecegr`, in both `egresos` and
// `emergencias`.
bool inApril(const dbf::Record& r) {
    dbf::Date d = r["fecegr"].date();
    return d.year == kYear && d.month == 4;
}

// The month's records of a table, as texts, of the given establishments (all when empty).
std::multiset<std::string> month(const Installation& in, const std::string& table, const std::set<std::string>& estabs = {}) {
    // A multiset keeps duplicates, so a record that arrives twice makes the comparison fail where
    // a set would hide it. The establishment code is trimmed before the lookup because the names
    // in `estabs` carry no trailing blanks.
    std::multiset<std::string> out;
    for (const dbf::Record& r : in.rows(table))
        if (inApril(r) && (estabs.empty() || estabs.count(core::rtrim(r.text("renipress"))))) out.insert(canonical(r));
    return out;
}

// Equal texts from two parts are both kept, so the result's size is the sum of the parts' sizes.
std::multiset<std::string> join(std::initializer_list<std::multiset<std::string>> parts) {
    std::multiset<std::string> out;
    for (const auto& p : parts) out.insert(p.begin(), p.end());
    return out;
}

// The professionals of a table by their pair, each with how often it is there.
std::map<std::string, int> pairs(const Installation& in) {
    // The name is part of the key beside the two codes, so the same codes under another name make
    // a second entry. A value of 2 means the professional was stored twice.
    std::map<std::string, int> out;
    for (const dbf::Record& r : in.rows("medicos"))
        ++out[core::rtrim(r.text("codpsal")) + "/" + core::rtrim(r.text("cod_2000")) + "/" + core::rtrim(r.text("nombre"))];
    return out;
}

// The counts the summary gives, by exchange file name.
std::map<std::string, size_t> summary(const Installation& in) {
    std::map<std::string, size_t> out;
    std::istringstream s(exchange_test::fileText(in.dischargeOut() + "resumen_envio.txt"));
    for (std::string line; std::getline(s, line);) {
        // `getline` takes off the line feed and leaves the carriage return, which shows that the
        // summary's lines end in CR LF.
        EXPECT_EQ(line.back(), '\r');
        size_t colon = line.find(": ");
        // The file name begins after a lead of eleven characters and runs to the colon. The count
        // is read from the next ten characters; `stoul` skips blanks before the digits and stops
        // at the first character after them.
        out[line.substr(11, colon - 11)] = std::stoul(line.substr(colon + 2, 10));
    }
    return out;
}

// Drives `Generar` through a frame as the window would. Earlier messages are cleared first, so the
// one checked belongs to this run. `rfind` with position 0 tests how the message begins, since
// more text may follow. A failed ASSERT leaves this function but not the test that called it.
void send(Installation& in) {
    in.ui.shown.clear();
    exchange::Frame f(*in.ctx, exchange::sendParams());
    ASSERT_TRUE(f.open());
    f.setYear(kYear);
    f.chooseMonth(kMonthRow);
    exchange::Generar(f);
    ASSERT_FALSE(in.ui.texts("message").empty());
    ASSERT_EQ(in.ui.texts("message")[0].rfind("Proceso concluido.", 0), 0u) << in.ui.texts("message")[0];
}

// Here the message must be the only one and match in full, so a warning or refusal beside it fails
// the check. Both incoming folders must end up empty: a file left behind would be met again by the
// next reception.
void receive(Installation& in) {
    in.ui.shown.clear();
    exchange::Frame f(*in.ctx, exchange::receptionParams());
    ASSERT_TRUE(f.open());
    f.setYear(kYear);
    f.chooseMonth(kMonthRow);
    exchange::Recepcionar(f);
    ASSERT_EQ(in.ui.texts("message"), std::vector<std::string>{"Proceso concluido."});
    EXPECT_TRUE(fs::is_empty(in.dischargeIn()));
    EXPECT_TRUE(fs::is_empty(in.emergencyIn()));
}

// Empties both output folders, so that what is found there afterwards comes from the send that
// follows and not from the round before.
void clearOutput(Installation& in) {
    for (const std::string& d : {in.dischargeOut(), in.emergencyOut()})
        for (const auto& e : fs::directory_iterator(d)) fs::remove(e.path());
}

TEST(Chain, AMonthClimbsFromTheEstablishmentsToTheNationalOfficeExactlyOnce) {
    Installation e1, e2, e3, micro, net, disa, nation;
    // The first argument is the level, from 1 for an establishment to 5 for the national office.
    // The codes after it settle the name of the files: `e1` sends as 0000006213, `e3`, with
    // micro-network 00, as 230100, `micro` as 230101, `net` as 2301 and `disa` as 23.
    e1.configure("1", "23", "01", "01", "0000006213");
    e2.configure("1", "23", "01", "01", "0000006211");
    e3.configure("1", "23", "01", "00", "0000006217");   // a network without micro-network
    micro.configure("2", "23", "01", "01", "");
    net.configure("3", "23", "01", "", "");
    disa.configure("4", "23", "", "", "");
    nation.configure("5", "", "", "", "");
    e1.staff({"0000006213"});
    e2.staff({"0000006211"});
    // The third also keeps records of an establishment of another network: they go up
    // in its file and stay out at the network.
    e3.staff({"0000006217", "0000006201"});
    e1.generate(480, 480, kYear, 1);
    e2.generate(360, 360, kYear, 2);
    e3.generate(360, 360, kYear, 3);

    Installation* senders[] = {&e1, &e2, &e3};
    for (Installation* e : senders) send(*e);
    // Holds what should reach the top: from each establishment its own rows, which leaves out
    // those of 0000006201 kept by `e3`.
    std::multiset<std::string> sentEg = join({month(e1, "egresos", {"0000006213"}), month(e2, "egresos", {"0000006211"}),
                              month(e3, "egresos", {"0000006217"})});
    const auto sentEm = join({month(e1, "emergencias", {"0000006213"}), month(e2, "emergencias", {"0000006211"}),
                              month(e3, "emergencias", {"0000006217"})});
    // Without rows of the foreign establishment, the checks that they stay out would pass with
    // nothing to keep out. The two minimum sizes below likewise stop the comparisons from passing
    // on empty months.
    ASSERT_GT(month(e3, "egresos", {"0000006201"}).size(), 0u);
    ASSERT_GT(sentEg.size(), 50u);
    ASSERT_GT(sentEm.size(), 50u);
    // Each summary counts what its establishment's month holds.
    EXPECT_EQ(summary(e1)["0000006213_EG_202404.dbf"], month(e1, "egresos").size());
    EXPECT_EQ(summary(e1)["0000006213_EM_202404.dbf"], month(e1, "emergencias").size());
    // No establishment is given here: the file of `e3` also counts its rows of 0000006201, which
    // are dropped later, when the network receives it. A name missing from the summary reads as 0
    // and so fails against a month with rows.
    EXPECT_EQ(summary(e3)["230100_EG_202404.dbf"], month(e3, "egresos").size());
    // Professionals have no month, so the count is that of the whole `medicos` table.
    EXPECT_EQ(summary(e3)["230100_ME_202404.dbf"], e3.rows("medicos").size());

    // The expected count is 1 however many senders have the professional, so a receiver that adds
    // the same one again fails.
    auto professionals = [&](std::initializer_list<const Installation*> from) {
        std::map<std::string, int> all;
        for (const Installation* in : from)
            for (const auto& [k, n] : pairs(*in)) all[k] = 1;
        return all;
    };

    // Captures by reference, so a second run compares with the months and `sentEg` as they are by
    // then. It does not send for the establishments: their sends must have run before it is
    // called.
    auto climb = [&](const char* round) {
        SCOPED_TRACE(round);
        carry(e1, micro);
        carry(e2, micro);
        receive(micro);
        EXPECT_EQ(month(micro, "egresos"), join({month(e1, "egresos", {"0000006213"}), month(e2, "egresos", {"0000006211"})}));
        EXPECT_EQ(month(micro, "emergencias"),
                  join({month(e1, "emergencias", {"0000006213"}), month(e2, "emergencias", {"0000006211"})}));
        EXPECT_EQ(pairs(micro), professionals({&e1, &e2}));

        clearOutput(micro);
        send(micro);
        EXPECT_EQ(summary(micro)["230101_EG_202404.dbf"], month(micro, "egresos").size());
        EXPECT_EQ(summary(micro)["230101_EM_202404.dbf"], month(micro, "emergencias").size());
        carry(micro, net);
        // `e3` belongs to no micro-network, so its files join those of `micro` here, one level
        // higher than the files of `e1` and `e2`.
        carry(e3, net);
        receive(net);
        EXPECT_EQ(month(net, "egresos"), sentEg);
        EXPECT_EQ(month(net, "emergencias"), sentEm);
        EXPECT_EQ(pairs(net), professionals({&e1, &e2, &e3}));

        // From the network up no other sender joins, so both steps expect the same rows and
        // counts. The unit texts become `const char*` in the tuples, which gives both tuples one
        // type, as the list needs.
        for (auto [from, to, unit] : {std::tuple{&net, &disa, "2301"}, std::tuple{&disa, &nation, "23"}}) {
            clearOutput(*from);
            send(*from);
            EXPECT_EQ(summary(*from)[std::string(unit) + "_EG_202404.dbf"], sentEg.size());
            EXPECT_EQ(summary(*from)[std::string(unit) + "_EM_202404.dbf"], sentEm.size());
            carry(*from, *to);
            receive(*to);
            EXPECT_EQ(month(*to, "egresos"), sentEg) << unit;
            EXPECT_EQ(month(*to, "emergencias"), sentEm) << unit;
            EXPECT_EQ(pairs(*to), professionals({&e1, &e2, &e3})) << unit;
        }
        // What no establishment sent never arrived.
        EXPECT_TRUE(month(nation, "egresos", {"0000006201"}).empty());
    };
    climb("first send");

    // The month sent again after changes at the first establishment replaces, never doubles.
    {
        // The inner block ends the table's life before `send` reads the same file.
        dbf::Table t = dbf::Table::open(e1.data("egresos.dbf"));
        int deleted = 0;
        for (size_t i = 0; i < t.recordCount() && deleted < 2; ++i)
            if (!t.isDeleted(i) && inApril(t.read(i))) {
                t.markDeleted(i);
                ++deleted;
            }
        // Skipping deleted rows makes the corrected record a third one, apart from the two just
        // deleted. It changes a text but not the number of rows.
        for (size_t i = 0; i < t.recordCount(); ++i)
            if (!t.isDeleted(i) && inApril(t.read(i))) {
                t.setValue(i, "nomb", dbf::Value("CORREGIDO"));
                break;
            }
    }
    const size_t before = month(nation, "egresos").size();
    clearOutput(e1);
    send(e1);
    const auto sentAgain = join({month(e1, "egresos", {"0000006213"}), month(e2, "egresos", {"0000006211"}),
                                 month(e3, "egresos", {"0000006217"})});
    ASSERT_EQ(sentAgain.size(), sentEg.size() - 2);
    // Must come before the climb, which reads `sentEg` through its reference. `sentEm` stays as it
    // was because only discharges were changed.
    sentEg = sentAgain;
    climb("second send");
    // If the month held 100 rows, 98 must remain: 198 would mean the second send was added to the
    // first, and 100 that the deletions did not arrive.
    EXPECT_EQ(month(nation, "egresos").size(), before - 2);
}

}  // namespace

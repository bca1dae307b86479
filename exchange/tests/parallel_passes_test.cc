// The send, the reception, the quality control and the flat export over record tables
// large enough to be read on several threads write byte for byte what they write on one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/scan.h"
#include "exchange/flat_export.h"
#include "exchange/quality.h"
#include "exchange/reception.h"
#include "exchange/send.h"
#include "exchange/tests/installation.h"
#include "workbook/package.h"

namespace fs = std::filesystem;
using exchange_test::fileText;
using exchange_test::Installation;

namespace {

// Synthetic records of 2024 (every 997th deleted), as many as make several ranges.
void fill(Installation& in, size_t rows, uint32_t seed) {
    in.generate(rows, rows, 2024, seed);
    for (const char* table : {"egresos.dbf", "emergencias.dbf"}) {
        dbf::Table t = dbf::Table::open(in.data(table));
        for (size_t i = 0; i < rows; i += 997) t.markDeleted(i);
        // Some records the quality control observes.
        for (size_t i = 5; i < rows; i += 101) t.setValue(i, "ups", dbf::Value("999999"));
        EXPECT_GT(dbf::Scan(t).threads(), 1u) << table;
    }
}

// A table file as written, its header date aside.
std::string tableBytes(const std::string& path) { return fileText(path).substr(4); }

std::string workbookParts(const std::string& path) {
    std::string s;
    for (const auto& [name, bytes] : workbook::readPackage(path)) s += name + '\n' + bytes + '\n';
    return s;
}

// An establishment that sends its April and a micro-network that receives it into
// tables of its own.
struct Network {
    Installation hospital, micro;
    Network() {
        hospital.configure("1", "23", "01", "01", "0000006213");
        micro.configure("2", "23", "01", "01", "");
    }
};

// What each pass wrote in a network with the records of `records`, all read on `threads`.
std::vector<std::string> passes(const Network& records, unsigned threads) {
    Network n;
    for (const auto& [from, to] : {std::pair{&records.hospital, &n.hospital}, std::pair{&records.micro, &n.micro}})
        for (const char* t : {"egresos.dbf", "emergencias.dbf"})
            fs::copy_file(from->data(t), to->data(t), fs::copy_options::overwrite_existing);
    Installation &hospital = n.hospital, &micro = n.micro;
    std::vector<std::string> out;
    dbf::setScanThreadLimit(threads);

    const exchange::SendResult sent = exchange::sendMonth(*hospital.ctx, Installation::period(2024, "04", false));
    EXPECT_GT(sent.files.at(0).rows, 1000u);
    std::string counts = "sent";
    for (const exchange::SentFile& f : sent.files) {
        counts += " " + std::to_string(f.rows);
        const std::string folder = f.kind == exchange::Kind::Emergencies ? hospital.emergencyOut() : hospital.dischargeOut();
        out.push_back(tableBytes(folder + f.name));
    }

    const exchange::QualityResult q = exchange::controlMonth(*hospital.ctx, Installation::period(2024, "04", false));
    EXPECT_GT(q.observed, 10u);
    counts += " quality " + std::to_string(q.examined) + " " + std::to_string(q.observed);
    out.push_back(fileText(q.folder + q.workbook));

    for (exchange::FlatKind kind : {exchange::FlatKind::Discharges, exchange::FlatKind::Emergencies}) {
        const exchange::FlatResult table = exchange::exportFlat(*hospital.ctx, kind, {2024, 3, 15}, {2024, 6, 15}, true);
        out.push_back(tableBytes(table.path));
        const exchange::FlatResult book = exchange::exportFlat(*hospital.ctx, kind, {2024, 3, 15}, {2024, 4, 15}, false);
        out.push_back(workbookParts(book.path));
        counts += " flat " + std::to_string(table.rows) + " " + std::to_string(book.rows);
    }

    exchange_test::carry(hospital, micro);
    const exchange::ReceptionResult r = exchange::receiveMonth(*micro.ctx, Installation::period(2024, "04", true));
    EXPECT_GT(r.discharges, 1000u);
    counts += " received " + std::to_string(r.establishmentMonths) + " " + std::to_string(r.discharges) + " " +
              std::to_string(r.emergencies);
    for (const char* t : {"egresos.dbf", "emergencias.dbf", "medicos.dbf"}) out.push_back(tableBytes(micro.data(t)));

    dbf::setScanThreadLimit(0);
    out.push_back(counts);
    return out;
}

TEST(ExchangeOnThreads, WritesWhatOneThreadWrites) {
    Network records;
    fill(records.hospital, 40000, 11);
    fill(records.micro, 40000, 12);
    const std::vector<std::string> one = passes(records, 1), many = passes(records, 0);
    ASSERT_EQ(one.size(), many.size());
    const char* what[] = {"the discharges sent",     "the professionals sent",  "the emergencies sent",
                          "the observations",        "the flat discharge table", "the flat discharge workbook",
                          "the flat emergency table", "the flat emergency workbook", "the discharges received",
                          "the emergencies received", "the professionals received"};
    for (size_t i = 0; i + 1 < one.size(); ++i) EXPECT_TRUE(one[i] == many[i]) << what[i] << " differ";
    EXPECT_EQ(one.back(), many.back());
}

}  // namespace

/*
 * Prepares the data folders that the benchmarks read, and counts rows of their tables in several
 * ways. The data hangs from the demo root, which is built if its discharge table is missing;
 * tables of a given row count start as copies of that root's own and stay on disk for later runs.
 * Further roots are laid out beside it, one with its own copy of the big table, another with a
 * hard link to it. The scans work on a table that the caller has opened.
 */
#include "bench/bench_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "dbf/scan.h"
#include "dbf/table.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"

namespace bench {

const std::string& root() {
    // The static is set on the first call, so later changes to the environment variable have no
    // effect in the same process. A value of /data gives /data/root.
    static const std::string r = [] {
        const char* env = std::getenv("VAK_BENCH_DIR");
        std::string dir = std::string(env ? env : "/tmp/vak-bench") + "/root";
        if (!std::filesystem::exists(dir + "/Data/egresos.dbf")) demo::buildDemoRoot(dir);
        return dir;
    }();
    return r;
}

namespace {

std::string records(const std::string& table, size_t rows,
                    void (*generate)(dbf::Table&, const std::string&, size_t, int, uint32_t)) {
    std::string data = root() + "/Data/";
    std::string path = data + table + "_" + std::to_string(rows) + ".dbf";
    // A file is reused just when its record count is exact; with another count it is copied and
    // filled again.
    if (std::filesystem::exists(path) && dbf::Table::open(path).recordCount() == rows) return path;
    std::cerr << "Generando " << rows << " " << table << " en " << path << "...\n";
    std::filesystem::copy_file(data + table + ".dbf", path, std::filesystem::copy_options::overwrite_existing);
    dbf::Table t = dbf::Table::open(path);
    generate(t, data, rows / 2, 2024, 1);
    // The second half takes the remainder, so an odd count is kept: 7 rows are asked for as 3 and
    // 4.
    generate(t, data, rows - rows / 2, 2025, 2);
    return path;
}

}  // namespace

std::string discharges(size_t rows) { return records("egresos", rows, &demo::generateDischarges); }

std::string emergencies(size_t rows) { return records("emergencias", rows, &demo::generateEmergencies); }

std::string recordRoot(const std::string& table, size_t rows) {
    namespace fs = std::filesystem;
    const std::string source = table == "egresos" ? discharges(rows) : emergencies(rows);
    const std::string dir = fs::path(root()).parent_path().string() + "/" + table + "/";
    fs::create_directories(dir + "Data");
    for (const auto& e : fs::directory_iterator(root() + "/Data")) {
        const std::string name = e.path().filename().string();
        // The prefix also matches the sized tables, such as egresos_1000000.dbf, so neither they
        // nor the table itself are linked.
        if (name.rfind(table, 0) == 0) continue;
        fs::path link = dir + "Data/" + name;
        if (!fs::exists(link)) fs::create_symlink(e.path(), link);
    }
    // The saves of a run add rows; a copy that grew too much is taken afresh.
    const std::string target = dir + "Data/" + table + ".dbf";
    // With 1000000 rows asked for, a copy holding from 1000000 to 1100000 is kept.
    if (!fs::exists(target) || dbf::Table::open(target).recordCount() < rows ||
        dbf::Table::open(target).recordCount() > rows + 100000)
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return dir;
}

std::string reportRoot(const std::string& name, size_t rows) {
    namespace fs = std::filesystem;
    const std::string table = discharges(rows);
    const fs::path dir = fs::path(root()).parent_path() / (name + "_" + std::to_string(rows));
    if (!fs::exists(dir / "Data" / "kabmesta.dbf")) demo::buildDemoRoot(dir.string());
    const fs::path egresos = dir / "Data" / "egresos.dbf";
    // Equivalence means both names lead to the same file, not that the contents match; a separate
    // copy is replaced too.
    if (!fs::exists(egresos) || !fs::equivalent(egresos, table)) {
        // Creating a link fails if the name exists. Removing drops this name alone, and a table
        // linked elsewhere keeps its data.
        fs::remove(egresos);
        fs::create_hard_link(table, egresos);
    }
    return dir.string();
}

size_t typedScan(dbf::Table& t, const dbf::Date& from, const dbf::Date& to) {
    const dbf::Scan scan(t);
    const dbf::DateColumn fecegr = scan.date("fecegr");
    const int first = dbf::DateColumn::ymd(from), last = dbf::DateColumn::ymd(to);
    size_t counted = 0;
    // Each part of the scan counts into its own number, so the parts share nothing while running;
    // the numbers are added up afterwards.
    for (size_t n : scan.each<size_t>([&](size_t& n, const dbf::Row& r) { n += fecegr.within(r, first, last); }))
        counted += n;
    return counted;
}

size_t oneThreadTypedScan(dbf::Table& t, const dbf::Date& from, const dbf::Date& to) {
    const int fecegr = t.fieldIndex("fecegr");
    size_t counted = 0;
    t.forEach([&](const dbf::RowView& r) {
        dbf::Date d = r.date(fecegr);
        // Rows without a date are left out, and both ends of the period count.
        if (!d.empty() && d >= from && d <= to) ++counted;
    });
    return counted;
}

void copyFile(const std::string& from, const std::string& to, bool flush) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    if (flush) {
        int fd = ::open(to.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
}

std::string dischargesCopy(size_t rows) {
    std::string source = discharges(rows);
    std::string path = root() + "/Data/egresos_" + std::to_string(rows) + "_copia.dbf";
    // Size decides whether the copy is kept, so later runs read the same file again.
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != std::filesystem::file_size(source))
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

GroupCount yearServiceSex(dbf::Table& t, unsigned threads) {
    dbf::Scan scan(t, {threads});
    const dbf::DateColumn fecegr = scan.date("fecegr");
    const dbf::CodeColumn ups = scan.code("ups"), sexo = scan.code("sexo");
    std::vector<dbf::KeyCounts> parts = scan.each<dbf::KeyCounts>([&](dbf::KeyCounts& c, const dbf::Row& r) {
        // Both codes are packed into one key with the sex in the low 8 bits: service key 5 and sex
        // key 1 give 5 * 256 + 1 = 1281.
        if (fecegr.year(r) == 2025) c.add(ups.key(r) << 8 | sexo.key(r));
    });
    dbf::KeyCounts counts;
    // The parts are merged before the groups are counted, because the same service and sex can
    // turn up in several parts.
    for (const dbf::KeyCounts& p : parts) counts.add(p);
    GroupCount g{counts.size(), 0, scan.threads()};
    counts.forEach([&](uint64_t, size_t n) { g.counted += n; });
    return g;
}

}  // namespace bench

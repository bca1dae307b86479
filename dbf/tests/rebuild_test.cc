#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dbf/files.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

std::vector<Field> people() {
    return {Field::character("nombre", 10), Field::numeric("edad", 3), Field::dateTime("fechareg"),
            Field::character("extra", 4)};
}

const char* const kNames[] = {"N0", "N1", "N2"};

Table filled(const std::string& path) {
    Table t = Table::create(path, people(), Format::Extended, CodePage::Windows1252, Access::Exclusive);
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["nombre"] = kNames[i];
        r["edad"] = 10 + i;
        r["fechareg"] = DateTime{{2016, 6, 15}, (8 * 3600 + i) * 1000};
        r["extra"] = "x";
        t.append(r);
    }
    t.markDeleted(1);
    return t;
}

}  // namespace

TEST(Rebuild, WritesANewColumnListFromRawRowsAndRecords) {
    TestDir dir;
    Table t = filled(dir.file("t.dbf"));
    std::vector<Field> next = {Field::dateTime("fechareg"), Field::character("nombre", 12), Field::numeric("edad", 3)};
    t.rebuild(next, [&](RowSink& sink) {
        const Schema& ns = *sink.schema();
        // Raw rows read from the old file through the same handle, moved column by column.
        t.forEach([&](const RowView& r) {
            EXPECT_EQ(std::string_view(r.data(), t.recordLength()), t.readRaw(r.recno()));
            EXPECT_EQ(std::string_view(r.data(), t.recordLength()).substr(1, 2), kNames[r.recno()]);
            std::string row = sink.blankRow();
            for (size_t i = 0; i < ns.size(); ++i) {
                const Field& to = ns.fields()[i];
                const Field& from = r.schema().fields()[r.schema().index(to.name)];
                std::string_view bytes = r.raw(r.schema().index(to.name));
                row.replace(to.offset, from.length, bytes);
            }
            sink.encode(row.data(), ns.index("edad"), Value(99));
            sink.putRaw(row);
        });
        Record extra(sink.schema());
        extra["nombre"] = "ÑANDÚ";
        sink.put(extra);
        EXPECT_EQ(sink.rows(), 3u);
        EXPECT_THROW(sink.putRaw("short"), Error);
        std::string row = sink.blankRow();
        EXPECT_THROW(sink.encode(row.data(), 1, Value("mucho más de doce")), Error);
    });
    ASSERT_EQ(t.fields().size(), 3u);
    EXPECT_EQ(t.fields()[0].name, "FECHAREG");
    EXPECT_EQ(t.fields()[1].length, 12);
    std::vector<Record> rows = t.readAll();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("nombre"), "N0          ");
    EXPECT_EQ(rows[0].number("edad"), 99);
    EXPECT_EQ(rows[1].text("nombre"), "N2          ");
    EXPECT_EQ(rows[1]["fechareg"].dateTime().millis, (8 * 3600 + 2) * 1000);
    EXPECT_EQ(rows[2].text("nombre"), "ÑANDÚ       ");
    // The handle keeps the table exclusively: nobody else gets it meanwhile.
    EXPECT_THROW(Table::open(dir.file("t.dbf"), Access::Shared), Error);
}

TEST(Rebuild, AFailingProducerLeavesTheOldTableAndNoStrayFile) {
    TestDir dir;
    {
        Table t = filled(dir.file("t.dbf"));
        EXPECT_THROW(t.rebuild({Field::character("nombre", 10)},
                               [](RowSink& sink) {
                                   sink.putRaw(sink.blankRow());
                                   throw std::runtime_error("disco lleno");
                               }),
                     std::runtime_error);
        EXPECT_EQ(t.fields().size(), 4u);
        EXPECT_EQ(t.liveCount(), 2u);
        EXPECT_EQ(t.readRaw(1)[0], '*');   // deleted rows read too
        EXPECT_THROW(t.readRaw(3), Error);
        EXPECT_THROW(t.rebuild({Field::memo("notas")}, [](RowSink&) {}), Error);
    }
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
    Table shared = Table::open(dir.file("t.dbf"));
    EXPECT_THROW(shared.rebuild(people(), [](RowSink&) {}), Error);
}

TEST(StaleTemps, OnlyThoseOfProcessesThatNoLongerRunGo) {
    TestDir dir;
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto temp = [](const char* base, pid_t pid, const char* n) {
        std::string s = base;
        s += std::to_string(pid);
        s += n;
        return s;
    };
    const std::vector<std::string> kept = {"t.dbf", temp("t.dbf.~", ::getpid(), "_1"), "t.dbf.~x_1",
                                           temp("u.dbf.~", gone, "_0")};
    for (const std::string& name : kept) std::ofstream(dir.file(name)) << "x";
    for (const std::string& name : {temp("t.dbf.~", gone, "_0"), temp("T.DBF.~", gone, "_7")})
        std::ofstream(dir.file(name)) << "x";
    EXPECT_EQ(removeStaleTemps(dir.file("t.dbf")), 2);
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_EQ(removeStaleTemps(dir.file("nada/t.dbf")), 0);
}

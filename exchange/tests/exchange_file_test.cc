/*
 * Checks how exchange files are named, found, written and read back, on small tables that the
 * tests build in their own `TestDir`. The writing test copies a source table through a row filter
 * and reopens the result. The reading tests go through `Receiver`, which reads a file against a
 * schema with one column more than the file has. The refusal cases start from an acceptable file
 * and alter one column or a few bytes. Column positions and byte offsets there follow from the
 * order and widths in `layoutColumns`, so a change to that list must be carried into them.
 */
#include "exchange/exchange_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/text.h"
#include "dbf/tests/testdir.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange::Kind;
using exchange::Refused;

namespace {

// The unit code goes in as it is, whether of ten, six or two digits. The month is a text that
// already has its leading zero.
TEST(ExchangeNames, UnitKindYearAndMonthWrittenTogether) {
    EXPECT_EQ(exchange::exchangeFileName("0000006213", Kind::Discharges, 2016, "04"), "0000006213_EG_201604.dbf");
    EXPECT_EQ(exchange::exchangeFileName("230100", Kind::Professionals, 2016, "12"), "230100_ME_201612.dbf");
    EXPECT_EQ(exchange::exchangeFileName("23", Kind::Emergencies, 2024, "01"), "23_EM_202401.dbf");
}

// Both the length and the characters count. `../../etc/` has the ten characters asked for and
// fails on what they are, which keeps path parts out of a file name; ` 3` shows that a blank does
// not stand in for a zero.
TEST(ExchangeNames, OnlyDigitsOfTheirWidthNameAFile) {
    const struct {
        const char* code;
        size_t width;
        bool ok;
    } cases[] = {{"0000006213", 10, true}, {"000000621", 10, false}, {"00000062a3", 10, false},
                 {"../../etc/", 10, false}, {"23", 2, true},        {" 3", 2, false},
                 {"2/", 2, false},         {"", 2, false},          {"230", 2, false}};
    for (const auto& c : cases) EXPECT_EQ(exchange::isDigitCode(c.code, c.width), c.ok) << c.code;
}

TEST(ExchangeNames, FilesOfAUnitAreThePlainNameThenThoseThatAddAnythingAfterTheMonth) {
    TestDir dir;
    const std::string d = dir.path.string() + "/";
    // The first three must be found, in whatever case they are written. The others differ in one
    // thing each: the month, a longer unit code that begins alike, the kind, the ending of a
    // temporary name, or the extension.
    for (const char* f : {"340100_EG_201604.dbf", "340100_eg_201604_0000012345.DBF", "340100_EG_201604 copia.dbf",
                          "340100_EG_201605.dbf", "3401000_EG_201604.dbf", "340100_EM_201604.dbf",
                          "340100_EG_201604.dbf.~99999_0", "340100_EG_201604.txt"})
        std::ofstream(d + f) << "x";
    // A folder whose name fits must not be taken for a file.
    fs::create_directory(d + "340100_EG_201604_carpeta.dbf");
    // Putting the plain name first is a rule of its own: in byte order the blank of ` copia` would
    // come before the dot of `.dbf`.
    std::vector<std::string> want = {d + "340100_EG_201604.dbf", d + "340100_EG_201604 copia.dbf",
                                     d + "340100_eg_201604_0000012345.DBF"};
    EXPECT_EQ(exchange::findExchangeFiles(d, "340100", Kind::Discharges, 2016, "04"), want);
    // The folder is given without its final slash here, and the path returned has one all the
    // same.
    EXPECT_EQ(exchange::findExchangeFiles(dir.path.string(), "340100", Kind::Emergencies, 2016, "04"),
              std::vector<std::string>{d + "340100_EM_201604.dbf"});
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(exchange::findExchangeFiles(d + "no_existe", "340100", Kind::Discharges, 2016, "04").empty());
}

// A table of every kind the engine writes, with a null, a deleted row and a date-time.
std::string sampleSource(const TestDir& dir) {
    const std::string path = dir.file("fuente.dbf");
    dbf::Table t = dbf::Table::create(
        path, {dbf::Field::character("renipress", 10), dbf::Field::numeric("edad", 3), dbf::Field::date("fecegr"),
               dbf::Field::dateTime("fechareg"), dbf::Field::integer("dias"), dbf::Field::currency("costo"),
               dbf::Field::doubleField("peso", 2), dbf::Field::logical("vivo"),
               dbf::Field::character("obs", 20).allowNull()});
    // Returns what `append` gives, the row's index, which `markDeleted` needs below.
    auto add = [&](const char* estab, int edad, dbf::Date fecegr, dbf::DateTime reg, const dbf::Value& obs) {
        dbf::Record r = t.blankRecord();
        r["renipress"] = estab;
        r["edad"] = edad;
        r["fecegr"] = fecegr;
        r["fechareg"] = reg;
        r["dias"] = 12;
        r["costo"] = 3.25;
        r["peso"] = 61.5;
        r["vivo"] = true;
        r["obs"] = obs;
        return t.append(r);
    };
    // The time is in milliseconds since midnight: 36305000 is 10:05:05.
    add("0000006213", 30, {2016, 4, 30}, {{2016, 5, 2}, 36305000}, dbf::Value("Peña"));
    add("0000006213", 1, {2016, 4, 1}, {}, dbf::Null{});
    // This row has the establishment that the write test selects, so its deletion mark is the one
    // thing that keeps it out.
    t.markDeleted(add("0000006213", 2, {2016, 4, 2}, {}, dbf::Value("borrada")));
    add("0000006214", 3, {2016, 5, 1}, {}, dbf::Value("otra"));
    return path;
}

TEST(ExchangeWrite, EveryColumnInOrderAsDbaseIIIKindsWithoutDeletedRows) {
    TestDir dir;
    dbf::Table src = dbf::Table::open(sampleSource(dir));
    const std::string out = dir.file("0000006213_EG_201604.dbf");
    // The filter sees the row by column position: 0 is `renipress`. Of the four source rows it
    // rejects the one of 0000006214, and the deleted one is left out as well, which makes two.
    size_t n = exchange::writeExchangeFile(src, out, [](const dbf::RowView& r) {
        return core::rtrim(r.text(0)) == "0000006213";
    });
    EXPECT_EQ(n, 2u);
    // A first byte of 3 marks a dBase III table without a memo file.
    EXPECT_EQ(exchange_test::fileText(out)[0], '\x03');
    dbf::Table t = dbf::Table::open(out);
    ASSERT_EQ(t.fields().size(), src.fields().size());
    const char* names[] = {"RENIPRESS", "EDAD", "FECEGR", "FECHAREG", "DIAS", "COSTO", "PESO", "VIVO", "OBS"};
    // dBase III lacks the other types: a date-time is reduced to its date, and integer, currency
    // and double columns become numeric.
    const dbf::FieldType kinds[] = {dbf::FieldType::Character, dbf::FieldType::Numeric, dbf::FieldType::Date,
                                    dbf::FieldType::Date,      dbf::FieldType::Numeric, dbf::FieldType::Numeric,
                                    dbf::FieldType::Numeric,   dbf::FieldType::Logical, dbf::FieldType::Character};
    for (size_t i = 0; i < t.fields().size(); ++i) {
        EXPECT_EQ(t.fields()[i].name, names[i]);
        EXPECT_EQ(t.fields()[i].type, kinds[i]) << names[i];
        EXPECT_FALSE(t.fields()[i].nullable);
    }
    auto rows = t.readAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number("edad"), 30);
    // The source held 10:05:05 of that day; the exchange file keeps the day and drops the time.
    EXPECT_EQ(rows[0]["fechareg"].date(), (dbf::Date{2016, 5, 2}));
    EXPECT_EQ(rows[0].number("dias"), 12);
    EXPECT_EQ(rows[0].number("costo"), 3.25);
    EXPECT_EQ(rows[0].number("peso"), 61.5);
    EXPECT_TRUE(rows[0]["vivo"].logical());
    EXPECT_EQ(core::rtrim(rows[0].text("obs")), "Peña");
    EXPECT_TRUE(core::isBlank(rows[1].text("obs")));   // a null becomes blanks
    // An empty date-time becomes an empty date.
    EXPECT_TRUE(rows[1]["fechareg"].date().empty());
}

// ---- Received files ------------------------------------------------------------------

// The columns an exchange file of the receiver's kind carries.
std::vector<dbf::Field> layoutColumns() {
    // Other tests reach these columns by index: 1 is `fecegr`, 2 `edad`, 3 `nomb`, 4 `fechareg`
    // and 5 `codpsal`.
    return {dbf::Field::character("renipress", 10), dbf::Field::date("fecegr"), dbf::Field::numeric("edad", 3),
            dbf::Field::character("nomb", 20), dbf::Field::dateTime("fechareg"), dbf::Field::character("codpsal", 11)};
}

// Stands for the receiving side: a folder for the files and the schema of the table they are meant
// for. The shared pointer keeps the schema alive after the table that produced it is gone.
struct Receiver {
    TestDir dir;
    std::shared_ptr<const dbf::Schema> schema;
    // The receiver's table has a column more than the files, in the middle.
    Receiver() {
        std::vector<dbf::Field> own = layoutColumns();
        // The insertion moves `fechareg` and `codpsal` one place further than in the files, so
        // copying by position would put their values in the wrong columns.
        own.insert(own.begin() + 4, dbf::Field::character("pf_codpsal", 11));
        schema = dbf::Table::create(dir.file("egresos.dbf"), own).schema();
    }

    // A received file of these columns, one row per list of values (by column name).
    std::string file(const std::string& name, std::vector<dbf::Field> fields,
                     const std::vector<std::vector<std::pair<std::string, dbf::Value>>>& rows,
                     dbf::Format format = dbf::Format::DBase3) {
        // Columns a row does not mention keep the blank value of `blankRecord`. The format is
        // dBase III unless a test needs a type that it lacks.
        const std::string path = dir.file(name);
        dbf::Table t = dbf::Table::create(path, std::move(fields), format);
        for (const auto& row : rows) {
            dbf::Record r = t.blankRecord();
            for (const auto& [k, v] : row) r[k] = v;
            t.append(r);
        }
        return path;
    }

    // The rows handed over are already in the receiver's layout, so they are viewed with `schema`
    // and not with the file's own columns. A refusal comes out of this call whether it is raised
    // on opening the file or on reaching a bad row.
    std::vector<dbf::Record> read(const std::string& path) {
        exchange::ReceivedFile f(path, schema, {"egresos", layoutColumns()});
        std::vector<dbf::Record> out;
        f.forEach([&](const char* row) { out.push_back(dbf::RowView(schema, row, 0).record()); });
        return out;
    }
};

// The columns as a send writes them: the date-time as a date.
std::vector<dbf::Field> exchangeColumns() {
    std::vector<dbf::Field> c = layoutColumns();
    c[4] = dbf::Field::date("fechareg");
    return c;
}

TEST(ReceivedFile, ColumnsAreMatchedByNameAndDateTimesTakenInEachForm) {
    Receiver rx;
    // fechareg as a date, as a date-time and as the text an earlier copy wrote.
    std::string asDate = rx.file("d.dbf", exchangeColumns(),
                                 {{{"renipress", "0000006213"}, {"fechareg", dbf::Date{2016, 4, 3}}, {"codpsal", "x"}}});
    // A date-time column needs the extended format, as a dBase III table that has one is refused.
    std::vector<dbf::Field> withTime = exchangeColumns();
    withTime[4] = dbf::Field::dateTime("fechareg");
    std::string asDateTime = rx.file("t.dbf", withTime, {{{"fechareg", dbf::DateTime{{2016, 4, 3}, 3600000}}}},
                                     dbf::Format::Extended);
    std::vector<dbf::Field> asText = exchangeColumns();
    asText[4] = dbf::Field::character("fechareg", 19);
    // The text is read day first, so 03-04-2016 is 3 April. Its 01:00:00 must become 3600000
    // milliseconds, and a text without a time must become midnight.
    std::string text = rx.file("c.dbf", asText, {{{"fechareg", "03-04-2016 01:00:00"}}, {{"fechareg", "03-04-2016"}}});

    auto d = rx.read(asDate);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["fechareg"].dateTime(), (dbf::DateTime{{2016, 4, 3}, 0}));
    EXPECT_EQ(core::rtrim(d[0].text("renipress")), "0000006213");
    EXPECT_EQ(core::rtrim(d[0].text("codpsal")), "x");
    EXPECT_TRUE(core::isBlank(d[0].text("pf_codpsal")));   // a column the file lacks stays empty
    EXPECT_EQ(rx.read(asDateTime)[0]["fechareg"].dateTime(), (dbf::DateTime{{2016, 4, 3}, 3600000}));
    auto t = rx.read(text);
    EXPECT_EQ(t[0]["fechareg"].dateTime(), (dbf::DateTime{{2016, 4, 3}, 3600000}));
    EXPECT_EQ(t[1]["fechareg"].dateTime(), (dbf::DateTime{{2016, 4, 3}, 0}));
}

// Reads the whole file before reopening it, since opening with `trunc` empties it. The unnamed
// stream closes at the end of its statement, so the new bytes are on file when the path is
// returned.
std::string patched(const std::string& path, const std::function<void(std::string&)>& change) {
    std::string bytes = exchange_test::fileText(path);
    change(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

TEST(ReceivedFile, WhatIsNotAnExchangeFileOrDoesNotFitIsRefusedNamingTheFile) {
    Receiver rx;
    const auto cols = exchangeColumns();
    // With six columns this is 32 + 32 * 6 = 224. The first row's delete mark is then at 225,
    // `renipress` at 226, `fecegr` at 236 and `edad` at 244. The case of a number with a letter
    // writes at 224 + 2 + 10 + 8 + 1 = 245, the second character of `edad`.
    const size_t headerEnd = 32 + 32 * cols.size();   // offset of the field list's end mark
    // Gives a file that would be accepted, so what a case changes in it is the cause of the
    // refusal.
    auto good = [&](const std::string& name) {
        return rx.file(name, cols, {{{"renipress", "0000006213"}, {"edad", 30}, {"nomb", "ANA"}}});
    };
    auto columns = [&](const std::string& name, const std::function<void(std::vector<dbf::Field>&)>& change) {
        std::vector<dbf::Field> c = cols;
        change(c);
        return rx.file(name, c, {{{"renipress", "0000006213"}}});
    };
    // The name is copied before the field is moved into the list. When column 0 is replaced there
    // may be no `renipress` to fill, so the row then holds the new column's value alone.
    auto withColumn = [&](const std::string& name, size_t at, dbf::Field f, const dbf::Value& v) {
        std::vector<dbf::Field> c = cols;
        std::string n = f.name;
        c[at] = std::move(f);
        if (at == 0) return rx.file(name, c, {{{n, v}}});
        return rx.file(name, c, {{{"renipress", "0000006213"}, {n, v}}});
    };
    // Each case builds its file when the loop reaches it, and `says` is a part of the message
    // expected. Changes to bytes keep the rest consistent where it matters: narrowing the date
    // column from 8 to 2 also lowers the row length at byte 10 by 6, so the column's width is what
    // gets refused and not a row length that disagrees.
    const struct {
        const char* what;
        std::function<std::string()> make;
        const char* says;
    } cases[] = {
        {"a text file", [&] { std::ofstream(rx.dir.file("a.dbf")) << "hola, esto no es una tabla\n"; return rx.dir.file("a.dbf"); },
         "no es una tabla dBase"},
        {"header one byte longer", [&] { return patched(good("b.dbf"), [&](std::string& s) { s[8] = static_cast<char>(s[8] + 1); }); },
         "encabezado"},
        {"header one byte shorter", [&] { return patched(good("c.dbf"), [&](std::string& s) { s[8] = static_cast<char>(s[8] - 1); }); },
         "c.dbf"},
        {"cut short", [&] { return patched(good("d.dbf"), [&](std::string& s) { s.resize(s.size() - 20); }); }, "d.dbf"},
        {"a dBase III file with a date-time column",
         [&] { return patched(good("e.dbf"), [&](std::string& s) { s[32 + 32 * 4 + 11] = 'T'; }); },
         "tipo que una tabla dBase III no tiene"},
        {"a date column two bytes wide",
         [&] { return patched(good("f.dbf"), [&](std::string& s) { s[32 + 32 * 1 + 16] = 2; s[10] = static_cast<char>(s[10] - 6); }); },
         "ancho no válido"},
        {"no field list end mark", [&] { return patched(good("g.dbf"), [&](std::string& s) { s[headerEnd] = ' '; }); }, "g.dbf"},
        {"a delete mark that is no mark",
         [&] { return patched(good("h.dbf"), [&](std::string& s) { s[headerEnd + 1] = 'X'; }); }, "marca de borrado"},
        {"no renipress", [&] { return withColumn("i.dbf", 0, dbf::Field::character("estab", 10), "x"); },
         "sus columnas no son las de egresos: su columna 1 es estab y debería ser renipress"},
        {"a numeric date column", [&] { return withColumn("j.dbf", 1, dbf::Field::numeric("fecegr", 8), 20160401); },
         "la columna fecegr no es una fecha"},
        {"a text where a number goes", [&] { return withColumn("k.dbf", 2, dbf::Field::character("edad", 3), "30"); },
         "la columna edad no es un número"},
        {"the month's date as text", [&] { return withColumn("j2.dbf", 1, dbf::Field::character("fecegr", 10), "01-04-2016"); },
         "la columna fecegr no es una fecha"},
        {"a logical where a text goes", [&] { return withColumn("k2.dbf", 5, dbf::Field::logical("codpsal"), true); },
         "la columna codpsal no es un texto"},
        {"two columns swapped", [&] { return columns("s1.dbf", [](auto& c) { std::swap(c[2], c[3]); }); },
         "sus columnas no son las de egresos: su columna 3 es nomb y debería ser edad"},
        {"a column missing", [&] { return columns("s2.dbf", [](auto& c) { c.pop_back(); }); },
         "sus columnas no son las de egresos: le falta la columna codpsal"},
        {"a column more", [&] { return columns("s3.dbf", [](auto& c) { c.push_back(dbf::Field::character("extra", 4)); }); },
         "sus columnas no son las de egresos: la columna extra está de más"},
        {"a text narrower than the receiver's", [&] { return withColumn("w1.dbf", 3, dbf::Field::character("nomb", 10), "ANA"); },
         "la columna nomb tiene ancho 10 y en egresos tiene 20"},
        {"a number narrower than the receiver's", [&] { return withColumn("w2.dbf", 2, dbf::Field::numeric("edad", 2), 30); },
         "la columna edad tiene ancho 2 y en egresos tiene 3"},
        {"decimals leaving fewer whole digits", [&] { return withColumn("w3.dbf", 2, dbf::Field::numeric("edad", 4, 2), 3); },
         "la columna edad tiene ancho 4 y en egresos tiene 3"},
        {"a registration text too narrow for a date",
         [&] { return withColumn("w4.dbf", 4, dbf::Field::character("fechareg", 8), "03042016"); },
         "la columna fechareg tiene ancho 8 y una fecha necesita 10"},
        {"a count lower than its rows", [&] { return patched(good("x1.dbf"), [&](std::string& s) { s[4] = 0; }); },
         "está dañado: su encabezado cuenta 0 registros y el archivo tiene 1 más después de ellos"},
        {"bytes after the rows", [&] { return patched(good("x2.dbf"), [&](std::string& s) { s.insert(s.size() - 1, "xyz"); }); },
         "está dañado: su tamaño no corresponde a los 1 registros que cuenta su encabezado"},
        {"a number wider than the receiver's", [&] { return withColumn("l.dbf", 2, dbf::Field::numeric("edad", 6), 123456); },
         "no cabe"},
        {"a text longer than the receiver's",
         [&] { return withColumn("m.dbf", 3, dbf::Field::character("nomb", 40), std::string(25, 'A')); }, "no cabe"},
        {"a date text that is no date",
         [&] { return withColumn("n.dbf", 4, dbf::Field::character("fechareg", 19), "31-02-2016 10:00:00"); },
         "no es un valor de tipo fecha y hora"},
        {"a number with a letter",
         [&] { return patched(good("o.dbf"), [&](std::string& s) { s[headerEnd + 2 + 10 + 8 + 1] = 'a'; }); },
         "no es un valor de tipo número"},
        {"a date with letters",
         [&] { return patched(good("p.dbf"), [&](std::string& s) { s.replace(headerEnd + 2 + 10, 8, "2016XX01"); }); },
         "no es un valor de tipo fecha"},
    };
    for (const auto& c : cases) {
        const std::string path = c.make();
        // Kept to show that a refusal leaves the received file as it was, byte for byte.
        const std::string before = exchange_test::fileText(path);
        try {
            // Reaching the next line means the file was accepted. An exception of a type other
            // than `Refused` is not caught here and fails the test.
            rx.read(path);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const Refused& e) {
            const std::string msg = e.what();
            const std::string name = fs::path(path).filename().string();
            // The message must name the file as well as give the reason, so that the operator can
            // tell which of several files to replace.
            EXPECT_NE(msg.find("El archivo " + name + " no se puede recepcionar"), std::string::npos) << c.what << ": " << msg;
            EXPECT_NE(msg.find(c.says), std::string::npos) << c.what << ": " << msg;
        }
        EXPECT_EQ(exchange_test::fileText(path), before) << c.what;
    }
    // What fits is taken: the same columns wider as long as the values fit, any number as a number.
    EXPECT_EQ(rx.read(withColumn("q.dbf", 2, dbf::Field::numeric("edad", 6), 123))[0].number("edad"), 123);
    EXPECT_EQ(core::rtrim(rx.read(withColumn("r.dbf", 3, dbf::Field::character("nomb", 40), "ANA"))[0].text("nomb")), "ANA");
    // Width 5 with one decimal leaves 5 - 1 - 1 = 3 whole digits after the point is taken off, as
    // many as the receiver has. The refused width 4 with two decimals leaves 1.
    EXPECT_EQ(rx.read(withColumn("u.dbf", 2, dbf::Field::floating("edad", 5, 1), 30))[0].number("edad"), 30);
    // Both types need the extended format, so the file is made here directly and not with
    // `withColumn`, which writes dBase III.
    for (dbf::Field edad : {dbf::Field::integer("edad"), dbf::Field::currency("edad")}) {
        std::vector<dbf::Field> c = cols;
        c[2] = edad;
        EXPECT_EQ(rx.read(rx.file("v.dbf", c, {{{"edad", 30}}}, dbf::Format::Extended))[0].number("edad"), 30);
    }
}

}  // namespace

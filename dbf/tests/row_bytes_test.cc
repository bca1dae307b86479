// Rows of a layout built outside a table: a blank row and values encoded into it.
#include <gtest/gtest.h>

#include "dbf/record.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

TEST(RowBytes, ABlankRowIsWhatABlankRecordIsStoredAs) {
    TestDir dir;
    // In the extended format two more kinds join, one of them nullable, so the blank bytes must
    // agree for those as well.
    for (Format format : {Format::DBase3, Format::Extended}) {
        std::vector<Field> fields = {Field::character("nombre", 8), Field::numeric("edad", 3), Field::date("fecha"),
                                     Field::logical("vivo")};
        if (format == Format::Extended) {
            fields.push_back(Field::dateTime("registro"));
            fields.push_back(Field::integer("dias").allowNull());
        }
        Table t = Table::create(dir.file(format == Format::DBase3 ? "a.dbf" : "b.dbf"), fields, format);
        t.append(t.blankRecord());
        // Both sides are whole stored rows, delete mark included.
        EXPECT_EQ(blankRow(*t.schema()), t.readRaw(0));
    }
}

TEST(RowBytes, AValueEncodedIntoARowReadsBackAndOneThatDoesNotFitIsRefused) {
    TestDir dir;
    Table t = Table::create(dir.file("c.dbf"), {Field::character("nombre", 8), Field::numeric("edad", 3),
                                                Field::dateTime("registro"), Field::character("obs", 4).allowNull()});
    // The row is a plain string that is never appended; the table only lends its layout and the
    // path that error messages quote.
    std::string row = blankRow(*t.schema());
    encodeValue(*t.schema(), row.data(), 0, Value("Peña"), t.path());
    encodeValue(*t.schema(), row.data(), 1, Value(42), t.path());
    encodeValue(*t.schema(), row.data(), 2, Value(DateTime{{2016, 4, 1}, 3600000}), t.path());
    encodeValue(*t.schema(), row.data(), 3, Value(Null{}), t.path());
    RowView v(t.schema(), row.data(), 0);
    // "Peña" is five bytes in UTF-8 but four in the row, so four blanks fill the eight places.
    EXPECT_EQ(v.text(0), "Peña    ");
    EXPECT_EQ(v.number(1), 42);
    EXPECT_EQ(v.value(2).dateTime(), (DateTime{{2016, 4, 1}, 3600000}));
    EXPECT_TRUE(v.value(3).isNull());
    // The number 1234 needs four places and edad has three. The error must carry the path passed
    // in, and the check after it shows that the old 42 was not partly overwritten.
    try {
        encodeValue(*t.schema(), row.data(), 1, Value(1234), t.path());
        ADD_FAILURE() << "a number wider than its column was written";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::ValueTooWide);
        EXPECT_NE(std::string(e.what()).find("c.dbf"), std::string::npos);
    }
    EXPECT_EQ(v.number(1), 42);   // the refused value left the row as it was
}

// The monthly exchange files: their names, the dBase III-compatible layout the send
// writes, and a received file read as outside input, checked before any row is taken.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"

namespace exchange {

enum class Kind { Discharges, Professionals, Emergencies };

// "_EG_", "_ME_" or "_EM_".
const char* kindTag(Kind kind);

// Digits only, exactly `width` of them: the only codes that become part of a file name.
bool isDigitCode(std::string_view code, size_t width);

// The unit code, the kind, the year in four digits, the month in two and ".dbf".
std::string exchangeFileName(const std::string& unit, Kind kind, int year, const std::string& month);

// The files of one unit, kind and month in a folder: the one of the plain name first,
// then those whose name adds anything after the month (units that several
// establishments send under get their files renamed so), in name order. Letter case
// is ignored. A folder that does not exist holds none.
std::vector<std::string> findExchangeFiles(const std::string& folder, const std::string& unit, Kind kind, int year,
                                           const std::string& month);

// The columns of the exchange file of a table: every column in order, as what a
// dBase III reader knows (a date-time becomes a date, integers and currency numbers).
std::vector<dbf::Field> exchangeFields(const std::vector<dbf::Field>& source);

// Writes the live rows of `source` that `take` accepts, in stored order, as the
// exchange file `path` (replacing a file of that name). Returns the rows written.
// `take` runs on several threads at once.
size_t writeExchangeFile(dbf::Table& source, const std::string& path,
                         const std::function<bool(const dbf::RowView&)>& take);

// A received file that is not taken; the message names the file and what is wrong.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The columns of one kind of exchange file, in order, as the table they go into
// describes them.
struct FileLayout {
    std::string table;                  // "egresos", "emergencias", "medicos": what messages name
    std::vector<dbf::Field> columns;
};

// A received exchange file, read into the layout of the receiver's table. Its header,
// size and columns are checked when it is opened, each value as its row is read;
// nothing in it is trusted to fit or to be what its column says.
class ReceivedFile {
public:
    // Throws Refused for a file that is damaged or not a dBase table, whose size does
    // not match its row count, or that does not carry the columns of `layout`: the same
    // names in the same order, each of its kind as the exchange writes it (a date-time
    // as a date, a date-time also as text, any number as a number) and wide enough for
    // the values of its column in `layout`.
    ReceivedFile(const std::string& path, const std::shared_ptr<const dbf::Schema>& receiver,
                 const FileLayout& layout);
    ~ReceivedFile();
    ReceivedFile(ReceivedFile&&) noexcept;

    const std::string& path() const;
    // The file's name without its folder, as messages give it.
    std::string name() const;

    // Every live row in stored order as a row of the receiver's layout (delete mark
    // first). Throws Refused at the first row whose delete mark or values are not what
    // they should be, or whose value does not fit the receiver's column.
    void forEach(const std::function<void(const char* row)>& fn);

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace exchange

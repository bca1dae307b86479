/*
 * Turns rows of values into the records of an Excel .xls workbook and wraps them in a compound
 * file. Cell records pile up in memory in blocks of 32 rows and go to a temporary file, while
 * texts are gathered once each in a shared table for all sheets. Finishing builds the
 * workbook-wide records, works out where each sheet will start, and copies the cells between each
 * sheet's header and footer. Batches of rows can also be encoded apart from the writer, with
 * provisional row and text numbers that are replaced when the batch is handed over.
 */
#include "workbook/xls_writer.h"

#include <cmath>
#include <cstring>

#include "dbf/utf8.h"
#include "dbf/error.h"
#include "workbook/atomic_file.h"
#include "workbook/cfb.h"
#include "workbook/queued_file.h"
#include "workbook/error.h"
#include "workbook/workbook.h"
#include "workbook/shared_strings.h"
#include "workbook/xml_text.h"

namespace workbook {
namespace {

// Most data bytes one record may hold, its 4-byte header not counted; the shared strings are split
// to respect it.
constexpr std::size_t kMaxRecord = 8224;
// Positions of the cell formats among the xf records that finish() writes: 15 style formats take 0
// to 14, so these must follow in this order.
constexpr std::uint16_t kXfGeneral = 15, kXfDate = 16, kXfDateTime = 17;
// Numbers that tie the FORMAT records to the xf records using them.
constexpr std::uint16_t kFmtDate = 164, kFmtDateTime = 165;

void put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}

void put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length field has 16 bits and excludes the 4-byte header, so callers must keep `data` within
// the record limit themselves.
void record(std::string& out, std::uint16_t type, const std::string& data) {
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
}

// UTF-16 code units of valid UTF-8 text.
std::u16string utf16(std::string_view t) {
  std::u16string out;
  for (std::size_t i = 0; i < t.size();) {
    char32_t cp;
    std::size_t n = dbf::utf8::decode(t, i, cp);
    // A byte that cannot be decoded becomes U+FFFD and the reading moves on by one, so the loop
    // ends on any input.
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    i += n;
    if (cp >= 0x10000) {
      // Characters past 16 bits take a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D
      // and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// True when each unit fits in one byte, as in "España"; a single "€" (0x20AC) forces two bytes for
// the whole text. An empty text counts as compressible.
bool compressible(const std::u16string& s) {
  for (char16_t c : s) {
    if (c > 0xFF) return false;
  }
  return true;
}

// With `wide` false the high byte is dropped, so that is allowed just for texts that passed
// compressible().
void chars(std::string& b, const std::u16string& s, std::size_t from, std::size_t n, bool wide) {
  for (std::size_t i = from; i < from + n; ++i) {
    if (wide) put16(b, s[i]);
    else b += static_cast<char>(s[i]);
  }
}

// Unicode string with a 16-bit length (XLUnicodeString).
std::string longString(const std::u16string& s) {
  // The length counts UTF-16 units, not bytes. finish() relies on this layout when it splits
  // strings: two bytes of length, one width flag, then the characters.
  std::string b;
  bool wide = !compressible(s);
  put16(b, static_cast<std::uint16_t>(s.size()));
  b += static_cast<char>(wide ? 1 : 0);
  chars(b, s, 0, s.size(), wide);
  return b;
}

// Unicode string with an 8-bit length (ShortXLUnicodeString).
std::string shortString(const std::u16string& s) {
  // The length must fit in one byte; sheet names, cut to 31 units, do.
  std::string b;
  bool wide = !compressible(s);
  b += static_cast<char>(s.size());
  b += static_cast<char>(wide ? 1 : 0);
  chars(b, s, 0, s.size(), wide);
  return b;
}

std::string xf(std::uint16_t font, std::uint16_t format, bool style, std::uint8_t used) {
  std::string b;
  put16(b, font);
  put16(b, format);
  put16(b, style ? 0xFFF5 : 0x0001);
  b += '\x20';  // bottom-aligned
  b += '\0';
  b += '\0';
  b += static_cast<char>(used);
  put32(b, 0);
  put32(b, 0);
  put16(b, 0x20C0);  // automatic pattern colours
  return b;
}

// The suffix is taken off the 31 units before cutting, so it survives whole: sheet 2 keeps up to
// 27 units of the base plus " (2)", sheet 10 up to 26 plus " (10)".
std::string sheetName(const std::filesystem::path& file, std::size_t number) {
  std::string base = sheetNameBase(file.stem().string());
  if (base.empty()) base = "Hoja";
  std::string suffix = number > 1 ? " (" + std::to_string(number) + ")" : "";
  return cutSheetName(base, 31 - suffix.size()) + suffix;
}

// The records of a row's cells, one value after another, numbered `row`, their texts
// numbered by `sst`, into `out`: LABELSST for text, NUMBER for numbers and dates, BOOLERR
// for logical values; an empty value writes none. Throws Error for a value Excel cannot
// hold, naming its column.
template <class Sst>
class CellRecords {
 public:
  // Where a row stands: its next column, and the first and last with a value (0xFFFF, 0: none).
  struct State {
    std::size_t column = 0;
    // Starting values for min and max: cells in columns 2 and 5 leave 2 and 5, and a row without
    // cells keeps 0xFFFF, which tells callers to write no ROW record.
    std::uint16_t first = 0xFFFF, last = 0;
  };

  CellRecords(std::string& out, const std::vector<std::string>& names, std::uint16_t row, Sst& sst, State& state)
      : out_(out), names_(names), row_(row), sst_(sst), state_(state) {}

  // Text in UTF-8, repaired when it is not.
  void text(std::string_view t) {
    if (xml::isValidUtf8(t)) {
      cell(t);
    } else {
      const std::string repaired = xml::validUtf8(t);
      cell(repaired);
    }
  }
  void number(double n) {
    // Checked before start(), which moves the column on; afterwards the message would name the
    // next column.
    if (!std::isfinite(n)) throw Error("Un valor de la columna " + names_[state_.column] + " no es un número válido");
    numberCell(n, kXfGeneral);
  }
  void date(const Date& d) { numberCell(serial(d), kXfDate); }
  void dateTime(const DateTime& d) { numberCell(serial(d), kXfDateTime); }
  void logical(bool b) {
    char r[12];
    // The 8 data bytes are row, column and format (6), the value, and a zero marking it as a
    // logical value rather than an error.
    start(r, 0x0205, 8, kXfGeneral);  // BOOLERR
    r[10] = static_cast<char>(b ? 1 : 0);
    r[11] = '\0';
    out_.append(r, sizeof r);
  }
  // Moves past the column without touching first and last, so empty cells at either end don't
  // widen the row.
  void blank() { ++state_.column; }
  void value(const Value& v) {
    // An empty string is not a blank: it goes to text() and gets a cell of its own.
    if (std::holds_alternative<std::monostate>(v)) blank();
    else if (const auto* s = std::get_if<std::string>(&v)) text(*s);
    else if (const auto* b = std::get_if<bool>(&v)) logical(*b);
    else if (const auto* n = std::get_if<double>(&v)) number(*n);
    else if (const auto* d = std::get_if<Date>(&v)) date(*d);
    else dateTime(std::get<DateTime>(v));
  }

  const State& state() const { return state_; }

 private:
  static void set16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
  }
  // The record's header and the cell's place and format, in its first ten bytes.
  void start(char* r, std::uint16_t type, std::uint16_t length, std::uint16_t format) {
    const auto c = static_cast<std::uint16_t>(state_.column++);
    state_.first = std::min(state_.first, c);
    state_.last = std::max(state_.last, c);
    set16(r, type);
    set16(r + 2, length);
    set16(r + 4, row_);
    set16(r + 6, c);
    set16(r + 8, format);
  }
  void cell(std::string_view t) {
    // UTF-8 never has fewer bytes than UTF-16 has units, so the costlier count runs just for long
    // texts: 20,000 "ñ" are 40,000 bytes but 20,000 units, and pass. A refused text is thrown out
    // before it gets a shared string number.
    if (t.size() > 32767 && xml::utf16Length(t) > 32767) {
      throw Error("Un texto de la columna " + names_[state_.column] + " tiene más de 32.767 caracteres, el máximo de Excel");
    }
    const std::uint32_t index = sst_(t);
    char r[14];
    start(r, 0x00FD, 10, kXfGeneral);  // LABELSST
    // The text number sits at byte 10 of the record, where Impl::put() later looks for it to
    // replace it.
    set16(r + 10, static_cast<std::uint16_t>(index & 0xFFFF));
    set16(r + 12, static_cast<std::uint16_t>(index >> 16));
    out_.append(r, sizeof r);
  }
  void numberCell(double n, std::uint16_t format) {
    char r[18];
    start(r, 0x0203, 14, format);  // NUMBER
    // The eight bytes are copied as they lie in memory, which suits the file's little-endian order
    // on a little-endian machine.
    std::memcpy(r + 10, &n, 8);
    out_.append(r, sizeof r);
  }

  std::string& out_;
  const std::vector<std::string>& names_;
  std::uint16_t row_;
  Sst& sst_;
  State& state_;
};

void rowRecord(std::string& out, std::uint16_t row, std::uint16_t first, std::uint16_t last) {
  put16(out, 0x0208);  // ROW
  put16(out, 16);
  put16(out, row);
  put16(out, first);
  // The record wants one past the last column: cells in columns 2 to 5 are stored as 2 and 6.
  put16(out, static_cast<std::uint16_t>(last + 1));
  put16(out, 0x00FF);  // default height
  put16(out, 0);
  put16(out, 0);
  put32(out, 0x000F0100);  // default cell format
}

std::string tooManyValues(const std::string& file, std::size_t values, std::size_t columns) {
  return "Una fila de " + file + " tiene " + std::to_string(values) + " valores para " + std::to_string(columns) +
         " columnas";
}

// Where a sheet's records lie in the temporary cells file, not in the finished workbook. `rows`
// includes the row of column names; length and rows stay 0 until endSheet().
struct SheetSpan {
  std::uint64_t offset = 0, length = 0;
  std::uint32_t rows = 0;
  std::uint16_t columns = 0;
};

}  // namespace

struct XlsWriter::Impl {
  std::filesystem::path file;
  // Also written as the first row of each sheet.
  std::vector<std::string> names;
  std::FILE* cells = nullptr;  // cell records of every sheet, one after the other
  std::unique_ptr<QueuedFile> queued;  // into `cells`
  std::string pending;                 // blocks not yet handed to it
  std::vector<SheetSpan> sheets;
  // Kept apart so that the ROW records of a block come before all its cells.
  std::string blockRows, blockCells;
  std::uint32_t blockCount = 0;
  std::uint32_t row = 0;  // next row of the current sheet
  // Bytes of all flushed blocks, including those still in `pending`, so it gives the offset the
  // next block will have in `cells`.
  std::uint64_t written = 0;
  // In the order of their numbers, each with the 3-byte start that longString() gives.
  std::vector<std::string> strings;  // encoded shared strings
  SharedStrings stringIndex;         // their texts, found by the .xlsx writer's table
  // Every use of a text, repeats included; the file stores it beside the count of distinct texts.
  std::uint32_t stringRefs = 0;
  bool finished = false;

  std::string shown() const { return file.string(); }

  void flushBlock() {
    if (blockCount == 0) return;
    for (const std::string* b : {&blockRows, &blockCells}) {
      pending += *b;
      written += b->size();
    }
    blockRows.clear();
    blockCells.clear();
    blockCount = 0;
    // Small blocks are gathered to about 1 MiB so that the file isn't written 32 rows at a time.
    if (pending.size() >= (1u << 20)) flushPending();
  }

  void flushPending() {
    if (pending.empty()) return;
    queued->write(std::move(pending));
    // New blocks are appended to this string, so it must come back empty.
    pending = queued->spare();
  }

  // Relies on numbers being given out from 0 in order of first use: "a", "b", "a" get 0, 1, 0,
  // leaving two encoded strings and three uses. A number equal to the size of `strings` therefore
  // means a new text.
  std::uint32_t sst(std::string_view text) {
    ++stringRefs;
    const std::uint32_t index = stringIndex.add(text);
    if (index == strings.size()) strings.push_back(longString(utf16(text)));
    return index;
  }

  void startSheet() {
    // Flushed first so that `written` is the exact start of this sheet.
    flushBlock();
    sheets.push_back(SheetSpan{written, 0, 0, static_cast<std::uint16_t>(names.size())});
    row = 0;
    // The column names use up row 0, so a sheet holds one data row fewer than its row limit.
    std::vector<Value> header(names.begin(), names.end());
    writeRow(header);
  }

  void endSheet() {
    flushBlock();
    sheets.back().length = written - sheets.back().offset;
    sheets.back().rows = row;
  }

  // Checks neither the number of values nor the sheet's row limit; addRow() does both beforehand.
  void writeRow(std::span<const Value> values) {
    auto index = [this](std::string_view t) { return sst(t); };
    CellRecords<decltype(index)>::State state;
    CellRecords<decltype(index)> cells(blockCells, names, static_cast<std::uint16_t>(row), index, state);
    for (const Value& v : values) cells.value(v);
    if (state.first != 0xFFFF) rowRecord(blockRows, static_cast<std::uint16_t>(row), state.first, state.last);
    endRow();
  }

  void endRow() {
    ++row;
    // Rows without cells count too, so blocks cover rows 0 to 31, 32 to 63 and so on in each
    // sheet.
    if (++blockCount == 32) flushBlock();
  }

  void put(XlsRows& rows);

  // Needs the row count, so it must come after endSheet(). Its size doesn't depend on the sheet,
  // and the limits in DIMENSIONS are one past the last row and column, which equal the counts as
  // both start at 0.
  std::string sheetHeader(const SheetSpan& s) const {
    std::string b, d;
    put16(d, 0x0600);
    put16(d, 0x0010);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    record(b, 0x0809, d);  // BOF
    d.clear();
    put32(d, 0);
    put32(d, s.rows);
    put16(d, 0);
    put16(d, s.columns);
    put16(d, 0);
    record(b, 0x0200, d);  // DIMENSIONS
    return b;
  }

  static std::string sheetFooter(bool first) {
    std::string b, d;
    put16(d, first ? 0x06B6 : 0x00B6);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0x0040);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    record(b, 0x023E, d);  // WINDOW2
    record(b, 0x000A, {});  // EOF
    return b;
  }

  void finish();
};

void XlsWriter::Impl::finish() {
  // Flushes the last block, without which the last sheet's length and row count would be missing.
  endSheet();
  // Globals before the shared strings.
  std::string g, d;
  put16(d, 0x0600);
  put16(d, 0x0005);
  put16(d, 0x0DBB);
  put16(d, 0x07CC);
  put32(d, 0);
  put32(d, 0x06);
  record(g, 0x0809, d);  // BOF
  d.clear();
  put16(d, 1200);
  record(g, 0x0042, d);  // CODEPAGE: UTF-16
  d.clear();
  for (std::uint16_t v : {0, 0, 0x37E0, 0x2000, 0x0038, 0, 0, 1, 0x0258}) put16(d, v);
  record(g, 0x003D, d);  // WINDOW1
  for (int i = 0; i < 4; ++i) {
    d.clear();
    put16(d, 200);     // 10 points
    put16(d, 0);
    put16(d, 0x7FFF);  // automatic colour
    put16(d, 400);
    put16(d, 0);
    d += '\0';
    d += '\0';
    d += '\0';
    d += '\0';
    d += shortString(u"Arial");
    record(g, 0x0031, d);  // FONT
  }
  for (auto [id, code] : {std::pair{kFmtDate, u"dd/mm/yyyy"}, std::pair{kFmtDateTime, u"dd/mm/yyyy hh:mm:ss"}}) {
    d.clear();
    put16(d, id);
    d += longString(code);
    record(g, 0x041E, d);  // FORMAT
  }
  // The order of these records defines their numbers: one plus fourteen style formats, then the
  // three that cells use as 15, 16 and 17. Inserting one means changing the kXf constants.
  record(g, 0x00E0, xf(0, 0, true, 0x00));
  for (int i = 1; i < 15; ++i) record(g, 0x00E0, xf(0, 0, true, 0xF4));
  record(g, 0x00E0, xf(0, 0, false, 0x00));
  record(g, 0x00E0, xf(0, kFmtDate, false, 0x04));
  record(g, 0x00E0, xf(0, kFmtDateTime, false, 0x04));
  d.clear();
  put16(d, 0x8000);
  d += '\0';
  d += '\xFF';
  record(g, 0x0293, d);  // STYLE: Normal
  std::vector<std::size_t> boundsheetAt;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    d.clear();
    put32(d, 0);  // patched below
    d += '\0';
    d += '\0';
    d += shortString(utf16(sheetName(file, i + 1)));
    // Place of the sheet's offset inside `g`, past the 4-byte record header, taken before the
    // record is appended.
    boundsheetAt.push_back(g.size() + 4);
    record(g, 0x0085, d);  // BOUNDSHEET
  }

  // Shared strings, split into CONTINUE records, with their EXTSST index.
  const std::size_t sstStart = g.size();
  std::vector<std::string> recs(1);
  // The total uses come first, then the distinct texts.
  put32(recs[0], stringRefs);
  put32(recs[0], static_cast<std::uint32_t>(strings.size()));
  // Strings per index entry, chosen to give at most 128 entries: 1,000 strings go 8 to an entry
  // (125 entries), 10,000 go 79 to an entry (127).
  std::size_t bucket = std::max<std::size_t>(8, (strings.size() + 127) / 128);
  std::string ext;
  put16(ext, static_cast<std::uint16_t>(bucket));
  std::size_t recStart = sstStart;  // stream offset of the current record
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const std::string& s = strings[i];
    bool wide = s[2] != 0;
    std::size_t width = wide ? 2 : 1;
    // A string starts here if its 3-byte start and one character fit, so that start is never
    // split. With 8,220 bytes used, a one-byte text still fits exactly and a two-byte text opens a
    // new record.
    if (recs.back().size() + 3 + width > kMaxRecord) {
      recStart += 4 + recs.back().size();
      recs.emplace_back();
    }
    // Noted after any change of record and before the text is added: its position in the stream,
    // then within its record counting the header. The first string is 12 bytes into the SST
    // record: 4 of header and 8 of counts.
    if (i % bucket == 0) {
      put32(ext, static_cast<std::uint32_t>(recStart + 4 + recs.back().size()));
      put16(ext, static_cast<std::uint16_t>(4 + recs.back().size()));
      put16(ext, 0);
    }
    recs.back() += s.substr(0, 3);
    std::size_t pos = 3;
    while (pos < s.size()) {
      // Rounded down to whole characters, so a two-byte character isn't cut in half: 3 free bytes
      // leave room for 2, and 1 free byte for none.
      std::size_t room = (kMaxRecord - recs.back().size()) / width * width;
      if (room == 0) {
        recStart += 4 + recs.back().size();
        recs.emplace_back(1, static_cast<char>(wide ? 1 : 0));  // a continued string restates its width
        continue;
      }
      std::size_t n = std::min(room, s.size() - pos);
      recs.back() += s.substr(pos, n);
      pos += n;
    }
  }
  for (std::size_t i = 0; i < recs.size(); ++i) record(g, i == 0 ? 0x00FC : 0x003C, recs[i]);
  record(g, 0x00FF, ext);  // EXTSST
  record(g, 0x000A, {});   // EOF

  // Sheet offsets in the stream.
  std::uint64_t at = g.size();
  std::vector<std::string> heads, feet;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    heads.push_back(sheetHeader(sheets[i]));
    feet.push_back(sheetFooter(i == 0));
    if (at > 0xFFFFFFF0ull) throw Error("El archivo " + shown() + " sería demasiado grande para el formato .xls");
    auto off = static_cast<std::uint32_t>(at);
    // Overwrites the zeros left in the BOUNDSHEET record; the size of `g` must not change from
    // here on.
    for (int k = 0; k < 4; ++k) g[boundsheetAt[i] + static_cast<std::size_t>(k)] = static_cast<char>((off >> (8 * k)) & 0xFF);
    at += heads[i].size() + sheets[i].length + feet[i].size();
  }
  std::uint64_t size = std::max<std::uint64_t>(at, 4096);
  if (size > 0xFFFFFFF0ull) throw Error("El archivo " + shown() + " sería demasiado grande para el formato .xls");

  // All cells must have reached the temporary file before `stream` reads them back.
  flushPending();
  queued->finish();
  AtomicFile target(file);
  std::FILE* out = std::fopen(target.tempPath().c_str(), "wb");
  if (!out) throw Error("No se pudo guardar el archivo " + shown() + ": " + dbf::systemReason(errno));
  // Must write exactly `size` bytes: the globals, the sheets, and zeros from `at` on. A false
  // return leaves the cause in errno when there is one.
  auto stream = [&](std::FILE* f) {
    if (std::fwrite(g.data(), 1, g.size(), f) != g.size()) return false;
    std::vector<char> buf(1 << 16);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (std::fwrite(heads[i].data(), 1, heads[i].size(), f) != heads[i].size()) return false;
      // Besides finding the sheet, the seek lets a file that was being written be read, as C
      // requires.
      if (std::fseek(cells, static_cast<long>(sheets[i].offset), SEEK_SET) != 0) return false;
      for (std::uint64_t left = sheets[i].length; left > 0;) {
        std::size_t n = std::fread(buf.data(), 1, std::min<std::uint64_t>(left, buf.size()), cells);
        // A read of nothing while bytes are still due is a failure; otherwise the loop would never
        // end.
        if (n == 0 || std::fwrite(buf.data(), 1, n, f) != n) return false;
        left -= n;
      }
      if (std::fwrite(feet[i].data(), 1, feet[i].size(), f) != feet[i].size()) return false;
    }
    // Readers stop at the last EOF; the zeros only keep the stream out of
    // the compound file's mini stream.
    std::string pad(size - at, '\0');
    return std::fwrite(pad.data(), 1, pad.size(), f) == pad.size();
  };
  bool ok = writeCompoundFile(out, u"Workbook", size, stream);
  // Saved at once because fclose may change errno. The file is closed even after a failure, and a
  // failed close counts too, since buffered data may be written at that point.
  int err = ok ? 0 : errno;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // EIO stands in when no system error was recorded, as when the cells file ends too early.
  if (!ok) throw Error("No se pudo guardar el archivo " + shown() + ": " + dbf::systemReason(err ? err : EIO));
  // Reached just when everything was written and closed.
  target.commit();
  finished = true;
}

XlsWriter::XlsWriter(const std::filesystem::path& file, std::vector<std::string> columnNames)
    : impl_(std::make_unique<Impl>()) {
  if (columnNames.empty()) throw Error("El archivo " + file.string() + " necesita al menos una columna");
  if (columnNames.size() > kMaxColumns) {
    throw Error("El archivo " + file.string() + " tendría " + std::to_string(columnNames.size()) +
                " columnas; el formato .xls admite hasta 256");
  }
  impl_->file = file;
  impl_->names = std::move(columnNames);
  // Removed by the system when closed, so nothing has to be deleted by name.
  impl_->cells = std::tmpfile();
  if (!impl_->cells) throw Error("No se pudo crear un archivo temporal para " + file.string());
  impl_->queued = std::make_unique<QueuedFile>(impl_->cells, "No se pudo escribir el archivo temporal de " +
                                                                 file.string() + " (¿disco lleno?)");
  // Writes the column names at once, so a writer given no rows still produces a sheet with its
  // titles.
  impl_->startSheet();
}

XlsWriter::~XlsWriter() {
  // Must go before the file it writes into is closed. Nothing is saved here: without finish() the
  // rows are discarded.
  impl_->queued.reset();
  if (impl_->cells) std::fclose(impl_->cells);
}

void XlsWriter::addRow(std::span<const Value> row) {
  if (impl_->finished) throw Error("El archivo " + impl_->shown() + " ya se terminó de escribir");
  if (row.size() > impl_->names.size()) throw Error(tooManyValues(impl_->shown(), row.size(), impl_->names.size()));
  // The next sheet is opened when a further row arrives, so a sheet that is exactly full isn't
  // followed by one without data. Rows with fewer values than columns are accepted.
  if (impl_->row == kRowsPerSheet) {
    impl_->endSheet();
    impl_->startSheet();
  }
  impl_->writeRow(row);
}

const std::vector<std::string>& XlsWriter::columnNames() const { return impl_->names; }

// Keeps a pointer to the writer's names, so the writer must outlive the rows.
XlsRows::XlsRows(const XlsWriter& writer) : names_(&writer.columnNames()) {}

// Leaves the names in place, so the object can be filled again for the same writer.
void XlsRows::clear() {
  cells_.clear();
  rows_.clear();
  column_ = 0;
  first_ = 0xFFFF;
  last_ = 0;
  texts_.clear();
  encoded_.clear();
  refs_ = 0;
  failure_.reset();
}

// A cell of the row being made, its records in `cells_`; a value refused is kept as the
// rows' failure, at this row.
template <class Fn>
XlsRows& XlsRows::cell(Fn&& fn) {
  if (failure_) return *this;
  // Extra values are counted but not encoded; endRow() turns the count into a failure.
  if (column_ >= names_->size()) {
    ++column_;
    return *this;
  }
  // Texts are numbered within this batch alone, without touching the writer.
  auto index = [this](std::string_view t) {
    ++refs_;
    const std::uint32_t i = texts_.add(t);
    if (i == encoded_.size()) encoded_.push_back(longString(utf16(t)));
    return i;
  };
  using Records = CellRecords<decltype(index)>;
  typename Records::State state{column_, first_, last_};
  // Row 0 is a placeholder that Impl::put() replaces.
  Records records(cells_, *names_, 0, index, state);
  try {
    fn(records);
  } catch (const Error& e) {
    // Drops the cells already made for this row, back to the end of the last complete one. The
    // error isn't thrown here: later values are ignored and put() reports it.
    cells_.resize(rows_.empty() ? 0 : rows_.back().end);
    failure_ = Failure{rows_.size(), e.what()};
    return *this;
  }
  column_ = state.column;
  first_ = state.first;
  last_ = state.last;
  return *this;
}

XlsRows& XlsRows::text(std::string_view utf8) {
  return cell([&](auto& r) { r.text(utf8); });
}
XlsRows& XlsRows::number(double value) {
  return cell([&](auto& r) { r.number(value); });
}
XlsRows& XlsRows::value(const Value& value) {
  return cell([&](auto& r) { r.value(value); });
}
XlsRows& XlsRows::blank() {
  ++column_;
  return *this;
}

void XlsRows::endRow() {
  // The message is left empty because the file's name isn't known here; put() builds it from the
  // number of values.
  if (!failure_ && column_ > names_->size()) failure_ = Failure{rows_.size(), {}, column_};
  if (!failure_) rows_.push_back(Row{cells_.size(), first_, last_});
  column_ = 0;
  first_ = 0xFFFF;
  last_ = 0;
}

void XlsRows::addRow(std::span<const Value> row) {
  // Checked before encoding, so too many values are reported ahead of a bad value in the same row,
  // as XlsWriter::addRow() does.
  if (!failure_ && row.size() > names_->size()) failure_ = Failure{rows_.size(), {}, row.size()};
  for (const Value& v : row) value(v);
  endRow();
}

// The rows' records with their row numbers and shared strings, as writeRow writes them.
void XlsWriter::Impl::put(XlsRows& rows) {
  // Maps batch text numbers to the workbook's: if text 0 of the batch is number 7 there, its cells
  // change from 0 to 7. Texts new to the workbook hand over their encoded form, so they aren't
  // converted again.
  std::vector<std::uint32_t> global(rows.texts_.size());
  rows.texts_.addTo(stringIndex, [&](std::uint32_t i, std::uint32_t index) {
    global[i] = index;
    if (index == strings.size()) strings.push_back(std::move(rows.encoded_[i]));
  });
  stringRefs += rows.refs_;
  auto set16 = [](char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
  };
  // Rows store just where their records end; each starts where the previous one stopped.
  std::size_t start = 0;
  for (const XlsRows::Row& r : rows.rows_) {
    if (row == XlsWriter::kRowsPerSheet) {
      endSheet();
      startSheet();
    }
    const auto number = static_cast<std::uint16_t>(row);
    // Taken after a possible change of sheet, which empties the block.
    const std::size_t at = blockCells.size();
    blockCells.append(rows.cells_, start, r.end - start);
    for (std::size_t p = at; p < blockCells.size();) {
      char* rec = blockCells.data() + p;
      const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(rec[0]) | static_cast<unsigned char>(rec[1]) << 8);
      const auto length = static_cast<std::size_t>(static_cast<unsigned char>(rec[2]) | static_cast<unsigned char>(rec[3]) << 8);
      // Every cell record has its row number at byte 4, whatever its type.
      set16(rec + 4, number);
      if (type == 0x00FD) {
        std::uint32_t local = 0;
        for (int k = 0; k < 4; ++k) local |= static_cast<std::uint32_t>(static_cast<unsigned char>(rec[10 + k])) << (8 * k);
        const std::uint32_t g = global[local];
        for (int k = 0; k < 4; ++k) rec[10 + k] = static_cast<char>((g >> (8 * k)) & 0xFF);
      }
      // Steps over header and data to the next record, 14 bytes in all for a text cell. A row
      // without cells skips the loop but still takes a row number.
      p += 4 + length;
    }
    if (r.first != 0xFFFF) rowRecord(blockRows, number, r.first, r.last);
    endRow();
    start = r.end;
  }
}

void XlsWriter::put(XlsRows&& rows) {
  if (impl_->finished) throw Error("El archivo " + impl_->shown() + " ya se terminó de escribir");
  // Checked before anything is merged, so a batch with a failure adds none of its rows, not even
  // those before the bad one.
  if (const auto& f = rows.failure_) {
    throw Error(f->values ? tooManyValues(impl_->shown(), f->values, impl_->names.size()) : f->message);
  }
  impl_->put(rows);
  rows.clear();
}

void XlsWriter::finish() {
  if (impl_->finished) return;
  impl_->finish();
}

// If a row is refused, the error leaves before finish(), so the destination isn't touched.
void writeXls(const std::filesystem::path& file, const std::vector<std::string>& columnNames,
              const std::vector<std::vector<Value>>& rows) {
  XlsWriter w(file, columnNames);
  for (const auto& r : rows) w.addRow(r);
  w.finish();
}

}  // namespace workbook

/*
 * Turns the April 2016 discharges into a text file of 31 fields a line, each closed by a bar, with
 * working tables that show what was kept and what was set apart. r_trama reads `egresos` once:
 * each row is normalised on a copy, tried against the observation tests, filtered, and built into
 * a Line by the qor functions. A second pass over the lines in memory parts them by whether
 * diagnosis 1 has a description and builds the text. r_tra_rev counts lines per establishment from
 * the t_x4 table that r_trama leaves, so it has to run afterwards.
 */
#include "exchange/outpatient_text.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/table_export.h"
#include "core/text.h"
#include "dbf/codepage.h"
#include "dbf/table.h"
#include "exchange/script_files.h"
#include "shell/code_rules.h"
#include "workbook/atomic_file.h"

namespace exchange {
namespace {

namespace codes = shell::codes;
namespace fs = std::filesystem;

// The financier that the zero padding leaves as "00".
constexpr codes::Remap kNoFinancier[] = {{"00", "01"}};

// The columns of `egresos` the script reads.
const std::vector<std::string> kColumns = {"renipress", "fecing", "fecegr", "numhc",   "doc_iden", "apell",
                                           "nomb",      "sexo",   "financia", "ups",    "coddiag1", "coddiag2",
                                           "coddiag3",  "coddiag4", "codpsal", "condicion"};

std::string txt(const dbf::Record& r, const char* column) {
    const dbf::Value& v = r[column];
    return v.isText() ? core::rtrim(v.text()) : std::string();
}

dbf::Date day(const dbf::Record& r, const char* column) {
    const dbf::Value& v = r[column];
    return v.isDateTime() ? v.dateTime().date : v.date();
}

std::string digits(int v, int width) {
    std::string s = std::to_string(v);
    // A number already wider than `width` is kept whole; the test stops the unsigned subtraction
    // from wrapping round. digits(4, 2) gives "04" and digits(2016, 4) gives "2016".
    return std::string(s.size() < static_cast<size_t>(width) ? width - s.size() : 0, '0') + s;
}

std::string yyyymmdd(const dbf::Date& d) {
    return d.empty() ? std::string() : digits(d.year, 4) + digits(d.month, 2) + digits(d.day, 2);
}

// The normalisations of the script, on its own copy of a row.
void normalise(dbf::Record& r) {
    // Padding has to come first: the entry in kNoFinancier is for the "00" that padding yields,
    // and the comparison takes the text as stored.
    std::string financia = txt(r, "financia");
    codes::padFinancier(financia);
    codes::remap(financia, kNoFinancier, codes::Compare::Stored);
    r["financia"] = financia;
    if (txt(r, "condicion").empty()) r["condicion"] = std::string(codes::kEmptyCondition);
    std::array<std::string, 4> dx;
    for (int i = 0; i < 4; ++i) dx[i] = txt(r, ("coddiag" + std::to_string(i + 1)).c_str());
    codes::fixOutpatientDiagnoses(dx);
    for (int i = 0; i < 4; ++i) r["coddiag" + std::to_string(i + 1)] = dx[i];
}

// A catalogue read as code -> value, trailing blanks aside; the first row of a code counts.
struct Catalogue {
    std::unordered_map<std::string, std::string> value;
    // has and of can differ: a code present with a blank value is known to has, but of returns
    // empty text for it, as for an absent code. The observation tests ask has, while the selection
    // in r_trama asks of.
    bool has(const std::string& code) const { return value.count(code) > 0; }
    std::string of(const std::string& code) const {
        auto it = value.find(code);
        return it == value.end() ? std::string() : it->second;
    }
};

Catalogue readCatalogue(const std::string& path, const char* table, const char* key, const char* valueColumn) {
    dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
    for (const char* c : {key, valueColumn})
        if (!t.hasField(c)) throw ScriptError(std::string("La tabla ") + table + " no tiene el campo " + c);
    int k = t.fieldIndex(key), v = t.fieldIndex(valueColumn);
    Catalogue out;
    // try_emplace leaves an existing entry alone, which is what makes the first row of a code
    // count. Only the end of the key is trimmed, as txt does with the financier and service codes
    // looked up later.
    t.forEach([&](const dbf::RowView& r) { out.value.try_emplace(core::rtrim(r.text(k)), core::trim(r.text(v))); });
    return out;
}

// A table written in batches.
class Output {
public:
    Output(const std::string& path, const std::vector<dbf::Field>& fields)
        : table_(dbf::Table::create(path, fields, dbf::Format::DBase3, dbf::CodePage::Windows1252,
                                    dbf::Access::Exclusive)) {}
    void add(const dbf::Record& r) {
        batch_.push_back(r);
        ++rows_;
        // A full batch goes to the table at once, which bounds the rows held in memory. What
        // remains after the last add is written only when the caller calls flush; the class has no
        // destructor that does it.
        if (batch_.size() >= 4096) flush();
    }
    void flush() {
        table_.appendAll(batch_);
        batch_.clear();
    }
    size_t rows() const { return rows_; }

private:
    dbf::Table table_;
    std::vector<dbf::Record> batch_;
    size_t rows_ = 0;
};

// One working line: the 31 fields and what the rules kept beside them.
struct Line {
    // c[0] is unused, so that the index equals the field number. Fields that r_trama does not set,
    // such as c10 and c13 to c18, stay empty but still take their place in the text.
    std::array<std::string, 32> c;   // c[1] to c[31]
    std::string c7a, c19a, c21a, c23a;
    int c7b = 0;
    std::array<std::string, 3> des;
    size_t stripped = 0;
};

std::vector<dbf::Field> lineFields(bool withDescriptions) {
    using F = dbf::Field;
    const int width[32] = {0, 6, 8, 8, 11, 1, 10, 0, 0, 35, 1, 1, 20, 1, 1, 1, 1, 1,
                           1, 7, 1, 7, 1, 7, 1, 8, 1, 1, 20, 1, 8, 2};
    std::vector<F> f;
    auto add = [&](int i) { f.push_back(F::character("c" + std::to_string(i), width[i])); };
    for (int i = 1; i <= 6; ++i) add(i);
    f.push_back(F::character("c7a", 50));
    f.push_back(F::numeric("c7b", 3));
    f.push_back(F::character("c7", 60));
    f.push_back(F::character("c8", 60));
    for (int i = 9; i <= 18; ++i) add(i);
    add(19);
    f.push_back(F::character("c19a", 5));
    add(20);
    add(21);
    f.push_back(F::character("c21a", 5));
    add(22);
    add(23);
    f.push_back(F::character("c23a", 5));
    for (int i = 24; i <= 31; ++i) add(i);
    if (withDescriptions)
        for (const char* d : {"c19_des", "c21_des", "c23_des"}) f.push_back(F::character(d, 150));
    return f;
}

dbf::Record lineRecord(const Line& l, const std::shared_ptr<const dbf::Schema>& schema) {
    dbf::Record r(schema);
    for (int i = 1; i <= 31; ++i) r["c" + std::to_string(i)] = l.c[i];
    r["c7a"] = core::rtrim(core::padRight(l.c7a, 50));
    r["c7b"] = l.c7b;
    r["c19a"] = l.c19a;
    r["c21a"] = l.c21a;
    r["c23a"] = l.c23a;
    if (r.has("c19_des")) {
        r["c19_des"] = l.des[0];
        r["c21_des"] = l.des[1];
        r["c23_des"] = l.des[2];
    }
    return r;
}

std::string upperTrim(const std::string& s) { return core::upper(core::trim(s)); }

// A field as the text file takes it: "|", CR and LF would shift every later field.
size_t strip(std::string& s) {
    size_t before = s.size();
    std::erase_if(s, [](char ch) { return ch == '|' || ch == '\r' || ch == '\n'; });
    return before - s.size();
}

}  // namespace

namespace qor {

std::string pairsOfBlanks(const std::string& s, const std::string& with) {
    std::string out;
    // Pairs are taken from the left without overlap, and what replaces them is not scanned again.
    // Three blanks with `with` as one blank leave two, one for the pair and the odd one; with an
    // empty `with` they leave one.
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            out += with;
            i += 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string clinicalHistory(const std::string& numhc) {
    // The cut to 11 characters comes before the single blanks go, so the result can be shorter: "1
    // 2345678901X" is cut to "1 234567890" and ends as "1234567890".
    std::string t(core::utf8Substr(pairsOfBlanks(numhc, ""), 0, 11));
    std::erase(t, ' ');
    // One bar at each end is dropped here without being counted; bars further in are left for
    // strip, which counts them.
    if (!t.empty() && t.front() == '|') t.erase(0, 1);
    if (!t.empty() && t.back() == '|') t.pop_back();
    return t;
}

std::pair<std::string, std::string> document(const std::string& doc_iden) {
    const std::string t = core::trim(doc_iden);
    std::string type(core::utf8Substr(t, 0, 1)), number = core::trim(core::utf8Substr(t, 1));
    if (type == "0" || type == "9") type = "7";
    // Whatever is not 1, 2 or 3, blank included, becomes 7, and a 7 carries no number.
    if (type != "1" && type != "2" && type != "3") type = "7";
    if (type == "7") number.clear();
    // Type 1 keeps its number only when it has exactly eight characters and they are not all
    // zeros: "112345678" gives "1" and "12345678", while one digit fewer gives "7" and no number.
    if (type == "1" && (core::utf8Length(number) != 8 || number == "00000000")) {
        type = "7";
        number.clear();
    }
    return {type, number};
}

Surnames surnames(const std::string& apell) {
    Surnames r;
    const std::string S = pairsOfBlanks(core::trim(apell), " ");
    const std::string upperS = core::upper(S);
    r.text = S;
    auto finish = [&] {
        r.first = upperTrim(r.first);
        r.second = upperTrim(r.second);
    };
    // The search from 3 meets the blank after LA at 5, and the next one, from 6, the blank after
    // the third word. "DE LA CRUZ SOTO" has it at 10, which gives "DE LA CRUZ", "SOTO" and a split
    // of 11.
    if (S.starts_with("DE LA ")) {
        // DE LA and one more word; without a third blank all of it.
        size_t q = S.find(' ', S.find(' ', 3) + 1);
        if (q == std::string::npos) {
            r.first = S;
        } else {
            r.first = S.substr(0, q);
            r.second = S.substr(q + 1);
            r.split = static_cast<int>(core::utf8Length(S.substr(0, q))) + 1;
        }
        finish();
        return r;
    }
    // Each number is the length of the name plus the blank after it, so a cut there leaves the
    // second surname starting at its own first letter.
    static const std::pair<std::string_view, size_t> kCompounds[] = {
        {"LA ROSA", 8}, {"LA CRUZ", 8}, {"LA TORRE", 9}, {"LA MADRID", 10}};
    const bool compound = std::any_of(std::begin(kCompounds), std::end(kCompounds),
                                      [&](const auto& c) { return upperS.starts_with(c.first); });
    const std::string stored = core::rtrim(apell);
    const bool leadingBlank = !stored.empty() && stored[0] == ' ';
    // The first blank of the stored surnames, whose end is filled with blanks; a
    // compound surname after a leading blank is split as the text itself.
    const std::string& at = leadingBlank && compound ? S : stored;
    size_t p = at.find(' ');
    size_t before = core::utf8Length(p == std::string::npos ? at : at.substr(0, p));
    r.first = std::string(core::utf8Substr(S, 0, before));
    r.split = static_cast<int>(before) + 1;
    size_t b = S.find(' ');
    r.second = b == std::string::npos ? std::string() : S.substr(b + 1);
    finish();
    // The split at the first blank turns "LA ROSA SOTO" into "LA" and "ROSA SOTO"; this cuts again
    // at 8 and gets "LA ROSA" and "SOTO". finish runs once more to trim the blank that the cut
    // carried along.
    if (r.first == "LA")
        for (const auto& [name, n] : kCompounds)
            if (upperS.starts_with(name)) {
                r.first = std::string(core::utf8Substr(S, 0, n));
                r.second = std::string(core::utf8Substr(S, n));
                finish();
                break;
            }
    // A leading blank is itself the first blank of the stored text, so nothing came before it and
    // `first` was left empty; the whole text takes its place. Compound surnames were measured on S
    // instead.
    if (leadingBlank && !compound) r.first = core::upper(S);
    return r;
}

std::string givenNames(const std::string& nomb) {
    return core::upper(core::utf8Substr(core::trim(pairsOfBlanks(nomb, "")), 0, 35));
}

std::string diagnosis(const std::string& code) {
    std::string t = upperTrim(code);
    // A blank diagnosis stays blank instead of turning into a lone dot; r_trama tells by this
    // whether to set the field that follows the second and third diagnoses.
    if (t.empty()) return t;
    codes::remap(t, codes::kTrimmedDiagnosisFixes, codes::Compare::Stored);
    // "A09" gives "A09.X" and "J180" gives "J18.0".
    if (core::utf8Length(t) == 3) return t + ".X";
    return std::string(core::utf8Substr(t, 0, 3)) + "." + std::string(core::utf8Substr(t, 3));
}

std::string condition(const std::string& condicion) {
    std::string t = core::trim(condicion);
    if (core::utf8Length(t) < 2) t.insert(0, 2 - core::utf8Length(t), '0');
    // The order counts: "05" becomes "06" before "04" becomes "05". The other way round, a "04"
    // would pass through both lines and end as "06".
    if (t == "05") t = "06";
    if (t == "04") t = "05";
    return t;
}

}  // namespace qor

const std::vector<std::string>& observationTables() {
    // The names are matched by position to the tests in r_trama, so adding, dropping or moving one
    // here calls for the same change there.
    static const std::vector<std::string> names = {"o_ups",   "o_financia", "o_renipress", "o_fecing",
                                                   "o_numhc", "o_apell",    "o_nomb",      "o_sexo",
                                                   "o_coddiag1", "o_codpsal", "o_condicion"};
    return names;
}

OutpatientResult r_trama(const core::Folders& folders) {
    const std::string& data = folders.data;
    const std::string& trama = folders.tramaEgr;
    std::error_code ec;
    if (!fs::is_directory(trama, ec)) throw ScriptError("No existe la carpeta " + trama);
    const std::string egresosPath = requireFile(data, "egresos.dbf");
    Catalogue financiers = readCatalogue(requireFile(data, "financia.dbf"), "financia", "financia", "iafa");
    Catalogue services = readCatalogue(requireFile(data, "ups.dbf"), "ups", "codups", "tablaz");
    Catalogue cie10 = readCatalogue(requireFile(data, "cie10.dbf"), "cie10", "codigo", "descrip");

    dbf::Table egresos = dbf::Table::open(egresosPath, dbf::Access::ReadOnly);
    for (const std::string& c : kColumns)
        if (!egresos.hasField(c)) throw ScriptError("La tabla egresos no tiene el campo " + c);
    const size_t renipressWidth = static_cast<size_t>(egresos.field("renipress").length);
    const std::vector<dbf::Field> copyFields = dbf::dbase3Fields(egresos.fields());

    using Test = std::function<bool(const dbf::Record&)>;
    auto empty = [](const char* c) { return Test([c](const dbf::Record& r) { return txt(r, c).empty(); }); };
    const std::vector<Test> tests = {
        [&](const dbf::Record& r) { return !services.has(txt(r, "ups")); },
        [&](const dbf::Record& r) { return !financiers.has(txt(r, "financia")); },
        empty("renipress"),
        [](const dbf::Record& r) { return day(r, "fecing").empty() || day(r, "fecing").year <= 2000; },
        empty("numhc"),
        empty("apell"),
        empty("nomb"),
        empty("sexo"),
        empty("coddiag1"),
        [](const dbf::Record& r) {
            // This test notes any length but 11, while the selection further down accepts nine
            // characters or more, because c30 takes just the second to the ninth.
            std::string c = core::trim(txt(r, "codpsal"));
            return c.empty() || core::utf8Length(c) != 11;
        },
        empty("condicion"),
    };
    std::vector<std::unique_ptr<Output>> observed;
    for (const std::string& name : observationTables())
        observed.push_back(std::make_unique<Output>(outputFile(trama, name + ".dbf"), copyFields));
    Output selected(outputFile(trama, "t_x00.dbf"), copyFields);

    OutpatientResult res;
    std::vector<Line> lines;
    egresos.forEach([&](const dbf::RowView& row) {
        ++res.discharges;
        dbf::Record r = row.record();
        normalise(r);
        // The tests do not exclude one another, so a row can land in several tables. They run
        // before the date filter and so cover the discharges of all periods, in their normalised
        // form.
        for (size_t i = 0; i < tests.size(); ++i)
            if (tests[i](r)) observed[i]->add(r);

        for (const char* c : {"renipress", "numhc", "apell", "nomb", "sexo", "coddiag1", "condicion"})
            if (txt(r, c).empty()) return;
        const dbf::Date fecing = day(r, "fecing"), fecegr = day(r, "fecegr");
        if (fecing.empty() || fecegr.empty()) return;
        const std::string iafa = financiers.of(txt(r, "financia")), tablaz = services.of(txt(r, "ups"));
        if (iafa.empty() || tablaz.empty()) return;
        const std::string codpsal = core::trim(txt(r, "codpsal"));
        if (core::utf8Length(codpsal) < 9) return;
        if (fecegr.year != 2016 || fecegr.month != 4 || fecing.year <= 2000) return;
        // The row counts as selected from here on, though the check on c30 may still drop its
        // line, so `selected` can exceed `lines`.
        selected.add(r);

        Line l;
        l.c[1] = digits(fecegr.year, 4) + digits(fecegr.month, 2);
        // Padding to at least 8 keeps the subtraction below from going under zero. In a field of
        // ten, "0000001234" yields its last eight characters, "00001234", the form that r_tra_rev
        // matches against the master.
        std::string renipress = core::padRight(txt(r, "renipress"), std::max<size_t>(renipressWidth, 8));
        l.c[2] = std::string(core::utf8Substr(renipress, core::utf8Length(renipress) - 8));
        l.c[3] = yyyymmdd(fecing);
        l.c[4] = qor::clinicalHistory(txt(r, "numhc"));
        std::tie(l.c[5], l.c[6]) = qor::document(txt(r, "doc_iden"));
        qor::Surnames s = qor::surnames(txt(r, "apell"));
        l.c[7] = s.first;
        l.c[8] = s.second;
        l.c7a = s.text;
        l.c7b = s.split;
        l.c[9] = qor::givenNames(txt(r, "nomb"));
        l.c[11] = std::string(core::utf8Substr(core::trim(txt(r, "sexo")), 0, 1));
        l.c[12] = iafa;
        const char* dx[3] = {"coddiag1", "coddiag2", "coddiag3"};
        std::string* stored[3] = {&l.c19a, &l.c21a, &l.c23a};
        for (int k = 0; k < 3; ++k) {
            *stored[k] = upperTrim(txt(r, dx[k]));
            l.c[19 + 2 * k] = qor::diagnosis(txt(r, dx[k]));
            // With k at 0, 1 and 2 the diagnoses go to c19, c21 and c23, and this "1" to the field
            // after each. The first is set in any case, the others only beside a diagnosis.
            if (k == 0 || !l.c[19 + 2 * k].empty()) l.c[20 + 2 * k] = "1";
            l.des[k] = stored[k]->empty() ? std::string() : cie10.of(*stored[k]);
        }
        l.c[25] = yyyymmdd(fecegr);
        l.c[28] = tablaz;
        l.c[30] = std::string(core::utf8Substr(codpsal, 1, 8));
        l.c[31] = qor::condition(txt(r, "condicion"));
        for (int i = 1; i <= 31; ++i) {
            l.c[i] = core::trim(l.c[i]);
            // Once the fields hold no bars or line breaks, the only bars in a written line are the
            // ones that close its 31 fields.
            l.stripped += strip(l.c[i]);
        }
        // Tested after the loop, because trimming and stripping may have shortened c30.
        if (l.c[30] == "00000000" || l.c[30] == "000201" || core::utf8Length(l.c[30]) != 8) return;
        lines.push_back(std::move(l));
    });
    for (auto& o : observed) o->flush();
    selected.flush();
    for (size_t i = 0; i < observed.size(); ++i) res.observed[observationTables()[i]] = observed[i]->rows();
    res.selected = selected.rows();

    const auto withDes = std::make_shared<const dbf::Schema>(lineFields(true), dbf::CodePage::Windows1252);
    Output all(outputFile(trama, "t_X3.dbf"), lineFields(true));
    Output written(outputFile(trama, "t_x4.dbf"), lineFields(true));
    Output left(outputFile(trama, "t_x5.dbf"), lineFields(true));
    std::string text;
    for (const Line& l : lines) {
        dbf::Record rec = lineRecord(l, withDes);
        all.add(rec);
        // A description of one character or none sends the line to t_x5 and keeps it out of the
        // text. t_X3 takes both kinds, so `lines` equals `written` plus `withoutDescription`.
        if (core::utf8Length(l.des[0]) <= 1) {
            left.add(rec);
            continue;
        }
        written.add(rec);
        for (int i = 1; i <= 31; ++i) text += l.c[i] + "|";
        text += "\r\n";
        res.stripped += l.stripped;
        if (l.stripped) ++res.linesStripped;
    }
    all.flush();
    written.flush();
    left.flush();
    res.lines = all.rows();
    res.written = written.rows();
    res.withoutDescription = left.rows();

    res.textFile = outputFile(trama, kOutpatientTextFile);
    // The text is encoded whole before the file is opened, so a character that Windows-1252 lacks
    // stops the run before any text is written. The working tables have been filled by then.
    std::optional<std::string> bytes = dbf::encode(dbf::CodePage::Windows1252, text);
    if (!bytes) throw ScriptError("El texto de las tramas tiene caracteres que Windows-1252 no admite");
    try {
        workbook::AtomicFile file(res.textFile);
        {
            // Binary mode keeps "\r\n" as these two characters on every platform. The stream is
            // closed and tested before commit, since a failed write may show only when the buffer
            // is emptied.
            std::ofstream out(file.tempPath(), std::ios::binary | std::ios::trunc);
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            out.close();
            if (!out) throw ScriptError("no se pudo escribir");
        }
        file.commit();
    } catch (const std::exception& e) {
        throw ScriptError("Cannot open or create output file: no se pudo crear " + res.textFile + " (" + e.what() + ")");
    }
    return res;
}

std::vector<EstablishmentCount> r_tra_rev(const core::Folders& folders) {
    const std::string linesPath = requireFile(folders.tramaEgr, "t_x4.dbf");
    const std::string masterPath = requireFile(folders.data, "kabmesta.dbf");
    std::map<std::string, size_t> perCode;
    {
        dbf::Table t = dbf::Table::open(linesPath, dbf::Access::ReadOnly);
        if (!t.hasField("c2")) throw ScriptError("La tabla t_x4 no tiene el campo c2");
        int c2 = t.fieldIndex("c2");
        t.forEach([&](const dbf::RowView& r) { ++perCode[core::rtrim(r.text(c2))]; });
    }
    std::vector<EstablishmentCount> out;
    {
        dbf::Table k = dbf::Table::open(masterPath, dbf::Access::ReadOnly);
        for (const char* c : {"estcests", "estdisa", "esttdscl"})
            if (!k.hasField(c)) throw ScriptError(std::string("La tabla kabmesta no tiene el campo ") + c);
        int code = k.fieldIndex("estcests"), disa = k.fieldIndex("estdisa"), name = k.fieldIndex("esttdscl");
        std::unordered_set<std::string> seen;
        k.forEach([&](const dbf::RowView& r) {
            std::string estcests = core::rtrim(r.text(code));
            // The prefix test comes first: a code that passes has at least two characters, so
            // substr(2) is valid, and "0000001234" is looked up as "00001234", the form of c2. A
            // repeated master code is passed over, or its count would be listed twice.
            if (!estcests.starts_with("00") || !seen.insert(estcests).second) return;
            auto it = perCode.find(estcests.substr(2));
            // Establishments without lines are left out, and a line code that the master lacks
            // does not appear in the result either.
            if (it == perCode.end()) return;
            out.push_back({core::rtrim(r.text(disa)), it->first, core::rtrim(r.text(name)), it->second});
        });
    }
    std::sort(out.begin(), out.end(), [](const EstablishmentCount& a, const EstablishmentCount& b) {
        return std::tie(a.estdisa, a.c2) < std::tie(b.estdisa, b.c2);
    });
    const std::vector<std::string> columns = {"estdisa", "c2", "esttdscl", "nro"};
    const auto schema = std::make_shared<const dbf::Schema>(
        std::vector<dbf::Field>{dbf::Field::character("estdisa", 50), dbf::Field::character("c2", 8),
                                dbf::Field::character("esttdscl", 80), dbf::Field::numeric("nro", 10)},
        dbf::CodePage::Windows1252);
    std::vector<dbf::Record> rows;
    for (const EstablishmentCount& c : out) {
        dbf::Record r(schema);
        r["estdisa"] = c.estdisa;
        r["c2"] = c.c2;
        r["esttdscl"] = c.esttdscl;
        r["nro"] = static_cast<double>(c.nro);
        rows.push_back(std::move(r));
    }
    core::writeRecordsXls(outputFile(folders.tramaEgr, kOutpatientCountFile), columns, rows);
    return out;
}

}  // namespace exchange

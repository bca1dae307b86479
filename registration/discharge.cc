/*
 * Converts a discharge between its typed record, a table row and the text values a look-up hands
 * over. One walk over the column names and members serves the conversions, with overloads of get
 * and put chosen by each member's C++ type. The buffer's naming rules sit on top: a variable name
 * is turned into a column, the column's kind decides how the text is read, and the result goes in
 * through setColumn.
 */
#include "registration/discharge.h"

#include <cctype>

#include "core/dates.h"
#include "core/text.h"

namespace registration {
namespace {

// Every column with its member, in insert order; the one list all conversions use.
template <class R, class F>
void eachColumn(R& r, F&& f) {
    // The order of these calls is the order egresosColumns returns, so moving one moves the column
    // for whoever relies on that list.
    f("renipress", r.renipress);
    f("e_ubig", r.e_ubig);
    f("e_cdpto", r.e_cdpto);
    f("e_cprov", r.e_cprov);
    f("e_cdist", r.e_cdist);
    f("cod_disa", r.cod_disa);
    f("cod_red", r.cod_red);
    f("cod_mred", r.cod_mred);
    f("numhc", r.numhc);
    f("nomb", r.nomb);
    f("apell", r.apell);
    f("doc_iden", r.doc_iden);
    f("etnia", r.etnia);
    f("sexo", r.sexo);
    f("edad", r.edad);
    f("tipoedad", r.tipoedad);
    f("ubigeo", r.ubigeo);
    f("cdpto", r.cdpto);
    f("cprov", r.cprov);
    f("cdist", r.cdist);
    f("fecing", r.fecing);
    f("fecegr", r.fecegr);
    f("totalest", r.totalest);
    f("ups", r.ups);
    f("condicion", r.condicion);
    f("financia", r.financia);
    // Array members are spread over numbered columns, one below the number: coddiag2 is
    // coddiag[1].
    f("coddiag1", r.coddiag[0]);
    f("coddiag2", r.coddiag[1]);
    f("coddiag3", r.coddiag[2]);
    f("coddiag4", r.coddiag[3]);
    f("cemorb1", r.cemorb[0]);
    f("cemorb2", r.cemorb[1]);
    f("codcpt1", r.codcpt[0]);
    f("codcpt2", r.codcpt[1]);
    f("codcpt3", r.codcpt[2]);
    f("codcpt4", r.codcpt[3]);
    f("estadio", r.estadio);
    f("valor_t", r.valor_t);
    f("valor_n", r.valor_n);
    f("valor_m", r.valor_m);
    f("tratamien", r.tratamien);
    f("prof_parto", r.prof_parto);
    f("fecparto", r.fecparto);
    f("rnvivo", r.rnvivo);
    f("rnmuerto", r.rnmuerto);
    f("codpsal", r.codpsal);
    f("fechareg", r.fechareg);
    f("estado", r.estado);
}

dbf::Value get(const std::string& s) { return dbf::Value(s); }
dbf::Value get(double d) { return dbf::Value(d); }
dbf::Value get(const dbf::Date& d) { return dbf::Value(d); }
dbf::Value get(const dbf::DateTime& t) { return dbf::Value(t); }

// A value that is not text empties the member instead of being converted.
void put(std::string& s, const dbf::Value& v) { s = v.isText() ? v.text() : std::string(); }
void put(double& d, const dbf::Value& v) { d = v.number(); }
// A date-time is accepted for a date column and loses its hour.
void put(dbf::Date& d, const dbf::Value& v) { d = v.isDateTime() ? v.dateTime().date : v.date(); }
void put(dbf::DateTime& t, const dbf::Value& v) { t = v.dateTime(); }

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters for accented bytes, which may be negative as char and are
    // then outside what tolower accepts.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

const std::vector<std::string>& egresosColumns() {
    // Built once, at the first call, by walking a throwaway record of which only the names are
    // used.
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> v;
        DischargeRecord r;
        eachColumn(r, [&](const char* name, auto&) { v.push_back(name); });
        return v;
    }();
    return cols;
}

std::optional<dbf::Value> columnValue(const DischargeRecord& r, std::string_view column) {
    std::optional<dbf::Value> out;
    eachColumn(r, [&](const char* name, const auto& m) {
        if (!out && dbf::sameName(name, column)) out = get(m);
    });
    return out;
}

bool setColumn(DischargeRecord& r, std::string_view column, const dbf::Value& v) {
    bool done = false;
    eachColumn(r, [&](const char* name, auto& m) {
        // True means the name was found, not that the value had the right kind: a number given for
        // a text column leaves it empty and still returns true.
        if (!done && dbf::sameName(name, column)) {
            put(m, v);
            done = true;
        }
    });
    return done;
}

dbf::Record toRow(const DischargeRecord& r, const dbf::Table& table) {
    dbf::Record row = table.blankRecord();
    eachColumn(r, [&](const char* name, const auto& m) {
        // Columns the table lacks are skipped, and columns only the table has keep the value of
        // its blank record.
        if (row.has(name)) row[name] = get(m);
    });
    return row;
}

DischargeRecord fromRow(const dbf::Record& row) {
    DischargeRecord r;
    eachColumn(r, [&](const char* name, auto& m) {
        if (row.has(name)) put(m, row[name]);
    });
    return r;
}

std::string DischargeBuffer::variableOf(std::string_view column) {
    std::string c = lowerAscii(column);
    // The irregular names come first, because the prefix rule at the end would turn `estado` into
    // "nestado" and `tipoedad` into "ctipoedad".
    if (c == "renipress") return "cRenipress";
    if (c == "tipoedad") return "ctedad";
    if (c == "fecparto") return "dfecpar";
    if (c == "estado") return "n_estado";
    if (c == "fechareg") return "";
    if (c == "pf_codpsal") return "cpf_codpsal";
    // A blank record is enough, since only the kind of the value picks the prefix: `edad` is a
    // number and gives "nedad", `fecing` a date and gives "dfecing".
    std::optional<dbf::Value> v = columnValue(DischargeRecord{}, c);
    if (!v) return "";
    return (v->isText() ? "c" : v->isNumber() ? "n" : "d") + c;
}

std::string DischargeBuffer::columnOf(std::string_view variable) {
    std::string v = lowerAscii(variable);
    if (v == "cpf_codpsal") return "pf_codpsal";
    // The inverse is found by trying each column's variable. The test for an empty name is needed
    // because `fechareg` has "" as its variable and would otherwise match it.
    for (const std::string& c : egresosColumns())
        if (lowerAscii(variableOf(c)) == v && !v.empty()) return c;
    return "";
}

bool DischargeBuffer::set(std::string_view variable, const std::string& text) {
    std::string column = columnOf(variable);
    if (column.empty()) return false;
    if (column == "pf_codpsal") {
        cpf_codpsal = text;
        return true;
    }
    // The value is present here, since columnOf returned a name from the same column list; only
    // its kind is used.
    dbf::Value kind = *columnValue(rec, column);
    if (kind.isText()) return setColumn(rec, column, dbf::Value(text));
    if (kind.isNumber()) {
        // Blank text counts as 0, while text that is no number returns false and leaves the record
        // as it was.
        std::optional<double> n = core::isBlank(text) ? std::optional<double>(0.0) : core::parseNumber(core::trim(text));
        return n && setColumn(rec, column, dbf::Value(*n));
    }
    std::optional<dbf::Date> d = core::parseDate(text);
    return d && setColumn(rec, column, dbf::Value(*d));
}

void DischargeBuffer::clearForNew(const dbf::Date& today) {
    double keep = rec.estado;
    rec = DischargeRecord{};
    rec.estado = keep;
    rec.fecing = rec.fecegr = rec.fecparto = today;
}

}  // namespace registration

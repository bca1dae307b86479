/*
 * Loads the catalogue tables of a data folder into lists in memory from which demo records are
 * drawn. A small reader opens each table read-only and passes its rows to a callback, which
 * filters them and copies out the codes it keeps. Two loaders share it, one for the wider set of
 * catalogues and one for outpatient attentions. Each first builds a lookup from one table and then
 * uses it while reading another, so those reads must stay in order. Age limits are converted to
 * hours, so that limits and patients given in different units can be compared.
 */
#include "tools/demo/catalog.h"

#include <charconv>
#include <map>
#include <optional>
#include <cstdlib>
#include <stdexcept>

#include "dbf/files.h"
#include "dbf/table.h"

namespace demo::detail {
namespace {

// An establishment is eligible when its category equals one of these exactly.
const char* const kCategories[] = {"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E"};

// Character columns in a DBF file are padded with blanks to their width, which would upset the
// length tests and comparisons below.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Reads the live rows of one catalogue; columns are asked for by name, and a column
// the table lacks reads as empty.
class Reader {
public:
    // The table sits in an optional because it can be opened only after the file has been found. A
    // missing file throws, so a loader needs each table it names.
    Reader(const std::string& dataDir, const std::string& name) {
        auto path = dbf::findNoCase(dataDir + "/" + name + ".dbf");
        if (!path) throw std::runtime_error("No existe la tabla " + name + ".dbf en " + dataDir);
        table_.emplace(dbf::Table::open(*path, dbf::Access::ReadOnly));
    }
    int column(const std::string& name) const { return table_->fieldIndex(name); }
    // The row passed to the callback refers to the current view and to this reader. Copy out what
    // is needed and do not keep the row.
    template <class Fn> void rows(Fn fn) {
        table_->forEach([&](const dbf::RowView& r) { fn(Row{r, *this}); });
    }

    struct Row {
        const dbf::RowView& view;
        const Reader& reader;
        std::string text(const std::string& name) const {
            int i = reader.column(name);
            return i < 0 ? std::string() : rtrim(view.text(i));
        }
        // Some installations keep a numeric state as text; both read the same.
        double number(const std::string& name) const {
            int i = reader.column(name);
            if (i < 0) return 0;
            // Text that does not start with a number reads as 0, the same as a missing column.
            if (view.schema().fields()[i].type == dbf::FieldType::Character) return std::atof(view.text(i).c_str());
            return view.number(i);
        }
        dbf::Date date(const std::string& name) const {
            int i = reader.column(name);
            return i < 0 ? dbf::Date{} : view.date(i);
        }
    };

private:
    std::optional<dbf::Table> table_;
};

// The number an age text begins with, blanks before it ignored; 0 without one.
double leadingNumber(const std::string& s) {
    // "  12a" gives 12, as trailing text is ignored, and "abc" gives 0.
    size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    return ec == std::errc() ? v : 0;
}

// The lower and upper limits may use different units. From 28 days (type 3) to 5 years (type 1)
// becomes 672 to 43830 hours. When Te_min is blank, no age limit is set, whatever the other
// columns hold.
Limits limits(const Reader::Row& r) {
    Limits l;
    l.sexo = r.text("sexo");
    if (!r.text("Te_min").empty()) {
        l.hasAge = true;
        l.lowHours = ageHours(r.text("Te_min"), leadingNumber(r.text("E_min")));
        l.highHours = ageHours(r.text("Te_max"), leadingNumber(r.text("E_max")));
    }
    return l;
}

}  // namespace

// Types 1 to 4 are years, months, days and hours. A month is 365.25 / 12 = 30.4375 days, so 12
// months equal 1 year exactly. Any other type gives 0.
double ageHours(const std::string& type, double value) {
    if (type == "1") return value * 365.25 * 24;
    if (type == "2") return value * 30.4375 * 24;
    if (type == "3") return value * 24;
    if (type == "4") return value;
    return 0;
}

// A blank sex in the limits admits both. The sex is tested first, so age type "9" skips the age
// test but not that one. Both ends are included: with a maximum of 5 years, a patient of 5 years
// (43830 hours) passes and one of 61 months (44560.5) does not.
bool Limits::admits(const std::string& patientSex, const std::string& ageType, int age) const {
    if (!sexo.empty() && sexo != patientSex) return false;
    if (ageType == "9" || !hasAge) return true;
    double h = ageHours(ageType, age);
    return h >= lowHours && h <= highHours;
}

Catalogues loadCatalogues(const std::string& dataDir, const dbf::Date& today) {
    Catalogues c;

    // Keyed by establishment code. The first list holds the staff whose code ends in 01; the
    // second holds these and those ending in 05 or 06.
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> staffByEstab;
    Reader(dataDir, "medicos").rows([&](const Reader::Row& r) {
        std::string code = r.text("codpsal");
        dbf::Date left = r.date("fecha_baja");
        // The length of 11 makes substr(9) the last two characters. A leaving date of today or
        // earlier drops the person, while a later one does not.
        if (code.size() != 11 || (!left.empty() && left <= today)) return;
        std::string college = code.substr(9);
        if (college != "01" && college != "05" && college != "06") return;
        auto& lists = staffByEstab[r.text("cod_2000")];
        if (college == "01") lists.first.push_back(code);
        lists.second.push_back(code);
    });

    // Needs staffByEstab to be complete. Each code that is not blank goes into allEstablishments,
    // before the stricter tests for establishments.
    Reader(dataDir, "kabmesta").rows([&](const Reader::Row& r) {
        std::string code = r.text("estcests");
        if (code.empty()) return;
        c.allEstablishments.push_back(code);
        std::string cat = r.text("estccat");
        bool eligible = false;
        for (const char* k : kCategories) eligible = eligible || cat == k;
        auto staff = staffByEstab.find(code);
        // An entry in the map means at least one person of the three kinds, so the list of those
        // ending in 01 can still be empty.
        if (!eligible || staff == staffByEstab.end() || r.text("estcdisa").empty()) return;
        Establishment e{code, r.text("estcdpto"), r.text("estcprov"), r.text("estcdist"),
                        r.text("estcdisa"), r.text("estcred"), r.text("estcmicred"),
                        staff->second.first, staff->second.second};
        if (e.dpto.size() == 2 && e.prov.size() == 2 && e.dist.size() == 2) c.establishments.push_back(std::move(e));
    });

    Reader(dataDir, "dist").rows([&](const Reader::Row& r) {
        District d{r.text("ubigeo"), r.text("cod_dpto"), r.text("cod_prov"), r.text("cod_dist")};
        // The parts must join up to the whole code: "150101" needs "15", "01" and "01". Other rows
        // are dropped.
        if (d.ubigeo.size() == 6 && d.ubigeo == d.dpto + d.prov + d.dist) c.districts.push_back(std::move(d));
    });

    // Without a state column, each code that is not blank is taken. With one, its text must equal
    // the active value.
    auto codes = [&](const std::string& table, const std::string& column, std::vector<std::string>& out,
                     const std::string& stateColumn = "", const std::string& active = "") {
        Reader(dataDir, table).rows([&](const Reader::Row& r) {
            std::string code = r.text(column);
            if (code.empty() || (!stateColumn.empty() && r.text(stateColumn) != active)) return;
            out.push_back(code);
        });
    };
    codes("etnias", "codetni", c.ethnicities);
    codes("tipodoc", "cod_doc", c.docTypes);
    codes("cond_egre", "cod_cond", c.conditions);
    codes("motivos", "ma_codigo", c.motives, "ma_estado", "1");
    codes("destinos", "de_codigo", c.destinations, "de_estado", "1");
    codes("prioridad", "prioridad", c.priorities);
    codes("form_ing", "form_ing", c.arrivals);
    codes("gprofparto", "gpfcod", c.deliveryGroups, "estado", "1");
    // Read apart from the helper above because the state is compared as a number here, not as
    // text.
    Reader(dataDir, "financia").rows([&](const Reader::Row& r) {
        if (r.number("estado") == 1 && !r.text("financia").empty()) c.financiers.push_back(r.text("financia"));
    });

    // Codes are grouped by grupo and repeats stay: C501 and C509 both add C50, so a code with more
    // subdivisions appears more often in the list.
    Reader(dataDir, "oncologico").rows([&](const Reader::Row& r) {
        std::string code = r.text("codigo");
        if (r.text("estado") != "A" || code.empty()) return;
        // The record keeps the first three characters of the code.
        c.oncology[r.text("grupo")].push_back(rtrim(code.substr(0, 3)));
    });

    Reader(dataDir, "cie10").rows([&](const Reader::Row& r) {
        std::string code = r.text("codigo");
        if (r.text("estado") != "A" || code.empty()) return;
        std::string kind = r.text("tcie");
        // A kind other than 1, 2 or 3 has no list, and the row is dropped.
        std::vector<Code>* pool = kind == "1" ? &c.diagnoses : kind == "2" ? &c.externalCauses
                                : kind == "3" ? &c.procedures : nullptr;
        if (pool) pool->push_back({code, limits(r)});
    });

    Reader(dataDir, "ups").rows([&](const Reader::Row& r) {
        std::string code = r.text("codups");
        if (r.number("estado") != 1 || code.size() != 6) return;
        // The first two digits choose the list: 24 and 25 go to hospital services, 23 to emergency
        // services, and other heads are left out.
        std::string head = code.substr(0, 2);
        if (head == "24" || head == "25") c.hospitalServices.push_back({code, limits(r)});
        else if (head == "23") c.emergencyServices.push_back({code, limits(r)});
    });
    return c;
}

AttentionCatalogues loadAttentionCatalogues(const std::string& dataDir) {
    AttentionCatalogues c;
    // A QOR code is the master's code without its leading zero.
    std::map<std::string, std::string> master;
    // Maps the nine characters after the zero to the full code: "012345678" leads to "0012345678".
    // If a code repeats, try_emplace keeps the first.
    Reader(dataDir, "kabmesta").rows([&](const Reader::Row& r) {
        std::string code = r.text("estcests");
        if (code.size() == 10 && code[0] == '0') master.try_emplace(code.substr(1), code);
    });
    Reader(dataDir, "establec").rows([&](const Reader::Row& r) {
        std::string code = r.text("cod_estab");
        if (code.empty()) return;
        auto m = master.find(code);
        // An establishment with no match in the master is kept, with an empty text as its master
        // code.
        c.establishments.push_back({code, m == master.end() ? std::string() : m->second});
    });
    auto codes = [&](const std::string& table, const std::string& column, std::vector<std::string>& out) {
        Reader(dataDir, table).rows([&](const Reader::Row& r) {
            if (std::string code = r.text(column); !code.empty()) out.push_back(code);
        });
    };
    codes("tablaups", "cod_servsa", c.services);
    codes("tabetnia", "cod_etni", c.ethnicities);
    Reader(dataDir, "financia").rows([&](const Reader::Row& r) {
        if (r.number("estado") == 1 && !r.text("financia").empty()) c.financiers.push_back(r.text("financia"));
    });
    Reader(dataDir, "mstrpers").rows([&](const Reader::Row& r) {
        // The cast to long drops the decimals, since to_string on a double would write
        // "1234.000000". Blank and zero posts are skipped. generateAttentions turns the text back
        // into a number.
        if (double post = r.number("plaza"); post > 0) c.posts.push_back(std::to_string(static_cast<long>(post)));
    });
    // Takes active codes of kind 1, without the age and sex limits that loadCatalogues keeps
    // beside them.
    Reader(dataDir, "cie10").rows([&](const Reader::Row& r) {
        if (r.text("estado") == "A" && r.text("tcie") == "1" && !r.text("codigo").empty())
            c.diagnoses.push_back(r.text("codigo"));
    });
    return c;
}

}  // namespace demo::detail

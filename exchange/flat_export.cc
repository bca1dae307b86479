/*
 * Turns the discharge or emergency records of a date range into one flat table, with codes set
 * beside their catalogue descriptions, saved as R_PLANO in dBase or workbook form. Static
 * definitions name the columns and look-ups of each kind; FlatPass binds them to the positions in
 * the opened table and its catalogues. The export counts the matching rows first, which also fixes
 * the stored row where later passes stop, and then writes them. Cells are filled on the scan's
 * threads and handed to the writer in table order, so the writers themselves need no locking.
 */
#include "exchange/flat_export.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>

#include "core/dates.h"
#include "core/desktop_opener.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/text.h"
#include "dbf/codepage.h"
#include "dbf/files.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "dbf/temp_files.h"
#include "exchange/catalog.h"
#include "exchange/columns.h"
#include "workbook/row_block.h"
#include "workbook/workbook.h"

namespace exchange {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kDataSheet = "R_PLANO";

// ---- What the files hold -------------------------------------------------------------

// The catalogues the descriptions come from, each read once, by its key columns.
enum Cat { EST, DOC, ETN, TED, DPTO, PROV, DIST_UBIGEO, DIST, UPS, COND, FIN, ONC, GPP, MED, COL, CIE, MOT, PRI, FORM,
           kCatalogs };

// Key columns are listed in the order in which a Join gives its parts, and the two must agree in
// number and order. A description column can show only what is listed in `values`.
struct CatalogDef {
    const char* table;
    std::vector<std::string> key;
    std::vector<std::string> values;
};

// The array is indexed by Cat, so its entries must stand in the order of the enum; inserting in
// one place alone shifts the later catalogues. The table `dist` appears twice because it is looked
// up both by its whole `ubigeo` and by three separate codes.
const CatalogDef& catalogDef(Cat c) {
    static const CatalogDef defs[kCatalogs] = {
        {"kabmesta", {"estcests"},
         {"esttdscl", "estdpto", "estprov", "estdist", "estdisa", "estred", "estmred", "esttipest", "estccat"}},
        {"tipodoc", {"cod_doc"}, {"des_doc"}},
        {"etnias", {"codetni"}, {"desetni"}},
        {"tipoedad", {"ed_codigo"}, {"ed_descrip"}},
        {"dpto", {"cod_dpto"}, {"desc_dpto"}},
        {"prov", {"cod_dpto", "cod_prov"}, {"desc_prov"}},
        {"dist", {"ubigeo"}, {"desc_dist"}},
        {"dist", {"cod_dpto", "cod_prov", "cod_dist"}, {"desc_dist"}},
        {"ups", {"codups"}, {"desupsesp", "desups"}},
        {"cond_egre", {"cod_cond"}, {"des_cond"}},
        {"financia", {"financia"}, {"desfina"}},
        {"oncologico", {"grupo", "codigo"}, {"descrip"}},
        {"gprofparto", {"gpfcod"}, {"gpfdes"}},
        {"medicos", {"codpsal", "cod_2000"}, {"nombre"}},
        {"colegios", {"cod_col"}, {"des_col"}},
        {"cie10", {"codigo"}, {"descrip"}},
        {"motivos", {"ma_codigo"}, {"ma_descrip"}},
        {"prioridad", {"prioridad"}, {"des_pri"}},
        {"form_ing", {"form_ing"}, {"des_form"}},
    };
    return defs[c];
}

// One part of a look-up key, taken from the record's fields.
struct Part {
    // Whole keeps the stored padding, while the two trimmed picks work on the text without its
    // outer blanks. Slice counts from the start of the stored field, padding included. Constant
    // reads no field at all.
    enum class Pick { Whole, FirstOfTrimmed, Slice, LastTwoOfTrimmed, Constant } pick = Pick::Whole;
    std::vector<std::string> fields;   // Whole: these fields one after another
    size_t from = 0, length = 0;       // Slice
    const char* constant = nullptr;
};

// These helpers rely on the member order of Part: reordering its members would change what the
// brace lists set.
Part f(const char* field) { return {Part::Pick::Whole, {field}}; }
Part joined(std::vector<std::string> fields) { return {Part::Pick::Whole, std::move(fields)}; }
Part first(const char* field) { return {Part::Pick::FirstOfTrimmed, {field}}; }
// For a stored "150132", from 2 and length 2 give "01".
Part slice(const char* field, size_t from, size_t length) { return {Part::Pick::Slice, {field}, from, length}; }
Part lastTwo(const char* field) { return {Part::Pick::LastTwoOfTrimmed, {field}}; }
Part lit(const char* text) { return {Part::Pick::Constant, {}, 0, 0, text}; }

// A look-up of a record: a catalogue found on key parts (a left join).
struct Join {
    // Description columns refer to a look-up by this name, and the first match is taken, so it has
    // to be unique within a kind.
    std::string name;
    Cat cat;
    std::vector<Part> parts;
};

struct Column {
    // Field copies a stored value with its type. Desc takes a text found through a Join, and Sex
    // and Observ turn a code into a fixed word.
    enum class Src { Field, Desc, Sex, Observ } src;
    const char* name;
    const char* field;   // Field, Sex, Observ: the record's field; Desc: the catalogue's
    const char* join = nullptr;
};

Column fld(const char* name, const char* field) { return {Column::Src::Field, name, field}; }
// The arguments come in reading order (output name, look-up, catalogue column), but the catalogue
// column is stored in `field` and the look-up in `join`, which is last in the struct.
Column desc(const char* name, const char* join, const char* value) { return {Column::Src::Desc, name, value, join}; }
Column sex(const char* name, const char* field) { return {Column::Src::Sex, name, field}; }
Column observ(const char* name, const char* field) { return {Column::Src::Observ, name, field}; }

// Columns stand in output order, which headings, cells and table fields share by index. The order
// of the joins is free, since columns find them by name.
struct KindDef {
    const std::string* table;
    std::vector<Join> joins;
    std::vector<Column> columns;
};

// The establishment's columns, the same in both kinds.
std::vector<Column> establishmentColumns() {
    return {fld("cod_eess", "renipress"),  desc("eess", "est", "esttdscl"),     fld("e_ubigeo", "e_ubig"),
            desc("e_dpto", "est", "estdpto"), desc("e_prov", "est", "estprov"),  desc("e_dist", "est", "estdist"),
            fld("e_cod_disa", "cod_disa"), desc("e_disa", "est", "estdisa"),     fld("e_cod_red", "cod_red"),
            desc("e_red", "est", "estred"), fld("e_cod_mred", "cod_mred"),       desc("e_mred", "est", "estmred"),
            desc("tip_eess", "est", "esttipest"), desc("cat_eess", "est", "estccat"), fld("nro_hc", "numhc"),
            fld("nombre", "nomb"),         fld("apellido", "apell")};
}

// Each look-up is named after the record field that holds its code, so a description column for
// `coddiag1` names "coddiag1" as its join.
std::vector<Join> cie10Joins(const std::vector<std::string>& codes) {
    std::vector<Join> j;
    for (const std::string& c : codes) j.push_back({c, CIE, {f(c.c_str())}});
    return j;
}

// Built at the first call and kept for the life of the program; FlatPass holds a reference into
// it. The establishment's columns come first and the discharge's own are appended.
const KindDef& dischargeDef() {
    static const KindDef def = [] {
        KindDef d{&table::egresos, {}, establishmentColumns()};
        // The parts follow the key order of the catalogue named beside them. The `oncologico`
        // table holds several groups of codes, so its look-ups put a constant before the field:
        // "E" with `estadio`, "T" with `valor_t`. A professional is found by code and
        // establishment together, and the college by the last two characters of the professional's
        // code.
        d.joins = {{"est", EST, {f("renipress")}},
                   {"doc", DOC, {first("doc_iden")}},
                   {"etn", ETN, {f("etnia")}},
                   {"ted", TED, {f("tipoedad")}},
                   {"dpto", DPTO, {f("cdpto")}},
                   {"prov", PROV, {f("cdpto"), f("cprov")}},
                   {"dist", DIST_UBIGEO, {joined({"cdpto", "cprov", "cdist"})}},
                   {"ups", UPS, {f("ups")}},
                   {"cond", COND, {f("condicion")}},
                   {"fin", FIN, {f("financia")}},
                   {"oncE", ONC, {lit("E"), f("estadio")}},
                   {"oncT", ONC, {lit("T"), f("valor_t")}},
                   {"oncN", ONC, {lit("N"), f("valor_n")}},
                   {"oncM", ONC, {lit("M"), f("valor_m")}},
                   {"oncTO", ONC, {lit("TO"), f("tratamien")}},
                   {"gpp", GPP, {f("prof_parto")}},
                   {"med", MED, {f("codpsal"), f("renipress")}},
                   {"col", COL, {lastTwo("codpsal")}}};
        for (Join& j : cie10Joins(kDischargeCodes)) d.joins.push_back(std::move(j));
        // The output names on the left become headings and, shortened where needed, dBase field
        // names. A code column and its description are separate entries, so moving or dropping one
        // leaves the other in place.
        const std::vector<Column> rest = {
            desc("tip_doc", "doc", "des_doc"), fld("documento", "doc_iden"), fld("cod_etnia", "etnia"),
            desc("etnia", "etn", "desetni"), fld("cod_sexo", "sexo"), sex("sexo", "sexo"), fld("edad", "edad"),
            fld("cod_t_edad", "tipoedad"), desc("t_edad", "ted", "ed_descrip"), fld("pac_ubigeo", "ubigeo"),
            desc("pac_dpto", "dpto", "desc_dpto"), desc("pac_prov", "prov", "desc_prov"),
            desc("pac_dist", "dist", "desc_dist"), fld("f_ingreso", "fecing"), fld("f_egreso", "fecegr"),
            fld("estancia", "totalest"), fld("cod_ups", "ups"), desc("ups", "ups", "desupsesp"),
            fld("cod_cond_egre", "condicion"), desc("condicion_egre", "cond", "des_cond"),
            fld("cod_financia", "financia"), desc("financia", "fin", "desfina"), fld("cod_estadio", "estadio"),
            desc("estadio", "oncE", "descrip"), fld("cod_t", "valor_t"), desc("valor_t", "oncT", "descrip"),
            fld("cod_n", "valor_n"), desc("valor_n", "oncN", "descrip"), fld("cod_m", "valor_m"),
            desc("valor_m", "oncM", "descrip"), fld("cod_tratam", "tratamien"),
            desc("tratamiento", "oncTO", "descrip"), fld("g_prof_parto", "prof_parto"),
            desc("grp_prof_parto", "gpp", "gpfdes"), fld("f_parto", "fecparto"), fld("rn_vivo", "rnvivo"),
            fld("rn_muerto", "rnmuerto"), fld("cod_medico", "codpsal"), desc("medico", "med", "nombre"),
            desc("colegio_gprof", "col", "des_col"), fld("diag1", "coddiag1"), fld("diag2", "coddiag2"),
            fld("diag3", "coddiag3"), fld("diag4", "coddiag4"), fld("causa_ext1", "cemorb1"),
            fld("causa_ext2", "cemorb2"), fld("cpt1", "codcpt1"), fld("cpt2", "codcpt2"), fld("cpt3", "codcpt3"),
            fld("cpt4", "codcpt4"), desc("diag1_des", "coddiag1", "descrip"), desc("diag2_des", "coddiag2", "descrip"),
            desc("diag3_des", "coddiag3", "descrip"), desc("diag4_des", "coddiag4", "descrip"),
            desc("causa_ext1_des", "cemorb1", "descrip"), desc("causa_ext2_des", "cemorb2", "descrip"),
            desc("cpt1_des", "codcpt1", "descrip"), desc("cpt2_des", "codcpt2", "descrip"),
            desc("cpt3_des", "codcpt3", "descrip"), desc("cpt4_des", "codcpt4", "descrip")};
        d.columns.insert(d.columns.end(), rest.begin(), rest.end());
        return d;
    }();
    return def;
}

// The three district look-ups of a six-character district code.
void districtJoins(std::vector<Join>& j, const std::string& prefix, const char* field) {
    // A code "150132" looks up the department by "15", the province by "15" and "01", and the
    // district by "15", "01" and "32". The prefix keeps the three names apart when several
    // district fields of one record are joined.
    j.push_back({prefix + "dpto", DPTO, {slice(field, 0, 2)}});
    j.push_back({prefix + "prov", PROV, {slice(field, 0, 2), slice(field, 2, 2)}});
    j.push_back({prefix + "dist", DIST, {slice(field, 0, 2), slice(field, 2, 2), slice(field, 4, 2)}});
}

// Follows the same pattern as the discharges: built once, establishment columns first. An
// emergency carries three district codes, so the district look-ups are added three times under the
// prefixes "res_", "pro_" and "ocu_".
const KindDef& emergencyDef() {
    static const KindDef def = [] {
        KindDef d{&table::emergencias, {}, establishmentColumns()};
        d.joins = {{"est", EST, {f("renipress")}},
                   {"doc", DOC, {first("doc_iden")}},
                   {"etn", ETN, {f("etnia")}},
                   {"fin", FIN, {f("financia")}},
                   {"ted", TED, {f("tipoedad")}}};
        districtJoins(d.joins, "res_", "ubig_resha");
        districtJoins(d.joins, "pro_", "ubig_proce");
        districtJoins(d.joins, "ocu_", "sitocurren");
        // `omed` and `med` search the same catalogue from two different professional fields, so
        // both names can appear in one row.
        const std::vector<Join> more = {{"mot", MOT, {f("motaten")}},
                                        {"ups", UPS, {f("ups")}},
                                        {"cond", COND, {f("condicion")}},
                                        {"omed", MED, {f("ocodpsal"), f("renipress")}},
                                        {"pri", PRI, {f("prioridad")}},
                                        {"form", FORM, {f("form_ing")}},
                                        {"med", MED, {f("codpsal"), f("renipress")}},
                                        {"col", COL, {lastTwo("codpsal")}}};
        d.joins.insert(d.joins.end(), more.begin(), more.end());
        for (Join& j : cie10Joins({"coddiag1", "coddiag2", "coddiag3", "coddiag4", "codcpt1", "codcpt2", "codcpt3",
                                   "codcpt4", "ocoddiag1", "ocoddiag2"}))
            d.joins.push_back(std::move(j));
        // One look-up can feed several columns: `ups` gives `desupsesp` to the column "ups" and
        // `desups` to "des_serv", both found with the record's `ups` code.
        const std::vector<Column> rest = {
            fld("direccion", "direcc"), desc("tip_doc", "doc", "des_doc"), fld("documento", "doc_iden"),
            fld("cod_etnia", "etnia"), desc("etnia", "etn", "desetni"), fld("cod_financia", "financia"),
            desc("financia", "fin", "desfina"), fld("cod_sexo", "sexo"), sex("sexo", "sexo"), fld("edad", "edad"),
            fld("cod_t_edad", "tipoedad"), desc("t_edad", "ted", "ed_descrip"), fld("pac_resha", "ubig_resha"),
            desc("pac_rhdpto", "res_dpto", "desc_dpto"), desc("pac_rhprov", "res_prov", "desc_prov"),
            desc("pac_rhdist", "res_dist", "desc_dist"), fld("pac_proce", "ubig_proce"),
            desc("pac_dpto", "pro_dpto", "desc_dpto"), desc("pac_prov", "pro_prov", "desc_prov"),
            desc("pac_dist", "pro_dist", "desc_dist"), fld("acomp", "acompana"), fld("acomp_doc", "adoc_iden"),
            fld("cod_mot_aten", "motaten"), desc("mot_aten", "mot", "ma_descrip"), fld("ocurren", "sitocurren"),
            desc("ocu_dpto", "ocu_dpto", "desc_dpto"), desc("ocu_prov", "ocu_prov", "desc_prov"),
            desc("ocu_dist", "ocu_dist", "desc_dist"), fld("cod_ups", "ups"), desc("ups", "ups", "desupsesp"),
            fld("f_aten", "fecate"), fld("h_aten", "horate"), fld("f_egreso", "fecegr"), fld("h_egreso", "horegr"),
            fld("estancia", "totalest"), fld("cod_cond_egre", "condicion"),
            desc("condicion_egre", "cond", "des_cond"), observ("observ", "observ"), fld("obs_fing", "ofecing"),
            fld("obs_hing", "ohoring"), fld("obs_fegr", "ofecegr"), fld("obs_hegr", "ohoregr"),
            fld("obs_cama", "ocama"), fld("obs_prof", "ocodpsal"), desc("obs_prof_nombre", "omed", "nombre"),
            fld("destino", "destino"), fld("des_estab", "des_eess"), desc("des_serv", "ups", "desups"),
            fld("cod_prio", "prioridad"), desc("prioridad", "pri", "des_pri"), fld("cod_f_ing", "form_ing"),
            desc("form_ing", "form", "des_form"), fld("cod_medico", "codpsal"), desc("medico", "med", "nombre"),
            desc("colegio_gprof", "col", "des_col"), fld("coddiag1", "coddiag1"), fld("tipdiag1", "tipdiag1"),
            fld("coddiag2", "coddiag2"), fld("tipdiag2", "tipdiag2"), fld("coddiag3", "coddiag3"),
            fld("tipdiag3", "tipdiag3"), fld("coddiag4", "coddiag4"), fld("tipdiag4", "tipdiag4"),
            fld("codcpt1", "codcpt1"), fld("codcpt2", "codcpt2"), fld("codcpt3", "codcpt3"), fld("codcpt4", "codcpt4"),
            fld("obs_diag1", "ocoddiag1"), fld("obs_diag2", "ocoddiag2"), desc("diag1_des", "coddiag1", "descrip"),
            desc("diag2_des", "coddiag2", "descrip"), desc("diag3_des", "coddiag3", "descrip"),
            desc("diag4_des", "coddiag4", "descrip"), desc("cpt1_des", "codcpt1", "descrip"),
            desc("cpt2_des", "codcpt2", "descrip"), desc("cpt3_des", "codcpt3", "descrip"),
            desc("cpt4_des", "codcpt4", "descrip"), desc("obs_diag1_des", "ocoddiag1", "descrip"),
            desc("obs_diag2_des", "ocoddiag2", "descrip")};
        d.columns.insert(d.columns.end(), rest.begin(), rest.end());
        return d;
    }();
    return def;
}

const KindDef& kindDef(FlatKind k) { return k == FlatKind::Discharges ? dischargeDef() : emergencyDef(); }

// The record's own texts (names, numbers, addresses): nearly every row has its own, so
// a workbook keeps them in their cells rather than in its shared strings.
bool ownText(std::string_view field) {
    // These are names of record fields, not output names: the heading "documento" is matched here
    // through its field `doc_iden`.
    for (const char* f : {"numhc", "nomb", "apell", "doc_iden", "direcc", "acompana", "adoc_iden", "ocama"})
        if (field == f) return true;
    return false;
}

// ---- Reading the records -------------------------------------------------------------

std::string_view rtrimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Bytes below 0x80 need no decoding, which lets fieldCell point at the stored bytes instead of
// making a copy.
bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The record table with its catalogues and the columns resolved against its layout.
class FlatPass {
public:
    // Opens the table and turns names into indexes once, so that filling a row needs no search by
    // name. `def_` is declared before `table_` because the table's name is read from it. A field
    // the table lacks ends the construction with an exception.
    FlatPass(const core::Context& ctx, FlatKind kind) : def_(kindDef(kind)), table_(openOwn(ctx, *def_.table)) {
        const dbf::Schema& s = *table_.schema();
        fecegr_ = fieldOf(col::fecegr);
        for (const Join& j : def_.joins) {
            // A catalogue is loaded at its first use and shared afterwards: the ten or so look-ups
            // of diagnosis and procedure codes read one copy of `cie10`.
            if (!catalogs_[j.cat]) {
                const CatalogDef& c = catalogDef(j.cat);
                catalogs_[j.cat] = std::make_unique<Catalog>(ctx, Catalog::Definition{c.table, c.key, c.values, {}, false});
            }
            BoundJoin b{catalogs_[j.cat].get(), {}};
            for (const Part& p : j.parts) {
                BoundPart bp{p, {}};
                // The indexes keep the order of the names, which is the order in which a joined
                // key is put together.
                for (const std::string& name : p.fields) bp.fields.push_back(fieldOf(name));
                b.parts.push_back(std::move(bp));
            }
            joins_.push_back(std::move(b));
        }
        for (const Column& c : def_.columns) {
            BoundColumn b{c.src, -1, 0, 0, {}};
            if (c.src == Column::Src::Desc) {
                // The name has to be among the kind's joins, because the position found is used as
                // an index straight away. `joins_` is filled in the order of `def_.joins`, so one
                // index serves both.
                auto it = std::find_if(def_.joins.begin(), def_.joins.end(),
                                       [&](const Join& j) { return j.name == c.join; });
                b.join = static_cast<size_t>(it - def_.joins.begin());
                b.value = joins_[b.join].catalog->valueIndex(c.field);
                // The column takes the width of the catalogue's field, with a minimum of one
                // character so that the output field has a size.
                dbf::Field out = dbf::Field::character(c.name, std::max(1, joins_[b.join].catalog->valueFields()[b.value].length));
                b.def = out;
            } else {
                b.field = fieldOf(c.field);
                if (c.src == Column::Src::Field) {
                    // Type and width follow the stored field, so the output adapts to the table's
                    // layout. The offset is cleared because it belongs to the source record and
                    // not to the output row.
                    b.def = s.fields()[b.field];
                    b.def.name = c.name;
                    b.def.offset = 0;
                } else {
                    // Nine characters hold "MASCULINO", the longer of the two words for sex; two
                    // hold "SI" or "NO".
                    b.def = dbf::Field::character(c.name, c.src == Column::Src::Sex ? 9 : 2);
                }
            }
            columns_.push_back(std::move(b));
        }
    }

    // Whether a column holds a record's own text (see ownText).
    std::vector<bool> ownTexts() const {
        std::vector<bool> out;
        // The source is tested as well as the name, because for a description column `field` names
        // a column of the catalogue, where repeated texts are worth sharing.
        for (const Column& c : def_.columns) out.push_back(c.src == Column::Src::Field && ownText(c.field));
        return out;
    }

    // The columns as the table R_PLANO.dbf defines them, under their file names.
    std::vector<dbf::Field> tableFields() const {
        std::vector<dbf::Field> out;
        std::vector<std::string> names;
        for (const BoundColumn& c : columns_) names.push_back(c.def.name);
        // The names are shortened together rather than one by one, since whether a short name is
        // free depends on the others.
        names = dbaseNames(names);
        for (size_t i = 0; i < columns_.size(); ++i) {
            out.push_back(columns_[i].def);
            out.back().name = names[i];
        }
        return dbf::dbase3Fields(out);
    }

    // Both ends belong to the range: from 1 to 31 March takes records of the 1st and of the 31st.
    // The date tested is `fecegr` for both kinds, and a record without it is left out.
    bool inRange(const dbf::RowView& r, const dbf::Date& from, const dbf::Date& to) const {
        const dbf::Date d = dateOf(r, fecegr_);
        return !d.empty() && !(d < from) && !(to < d);
    }

    // The rows in the range. The rows written afterwards are taken from the same stored
    // rows, so that what another program appends meanwhile cannot make them more.
    size_t count(const dbf::Date& from, const dbf::Date& to) {
        const dbf::Scan scan(table_);
        // Later passes compare record numbers with this row count, so count() has to run before
        // rows() or blocks() if the number it returns is to be their upper limit.
        last_ = scan.rows();
        const std::shared_ptr<const dbf::Schema>& schema = scan.schemaPtr();
        size_t n = 0;
        // The scan gives back several partial counts, which are added here on the calling thread,
        // so the counting needs no shared total.
        for (size_t part : scan.each<size_t>([&](size_t& in, const dbf::Row& row) {
                 in += inRange(dbf::RowView(schema, row.data(), row.recno()), from, to) ? 1 : 0;
             }))
            n += part;
        return n;
    }

    // The cells are filled on the scan's threads and given to fn here, in table order.
    size_t rows(const dbf::Date& from, const dbf::Date& to, const std::function<void(const std::vector<FlatCell>&)>& fn) {
        const size_t columns = columns_.size();
        // One vector is reused for successive rows, and the texts in its cells are views into the
        // batch or the catalogues. A callback that wants to keep a text must copy it before
        // returning.
        std::vector<FlatCell> cells(columns);
        // The work step is empty because the cells are already filled when it is called; only the
        // copying out remains, and that must happen in table order.
        return scanRows(from, to, [](Filled&) {}, [&](Filled& b) {
            for (size_t i = 0; i < b.taken; ++i) {
                std::copy_n(b.cells.begin() + static_cast<std::ptrdiff_t>(i * columns), columns, cells.begin());
                fn(cells);
            }
        });
    }

    // The same rows as blocks of a sheet's rows, each made on the scan's thread that filled
    // its cells (`own`: the columns kept in their cells) and given to `put` here in table
    // order with the number of rows it holds.
    size_t blocks(const dbf::Date& from, const dbf::Date& to, const std::vector<bool>& own,
                  const std::function<void(workbook::RowBlock&&, size_t)>& put) {
        const size_t columns = columns_.size();
        return scanRows(
            from, to,
            [&](Filled& b) {
                // If the batch has been through `put` before, its block was moved from; clearing
                // brings it back to a known empty state.
                b.block.clear();
                for (size_t i = 0; i < b.taken; ++i) {
                    const FlatCell* row = b.cells.data() + i * columns;
                    for (size_t c = 0; c < columns; ++c) {
                        const FlatCell& cell = row[c];
                        switch (cell.type) {
                        // Cells are added by order and not by column number, so an empty one must
                        // still be put in or the rest of the row would shift to the left.
                        case FlatCell::Type::Empty: b.block.blank(); break;
                        case FlatCell::Type::Text:
                            if (own[c]) b.block.inlineText(cell.text);
                            else b.block.text(cell.text);
                            break;
                        case FlatCell::Type::Number: b.block.number(cell.number); break;
                        case FlatCell::Type::Date:
                            // A day the sheet's calendar cannot hold stays as its text.
                            if (cell.date.year < 1900) b.block.text(core::formatDate(cell.date));
                            else b.block.date({cell.date.year, cell.date.month, cell.date.day});
                            break;
                        }
                    }
                    b.block.endRow();
                }
            },
            [&](Filled& b) { put(std::move(b.block), b.taken); });
    }

private:
    // What filling a row's cells works in, one per thread: the texts decoded for the
    // cells (a deque, so that a cell's view stays put), the catalogue rows found.
    struct Scratch {
        std::deque<std::string> decoded;
        // One entry per look-up, in the order of `joins_`; null where the catalogue has no such
        // key. The pointers lead into the catalogues, which live as long as the pass.
        std::vector<const std::vector<std::string>*> found;
        std::string keyPart;
    };

    struct Filled : dbf::RowBatch {
        std::vector<FlatCell> cells;   // the columns of each row taken, one row after another
        // Cells beyond `taken` rows may be left over from earlier use of the batch and must not be
        // read.
        size_t taken = 0;
        Scratch scratch;
        workbook::RowBlock block;
    };

    // The rows in the range, their cells filled on the scan's threads, where `work` then
    // gets the batch; `put` gets it here, in table order.
    template <class Work, class Put>
    size_t scanRows(const dbf::Date& from, const dbf::Date& to, Work&& work, Put&& put) {
        // Shared by rows() and blocks(). The first function runs on the scan's threads and touches
        // only its own batch, while the second runs on the caller's thread; that is why the total
        // `n` is added up there without a lock.
        const std::shared_ptr<const dbf::Schema>& schema = table_.schema();
        const size_t columns = columns_.size();
        size_t n = 0;
        dbf::Scan(table_).batches<Filled>(
            [&](Filled& b) {
                b.taken = 0;
                // Clearing ends the life of the texts decoded for the previous batch, whose cells
                // have been handed on by then.
                b.scratch.decoded.clear();
                b.scratch.found.resize(joins_.size());
                // Sized for the case that the whole batch is in range, before pointers into it are
                // taken. Rows taken are packed without gaps: with 80 columns and three rows taken
                // so far, the next starts at cell 240, however many rows were skipped.
                b.cells.resize(b.size() * columns);
                for (size_t k = 0; k < b.size(); ++k) {
                    const dbf::Row stored = b.row(k);
                    // Record numbers count from zero here, so a count of 500 rows admits numbers 0
                    // to 499. Without an earlier count() the limit is the largest size_t and
                    // leaves the rows to the date test alone.
                    if (stored.recno() >= last_) continue;
                    const dbf::RowView r(schema, stored.data(), stored.recno());
                    if (!inRange(r, from, to)) continue;
                    fill(r, b.cells.data() + b.taken * columns, b.scratch);
                    ++b.taken;
                }
                work(b);
            },
            [&](Filled& b) {
                put(b);
                n += b.taken;
            });
        return n;
    }

    // The indexes that go with the part's field names, in the same order; empty for a constant.
    struct BoundPart {
        Part part;
        std::vector<int> fields;
    };
    struct BoundJoin {
        // Points into `catalogs_`, which owns the catalogue.
        const Catalog* catalog;
        std::vector<BoundPart> parts;
    };
    // `field` stays -1 for a description column, which uses `join` and `value` instead; the other
    // sources leave those two at zero. `def` describes the output column.
    struct BoundColumn {
        Column::Src src;
        int field;
        size_t join, value;
        dbf::Field def;
    };

    const KindDef& def_;
    dbf::Table table_;
    int fecegr_ = -1;
    size_t last_ = static_cast<size_t>(-1);   // rows from this one on are not taken
    // Indexed by Cat; entries that the kind does not look up stay null.
    std::unique_ptr<Catalog> catalogs_[kCatalogs];
    std::vector<BoundJoin> joins_;
    std::vector<BoundColumn> columns_;

    int fieldOf(std::string_view name) const {
        int i = table_.fieldIndex(name);
        // A missing field stops the export with the table's path and the field's name, rather than
        // giving a column of blanks.
        if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table_.path(), "No existe el campo " + std::string(name));
        return i;
    }

    // A field that may be null in a table whose upgrade has not run reads as empty.
    bool isNull(const dbf::RowView& r, int i) const {
        return r.schema().fields()[i].nullable && r.value(i).isNull();
    }

    dbf::Date dateOf(const dbf::RowView& r, int i) const {
        dbf::Value v = r.value(i);
        // The time of a date-time is dropped, so a discharge at 23:50 on the last day of the range
        // still counts as that day.
        return v.isDateTime() ? v.dateTime().date : v.date();
    }

    // Gives the bytes as stored, padding included and not decoded; a null field gives an empty
    // view.
    std::string_view stored(const dbf::RowView& r, int i) const { return isNull(r, i) ? std::string_view() : r.raw(i); }

    // Works in two steps: first the look-ups, leaving the rows found in `s.found`, then the
    // columns, where descriptions pick their value from there. The pass itself is only read, and
    // what changes is in the thread's scratch and cells, so several threads can run this at once.
    void fill(const dbf::RowView& r, FlatCell* cells, Scratch& s) const {
        for (size_t j = 0; j < joins_.size(); ++j) {
            const BoundJoin& b = joins_[j];
            Catalog::Key k(*b.catalog);
            for (const BoundPart& p : b.parts) {
                switch (p.part.pick) {
                case Part::Pick::Whole:
                    s.keyPart.clear();
                    // Fields are joined without a separator: "15", "01" and "32" in `cdpto`,
                    // `cprov` and `cdist` make "150132", the form of the key `ubigeo`.
                    for (int i : p.fields) s.keyPart += stored(r, i);
                    k.part(s.keyPart);
                    break;
                case Part::Pick::FirstOfTrimmed: k.part(core::trim(stored(r, p.fields[0])).substr(0, 1)); break;
                case Part::Pick::Slice: {
                    std::string_view v = stored(r, p.fields[0]);
                    // A null field gives an empty view, and substr throws when the start lies past
                    // the end, so a slice from 2 or 4 needs this test.
                    k.part(p.part.from < v.size() ? v.substr(p.part.from, p.part.length) : std::string_view());
                    break;
                }
                case Part::Pick::LastTwoOfTrimmed: {
                    std::string t = core::trim(stored(r, p.fields[0]));
                    // "123407" gives "07". A text of two characters or fewer is used whole,
                    // because subtracting 2 from a shorter size would wrap around.
                    k.part(t.size() > 2 ? t.substr(t.size() - 2) : t);
                    break;
                }
                case Part::Pick::Constant: k.part(p.part.constant); break;
                }
            }
            // A key that is not found leaves a null here, and the columns that depend on it stay
            // empty while the record is still exported.
            s.found[j] = b.catalog->find(k);
        }
        for (size_t c = 0; c < columns_.size(); ++c) {
            const BoundColumn& b = columns_[c];
            FlatCell& cell = cells[c];
            // The cells are reused between batches, so each starts as Empty; the cases below set a
            // type only when there is something to show.
            cell = FlatCell{};
            switch (b.src) {
            case Column::Src::Desc:
                if (const std::vector<std::string>* row = s.found[b.join]; row && !(*row)[b.value].empty()) {
                    cell.type = FlatCell::Type::Text;
                    cell.text = (*row)[b.value];
                }
                break;
            case Column::Src::Sex: {
                std::string_view sexo = rtrimmed(stored(r, b.field));
                // Codes other than "1" and "2" leave the word empty. The code itself still shows
                // in its own column.
                if (sexo == "1" || sexo == "2") {
                    cell.type = FlatCell::Type::Text;
                    cell.text = sexo == "1" ? "MASCULINO" : "FEMENINO";
                }
                break;
            }
            case Column::Src::Observ: {
                // Blank is tested on the stored bytes before the number is read, so a field nobody
                // filled in cannot pass for 0 and come out as "NO".
                if (isNull(r, b.field) || rtrimmed(r.raw(b.field)).empty()) break;
                const double v = r.number(b.field);
                if (v == 0 || v == 1) {
                    cell.type = FlatCell::Type::Text;
                    cell.text = v == 0 ? "NO" : "SI";
                }
                break;
            }
            case Column::Src::Field: fieldCell(r, b, cell, s); break;
            }
        }
    }

    // Sets the cell's type only once a value is present: a null, a text of blanks or an empty date
    // leaves it Empty.
    void fieldCell(const dbf::RowView& r, const BoundColumn& b, FlatCell& cell, Scratch& s) const {
        if (isNull(r, b.field)) return;
        switch (b.def.type) {
        case dbf::FieldType::Character: {
            std::string_view raw = rtrimmed(r.raw(b.field));
            if (raw.empty()) return;
            cell.type = FlatCell::Type::Text;
            if (ascii(raw)) {
                // The view points into the stored record and holds only while the scan's batch
                // does, which covers both the work step and the handing over.
                cell.text = raw;
            } else {
                // The decoded text lives in the scratch deque until the batch is next filled, and
                // adding later texts does not move it.
                cell.text = s.decoded.emplace_back(dbf::decode(r.schema().codePage(), raw));
            }
            return;
        }
        case dbf::FieldType::Date:
        case dbf::FieldType::DateTime:
            cell.date = dateOf(r, b.field);
            if (!cell.date.empty()) cell.type = FlatCell::Type::Date;
            return;
        default:
            cell.type = FlatCell::Type::Number;
            cell.number = r.number(b.field);
            return;
        }
    }
};

// ---- Writing the files ---------------------------------------------------------------

void writeTable(const core::Context& ctx, FlatPass& pass, size_t rows, const std::string& path, const dbf::Date& from,
                const dbf::Date& to) {
    // Cells and fields share one order, so a cell's index is also its field number in the calls to
    // `sink.encode`.
    const std::vector<dbf::Field> fields = pass.tableFields();
    // Written whole under a name of its own, then renamed over an earlier file.
    dbf::OwnedTemp file(dbf::siblingTempName(path));
    const std::string& tmp = file.path();
    {
        dbf::Table out = dbf::Table::create(tmp, fields, dbf::Format::DBase3, dbf::CodePage::Windows1252,
                                            dbf::Access::Exclusive);
        // The total comes from count(); the pass cannot yield more rows than were stored then.
        core::ProgressCount progress(ctx.progress, "Exportando", rows);
        out.rebuild(fields, [&](dbf::RowSink& sink) {
            const std::string blank = sink.blankRow();
            std::string row;
            pass.rows(from, to, [&](const std::vector<FlatCell>& cells) {
                progress.add(1);
                // Starting again from the blank row clears the previous record's values; an Empty
                // cell then needs no writing.
                row = blank;
                for (size_t i = 0; i < cells.size(); ++i) {
                    const FlatCell& c = cells[i];
                    switch (c.type) {
                    case FlatCell::Type::Empty: break;
                    case FlatCell::Type::Text: sink.encode(row.data(), static_cast<int>(i), std::string(c.text)); break;
                    case FlatCell::Type::Number: sink.encode(row.data(), static_cast<int>(i), c.number); break;
                    case FlatCell::Type::Date: sink.encode(row.data(), static_cast<int>(i), c.date); break;
                    }
                }
                sink.putRaw(row);
            });
        });
        // Closed before the rename below, so that the finished file is what takes the final name.
        out.close();
    }
    dbf::durableRename(tmp, path);
    // Ownership is given up only after the rename has succeeded; a failure before this point
    // leaves the temporary file with its owner.
    file.release();
}

std::string cellRange(size_t columns, size_t lastRow) {
    std::string letters;
    // Column letters have no zero digit, hence the `n - 1` in both places. For 28 columns the
    // first turn gives (28 - 1) % 26 = 1, "B", and leaves 27 / 26 = 1; the second puts "A" in
    // front. With a last row of 11 the result is "A1:AB11".
    for (size_t n = columns; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return "A1:" + letters + std::to_string(lastRow);
}

void writeWorkbook(const core::Context& ctx, FlatPass& pass, FlatKind kind, size_t rows, const std::string& path,
                   const dbf::Date& from, const dbf::Date& to) {
    // Headings, cells and the pivot's source range all follow this list, whose order is that of
    // the definition FlatPass uses.
    const std::vector<std::string>& names = flatColumns(kind);
    workbook::Workbook book;
    workbook::Sheet& data = book.addSheet(kDataSheet);
    for (size_t c = 0; c < names.size(); ++c) data.setText(1, static_cast<std::uint32_t>(c + 1), names[c]);
    workbook::Sheet& pivot = book.addSheet(kPivotSheet);
    workbook::PivotLayout layout;
    layout.name = kPivotName;
    layout.sourceSheet = kDataSheet;
    // Exactly the rows written; a range without records keeps one empty row under the names.
    layout.sourceRange = cellRange(names.size(), std::max<size_t>(rows, 1) + 1);
    layout.targetSheet = kPivotSheet;
    layout.dataFields = {{"COD_EESS", workbook::Aggregate::Count, ""}};
    layout.keepRecords = false;
    book.addPivotTable(layout);
    // Row 1 holds the headings, so the records start at row 2.
    workbook::RowWriter& w = data.rows(2);
    core::ProgressCount progress(ctx.progress, "Exportando", rows);
    // Blocks arrive here on this thread and in table order, so they can be appended as they come.
    // Progress advances by the rows in a block, not by one per call.
    pass.blocks(from, to, pass.ownTexts(), [&](workbook::RowBlock&& block, size_t n) {
        w.put(std::move(block));
        progress.add(n);
    });
    // Widths are set after the rows have been written, so that their contents can count.
    data.autoFitColumns();
    pivot.autoFitColumns();
    book.setActiveSheet(pivot);
    book.save(path);
}

}  // namespace

// The comparison is exact, letter case included; other names give no kind.
std::optional<FlatKind> flatKind(std::string_view tabla) {
    if (tabla == "exp_egr") return FlatKind::Discharges;
    if (tabla == "exp_eme") return FlatKind::Emergencies;
    return std::nullopt;
}

const std::vector<std::string>& flatColumns(FlatKind kind) {
    static const auto names = [](const KindDef& d) {
        std::vector<std::string> n;
        for (const Column& c : d.columns) n.push_back(c.name);
        return n;
    };
    // Both lists are built at the first call and kept, so the reference returned stays valid.
    static const std::vector<std::string> discharges = names(dischargeDef()), emergencies = names(emergencyDef());
    return kind == FlatKind::Discharges ? discharges : emergencies;
}

// Gives unique names of at most ten characters, in the order received. "causa_ext1_des" loses its
// underscores to become "causaext1des" and is cut to "causaext1d", while "cod_eess" fits and is
// kept.
std::vector<std::string> dbaseNames(const std::vector<std::string>& names) {
    constexpr size_t kWidth = 10;
    // Names are compared without regard to letter case, though they are returned in the case they
    // came in.
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<std::string> out(names.size());
    std::set<std::string> taken;
    // Names that fit are kept first, so a shortened one never takes theirs.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].size() <= kWidth && taken.insert(lower(names[i])).second) out[i] = names[i];
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty slot marks a name the first pass did not keep, because it was too long or
        // repeated an earlier one.
        if (!out[i].empty()) continue;
        std::string base;
        for (char c : names[i])
            if (c != '_') base += c;
        base = base.substr(0, kWidth);
        std::string name = base;
        // A taken name gets a number, from 2 upwards, in place of its last characters so that it
        // stays within the width: if "causaext1d" is in use, "causaext12" is tried next. From 10
        // on the number takes two places.
        for (int n = 2; !taken.insert(lower(name)).second; ++n) {
            const std::string suffix = std::to_string(n);
            name = base.substr(0, kWidth - suffix.size()) + suffix;
        }
        out[i] = name;
    }
    return out;
}

// No count is made beforehand, so the pass sets no row limit of its own. The texts in the cells
// hold only during the call to `fn`.
size_t flatRows(const core::Context& ctx, FlatKind kind, const dbf::Date& from, const dbf::Date& to,
                const std::function<void(const std::vector<FlatCell>&)>& fn) {
    FlatPass pass(ctx, kind);
    return pass.rows(from, to, fn);
}

FlatResult exportFlat(const core::Context& ctx, FlatKind kind, const dbf::Date& from, const dbf::Date& to,
                      bool asTable, const FlatOptions& options) {
    FlatResult res;
    // The name of the file is appended to this path without a separator, so the configured folder
    // must end in one.
    res.folder = core::resolveNoCase(kind == FlatKind::Discharges ? ctx.folders.tramaEgr : ctx.folders.tramaEme);
    if (!core::isFolder(res.folder)) {
        res.message = "No existe la carpeta " + res.folder + "; no se generó el archivo. VERIFIQUE";
        return res;
    }
    const std::string name = asTable ? "R_PLANO.dbf" : "R_PLANO.xlsx";
    // A file already there under another letter case keeps its name and is the one replaced,
    // instead of a second file appearing beside it.
    res.path = dbf::findNoCase(res.folder + name).value_or(res.folder + name);
    FlatPass pass(ctx, kind);
    // Counted before writing: the number decides whether a sheet can hold the range, is the
    // progress total and sets the pivot's source range.
    res.rows = pass.count(from, to);
    // The limit applies to the workbook alone, and a range of exactly `sheetRows` records still
    // passes. Nothing has been written at this point, so an earlier file stays as it was.
    if (!asTable && res.rows > options.sheetRows) {
        res.message = "El rango de fechas tiene " + std::to_string(res.rows) +
                      " registros y una hoja de Excel admite " + std::to_string(options.sheetRows) +
                      ": no se generó el archivo. Marque \"Exportar en DBF\" para exportarlos todos, o elija un "
                      "rango menor.";
        return res;
    }
    if (asTable) writeTable(ctx, pass, res.rows, res.path, from, to);
    else writeWorkbook(ctx, pass, kind, res.rows, res.path, from, to);
    // Reached only when the writer returned; an exception from it goes on to the caller instead of
    // giving a result.
    res.written = true;
    return res;
}

void exportar_data(core::Context& ctx, const std::string& tabla, const std::string& f1, const std::string& f2,
                   int isdbf, const FlatOptions& options) {
    std::optional<FlatKind> kind = flatKind(tabla);
    // An unknown kind, or a date that is empty or cannot be read, ends the call without a message.
    // The window checks its dates before it calls.
    if (!kind) return;
    std::optional<dbf::Date> from = core::parseDate(f1), to = core::parseDate(f2);
    if (!from || !to || from->empty() || to->empty()) return;
    FlatResult r = exportFlat(ctx, *kind, *from, *to, isdbf == 1, options);
    // Refusals come back as a text in the result and are shown here; the folder is opened only
    // after a file was written.
    if (!r.written) {
        ctx.ui.message(r.message, kTitle, core::Icon::Exclamation);
        return;
    }
    core::openFolders(ctx.ui, {r.folder});
}

}  // namespace exchange

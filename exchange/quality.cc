/*
 * Checks the discharges of one month against the catalogues and against each other's fields, and
 * delivers the outcome as a workbook with one row per discharge. Evaluar starts the run and
 * controlMonth drives it: examineBatches scans the record table, QualityChecks fills an
 * Examination for each row of the month, and the results become rows of a temporary work table
 * and, from those same bytes, rows of the workbook. Checking and row building happen on the scan's
 * threads, so they share only read-only catalogues and keep their results in the batch; writing
 * and the totals follow in table order. The code slots, their verdicts and the work table's
 * columns are tied together by position, so their orders must change together.
 */
#include "exchange/quality.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/dates.h"
#include "core/desktop_opener.h"
#include "core/table_export.h"
#include "core/text.h"
#include "dbf/files.h"
#include "dbf/scan.h"
#include "dbf/temp_files.h"
#include "exchange/catalog.h"
#include "exchange/columns.h"
#include "exchange/row_tests.h"
#include "registration/checks.h"
#include "shell/scope.h"
#include "workbook/xls_writer.h"

namespace exchange {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kQualityTitle = "Aplicativo VAKO - Control de Calidad";
const char* const kOnlyDischarges =
    "El Control de Calidad examina los EGRESOS del mes: seleccione la opción \"Egresos\".";
// Both the declared width of the obs column and the length at which examine cuts its list, so the
// two cannot drift apart.
constexpr size_t kObsWidth = 200;

// The work-table columns of the code slots: the code and its verdict.
struct Slot {
    const char* code;
    const char* verdict;
};
// Entry i belongs with kDischargeCodes[i] and verdicts[i]. The verdict columns are numbered
// straight through the three kinds of code: cem1 is entry 4, and its verdict goes to xdiag5.
const Slot kSlots[10] = {{"diag1", "xdiag1"}, {"diag2", "xdiag2"}, {"diag3", "xdiag3"}, {"diag4", "xdiag4"},
                         {"cem1", "xdiag5"},  {"cem2", "xdiag6"},  {"cpt1", "xdiag7"},  {"cpt2", "xdiag8"},
                         {"cpt3", "xdiag9"},  {"cpt4", "xdiag10"}};

// Turns a missing column into an error at once, so that no caller goes on to read a row with index
// -1.
int columnOf(const dbf::Schema& s, std::string_view name) {
    int i = s.index(name);
    if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table::egresos, "No existe el campo " + std::string(name));
    return i;
}

// Trailing blanks and NULs go, but at the front only blanks. The result is a view into the
// caller's bytes and lives no longer than they do.
std::string_view stripped(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// A catalogue state kept as a number, or as its text by some installations.
double numberOf(const dbf::RowView& r, int i) {
    // Text that is no number counts as 0, which the comparison with state 1 in activeFinancier
    // then rejects.
    if (r.schema().fields()[i].type == dbf::FieldType::Character)
        return core::parseNumber(core::trim(r.text(i))).value_or(0);
    return r.number(i);
}

// A catalogue used only to ask whether a key exists: no columns to hand back, as cie10 has, and no
// row filter, as financia has.
Catalog::Definition keys(const char* table, std::vector<std::string> key) { return {table, std::move(key), {}, {}, false}; }

}  // namespace

// controlMonth writes these columns by number: 0 to 7 are the discharge's data, 8 to 27 the ten
// pairs of code and verdict, 28 is obs and 29 estado. Inserting or moving a column here means
// renumbering there. The list is built once, on first use, and the reference stays good for the
// rest of the program.
const std::vector<dbf::Field>& trabajoFields() {
    static const std::vector<dbf::Field> fields = [] {
        std::vector<dbf::Field> f = {dbf::Field::character("eess", 10), dbf::Field::character("numhc", 15),
                                     dbf::Field::character("doc_iden", 11), dbf::Field::character("sexo", 1),
                                     dbf::Field::numeric("edad", 3),       dbf::Field::character("tedad", 1),
                                     dbf::Field::character("f_ing", 10),   dbf::Field::character("f_egr", 10)};
        for (const Slot& s : kSlots) {
            f.push_back(dbf::Field::character(s.code, 5));
            f.push_back(dbf::Field::character(s.verdict, 20));
        }
        f.push_back(dbf::Field::character("obs", static_cast<int>(kObsWidth)));
        f.push_back(dbf::Field::character("estado", 1));
        return f;
    }();
    return fields;
}

// Members are constructed in the order they are declared, whatever the order of the constructor's
// list, so moving a catalogue here changes when it is opened.
struct QualityChecks::Impl {
    // In the order the run opens them.
    Catalog kabmesta, dpto, prov, dist, disa, red, microred, tipodoc, tipoedad, etnias, ups, cond_egre, financia,
        oncologico, medicos, cie10;
    // Taken once for the run, so that rows examined before and after midnight are held to the same
    // day.
    dbf::Date today;
    // Where the discharge's fields are.
    struct Fields {
        // Column positions looked up once rather than per row. They hold only for rows of the
        // schema given to the constructor.
        int renipress, e_cdpto, e_cprov, e_cdist, cod_disa, cod_red, cod_mred, doc_iden, etnia, sexo, edad, tipoedad,
            cdpto, cprov, cdist, fecing, fecegr, totalest, ups, condicion, financia, estadio, valor_t, valor_n,
            valor_m, tratamien, prof_parto, fecparto, rnvivo, rnmuerto, codpsal;
        std::array<int, 10> slots;
    } f;

    Impl(const core::Context& ctx, const dbf::Schema& s, dbf::Date day)
        : kabmesta(ctx, keys("kabmesta", {"estcests"})),
          dpto(ctx, keys("dpto", {"cod_dpto"})),
          prov(ctx, keys("prov", {"cod_dpto", "cod_prov"})),
          dist(ctx, keys("dist", {"cod_dpto", "cod_prov", "cod_dist"})),
          disa(ctx, keys("disa", {"cod_disa"})),
          red(ctx, keys("red", {"cod_disa", "cod_red"})),
          microred(ctx, keys("microred", {"cod_disa", "cod_red", "cod_mic"})),
          tipodoc(ctx, keys("tipodoc", {"cod_doc"})),
          tipoedad(ctx, keys("tipoedad", {"ed_codigo"})),
          etnias(ctx, keys("etnias", {"codetni"})),
          ups(ctx, keys("ups", {"codups"})),
          cond_egre(ctx, keys("cond_egre", {"cod_cond"})),
          financia(ctx, {"financia", {"financia"}, {}, activeFinancier, false}),
          oncologico(ctx, {"oncologico", {"grupo", "codigo"}, {}, activeOncology, true}),
          medicos(ctx, keys("medicos", {"codpsal"})),
          cie10(ctx, {"cie10", {"codigo"}, {"sexo", "E_min", "Te_min", "E_max", "Te_max"}, {}, false}),
          today(day) {
        // A record table that lacks one of these columns throws here, before a single row is
        // examined.
        auto c = [&](std::string_view n) { return columnOf(s, n); };
        f.renipress = c("renipress"), f.e_cdpto = c("e_cdpto"), f.e_cprov = c("e_cprov"), f.e_cdist = c("e_cdist");
        f.cod_disa = c("cod_disa"), f.cod_red = c("cod_red"), f.cod_mred = c("cod_mred"), f.doc_iden = c("doc_iden");
        f.etnia = c("etnia"), f.sexo = c("sexo"), f.edad = c("edad"), f.tipoedad = c("tipoedad");
        f.cdpto = c("cdpto"), f.cprov = c("cprov"), f.cdist = c("cdist"), f.fecing = c("fecing"), f.fecegr = c("fecegr");
        f.totalest = c("totalest"), f.ups = c("ups"), f.condicion = c("condicion"), f.financia = c("financia");
        f.estadio = c("estadio"), f.valor_t = c("valor_t"), f.valor_n = c("valor_n"), f.valor_m = c("valor_m");
        f.tratamien = c("tratamien"), f.prof_parto = c("prof_parto"), f.fecparto = c("fecparto");
        f.rnvivo = c("rnvivo"), f.rnmuerto = c("rnmuerto"), f.codpsal = c("codpsal");
        for (size_t i = 0; i < f.slots.size(); ++i) f.slots[i] = c(kDischargeCodes[i]);
    }

    // Only active rows count: financiers of state 1, oncology codes of state "A".
    static bool activeFinancier(const dbf::RowView& r) {
        // Without an estado column no row counts as active, so the catalogue behaves as if empty
        // instead of stopping the run.
        int i = r.schema().index("estado");
        return i >= 0 && numberOf(r, i) == 1;
    }
    static bool activeOncology(const dbf::RowView& r) {
        int i = r.schema().index("estado");
        return i >= 0 && core::exactEquals(r.text(i), "A");
    }

    // The parts must come in the order of the key columns named in the constructor: for dist,
    // department, then province, then district.
    static bool in(const Catalog& c, std::initializer_list<std::string_view> parts) {
        Catalog::Key k(c);
        for (std::string_view p : parts) k.part(p);
        return c.has(k);
    }
};

QualityChecks::QualityChecks(const core::Context& ctx, const dbf::Schema& egresos, dbf::Date today)
    : d_(std::make_unique<Impl>(ctx, egresos, today)) {}

// Defined here because the unique_ptr can only destroy Impl where that type is complete.
QualityChecks::~QualityChecks() = default;

// Runs on several threads at once over the same catalogues, so it changes nothing but `out`. That
// object may still hold another row's results: the list and the flag are reset first, and each
// verdict is overwritten further down.
void QualityChecks::examine(const dbf::RowView& r, Examination& out) const {
    const Impl& d = *d_;
    out.obs.clear();
    out.observed = false;
    auto raw = [&](int i) { return r.raw(i); };
    // The establishment's code is written alone; every later one after a comma.
    if (!Impl::in(d.kabmesta, {raw(d.f.renipress)})) {
        out.obs = "renipress";
        out.observed = true;
    }
    auto later = [&](bool failed, const char* code) {
        if (!failed) return;
        // The comma is added even when the list is still empty. A wrong sex alone gives ",sexo";
        // with an unknown establishment as well it gives "renipress,sexo".
        out.obs += ',';
        out.obs += code;
        out.observed = true;
    };
    later(!Impl::in(d.dpto, {raw(d.f.e_cdpto)}), "e_dpto");
    // A province is valid only within its department, and a district only within both, so a code
    // that exists under another parent is still observed.
    later(!Impl::in(d.prov, {raw(d.f.e_cdpto), raw(d.f.e_cprov)}), "e_prov");
    later(!Impl::in(d.dist, {raw(d.f.e_cdpto), raw(d.f.e_cprov), raw(d.f.e_cdist)}), "e_dist");
    later(!Impl::in(d.disa, {raw(d.f.cod_disa)}), "disa");
    later(!Impl::in(d.red, {raw(d.f.cod_disa), raw(d.f.cod_red)}), "red");
    later(!Impl::in(d.microred, {raw(d.f.cod_disa), raw(d.f.cod_red), raw(d.f.cod_mred)}), "mred");
    const std::string_view doc = raw(d.f.doc_iden);
    later(!Impl::in(d.tipodoc, {doc.substr(0, 1)}), "doc_iden");
    // The first character is the document type and counts in the length: type 1 needs eight more
    // characters after it. "112345678" passes, "11234567" is observed. The empty test must come
    // first, since doc[0] is read next.
    later(!doc.empty() && doc[0] == '1' && stripped(doc).size() != 9, "doc_iden");
    later(!Impl::in(d.etnias, {raw(d.f.etnia)}), "ET");
    const std::string_view sexo = stripped(raw(d.f.sexo));
    later(sexo != "1" && sexo != "2", "sexo");
    const std::string_view tipo = raw(d.f.tipoedad);
    // An age can only be judged under a known age type, so an unknown one is observed as "tedad"
    // and the age itself is left untested.
    if (!Impl::in(d.tipoedad, {tipo.substr(0, 1)})) {
        later(true, "tedad");
    } else {
        const double e = r.number(d.f.edad);
        const std::string_view t = stripped(tipo);
        // The highest age allowed under each type; the lowest is 1 for these four. Under type 2,
        // age 11 passes while 0 and 12 are observed. A type that is in the catalogue but not
        // listed here gets 0, which switches the test off.
        double top = t == "1" ? 120 : t == "2" ? 11 : t == "3" ? 29 : t == "4" ? 24 : 0;
        later(top > 0 && (e < 1 || e > top), "edad");
    }
    later(!Impl::in(d.dpto, {raw(d.f.cdpto)}), "cdpto");
    later(!Impl::in(d.prov, {raw(d.f.cdpto), raw(d.f.cprov)}), "cprov");
    later(!Impl::in(d.dist, {raw(d.f.cdpto), raw(d.f.cprov), raw(d.f.cdist)}), "cdist");
    const dbf::Date fecing = r.date(d.f.fecing), fecegr = r.date(d.f.fecegr);
    // Both comparisons are strict: a discharge dated today, or on the day of admission, passes
    // this test.
    later(d.today < fecegr || fecegr < fecing, "fecegr");
    // Without an admission date the stay cannot be what the dates give.
    const double stay = r.number(d.f.totalest);
    // The stored stay must be above zero and equal to the days counted between the two dates, so a
    // stay of 0 is observed whatever the dates are.
    later(fecing.empty() || stay <= 0 || stay != static_cast<double>(core::daysBetween(fecing, fecegr)), "totalest");
    later(!Impl::in(d.ups, {raw(d.f.ups)}), "ups");
    later(!Impl::in(d.cond_egre, {raw(d.f.condicion)}), "condicion");
    later(!Impl::in(d.financia, {raw(d.f.financia)}), "financia");
    // Each column is paired with the group its value is looked up under, so a code listed only for
    // group "N" does not validate valor_t. The names in oncologyCodes follow the same order.
    const std::pair<int, const char*> oncology[] = {
        {d.f.estadio, "E"}, {d.f.valor_t, "T"}, {d.f.valor_n, "N"}, {d.f.valor_m, "M"}, {d.f.tratamien, "TO"}};
    const char* const oncologyCodes[] = {"estadio", "valor_t", "valor_n", "valor_m", "tratamien"};
    for (size_t i = 0; i < 5; ++i) {
        std::string_view v = raw(oncology[i].first);
        // These fields are optional: a blank one passes without a lookup.
        later(!stripped(v).empty() && !Impl::in(d.oncologico, {oncology[i].second, v}), oncologyCodes[i]);
    }
    const registration::Diagnoses diagnoses = {r.text(d.f.slots[0]), r.text(d.f.slots[1]), r.text(d.f.slots[2]),
                                               r.text(d.f.slots[3])};
    // The delivery fields are examined only when the first four code slots, the diagnoses, call
    // for that section; otherwise whatever they hold is ignored.
    if (registration::deliverySection(diagnoses)) {
        const std::string_view group = stripped(raw(d.f.prof_parto));
        later(group != "1" && group != "2", "prof_parto");
        const dbf::Date parto = r.date(d.f.fecparto);
        // The delivery must fall within the stay, the days of admission and discharge included.
        later(parto < fecing || fecegr < parto, "fecparto");
        const double born = r.number(d.f.rnvivo) + r.number(d.f.rnmuerto);
        // Only the first diagnosis decides. Under O84, multiple delivery, live and dead births
        // together must be 2 to 5; otherwise exactly 1. One live and one dead birth make 2, which
        // passes with O84 and is observed without it.
        const bool multiple = core::trim(diagnoses[0]).substr(0, 3) == "O84";
        later(multiple ? born < 2 || born > 5 : born != 1, "rn's");
    }
    later(!Impl::in(d.medicos, {raw(d.f.codpsal)}), "codpsal");
    // The cut may fall in the middle of a name. The observed flag is already set by then, so the
    // row's state does not depend on what was cut.
    if (out.obs.size() > kObsWidth) out.obs.resize(kObsWidth);

    const std::string patientSex(raw(d.f.sexo));
    const double age = r.number(d.f.edad);
    for (size_t i = 0; i < d.f.slots.size(); ++i) {
        out.verdicts[i] = verdict(raw(d.f.slots[i]), patientSex, tipo, age);
        // A verdict marks the row as observed but adds nothing to the list, so a row can have
        // state "1" with an empty obs.
        if (!out.verdicts[i].empty()) out.observed = true;
    }
}

// Gives an empty text when there is nothing to observe, which covers an empty slot as well as a
// code whose limits fit the patient.
std::string QualityChecks::verdict(std::string_view code, std::string_view sexo, std::string_view tipoedad,
                                   double edad) const {
    code = stripped(code);
    if (code.empty()) return {};
    Catalog::Key k(d_->cie10);
    k.part(code);
    const std::vector<std::string>* row = d_->cie10.find(k);
    if (!row) return kNotInTable;
    // The positions are those of the columns asked for in the cie10 definition: sexo, E_min,
    // Te_min, E_max, Te_max. A change of order there must be made here too.
    const registration::Limits limits{(*row)[0], (*row)[1], (*row)[2], (*row)[3], (*row)[4]};
    const bool sex = !registration::sexFits(limits, sexo);
    const bool age = !registration::ageFits(limits, tipoedad, edad);
    // Tested first, because either of the single tests below would return before the other fault
    // was reported.
    if (sex && age) return kSexAndAge;
    if (sex) return kSex;
    if (age) return kAge;
    return {};
}

namespace {

// A batch of the month's rows: those of the month, what their checks gave, and what the
// pass makes of them.
struct Examined : dbf::RowBatch {
    std::vector<uint32_t> taken;       // the batch's rows of the month
    // Entry j goes with taken[j]. The vector grows but is not cut back, so it can hold leftovers
    // from an earlier use of the batch: loops must run to taken.size(), not to checked.size().
    std::vector<Examination> checked;  // what their checks gave
    std::string out;                   // rows of the work table
    std::optional<workbook::XlsRows> copied;   // the same rows as the workbook's
    std::string decoded;
    size_t observed = 0;
};

// The live discharges of the month, their checks run on the scan's threads; `work` then
// gets the batch there too (on several threads at once), and `put` here, in table order;
// how many rows are read goes to `progress`.
void examineBatches(const core::Context& ctx, int year, const std::string& month,
                    const std::function<void(Examined&, const std::shared_ptr<const dbf::Schema>&)>& work,
                    const std::function<void(Examined&, const std::shared_ptr<const dbf::Schema>&)>& put,
                    core::Progress* progress = nullptr) {
    dbf::Table egresos = openOwn(ctx, table::egresos);
    core::ProgressCount line(progress, "Evaluando", egresos.recordCount());
    // One object serves all the scan's threads, which works because examine is const and puts its
    // results in the batch.
    QualityChecks checks(ctx, *egresos.schema(), core::today());
    MonthTest inMonth(egresos.schema(), col::fecegr, year, month);
    const std::shared_ptr<const dbf::Schema>& schema = egresos.schema();
    dbf::Scan(egresos).batches<Examined>(
        [&](Examined& b) {
            b.taken.clear();
            for (size_t k = 0; k < b.size(); ++k) {
                const dbf::Row row = b.row(k);
                // The month is that of the discharge date, fecegr. Testing it first spares the
                // rows of other months the catalogue lookups.
                if (!inMonth(row.data())) continue;
                if (b.checked.size() <= b.taken.size()) b.checked.emplace_back();
                checks.examine(dbf::RowView(schema, row.data(), row.recno()), b.checked[b.taken.size()]);
                // Added only after the check, since until then the size of `taken` is the index of
                // the entry being filled.
                b.taken.push_back(static_cast<uint32_t>(k));
            }
            if (work) work(b, schema);
        },
        [&](Examined& b) {
            put(b, schema);
            // Counts each row read, also those of other months, to match the total taken from the
            // record count.
            line.add(b.size());
        });
}

}  // namespace

// Calls `fn` for each discharge of the month, observed or not, and returns how many there were.
// Both arguments refer to the batch's memory, so `fn` must copy what it wants to keep.
size_t examineMonth(const core::Context& ctx, int year, const std::string& month,
                    const std::function<void(const dbf::RowView&, const Examination&)>& fn) {
    size_t n = 0;
    examineBatches(ctx, year, month, {}, [&](Examined& b, const std::shared_ptr<const dbf::Schema>& schema) {
        for (size_t j = 0; j < b.taken.size(); ++j) {
            const dbf::Row row = b.row(b.taken[j]);
            fn(dbf::RowView(schema, row.data(), row.recno()), b.checked[j]);
        }
        n += b.taken.size();
    });
    return n;
}

// The month is inserted as text, so its leading zero must come from the caller: 2016 and "04" give
// CC_EGR201604.xls.
std::string qualityWorkbookName(int year, const std::string& month) {
    char b[32];
    std::snprintf(b, sizeof b, "CC_EGR%04d%s.xls", year, month.c_str());
    return b;
}

// A missing discharge folder is reported through the message with `written` left unset, before any
// file is made; a work table that cannot get a name throws instead.
QualityResult controlMonth(core::Context& ctx, const Period& period) {
    QualityResult res;
    res.folder = localFolder(period.dischargeFolder, ctx.folders);
    if (!core::isFolder(res.folder)) {
        res.message = "No existe la carpeta " + period.dischargeFolder + "; no se generó el archivo de observaciones. "
                      "VERIFIQUE";
        return res;
    }
    res.workbook = qualityWorkbookName(period.n_periodo, period.c_mes);
    std::filesystem::create_directories(ctx.folders.temp);
    // The work table's file, erased however the run ends (a stop by a signal included).
    dbf::OwnedTemp work(shell::NomArchTmp(ctx));
    if (work.empty())
        throw dbf::Error(dbf::ErrorCode::Io, ctx.folders.temp, "No hay nombres libres para la tabla de trabajo");

    // Declared after `work`, so if the run throws, the table object is destroyed before the owner
    // of its file.
    dbf::Table trabajo = dbf::Table::create(work.path(), trabajoFields(), dbf::Format::Extended,
                                            dbf::CodePage::Windows1252, dbf::Access::Exclusive);
    const auto& fields = trabajoFields();
    const std::string target = res.folder + res.workbook;
    // The workbook is the work table's copy, its columns named as the table's header
    // names them: each row as written, made beside it.
    const core::XlsRowsOf copy(*trabajo.schema());
    // If the workbook already exists under another letter case, that name is used, so a
    // case-sensitive file system does not end up with two.
    workbook::XlsWriter book(dbf::findNoCase(target).value_or(target), copy.names());
    trabajo.rebuild(fields, [&](dbf::RowSink& sink) {
        // Each new row starts as a copy of this one, so fields that get no value, such as the
        // verdict of a code in order, stay blank. Its size is also the step from one row to the
        // next in b.out.
        const std::string blank = sink.blankRow();
        // The record table's columns the work table takes, found at the first batch.
        std::once_flag found;
        int egr = -1, num = -1, doc = -1, sex = -1, age = -1, type = -1, ing = -1, out = -1;
        std::array<int, 10> slots{};
        // The work table's rows are made on the scan's threads and written in table order.
        auto work = [&](Examined& b, const std::shared_ptr<const dbf::Schema>& schema) {
            // Several threads may arrive with their first batch together. One looks the columns up
            // while the others wait, and after that the positions are only read.
            std::call_once(found, [&] {
                auto c = [&](std::string_view n) { return columnOf(*schema, n); };
                egr = c("renipress"), num = c("numhc"), doc = c("doc_iden"), sex = c("sexo"), age = c("edad");
                type = c("tipoedad"), ing = c("fecing"), out = c("fecegr");
                for (size_t i = 0; i < slots.size(); ++i) slots[i] = c(kDischargeCodes[i]);
            });
            b.out.clear();
            b.observed = 0;
            for (size_t j = 0; j < b.taken.size(); ++j) {
                const dbf::Row stored = b.row(b.taken[j]);
                const dbf::RowView r(schema, stored.data(), stored.recno());
                const Examination& ex = b.checked[j];
                const size_t at = b.out.size();
                b.out += blank;
                // The pointer is taken after the append, which may move the buffer, and it is good
                // only until the next one; hence the offset is kept instead of an address.
                char* p = b.out.data() + at;
                auto text = [&](int field, std::string value) { sink.encode(p, field, dbf::Value(std::move(value))); };
                text(0, r.text(egr));
                text(1, r.text(num));
                text(2, r.text(doc));
                text(3, r.text(sex));
                sink.encode(p, 4, dbf::Value(r.number(age)));
                text(5, r.text(type));
                text(6, core::formatDate(r.date(ing)));
                text(7, core::formatDate(r.date(out)));
                for (size_t i = 0; i < slots.size(); ++i) {
                    // Slot i fills columns 8 + 2i and 9 + 2i: diag1 goes to 8 and 9, cpt4 to 26
                    // and 27, just before obs at 28.
                    text(8 + 2 * static_cast<int>(i), core::trim(r.text(slots[i])));
                    if (!ex.verdicts[i].empty()) text(9 + 2 * static_cast<int>(i), ex.verdicts[i]);
                }
                text(28, ex.obs);
                text(29, ex.observed ? "1" : "0");
                if (ex.observed) ++b.observed;
            }
            if (!b.copied) b.copied.emplace(book);
            // A second pass, because these views point into b.out, which must have stopped growing
            // by then.
            for (size_t j = 0; j < b.taken.size(); ++j)
                copy.add(dbf::RowView(sink.schema(), b.out.data() + j * blank.size(), j), *b.copied, b.decoded);
        };
        // The totals are added here, batch by batch in table order, and not in `work`, where
        // several threads would be changing them at once. That is why each batch counts its own
        // observed rows.
        examineBatches(ctx, period.n_periodo, period.c_mes, work, [&](Examined& b, const std::shared_ptr<const dbf::Schema>&) {
            sink.putRows(b.out);
            book.put(std::move(*b.copied));
            res.examined += b.taken.size();
            res.observed += b.observed;
        }, ctx.progress);
    });
    book.finish();
    trabajo.close();
    // Set only once the workbook is finished and the work table closed; Evaluar takes the result
    // as a success on this flag alone.
    res.written = true;
    return res;
}

ClosingMessage closingMessage(const QualityResult& r) {
    // This also covers a month without discharges, so the division below does not meet a zero
    // count.
    if (r.observed == 0)
        return {"Proceso concluido satisfactoriamente.\r\r(0 registros observados)", kTitle, core::Icon::Information};
    // Rounded to the nearest whole number, halves upward.
    const size_t share = (200 * r.observed + r.examined) / (2 * r.examined);
    // The share is worked out in whole numbers: 5 observed of 200 is 2.5%, and (1000 + 200) / 400
    // gives 3. A small share can show as 0%: 1 of 300 gives 500 / 600, which is 0.
    return {"Proceso concluido con REGISTROS OBSERVADOS.\r\rSe tiene " + std::to_string(r.observed) +
                " registros observados, lo que representa al " + std::to_string(share) +
                "% de la información revisada.\rVerifique los campos OBS y Estado del archivo: " + r.workbook,
            kQualityTitle, core::Icon::Exclamation};
}

// The run is started, with the tables it needs, before the chosen option is looked at, so a failed
// start ends it without the message about discharges.
void Evaluar(Frame& frame, bool discharges) {
    core::Context& ctx = frame.context();
    RunStart start = frame.startRun({"egresos.dbf", "kabmesta.dbf", "medicos.dbf", "cie10.dbf"});
    if (!start.ok()) return;
    if (!discharges) {
        ctx.ui.message(kOnlyDischarges, kTitle, core::Icon::Information);
        return;
    }
    QualityResult r = controlMonth(ctx, start.period);
    // Without a workbook there is nothing to summarise or open, so the run ends with the reason.
    if (!r.written) {
        ctx.ui.message(r.message, kTitle, core::Icon::Stop);
        return;
    }
    ClosingMessage m = closingMessage(r);
    ctx.ui.message(m.text, m.title, m.icon);
    core::openFolders(ctx.ui, {r.folder});
}

}  // namespace exchange

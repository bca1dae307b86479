/*
 * Rebuilds an import table from a legacy table: each legacy row is joined by establishment key to
 * the master, mapped column by column, cleaned and written. Both migrations run through one
 * routine, migrate, and differ just in the Kind they hand it: file names, required columns, a
 * mapping function and a clean-up function. Mapped values pass through fit, which shapes them to
 * the import column and reports a loss, and the counts gather in one MigrationResult. The clean-up
 * runs after the mapping, since it recodes and refills what the mapping put in the row. Files and
 * columns are checked before the import table is touched.
 */
#include "exchange/migration.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/text.h"
#include "dbf/table.h"
#include "exchange/script_files.h"
#include "shell/code_rules.h"
#include "shell/record_rules.h"
#include "shell/revision.h"

namespace exchange {
namespace {

namespace codes = shell::codes;
using codes::Compare;

// Legacy discharge columns that feed the import columns of the same name.
const std::vector<std::string> kDischargeSameName = {
    "numhc",    "nomb",     "apell",    "sexo",     "edad",    "tipoedad", "ubigeo",   "fecing",    "fecegr",
    "totalest", "ups",      "condicion", "financia", "coddiag1", "coddiag2", "coddiag3", "coddiag4",  "cemorb1",
    "cemorb2",  "codcpt1",  "codcpt2",  "codcpt3",  "codcpt4",  "estadio",  "valor_t",  "valor_n",   "valor_m",
    "tratamien", "prof_parto", "rnvivo", "rnmuerto", "codpsal"};

// Import columns of an emergency and the legacy column each takes.
const std::vector<std::pair<std::string, std::string>> kEmergencyColumns = {
    {"fecate", "em_fecha"},     {"horate", "em_horate"},    {"numhc", "em_registr"},   {"financia", "em_tipopac"},
    {"sexo", "em_sexo"},        {"edad", "em_edad"},        {"tipoedad", "em_tedad"},  {"direcc", "em_direcci"},
    {"ubig_resha", "em_residen"}, {"ubig_proce", "em_procede"}, {"acompana", "em_acompa"}, {"motaten", "em_motivo"},
    {"ups", "em_servici"},      {"coddiag1", "em_diagp"},   {"coddiag2", "em_diags"},  {"condicion", "em_condeg"},
    {"fecegr", "em_ofechsa"},   {"horegr", "em_obshsa"},    {"destino", "em_destino"}, {"des_eess", "em_referid"},
    {"codpsal", "em_medico"},   {"observ", "em_observ"},    {"ofecing", "em_ofechin"}, {"ohoring", "em_obshin"},
    {"ofecegr", "em_ofechsa"},  {"ohoregr", "em_obshsa"},   {"ocama", "em_ocama"},     {"ocodpsal", "em_omedico"},
    {"ocoddiag1", "em_ocdx"},   {"fechareg", "em_fechare"}};

// A legacy date held as text: day, month and four-digit year joined by "/" or "-".
std::optional<dbf::Date> textDate(std::string_view text) {
    // Blank text is an empty date and counts as read; nullopt is kept for text that holds
    // something but is no date. Both separators are brought to "-" before parsing, so 05/03/2014
    // and 05-03-2014 read alike.
    std::string t = core::trim(text);
    if (t.empty()) return dbf::Date{};
    for (char& c : t)
        if (c == '/') c = '-';
    return core::parseDate(t);
}

std::string firstChars(const std::string& s, size_t n) { return core::rtrim(core::padRight(s, n)); }

// A legacy value in the kind of an import column, cut to its width; `unfit` tells that
// something was cut or could not be read.
dbf::Value fit(const dbf::Value& v, const dbf::Field& to, bool& unfit) {
    using dbf::FieldType;
    switch (to.type) {
    case FieldType::Character: {
        std::string t = textOf(v);
        // Width is counted in characters, not bytes, so an accented letter takes one place. Ten
        // characters going into a width of ten are kept unmarked; eleven lose the last one and set
        // `unfit`.
        if (core::utf8Length(t) <= static_cast<size_t>(to.length)) return t;
        unfit = true;
        return firstChars(t, static_cast<size_t>(to.length));
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        dbf::DateTime t;
        if (v.isDate()) t.date = v.date();
        else if (v.isDateTime()) t = v.dateTime();
        else if (v.isText()) {
            auto d = textDate(v.text());
            if (!d) unfit = true;
            else t.date = *d;
        }
        if (to.type == FieldType::Date) return t.date;
        return t;
    }
    case FieldType::Logical:
        if (v.isLogical()) return v;
        // Text is true only when it is exactly "T"; a number is true when it is not zero.
        return !v.isNumber() ? textOf(v) == "T" : v.number() != 0;
    default: {
        double d = 0;
        if (v.isNumber()) d = v.number();
        else if (v.isLogical()) d = v.logical() ? 1 : 0;
        else if (v.isText() && !core::isBlank(v.text())) {
            auto n = core::parseNumber(core::trim(v.text()));
            if (!n) unfit = true;
            else d = *n;
        }
        // The number is measured as it would be written with the column's decimals. With length 3
        // and no decimals, 999 fits but 1000 takes four places, so 0 is stored and the value is
        // counted, rather than stored with digits lost.
        if ((to.type == FieldType::Numeric || to.type == FieldType::Float) &&
            core::formatNumber(d, to.decimals).size() > static_cast<size_t>(to.length)) {
            unfit = true;
            d = 0;
        }
        return d;
    }
    }
}

// One migration: its tables, its mapping and its clean-up.
struct Kind {
    const char* legacy;
    const char* import;
    const char* result;
    shell::RecordTable record;
    const char* keyColumn;
    // Checked before anything is written. A legacy column that `map` reads belongs in this list,
    // or its absence would show up only in the middle of the rebuild.
    std::vector<std::string> legacyColumns;
    // Fills the mapped columns of one joined row.
    std::function<void(const dbf::RowView&, const std::string& key, const shell::EstablishmentPlace&,
                       const std::function<void(const std::string&, const dbf::Value&)>& set)>
        map;
    // The clean-up steps, in their order; false when a move was left undone.
    std::function<bool(dbf::Record&, const shell::EstablishmentPlaces&)> clean;
    // Whether `fechareg` is the run's time; the emergencies bring their own.
    bool stampRunTime = true;
};

MigrationResult migrate(const core::Folders& folders, const Kind& kind, core::Progress* progress) {
    MigrationResult res;
    const std::string& data = folders.data;
    const std::string legacyPath = requireFile(data, kind.legacy);
    const std::string masterPath = requireFile(data, "kabmesta.dbf");
    const std::string importPath = requireFile(data, kind.import);
    res.importTable = importPath;
    res.resultFile = outputFile(data, kind.result);
    const std::string legacyName = std::string(kind.legacy).substr(0, std::string(kind.legacy).size() - 4);
    const std::string importName = std::string(kind.import).substr(0, std::string(kind.import).size() - 4);

    shell::EstablishmentPlaces master;
    {
        // The block closes the master table once its places are loaded; the row lookups and the
        // clean-up then work on `master` alone.
        dbf::Table k = dbf::Table::open(masterPath, dbf::Access::ReadOnly);
        master = shell::EstablishmentPlaces::load(k);
    }
    dbf::Table legacy = dbf::Table::open(legacyPath, dbf::Access::ReadOnly);
    for (const std::string& c : kind.legacyColumns)
        if (!legacy.hasField(c))
            throw ScriptError("La tabla " + legacyName + " no tiene el campo " + c + "; no se escribió nada.");
    dbf::Table import = dbf::Table::open(importPath, dbf::Access::Exclusive);
    for (const std::string& c : shell::recordColumns(kind.record))
        if (!import.hasField(c))
            throw ScriptError("La tabla " + importName + " no tiene el campo " + c + "; no se escribió nada.");

    // The starting point of each new row: columns that neither the mapping nor the clean-up sets
    // keep their blank value.
    const dbf::Record blank = import.blankRecord();
    const dbf::DateTime runTime = core::now();
    std::vector<dbf::Field> fields = import.fields();
    // The import table is emptied and filled in one new file put in place of the old one.
    core::ProgressCount line(progress, "Migrando", legacy.recordCount());
    import.rebuild(fields, [&](dbf::RowSink& sink) {
        legacy.forEach([&](const dbf::RowView& row) {
            line.add(1);
            ++res.legacyRows;
            const std::string key = legacyEstablishmentKey(textOf(row.value(kind.keyColumn)));
            const shell::EstablishmentPlace* place = master.find(key);
            // The row is already in `legacyRows` when it is left out here, so after a full run
            // `legacyRows` equals `migrated` plus `withoutEstablishment`.
            if (!place) {
                ++res.withoutEstablishment;
                return;
            }
            dbf::Record rec = blank;
            auto set = [&](const std::string& column, const dbf::Value& v) {
                // fit raises this flag but does not lower it, so it has to start false for each
                // value.
                bool unfit = false;
                rec[column] = fit(v, import.field(column), unfit);
                if (unfit) ++res.unfit[column];
            };
            kind.map(row, key, *place, set);
            if (kind.stampRunTime) rec["fechareg"] = runTime;
            rec["estado"] = 4;
            // A move left undone only adds to the count; the row is written to the import table
            // all the same.
            if (!kind.clean(rec, master)) ++res.movesLeft;
            sink.put(rec);
            ++res.migrated;
        });
    });
    import.copyTo(res.resultFile, dbf::Format::DBase3);
    return res;
}

// Sets the columns that come from the master, the same for both migrations except the three part
// columns, which the discharges alone ask for. `e_ubig` joins its parts before trimming, so blanks
// go from the end only and the inner parts keep their positions.
void mapEstablishment(const std::string& key, const shell::EstablishmentPlace& m,
                      const std::function<void(const std::string&, const dbf::Value&)>& set, bool withParts) {
    set("renipress", key);
    set("e_ubig", core::rtrim(m.dpto + m.prov + m.dist));
    if (withParts) {
        set("e_cdpto", core::rtrim(m.dpto));
        set("e_cprov", core::rtrim(m.prov));
        set("e_cdist", core::rtrim(m.dist));
    }
    set("cod_disa", core::rtrim(m.disa));
    set("cod_red", core::rtrim(m.red));
    set("cod_mred", core::rtrim(m.mred));
}

bool cleanDischarge(dbf::Record& rec, const shell::EstablishmentPlaces& master) {
    shell::DischargeFields f = shell::dischargeFields(rec);
    shell::remapHospitalService(f);
    shell::refillEmptyDischargeLocation(f, master);
    codes::remap(f.financia, codes::kFinanciers, Compare::Trimmed);
    codes::remap(f.condicion, codes::kConditionLetters, Compare::Trimmed);
    shell::shapeCodes(f.coddiag, f.codcpt);
    bool moved = shell::moveExternalCauses(f);
    // The call stands to the left of && so that the Z codes are handled even when an external
    // cause was left in place; the other way round, a false `moved` would skip the call.
    moved = shell::moveZCodes(f.coddiag, f.codcpt) && moved;
    shell::refillStay(f.fecing, f.fecegr, f.totalest);
    shell::splitLocations(f);
    shell::storeDischargeFields(f, rec);
    return moved;
}

bool cleanEmergency(dbf::Record& rec, const shell::EstablishmentPlaces& master) {
    shell::EmergencyFields f = shell::emergencyFields(rec);
    std::string financia = textOf(rec["financia"]), motaten = textOf(rec["motaten"]),
                destino = textOf(rec["destino"]), condicion = textOf(rec["condicion"]);
    codes::remap(f.ups, codes::kEmergencyServices, Compare::Stored);
    // What the emergency table leaves of the retired codes goes by the hospital table.
    codes::remap(f.ups, codes::kHospitalServices, Compare::Stored);
    shell::refillEmergencyLocation(f, master);
    codes::remap(financia, codes::kFinanciers, Compare::Trimmed);
    // The remap compares the text as stored, so a one-digit code is padded first: an entry for
    // "03" would not be found by "3". `destino` gets the same treatment.
    codes::padTwoDigits(motaten);
    codes::remap(motaten, codes::kMotives, Compare::Stored);
    codes::padTwoDigits(destino);
    codes::remap(destino, codes::kDestinations, Compare::Stored);
    codes::remap(condicion, codes::kEmergencyConditions, Compare::Trimmed);
    // A view of the first two diagnoses, not a copy, so the four steps below change f.coddiag
    // itself. The emergency mapping fills just `coddiag1` and `coddiag2`.
    std::span<std::string> firstTwo(f.coddiag.data(), 2);
    codes::upperCase(firstTwo);
    codes::removeStrayCharacters(firstTwo);
    codes::completeThreeCharacters(firstTwo);
    codes::fixDiagnoses(firstTwo);
    bool moved = shell::moveZCodes(f.coddiag, f.codcpt);
    shell::refillStay(f.fecate, f.fecegr, f.totalest);
    shell::storeEmergencyFields(f, rec);
    rec["financia"] = financia;
    rec["motaten"] = motaten;
    rec["destino"] = destino;
    rec["condicion"] = condicion;
    return moved;
}

dbf::Date dateOf(const dbf::Value& v) {
    if (v.isDate()) return v.date();
    if (v.isDateTime()) return v.dateTime().date;
    if (v.isText()) return textDate(v.text()).value_or(dbf::Date{});
    return {};
}

}  // namespace

void splitLegacyName(const std::string& apenom, std::string& apell, std::string& nomb) {
    const std::string name = core::rtrim(apenom);
    size_t first = name.find(' ');
    // Without a first blank the second search is skipped, because npos + 1 wraps round to 0 and
    // would start the search from the beginning.
    size_t second = first == std::string::npos ? first : name.find(' ', first + 1);
    if (second == std::string::npos) {
        apell = name;
        nomb.clear();
        return;
    }
    // In "AA BB CC DD" the second blank is at index 5, which gives `apell` "AA BB" and `nomb` "CC
    // DD".
    apell = name.substr(0, second);
    nomb = name.substr(second + 1);
}

std::string legacyEstablishmentKey(const std::string& code) {
    // Ten zeros in front guarantee at least ten characters, so the subtraction below cannot go
    // under zero. "1234" becomes fourteen characters, whose last ten are "0000001234"; a blank
    // code becomes ten zeros.
    std::string padded = "0000000000" + core::trim(code);
    return padded.substr(padded.size() - 10);
}

MigrationResult _migra_egr(const core::Folders& folders, core::Progress* progress) {
    Kind k{"egresosXXX.dbf", "egresos_imp.dbf", "egresos_OK.dbf", shell::RecordTable::Discharges, "renipress", {}, {},
           cleanDischarge};
    // `renipress` is not among the same-name columns because it is set from the padded key, not
    // copied as it stands. It is added here so that its presence is checked too.
    k.legacyColumns = kDischargeSameName;
    k.legacyColumns.insert(k.legacyColumns.begin(), "renipress");
    k.map = [](const dbf::RowView& row, const std::string& key, const shell::EstablishmentPlace& m, const auto& set) {
        mapEstablishment(key, m, set, true);
        for (const std::string& c : kDischargeSameName) set(c, row.value(c));
        set("doc_iden", "0");
        set("etnia", "80");
        std::string dpto, prov, dist;
        shell::splitLocation(textOf(row.value("ubigeo")), dpto, prov, dist);
        set("cdpto", dpto);
        set("cprov", prov);
        set("cdist", dist);
    };
    return migrate(folders, k, progress);
}

MigrationResult _migra_eme(const core::Folders& folders, core::Progress* progress) {
    // The closing false keeps the `fechareg` that comes from `em_fechare`; with the run's stamp
    // on, migrate would overwrite it after the mapping.
    Kind k{"EMERGENCIASXXX.dbf", "emergencias_imp.dbf", "EMERGENCIAS_OK.dbf", shell::RecordTable::Emergencies,
           "em_codest", {"em_codest", "em_apenom"}, {}, cleanEmergency, false};
    // `em_ofechsa` and `em_obshsa` each feed two import columns, so a name already in the list is
    // passed over.
    for (const auto& [column, legacy] : kEmergencyColumns)
        if (std::find(k.legacyColumns.begin(), k.legacyColumns.end(), legacy) == k.legacyColumns.end())
            k.legacyColumns.push_back(legacy);
    k.map = [](const dbf::RowView& row, const std::string& key, const shell::EstablishmentPlace& m, const auto& set) {
        mapEstablishment(key, m, set, false);
        for (const auto& [column, legacy] : kEmergencyColumns) set(column, row.value(legacy));
        set("doc_iden", "0");
        set("etnia", "80");
        set("adoc_iden", "0");
        std::string apell, nomb;
        splitLegacyName(textOf(row.value("em_apenom")), apell, nomb);
        set("apell", apell);
        set("nomb", nomb);
        dbf::Date in = dateOf(row.value("em_ofechin")), out = dateOf(row.value("em_ofechsa"));
        if (!in.empty() && !out.empty()) set("totalest", static_cast<double>(core::daysBetween(in, out)));
    };
    return migrate(folders, k, progress);
}

}  // namespace exchange

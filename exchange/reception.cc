/*
 * Takes the establishment master and the installation's level, works out the units that send to
 * it, and folds their files for the month into three tables. During the unit loop of receiveMonth,
 * RecordTable and Professionals gather the rows in memory; their rewrite calls come after the last
 * file has been read, so a refused file leaves the tables as they were. Discharges and emergencies
 * are replaced by establishment and month, professionals are merged row by row on a pair of codes.
 * Where files overlap, the one taken later wins. The consumed files are deleted last, and
 * Recepcionar puts the window's checks and messages around the run.
 */
#include "exchange/reception.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/categories.h"
#include "core/desktop_opener.h"
#include "core/record_layout.h"
#include "core/tables.h"
#include "core/text.h"
#include "dbf/files.h"
#include "dbf/index.h"
#include "dbf/scan.h"
#include "exchange/columns.h"
#include "exchange/exchange_file.h"
#include "exchange/row_tests.h"

namespace exchange {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kNothingChanged = " No se ha modificado ninguna tabla ni eliminado ningún archivo.";

// Swaps the last four characters of the path, so the table's name must end in a three-letter
// extension: medicos.dbf gives medicos.idx.
std::string indexPath(const dbf::Table& t) { return t.path().substr(0, t.path().size() - 4) + ".idx"; }

// The members stand in the order of the `names` list in readMaster, which fills them by position;
// a change to one needs the same change in the other.
struct MasterRow {
    std::string code, category, disa, red, mic;
};

// Trailing blanks are cut so that the codes compare equal to those of the session and a blank
// column becomes an empty string, which receptionUnits tests for.
std::vector<MasterRow> readMaster(dbf::Table& k) {
    int ix[5];
    const std::string* names[5] = {&col::estcests, &col::estccat, &col::estcdisa, &col::estcred, &col::estcmicred};
    for (int i = 0; i < 5; ++i) {
        k.field(*names[i]);   // a missing column is refused by name
        ix[i] = k.fieldIndex(*names[i]);
    }
    std::vector<MasterRow> rows;
    k.forEach([&](const dbf::RowView& r) {
        auto t = [&](int i) { return core::rtrim(r.text(ix[i])); };
        rows.push_back({t(0), t(1), t(2), t(3), t(4)});
    });
    return rows;
}

// `where` tells the operator where to correct the code: in the configuration or in the master
// table.
void requireDigits(const std::string& code, size_t width, const std::string& what, const std::string& where) {
    if (!isDigitCode(code, width))
        throw Refused("El código de " + what + " \"" + code + "\" de " + where + " debe tener " + std::to_string(width) +
                      " dígitos: con él no se puede nombrar un archivo de intercambio. VERIFIQUE");
}

// The byte range of a column in a table's rows; the table must have it.
std::pair<size_t, size_t> columnBytes(const dbf::Table& t, const std::string& name) {
    const int field = t.fieldIndex(name);
    if (field < 0)
        throw dbf::Error(dbf::ErrorCode::NoSuchField, t.path(), "La tabla no tiene el campo " + name + ", que se necesita");
    const dbf::Field& f = t.fields()[static_cast<size_t>(field)];
    return {static_cast<size_t>(f.offset), static_cast<size_t>(f.length)};
}

// A record table and the establishment months the run's files give it. An
// establishment's month is gathered from every file that carries it, in the order the
// files are taken; a record met again in a later file takes that file's row.
class RecordTable {
public:
    // Keeps references to the table and the period, so both must outlive this object. The key
    // columns are turned into byte ranges once, and a key column the table lacks is refused here,
    // before any file is read.
    RecordTable(dbf::Table& t, const core::RecordLayout& layout, const Period& p)
        : t_(t), period_(p), rowLength_(static_cast<size_t>(t.recordLength())),
          layout_{layout.table(), layout.fields()} {
        // Rows are later stored end to end in one string and cut apart every rowLength_ bytes, so
        // the schema's row must be exactly as long as the table's record.
        if (dbf::blankRow(*t.schema()).size() != rowLength_)
            throw dbf::Error(dbf::ErrorCode::Damaged, t.path(), "Largo de registro inesperado");
        for (const std::string& c : layout.key()) key_.push_back(columnBytes(t, c));
    }

    // Takes the unit's establishment months that a file holds.
    void take(const std::string& path, const Unit& unit) {
        ReceivedFile file(path, t_.schema(), layout_);
        CodeColumn estab(*t_.schema(), col::renipress);
        MonthTest inMonth(t_.schema(), col::fecegr, period_.n_periodo, period_.c_mes);
        // Maps an establishment to its place in the unit's list. If the master gives a code twice,
        // emplace keeps the first place and the second one's string stays empty.
        std::unordered_map<std::string, size_t> at;
        for (size_t i = 0; i < unit.establishments.size(); ++i) at.emplace(unit.establishments[i], i);
        std::vector<std::string> rows(unit.establishments.size());
        file.forEach([&](const char* row) {
            // Rows of another month, or of an establishment outside the unit, are passed over
            // without a message.
            if (!inMonth(row)) return;
            auto it = at.find(std::string(estab(row)));
            if (it != at.end()) rows[it->second].append(row, rowLength_);
        });
        // An establishment with no row for the month in this file is not gathered. Unless another
        // file brings it, its stored month stays in the table instead of being replaced by
        // nothing.
        for (size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].empty()) gather(unit.establishments[i], std::move(rows[i]));
    }

    // Counts what is left after the files are merged: a record brought by two files counts once.
    // With rows of 500 bytes, a month of 1500 bytes counts as 3.
    size_t rowsTaken() const {
        size_t n = 0;
        for (const std::string& rows : months_) n += rows.size() / rowLength_;
        return n;
    }
    size_t monthsTaken() const { return months_.size(); }

    // Writes the table afresh: its live rows but the months replaced, then the rows taken;
    // how far it is goes to `progress`.
    void rewrite(core::Progress* progress) {
        // With nothing taken the table is not rewritten at all.
        if (months_.empty()) return;
        CodeColumn estab(*t_.schema(), col::renipress);
        MonthTest inMonth(t_.schema(), col::fecegr, period_.n_periodo, period_.c_mes);
        std::vector<dbf::Field> fields = t_.fields();
        core::ProgressCount line(progress, "Recibiendo", t_.recordCount());
        t_.rebuild(fields, [&](dbf::RowSink& sink) {
            // A stored row is dropped only when both tests hold: it is of the month and its
            // establishment was taken. Other months of that establishment, and the same month of
            // other establishments, are copied through.
            dbf::Scan(t_).putRows(
                sink, [&](const char* row) { return !(inMonth(row) && monthOf_.count(estab(row))); },
                [&](size_t rows) { line.add(rows); });
            for (const std::string& rows : months_) sink.putRows(rows);
        });
    }

private:
    dbf::Table& t_;
    const Period& period_;
    size_t rowLength_;
    FileLayout layout_;
    std::vector<std::pair<size_t, size_t>> key_;   // byte ranges of the record key's columns
    // Each establishment month's stored rows, one after another, in the order first taken.
    std::vector<std::string> months_;
    // Gives the position in months_. The transparent comparison lets rewrite look up the
    // string_view of a CodeColumn without building a string for each row.
    std::map<std::string, size_t, std::less<>> monthOf_;   // by establishment

    std::string keyOf(const char* row) const {
        std::string k;
        for (const auto& [off, len] : key_) k.append(row + off, len);
        return k;
    }

    // Adds a file's rows of an establishment month to what earlier files gave of it.
    void gather(const std::string& establishment, std::string rows) {
        // months_.size() is the position the new month will get, so the push_back below must
        // follow at once for the two containers to agree.
        auto [it, first] = monthOf_.emplace(establishment, months_.size());
        if (first) {
            months_.push_back(std::move(rows));
            return;
        }
        std::string& month = months_[it->second];
        // The keys of the new file's rows. If earlier files gave records A and B and this one
        // gives B and C, the old B is dropped and the month becomes A, new B, C.
        std::unordered_set<std::string> later;
        for (size_t at = 0; at < rows.size(); at += rowLength_) later.insert(keyOf(rows.data() + at));
        std::string kept;
        // Only rows from earlier files are filtered; rows that share a key within one file all
        // stay.
        for (size_t at = 0; at < month.size(); at += rowLength_)
            if (!later.count(keyOf(month.data() + at))) kept.append(month, at, rowLength_);
        month = std::move(kept) + rows;
    }
};

// `medicos` held in memory while the files are merged: its rows as stored (those marked
// deleted too, which no merge finds), then the rows the files add.
class Professionals {
public:
    explicit Professionals(dbf::Table& t)
        : t_(t), schema_(t.schema()), rowLength_(static_cast<size_t>(t.recordLength())) {
        // Negative when the table has no such column, in which case merge skips the upper-casing.
        name_ = schema_->index(col::nombre);
        for (const std::string& c : {col::codpsal, col::cod_2000}) pair_.push_back(columnBytes(t, c));
        // Value columns the table lacks are left out, whereas the two key columns above must exist
        // or columnBytes throws.
        for (const std::string& c : kProfessionalValues)
            if (schema_->index(c) >= 0) values_.push_back(columnBytes(t, c));
        const size_t n = t.recordCount();
        rows_.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            rows_.push_back(t.readRaw(i));
            // The first byte of a stored row is its deletion mark. Marked rows keep their place in
            // rows_ but get no key, and of two live rows with the same pair the first is the one
            // that merges find.
            if (rows_.back()[0] != '*') byKey_.emplace(keyOf(rows_.back().data()), i);
        }
        // Marks the border in rows_: positions below it came from the table, those from it on were
        // added by files. inserted, updated and merge rely on it.
        stored_ = rows_.size();
        changed_.assign(stored_, false);
    }

    // Merges every row of a professional file, in stored order: a row of the same pair
    // takes the file's values, another pair is added.
    void merge(const std::string& path) {
        ReceivedFile file(path, schema_, {table::medicos, t_.fields()});
        std::string row;
        file.forEach([&](const char* received) {
            // Works on a copy, because the name is changed in place and the received row is
            // read-only.
            row.assign(received, rowLength_);
            if (name_ >= 0 && schema_->fields()[name_].type == dbf::FieldType::Character) {
                // The text is decoded, upper-cased and encoded again rather than changed byte by
                // byte, so that accented letters follow the table's code page. It is done before
                // the values are compared below.
                std::string upper = core::upper(dbf::RowView(schema_, row.data(), 0).text(name_));
                dbf::encodeValue(*schema_, row.data(), name_, dbf::Value(upper), path);
            }
            std::string key = keyOf(row.data());
            auto it = byKey_.find(key);
            if (it != byKey_.end()) {
                std::string& mine = rows_[it->second];
                // Copies only the columns that differ, so a file that brings the values already
                // held marks nothing as changed and causes no rewrite.
                for (const auto& [off, len] : values_)
                    if (std::memcmp(mine.data() + off, row.data() + off, len) != 0) {
                        std::memcpy(mine.data() + off, row.data() + off, len);
                        // A row added during this run is not counted as updated. If two files
                        // bring the same new pair with different values, the second overwrites the
                        // first and the result is one inserted, none updated.
                        if (it->second < stored_) changed_[it->second] = true;
                    }
                return;
            }
            // Starts from a blank row and fills in only the key and value columns; whatever the
            // file holds in other columns is not carried over.
            std::string added = dbf::blankRow(*schema_);
            for (const auto* spans : {&pair_, &values_})
                for (const auto& [off, len] : *spans) std::memcpy(added.data() + off, row.data() + off, len);
            // The position is taken before the push_back, when rows_.size() is still the index the
            // new row will have. The key is registered so that later rows with the pair update
            // this one.
            byKey_.emplace(std::move(key), rows_.size());
            rows_.push_back(std::move(added));
        });
    }

    size_t inserted() const { return rows_.size() - stored_; }
    size_t updated() const { return static_cast<size_t>(std::count(changed_.begin(), changed_.end(), true)); }

    void rewrite() {
        if (inserted() == 0 && updated() == 0) return;
        std::vector<dbf::Field> fields = t_.fields();
        t_.rebuild(fields, [&](dbf::RowSink& sink) {
            // Rows marked deleted are written back too, so the stored rows keep their record
            // positions and the added ones follow them.
            for (const std::string& r : rows_) sink.putRaw(r);
        });
        // The index is derived data; one that cannot be written now is rebuilt when used.
        try {
            // Must come after the rebuild, as the index is built from the table's new content.
            dbf::Index::build(t_, core::indexKey(table::medicos)).save(indexPath(t_));
        } catch (const dbf::Error&) {
        }
    }

private:
    dbf::Table& t_;
    std::shared_ptr<const dbf::Schema> schema_;
    size_t rowLength_;
    std::vector<std::string> rows_;
    std::vector<bool> changed_;
    size_t stored_ = 0;
    std::unordered_map<std::string, size_t> byKey_;
    int name_ = -1;
    std::vector<std::pair<size_t, size_t>> pair_, values_;   // byte ranges of the columns

    // The separator keeps pairs apart that would read the same when joined: 12 with 3 and 1 with
    // 23 would both give 123.
    std::string keyOf(const char* row) const {
        auto code = [&](const std::pair<size_t, size_t>& s) { return core::rtrim(std::string_view(row + s.first, s.second)); };
        return code(pair_.at(0)) + '\x1F' + code(pair_.at(1));
    }
};

}  // namespace

// The level's digit decides how many of the configured codes matter: level 2 needs DISA, RED and
// MICRORED, level 3 the first two, level 4 only DISA, level 5 none. Only those are checked, so an
// unused code may hold anything.
std::vector<Unit> receptionUnits(const core::Session& s, dbf::Table& kabmesta) {
    const std::string level = core::trim(s.g_s_ambito);
    if (level == "1") throw Refused(kNoReceptionMessage);
    if (level != "2" && level != "3" && level != "4" && level != "5") throw Refused(kNotConfiguredMessage);
    const std::string config = "la configuración";
    const std::string master = "kabmesta.dbf";
    const int depth = level[0] - '0';   // 2: micro-network ... 5: national
    if (depth <= 4) requireDigits(s.g_ccod_disa, 2, "DISA", config);
    if (depth <= 3) requireDigits(s.g_ccod_red, 2, "RED", config);
    if (depth == 2) requireDigits(s.g_ccod_mred, 2, "MICRORED", config);
    const std::vector<MasterRow> rows = readMaster(kabmesta);

    std::vector<Unit> units;
    // At this level the units are the establishments themselves: each is named by its own
    // ten-digit code and is its own only establishment.
    if (depth == 2) {
        for (const MasterRow& r : rows)
            if (core::isHospitalCategory(r.category) && r.disa == s.g_ccod_disa && r.red == s.g_ccod_red &&
                r.mic == s.g_ccod_mred) {
                requireDigits(r.code, 10, "establecimiento", master);
                units.push_back({r.code, {r.code}});
            }
        return units;
    }
    // The unit below: a micro-network of the network, a network of the directorate, a
    // directorate of the nation; its list comes from every establishment of the master.
    auto below = [&](const MasterRow& r) -> const std::string& { return depth == 3 ? r.mic : depth == 4 ? r.red : r.disa; };
    // The codes above the unit that must match the configuration: DISA and RED at level 3, DISA
    // alone at level 4, nothing at level 5.
    auto within = [&](const MasterRow& r) {
        return (depth > 4 || r.disa == s.g_ccod_disa) && (depth > 3 || r.red == s.g_ccod_red);
    };
    // The set removes repeats and puts the units in code order, which is also the order in which
    // their files are taken.
    std::set<std::string> codes;
    // Rows of any category count here, so a unit may end with an empty establishment list. A blank
    // DISA is skipped at level 5; a blank code at level 3 or 4 goes on to requireDigits.
    for (const MasterRow& r : rows)
        if (within(r) && !(depth == 5 && r.disa.empty())) codes.insert(below(r));
    // Must give the name the sender uses in sendPlan. At level 3 with DISA 15 and RED 02,
    // micro-network 01 becomes 150201, the unit a level 2 installation writes its files under.
    const std::string prefix = depth == 3 ? s.g_ccod_disa + s.g_ccod_red : depth == 4 ? s.g_ccod_disa : "";
    const char* what = depth == 3 ? "MICRORED" : depth == 4 ? "RED" : "DISA";
    for (const std::string& c : codes) {
        requireDigits(c, 2, what, master);
        Unit u{prefix + c, {}};
        for (const MasterRow& r : rows)
            if (core::isHospitalCategory(r.category) && within(r) && below(r) == c) u.establishments.push_back(r.code);
        units.push_back(std::move(u));
    }
    return units;
}

ReceptionResult receiveMonth(core::Context& ctx, const Period& period, const ReceptionOptions& options) {
    ReceptionResult res;
    std::vector<Unit> units;
    // Only a Refused becomes a message in the result; a dbf::Error, such as a missing table,
    // passes to the caller.
    try {
        dbf::Table kab = dbf::Table::open(ctx.tables.pathOf(table::kabmesta), dbf::Access::ReadOnly);
        units = receptionUnits(ctx.session, kab);
    } catch (const Refused& e) {
        res.message = e.what();
        return res;
    }
    const std::string dischargeIn = localFolder(period.dischargeFolder, ctx.folders);
    const std::string emergencyIn = localFolder(period.emergencyFolder, ctx.folders);

    // Exclusive use, asked before anything is read: no row may change under the run.
    if (options.releaseIdleHandles)
        for (const std::string* t : {&table::egresos, &table::emergencias, &table::medicos}) ctx.tables.closeTable(*t);
    // The order of this list is relied on below, where held[0], held[1] and held[2] are taken as
    // the three tables.
    std::vector<dbf::Table> held;
    for (const std::string* t : {&table::egresos, &table::emergencias, &table::medicos}) {
        try {
            held.push_back(dbf::Table::open(ctx.tables.pathOf(*t), dbf::Access::Exclusive));
        } catch (const dbf::Error& e) {
            // Only a table in use is an expected refusal that the operator can settle; other
            // errors pass on.
            if (e.code() != dbf::ErrorCode::InUse) throw;
            res.message = "La tabla " + *t + ".dbf está en uso en otra ventana o en otra estación de trabajo: "
                          "ciérrela y vuelva a RECEPCIONAR." + kNothingChanged;
            return res;
        }
        // What a run killed halfway left beside the table is only taking room.
        dbf::removeStaleTemps(held.back().path());
    }
    dbf::removeStaleTemps(indexPath(held[2]));
    // These references are taken once the vector is filled; a later push_back could move the
    // tables and leave them dangling.
    dbf::Table& egresos = held[0];
    dbf::Table& emergencias = held[1];
    dbf::Table& medicos = held[2];

    RecordTable discharges(egresos, core::layouts::egresos(), period);
    RecordTable emergencies(emergencias, core::layouts::emergencias(), period);
    Professionals professionals(medicos);
    std::vector<std::string> consumed;
    // Nothing in this block writes to the tables, so a file refused at the last unit discards the
    // work of the earlier ones simply by returning.
    try {
        for (const Unit& u : units) {
            auto eg = findExchangeFiles(dischargeIn, u.code, Kind::Discharges, period.n_periodo, period.c_mes);
            auto me = findExchangeFiles(dischargeIn, u.code, Kind::Professionals, period.n_periodo, period.c_mes);
            auto em = findExchangeFiles(emergencyIn, u.code, Kind::Emergencies, period.n_periodo, period.c_mes);
            for (const auto* files : {&eg, &me, &em}) consumed.insert(consumed.end(), files->begin(), files->end());
            // A unit with no establishment taken gives nothing; its files go all the same.
            if (u.establishments.empty()) continue;
            for (const std::string& f : eg) discharges.take(f, u);
            for (const std::string& f : em) emergencies.take(f, u);
            // Professionals are merged whole, without a filter by the unit's establishments or by
            // month.
            for (const std::string& f : me) professionals.merge(f);
        }
    } catch (const Refused& e) {
        res.message = std::string(e.what()) + kNothingChanged +
                      " Retire o reemplace ese archivo y vuelva a RECEPCIONAR.";
        return res;
    }

    // From here on the tables change, one after another. If one rewrite throws, the files are
    // still in place, as the deletion below is not reached.
    discharges.rewrite(ctx.progress);
    emergencies.rewrite(ctx.progress);
    professionals.rewrite();
    // The tables are let go before the files are deleted. The three objects above now refer to
    // tables that are gone, so only their counting methods, which read their own members, may be
    // called after this.
    held.clear();
    // A file that cannot be deleted does not undo the reception; it is listed for the operator.
    for (const std::string& f : consumed) (::unlink(f.c_str()) == 0 ? res.consumed : res.notDeleted).push_back(f);
    // Also reached when no file was found: the month then counts as received, with all counts at
    // zero.
    res.received = true;
    res.establishmentMonths = discharges.monthsTaken() + emergencies.monthsTaken();
    res.discharges = discharges.rowsTaken();
    res.emergencies = emergencies.rowsTaken();
    res.professionalsInserted = professionals.inserted();
    res.professionalsUpdated = professionals.updated();
    return res;
}

void Recepcionar(Frame& frame, const ReceptionOptions& options) {
    core::Context& ctx = frame.context();
    RunStart start = frame.startRun({"egresos.dbf", "kabmesta.dbf", "medicos.dbf", "emergencias.dbf"});
    if (!start.tablesFound) return;
    // Level 1 has nobody below it. It is tested before the period, so that such an installation
    // gets this notice on the status line whatever period was typed.
    if (core::trim(ctx.session.g_s_ambito) == "1") {
        ctx.ui.status(kNoReceptionMessage, 10000);
        return;
    }
    if (!start.periodOk) return;
    const Period& p = start.period;
    ReceptionResult res = receiveMonth(ctx, p, options);
    if (!res.received) {
        ctx.ui.message(res.message, kTitle, core::Icon::Stop);
        return;
    }
    // Reached only after a completed reception; a refusal returns above without it.
    frame.finishRun();
    if (!res.notDeleted.empty()) {
        std::string list;
        for (const std::string& f : res.notDeleted) list += "\r" + f;
        ctx.ui.message("Estos archivos ya recepcionados no se pudieron eliminar; una nueva recepción los tomaría otra "
                       "vez con el mismo resultado:" + list,
                       kTitle, core::Icon::Exclamation);
    }
    ctx.ui.message("Proceso concluido.", kTitle, core::Icon::Information);
    core::openFolders(ctx.ui, {localFolder(p.dischargeFolder, ctx.folders), localFolder(p.emergencyFolder, ctx.folders)});
}

}  // namespace exchange

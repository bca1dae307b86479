// The unit-row report frame: a report with one sheet row per administrative or
// geographic unit of the report scope, nested by an ascending sort on the row codes.
// The frame does everything such a report does around its own counting: the template
// check, the work table `trabajo`, the source, the passes (one per level of unit the
// scope calls for) with their unit lists, the attribution of every record to the row
// of its unit at each pass, the transfer of the rows to the sheet with the sort, the
// number formats and the widths, and the end of the run. A report is its parameters
// and rules:
//
//     reports::UnitRowReport r;
//     r.program = "r_tot_meses_t";
//     r.templateName = "R02_Egr_Meses";
//     r.countColumns = 12;                                    // col001 .. col012
//     r.passes = reports::standardPasses(ctx.session);        // or a table of its own
//     r.counter = [](const reports::ReportSource& src, const reports::UnitRun&) {
//         const int fecegr = src.column("fecegr");
//         return [=](const dbf::RowView& rec, const reports::Place&, const reports::CountTargets& to) {
//             const int month = rec.date(fecegr).month;
//             ++to.row[month - 1];                             // the record's unit row
//         };
//     };
//     r.headerSheet = r.rowsSheet = "Hoja1";
//     r.header = [](const reports::ReportRun& run) { return std::vector<reports::HeaderCell>{...}; };
//     r.firstRow = 10;
//     r.columns = {{"codigo", "codigo", 15}, {"descrip", "descrip", 50}, ...};
//     r.sortTo = 34;                                           // column AH
//     reports::runReport(ctx, view, reports::unitRowDefinition(std::move(r)));
//
// Every record is read once, in one pass over the source that serves every pass of the
// run; the rows, their codes and their counts are those of walking the records once per
// unit row. Tables that other windows hold stay open and untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/session.h"
#include "dbf/field.h"
#include "dbf/record.h"
#include "reports/skeleton.h"
#include "reports/source.h"
#include "reports/record_filter.h"

namespace reports {

// Levels of unit, numbered like the scope levels `_vmnivel`.
namespace level {
inline constexpr int Establishment = 1, MicroNetwork = 2, Network = 3, Directorate = 4, National = 5, Department = 6,
                     Province = 7, District = 8;
}

// The scope level of the criteria: `_vmnivel` as a whole number (0 when it is none).
int scopeLevel(const core::Session& s);
// The standard pass table: the pass levels for the scope level, in order (national
// scope: directorates under the breakdown "A", departments under "G").
std::vector<int> standardPassLevels(const core::Session& s);

// Which records list the units of a pass.
enum class ListFrom {
    Source,   // those the source's record filter admits (every record when it has none)
    OnFile,   // every record on file: the listing restriction takes the filter's place
    Counted,  // those the counting takes (the filter and the report's own selection)
};

struct Pass {
    int level = level::Establishment;
    ListFrom from = ListFrom::Source;
    bool restricted = true;   // narrowed by the listing restriction of the scope level
};
// The standard pass table as passes listed from the source under the restriction.
std::vector<Pass> standardPasses(const core::Session& s);

// An establishment as the unit keys read it, one per master row, and one more for the
// records without a master row (blank codes of the stored widths, an empty name).
struct Place {
    int index = 0;                     // 0: no master row; n: the n-th row of the master
    const dbf::Record* row = nullptr;  // its master row
    std::string estcests;              // as stored, ten characters
    std::string esttdscl;              // without trailing blanks
    std::string estcdisa, estcred, estcmicred, estcdpto, estcprov, estcdist;   // as stored, two characters

    // The unit key at a pass level: the codes of the level joined as stored.
    std::string key(int passLevel) const;
    // `estcests` read as a whole number and written without leading zeros ("0" for none).
    std::string number() const;
    // "_" + directorate, network and micro-network + " / " + the number: the code that
    // nests an establishment row under its micro-network.
    std::string nestedCode() const;
};

// The places of a source: `all[0]` for records without a master row, and which one a
// record belongs to.
struct Places {
    std::vector<Place> all;
    std::function<int(const dbf::RowView&)> of;
    // The record's column that `of` reads, when it reads one alone: each thread places
    // the records of one stored value there once.
    std::optional<StoredText> key;
    // The table whose n-th row is the place n + 1, when `of` finds the records' rows in
    // it by `key` (the filter's terms on that table are then worked out once per place).
    const RelatedTable* table = nullptr;
};
// The columns of a table of establishments that its places read: the code (and its
// stored width), the name, and the six codes of the units that hold it.
struct PlaceColumns {
    const char* code;
    size_t codeWidth;
    const char* name;
    const char* disa;
    const char* red;
    const char* mred;
    const char* dpto;
    const char* prov;
    const char* dist;
};
// The places of such a table, each record by its column `recordKey`, the table's key.
Places tablePlaces(const ReportSource& src, const RelatedTable& table, const PlaceColumns& c, const char* recordKey);
// The places of the establishment master `kabmesta`, each record by its `renipress`.
Places masterPlaces(const ReportSource& src);

// Whether the listing restriction of a pass admits a place at the session's scope.
bool listingAdmits(int passLevel, const core::Session& s, const Place& p);

// A unit that a pass listed, as its row rule sees it once every record has been read.
struct ListedUnit {
    int level = 0;               // the pass level
    int scope = 0;               // the scope level of the run
    std::string key;             // the unit key as stored ("" blank)
    std::string description;     // the list description of the level ("***" at level 1)
    std::string name;            // the unit's name alone, without the level's prefix
    const Place* listedBy = nullptr;    // the place of the first record the listing met
    bool counted = false;               // a record of the counting filter belongs to it
    const Place* countedBy = nullptr;   // the place of its first counted record (else listedBy)
};

// The texts of a work-table row: code, description and the columns between the
// description and the counts (missing ones blank). Each is cut to its column's width.
struct RowTexts {
    std::string codigo, descrip;
    std::vector<std::string> between;
};

// The standard row of a unit: "_" + the unit key and the list
// description; at level 1 the marked row, named by its first counted record ("_" +
// nested code, "_____" + name), and no row when none was counted.
std::optional<RowTexts> standardRow(const ListedUnit& u);

struct WorkRow {
    RowTexts texts;
    std::vector<int64_t> counts;
};

// What a run holds once the passes are done.
struct UnitRun {
    const core::Session* session = nullptr;
    int scope = 0;
    Places places;                   // while the source is open: for the rules, not the cells
    std::vector<WorkRow> rows;       // the work table, in the order its rows were added
    std::vector<int64_t> summary;    // the report's own totals (summaryWidth cells)
    std::string caption;             // the establishment caption the last listed unit left
};

// Where the counting step adds a record: the count columns of its establishment's row
// (the frame adds the establishments' rows into their units' at every pass), and the
// report's summary columns beside them (nullptr when the report keeps no summary).
struct CountTargets {
    int64_t* row = nullptr;
    int64_t* summary = nullptr;
};
using Counter = std::function<void(const dbf::RowView& record, const Place& place, const CountTargets& to)>;

struct UnitRowReport {
    std::string program;
    std::string table = "egresos";    // "emergencias" reads the emergencies
    bool filtered = true;             // `AbrirBD`; false: `AbrirBD_materno`, every record
    std::string templateName;

    // Work table: `codigo` C(20), `descrip` C(descripWidth), the columns between, then
    // the count columns N(10,0) named by the prefix and three digits.
    int descripWidth = 50;
    std::vector<dbf::Field> between = {dbf::Field::character("filler", 1)};
    int countColumns = 0;
    std::string countPrefix = "col";

    std::vector<Pass> passes;
    // A date field whose period (`_vmfechaini` to `_vmfechafin`) the counting tests
    // besides the source's filter; "" for the filter alone.
    std::string countingDate;
    // Where the unit keys come from; the establishment master when unset.
    std::function<Places(const ReportSource&)> places;
    // The listing restriction: whether a pass at a level admits a place; listingAdmits
    // at the session's scope when unset.
    std::function<bool(int passLevel, const Place&)> admits;
    // The records the counting takes among those the filter admits, made once the
    // source is open; all of them when unset.
    std::function<std::function<bool(const dbf::RowView&)>(const ReportSource&)> countable;
    // The row a listed unit gets, or none; standardRow when unset.
    std::function<std::optional<RowTexts>(const ListedUnit&)> row;
    // Rows added after those of the passes (counts 0).
    std::function<std::vector<RowTexts>(const UnitRun&)> moreRows;
    // The establishment caption (`leess`) a listed unit gives; the last unit listed
    // leaves it. None when unset.
    std::function<std::string(const ListedUnit&)> caption;

    // The counting step, made once the source is open.
    std::function<Counter(const ReportSource&, const UnitRun&)> counter;
    // The threads that read the records: 0, as many as the engine's scan finds worth it
    // for the table's size; n, at most that many ranges (1: one pass in record order).
    // Each range makes its own counting step and `countable` test; `places.of` is called
    // from several threads at once.
    unsigned threads = 0;
    int summaryWidth = 0;
    int summaryPass = -1;   // the pass (by position) whose records the summary keeps; -1 the last

    // Transfer: the header cells and the date cell of one sheet, the rows of another
    // from its first data row with the column list, the sort from column A to `sortTo`
    // (a column number), then the count columns' number format and every width.
    std::string headerSheet;
    std::function<std::vector<HeaderCell>(const ReportRun&)> header;
    std::optional<workbook::CellRef> dateCell;
    std::string rowsSheet;
    std::uint32_t firstRow = 12;
    std::vector<SheetColumn> columns;
    std::uint32_t sortTo = 0;        // 0: the rows stay in the order they were added
    bool trimTexts = false;          // texts written without trailing blanks (a blank one: no cell)
    // Cells of the report's own, written after the header cells (its summary, titles).
    std::function<void(workbook::Workbook&, const ReportRun&, const UnitRun&)> cells;
};

// The report as a definition of the skeleton. Its work table is erased however the
// run ends.
ReportDefinition unitRowDefinition(UnitRowReport r);

// The passes alone, over an open source: the run as the rows sheet receives it.
UnitRun runPasses(const UnitRowReport& r, const core::Context& ctx, ReportSource& src);

}  // namespace reports

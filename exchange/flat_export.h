// The flat export ("Reporte Plano"): every discharge, or every emergency attention,
// whose discharge date lies in a range, one row per record with each code next to its
// description from the catalogues, written as the table R_PLANO.dbf or as the workbook
// R_PLANO.xlsx (data sheet and the pivot table "MiTablaDinamica") in the kind's trama
// folder. The records and catalogues are read on handles of the export's own; no table
// of the shared set is opened or closed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "dbf/value.h"

namespace exchange {

enum class FlatKind { Discharges, Emergencies };

// "exp_egr" and "exp_eme"; any other argument names no kind.
std::optional<FlatKind> flatKind(std::string_view tabla);

// The columns of the kind's file in their order: 77 for discharges, 96 for emergencies.
const std::vector<std::string>& flatColumns(FlatKind kind);

// The names of the table's columns: a name of at most 10 characters stays as it is; a
// longer one loses its underscores and is cut to 10 characters; a name that is then
// already taken (letter case aside) has its end replaced by 2, 3, ... until it is free.
std::vector<std::string> dbaseNames(const std::vector<std::string>& names);

// One value of a flat row as the export hands it to its writer.
struct FlatCell {
    enum class Type { Empty, Text, Number, Date } type = Type::Empty;
    std::string_view text;   // UTF-8, trailing blanks removed; valid during the callback
    double number = 0;
    dbf::Date date;
};

// The rows of the kind whose `fecegr` lies from `from` to `to` (both included), in
// table order, each as its cells in column order. Returns how many there were.
size_t flatRows(const core::Context& ctx, FlatKind kind, const dbf::Date& from, const dbf::Date& to,
                const std::function<void(const std::vector<FlatCell>&)>& fn);

struct FlatOptions {
    // The rows a worksheet holds below its heading row.
    size_t sheetRows = 1048575;
};

struct FlatResult {
    bool written = false;   // false: `message` says why nothing was written
    std::string message;
    std::string path;       // the file written
    std::string folder;     // the local folder it lies in
    size_t rows = 0;
};

// The name of the pivot table and of its sheet in the workbook.
inline const char* const kPivotName = "MiTablaDinamica";
inline const char* const kPivotSheet = "Tabla dinámica";

// Writes R_PLANO.dbf (`asTable`) or R_PLANO.xlsx for the range; an earlier file of the
// same name is replaced only once the new one is complete, one of the other extension
// stays. A range of more records than a worksheet holds gives no workbook.
FlatResult exportFlat(const core::Context& ctx, FlatKind kind, const dbf::Date& from, const dbf::Date& to,
                      bool asTable, const FlatOptions& options = {});

// `exportar_data`: the export of `tabla` ("exp_egr" or "exp_eme"; anything else does
// nothing) from `f1` to `f2` (dd-mm-yyyy), the table when `isdbf` is 1, else the
// workbook; then the folder written is opened. A refusal is shown in a message box.
void exportar_data(core::Context& ctx, const std::string& tabla, const std::string& f1, const std::string& f2,
                   int isdbf, const FlatOptions& options = {});

}  // namespace exchange

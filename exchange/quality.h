// Quality control of a month's discharges (`d_calidad`): every discharge of the month
// tested against its catalogues and rules (the record checks, whose codes go to `obs`)
// and each of its ten code slots against `cie10` (the verdicts), written one row per
// discharge into the work table `Trabajo` and from it into the quality workbook
// CC_EGR<yyyy><mm>.xls. No record changes, and no table of the shared set is opened
// or closed: the run reads everything on handles of its own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "dbf/table.h"
#include "exchange/frame.h"

namespace exchange {

// The ten code-slot verdicts.
inline const char* const kNotInTable = "No existe en Tabla";
inline const char* const kSex = "Sexo";
inline const char* const kAge = "Edad";
inline const char* const kSexAndAge = "Sexo y Edad";

// The columns of `Trabajo`, in order: the workbook's columns A to AD.
const std::vector<dbf::Field>& trabajoFields();

// What the checks of one discharge give.
struct Examination {
    std::string obs;                        // observation codes, as `obs` holds them
    std::array<std::string, 10> verdicts;   // `xdiag1` to `xdiag10`, "" when passed
    bool observed = false;                  // `estado` "1"
};

// The record checks and code-slot checks, with the catalogues they read loaded once.
class QualityChecks {
public:
    // Reads the sixteen catalogues in their order; `egresos` gives the layout of the
    // rows to examine. Throws dbf::Error naming a missing table or column.
    QualityChecks(const core::Context& ctx, const dbf::Schema& egresos, dbf::Date today);
    ~QualityChecks();

    void examine(const dbf::RowView& discharge, Examination& out) const;

    // The verdict of one code for a patient, "" when it passes or is blank.
    std::string verdict(std::string_view code, std::string_view sexo, std::string_view tipoedad, double edad) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// Every live discharge of `egresos` whose `fecegr` lies in the month, in table order,
// with what its checks gave. Returns how many were examined.
size_t examineMonth(const core::Context& ctx, int year, const std::string& month,
                    const std::function<void(const dbf::RowView&, const Examination&)>& fn);

// "CC_EGR" + four-digit year + two-digit month + ".xls".
std::string qualityWorkbookName(int year, const std::string& month);

struct QualityResult {
    bool written = false;       // false: `message` says why nothing was written
    std::string message;
    std::string workbook;       // the file written, without its folder
    std::string folder;         // the local folder it was written into
    size_t examined = 0, observed = 0;
};

// The whole examination of a month: the work table in the temporary folder, the
// workbook in the period's discharge folder (replaced without asking), the work table
// erased again, also when a step fails.
QualityResult controlMonth(core::Context& ctx, const Period& period);

// The closing message box of a run: text, title and icon.
struct ClosingMessage {
    std::string text, title;
    core::Icon icon;
};
ClosingMessage closingMessage(const QualityResult& r);

// The run of "Evaluar" on the quality window's frame; `discharges` is the option
// "Egresos" (the only kind that is examined).
void Evaluar(Frame& frame, bool discharges);

}  // namespace exchange

// The reception by level: the month's exchange files of the units directly below the
// installation replace each establishment's month in its record tables, merge the
// professionals into `medicos`, and are deleted once consumed. Every file is read and
// checked before anything changes; each table that changes is then rewritten once,
// through a new file renamed over the old one, and only after every table is in place
// are the files deleted. A run stopped at any moment leaves each table whole, as
// before or as after, and the files for a re-run, which gives the same tables.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "dbf/table.h"
#include "exchange/frame.h"

namespace exchange {

// A unit the installation receives from: the code its files are named by and the
// establishments of the hospital categories taken from them, in the master's order.
struct Unit {
    std::string code;
    std::vector<std::string> establishments;
};

// The units of the installation's level, in order, from the establishment master.
// Throws Refused when a code that would name a file is not digits of its width.
std::vector<Unit> receptionUnits(const core::Session& s, dbf::Table& kabmesta);

struct ReceptionOptions {
    // The caller knows that no window holds tables: the shared set's own handles of
    // `egresos`, `emergencias` and `medicos` may be closed before exclusive use is asked.
    bool releaseIdleHandles = false;
};

struct ReceptionResult {
    bool received = false;    // false: refused, `message` says why; nothing changed
    std::string message;
    size_t establishmentMonths = 0;           // replaced, in both record tables
    size_t discharges = 0, emergencies = 0;   // rows taken
    size_t professionalsInserted = 0, professionalsUpdated = 0;
    std::vector<std::string> consumed;        // files deleted
    std::vector<std::string> notDeleted;      // consumed files that could not be deleted
};

// The reception of a month, without the window.
ReceptionResult receiveMonth(core::Context& ctx, const Period& period, const ReceptionOptions& options = {});

// The run of "Recepcionar" on the reception window's frame.
void Recepcionar(Frame& frame, const ReceptionOptions& options = {});

}  // namespace exchange

// The record clean-up `_revision`: for each record table a dBase III backup, a listing
// of the records that look duplicated, the rewrite with exact duplicates removed and
// the code clean-up rules applied to the rows that stay.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/context.h"

namespace shell {

enum class RecordTable { Discharges, Emergencies };

// The columns of a rewritten record table, in their order (48 and 57).
const std::vector<std::string>& recordColumns(RecordTable which);

// What one pass over a record table found and did.
struct RevisionResult {
    bool backedUp = false;     // the backup was written
    bool listed = false;       // the duplicate listing was written
    bool rewritten = false;    // the table was rewritten
    size_t live = 0;           // live rows found
    size_t distinct = 0;       // distinct rows kept
    size_t listingRows = 0;    // rows in the duplicate listing
    size_t movesLeft = 0;      // rows whose V-Y or Z diagnosis stayed: its slot was taken
    size_t notFitting = 0;     // rows left uncorrected: a corrected value did not fit
};

// One pass over a record table: backup, duplicate listing and rewrite with the code
// rules, all from one reading, with the status texts before and the messages after.
// Failures go to the error handler. The backup is in place before the table is
// replaced, and a backup that fails leaves the table as it was.
RevisionResult revisePass(core::Context& ctx, RecordTable which);

// `_revision`: the discharge pass, then the emergency pass. Leaves no table open.
void _revision(core::Context& ctx);

}  // namespace shell

// How a procedure opens a look-up window and waits for its reply. The program answers
// with the modal window; tests answer from a script.
#pragma once

#include "lookups/env.h"
#include "lookups/members.h"
#include "lookups/reply.h"

namespace lookups {

class Chooser {
public:
    virtual ~Chooser() = default;
    // Opens the member's window in the given mode; the empty reply when it was closed
    // without a choice.
    virtual Reply choose(const Member& member, const Env& env) = 0;
};

}  // namespace lookups

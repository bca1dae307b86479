// Everything a procedure of the running program reaches: folders, shared variables,
// the one set of open tables and the user dialogs.
#pragma once

#include "core/dialogs.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/session.h"
#include "core/tables.h"

namespace core {

struct Context {
    Context(Folders f, Dialogs& dialogs) : folders(std::move(f)), tables(folders.data), ui(dialogs) {}

    Folders folders;
    Session session;
    TableSet tables;
    Dialogs& ui;
    // Where long passes say how far they are; none: they say nothing.
    Progress* progress = nullptr;

    std::string settingsPath() const { return folders.root + "vak_app.mem"; }
};

}  // namespace core

// Everything a procedure of the running program reaches: folders, shared variables,
// the one set of open tables and the user dialogs.
#pragma once

#include "core/dialogs.h"
#include "core/paths.h"
#include "core/session.h"
#include "core/tables.h"

namespace core {

struct Context {
    Context(Folders f, Dialogs& dialogs) : folders(std::move(f)), tables(folders.data), ui(dialogs) {}

    Folders folders;
    Session session;
    TableSet tables;
    Dialogs& ui;

    std::string settingsPath() const { return folders.root + "vak_app.mem"; }
};

}  // namespace core

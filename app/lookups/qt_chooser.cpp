/*
 * Answers a look-up request by building the lookup from a snapshot, running its window modally and
 * handing back that window's reply. Requests by name come in through open(), which runs the period
 * dialog itself and otherwise finds the member and passes it to choose() with the session's
 * environment.
 */
#include "app/lookups/qt_chooser.h"

#include <optional>

#include "app/guard.h"
#include "app/lookups/hperiodo.h"
#include "app/lookups/lookup_window.h"
#include "app/pictures.h"

lookups::Reply QtChooser::choose(const lookups::Member& member, const lookups::Env& env) {
    std::optional<lookups::Lookup> lookup;
    app::guarded(ctx_, member.name, "leer la tabla " + member.table, [&] {
        lookup.emplace(member, lookups::Snapshot::of(ctx_.tables, member.table, member.ownHandle), env);
    });
    // The lookup is built inside the guard, so a failed read leaves the optional empty and no
    // window is shown.
    if (!lookup) return {};
    LookupWindow w(std::move(*lookup), app::picturePath(ctx_.folders.images, "binoc.ico"), parent_);
    w.exec();
    return w.reply();
}

lookups::Reply QtChooser::open(const std::string& window) {
    if (window == "hperiodo") {
        hperiodo p(ctx_, parent_);
        p.exec();
        return p.reply().empty() ? lookups::Reply{} : lookups::Reply{p.reply()};
    }
    const lookups::Member* m = nullptr;
    // The loop runs to the end, so if two members shared a name the last would be taken.
    for (const lookups::Member& x : lookups::members())
        if (x.name == window) m = &x;
    return m ? choose(*m, lookups::Env::from(ctx_.session)) : lookups::Reply{};
}

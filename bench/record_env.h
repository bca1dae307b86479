// The session of the registration benchmarks: an establishment installation of this
// year, configured for the establishment of a stored record.
#pragma once

#include <string>

#include "bench/bench_root.h"
#include "core/context.h"
#include "core/dates.h"
#include "core/record_layout.h"
#include "core/scripted_dialogs.h"
#include "core/session.h"
#include "core/text.h"
#include "registration/record.h"
#include "registration/store.h"

namespace bench {

inline void configureFor(core::Session& s, const registration::Record& r) {
    s.g_s_ambito = "1";
    s.g_n_periodo = core::today().year;
    s.g_ccod_disa = core::rtrim(r.text("cod_disa"));
    s.g_ccod_red = core::rtrim(r.text("cod_red"));
    s.g_ccod_mred = core::rtrim(r.text("cod_mred"));
    s.g_crenipress = s.g_crenipress_activo = core::rtrim(r.text("renipress"));
}

// A record table of `rows` generated rows and a session configured for the
// establishment of its middle row, which the benchmarks take as their sample.
struct RecordEnv {
    core::ScriptedDialogs ui;
    const core::RecordLayout& layout;
    core::Context ctx;
    registration::Record sample;

    RecordEnv(const core::RecordLayout& l, size_t rows)
        : layout(l), ctx(core::Folders::fromRoot(recordRoot(l.table(), rows)), ui), sample(l) {
        dbf::Table& t = store().table();
        sample = registration::Record::fromRow(layout, t.read(t.recordCount() / 2));
        configureFor(ctx.session, sample);
    }
    registration::RecordStore store() { return registration::RecordStore(ctx.tables, layout); }
    std::string text(const char* column) const { return core::rtrim(sample.text(column)); }
};

}  // namespace bench

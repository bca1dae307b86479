/*
 * Checks a user name and password against `usuarios` and turns plain stored passwords into
 * libsodium hashes. login() finds the row, compares through passwordMatches(), has storeHash()
 * replace a plain value, and then fills ctx.session from `config`. changePassword() takes its user
 * from ctx.session.g_usuario, which login() sets, and ends in the same storeHash(). Both look the
 * user up through a read-only handle in a block of its own, closed before storeHash() opens the
 * table, because widening the password column needs exclusive use.
 */
#include "shell/login.h"

#include <sodium.h>

#include <stdexcept>

#include "core/text.h"

namespace shell {
namespace {

// crypto_pwhash_STRBYTES counts the closing NUL, which a table column does not need: 128 gives a
// width of 127.
constexpr int kHashWidth = crypto_pwhash_STRBYTES - 1;

// sodium_init() returns 1 when the library is already set up, so this can run before each use and
// just a negative result is a failure.
void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar la biblioteca de contraseñas");
}

// The hash form needs a wider column than an installed table has.
void widenPasswordColumn(core::Context& ctx) {
    std::string path = ctx.tables.pathOf("usuarios");
    {
        // This handle has to be gone before the exclusive open below, which would fail against it;
        // hence the inner block.
        dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
        if (t.field("usr_pass").length >= kHashWidth) return;
    }
    dbf::Table t = dbf::Table::open(path, dbf::Access::Exclusive);
    dbf::Field f = t.field("usr_pass");
    f.type = dbf::FieldType::Character;
    f.length = kHashWidth;
    f.decimals = 0;
    t.alter({dbf::AlterStep::redefine(f)});
}

// Stores a hash of the password in every row of the user (exclusive comparison of names).
void storeHash(core::Context& ctx, const std::string& user, const std::string& password) {
    widenPasswordColumn(ctx);
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf("usuarios"));
    // Hashed once before the loop, so duplicate rows of the user get the same salt and hash and
    // accept the same password.
    std::string h = hashPassword(password);
    for (size_t i = 0; i < t.recordCount(); ++i) {
        if (t.isDeleted(i)) continue;
        if (core::exactEquals(t.read(i).text("usr_logi"), user)) t.setValue(i, "usr_pass", h);
    }
}

}  // namespace

bool isHash(const std::string& stored) {
    return core::rtrim(stored).rfind(crypto_pwhash_STRPREFIX, 0) == 0;
}

std::string hashPassword(const std::string& password) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    // Trimmed as passwordMatches() trims the typed text; a hash taken over the blanks would not
    // verify.
    std::string p = core::trim(password);
    if (crypto_pwhash_str(out, p.data(), p.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("No hay memoria suficiente para proteger la contraseña");
    return out;
}

bool passwordMatches(const std::string& stored, const std::string& typed) {
    std::string p = core::trim(typed);
    if (isHash(stored)) {
        ensureSodium();
        // Verification needs the bare hash string, without the blanks that fill up a fixed-width
        // column.
        std::string h = core::rtrim(stored);
        return crypto_pwhash_str_verify(h.c_str(), p.data(), p.size()) == 0;
    }
    // A password as installed: compared in constant time once trailing blanks are gone.
    std::string s = core::rtrim(stored);
    if (s.size() != p.size()) return false;
    return sodium_memcmp(s.data(), p.data(), s.size()) == 0;
}

LoginOutcome login(core::Context& ctx, const std::string& name, const std::string& password) {
    core::Session& s = ctx.session;
    std::string wanted = core::trim(name);
    std::string user, stored;
    bool found = false;
    {
        dbf::Table users = dbf::Table::open(ctx.tables.pathOf("usuarios"), dbf::Access::ReadOnly);
        users.scan([&](const dbf::RowView& r) {
            dbf::Record row = r.record();
            // True goes on to the next row, false stops, so the first row with the name decides.
            if (!core::exactEquals(row.text("usr_logi"), wanted)) return true;
            user = row.text("usr_logi");
            stored = row.text("usr_pass");
            found = true;
            return false;
        });
    }
    // A blank name never logs in, whatever blank rows the table holds.
    if (wanted.empty() || !found || !passwordMatches(stored, password)) {
        ctx.ui.status("El Nombre de usuario o la Contraseña no es válida", -1);
        return LoginOutcome::Refused;
    }
    if (!isHash(stored)) storeHash(ctx, core::rtrim(user), password);
    s.g_usuario = core::rtrim(user);

    dbf::Table config = dbf::Table::open(ctx.tables.pathOf("config"), dbf::Access::ReadOnly);
    size_t live = 0;
    dbf::Record last;
    config.forEach([&](const dbf::RowView& r) {
        ++live;
        last = r.record();
    });
    // The installation values are taken from `config` when it holds exactly one row. With none or
    // several, the period becomes 9999, which the return below reports as a first start.
    if (live == 1) {
        s.g_n_periodo = last.number("cf_periodo");
        s.g_s_ambito = core::rtrim(last.text("cf_ambito"));
        s.g_ccod_disa = core::rtrim(last.text("cf_disa"));
        s.g_ccod_red = core::rtrim(last.text("cf_red"));
        s.g_ccod_mred = core::rtrim(last.text("cf_micro"));
        s.g_crenipress = core::rtrim(last.text("cf_estab"));
    } else {
        s.g_n_periodo = 9999;
    }
    config.close();
    ctx.tables.closeAll();
    return s.g_n_periodo == 9999 ? LoginOutcome::AdmittedFirstStart : LoginOutcome::Admitted;
}

PasswordChange changePassword(core::Context& ctx, const std::string& current, const std::string& fresh,
                              const std::string& repeat) {
    const std::string& user = ctx.session.g_usuario;
    if (core::isBlank(user) || core::isBlank(current)) return PasswordChange::Ignored;
    if (core::trim(fresh) != core::trim(repeat)) {
        ctx.ui.status("Los valores no coinciden. Vuelva a digitar la Nueva contraseña", -1);
        return PasswordChange::Mismatch;
    }
    bool ok = false;
    {
        dbf::Table users = dbf::Table::open(ctx.tables.pathOf("usuarios"), dbf::Access::ReadOnly);
        users.scan([&](const dbf::RowView& r) {
            dbf::Record row = r.record();
            // A row with the right name but another password does not end the scan; a later
            // duplicate may still match.
            if (core::exactEquals(row.text("usr_logi"), user) && passwordMatches(row.text("usr_pass"), current)) ok = true;
            return !ok;
        });
    }
    if (!ok) {
        ctx.ui.status("La Contraseña no es válida. VERIFIQUE", -1);
        return PasswordChange::WrongCurrent;
    }
    storeHash(ctx, user, fresh);
    ctx.ui.message("La Contraseña ha sido cambiada.", "Aplicativo VAKO", core::Icon::Information);
    return PasswordChange::Changed;
}

}  // namespace shell

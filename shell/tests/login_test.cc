/*
 * Checks login and password change against small `usuarios` and `config` tables. A login compares
 * name and password, takes the period and establishment of a single configuration row into the
 * session, and replaces a plain stored password by its hash. The order of the calls matters,
 * because a first login or a password change alters what later calls find stored.
 */
#include <gtest/gtest.h>

#include "shell/login.h"
#include "shell/tests/fixture.h"

using namespace shell;

namespace {

// ADMINISTRA stands before ADMIN, so a match by prefix would meet the wrong row first. The default
// width suits a plain password; the test that stores a hash directly passes 127.
void users(ShellRoot& r, const std::string& pass, int passWidth = 12) {
    dbf::Table t = r.table("usuarios", {dbf::Field::character("usr_logi", 12), dbf::Field::character("usr_pass", passWidth)});
    ShellRoot::add(t, {{"usr_logi", "ADMINISTRA"}, {"usr_pass", "OTRA"}});
    ShellRoot::add(t, {{"usr_logi", "ADMIN"}, {"usr_pass", pass}});
}

void configRows(ShellRoot& r, int rows) {
    r.configTable();
    dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("config"));
    for (int i = 0; i < rows; ++i)
        ShellRoot::add(t, {{"cf_ambito", "1"}, {"cf_periodo", 2016}, {"cf_estab", "0000006201"}, {"cf_estado", "1"}});
}

}  // namespace

TEST(Login, NamesMatchExactlyAndAnInstalledPasswordBecomesAHash) {
    ShellRoot r;
    users(r, "CLAVE");
    configRows(r, 1);
    EXPECT_EQ(login(r.ctx, "ADMI", "CLAVE"), LoginOutcome::Refused);   // a prefix is no name
    // OTRA belongs to the other user, so a password found somewhere in the table is not enough.
    EXPECT_EQ(login(r.ctx, "ADMIN", "OTRA"), LoginOutcome::Refused);
    EXPECT_TRUE(r.ui.saw("El Nombre de usuario o la Contraseña no es válida"));
    // Blanks after the name and around the password do not count. This first success also puts the
    // hash in place of the plain text.
    EXPECT_EQ(login(r.ctx, "ADMIN   ", " CLAVE "), LoginOutcome::Admitted);
    EXPECT_EQ(r.ctx.session.g_usuario, "ADMIN");
    EXPECT_EQ(r.ctx.session.g_n_periodo, 2016);
    EXPECT_EQ(r.ctx.session.g_crenipress, "0000006201");

    dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("usuarios"));
    std::string stored = t.read(1).text("usr_pass");
    EXPECT_TRUE(isHash(stored));
    EXPECT_EQ(stored.find("CLAVE"), std::string::npos);
    EXPECT_EQ(t.read(0).text("usr_pass").substr(0, 4), "OTRA");   // other users untouched
    t.close();
    // From here on the comparison runs against the hash, and a longer password with the same start
    // is still refused.
    EXPECT_EQ(login(r.ctx, "ADMIN", "CLAVE"), LoginOutcome::Admitted);
    EXPECT_EQ(login(r.ctx, "ADMIN", "CLAVEX"), LoginOutcome::Refused);
}

TEST(Login, ABlankNameNeverLogsIn) {
    ShellRoot r;
    users(r, "CLAVE");
    configRows(r, 1);
    {
        dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("usuarios"));
        // Trimmed, this row would equal an empty name with an empty password, so the name needs a
        // check of its own.
        t.append(t.blankRecord());   // what an appended empty row leaves
    }
    for (const char* name : {"", "   "}) {
        // Drops the boxes of the pass before, so the message found below belongs to this call.
        r.ui.shown.clear();
        EXPECT_EQ(login(r.ctx, name, ""), LoginOutcome::Refused) << "'" << name << "'";
        EXPECT_TRUE(r.ui.saw("El Nombre de usuario o la Contraseña no es válida"));
    }
    EXPECT_EQ(r.ctx.session.g_usuario, "");
}

TEST(Login, NoSingleConfigurationRowTakesTheFirstStartPath) {
    // No row and two rows are treated alike: neither gives one configuration to load.
    for (int rows : {0, 2}) {
        ShellRoot r;
        users(r, hashPassword("X"), 127);
        configRows(r, rows);
        EXPECT_EQ(login(r.ctx, "ADMIN", "X"), LoginOutcome::AdmittedFirstStart) << rows;
        EXPECT_EQ(r.ctx.session.g_n_periodo, 9999);
    }
}

TEST(PasswordChange, ChecksTheRepeatAndTheCurrentPasswordThenStoresAHash) {
    ShellRoot r;
    users(r, "VIEJA");
    configRows(r, 1);
    // Set by hand, because `changePassword` works on the user of the session and no login has run
    // yet.
    r.ctx.session.g_usuario = "ADMIN";
    EXPECT_EQ(changePassword(r.ctx, "", "A", "A"), PasswordChange::Ignored);
    // The current password is right here, so only the repeat can be the cause; the next call turns
    // this round.
    EXPECT_EQ(changePassword(r.ctx, "VIEJA", "NUEVA", "NUEBA"), PasswordChange::Mismatch);
    EXPECT_TRUE(r.ui.saw("Los valores no coinciden. Vuelva a digitar la Nueva contraseña"));
    EXPECT_EQ(changePassword(r.ctx, "MALA", "NUEVA", "NUEVA"), PasswordChange::WrongCurrent);
    EXPECT_TRUE(r.ui.saw("La Contraseña no es válida. VERIFIQUE"));
    // The refused attempts left the old password in force. This login also hashes it, so the
    // change below is checked against a hash.
    EXPECT_EQ(login(r.ctx, "ADMIN", "VIEJA"), LoginOutcome::Admitted);
    // Blanks around a new password are dropped before the two entries are compared.
    EXPECT_EQ(changePassword(r.ctx, "VIEJA", " NUEVA ", "NUEVA"), PasswordChange::Changed);
    EXPECT_TRUE(r.ui.saw("La Contraseña ha sido cambiada."));
    EXPECT_EQ(login(r.ctx, "ADMIN", "VIEJA"), LoginOutcome::Refused);
    EXPECT_EQ(login(r.ctx, "ADMIN", "NUEVA"), LoginOutcome::Admitted);
    // An empty new password, typed twice, is accepted.
    EXPECT_EQ(changePassword(r.ctx, "NUEVA", "", ""), PasswordChange::Changed);
    EXPECT_EQ(login(r.ctx, "ADMIN", ""), LoginOutcome::Admitted);
}

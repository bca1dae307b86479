/*
 * Tests the login, about and splash windows as a user meets them, with keys, button clicks and the
 * windows' own timing. The login tests work on a small root whose user table holds one account and
 * read the result, the outcome and the session afterwards. Windows run through exec() block the
 * test, so their keys are queued on a timer beforehand.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/tests/window_active.h"
#include "app/shell/small_windows.h"
#include "shell/login.h"
#include "shell/tests/fixture.h"

class SmallWindowsTest : public QObject {
    Q_OBJECT

    // An empty configuration and the user ADMIN with the password VAKO.
    static void installAdmin(ShellRoot& r) {
        r.configTable();
        dbf::Table u = r.table("usuarios", {dbf::Field::character("usr_logi", 12), dbf::Field::character("usr_pass", 127)});
        // The table holds the hash of the upper-case password; the tests type "vako" in lower case
        // and are still admitted.
        ShellRoot::add(u, {{"usr_logi", "ADMIN"}, {"usr_pass", shell::hashPassword("VAKO")}});
    }

private slots:
    void loginUpperCasesAndAdmitsAnInstalledUser() {
        ShellRoot r;
        installAdmin(r);
        login w(r.ctx);
        w.show();
        QTest::keyClicks(w.nameBox(), "admin");
        QCOMPARE(w.nameBox()->text(), QString("ADMIN"));
        QTest::keyClicks(w.passwordBox(), "mala");
        w.findChild<QPushButton*>("aceptar")->click();
        QVERIFY(w.isVisible());
        QVERIFY(r.ui.saw("El Nombre de usuario o la Contraseña no es válida"));
        // Without this the second attempt would be typed after whatever is left in the box, such
        // as "malavako".
        w.passwordBox()->clear();
        QTest::keyClicks(w.passwordBox(), "vako");
        w.findChild<QPushButton*>("aceptar")->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.outcome(), shell::LoginOutcome::AdmittedFirstStart);
        QCOMPARE(r.ctx.session.g_usuario, std::string("ADMIN"));
    }

    // Enter in the name moves on to the password; Enter there logs in.
    void theLoginIsTypedWithTheKeyboard() {
        ShellRoot r;
        installAdmin(r);
        login w(r.ctx);
        w.show();
        // Qt reports a focus widget only for the active window, so the focus checks must wait for
        // the activation.
        QVERIFY(waitActive(&w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.nameBox()));
        QTest::keyClicks(w.nameBox(), "admin");
        QTest::keyClick(w.nameBox(), Qt::Key_Return);
        // An empty status list shows that the first Enter only moved the focus and did not try to
        // log in.
        QVERIFY(r.ui.texts("status").empty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.passwordBox()));
        QTest::keyClicks(w.passwordBox(), "vako");
        QTest::keyClick(w.passwordBox(), Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void escapeCancelsTheLogin() {
        ShellRoot r;
        login w(r.ctx);
        // exec() does not return until the dialog closes, so the key is queued now and sent once
        // its event loop runs.
        QTimer::singleShot(0, [&] { QTest::keyClick(&w, Qt::Key_Escape); });
        QCOMPARE(w.exec(), int(QDialog::Rejected));
    }

    void aboutAndSplashCloseThemselves() {
        ShellRoot r;
        acerca a(r.ctx.folders);
        bool openAfterEscape = false;
        QTimer::singleShot(100, [&] {
            QTest::keyClick(&a, Qt::Key_Escape);   // the user cannot close it sooner
            // Noted inside the timer, because after exec() the window is closed either way.
            // Accepted below confirms it too, since a QDialog closed by Escape returns Rejected.
            openAfterEscape = a.isVisible();
        });
        QCOMPARE(a.exec(), int(QDialog::Accepted));
        QVERIFY(openAfterEscape);
        splash s(r.ctx.folders);
        // No input is sent here: exec() returns only because the splash closes itself.
        QCOMPARE(s.exec(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(SmallWindowsTest)
#include "small_windows_test.moc"

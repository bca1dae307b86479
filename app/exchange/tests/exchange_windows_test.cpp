/*
 * Drives the send and reception windows through the real program, from the menu action to the
 * files and table rows they leave. Each test prepares one or two temporary installations, starts a
 * Program on one of them with the installation's recording ui, and opens a window with open().
 * Keys and clicks then go to the controls, and the checks read in.ui for what was shown, the disk
 * for files and the tables for records. Clearing ui.shown before a step limits the later checks to
 * what that step showed.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>

#include "app/exchange/exchange_window.h"
#include "app/program.h"
#include "exchange/reception.h"
#include "exchange/send.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange_test::Installation;

class ExchangeWindowsTest : public QObject {
    Q_OBJECT

    static ExchangeWindow* window(Program& p, const char* name) {
        // The sub-windows are searched by the object name the window takes from its frame
        // parameters; nullptr means none is open.
        for (QMdiSubWindow* s : p.window().workspace()->subWindowList())
            if (s->widget() && s->widget()->objectName() == name) return qobject_cast<ExchangeWindow*>(s->widget());
        return nullptr;
    }

    // The Program works on the installation's folders and ui, so the Installation must outlive it.
    static std::unique_ptr<Program> start(Installation& in) {
        auto p = std::make_unique<Program>(in.ctx->folders, &in.ui);
        p->afterLogin(false);
        return p;
    }

    // Opens the window from its menu bar and checks what the user sees first.
    static ExchangeWindow* open(Program& p, const char* name, int bar) {
        // Returns nullptr when the bar is missing or off, and also when the window refuses to
        // open; a test expecting a refusal has to check the reason separately.
        QAction* a = p.window().bar("administracion", bar);
        if (!a || !a->isEnabled()) return nullptr;
        a->trigger();
        ExchangeWindow* w = window(p, name);
        if (!w) return nullptr;
        QTest::qWaitForWindowExposed(w);
        return w;
    }

    // The year typed over what the spinner holds, then the month chosen with the keys.
    static void typePeriod(ExchangeWindow* w, const char* year, int monthRow) {
        // Selecting all first makes the typed digits replace the year instead of being added to
        // it.
        w->year->setFocus();
        w->year->selectAll();
        QTest::keyClicks(w->year, year);
        QTest::keyClick(w->year, Qt::Key_Tab);
        // On failure this macro leaves only the helper, and the calling test goes on.
        QCOMPARE(QApplication::focusWidget(), w->month);
        // An empty list stands at -1, so row n takes n+1 presses: for row 3 the index goes -1, 0,
        // 1, 2, 3, which is "04 Abril".
        for (int i = 0; i <= monthRow; ++i) QTest::keyClick(w->month, Qt::Key_Down);
    }

    // An establishment's April sent and carried to its micro-network's input folders.
    static void sendToMicroNetwork(Installation& e, Installation& m, size_t records) {
        // The month is sent by a direct call, without a window, so the reception tests do not
        // depend on the send window. Both installations get the same "23", "01", "01" codes, but
        // the receiver is level "2" and names no establishment.
        e.configure("1", "23", "01", "01", "0000006213", 2024);
        e.staff({"0000006213"});
        e.generate(records, records, 2024, 5);
        QVERIFY(exchange::sendMonth(*e.ctx, Installation::period(2024, "04", false)).sent);
        m.configure("2", "23", "01", "01", "", 2024);
        exchange_test::carry(e, m);
    }

private slots:
    void anEstablishmentSendsItsMonthFromTheMenu() {
        Installation in;
        in.configure("1", "23", "01", "01", "0000006213", 2024);
        in.staff({"0000006213"});
        in.generate(200, 200, 2024, 4);
        auto p = start(in);
        ExchangeWindow* w = open(*p, "d_envio", 6);
        QVERIFY(w);
        QAction* bar = p->window().bar("administracion", 6);
        QVERIFY(!bar->isEnabled());
        bar->trigger();   // off: a second copy never opens
        QCOMPARE(p->window().workspace()->subWindowList().size(), 1);
        QWidget* sub = w->parentWidget();
        // The sub-window must fit the workspace, or its lower buttons could lie out of reach.
        QVERIFY(sub->width() <= p->window().workspace()->width() && sub->height() <= p->window().workspace()->height());
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Envio de información"));
        QCOMPARE(w->estab->currentData().toString(), QString("0000006213"));
        // The folder used on disk, from its start; the row keeps "C:\vak_app\...".
        QCOMPARE(w->dischargeFolder->text(), QString::fromStdString(in.dischargeOut()));
        QCOMPARE(w->dischargeFolder->cursorPosition(), 0);
        QVERIFY(!w->estab->isEnabled() && !w->dischargeFolder->isEnabled());
        QCOMPARE(w->year->value(), 2024);

        // Leaving the empty month list keeps the focus there.
        w->month->setFocus();
        // Drops what opening the window showed, so the message found below comes from this Tab.
        in.ui.shown.clear();
        QTest::keyClick(w->month, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->month);
        QVERIFY(in.ui.saw("El campo no puede estar vacio"));

        typePeriod(w, "2024", 3);
        QCOMPARE(w->month->currentText(), QString("04 Abril"));
        QTest::keyClick(w->month, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->action);
        in.ui.shown.clear();
        QTest::keyClick(w->action, Qt::Key_Return);   // Enter presses the focused button, as Space does
        // Checks the count before the lines below index message [0]; the conditional keeps the
        // failure text from indexing an empty list.
        QVERIFY2(in.ui.texts("message").size() == 1, in.ui.texts("message").empty() ? "" : in.ui.texts("message")[0].c_str());
        // rfind with position 0 matches only at the start, so this is a test for a prefix.
        QVERIFY(in.ui.texts("message")[0].rfind("Proceso concluido.", 0) == 0);
        QVERIFY(in.ui.texts("message")[0].find("EGRESOS:\r" + in.dischargeOut()) != std::string::npos);
        // The name joins the establishment code, EG or EM for the kind, and year and month: April
        // 2024 gives 202404.
        QVERIFY(fs::exists(in.dischargeOut() + "0000006213_EG_202404.dbf"));
        QVERIFY(fs::exists(in.dischargeOut() + "resumen_envio.txt"));
        QVERIFY(fs::exists(in.emergencyOut() + "0000006213_EM_202404.dbf"));
        QCOMPARE(in.ui.texts("open").size(), size_t(2));
        // After a run the year and the button are off but the month stays on; choosing another
        // month, here moving from row 3 to row 4, brings the button back.
        QVERIFY(!w->year->isEnabled());
        QVERIFY(!w->action->isEnabled());
        QVERIFY(w->month->isEnabled());
        QTest::keyClick(w->month, Qt::Key_Down);   // another month of the same year
        QVERIFY(w->action->isEnabled());
        // Folders that no program opens are named in the status line.
        in.ui.openSucceeds = false;
        in.ui.shown.clear();
        // The Down key went to the month list, so the button needs the focus before Space can
        // press it.
        w->action->setFocus();
        QTest::keyClick(w->action, Qt::Key_Space);
        QCOMPARE(in.ui.texts("open").size(), size_t(2));
        QCOMPARE(in.ui.texts("status").back(),
                 "No se pudieron abrir las carpetas " + in.dischargeOut() + " y " + in.emergencyOut());
        QTest::keyClick(w->month, Qt::Key_Down);

        w->salir->click();
        // Closing leaves the deletion posted as a deferred event. Delivering it here destroys the
        // sub-window before the checks, as no event loop runs in between.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p->window().workspace()->subWindowList().isEmpty());
        QVERIFY(bar->isEnabled());
    }

    void aMicroNetworkReceivesWhatItsEstablishmentSent() {
        Installation e, m;
        sendToMicroNetwork(e, m, 200);
        auto p = start(m);
        ExchangeWindow* w = open(*p, "d_recepcion", 8);
        QVERIFY(w);
        QVERIFY(!p->window().bar("administracion", 8)->isEnabled());
        QCOMPARE(w->dischargeFolder->text(), QString::fromStdString(m.dischargeIn()));
        QCOMPARE(w->action->text(), QString("Recepcionar"));
        typePeriod(w, "2024", 3);
        m.ui.shown.clear();
        w->action->click();
        QCOMPARE(m.ui.texts("message"), std::vector<std::string>{"Proceso concluido."});
        // The expected number is counted from the sender's own rows with an April 2024 discharge
        // date, not taken from the 200 asked for, since the sent period covers that month alone.
        size_t april = 0;
        for (const dbf::Record& r : e.rows("egresos"))
            if (r["fecegr"].date().month == 4 && r["fecegr"].date().year == 2024) ++april;
        // Without this, an empty month would let the next comparison pass as 0 equal to 0.
        QVERIFY(april > 0);
        QCOMPARE(m.rows("egresos").size(), april);
        // A finished reception leaves no file in the input folder.
        QVERIFY(fs::is_empty(m.dischargeIn()));
        w->salir->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p->window().bar("administracion", 8)->isEnabled());
    }

    void theReceptionLeavesTheTablesOfAnOpenWindowAlone() {
        Installation e, m;
        sendToMicroNetwork(e, m, 50);
        auto p = start(m);
        // The configuration window stands for any window that keeps a table open.
        QMdiSubWindow* other = p->openConfig();
        QVERIFY(other);
        // Opened through the program's shared table set, this handle is the one the reception
        // finds in use while the configuration window is open.
        p->context().tables.opendbf("egresos");
        ExchangeWindow* w = open(*p, "d_recepcion", 8);
        QVERIFY(w);
        typePeriod(w, "2024", 3);
        m.ui.shown.clear();
        w->action->click();
        QCOMPARE(m.ui.texts("message").size(), size_t(1));
        QVERIFY(m.ui.texts("message")[0].rfind("La tabla egresos.dbf está en uso", 0) == 0);
        // A refused run must neither close the other window's table nor take in a record.
        QVERIFY(p->context().tables.isOpen("egresos"));
        QVERIFY(m.rows("egresos").empty());
        QVERIFY(w->action->isEnabled());   // nothing done: it can be tried again
        other->close();
        // othersOpen() goes by the list of sub-windows, so the closed one has to be really gone
        // before the second try.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // With the other window closed, the handle it left gives way.
        m.ui.shown.clear();
        // The same window is used again with the period still chosen; only the other window's
        // absence differs from the refused run.
        w->action->click();
        QCOMPARE(m.ui.texts("message"), std::vector<std::string>{"Proceso concluido."});
        QVERIFY(!m.rows("egresos").empty());
    }

    // Level "1" is the establishment itself, so the window opens with its configuration shown and
    // "Salir" working, but with the period and the action off.
    void atAnEstablishmentTheReceptionWindowOnlyShows() {
        Installation in;
        in.configure("1", "23", "01", "01", "0000006213", 2024);
        auto p = start(in);
        in.ui.shown.clear();
        ExchangeWindow* w = open(*p, "d_recepcion", 8);
        QVERIFY(w);
        QCOMPARE(in.ui.texts("status"), std::vector<std::string>{exchange::kNoReceptionMessage});
        QVERIFY(!w->year->isEnabled() && !w->month->isEnabled() && !w->action->isEnabled());
        QVERIFY(w->salir->isEnabled());
        QCOMPARE(w->estab->currentData().toString(), QString("0000006213"));
    }

    // The installation is left without configure(), so start() fails and the window is dropped
    // before it reaches the workspace.
    void theSendWindowDoesNotOpenUnconfigured() {
        Installation in;
        auto p = start(in);
        in.ui.shown.clear();
        QVERIFY(!open(*p, "d_envio", 6));
        // Tells the refusal apart from the other cases in which open() returns nullptr, such as a
        // bar that is off.
        QVERIFY(in.ui.saw(exchange::kNotConfiguredMessage));
        QVERIFY(p->window().workspace()->subWindowList().isEmpty());
        // A refused opening has to leave the bar on, or the user could not try again after
        // configuring.
        QVERIFY(p->window().bar("administracion", 6)->isEnabled());
    }
};

// Supplies main() with a QApplication; the moc file included next is needed because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_MAIN(ExchangeWindowsTest)
#include "exchange_windows_test.moc"

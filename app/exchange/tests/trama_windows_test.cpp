/*
 * Drives the import window and the template window of a whole program by keys, and compares what
 * they show and write with what is expected. The import tests move tables aside and press
 * "Procesar" to learn the order of the checks: month, files, then level. The template tests queue
 * their steps first, because the modal window holds the test until it is closed, and then look at
 * the files in each folder. Each test has its own installation, whose scripted dialogs record the
 * messages instead of showing them.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <filesystem>

#include "app/exchange/d_importar.h"
#include "app/exchange/d_plantilla.h"
#include "app/program.h"
#include "exchange/tests/installation.h"
#include "exchange/trama_import.h"
#include "shell/scope.h"

namespace fs = std::filesystem;
using exchange_test::Installation;

// The helpers are static and hold nothing. Each test keeps the installation as a local declared
// before the program, so the program is destroyed first and never outlives the folders and dialogs
// it was given.
class TramaWindowsTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<Program> start(Installation& in) {
        auto p = std::make_unique<Program>(in.ctx->folders, &in.ui);
        shell::miAmbito(p->context());   // what a good login reads before the menu is built
        p->afterLogin(false);
        return p;
    }

    // Finds the import window by object name among the subwindows and gives null when it is not
    // open, which the tests check before using it. The workspace owns the window.
    static ExchangeWindow* window(Program& p) {
        for (QMdiSubWindow* s : p.window().workspace()->subWindowList())
            if (s->widget() && s->widget()->objectName() == "d_importar") return qobject_cast<ExchangeWindow*>(s->widget());
        return nullptr;
    }

    // "Procesar" pressed from the keyboard, with what it showed.
    static std::vector<core::ScriptedDialogs::Shown> procesar(Installation& in, ExchangeWindow* w) {
        // Emptied before the press and copied out after it, so each result holds the entries of
        // one press. A button that is off would also give an empty list, so a test expecting
        // nothing must check that the button is on.
        in.ui.shown.clear();
        w->action->setFocus();
        QTest::keyClick(w->action, Qt::Key_Space);
        return in.ui.shown;
    }

    // Renaming hides the table from the program without losing its contents: egresos_imp.dbf
    // becomes egresos_imp.dbf.aparte. Unless putBack() follows, later presses go on finding it
    // missing.
    static void moveAside(Installation& in, const std::string& table) {
        fs::rename(in.data(table), in.data(table + ".aparte"));
    }
    static void putBack(Installation& in, const std::string& table) {
        fs::rename(in.data(table + ".aparte"), in.data(table));
    }

    // The steps a user takes in the modal template window, run once it is shown.
    static void inPlantilla(const std::function<void(d_plantilla*)>& steps) {
        // Must be called before openPlantilla(), which blocks. The zero timer fires inside the
        // modal window's own event loop, when that window is the active modal one. The steps are
        // copied because this function has returned by then.
        QTimer::singleShot(0, [steps] {
            auto* w = qobject_cast<d_plantilla*>(QApplication::activeModalWidget());
            QVERIFY(w);
            steps(w);
            // Steps that end early, as after a failed QVERIFY, would leave the window open and the
            // test blocked. "Salir" is used because Escape does not close this window.
            if (w->isVisible()) w->salir->click();
        });
    }

    static void pressWithKeys(QPushButton* b) {
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    }

private slots:
    // One window is kept through all the presses, so each part relies on the state before it:
    // tables moved aside are put back before the next check, and the month chosen midway stays
    // chosen.
    void anEstablishmentOpensTheImportWindowAndItsChecksRunInOrder() {
        Installation in;
        in.configure("1", "23", "01", "01", "0000006213", 2016);
        auto p = start(in);
        QAction* bar = p->window().bar("administracion", 10);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QString::fromUtf8("Importar información (TRAMAS)"));
        QVERIFY(bar->isEnabled());
        bar->trigger();
        ExchangeWindow* w = window(*p);
        QVERIFY(w);
        // Keys and sizes mean something only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!bar->isEnabled());
        bar->trigger();   // off: never a second copy
        QCOMPARE(p->window().workspace()->subWindowList().size(), 1);
        QWidget* sub = w->parentWidget();
        QVERIFY(sub->width() <= p->window().workspace()->width() && sub->height() <= p->window().workspace()->height());
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Importar información (TRAMAS)"));
        QCOMPARE(w->action->text(), QString("Procesar"));
        QStringList labels;
        for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
        QVERIFY(labels.contains(QString::fromUtf8("Egresos y Médicos:")));
        QVERIFY(labels.contains("Emergencias:"));
        QCOMPARE(w->dischargeFolder->text().toStdString(), in.ctx->folders.tramaEgr);
        QCOMPARE(w->emergencyFolder->text().toStdString(), in.ctx->folders.tramaEme);
        QVERIFY(!w->dischargeFolder->isEnabled() && !w->estab->isEnabled());
        QVERIFY(w->picture->pixmap().isNull());
        QCOMPARE(w->estab->currentData().toString(), QString("0000006213"));

        // Before a month is chosen: the month message, then the first missing file only.
        moveAside(in, "egresos_imp.dbf");
        moveAside(in, "medicos_imp.dbf");
        auto shown = procesar(in, w);
        // Two entries from one press: the month message does not end the run, and the search for
        // files follows it. The search does end at the first missing file, since medicos_imp.dbf
        // is gone too and is not named.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].text, std::string("Seleccione el MES de proceso. VERIFIQUE"));
        QCOMPARE(shown[0].icon, core::Icon::Exclamation);
        QCOMPARE(shown[1].kind, std::string("status"));
        QCOMPARE(shown[1].text, std::string("No existe el archivo egresos_imp.dbf"));
        putBack(in, "egresos_imp.dbf");
        putBack(in, "medicos_imp.dbf");

        // The year typed, the month chosen with the keys.
        w->year->setFocus();
        w->year->selectAll();
        QTest::keyClicks(w->year, "2016");
        QTest::keyClick(w->year, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->month);
        // Four steps down from the entry that stands for no month reach April.
        for (int i = 0; i < 4; ++i) QTest::keyClick(w->month, Qt::Key_Down);
        QCOMPARE(w->month->currentText(), QString("04 Abril"));

        // The establishment master is looked for too, even with the three import tables there.
        moveAside(in, "kabmesta.dbf");
        shown = procesar(in, w);
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, std::string("No existe el archivo kabmesta.dbf"));
        putBack(in, "kabmesta.dbf");
        moveAside(in, "emergencias_imp.dbf");
        shown = procesar(in, w);
        // With the month chosen its message is gone, so the missing file is the only entry left.
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, std::string("No existe el archivo emergencias_imp.dbf"));
        putBack(in, "emergencias_imp.dbf");

        // Everything there at an establishment: nothing shown, nothing changed, and again.
        const std::string before = exchange_test::fileText(in.data("egresos_imp.dbf"));
        // Twice, to show that a run leaves the window ready for another with nothing to reset.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(procesar(in, w).empty());
            QVERIFY(w->action->isEnabled() && w->year->isEnabled() && w->month->isEnabled());
        }
        // The file's whole text is compared, so a rewritten header would show as well as a changed
        // row.
        QCOMPARE(exchange_test::fileText(in.data("egresos_imp.dbf")), before);
        // What was typed and chosen has reached the frame behind the widgets, the month as
        // two-digit text and the year as a number.
        QCOMPARE(w->frame().c_mes, std::string("04"));
        QCOMPARE(w->frame().n_periodo, 2016);

        w->salir->click();
        // The closed window is deleted later, by the event loop. Sending the deferred deletions
        // now is what lets the workspace be empty and the bar be on again below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p->window().workspace()->subWindowList().isEmpty());
        QVERIFY(bar->isEnabled());
    }

    // The bar cannot be used at this level, so the window is opened directly. The level message
    // alone with all files present, then a file message alone with one missing, proves that files
    // are tested before the level.
    void aboveTheEstablishmentTheBarIsOffAndTheLevelIsTestedLast() {
        Installation in;
        in.configure("2", "23", "01", "01", "", 2016);
        auto p = start(in);
        QVERIFY(!p->window().bar("administracion", 10)->isEnabled());
        // Reached another way, the window refuses at the level, after the files.
        QVERIFY(openExchangeWindow(*in.ctx, p->window(), std::make_unique<d_importar>(*in.ctx)));
        ExchangeWindow* w = window(*p);
        QVERIFY(w);
        // The month is set in the frame itself, and refresh() brings the widgets in line with it.
        // Without a month, its message would be a second entry and the counts of one would fail.
        w->frame().chooseMonth(3);
        w->refresh();
        auto shown = procesar(in, w);
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, std::string(exchange::kImportLevelMessage));
        moveAside(in, "medicos_imp.dbf");
        shown = procesar(in, w);
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, std::string("No existe el archivo medicos_imp.dbf"));
    }

    // Three presses, two for discharges and one for emergencies, with a row added between the
    // first two to tell a fresh file from one that was added to.
    void theTemplateWindowWritesEachKindIntoItsOwnFolder() {
        Installation in;
        in.add("egresos_imp", {{"renipress", "0000006213"}, {"numhc", "HC1"}});
        in.add("emergencia_imp", {{"renipress", "0000006213"}, {"numhc", "EM1"}});
        const std::string egr = in.ctx->folders.tramaEgr, eme = in.ctx->folders.tramaEme;
        // Any earlier output is removed, so a table found afterwards was written by this window.
        // Removing a file that is not there is no error.
        fs::remove(egr + "egresos.dbf");
        fs::remove(eme + "emergencia.dbf");
        bool escapeKeptIt = false;
        inPlantilla([&](d_plantilla* w) {
            QCOMPARE(w->windowTitle(), QString("Plantillas"));
            // There is no close button in the title bar, and Escape is refused below, which leaves
            // "Salir" as the way out.
            QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
            pressWithKeys(w->egresos);
            in.add("egresos_imp", {{"renipress", "0000006213"}, {"numhc", "HC2"}});
            pressWithKeys(w->egresos);   // a second press: the same two files, from the latest rows
            pressWithKeys(w->emergencias);
            QTest::keyClick(w, Qt::Key_Escape);
            escapeKeptIt = w->isVisible();
            pressWithKeys(w->salir);
        });
        openPlantilla(*in.ctx);
        QVERIFY(escapeKeptIt);
        QCOMPARE(in.ui.texts("status"), (std::vector<std::string>{"Archivo generado: " + egr + "egresos.dbf",
                                                                  "Archivo generado: " + egr + "egresos.dbf",
                                                                  "Archivo generado: " + eme + "emergencia.dbf"}));
        // The first press wrote one row and the second two. Two rows here mean the file was
        // replaced; adding to it would have given 1 + 2 = 3.
        QCOMPARE(dbf::Table::open(egr + "egresos.dbf").readAll().size(), size_t(2));
        QVERIFY(fs::exists(egr + "egresos.xls"));
        QCOMPARE(dbf::Table::open(eme + "emergencia.dbf").readAll().size(), size_t(1));
        QVERIFY(fs::exists(eme + "emergencia.xls"));
        QVERIFY(!fs::exists(egr + "emergencia.dbf"));
        size_t files = 0;
        // The stem leaves out the extension, so egresos.dbf and egresos.xls count as two. A
        // further file of that stem, whatever its extension, would make three.
        for (const auto& e : fs::directory_iterator(egr)) files += e.path().stem() == "egresos";
        QCOMPARE(files, size_t(2));
    }

    // The names differ by one letter: emergencia_imp feeds the template and emergencias_imp is the
    // import table. With the first removed and the second present, the press must end in an error
    // and write nothing.
    void theEmergencyTemplateNeverFallsBackToTheImportTable() {
        Installation in;
        fs::remove(in.data("emergencia_imp.dbf"));
        // Without this table there would be nothing to fall back to, and the test would prove
        // nothing.
        QVERIFY(fs::exists(in.data("emergencias_imp.dbf")));
        const std::string eme = in.ctx->folders.tramaEme;
        fs::remove(eme + "emergencia.dbf");
        bool stayed = false;
        inPlantilla([&](d_plantilla* w) {
            pressWithKeys(w->emergencias);
            stayed = w->isVisible();
        });
        openPlantilla(*in.ctx);
        QVERIFY(stayed);
        QCOMPARE(in.ui.texts("ari").size(), size_t(1));   // the error handler, answered Ignore
        // The search tells the two tables apart, since "emergencias_imp" does not contain
        // "emergencia_imp".
        QVERIFY(in.ui.texts("ari")[0].find("emergencia_imp") != std::string::npos);
        QVERIFY(!fs::exists(eme + "emergencia.dbf"));
        // No "Archivo generado" may be reported for a file that was not written.
        QVERIFY(in.ui.texts("status").empty());
    }
};

QTEST_MAIN(TramaWindowsTest)
#include "trama_windows_test.moc"

/*
 * Runs the whole Program on a root of its own and checks what follows a login: the notices, the
 * configuration window, the menu bars, the maintenance run and the ways the program ends. Each
 * test prepares its root and scripted dialogs first, builds the Program on them and calls
 * afterLogin, whose argument says whether this is a first start. The outcome is then read from the
 * bars, the session, ended() and the settings file on disk.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QMdiSubWindow>
#include <filesystem>
#include <fstream>

#include "app/guard.h"
#include "app/program.h"
#include "app/shell/config_window.h"
#include "core/scripted_dialogs.h"
#include "core/settings_file.h"
#include "shell/tests/fixture.h"
#include "tools/demo/builder.h"

class ProgramTest : public QObject {
    Q_OBJECT

    static void baseTables(ShellRoot& r) {
        r.configTable();
        // The single level, "5", is what the saving test picks at index 0 and expects back in
        // g_s_ambito; `disa` gets its structure but no rows.
        dbf::Table amb = r.table("ambito", {dbf::Field::character("ambito", 1), dbf::Field::character("desamb", 30)});
        ShellRoot::add(amb, {{"ambito", "5"}, {"desamb", "NACIONAL"}});
        r.table("disa", {dbf::Field::character("cod_disa", 2), dbf::Field::character("desc_disa", 40)});
    }

private slots:
    // The first start's notice and the maintenance run's messages come over the main
    // window and its picture.
    void firstStartNoticesComeOverTheMainWindow() {
        ShellRoot r;
        baseTables(r);
        // Notes for each text whether the main window was visible at that very moment, then hands
        // it to the base class so that the scripted record stays complete. It is declared before
        // the Program, which keeps using it until it is destroyed.
        struct Watching : core::ScriptedDialogs {
            QWidget* main = nullptr;
            std::vector<std::pair<std::string, bool>> seen;   // text, main window shown
            void message(const std::string& text, const std::string& title, core::Icon icon) override {
                seen.push_back({text, main && main->isVisible()});
                ScriptedDialogs::message(text, title, icon);
            }
            void status(const std::string& text, int timeoutMs) override {
                seen.push_back({text, main && main->isVisible()});
                ScriptedDialogs::status(text, timeoutMs);
            }
        } ui;
        Program p(r.ctx.folders, &ui);
        // The window exists only once the Program is built; a text shown during construction is
        // noted as not shown and fails the loop below.
        ui.main = &p.window();
        p.afterLogin(true);
        QVERIFY(!ui.seen.empty());
        QCOMPARE(ui.seen.front().first, std::string("PASO PREVIO: Configurar el Establecimiento."));
        for (const auto& [text, shown] : ui.seen) QVERIFY2(shown, text.c_str());
        p.window().workspace()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void firstStartOpensTheConfigurationAndItsBarIsOffWhileOpen() {
        ShellRoot r;
        baseTables(r);
        Program p(r.ctx.folders, &r.ui);
        p.afterLogin(true);
        QVERIFY(r.ui.saw("PASO PREVIO: Configurar el Establecimiento."));
        QCOMPARE(p.window().workspace()->subWindowList().size(), 1);   // the report-filter window lives hidden
        QVERIFY(!p.filters()->subWindow()->isVisible());
        // Opened before the main window showed, the configuration still fits the workspace.
        QVERIFY(p.window().workspace()->viewport()->rect().contains(
            p.window().workspace()->subWindowList().front()->geometry()));
        QVERIFY(!p.window().bar("administracion", 1)->isEnabled());
        QVERIFY(p.window().bar("administracion", 12)->isEnabled());      // Salir
        QVERIFY(!p.window().bar("administracion", 10)->isEnabled());     // level is empty: never enabled
        QVERIFY(!p.window().bar("hospitalizacion_rep", 9)->isEnabled());
        p.window().workspace()->closeAllSubWindows();
        // No event loop runs here to carry out deferred deletions, so they are sent by hand; the
        // bar is checked only after the closed sub-windows are really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p.window().bar("administracion", 1)->isEnabled());
        QCOMPARE(p.context().session.g_n_periodo, 9999.0);
    }

    // The sub-windows go after the main window's own members: nothing may reach those
    // members then (the sanitizer build sees it).
    void closingTheMainWindowWithTheConfigurationOpenEndsCleanly() {
        ShellRoot r;
        baseTables(r);
        {
            // The inner block makes the Program's destruction part of the test, while `r` outlives
            // it and keeps the folder for the settings check.
            Program p(r.ctx.folders, &r.ui);
            p.afterLogin(true);
            QVERIFY(!p.window().bar("administracion", 1)->isEnabled());
            p.window().close();
            QVERIFY(p.ended());
        }
        QVERIFY(std::filesystem::exists(r.ctx.settingsPath()));
    }

    void aGoodConfigurationSaveEndsTheProgramSavingTheSettings() {
        ShellRoot r;
        baseTables(r);
        Program p(r.ctx.folders, &r.ui);
        p.afterLogin(true);
        auto* form = qobject_cast<config*>(p.window().workspace()->subWindowList().at(0)->widget());
        QVERIFY(form);
        form->nuevo->click();
        form->level->setCurrentIndex(0);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to let the form react as it would to a real choice.
        emit form->level->activated(0);
        form->guardar->click();
        QVERIFY(p.ended());
        QVERIFY(std::filesystem::exists(r.ctx.settingsPath()));
        QCOMPARE(p.context().session.g_s_ambito, std::string("5"));
    }

    void theFirstStartOnTheDemoRootRunsTheMaintenance() {
        TestDir dir;
        std::string root = dir.file("vak");
        demo::buildDemoRoot(root);
        core::ScriptedDialogs ui;
        Program p(core::Folders::fromRoot(root), &ui);
        p.afterLogin(true);
        QVERIFY(ui.texts("ari").empty());
        QCOMPARE(ui.texts("status").back(), std::string("Terminado la reindexacion de tablas"));
        QVERIFY(p.window().bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(p.window().bar("utilitario", 3)->isEnabled());
        // The maintenance must close every table it opened, or the windows opened later would find
        // them still in use.
        QCOMPARE(p.context().tables.openCount(), size_t(0));
    }

    void abortInTheErrorHandlerQuitsWithoutSavingTheSettings() {
        ShellRoot r;   // no config table: reading it fails
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the Program starts. It serves as a marker: any save on the way out would rewrite it.
        std::ofstream(r.ctx.settingsPath()) << "_vmservicio\tC\t240100\n";
        int quitCode = -1;
        // Records the exit code instead of ending the test process, so afterLogin returns and the
        // checks below can run.
        app::quitNow = [&](int c) { quitCode = c; };
        r.ui.ariAnswers = {core::Choice::Abort};
        Program p(r.ctx.folders, &r.ui);
        p.afterLogin(false);
        QCOMPARE(quitCode, 1);
        QVERIFY(!p.ended());
        std::ifstream in(r.ctx.settingsPath());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(text, std::string("_vmservicio\tC\t240100\n"));
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"

/*
 * Drives the reindexing dialog with real clicks and keys and checks the folder it shows, how it
 * closes, and when its run starts or is refused. The folder picker and the list of windows holding
 * tables are functions the dialog calls, so each test puts its own answers there. What the run
 * says goes to scripted dialogs, and the folder chosen is read back from the session.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "app/shell/reindexa_form.h"
#include "shell/tests/maintenance_test_fixture.h"

namespace {

// Records whether the form's buttons were hidden while the run was showing its texts.
class WatchingDialogs : public core::ScriptedDialogs {
public:
    reindexa* form = nullptr;
    // Set only when the closing text of the run arrives, so the test also fails if the run never
    // gets that far.
    bool buttonsHiddenDuringRun = false;
    void status(const std::string& text, int ms) override {
        // isHidden() is true only for a widget hidden itself, so a parent that is not on screen
        // cannot pass for hidden buttons.
        if (form && text == "Terminado la reindexacion de tablas")
            buttonsHiddenDuringRun = form->buscar->isHidden() && form->iniciar->isHidden() && form->salir->isHidden();
        ScriptedDialogs::status(text, ms);
    }
};

}  // namespace

class ReindexaFormTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheSavedFolderEachTimeAndTakesAChosenOne() {
        maint_test::Root root;
        root.ctx.session.vm._vmpathqordat = "C:\\QOR\\QORV4\\QORDAT\\";
        reindexa w(root.ctx);
        QCOMPARE(w.windowTitle(), QString("Reindexar Tablas del QOR"));
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        w.show();
        QCOMPARE(w.ruta->text(), QString("C:\\QOR\\QORV4\\QORDAT\\"));
        QVERIFY(w.ruta->isReadOnly());

        QString startedAt;
        // Stands in for the folder picker: it notes where the picker would open and returns an
        // empty string, as a cancelled choice does.
        w.chooseFolder = [&](const QString& s) {
            startedAt = s;
            return QString();
        };
        QTest::mouseClick(w.buscar, Qt::LeftButton);   // no choice: nothing changes
        // The picker starts from the saved path translated to a local one, while the session keeps
        // the path as it was written.
        QCOMPARE(startedAt, QString::fromStdString(core::localPath("C:\\QOR\\QORV4\\QORDAT\\", root.ctx.folders)));
        QCOMPARE(root.ctx.session.vm._vmpathqordat, std::string("C:\\QOR\\QORV4\\QORDAT\\"));

        // Chosen without a final slash; the box and the session must both hold "/srv/qor/QORDAT/",
        // with the slash added.
        w.chooseFolder = [](const QString&) { return QString("/srv/qor/QORDAT"); };
        QTest::mouseClick(w.buscar, Qt::LeftButton);
        QCOMPARE(w.ruta->text(), QString("/srv/qor/QORDAT/"));
        QCOMPARE(root.ctx.session.vm._vmpathqordat, std::string("/srv/qor/QORDAT/"));

        w.hide();
        // Changed behind the hidden window: the box must read the session again on show, or it
        // would still say "/srv/qor/QORDAT/".
        root.ctx.session.vm._vmpathqordat = "D:\\OTRA\\";
        w.show();
        QCOMPARE(w.ruta->text(), QString("D:\\OTRA\\"));
    }

    void salirAndEscapeCloseWithoutARun() {
        maint_test::Root root;
        // A new window for each way out, the button first and Escape second, so the result of one
        // pass cannot stand in for the other.
        for (int how = 0; how < 2; ++how) {
            reindexa w(root.ctx);
            w.show();
            if (how == 0) QTest::mouseClick(w.salir, Qt::LeftButton);
            else QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
            QCOMPARE(w.result(), int(QDialog::Rejected));
        }
        QVERIFY(root.ui.shown.empty());
    }

    void iniciarHidesTheButtonsRunsAndCloses() {
        WatchingDialogs ui;
        maint_test::Root root(ui);
        maint_test::catalogues(root);
        root.make("kabmesta", maint_test::kKabmesta);
        reindexa w(root.ctx);
        // The watcher can look at the buttons only once it knows the window, so this comes before
        // the click that starts the run.
        ui.form = &w;
        w.show();
        QTest::mouseClick(w.iniciar, Qt::LeftButton);
        QVERIFY(ui.buttonsHiddenDuringRun);
        QVERIFY(ui.texts("ari").empty());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(ui.texts("status").back(), std::string("Terminado la reindexacion de tablas"));
        QVERIFY(std::filesystem::exists(root.data("bk_egresos.dbf")));
    }

    void refusedWhileWindowsHoldTables() {
        maint_test::Root root;
        reindexa w(root.ctx);
        // One name is enough to refuse the run: a single message, no status text, and the dialog
        // closes all the same.
        w.windowsHoldingTables = [] { return std::vector<std::string>{"Registro de Datos: Egresos"}; };
        w.show();
        QTest::mouseClick(w.iniciar, Qt::LeftButton);
        QCOMPARE(root.ui.texts("message").size(), size_t(1));
        QVERIFY(root.ui.texts("status").empty());
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(ReindexaFormTest)
#include "reindexa_form_test.moc"

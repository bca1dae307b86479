// The emergency form's window over a small root: its modes and bars, the colours and
// the focus of its checks, its look-up buttons and the finder `heme`.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "app/tests/window_active.h"
#include "app/mainwindow.h"
#include "app/tests/widget_steps.h"
#include "app/registration/egre_eme.h"
#include "app/registration/egre_hosp.h"
#include "app/registration/heme.h"
#include "core/text.h"
#include "registration/tests/emergency_fixture.h"
#include "shell/menu.h"

namespace {


// Answers every look-up with one reply and remembers the windows and modes asked for.
struct OneReply : lookups::Chooser {
    // Handed back unchanged for whatever look-up is asked. An empty one plays the user closing the
    // look-up without a choice.
    lookups::Reply reply;
    std::vector<std::string> opened;
    // Set by open() to the session of the current root. While it is null, choose() records false
    // instead of reading the flag.
    core::Session* session = nullptr;
    // Runs in step with `opened`: entry n is the session's isDesUps at the moment look-up n was
    // asked for. It has to be caught there, because the flag is down again once the button's click
    // returns.
    std::vector<bool> desUps;
    lookups::Reply choose(const lookups::Member& m, const lookups::Env&) override {
        opened.push_back(m.name);
        desUps.push_back(session && session->isDesUps);
        return reply;
    }
};

}  // namespace

// Drives the real window with key presses and clicks. Tests that need the live form call open()
// for a fresh root and window, and cleanup() takes both down after each test.
class EgreEmeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::Root> root;
    // Lives as long as the test object: cleanup() does not reset it. The form holds on to it, and
    // a second form built on the same state and root can pick up what the first one saved.
    registration::EmergencyState state;
    OneReply chooser;
    // Declared after root, state and chooser, so it is destroyed before the things it was built
    // on.
    std::unique_ptr<egre_eme> w;

    // Builds root, session level and form in that order. The level must be in the session before
    // the form is made and started, since the form's buttons and lists depend on it: "1" gives the
    // full toolbar, "3" only browsing.
    void open(const char* level = "1") {
        root = std::make_unique<fixture::Root>();
        root->ctx->session.g_s_ambito = level;
        chooser.session = &root->ctx->session;
        w = std::make_unique<egre_eme>(*root->ctx, state, &chooser);
        QVERIFY(w->start());
        w->show();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks in the tests need the window active first.
        w->activateWindow();
        QVERIFY(waitActive(w.get()));
    }

    // Leaves a field as a user would, with a real Tab key. The short wait runs the event loop, so
    // that work queued by the focus change, such as putting the focus back, is done before the
    // test looks.
    void tabFrom(QWidget* field) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::qWait(20);
    }
    // The colours are matched as pieces of the style sheet text, so the spaces after the commas
    // matter.
    static QString white() { return "255, 255, 255"; }
    static QString red() { return "255, 0, 0"; }

private slots:
    void cleanup() {
        // The form goes before the root, because it was built on the root's context.
        w.reset();
        root.reset();
        chooser.opened.clear();
        chooser.desUps.clear();
        // Without this the reply of one test would answer the look-ups of the next.
        chooser.reply.clear();
    }

    void theToolbarFollowsTheModes() {
        open();
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Registro de Datos: Emergencia"));
        QCOMPARE(w->objectName(), QString("egre_eme"));
        QVERIFY(w->button("btnNuevo")->isEnabled());
        QVERIFY(w->button("btnBuscar")->isEnabled());
        // The button's name is passed as the message, so a failure in the loop tells which one it
        // was.
        for (const char* b : {"btnModificar", "btnEliminar", "btnGuardar"}) QVERIFY2(!w->button(b)->isEnabled(), b);
        QVERIFY(!w->line("fecate")->isEnabled());
        QVERIFY(!w->combo("renipress")->isEnabled());
        QCOMPARE(w->combo("renipress")->currentText(), QString("HOSPITAL UNO"));
        // Starting a new attention turns the toolbar round: save comes on, search goes off, and
        // the focus lands on the date of attention. The observation tick is open, but its bed box
        // stays locked while it is unticked.
        w->button("btnNuevo")->click();
        QCOMPARE(QApplication::focusWidget(), w->widget("fecate"));
        QVERIFY(w->button("btnGuardar")->isEnabled());
        QVERIFY(!w->button("btnBuscar")->isEnabled());
        QVERIFY(w->check("observ")->isEnabled());
        QVERIFY(!w->line("ocama")->isEnabled());
        QVERIFY(!w->line("des_eess")->isEnabled());
        // The procedure boxes are light green, the others white; display boxes never take the focus.
        QVERIFY(w->line("codcpt1")->styleSheet().contains("187, 255, 187"));
        QVERIFY(w->line("coddiag1")->styleSheet().contains(white()));
        QCOMPARE(w->line("nom_coddiag1")->focusPolicy(), Qt::NoFocus);
    }

    void browseOnlyAboveTheEstablishment() {
        open("3");
        for (const char* b : {"btnNuevo", "btnModificar", "btnEliminar", "btnGuardar"})
            QVERIFY2(!w->button(b)->isVisible(), b);
        QVERIFY(w->button("btnBuscar")->isVisible());
        QVERIFY(w->button("btnSalir")->isVisible());
        QVERIFY(w->combo("ambito")->styleSheet().contains("red"));
        // Index -1 means no establishment is chosen beforehand, unlike level "1", where the list
        // already shows one.
        QCOMPARE(w->combo("renipress")->currentIndex(), -1);
    }

    void refusalsKeepTheFocusAndEmptyFieldsTurnRed() {
        open();
        w->button("btnNuevo")->click();
        QLineEdit* fecate = w->line("fecate");
        // Tomorrow, reckoned from today's date, so the value stays in the future whenever the test
        // runs.
        type(fecate, QString::fromStdString(core::formatDate(core::addDays(core::today(), 1))));
        // Empties the recorded messages, so that the check below can only be met by one raised
        // from here on.
        root->ui.shown.clear();
        tabFrom(fecate);
        QCOMPARE(QApplication::focusWidget(), fecate);
        QVERIFY(root->ui.saw("Fecha Futura. VERIFIQUE"));
        type(fecate, QString::fromStdString(core::formatDate(core::today())));
        QLineEdit* horate = w->line("horate");
        // Four digits are typed and the box shows them with the colon: "2460" reads 24:60, which
        // is no hour of the day, so Tab is refused and the focus stays.
        type(horate, "2460");
        QCOMPARE(horate->text(), QString("24:60"));
        tabFrom(horate);
        QCOMPARE(QApplication::focusWidget(), horate);
        QVERIFY(root->ui.saw("Hora errada. VERIFIQUE"));
        horate->selectAll();
        QTest::keyClick(horate, Qt::Key_Backspace);
        root->ui.shown.clear();
        tabFrom(horate);
        QVERIFY(QApplication::focusWidget() != horate);   // an empty hour of attention lets the focus go, red
        QVERIFY(root->ui.saw("El campo no puede estar vacio."));
        QVERIFY(horate->styleSheet().contains(red()));
        choose(w->combo("prioridad"), "1");   // the list the focus went on to, else it keeps the focus
        type(horate, "0800");
        tabFrom(horate);
        QVERIFY(horate->styleSheet().contains(white()));

        // An empty list keeps the focus; Tab is ignored in the names.
        QComboBox* sexo = w->combo("sexo");
        tabFrom(sexo);
        QCOMPARE(QApplication::focusWidget(), sexo);
        choose(sexo, "2");
        QLineEdit* nomb = w->line("nomb");
        tabFrom(nomb);
        QCOMPARE(QApplication::focusWidget(), nomb);
    }

    void theLookUpButtonsAskForTheirListsAndMoveTheFocusOn() {
        open();
        w->button("btnNuevo")->click();
        // The first item of the reply goes to the code box, the second to the description box
        // beside it.
        chooser.reply = {"230100", "EMERGENCIA"};
        w->button("bus_ups")->click();
        QCOMPARE(w->line("ups")->text(), QString("230100"));
        QCOMPARE(w->line("nom_ups")->text(), QString("EMERGENCIA"));
        QCOMPARE(QApplication::focusWidget(), w->widget("coddiag1"));
        chooser.reply = {"J18", "NEUMONIA"};
        w->button("bus_coddiag1")->click();
        QCOMPARE(w->line("nom_coddiag1")->text(), QString("NEUMONIA"));
        QCOMPARE(QApplication::focusWidget(), w->widget("tipdiag1"));
        choose(w->combo("tipdiag1"), "D");   // an empty type of the first diagnosis keeps the focus
        // The destination service's look-up lists hospital services, and only for its call.
        choose(w->combo("condicion"), "3");
        choose(w->combo("destino"), "02");
        chooser.reply = {"240100", "MEDICINA"};
        w->button("bus_des_ups")->click();
        QCOMPARE(w->line("nom_des_ups")->text(), QString("MEDICINA"));
        QCOMPARE(QApplication::focusWidget(), w->widget("codpsal"));
        // Both service look-ups open the same window, "hups", so the names alone cannot tell them
        // apart. The flags do: only the third call, for the destination service, was made with
        // isDesUps raised.
        QCOMPARE(chooser.opened, (std::vector<std::string>{"hups", "hdx", "hups"}));
        QCOMPARE(chooser.desUps, (std::vector<bool>{false, false, true}));
        QVERIFY(!root->ctx->session.isDesUps);
        // A cancelled look-up changes nothing.
        chooser.reply = {};
        w->button("bus_ubig_resha")->click();
        QCOMPARE(w->line("ubig_resha")->text(), QString());
    }

    void aSavedAttentionIsFoundShownAndItsBoxesLocked() {
        open();
        // From here the attention is entered through the form object and not the widgets, which is
        // why refresh() is needed before the window's buttons are checked.
        w->form().nuevo();
        fixture::typeGoodAttention(w->form());
        w->form().choose("observ", "1");
        w->form().type("ohoring", "0900");
        w->form().type("ofecegr", QString::fromStdString(core::formatDate(core::today())).toStdString());
        w->form().leave("ofecegr");
        w->form().type("ohoregr", "1030");
        w->form().type("ocama", "B1");
        w->form().type("ocodpsal", "14567890101");
        w->form().enter("ocodpsal");
        w->form().type("ocoddiag1", "A09");
        w->form().enter("ocoddiag1");
        root->ui.shown.clear();
        w->form().guardar();
        // A save that goes well leaves no message. If there is one, its text becomes the failure
        // text; the condition keeps front() from being called on an empty list.
        const auto shown = root->ui.texts("message");
        QVERIFY2(shown.empty(), shown.empty() ? "" : shown.front().c_str());
        w->refresh();
        QVERIFY(!w->button("btnBuscar")->isEnabled());

        // A form opened again finds the attention by document.
        w.reset();
        // Same root and state as before, so the attention saved by the first form is there to be
        // found. The old window was released first, so the two do not exist together.
        w = std::make_unique<egre_eme>(*root->ctx, state, &chooser);
        QVERIFY(w->start());
        w->show();
        // The finder works on the form's own table and on the buffer in the shared state. After it
        // is accepted, chosen() makes the form take up the attention and refresh() brings it to
        // the widgets.
        heme finder(w->form().store().table(), root->ctx->session, state.buffer, root->ctx->folders.images, w.get());
        QCOMPARE(finder.grid()->model()->rowCount(), 1);
        QCOMPARE(finder.grid()->model()->headerData(3, Qt::Horizontal).toString(), QString("Fecha de Ingreso"));
        QVERIFY(finder.grid()->isColumnHidden(5));
        finder.mode(1)->setChecked(true);
        finder.show();
        QVERIFY(waitActive(&finder));
        finder.searchBox()->setFocus();
        QTest::keyClicks(finder.searchBox(), "145678901");
        QTest::keyClick(finder.searchBox(), Qt::Key_Return);
        QCOMPARE(finder.grid()->model()->rowCount(), 1);
        QVERIFY(finder.seleccionar()->isEnabled());
        finder.seleccionar()->click();
        QCOMPARE(finder.result(), int(QDialog::Accepted));
        w->form().chosen();
        w->refresh();
        QCOMPARE(w->line("numhc")->text(), QString("HC123"));
        QVERIFY(w->check("observ")->isChecked());
        QCOMPARE(w->line("ocama")->text(), QString("B1"));
        QCOMPARE(w->line("nom_ocodpsal")->text(), QString("PEREZ JUAN"));
        // A found attention is only shown: its boxes stay locked until btnModificar is clicked.
        QVERIFY(!w->line("ocama")->isEnabled());
        QVERIFY(!w->check("observ")->isEnabled());
        w->button("btnModificar")->click();
        // With the observation ticked: its block open, the discharge date and hour locked.
        QVERIFY(w->line("ocama")->isEnabled());
        QVERIFY(!w->line("fecegr")->isEnabled());
        QVERIFY(!w->line("horegr")->isEnabled());
        QVERIFY(!w->line("numhc")->isEnabled());
    }

    void theOlderEditionHasItsOwnLabelsAndNoPriorityOrFormOfAdmission() {
        root = std::make_unique<fixture::Root>();
        auto older = std::make_unique<egre_eme>(*root->ctx, state, nullptr, nullptr, registration::Edition::Older);
        QVERIFY(older->start());
        QCOMPARE(older->objectName(), QString("egre_eme"));   // stands in under the live form's name
        // The accessor gives null for a list this edition does not have, so these lines check
        // absence, not a hidden or disabled widget.
        QVERIFY(!older->combo("prioridad"));
        QVERIFY(!older->combo("form_ing"));
        QStringList labels;
        for (QLabel* l : older->findChildren<QLabel*>()) labels << l->text();
        for (const char* text : {"Motiv. Atención", "Dx1", "Dx2", "Dx3", "Dx4"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        for (const char* text : {"Motivo Atención", "Afec. Prin.", "Prioridad", "F. ingreso"})
            QVERIFY2(!labels.contains(QString::fromUtf8(text)), text);
        QCOMPARE(older->line("coddiag1")->toolTip(), QString::fromUtf8("Diagnóstico principal"));
        QVERIFY(older->line("nom_coddiag1")->toolTip().isEmpty());
        // Released before open() replaces the root it was built on.
        older.reset();

        // The live form's own.
        open();
        QCOMPARE(w->line("coddiag1")->toolTip(), QString::fromUtf8("Afección principal"));
        QCOMPARE(w->line("nom_coddiag1")->toolTip(), QString::fromUtf8("Afección principal"));
        QVERIFY(w->combo("prioridad"));
    }

    void theFinderOfAnEstablishmentWithoutAttentionsCannotChoose() {
        open();
        heme finder(w->form().store().table(), root->ctx->session, state.buffer, root->ctx->folders.images, w.get());
        QCOMPARE(finder.objectName(), QString("heme"));
        QCOMPARE(finder.grid()->model()->rowCount(), 0);
        QVERIFY(!finder.seleccionar()->isEnabled());   // only while the list has a current row
        finder.show();
        QVERIFY(waitActive(&finder));
        // Escape closes a QDialog as rejected, so the finder can still be left when there is
        // nothing to choose.
        QTest::keyClick(&finder, Qt::Key_Escape);
        QCOMPARE(finder.result(), int(QDialog::Rejected));
    }

    void theMenuBarsAreOffWhileEitherFormIsOpen() {
        root = std::make_unique<fixture::Root>();
        MainWindow main(root->ctx->folders);
        // Empty handlers are enough, as the forms are opened below by direct calls and not from
        // the menu. They are set before the menu is built.
        main.setHandler("egre_hosp", [](const std::string&) {});
        main.setHandler("egre_eme", [](const std::string&) {});
        main.buildMenu(shell::buildMenu("1"));
        QVERIFY(main.bar("emergencia", 1)->isEnabled());
        QMdiSubWindow* sub = openEgreEme(*root->ctx, main, nullptr);
        QVERIFY(sub);
        QVERIFY(!main.bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(!main.bar("emergencia", 1)->isEnabled());
        QCOMPARE(openEgreEme(*root->ctx, main, nullptr), sub);   // at most once
        QVERIFY(root->ctx->session.isEmergencias);
        sub->close();
        // Closing only schedules the deletion, and no event loop runs here to carry it out.
        // Sending the deferred deletes by hand destroys the form now, so the bars, the session
        // flag and the open tables can be checked right after.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(main.bar("emergencia", 1)->isEnabled());
        QVERIFY(!root->ctx->session.isEmergencias);
        // The closed form must leave no table open in the context.
        QCOMPARE(root->ctx->tables.openCount(), size_t(0));

        // The discharge form open: the emergency bar is off too.
        QMdiSubWindow* discharge = openEgreHosp(*root->ctx, main, nullptr);
        QVERIFY(discharge);
        QVERIFY(!main.bar("emergencia", 1)->isEnabled());
        discharge->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // With this period the form is refused: the call returns null, the message is shown, and
        // both bars stay on because no form was opened.
        root->ctx->session.g_n_periodo = 9999;
        QVERIFY(!openEgreEme(*root->ctx, main, nullptr));
        QVERIFY(root->ui.saw("No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local"));
        QVERIFY(main.bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(main.bar("emergencia", 1)->isEnabled());
    }
};

QTEST_MAIN(EgreEmeTest)
#include "egre_eme_test.moc"
